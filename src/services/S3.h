#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// The S3 buckets of the account as rows of the storage group; browsing one is the bucket
// browser's work.
class S3Provider final : public ResourceProvider {
public:
    // What the listing reads from "s3api list-buckets".
    struct Bucket {
        QString name;
        std::optional<QString> creationDate; // 2023-04-05T10:11:12+00:00
        static constexpr auto jsonFields = std::tuple{
            JSON::field("Name", &Bucket::name), JSON::field("CreationDate", &Bucket::creationDate)};
    };
    struct Response {
        std::optional<QList<Bucket>> buckets; // left out by the tool when there are none
        static constexpr auto jsonFields = std::tuple{JSON::field("Buckets", &Response::buckets)};
    };

    explicit S3Provider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    // Buckets offer no actions: nothing runs.
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // One row per bucket, in the tool's order.
    [[nodiscard]] static QList<Resource> resources(const Response& response);
    [[nodiscard]] static Resource resource(const Bucket& bucket);

private:
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);

    AWSContext m_aws;
};
