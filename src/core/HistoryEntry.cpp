#include "core/HistoryEntry.h"

#include <QHashFunctions>

size_t qHash(const HistoryEntry& entry, size_t seed) noexcept {
    // QDateTime hashes its instant, so entries equal across time zones hash alike.
    return qHashMulti(seed, entry.id, entry.date, entry.command, entry.exitCode, entry.duration);
}
