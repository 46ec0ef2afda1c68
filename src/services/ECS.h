#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "services/ResourceTags.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <tuple>

// The ECS services of every cluster in one account and region; scales them to zero, back to one
// task, or rolls them onto fresh tasks. Every row carries its cluster, which each command needs.
class ECSProvider final : public ResourceProvider {
public:
    // The tool prints ECS answers with camel-case keys.
    struct ClusterList {
        QStringList clusterArns;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("clusterArns", &ClusterList::clusterArns)};
    };
    struct ServiceList {
        QStringList serviceArns;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("serviceArns", &ServiceList::serviceArns)};
    };
    struct Service {
        QString serviceArn;
        QString serviceName;
        QString clusterArn;
        QString status; // ACTIVE, DRAINING or INACTIVE
        std::int64_t desiredCount = 0;
        std::int64_t runningCount = 0;
        std::int64_t pendingCount = 0;
        std::optional<QString> launchType; // none with a capacity-provider strategy
        std::optional<QList<ResourceTags::LowerPair>> tags; // with "--include TAGS" only

        static constexpr auto jsonFields =
            std::tuple{JSON::field("serviceArn", &Service::serviceArn),
                       JSON::field("serviceName", &Service::serviceName),
                       JSON::field("clusterArn", &Service::clusterArn),
                       JSON::field("status", &Service::status),
                       JSON::field("desiredCount", &Service::desiredCount),
                       JSON::field("runningCount", &Service::runningCount),
                       JSON::field("pendingCount", &Service::pendingCount),
                       JSON::field("launchType", &Service::launchType),
                       JSON::field("tags", &Service::tags)};
    };
    struct ServiceDescriptions {
        QList<Service> services;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("services", &ServiceDescriptions::services)};
    };

    // describe-services takes at most this many services per call.
    static constexpr qsizetype describeLimit = 10;

    explicit ECSProvider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // The described services of one cluster, in the order list-services gave them.
    [[nodiscard]] QCoro::Task<QList<Service>> services(QString clusterArn, std::stop_token stop);

    // All services sorted by name (case-sensitive, stable), one row each.
    [[nodiscard]] static QList<Resource> resources(QList<Service> services);
    [[nodiscard]] static Resource resource(const Service& service);

private:
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);
    static QCoro::Task<QList<Service>> servicesIn(AWSContext aws, QString clusterArn,
                                                  std::stop_token stop);
    static QCoro::Task<QList<Service>> describe(AWSContext aws, QStringList arguments,
                                                std::stop_token stop);
    static QCoro::Task<> performIn(AWSContext aws, ResourceAction action, Resource resource,
                                   std::stop_token stop);

    AWSContext m_aws;
};
