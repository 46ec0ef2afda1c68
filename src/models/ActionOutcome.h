#pragma once

#include "core/Resource.h"
#include "core/ServiceKind.h"

#include <QString>

#include <optional>

// How an action the app followed ended: the resource as last listed, or the tool's error.
struct ActionOutcome {
    ServiceKind kind = ServiceKind::ec2;
    ResourceAction action = ResourceAction::start;
    QString name;                     // the resource's name when the action was asked for
    std::optional<Resource> resource; // as listed after the last reload; none when gone
    std::optional<QString> error;     // the action's failure, when it failed

    friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};
