/*
 * Gives each service kind its stored text, its title and its display group. serviceKind reverses
 * rawValue by trying every kind in allServiceKinds. The membership in group() is stated a second
 * time by kinds() in Resource.cpp (EC2, ECS and load balancers under compute, RDS under database,
 * Lambda and S3 under storage), so a change to one needs the other.
 */
#include "core/ServiceKind.h"

#include "core/Resource.h"

QString rawValue(ServiceKind kind) {
    switch (kind) {
    case ServiceKind::ec2:
        return QStringLiteral("ec2");
    case ServiceKind::rds:
        return QStringLiteral("rds");
    case ServiceKind::ecs:
        return QStringLiteral("ecs");
    case ServiceKind::elb:
        return QStringLiteral("elb");
    case ServiceKind::lambda:
        return QStringLiteral("lambda");
    case ServiceKind::s3:
        return QStringLiteral("s3");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// The comparison is case-sensitive, so "EC2" gives nullopt.
std::optional<ServiceKind> serviceKind(QStringView raw) {
    for (const ServiceKind kind : allServiceKinds)
        if (raw == rawValue(kind))
            return kind;
    return std::nullopt;
}

QString title(ServiceKind kind) {
    switch (kind) {
    case ServiceKind::ec2:
        return QStringLiteral("EC2");
    case ServiceKind::rds:
        return QStringLiteral("RDS");
    case ServiceKind::ecs:
        return QStringLiteral("ECS");
    case ServiceKind::elb:
        return QStringLiteral("Load balancers");
    case ServiceKind::lambda:
        return QStringLiteral("Lambda");
    case ServiceKind::s3:
        return QStringLiteral("S3");
    }
    return {};
}

ServiceGroup group(ServiceKind kind) noexcept {
    switch (kind) {
    case ServiceKind::ec2:
    case ServiceKind::ecs:
    case ServiceKind::elb:
        return ServiceGroup::compute;
    case ServiceKind::rds:
        return ServiceGroup::database;
    case ServiceKind::lambda:
    case ServiceKind::s3:
        return ServiceGroup::storage;
    }
    // A value outside the enumerators falls to compute.
    return ServiceGroup::compute;
}
