#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>

// One finished run of the aws tool, as the history shows it.
struct HistoryEntry {
    QUuid id;
    QDateTime date;            // when the tool was launched (UTC)
    QString command;           // the displayable command line, secrets masked
    std::int32_t exitCode = 0; // -1 when the run failed before producing a status
    double duration = 0;       // seconds from launch to recording

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

size_t qHash(const HistoryEntry& entry, size_t seed = 0) noexcept;
