#pragma once

#include "core/Resource.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// What a bucket window shows. Carries its own profile and region so the window keeps working
// with the account it was opened for after the popover switches.
struct BucketTarget {
    QString bucket;
    QString profile;
    QString region;

    friend bool operator==(const BucketTarget&, const BucketTarget&) = default;

    // {"bucket":…,"profile":…,"region":…}, compact, in that order.
    [[nodiscard]] QByteArray toJson() const;
    // Every key must be present and a string; anything else gives nothing.
    [[nodiscard]] static std::optional<BucketTarget> fromJson(const QByteArray& json);
};

size_t qHash(const BucketTarget& target, size_t seed = 0) noexcept;

// What a shell window connects to. The display name is part of the value, so the same
// instance under another name opens another window.
struct ShellTarget {
    QString instanceId;
    QString name;
    QString profile;
    QString region;

    friend bool operator==(const ShellTarget&, const ShellTarget&) = default;

    // {"instanceId":…,"name":…,"profile":…,"region":…}, compact, in that order.
    [[nodiscard]] QByteArray toJson() const;
    // Every key must be present and a string; anything else gives nothing.
    [[nodiscard]] static std::optional<ShellTarget> fromJson(const QByteArray& json);
};

size_t qHash(const ShellTarget& target, size_t seed = 0) noexcept;

// The instance a new port forward goes to, asked for from an instance's row.
struct ForwardPortTarget {
    ShellTarget instance;

    friend bool operator==(const ForwardPortTarget&, const ForwardPortTarget&) = default;
};

// The database a new tunnel goes to, asked for from a database's row.
struct DatabaseTunnelTarget {
    QString database; // the instance identifier
    QString profile;
    QString region;

    friend bool operator==(const DatabaseTunnelTarget&, const DatabaseTunnelTarget&) = default;
};

// The window a resource row opens on double-click or from its menu.
using RowWindow = std::variant<ShellTarget, BucketTarget, ForwardPortTarget, DatabaseTunnelTarget>;

// A bucket window for any S3 bucket, a shell for a running EC2 instance, nothing otherwise.
[[nodiscard]] std::optional<RowWindow> rowWindow(const Resource& resource, ServiceKind kind,
                                                 const QString& profile, const QString& region);
