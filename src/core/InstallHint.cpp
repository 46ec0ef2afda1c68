/*
 * Reads the ID and ID_LIKE lines of an os-release file to place the running distribution in a
 * Debian, Fedora or other family. It then maps that family to a shell command that installs the
 * aws tool or the Session Manager plug-in. family() is the only function that reads the file; the
 * other two are plain lookups on its result.
 */
#include "core/InstallHint.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace InstallHint {

namespace {

// os-release values may be quoted: ID="rhel", ID_LIKE="rhel centos fedora".
QList<QByteArray> words(QByteArray value) {
    value = value.trimmed();
    // Quotes come off only when both ends carry the same quote character, so a lone quote stays as
    // text. simplified() then collapses runs of spaces before the split.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.simplified().toLower().split(' ');
}

} // namespace

Family family(const QString& osReleasePath) {
    QFile file(osReleasePath);
    // The file is a few hundred bytes; anything much larger is not one.
    if (!file.open(QIODevice::ReadOnly))
        return Family::other;
    QList<QByteArray> names;
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        if (line.startsWith("ID=") || line.startsWith("ID_LIKE="))
            names << words(line.sliced(line.indexOf('=') + 1));
    }
    // Names are tried in file order and the first known one wins: ID=linuxmint with
    // ID_LIKE="ubuntu debian" gives debian at "ubuntu".
    for (const QByteArray& name : names) {
        if (name == "debian" || name == "ubuntu")
            return Family::debian;
        if (name == "fedora" || name == "rhel" || name == "centos")
            return Family::fedora;
    }
    return Family::other;
}

QString awsCLI(Family family) {
    switch (family) {
    case Family::debian:
        return QStringLiteral("sudo apt install awscli");
    case Family::fedora:
        return QStringLiteral("sudo dnf install awscli2");
    case Family::other:
        break;
    }
    // With no package manager to name, the other family gets the archive to download instead of a
    // command.
    return QStringLiteral("https://awscli.amazonaws.com/awscli-exe-linux-x86_64.zip");
}

QString sessionManagerPlugin(Family family) {
    if (family == Family::debian)
        return QStringLiteral(
            "curl -fsSLo /tmp/session-manager-plugin.deb "
            "https://s3.amazonaws.com/session-manager-downloads/plugin/latest/ubuntu_64bit/"
            "session-manager-plugin.deb && sudo dpkg -i /tmp/session-manager-plugin.deb");
    return QStringLiteral("sudo dnf install -y "
                          "https://s3.amazonaws.com/session-manager-downloads/plugin/latest/"
                          "linux_64bit/session-manager-plugin.rpm");
}

} // namespace InstallHint
