#pragma once

#include "core/AWSContext.h"
#include "core/TaskGroup.h"
#include "models/WindowTargets.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <variant>

class SessionTerminal;

// An interactive Session Manager shell on one instance: finds the plug-in, runs
// `aws ssm start-session` in a terminal, watches the first output for the session id, records
// each session in the command history and, on close, ends the remote session as well as the
// local processes. Lives on the GUI thread; phase and attempt are observable.
class TerminalSession final : public QObject {
    Q_OBJECT

public:
    // How the plug-in is found: a program name to the path of an executable, or none.
    using Locate = std::function<QCoro::Task<std::optional<QString>>(QString name)>;
    // How a signal reaches a process or, with a negative id, a process group (kill(2)).
    using SendSignal = std::function<int(pid_t pid, int signal)>;

    // At most this many characters of output are kept while looking for the session id.
    static constexpr qsizetype outputTail = 512;

    // One running child.
    struct Run {
        SessionTerminal* terminal = nullptr; // the terminal that owns the child
        QDateTime started;
        std::optional<QString> sessionId; // once seen in the output
        QString output;                   // the tail searched for the id; empty once found
        bool closing = false;             // close() has acted on this run

        friend bool operator==(const Run&, const Run&) = default;
    };

    struct Locating {
        friend bool operator==(const Locating&, const Locating&) = default;
    };
    struct PluginMissing {
        friend bool operator==(const PluginMissing&, const PluginMissing&) = default;
    };
    struct Ready {
        QString plugin; // path of the plug-in executable
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Ended {
        std::int32_t exitCode = -1; // -1: the child never started or its status is unknown
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    using Phase = std::variant<Locating, PluginMissing, Ready, Run, Ended>;

    // locate defaults to CLI::locate, sendSignal to kill(2).
    TerminalSession(ShellTarget target, AWSContext aws, Locate locate = {},
                    SendSignal sendSignal = {}, QObject* parent = nullptr);
    // Closes the session if that has not happened yet.
    ~TerminalSession() override;

    [[nodiscard]] const ShellTarget& target() const noexcept { return m_target; }
    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }
    [[nodiscard]] const Phase& phase() const noexcept { return m_phase; }
    // Raised each time the plug-in is found: every connection gets a fresh terminal.
    [[nodiscard]] int attempt() const noexcept { return m_attempt; }
    [[nodiscard]] bool isClosed() const noexcept { return m_closed; }

    // Looks for the plug-in and becomes ready, or pluginMissing. Does nothing once closed or
    // while a child runs. Runs to its end even when the returned task is dropped.
    QCoro::Task<> connect();
    // Starts the child in terminal when ready; otherwise does nothing.
    void start(SessionTerminal& terminal);
    // A chunk of the child's output, as the terminal showed it.
    void received(QByteArrayView bytes);
    // The child's raw wait status, or none when it is unknown.
    void exited(std::optional<int> waitStatus);
    // Ends everything for good: the remote session when its id is known, then a hang-up to the
    // child's whole process group. The child's exit still arrives through exited().
    void close();

    // The child's environment: the usual one for the tool with pluginDirectory searchable, and
    // an xterm-256color terminal, as NAME=value texts.
    [[nodiscard]] static QStringList environment(const QString& pluginDirectory);
    // -1 without a status, 128 plus the signal for a child killed by one, else its exit status.
    [[nodiscard]] static std::int32_t exitCode(std::optional<int> waitStatus) noexcept;

Q_SIGNALS:
    void phaseChanged();
    void attemptChanged();

private:
    static QCoro::Task<> connectBody(QPointer<TerminalSession> self, Locate locate);
    void setPhase(Phase phase);
    void setAttempt(int attempt);
    // Ends the phase with exitCode and records the session in the history.
    void finish(const QDateTime& started, std::int32_t exitCode);

    ShellTarget m_target;
    AWSContext m_aws;
    Locate m_locate;
    SendSignal m_sendSignal;
    Phase m_phase = Locating{};
    int m_attempt = 0;
    bool m_closed = false;
    TaskGroup m_connects;
};
