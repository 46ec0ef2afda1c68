#pragma once

#include "core/AWSContext.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <array>
#include <stop_token>

// A link that lets anyone fetch one object for a while, made by the aws tool ("s3 presign")
// from the profile's credentials: no request goes to the service.
namespace S3ShareLink {

// The lifetimes offered, in seconds: an hour, a day, and the week the service allows at most.
inline constexpr std::array<int, 3> lifetimes{3600, 86'400, 604'800};

// The tool arguments, without the account options. The key goes inside the one s3:// argument
// as it stands, whatever characters it holds.
[[nodiscard]] QStringList arguments(const QString& bucket, const QString& key, int seconds);

// The link in what the tool printed: one http(s) address on one line. Throws when the output
// is anything else, so that no other text reaches the clipboard as a link.
[[nodiscard]] QString parse(const QByteArray& output);

// Makes the link with the context's profile and region.
[[nodiscard]] QCoro::Task<QString> make(AWSContext aws, QString bucket, QString key, int seconds,
                                        std::stop_token stop = {});

} // namespace S3ShareLink
