/*
 * Maps service groups and resource actions to their stored text, titles, symbols and member kinds,
 * and decides how each action on a Resource is asked and confirmed. Parsing text back walks the
 * all-arrays and compares against rawValue, so a new enumerator needs a case in the switch and an
 * entry in the array. prompt and confirmation both read the Aurora scope through auroraCluster, so
 * starting or stopping an Aurora member names its cluster. The qHash overloads fold in every field
 * the defaulted operator== compares, so equal resources hash equal.
 */
#include "core/Resource.h"

QString rawValue(ServiceGroup group) {
    switch (group) {
    case ServiceGroup::compute:
        return QStringLiteral("compute");
    case ServiceGroup::database:
        return QStringLiteral("database");
    case ServiceGroup::storage:
        return QStringLiteral("storage");
    }
    // Reached only for a value outside the enumerators; the empty text matches no group when
    // parsed back.
    return {};
}

// Linear search; the comparison is case-sensitive, so unknown or differently cased text gives
// nullopt.
std::optional<ServiceGroup> serviceGroup(QStringView raw) {
    for (const ServiceGroup group : allServiceGroups)
        if (raw == rawValue(group))
            return group;
    return std::nullopt;
}

QString title(ServiceGroup group) {
    switch (group) {
    case ServiceGroup::compute:
        return QStringLiteral("Compute");
    case ServiceGroup::database:
        return QStringLiteral("Database");
    case ServiceGroup::storage:
        return QStringLiteral("Storage and functions");
    }
    return {};
}

QString symbol(ServiceGroup group) {
    switch (group) {
    case ServiceGroup::compute:
        return QStringLiteral("server.rack");
    case ServiceGroup::database:
        return QStringLiteral("cylinder.split.1x2");
    case ServiceGroup::storage:
        return QStringLiteral("archivebox");
    }
    return {};
}

std::span<const ServiceKind> kinds(ServiceGroup group) noexcept {
    // Static storage, so the returned span stays valid after the call.
    static constexpr std::array compute{ServiceKind::ec2, ServiceKind::ecs, ServiceKind::elb};
    static constexpr std::array database{ServiceKind::rds};
    static constexpr std::array storage{ServiceKind::s3, ServiceKind::lambda};
    switch (group) {
    case ServiceGroup::compute:
        return compute;
    case ServiceGroup::database:
        return database;
    case ServiceGroup::storage:
        return storage;
    }
    // An empty span for a value outside the enumerators.
    return {};
}

QString rawValue(ResourceAction action) {
    switch (action) {
    case ResourceAction::start:
        return QStringLiteral("start");
    case ResourceAction::stop:
        return QStringLiteral("stop");
    case ResourceAction::reboot:
        return QStringLiteral("reboot");
    }
    return {};
}

std::optional<ResourceAction> resourceAction(QStringView raw) {
    for (const ResourceAction action : allResourceActions)
        if (raw == rawValue(action))
            return action;
    return std::nullopt;
}

QString verb(ResourceAction action) {
    switch (action) {
    case ResourceAction::start:
        return QStringLiteral("Start");
    case ResourceAction::stop:
        return QStringLiteral("Stop");
    case ResourceAction::reboot:
        return QStringLiteral("Restart");
    }
    return {};
}

// The comparison is case-sensitive: "Web-1" does not accept the name "web-1". None and click
// accept any text, including an empty one.
bool Confirmation::accepts(QStringView typed) const noexcept {
    if (kind != Kind::typeName)
        return true;
    return !name.isEmpty() && typed == name;
}

// A resource holds one scope at most, so at most one of ecsCluster and auroraCluster returns a
// value.
std::optional<QString> Resource::ecsCluster() const {
    if (scope && scope->kind == Scope::Kind::ecsCluster)
        return scope->value;
    return std::nullopt;
}

std::optional<QString> Resource::auroraCluster() const {
    if (scope && scope->kind == Scope::Kind::auroraCluster)
        return scope->value;
    return std::nullopt;
}

QString Resource::prompt(ResourceAction action) const {
    // Starting or stopping an Aurora member acts on its whole cluster, so the question names it.
    if (const auto cluster = auroraCluster();
        cluster && (action == ResourceAction::start || action == ResourceAction::stop))
        return verb(action) + QStringLiteral(" cluster ") + *cluster + u'?';
    // A reboot, and any resource without an Aurora scope, names the resource itself.
    return verb(action) + u' ' + name + u'?';
}

// Checked in order: a start never asks; services other than EC2 and RDS need one click; EC2 and
// RDS stops and reboots need a typed name. Rebooting Aurora member "db-a" of cluster "c1" asks for
// "db-a", stopping it asks for "c1".
Confirmation Resource::confirmation(ResourceAction action, ServiceKind kind) const {
    if (action == ResourceAction::start)
        return Confirmation::none();
    if (kind != ServiceKind::ec2 && kind != ServiceKind::rds)
        return Confirmation::click();
    if (const auto cluster = auroraCluster(); cluster && action == ResourceAction::stop)
        return Confirmation::typeName(*cluster);
    return Confirmation::typeName(name);
}

size_t qHash(const Resource::Scope& scope, size_t seed) noexcept {
    // The scope's kind enters the hash as its integer value.
    return qHashMulti(seed, static_cast<int>(scope.kind), scope.value);
}

size_t qHash(const Resource::Tag& tag, size_t seed) noexcept {
    return qHashMulti(seed, tag.key, tag.value);
}

size_t qHash(const Resource& resource, size_t seed) noexcept {
    seed = qHashMulti(seed, resource.id, resource.name, resource.detail,
                      static_cast<int>(resource.status), resource.statusText, resource.actions,
                      resource.tags, resource.region);
    // An absent scope hashes apart from every present one.
    return resource.scope ? qHash(*resource.scope, seed) : qHash(-1, seed);
}

QString Resource::key() const {
    // A region name holds no blank, so the pair cannot be mistaken for another.
    return region.isEmpty() ? id : region + u' ' + id;
}

QString detailLine(std::initializer_list<std::optional<QString>> parts) {
    QString line;
    for (const auto& part : parts) {
        if (!part || part->isEmpty())
            continue;
        if (!line.isEmpty())
            line += QStringLiteral(" \u00B7 ");
        line += *part;
    }
    return line;
}

// Finishes at once, so a provider without actions still returns an awaitable task.
QCoro::Task<> ResourceProvider::nothingToDo() {
    co_return;
}
