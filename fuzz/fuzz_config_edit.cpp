// The user's config file as the profile editor meets it: a file it agrees to change must come
// back byte for byte around what it adds, and lose only what it removes.
#include "FuzzCheck.h"
#include "core/AWSProfiles.h"
#include "core/ConfigEdit.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray config = fuzzBytes(data, size);
    (void)ConfigEdit::addedProfiles(config);
    (void)ConfigEdit::remove(config, u"p"_s);
    if (ConfigEdit::problem(config))
        return 0;
    const QList<ConfigEdit::SsoProfile> profiles{
        {u"skylet-fuzz-1"_s, u"corp"_s, {}, {}, u"123456789012"_s, u"Admin"_s, u"eu-west-1"_s},
        {u"skylet-fuzz-2"_s,
         {},
         u"https://x.awsapps.com/start"_s,
         u"us-east-1"_s,
         u"123456789012"_s,
         u"ReadOnly"_s,
         {}}};
    const QString before = QString::fromUtf8(config);
    const auto sections = AWSProfiles::parseINI(before);
    // A file that has these names already is not what the editor would be asked to extend.
    if (sections.contains(u"profile skylet-fuzz-1"_s) ||
        sections.contains(u"profile skylet-fuzz-2"_s))
        return 0;
    const QByteArray added = ConfigEdit::add(config, profiles);
    FUZZ_CHECK(added.startsWith(config), before);
    FUZZ_CHECK(!ConfigEdit::problem(added), ConfigEdit::problem(added).value_or(QString()));
    const auto after = AWSProfiles::parseINI(QString::fromUtf8(added));
    for (auto section = sections.cbegin(); section != sections.cend(); ++section)
        FUZZ_CHECK(after.value(section.key()) == *section, section.key());
    const QStringList names = ConfigEdit::addedProfiles(added);
    FUZZ_CHECK(names.endsWith(u"skylet-fuzz-2"_s), before);
    auto removed = ConfigEdit::remove(added, u"skylet-fuzz-2"_s);
    FUZZ_CHECK(removed.has_value(), before);
    removed = ConfigEdit::remove(*removed, u"skylet-fuzz-1"_s);
    FUZZ_CHECK(removed.has_value(), before);
    FUZZ_CHECK(removed->startsWith(config) && removed->size() - config.size() <= 2, before);
    return 0;
}
