/*
 * Turns the JSON of list-buckets into read-only rows. Each bucket becomes a neutral row with its
 * name as id and title, and with no actions, tags or scope.
 */
#include "services/S3.h"

QList<Resource> S3Provider::resources(const Response& response) {
    QList<Resource> rows;
    // An absent Buckets field yields no rows rather than an error.
    if (!response.buckets)
        return rows;
    rows.reserve(response.buckets->size());
    for (const Bucket& bucket : *response.buckets)
        rows.push_back(resource(bucket));
    return rows;
}

// From 2023-04-05T10:11:12+00:00, left(10) keeps 2023-04-05. A bucket without a creation date gets
// an empty detail.
Resource S3Provider::resource(const Bucket& bucket) {
    // The calendar day of the creation timestamp is all a row has room for.
    const QString detail = bucket.creationDate
                               ? QStringLiteral("created ") + bucket.creationDate->left(10)
                               : QString();
    return Resource{
        .id = bucket.name,
        .name = bucket.name,
        .detail = detail,
        .status = ResourceStatus::neutral,
        .statusText = QStringLiteral("bucket"),
        .actions = {},
        .scope = std::nullopt,
        .tags = {},
    };
}

QCoro::Task<QList<Resource>> S3Provider::list(std::stop_token stop) {
    return listIn(m_aws, std::move(stop));
}

// All three arguments are ignored, and the returned task comes from nothingToDo.
QCoro::Task<> S3Provider::perform(ResourceAction, Resource, std::stop_token) {
    return nothingToDo();
}

QCoro::Task<QList<Resource>> S3Provider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("s3api"), QStringLiteral("list-buckets")};
    const Response response = co_await aws.decode<Response>(std::move(arguments), std::move(stop));
    co_return resources(response);
}
