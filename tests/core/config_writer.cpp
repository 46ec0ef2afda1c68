// Adds one profile after another to the config file named by its argument, as fast as it can,
// until it is killed. The crash-safety test kills it at random moments and inspects what is
// left on disk.

#include "core/ConfigEdit.h"
#include "core/ConfigFile.h"

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: config_writer FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) {
        const ConfigFile::Read read = ConfigFile::read(path);
        // Named by a running number across restarts, so the test can tell whole files apart.
        const auto number = ConfigEdit::addedProfiles(read.bytes).size();
        const ConfigEdit::SsoProfile profile{
            u"p%1"_s.arg(number), u"corp"_s, {}, {}, u"123456789012"_s, u"Admin"_s, u"eu-west-1"_s};
        const QByteArray next = ConfigEdit::add(read.bytes, {profile});
        if (ConfigFile::replace(path, read.bytes, next).outcome ==
            ConfigFile::Written::Outcome::failed)
            return 1;
    }
}
