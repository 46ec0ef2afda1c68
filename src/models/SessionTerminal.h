#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

class TerminalSession;

// What a terminal session needs of the terminal that runs its child. The shell window's
// terminal view implements it; tests use a fake, so the session is testable without a display.
class SessionTerminal {
public:
    virtual ~SessionTerminal() = default;

    // Starts executable on the terminal's pseudo-terminal as the leader of a new session and
    // process group, with exactly this environment (NAME=value) and the application's working
    // directory. True when the child is running.
    virtual bool startChild(const QString& executable, const QStringList& arguments,
                            const QStringList& environment) = 0;
    // The running child's process id, which is also its process group's id; 0 when none.
    [[nodiscard]] virtual pid_t processId() const = 0;
    // The session that is told about the child's output and exit, or none. The terminal keeps
    // no session alive; it only reports to it while it exists.
    virtual void setSession(TerminalSession* session) = 0;

protected:
    SessionTerminal() = default;
    SessionTerminal(const SessionTerminal&) = default;
    SessionTerminal& operator=(const SessionTerminal&) = default;
};
