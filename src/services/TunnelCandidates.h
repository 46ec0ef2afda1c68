#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "services/EC2.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <stop_token>
#include <tuple>

// An instance that can carry a tunnel to a database: running in the database's network and
// reachable by Session Manager.
struct TunnelCandidate {
    QString instanceId;
    QString name; // the Name tag, or the id

    friend bool operator==(const TunnelCandidate&, const TunnelCandidate&) = default;
};

// Finds the instances a database's tunnel can go through.
namespace TunnelCandidates {

// What the listing reads from "ssm describe-instance-information".
struct ManagedInstances {
    struct Information {
        QString instanceId;
        std::optional<QString> pingStatus; // Online, ConnectionLost, Inactive
        static constexpr auto jsonFields =
            std::tuple{JSON::field("InstanceId", &Information::instanceId),
                       JSON::field("PingStatus", &Information::pingStatus)};
    };
    QList<Information> instanceInformationList;
    static constexpr auto jsonFields = std::tuple{
        JSON::field("InstanceInformationList", &ManagedInstances::instanceInformationList)};
};

// Whether vpcId looks like a VPC id ("vpc-" and hex digits), so it can go into a filter.
[[nodiscard]] bool isVpcId(const QString& vpcId);

[[nodiscard]] QStringList managedArguments();
[[nodiscard]] QStringList runningInVpcArguments(const QString& vpcId);

// The running instances of inVpc that Session Manager reaches, in the listing's order.
[[nodiscard]] QList<TunnelCandidate> candidates(const ManagedInstances& managed,
                                                const EC2Provider::Response& inVpc);

// Both listings for vpcId; none for an id that is not one.
[[nodiscard]] QCoro::Task<QList<TunnelCandidate>> find(AWSContext aws, QString vpcId,
                                                       std::stop_token stop = {});

} // namespace TunnelCandidates
