// The command runner's part of AppState: runs one typed line at a time and keeps its outcome.

#include "core/Background.h"
#include "core/CLI.h"
#include "core/Error.h"
#include "core/ShellSplit.h"
#include "models/AppState.h"

#include <QDateTime>

#include <exception>
#include <utility>

void AppState::setRunnerCommand(const QString& command) {
    if (m_runnerCommand == command)
        return;
    m_runnerCommand = command;
    Q_EMIT runnerCommandChanged();
}

void AppState::startRun() {
    const QString trimmed = trimmedCommandLine(m_runnerCommand);
    if (m_runnerTask || !m_awsURL || trimmed.isEmpty())
        return;
    // The untrimmed line is split: blanks around it do not matter to the tokeniser.
    QStringList arguments = runnerArguments(m_runnerCommand, m_selectedProfile, region());

    QStringList recent{trimmed};
    for (const QString& command : std::as_const(m_recentCommands))
        if (command != trimmed && recent.size() < recentLimit)
            recent << command;
    setRecentCommands(std::move(recent));

    // The previous output stays until this run has one; only a stale error goes.
    setRunnerError(std::nullopt);
    QElapsedTimer clock;
    clock.start();
    auto task = TaskHandle::start(
        [self = QPointer(this), runner = runner(true), arguments = std::move(arguments),
         clock](std::stop_token stop) { return runBody(self, runner, arguments, clock, stop); });
    // A tool that could not even start has already reported; keep no finished handle.
    if (task.isRunning())
        setRunnerTask(std::move(task));
}

QCoro::Task<> AppState::runBody(QPointer<AppState> self, Runner runner, QStringList arguments,
                                QElapsedTimer clock, std::stop_token stop) {
    const QDateTime launched = QDateTime::currentDateTimeUtc();
    std::optional<CLIResult> result;
    QString failure;
    try {
        result = co_await CLI::run(runner.executable, arguments, stop);
    } catch (const Error& error) {
        failure = error.description(); // "Cancelled." for a stop before the launch
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("The command could not be run.");
    }
    // Recorded whatever happened: a run that never got a status is -1 in the history.
    runner.log(arguments, launched, result ? result->exitCode : -1);

    std::optional<RunnerOutput> output;
    if (result && !stop.stop_requested()) {
        // Decoding and cutting a flood of output would stall the panel; the full text is
        // dropped there too.
        const std::int32_t exitCode = result->exitCode;
        // Made outside the co_await: g++ 12 frees a capture made inside one twice.
        auto conversion = runInBackground([finished = *std::exchange(result, CLIResult{})] {
            return RunnerOutput::displayText(finished);
        });
        QString text = co_await conversion;
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        output = RunnerOutput{exitCode, std::move(text), seconds};
    }
    if (!self)
        co_return;
    if (output && !stop.stop_requested()) {
        self->setRunnerOutput(std::move(output));
    } else {
        self->setRunnerOutput(std::nullopt);
        self->setRunnerError(result ? QStringLiteral("Cancelled.") : failure);
    }
    self->setRunnerTask({});
}

void AppState::cancelRun() {
    // The run's own task clears the handle once the tool has really ended.
    m_runnerTask.cancel();
}

void AppState::setRunnerOutput(std::optional<RunnerOutput> output) {
    if (m_runnerOutput == output)
        return;
    m_runnerOutput = std::move(output);
    Q_EMIT runnerOutputChanged();
}

void AppState::setRunnerError(std::optional<QString> error) {
    if (m_runnerError == error)
        return;
    m_runnerError = std::move(error);
    Q_EMIT runnerErrorChanged();
}

void AppState::setRunnerTask(TaskHandle task) {
    const bool wasPresent = static_cast<bool>(m_runnerTask);
    m_runnerTask = std::move(task);
    if (wasPresent != static_cast<bool>(m_runnerTask))
        Q_EMIT runnerTaskChanged();
}

void AppState::setRecentCommands(QStringList commands) {
    if (m_recentCommands == commands)
        return;
    m_recentCommands = std::move(commands);
    Q_EMIT recentCommandsChanged();
}
