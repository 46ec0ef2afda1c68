#pragma once

#include <QString>

#include <array>
#include <optional>

// The supported services, in the order every list of them uses.
enum class ServiceKind { ec2, rds, ecs, elb, lambda, s3 };

inline constexpr std::array allServiceKinds{ServiceKind::ec2, ServiceKind::rds,    ServiceKind::ecs,
                                            ServiceKind::elb, ServiceKind::lambda, ServiceKind::s3};

// The display group a kind belongs to; its cases and lookups live in core/Resource.h.
enum class ServiceGroup;

// The stable text stored in settings ("ec2", "rds", ...).
[[nodiscard]] QString rawValue(ServiceKind kind);
[[nodiscard]] std::optional<ServiceKind> serviceKind(QStringView raw);

// What the popover calls the service ("EC2", "Load balancers", ...).
[[nodiscard]] QString title(ServiceKind kind);
[[nodiscard]] ServiceGroup group(ServiceKind kind) noexcept;
