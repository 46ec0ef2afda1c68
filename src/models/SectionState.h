#pragma once

#include "core/Resource.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What the overview knows of one service: the last list, whether a load runs, the last error
// and which resources have an action running.
struct SectionState {
    QList<Resource> resources; // in the adapter's order
    bool isLoading = false;
    std::optional<QString> error;
    bool loaded = false;           // a load has ended, well or not
    QSet<QString> actionsInFlight; // resource ids

    friend bool operator==(const SectionState&, const SectionState&) = default;
};
