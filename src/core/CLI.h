#pragma once

#include "core/CLIResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Finding the aws tool and running it (or any executable) as a child process.
namespace CLI {

// Where tools are looked for before asking the login shell; fixed for the process's life.
const QStringList& searchPaths();

// The path of an executable called name in searchPaths(), else what the user's login shell
// ("$SHELL -lc 'command -v name'") answers, else none. Never fails.
QCoro::Task<std::optional<QString>> locate(QString name);
// The same search over explicit directories and shell; locate(name) uses this.
QCoro::Task<std::optional<QString>> locate(QString name, QStringList directories, QString shell);

// The full environment of a child: ours, with directory and searchPaths() appended to PATH
// where missing, no pager and no auto-prompt for the aws tool.
QMap<QString, QString> environment(const std::optional<QString>& adding);
// environment() as the NAME=value byte strings a child is spawned with.
QList<QByteArray> environmentBlock(const std::optional<QString>& adding);

// Runs executable with arguments (no shell) and collects both streams and the exit status.
// Throws CancelledError when stop was requested before the start, CLIError when the child
// cannot be started and SystemError when the pipes cannot be made. The child is started off the
// calling thread; a stop request that comes before it exists prevents it (CancelledError), a
// later one sends SIGTERM and the result then carries the child's status (usually 143).
// Must be awaited on a thread with an event loop; the run's I/O is driven by that loop.
QCoro::Task<CLIResult> run(QString executable, QStringList arguments, std::stop_token stop = {});

// Receives a run's standard output piece by piece while it runs (see ProcessRun).
using OutputSink = std::function<void(QByteArrayView)>;
// run() with standard output handed to sink rather than kept in the result, and the child run
// niceness steps below the app's priority (see ProcessRun::setNiceness).
QCoro::Task<CLIResult> run(QString executable, QStringList arguments, std::stop_token stop,
                           OutputSink sink, int niceness = 0);

// A regular file the current user may execute.
bool isExecutableFile(const QString& path);

} // namespace CLI
