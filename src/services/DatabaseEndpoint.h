#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "services/PortForwarding.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <tuple>

// Where one RDS database listens, the network it is in, and how it is logged into: what a
// tunnel to it needs.
struct DatabaseEndpoint {
    QString identifier;
    QString address;
    int port = 0;
    QString vpcId;
    DatabaseLogin login;

    friend bool operator==(const DatabaseEndpoint&, const DatabaseEndpoint&) = default;

    // What is read from "rds describe-db-instances --db-instance-identifier".
    struct Answer {
        struct Instance {
            struct Endpoint {
                std::optional<QString> address;
                std::optional<int> port;
                static constexpr auto jsonFields =
                    std::tuple{JSON::field("Address", &Endpoint::address),
                               JSON::field("Port", &Endpoint::port)};
            };
            struct SubnetGroup {
                std::optional<QString> vpcId;
                static constexpr auto jsonFields =
                    std::tuple{JSON::field("VpcId", &SubnetGroup::vpcId)};
            };
            QString dbInstanceIdentifier;
            std::optional<QString> engine;
            std::optional<Endpoint> endpoint; // missing while the database is being created
            std::optional<SubnetGroup> dbSubnetGroup;
            std::optional<QString> masterUsername;
            std::optional<QString> dbName;
            static constexpr auto jsonFields =
                std::tuple{JSON::field("DBInstanceIdentifier", &Instance::dbInstanceIdentifier),
                           JSON::field("Engine", &Instance::engine),
                           JSON::field("Endpoint", &Instance::endpoint),
                           JSON::field("DBSubnetGroup", &Instance::dbSubnetGroup),
                           JSON::field("MasterUsername", &Instance::masterUsername),
                           JSON::field("DBName", &Instance::dbName)};
        };
        QList<Instance> dbInstances;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("DBInstances", &Answer::dbInstances)};
    };

    [[nodiscard]] static QStringList describeArguments(const QString& identifier);

    // The endpoint of identifier in answer. Throws an Error saying what is missing when the
    // database has no address yet or is not in a VPC.
    [[nodiscard]] static DatabaseEndpoint from(const Answer& answer, const QString& identifier);

    // Reads it with one run of the tool.
    [[nodiscard]] static QCoro::Task<DatabaseEndpoint> read(AWSContext aws, QString identifier,
                                                            std::stop_token stop = {});
};
