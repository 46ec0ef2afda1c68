#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

// Which sign-in the aws tool can perform for a profile.
enum class LoginKind {
    sso,     // IAM Identity Center: "aws sso login"
    console, // browser sign-in: "aws login"
    other,   // static keys, roles, credential processes: nothing to sign in with
};

// One profile the user configured for the aws tool.
struct AWSProfile {
    QString name;
    std::optional<QString> region; // the config's "region" value, even when empty
    LoginKind loginKind = LoginKind::other;

    friend bool operator==(const AWSProfile&, const AWSProfile&) = default;
};

size_t qHash(const AWSProfile& profile, size_t seed = 0) noexcept;

// Reads the aws tool's config and credentials files. Never writes them and never keeps a
// secret: of the credentials file only the section names are looked at.
namespace AWSProfiles {

// The profiles, and for each of the two files that exists but gave nothing a short note on
// why ("Can't read /home/me/.aws/config: Permission denied"), to show where the profiles would be.
struct Loaded {
    QList<AWSProfile> profiles;
    QStringList notes;
};

// Section name -> key -> value.
using Sections = QHash<QString, QHash<QString, QString>>;

// $AWS_CONFIG_FILE when set, else ~/.aws/config.
[[nodiscard]] QUrl configURL();
// $AWS_SHARED_CREDENTIALS_FILE when set, else ~/.aws/credentials.
[[nodiscard]] QUrl credentialsURL();

// The profiles of both files, sorted. A missing, unreadable or non-UTF-8 file counts as empty.
[[nodiscard]] QList<AWSProfile> load();
// The same, with notes on the files that exist but could not be read: no permission, a loop of
// symbolic links, not a regular file (a FIFO or device is never read, so nothing blocks), larger
// than 4 MB, or not UTF-8.
[[nodiscard]] Loaded loadNoting();

// The sections of an INI text as the aws tool writes it; malformed lines are skipped.
[[nodiscard]] Sections parseINI(QStringView text);

// The section names of an INI text in file order, repeats included.
[[nodiscard]] QStringList sectionNames(QStringView text);

// The config section a profile reads its settings from ("default" or "profile <name>"), or null.
[[nodiscard]] const QHash<QString, QString>* profileSection(const Sections& config,
                                                            const QString& profile);

// Profiles from the config sections plus the credential sections the config lacks, with
// "default" first and the rest in the user's collation order.
[[nodiscard]] QList<AWSProfile> merge(const Sections& config,
                                      const QStringList& credentialProfiles);

} // namespace AWSProfiles
