#pragma once

#include <QString>

// The state of a resource as one coloured mark: settled up, settled down, on its way, broken, or
// nothing worth marking.
enum class ResourceStatus { running, stopped, transitioning, failed, neutral };

// The one word for the mark, as screen readers say it and searches find it: "Running",
// "Stopped", "Changing", "Failed" or nothing.
[[nodiscard]] inline QString statusWord(ResourceStatus status) {
    switch (status) {
    case ResourceStatus::running:
        return QStringLiteral("Running");
    case ResourceStatus::stopped:
        return QStringLiteral("Stopped");
    case ResourceStatus::transitioning:
        return QStringLiteral("Changing");
    case ResourceStatus::failed:
        return QStringLiteral("Failed");
    case ResourceStatus::neutral:
        break;
    }
    return {};
}
