#include "models/TerminalSession.h"

#include "core/CLI.h"
#include "models/RemoteSessionEnd.h"
#include "models/SessionTerminal.h"
#include "services/SSMSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QSignalBlocker>

#include <csignal>
#include <exception>
#include <utility>

TerminalSession::TerminalSession(ShellTarget target, AWSContext aws, Locate locate,
                                 SendSignal sendSignal, QObject* parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_aws(std::move(aws))
    , m_locate(std::move(locate))
    , m_sendSignal(std::move(sendSignal)) {
    if (!m_locate)
        m_locate = [](QString name) { return CLI::locate(std::move(name)); };
    if (!m_sendSignal)
        m_sendSignal = [](pid_t pid, int signal) { return ::kill(pid, signal); };
}

TerminalSession::~TerminalSession() {
    // Nobody should hear from an object that is going away.
    const QSignalBlocker quiet(this);
    close();
    // The terminal may outlive us; it must not report to a session that is gone.
    if (const auto* run = std::get_if<Run>(&m_phase))
        run->terminal->setSession(nullptr);
}

QCoro::Task<> TerminalSession::connect() {
    return TaskHandle::awaitFinished(
        m_connects.start([self = QPointer(this), locate = m_locate](std::stop_token) {
            return connectBody(self, locate);
        }));
}

QCoro::Task<> TerminalSession::connectBody(QPointer<TerminalSession> self, Locate locate) {
    if (!self || self->m_closed || std::holds_alternative<Run>(self->m_phase))
        co_return;
    self->setPhase(Locating{});
    std::optional<QString> plugin;
    try {
        plugin = co_await locate(QStringLiteral("session-manager-plugin"));
    } catch (...) {
        plugin = std::nullopt; // a lookup that fails has found nothing
    }
    // A later connect() or close() may have acted meanwhile; the first answer while still
    // locating decides.
    if (!self || self->m_closed || !std::holds_alternative<Locating>(self->m_phase))
        co_return;
    if (!plugin) {
        self->setPhase(PluginMissing{});
        co_return;
    }
    self->setAttempt(self->m_attempt + 1);
    self->setPhase(Ready{*plugin});
}

void TerminalSession::start(SessionTerminal& terminal) {
    const auto* ready = std::get_if<Ready>(&m_phase);
    if (m_closed || !ready)
        return;
    const QString pluginDirectory = QFileInfo(ready->plugin).absolutePath();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    terminal.setSession(this);
    if (!terminal.startChild(m_aws.runner.executable, SSMSession::startArguments(m_target),
                             environment(pluginDirectory))) {
        terminal.setSession(nullptr);
        finish(started, -1);
        return;
    }
    setPhase(Run{&terminal, started, std::nullopt, QString(), false});
}

void TerminalSession::received(QByteArrayView bytes) {
    const auto* current = std::get_if<Run>(&m_phase);
    if (!current || current->sessionId)
        return;
    Run run = *current;
    // A character split between chunks decodes as replacement characters; the id line is ASCII.
    run.output += QString::fromUtf8(bytes);
    run.sessionId = SSMSession::sessionId(run.output);
    if (run.sessionId)
        run.output.clear();
    else if (run.output.size() > outputTail)
        run.output = run.output.right(outputTail);
    setPhase(std::move(run));
}

void TerminalSession::exited(std::optional<int> waitStatus) {
    const auto* run = std::get_if<Run>(&m_phase);
    if (!run)
        return;
    run->terminal->setSession(nullptr);
    finish(run->started, exitCode(waitStatus));
}

void TerminalSession::close() {
    m_closed = true;
    const auto* current = std::get_if<Run>(&m_phase);
    if (!current || current->closing)
        return;
    Run run = *current;
    run.closing = true;
    const pid_t group = run.terminal->processId();
    const std::optional<QString> sessionId = run.sessionId;
    setPhase(std::move(run));
    if (sessionId)
        endRemoteSession(m_aws, *sessionId);
    // The plug-in runs as a child of the tool: hang up the whole group, not only the tool. A
    // process id of 0 would name our own group, so only a real one is signalled.
    if (group > 0)
        m_sendSignal(-group, SIGHUP);
}

QStringList TerminalSession::environment(const QString& pluginDirectory) {
    QMap<QString, QString> variables = CLI::environment(pluginDirectory);
    // The tool runs the first plug-in on its PATH: make that the one found and checked here.
    QStringList path = variables.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    path.removeAll(pluginDirectory);
    path.prepend(pluginDirectory);
    variables.insert(QStringLiteral("PATH"), path.join(u':'));
    variables.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    QStringList result;
    result.reserve(variables.size());
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        result << it.key() + u'=' + it.value();
    return result;
}

std::int32_t TerminalSession::exitCode(std::optional<int> waitStatus) noexcept {
    if (!waitStatus)
        return -1;
    const int signal = *waitStatus & 0x7f;
    if (signal != 0)
        return signal + 128;
    return (*waitStatus >> 8) & 0xff;
}

void TerminalSession::setPhase(Phase phase) {
    if (phase == m_phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void TerminalSession::setAttempt(int attempt) {
    if (attempt == m_attempt)
        return;
    m_attempt = attempt;
    Q_EMIT attemptChanged();
}

void TerminalSession::finish(const QDateTime& started, std::int32_t exitCode) {
    setPhase(Ended{exitCode});
    // Recorded from the event loop, so the GUI never waits for the history here; the record
    // does not depend on this session still existing then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [runner = m_aws.runner, arguments = SSMSession::startArguments(m_target), started,
         exitCode] { runner.log(arguments, started, exitCode); },
        Qt::QueuedConnection);
}
