#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "services/ResourceTags.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// The application, network and gateway load balancers of one account and region, read-only.
class ELBProvider final : public ResourceProvider {
public:
    // What the listing reads from "elbv2 describe-load-balancers".
    struct LoadBalancer {
        struct State {
            QString code; // provisioning, active, active_impaired or failed
            static constexpr auto jsonFields = std::tuple{JSON::field("Code", &State::code)};
        };

        QString loadBalancerArn;
        QString loadBalancerName;
        std::optional<QString> type;   // application, network or gateway
        std::optional<QString> scheme; // internet-facing or internal
        std::optional<State> state;

        static constexpr auto jsonFields = std::tuple{
            JSON::field("LoadBalancerArn", &LoadBalancer::loadBalancerArn),
            JSON::field("LoadBalancerName", &LoadBalancer::loadBalancerName),
            JSON::field("Type", &LoadBalancer::type), JSON::field("Scheme", &LoadBalancer::scheme),
            JSON::field("State", &LoadBalancer::state)};
    };
    struct Response {
        QList<LoadBalancer> loadBalancers;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("LoadBalancers", &Response::loadBalancers)};
    };

    // What "elbv2 describe-tags" prints: the tags of each load balancer asked about.
    struct TagDescription {
        QString resourceArn;
        std::optional<QList<ResourceTags::Pair>> tags;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("ResourceArn", &TagDescription::resourceArn),
                       JSON::field("Tags", &TagDescription::tags)};
    };
    struct TagDescriptions {
        QList<TagDescription> tagDescriptions;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("TagDescriptions", &TagDescriptions::tagDescriptions)};
    };

    // The most load balancers one describe-tags run takes.
    static constexpr qsizetype tagsLimit = 20;

    explicit ELBProvider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    // Load balancers offer no actions: nothing runs.
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // One row per load balancer, in the tool's order.
    [[nodiscard]] static QList<Resource> resources(const Response& response);
    [[nodiscard]] static Resource resource(const LoadBalancer& loadBalancer);
    // Gives each row the tags described for its ARN.
    static void addTags(QList<Resource>& rows, const QList<TagDescription>& described);

private:
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);

    AWSContext m_aws;
};
