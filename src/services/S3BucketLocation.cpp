/*
 * Builds the get-bucket-location arguments, runs them through the context and reduces the decoded
 * answer to a region name that can be used as --region.
 */
#include "services/S3BucketLocation.h"

#include "core/JSONDecoder.h"
#include "services/ResourceProviders.h"

namespace S3BucketLocation {

namespace {

struct Response {
    std::optional<QString> locationConstraint;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("LocationConstraint", &Response::locationConstraint)};
};

} // namespace

QStringList arguments(const QString& bucket) {
    return {QStringLiteral("s3api"), QStringLiteral("get-bucket-location"),
            QStringLiteral("--bucket"), bucket};
}

std::optional<QString> parse(const QByteArray& json) {
    const auto response = JSON::decode<Response>(json);
    // A null or missing constraint becomes an empty string here, so both cases land in the
    // us-east-1 branch below.
    const QString name = response.locationConstraint.value_or(QString());
    if (name.isEmpty())
        return QStringLiteral("us-east-1");
    if (name == u"EU")
        return QStringLiteral("eu-west-1");
    // This is the same name check that listed regions pass. A value with spaces or upper-case
    // letters yields none instead of becoming an option value.
    if (!Regions::isRegionName(name))
        return std::nullopt;
    return name;
}

QCoro::Task<std::optional<QString>> read(AWSContext aws, QString bucket, std::stop_token stop) {
    QStringList all = aws.args(arguments(bucket));
    const CLIResult result = co_await aws.runner.check(std::move(all), std::move(stop));
    co_return parse(result.stdoutBytes);
}

} // namespace S3BucketLocation
