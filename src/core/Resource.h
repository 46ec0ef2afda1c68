#pragma once

#include "core/ResourceStatus.h"
#include "core/ServiceKind.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <stop_token>

// How the popover groups the services, in display order.
enum class ServiceGroup { compute, database, storage };

inline constexpr std::array allServiceGroups{ServiceGroup::compute, ServiceGroup::database,
                                             ServiceGroup::storage};

[[nodiscard]] QString rawValue(ServiceGroup group);
[[nodiscard]] std::optional<ServiceGroup> serviceGroup(QStringView raw);
[[nodiscard]] QString title(ServiceGroup group);
// The name of the symbol drawn beside the group's title ("server.rack", ...).
[[nodiscard]] QString symbol(ServiceGroup group);
// The group's services in display order.
[[nodiscard]] std::span<const ServiceKind> kinds(ServiceGroup group) noexcept;

// What the user can do to a resource, in button order.
enum class ResourceAction { start, stop, reboot };

inline constexpr std::array allResourceActions{ResourceAction::start, ResourceAction::stop,
                                               ResourceAction::reboot};

[[nodiscard]] QString rawValue(ResourceAction action);
[[nodiscard]] std::optional<ResourceAction> resourceAction(QStringView raw);
// The word on buttons and in prompts; a reboot is a "Restart" to the user.
[[nodiscard]] QString verb(ResourceAction action);

[[nodiscard]] inline size_t qHash(ResourceAction action, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(action), seed);
}

// How an action must be confirmed before it runs.
struct Confirmation {
    enum class Kind {
        none,     // runs as soon as its button is pressed
        click,    // one confirming click in a row under the resource
        typeName, // as click, and the user must type `name` first
    };

    Kind kind = Kind::none;
    QString name;

    [[nodiscard]] static Confirmation none() { return {}; }
    [[nodiscard]] static Confirmation click() { return {Kind::click, {}}; }
    [[nodiscard]] static Confirmation typeName(QString name) {
        return {Kind::typeName, std::move(name)};
    }

    // Whether the confirm button may act on what has been typed. Only the exact name counts,
    // and an empty name never does: a blank field must not stop a database.
    [[nodiscard]] bool accepts(QStringView typed) const noexcept;

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
};

// One listed resource of any service, as the popover shows it.
struct Resource {
    // What an action needs besides the resource's id.
    struct Scope {
        enum class Kind {
            ecsCluster,    // value: the ARN of the cluster holding an ECS service
            auroraCluster, // value: the id of the Aurora cluster a database instance belongs to
        };

        Kind kind;
        QString value;

        [[nodiscard]] static Scope ecsCluster(QString arn) {
            return {Kind::ecsCluster, std::move(arn)};
        }
        [[nodiscard]] static Scope auroraCluster(QString id) {
            return {Kind::auroraCluster, std::move(id)};
        }

        friend bool operator==(const Scope&, const Scope&) = default;
    };

    // A key and value pair the owner attached; either may be empty.
    struct Tag {
        QString key;
        QString value;

        friend bool operator==(const Tag&, const Tag&) = default;
    };

    QString id; // the service's key for actions: instance id, ARN, identifier or name
    QString name;
    QString detail;
    ResourceStatus status = ResourceStatus::neutral;
    QString statusText; // the service's own word for the state
    QList<ResourceAction> actions;
    std::optional<Scope> scope;
    QList<Tag> tags; // in the service's order; empty when it has none or does not say
    // The region it was listed in, when the overview shows several; empty for the selected
    // region's own listing. Actions and windows go to this region.
    QString region = {};

    // What tells rows apart: ids repeat across regions (a function or database name).
    [[nodiscard]] QString key() const;

    // The cluster ARN of an ECS service, none for anything else.
    [[nodiscard]] std::optional<QString> ecsCluster() const;
    // The cluster id of an Aurora member, none for anything else.
    [[nodiscard]] std::optional<QString> auroraCluster() const;

    // The question put to the user before the action runs: "Restart web-1?".
    [[nodiscard]] QString prompt(ResourceAction action) const;
    // How the action must be confirmed for a resource of this kind.
    [[nodiscard]] Confirmation confirmation(ResourceAction action, ServiceKind kind) const;

    friend bool operator==(const Resource&, const Resource&) = default;
};

[[nodiscard]] size_t qHash(const Resource::Scope& scope, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const Resource::Tag& tag, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const Resource& resource, size_t seed = 0) noexcept;

// Joins the parts of a detail line that are present and not empty with " · ".
[[nodiscard]] QString detailLine(std::initializer_list<std::optional<QString>> parts);

// One service's adapter: lists the resources of its account context and acts on them.
//
// The tasks must not depend on the provider staying alive once they have started: each adapter
// copies its context into the coroutine, so a caller may drop the provider while a task runs.
class ResourceProvider {
public:
    ResourceProvider() = default;
    ResourceProvider(const ResourceProvider&) = default;
    ResourceProvider& operator=(const ResourceProvider&) = default;
    ResourceProvider(ResourceProvider&&) = default;
    ResourceProvider& operator=(ResourceProvider&&) = default;
    virtual ~ResourceProvider() = default;

    // The resources of the context's profile and region. Throws the runner's or the decoder's
    // error; never returns part of a listing.
    [[nodiscard]] virtual QCoro::Task<QList<Resource>> list(std::stop_token stop) = 0;

    // Asks the service to act and returns once it accepted; the new state shows in a later list.
    [[nodiscard]] virtual QCoro::Task<> perform(ResourceAction action, Resource resource,
                                                std::stop_token stop) = 0;

protected:
    // What perform returns for services whose rows offer no actions.
    [[nodiscard]] static QCoro::Task<> nothingToDo();
};
