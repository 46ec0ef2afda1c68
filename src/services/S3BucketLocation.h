#pragma once

#include "core/AWSContext.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

// The region a bucket lives in, from "s3api get-bucket-location". Runs for a bucket in another
// region pay a redirect each unless they name its own.
namespace S3BucketLocation {

[[nodiscard]] QStringList arguments(const QString& bucket);

// The region of an answer: no constraint (null or "") is us-east-1, the old "EU" is eu-west-1.
// None when the name cannot be a region, as it would become the value of --region. Throws the
// decoder's error for an answer of another shape.
[[nodiscard]] std::optional<QString> parse(const QByteArray& json);

// Asks with the context's profile and region.
[[nodiscard]] QCoro::Task<std::optional<QString>> read(AWSContext aws, QString bucket,
                                                       std::stop_token stop = {});

} // namespace S3BucketLocation
