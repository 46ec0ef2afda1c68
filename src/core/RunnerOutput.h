#pragma once

#include "core/CLIResult.h"

#include <QString>

#include <cstdint>

// One finished run of a command typed into the runner, as the panel shows it.
struct RunnerOutput {
    // Longest text kept, in user-perceived characters; a run can print far more than a panel
    // should hold.
    static constexpr qsizetype maximumLength = 200'000;

    std::int32_t exitCode = 0;
    QString text;        // displayText() of the run
    double duration = 0; // seconds from the start of the run until its output was ready

    friend bool operator==(const RunnerOutput&, const RunnerOutput&) = default;

    // Standard output and standard error (each only when not empty) joined by a line feed, cut
    // to maximumLength characters with "\n… (truncated)" after the cut.
    [[nodiscard]] static QString displayText(const CLIResult& result);
};
