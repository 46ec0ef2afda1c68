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

// The config section of a profile, named the way AWSProfiles reads it.
const QHash<QString, QString>* profileSection(const AWSProfiles::Sections& config,
                                              const QString& profile) {
    if (profile == u"default") {
        const auto found = config.constFind(QStringLiteral("default"));
        if (found != config.cend())
            return &*found;
    }
    const QString prefix = QStringLiteral("profile ");
    for (auto section = config.cbegin(); section != config.cend(); ++section)
        if (section.key().startsWith(prefix) &&
            section.key().mid(prefix.size()).trimmed() == profile)
            return &*section;
    return nullptr;
}

} // namespace

QString defaultDirectory() {
    return QDir::homePath() + QStringLiteral("/.aws/sso/cache");
}

std::optional<QString> cacheKey(const AWSProfiles::Sections& config, const QString& profile) {
    const auto* section = profileSection(config, profile);
    if (!section)
        return std::nullopt;
    // A session name wins over a start URL, as in the tool.
    QString name = section->value(QStringLiteral("sso_session"));
    if (name.isEmpty())
        name = section->value(QStringLiteral("sso_start_url"));
    if (name.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<QDateTime> parseExpiry(QStringView text) {
    QString iso = text.trimmed().toString();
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

Expiry read(const QString& directory, const QString& key) {
    QFile file(QDir(directory).filePath(key + QStringLiteral(".json")));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxCacheFileSize)
        return {Expiry::Kind::unreadable, {}};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const auto expiry =
        parseExpiry(document.object().value(QStringLiteral("expiresAt")).toString());
    if (!expiry)
        return {Expiry::Kind::unreadable, {}};
    return {Expiry::Kind::found, *expiry};
}

} // namespace SsoTokenCache
