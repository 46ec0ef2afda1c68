/*
 * Runs the aws tool through CLI::run, turns a nonzero exit or an overlong answer into a CLIError,
 * and records each run in the history through the record callback. Both check overloads go through
 * checkRun, which copies the Runner into the coroutine frame. It logs once whether the run
 * returned or threw, using exit code -1 when it threw. The logged command line comes from
 * displayCommand: secrets are masked by redactSecrets, then each argument is quoted for a POSIX
 * shell where needed.
 */
#include "core/Runner.h"

#include "core/CLI.h"
#include "core/Error.h"
#include "core/RedactSecrets.h"

#include <QFileInfo>

#include <exception>

namespace {

bool needsQuoting(const QString& argument) {
    // An empty argument gets quotes, or it would vanish from a pasted command line.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'$' || c == u'`' || c == u'\\')
            return true;
    }
    return false;
}

QString shellQuoted(const QString& argument) {
    if (!needsQuoting(argument))
        return argument;
    QString inner = argument;
    // A single quote cannot be escaped inside single quotes, so each one closes the quote, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

// Copies the runner into the coroutine frame so the caller's Runner may go away meanwhile.
QCoro::Task<CLIResult> checkRun(Runner runner, QStringList arguments, std::stop_token stop,
                                CLI::OutputSink sink) {
    const QDateTime started = QDateTime::currentDateTimeUtc();
    CLIResult result;
    try {
        result = co_await CLI::run(runner.executable, arguments, std::move(stop), std::move(sink),
                                   runner.niceness);
    } catch (...) {
        // A run that threw is still recorded before the exception goes on, so the history misses
        // none.
        runner.log(arguments, started, -1);
        throw;
    }
    runner.log(arguments, started, result.exitCode);
    if (result.exitCode != 0) {
        // The error names the executable's file name and carries the trimmed standard error text.
        CLIError error(QFileInfo(runner.executable).fileName(), result.stderrString().trimmed());
        error.exitCode = result.exitCode;
        throw error;
    }
    // A cut answer would only fail to decode with a puzzling message; say what happened.
    if (result.stdoutDropped > 0)
        throw CLIError(QFileInfo(runner.executable).fileName(),
                       QStringLiteral("The answer of %1 was larger than %2 MB and was not read "
                                      "whole; narrow the request.")
                           .arg(QFileInfo(runner.executable).fileName())
                           .arg(CLIResult::stdoutLimit / (1024 * 1024)));
    co_return result;
}

} // namespace

QCoro::Task<CLIResult> Runner::check(QStringList arguments, std::stop_token stop) const {
    return checkRun(*this, std::move(arguments), std::move(stop), {});
}

QCoro::Task<CLIResult> Runner::check(QStringList arguments, std::stop_token stop,
                                     std::function<void(QByteArrayView)> sink) const {
    return checkRun(*this, std::move(arguments), std::move(stop), std::move(sink));
}

void Runner::log(const QStringList& arguments, const QDateTime& started,
                 std::int32_t exitCode) const {
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = started;
    entry.command = displayCommand(executable, arguments);
    entry.exitCode = exitCode;
    // Seconds from the start until logging, at millisecond resolution.
    entry.duration = static_cast<double>(started.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    // Without a record callback the entry is built and dropped.
    if (record)
        record(entry);
}

QString Runner::displayCommand(const QString& executable, const QStringList& arguments) {
    // Only the file name is shown, so "/usr/local/bin/aws" appears as "aws".
    QStringList words{QFileInfo(executable).fileName()};
    for (const auto& argument : redactSecrets(arguments))
        words << shellQuoted(argument);
    return words.join(u' ');
}
