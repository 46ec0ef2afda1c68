#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Adds profiles to the aws tool's config text and takes out again the ones this app added.
// Works on the file's bytes, so every byte it neither adds nor removes stays as it was.
namespace ConfigEdit {

// A profile that signs in through IAM Identity Center into one account and role.
struct SsoProfile {
    QString name;
    // The config's sso-session the profile uses; empty for the form from before sessions, which
    // carries the start URL and its region itself.
    QString session;
    QString startURL;
    QString ssoRegion;
    QString accountId;
    QString roleName;
    QString region; // none written when empty

    friend bool operator==(const SsoProfile&, const SsoProfile&) = default;
};

// The words of the comment line above every section this app adds. The line also carries a
// stamp of the section's text, so only a section still exactly as written counts as added and
// can be removed.
[[nodiscard]] QByteArray marker();

// Why the text must not be edited, or none: larger than 4 MB, not UTF-8, a NUL byte, a lone
// carriage return, a line the tool's reader rejects (a setting outside a section, a header
// without its bracket, a line with no "="), or a section that occurs twice. Says the line.
[[nodiscard]] std::optional<QString> problem(const QByteArray& config);

// Whether a value can be written on one line and read back the same: no line break, no
// control character, no blank at either end, not empty.
[[nodiscard]] bool isWritableValue(QStringView value);
// Whether a profile's every value is writable and its name valid.
[[nodiscard]] bool isWritable(const SsoProfile& profile);

// The exact text add() appends: a line break first when the file lacks a final one, a blank
// line, then for each profile the marker line, its header and its settings. Line breaks follow the
// file's own (CRLF when its first line ends so).
[[nodiscard]] QByteArray addition(const QByteArray& config, const QList<SsoProfile>& profiles);
[[nodiscard]] QByteArray add(const QByteArray& config, const QList<SsoProfile>& profiles);

// The profiles this app added whose text is still exactly as written, in file order.
[[nodiscard]] QStringList addedProfiles(const QByteArray& config);

// config without the added profile's marker, section and the blank line before it; none when
// name is not among addedProfiles(config).
[[nodiscard]] std::optional<QByteArray> remove(const QByteArray& config, const QString& name);

} // namespace ConfigEdit
