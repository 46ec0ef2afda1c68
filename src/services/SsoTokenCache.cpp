/*
 * Finds and reads the aws tool's IAM Identity Center token files. cacheKey() names a profile's
 * file by hashing its session name or start URL. read() and readToken() open "<key>.json" in the
 * given directory through readCacheFile, which refuses files over a megabyte, and parseExpiry()
 * turns the "expiresAt" text into a UTC time. read() tells a missing file from an unreadable one,
 * while readToken() returns none for both.
 */
#include "services/SsoTokenCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace SsoTokenCache {

namespace {

// A token file is a few kilobytes; a bigger one is not the tool's and is not read whole.
constexpr qint64 maxCacheFileSize = 1024 * 1024;

} // namespace

QString defaultDirectory() {
    return QDir::homePath() + QStringLiteral("/.aws/sso/cache");
}

std::optional<QString> cacheKey(const AWSProfiles::Sections& config, const QString& profile) {
    const auto* section = AWSProfiles::profileSection(config, profile);
    if (!section)
        return std::nullopt;
    // A session name wins over a start URL, as in the tool.
    QString name = section->value(QStringLiteral("sso_session"));
    if (name.isEmpty())
        name = section->value(QStringLiteral("sso_start_url"));
    if (name.isEmpty())
        return std::nullopt;
    // The 40 hex digits of the SHA-1 of the name's UTF-8 bytes; hex digits are ASCII, so Latin-1
    // decoding keeps them exactly.
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<QDateTime> parseExpiry(QStringView text) {
    QString iso = text.trimmed().toString();
    // "2026-12-13T09:00:00UTC" becomes "2026-12-13T09:00:00Z" before parsing.
    if (iso.endsWith(u"UTC"))
        iso = iso.chopped(3) + u'Z';
    // A time without a zone would be read as local time; the tool always writes UTC.
    const bool zoned =
        iso.endsWith(u'Z') || iso.lastIndexOf(u'+') > 10 || iso.lastIndexOf(u'-') > 10;
    if (!zoned)
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

namespace {

std::optional<QJsonObject> readCacheFile(const QString& directory, const QString& key) {
    QFile file(QDir(directory).filePath(key + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxCacheFileSize)
        return std::nullopt;
    // Text that is not a JSON object gives an empty object rather than none, and its missing
    // "expiresAt" then makes the file unreadable.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

Expiry read(const QString& directory, const QString& key) {
    // Existence is checked first so that an absent file reports missing, while one that exists but
    // cannot be opened, is too big or is malformed reports unreadable.
    if (!QFile::exists(QDir(directory).filePath(key + QStringLiteral(".json"))))
        return {};
    const auto document = readCacheFile(directory, key);
    if (!document)
        return {Expiry::Kind::unreadable, {}};
    const auto expiry = parseExpiry(document->value(QStringLiteral("expiresAt")).toString());
    if (!expiry)
        return {Expiry::Kind::unreadable, {}};
    return {Expiry::Kind::found, *expiry};
}

std::optional<Token> readToken(const QString& directory, const QString& key) {
    const auto document = readCacheFile(directory, key);
    if (!document)
        return std::nullopt;
    const auto expiry = parseExpiry(document->value(QStringLiteral("expiresAt")).toString());
    QString token = document->value(QStringLiteral("accessToken")).toString();
    if (!expiry || token.isEmpty())
        return std::nullopt;
    return Token{std::move(token), *expiry};
}

} // namespace SsoTokenCache
