// The user's config and credentials files: the input is both, split at the first NUL byte.
#include "FuzzCheck.h"
#include "core/AWSProfiles.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype split = bytes.indexOf('\0');
    const QString config = QString::fromUtf8(split < 0 ? bytes : bytes.first(split));
    const QString credentials = split < 0 ? QString() : QString::fromUtf8(bytes.sliced(split + 1));

    const AWSProfiles::Sections sections = AWSProfiles::parseINI(config);
    const QStringList credentialNames = AWSProfiles::sectionNames(credentials);
    (void)AWSProfiles::sectionNames(config);
    (void)AWSProfiles::parseINI(fuzzUtf16(data, size));

    const QList<AWSProfile> profiles = AWSProfiles::merge(sections, credentialNames);
    // One row per profile name, "default" first when there is one.
    QSet<QString> names;
    for (const AWSProfile& profile : profiles) {
        FUZZ_CHECK(!names.contains(profile.name), profile.name);
        names.insert(profile.name);
    }
    for (qsizetype i = 1; i < profiles.size(); ++i)
        FUZZ_CHECK(profiles[i].name != u"default", config);
    for (const QString& name : credentialNames)
        FUZZ_CHECK(names.contains(name), name);
    return 0;
}
