#pragma once

#include "core/CLIResult.h"
#include "core/HistoryEntry.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <stop_token>

// The aws tool plus what to do with the history record of each run.
struct Runner {
    QString executable;
    // Called on the awaiting (GUI) thread once per run, after the run ended.
    std::function<void(const HistoryEntry&)> record;
    // How far below the app's priority its runs go: work beside a run the user waits on.
    int niceness = 0;

    // Runs the tool with exactly these arguments and returns the result of a run that exited 0.
    // Any other exit becomes a CLIError carrying the tool's message; every run is recorded.
    [[nodiscard]] QCoro::Task<CLIResult> check(QStringList arguments,
                                               std::stop_token stop = {}) const;
    // check() for runs that report as they go: standard output goes to sink, not the result.
    [[nodiscard]] QCoro::Task<CLIResult> check(QStringList arguments, std::stop_token stop,
                                               std::function<void(QByteArrayView)> sink) const;

    // Records one run: the redacted, shell-quoted command line and how it ended.
    void log(const QStringList& arguments, const QDateTime& started, std::int32_t exitCode) const;

    // "aws" followed by each argument, secrets masked, quoted where a shell would need it.
    [[nodiscard]] static QString displayCommand(const QString& executable,
                                                const QStringList& arguments);
};
