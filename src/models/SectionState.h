#pragma once

#include "core/Resource.h"

#include <QList>
#include <QMap>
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
    QSet<QString> actionsInFlight; // resource keys (Resource::key)
    // With every region listed: why a region's load failed, by region. The other regions'
    // rows stay; error above is then only for what no region answers alone.
    QMap<QString, QString> regionErrors;

    friend bool operator==(const SectionState&, const SectionState&) = default;
};
