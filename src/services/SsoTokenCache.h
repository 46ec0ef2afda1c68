#pragma once

#include "core/AWSProfiles.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Reads when a profile's IAM Identity Center sign-in ends, from the token cache the aws tool
// keeps under ~/.aws/sso/cache. The folder is never written. Only readToken() takes a token out,
// for the one run that needs it; it is never shown, logged or stored.
namespace SsoTokenCache {

// ~/.aws/sso/cache, where the aws tool keeps its sign-in tokens.
[[nodiscard]] QString defaultDirectory();

// The name the tool files a profile's token under: the SHA-1 hex of the profile's
// "sso_session", or of its "sso_start_url" for profiles set up before sessions existed. None
// for a profile that signs in some other way or is not in the config.
[[nodiscard]] std::optional<QString> cacheKey(const AWSProfiles::Sections& config,
                                              const QString& profile);

// An "expiresAt" value: ISO 8601 in UTC ("2026-12-13T09:00:00Z", with or without fractions or
// an offset), or the older "2026-12-13T09:00:00UTC" the tool also writes. None when malformed.
[[nodiscard]] std::optional<QDateTime> parseExpiry(QStringView text);

// What the cache says about one session.
struct Expiry {
    enum class Kind {
        missing,    // no cache file: never signed in, or signed out
        unreadable, // a file that cannot be read or holds no valid "expiresAt"
        found,
    };
    Kind kind = Kind::missing;
    QDateTime expiresAt; // UTC; only when found

    friend bool operator==(const Expiry&, const Expiry&) = default;
};

[[nodiscard]] Expiry read(const QString& directory, const QString& key);

// A session's access token and when it ends.
struct Token {
    QString accessToken;
    QDateTime expiresAt; // UTC
};

// The token of a session, none when the cache has no readable one.
[[nodiscard]] std::optional<Token> readToken(const QString& directory, const QString& key);

} // namespace SsoTokenCache
