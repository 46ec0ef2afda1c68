#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <sys/types.h>
#include <vector>

// Fire-and-forget children: nobody waits for them, yet each is reaped, so none lingers as a
// zombie. Their standard streams are the null device.
namespace DetachedProcess {

// Starts path with arguments and environment (NAME=value). Returns false when it cannot be
// started; terminated is then never called. Otherwise terminated(exitCode) runs on the GUI
// thread once the child has ended: its exit status, or 128 plus the signal that killed it.
// A child still running when the application quits is left to finish on its own.
bool start(const QString& path, const QStringList& arguments, const QList<QByteArray>& environment,
           std::function<void(int exitCode)> terminated);

// The children start() began that are still running. They end something remote (a session) and
// must be let finish: the quit sequence never signals them.
[[nodiscard]] std::vector<pid_t> unfinished();

// Takes over a child of ours that was asked to end (its group has been signalled), so that
// nobody blocks on it: it is reaped when it exits, and its group gets SIGKILL if the child is
// still there killAfter later or when the application goes first. pidfd may be invalid.
void adopt(pid_t pid, UniqueFd pidfd, std::chrono::milliseconds killAfter);

} // namespace DetachedProcess
