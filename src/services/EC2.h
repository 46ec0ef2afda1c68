/*
 * Declares the EC2 adapter. Its nested structs mirror the JSON of describe-instances through
 * JSON::field tuples, where Response holds Reservations and each Reservation holds Instances. The
 * provider keeps one AWSContext and hands a copy to static coroutines for listing and for actions.
 */
#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// The EC2 instances of one account and region; starts, stops and reboots them.
class EC2Provider final : public ResourceProvider {
public:
    // What the listing reads from "ec2 describe-instances".
    struct Instance {
        // Only the state's name is read; the status and actions are derived from it.
        struct State {
            QString name; // running, stopped, pending, ...
            static constexpr auto jsonFields = std::tuple{JSON::field("Name", &State::name)};
        };
        // One key/value pair; several may share a key, and name() reads only the first "Name".
        struct Tag {
            QString key;
            QString value;
            static constexpr auto jsonFields =
                std::tuple{JSON::field("Key", &Tag::key), JSON::field("Value", &Tag::value)};
        };

        QString instanceId;
        std::optional<QString> instanceType;
        State state;
        std::optional<QList<Tag>> tags; // left out when the instance has none
        std::optional<QString> publicIpAddress;
        std::optional<QString> privateIpAddress;

        // Ties each member to the tool's PascalCase key; the members wrapped in optional are the
        // ones the answer may leave out.
        static constexpr auto jsonFields =
            std::tuple{JSON::field("InstanceId", &Instance::instanceId),
                       JSON::field("InstanceType", &Instance::instanceType),
                       JSON::field("State", &Instance::state),
                       JSON::field("Tags", &Instance::tags),
                       JSON::field("PublicIpAddress", &Instance::publicIpAddress),
                       JSON::field("PrivateIpAddress", &Instance::privateIpAddress)};

        // The first "Name" tag's value without surrounding blanks; none when that is empty.
        [[nodiscard]] std::optional<QString> name() const;
    };
    // A reservation is only a grouping level in the answer; resources flattens it away.
    struct Reservation {
        QList<Instance> instances;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("Instances", &Reservation::instances)};
    };
    // The top level of the printed answer.
    struct Response {
        QList<Reservation> reservations;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("Reservations", &Response::reservations)};
    };

    // Every command the provider runs goes through this context.
    explicit EC2Provider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    // Runs a single describe-instances call and converts every instance it returns.
    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // Every instance of every reservation, in the tool's order.
    [[nodiscard]] static QList<Resource> resources(const Response& response);
    // Builds the row for one instance; resources calls it for each instance in turn.
    [[nodiscard]] static Resource resource(const Instance& instance);

private:
    // Static and taking the context by value, so the coroutine frame owns everything it uses after
    // the provider call returns.
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);
    static QCoro::Task<> performIn(AWSContext aws, ResourceAction action, Resource resource,
                                   std::stop_token stop);

    // Copied into each task, never shared by reference.
    AWSContext m_aws;
};
