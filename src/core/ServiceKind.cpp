#include "core/ServiceKind.h"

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
    return {};
}

std::optional<ServiceKind> serviceKind(QStringView raw) {
    for (const ServiceKind kind : allServiceKinds)
        if (raw == rawValue(kind))
            return kind;
    return std::nullopt;
}
