/*
 * Keeps one port-forwarding session of the aws tool alive. start resets the attempt state and
 * calls launch, which begins a run; received scans the run's output until the tool reports it is
 * listening, which makes the tunnel open. When a run ends, ended sorts the reason into sign-in
 * needed, plug-in missing, a permanent failure, or a retry after a backoff delay fired by the
 * single-shot m_retry timer. Every run carries a generation number, and endRun bumps it so that
 * output or an end arriving from a cancelled run is ignored.
 */
#include "models/Tunnel.h"

#include "core/Error.h"
#include "models/RemoteSessionEnd.h"
#include "services/SSMSession.h"

#include <QSignalBlocker>

#include <algorithm>

Tunnel::Tunnel(TunnelDefinition definition, Runner runner, QObject* parent)
    : QObject(parent), m_definition(std::move(definition)), m_runner(std::move(runner)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &Tunnel::launch);
}

Tunnel::~Tunnel() {
    // Blocking signals keeps stop's phase change from reaching listeners while the object is being
    // destroyed.
    const QSignalBlocker quiet(this);
    stop();
}

void Tunnel::setDefinition(TunnelDefinition definition) {
    if (definition == m_definition)
        return;
    // Running covers starting, reconnecting and open; only then is the tunnel stopped and
    // restarted under the new definition.
    const bool running = m_phase != Phase::stopped && m_phase != Phase::failed;
    if (running)
        stop();
    m_definition = std::move(definition);
    Q_EMIT changed();
    if (running)
        start();
}

void Tunnel::start() {
    // Starting a tunnel that is already running or retrying does nothing.
    if (m_phase != Phase::stopped && m_phase != Phase::failed)
        return;
    m_attempt = 0;
    m_needsSignIn = false;
    m_needsPlugin = false;
    m_reason.clear();
    m_wasOpen = m_droppedOpen = false;
    launch();
}

void Tunnel::stop() {
    m_retry.stop();
    endRun();
    m_reason.clear();
    setPhase(Phase::stopped);
}

void Tunnel::reconnectNow() {
    if (m_phase == Phase::reconnecting) {
        m_retry.stop();
        launch();
    } else if (m_phase == Phase::open) {
        // After sleep or a network change the plug-in's connection may be dead without it
        // noticing for minutes: start afresh.
        endRun();
        launch();
    }
}

void Tunnel::launch() {
    endRun();
    m_output.clear();
    // endRun has already bumped the generation, so this run's number is new and callbacks of any
    // earlier run no longer match it.
    const quint64 generation = ++m_generation;
    setPhase(m_attempt == 0 ? Phase::starting : Phase::reconnecting);
    m_run = TaskHandle::start([self = QPointer(this), generation, aws = context(),
                               definition = m_definition](std::stop_token stop) {
        return runBody(self, generation, aws, definition, stop);
    });
}

QCoro::Task<> Tunnel::runBody(QPointer<Tunnel> self, quint64 generation, AWSContext aws,
                              TunnelDefinition definition, std::stop_token stop) {
    // self turns null if the tunnel is destroyed during the await; together with the generation
    // check this drops callbacks that are stale.
    const auto current = [self, generation] { return self && self->m_generation == generation; };
    QString message;
    try {
        QCoro::Task<CLIResult> run =
            aws.runner.check(PortForwarding::startArguments(definition.target, definition.localPort,
                                                            definition.profile, definition.region),
                             stop, [self, current](QByteArrayView bytes) {
                                 if (current())
                                     self->received(bytes);
                             });
        co_await run;
        message = QStringLiteral("The session ended.");
    } catch (const CLIError& error) {
        // Falls back on describe when the tool gave no message of its own.
        message = error.message.isEmpty() ? describe(error) : error.message;
    } catch (const std::exception& error) {
        message = describe(error);
    }
    if (current())
        self->ended(message);
}

void Tunnel::received(QByteArrayView bytes) {
    if (m_phase == Phase::open)
        return;
    // A character split between chunks decodes as replacement characters; the lines looked
    // for are ASCII.
    m_output += QString::fromUtf8(bytes);
    // The session id is looked for only until found; ended and endRun use it to end the remote
    // session.
    if (!m_sessionId)
        m_sessionId = SSMSession::sessionId(m_output);
    if (!PortForwarding::isListening(m_output)) {
        // While waiting, only the last outputTail characters are kept, so the buffer stays
        // bounded.
        if (m_output.size() > outputTail)
            m_output = m_output.right(outputTail);
        return;
    }
    m_output.clear();
    // Reaching open resets the attempt count, so the next drop retries after the first backoff
    // delay.
    m_attempt = 0;
    m_reason.clear();
    m_wasOpen = true;
    setPhase(Phase::open);
    // restored fires only when the tunnel reopens after a drop that happened while it was open.
    if (std::exchange(m_droppedOpen, false))
        Q_EMIT restored();
}

void Tunnel::ended(const QString& message) {
    m_run.clear();
    if (m_sessionId)
        endRemoteSession(context(), *m_sessionId);
    m_sessionId.reset();
    m_reason = message.trimmed();
    if (m_reason.size() > reasonTail)
        m_reason = QStringLiteral("…") + m_reason.right(reasonTail);
    if (PortForwarding::credentialsExpired(message)) {
        m_needsSignIn = true;
        setPhase(Phase::failed);
    } else if (PortForwarding::pluginMissing(message)) {
        // The tool's own words point at a web page; what helps here is the install line.
        m_needsPlugin = true;
        m_reason = QStringLiteral("Amazon’s session-manager-plugin is not installed.");
        setPhase(Phase::failed);
    } else if (PortForwarding::isPermanent(message)) {
        setPhase(Phase::failed);
    } else {
        ++m_attempt;
        // Attempt 1 uses backoff[0], attempt 2 backoff[1], and attempts beyond the table reuse its
        // last entry; the delay is in seconds and the timer takes milliseconds.
        const int delay = backoff[std::min<std::size_t>(m_attempt - 1, backoff.size() - 1)];
        m_retryAt = QDateTime::currentDateTimeUtc().addSecs(delay);
        m_retry.start(delay * 1000);
        setPhase(Phase::reconnecting);
    }
    // dropped fires only if this run had reached open.
    if (std::exchange(m_wasOpen, false)) {
        m_droppedOpen = true;
        Q_EMIT dropped();
    }
}

void Tunnel::endRun() {
    // Bumping the generation before cancelling makes any late callback from the cancelled run a
    // no-op.
    ++m_generation;
    if (m_run.isRunning())
        m_run.cancel();
    m_run.clear();
    if (m_sessionId)
        endRemoteSession(context(), *m_sessionId);
    m_sessionId.reset();
}

void Tunnel::setPhase(Phase phase) {
    if (phase != m_phase) {
        m_phase = phase;
        // m_since changes only on a real phase change, but changed is emitted on every call.
        m_since = QDateTime::currentDateTimeUtc();
    }
    Q_EMIT changed();
}
