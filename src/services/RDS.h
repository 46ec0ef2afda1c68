#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "services/ResourceTags.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// The RDS database instances of one account and region; starts, stops and reboots them. An
// Aurora member cannot be started or stopped alone, so those two act on its whole cluster.
class RDSProvider final : public ResourceProvider {
public:
    // What the listing reads from "rds describe-db-instances".
    struct DBInstance {
        QString dbInstanceIdentifier;
        QString dbInstanceStatus;
        std::optional<QString> engine;              // postgres, aurora-mysql, ...
        std::optional<QString> dbInstanceClass;     // db.t4g.micro, ...
        std::optional<QString> dbClusterIdentifier; // only on Aurora members
        std::optional<QList<ResourceTags::Pair>> tagList;

        static constexpr auto jsonFields =
            std::tuple{JSON::field("DBInstanceIdentifier", &DBInstance::dbInstanceIdentifier),
                       JSON::field("DBInstanceStatus", &DBInstance::dbInstanceStatus),
                       JSON::field("Engine", &DBInstance::engine),
                       JSON::field("DBInstanceClass", &DBInstance::dbInstanceClass),
                       JSON::field("DBClusterIdentifier", &DBInstance::dbClusterIdentifier),
                       JSON::field("TagList", &DBInstance::tagList)};
    };
    struct Response {
        QList<DBInstance> dbInstances;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("DBInstances", &Response::dbInstances)};
    };

    explicit RDSProvider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // One row per instance, in the tool's order.
    [[nodiscard]] static QList<Resource> resources(const Response& response);
    [[nodiscard]] static Resource resource(const DBInstance& instance);

private:
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);
    static QCoro::Task<> performIn(AWSContext aws, ResourceAction action, Resource resource,
                                   std::stop_token stop);

    AWSContext m_aws;
};
