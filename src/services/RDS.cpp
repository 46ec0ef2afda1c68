/*
 * Maps the JSON of describe-db-instances to generic resource rows and turns a row's chosen action
 * into an rds command. resource() derives the status, the offered actions and an Aurora scope from
 * each instance. perform later receives that row back, and command() checks
 * resource.auroraCluster() to choose between the instance and cluster operations. listIn and
 * performIn take the context by value, so each task holds its own copy rather than the provider's
 * member.
 */
#include "services/RDS.h"

namespace {

// Only available and stopped have their own states, and six named statuses count as failed. Any
// other text, for example modifying, is shown as transitioning.
ResourceStatus status(const QString& text) {
    if (text == u"available")
        return ResourceStatus::running;
    if (text == u"stopped")
        return ResourceStatus::stopped;
    static const QStringList failures{QStringLiteral("failed"),
                                      QStringLiteral("storage-full"),
                                      QStringLiteral("incompatible-parameters"),
                                      QStringLiteral("incompatible-restore"),
                                      QStringLiteral("inaccessible-encryption-credentials"),
                                      QStringLiteral("restore-error")};
    if (failures.contains(text))
        return ResourceStatus::failed;
    return ResourceStatus::transitioning;
}

// Actions follow the raw status text, so a failed or transitioning row offers none, and only an
// available instance can be rebooted.
QList<ResourceAction> actions(const QString& text) {
    if (text == u"available")
        return {ResourceAction::stop, ResourceAction::reboot};
    if (text == u"stopped")
        return {ResourceAction::start};
    return {};
}

// An Aurora member's start and stop address its cluster; everything else the instance itself.
QStringList command(ResourceAction action, const Resource& resource) {
    const std::optional<QString> cluster = resource.auroraCluster();
    // Both lambdas capture by reference. onCluster dereferences cluster and is only called when
    // the optional holds a value.
    const auto onInstance = [&](const char16_t* operation) {
        return QStringList{QStringLiteral("rds"), QString::fromUtf16(operation),
                           QStringLiteral("--db-instance-identifier"), resource.id};
    };
    const auto onCluster = [&](const char16_t* operation) {
        return QStringList{QStringLiteral("rds"), QString::fromUtf16(operation),
                           QStringLiteral("--db-cluster-identifier"), *cluster};
    };
    switch (action) {
    case ResourceAction::start:
        return cluster ? onCluster(u"start-db-cluster") : onInstance(u"start-db-instance");
    case ResourceAction::stop:
        return cluster ? onCluster(u"stop-db-cluster") : onInstance(u"stop-db-instance");
    // Reboot has no cluster form here and always targets the single instance, even for an Aurora
    // member.
    case ResourceAction::reboot:
        return onInstance(u"reboot-db-instance");
    }
    // This is reached only for an action value outside the three cases, and it yields an empty
    // argument list.
    return {};
}

} // namespace

QList<Resource> RDSProvider::resources(const Response& response) {
    QList<Resource> rows;
    rows.reserve(response.dbInstances.size());
    for (const DBInstance& instance : response.dbInstances)
        rows.push_back(resource(instance));
    return rows;
}

Resource RDSProvider::resource(const DBInstance& instance) {
    std::optional<QString> cluster;
    std::optional<Resource::Scope> scope;
    // For a member of cluster prod-db, the detail gets the part "cluster prod-db" and the row gets
    // a scope naming prod-db. A standalone instance gets neither.
    if (instance.dbClusterIdentifier) {
        cluster = QStringLiteral("cluster ") + *instance.dbClusterIdentifier;
        scope = Resource::Scope::auroraCluster(*instance.dbClusterIdentifier);
    }
    return Resource{
        .id = instance.dbInstanceIdentifier,
        .name = instance.dbInstanceIdentifier,
        .detail = detailLine({instance.engine, instance.dbInstanceClass, cluster}),
        .status = status(instance.dbInstanceStatus),
        .statusText = instance.dbInstanceStatus,
        .actions = actions(instance.dbInstanceStatus),
        .scope = std::move(scope),
        .tags = ResourceTags::of(instance.tagList),
    };
}

QCoro::Task<QList<Resource>> RDSProvider::list(std::stop_token stop) {
    return listIn(m_aws, std::move(stop));
}

QCoro::Task<> RDSProvider::perform(ResourceAction action, Resource resource, std::stop_token stop) {
    return performIn(m_aws, action, std::move(resource), std::move(stop));
}

QCoro::Task<QList<Resource>> RDSProvider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("rds"), QStringLiteral("describe-db-instances")};
    const Response response = co_await aws.decode<Response>(std::move(arguments), std::move(stop));
    co_return resources(response);
}

QCoro::Task<> RDSProvider::performIn(AWSContext aws, ResourceAction action, Resource resource,
                                     std::stop_token stop) {
    co_await aws.runner.check(aws.args(command(action, resource)), std::move(stop));
}
