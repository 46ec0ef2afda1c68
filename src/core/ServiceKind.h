#pragma once

#include <QString>

#include <array>
#include <optional>

// The supported services, in the order every list of them uses.
enum class ServiceKind { ec2, rds, ecs, elb, lambda, s3 };

inline constexpr std::array allServiceKinds{ServiceKind::ec2, ServiceKind::rds,    ServiceKind::ecs,
                                            ServiceKind::elb, ServiceKind::lambda, ServiceKind::s3};

// The stable text stored in settings ("ec2", "rds", ...).
[[nodiscard]] QString rawValue(ServiceKind kind);
[[nodiscard]] std::optional<ServiceKind> serviceKind(QStringView raw);
