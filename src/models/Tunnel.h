#pragma once

#include "core/AWSContext.h"
#include "core/TaskHandle.h"
#include "services/PortForwarding.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>
#include <stop_token>

// What a saved tunnel is: a name, an account, a target and a local port.
struct TunnelDefinition {
    QString name; // "orders-db via bastion-1"
    QString profile;
    QString region;
    TunnelTarget target;
    int localPort = 0;
    bool openAtLaunch = false;
    std::optional<DatabaseLogin> database; // for a database's client line

    friend bool operator==(const TunnelDefinition&, const TunnelDefinition&) = default;
};

// One port forward kept alive: `aws ssm start-session` with a port-forwarding document, run
// again with backoff whenever it ends without the user stopping it. Stopping ends the remote
// session too. Every run and every termination is recorded in the history. Lives on the GUI
// thread; every observable change is announced by changed().
class Tunnel final : public QObject {
    Q_OBJECT

public:
    enum class Phase { stopped, starting, open, reconnecting, failed };
    Q_ENUM(Phase)

    // Seconds before each attempt after a drop; the last one repeats.
    static constexpr std::array<int, 7> backoff{0, 1, 2, 5, 10, 30, 60};
    // At most this many characters of output are kept while waiting for the plug-in's lines.
    static constexpr qsizetype outputTail = 1024;
    // At most this many characters of the tool's last words are kept as the reason: the end,
    // where its error is.
    static constexpr qsizetype reasonTail = 300;

    Tunnel(TunnelDefinition definition, Runner runner, QObject* parent = nullptr);
    // Stops the tunnel, remote session included.
    ~Tunnel() override;

    [[nodiscard]] const TunnelDefinition& definition() const noexcept { return m_definition; }
    [[nodiscard]] Phase phase() const noexcept { return m_phase; }
    // When the phase began, for its age.
    [[nodiscard]] const QDateTime& since() const noexcept { return m_since; }
    // The attempt waited for while reconnecting, from 1.
    [[nodiscard]] int attempt() const noexcept { return m_attempt; }
    // When the next attempt starts, while reconnecting.
    [[nodiscard]] const QDateTime& retryAt() const noexcept { return m_retryAt; }
    // Why it failed, or why the last run ended.
    [[nodiscard]] const QString& reason() const noexcept { return m_reason; }
    // Failed because the profile's credentials ended: only signing in again helps.
    [[nodiscard]] bool needsSignIn() const noexcept { return m_needsSignIn; }
    // Failed because the tool found no session-manager-plugin: installing it helps.
    [[nodiscard]] bool needsPlugin() const noexcept { return m_needsPlugin; }
    [[nodiscard]] const std::optional<QString>& sessionId() const noexcept { return m_sessionId; }

    // The tool for the next run.
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // Changes the definition; a running tunnel starts again with it.
    void setDefinition(TunnelDefinition definition);

    // Starts a stopped or failed tunnel; does nothing otherwise.
    void start();
    // Ends the run and the remote session, and stays stopped until start().
    void stop();
    // The network came back or the machine woke: a tunnel waiting to reconnect tries at once,
    // and an open one whose connection may be stale starts again.
    void reconnectNow();

Q_SIGNALS:
    void changed();
    // An open tunnel ended without the user stopping it (once per drop).
    void dropped();
    // It is open again after a drop.
    void restored();

private:
    static QCoro::Task<> runBody(QPointer<Tunnel> self, quint64 generation, AWSContext aws,
                                 TunnelDefinition definition, std::stop_token stop);
    // The runner bound to the tunnel's account.
    [[nodiscard]] AWSContext context() const {
        return AWSContext{m_runner, m_definition.profile, m_definition.region};
    }
    void launch();
    void received(QByteArrayView bytes);
    void ended(const QString& message);
    void setPhase(Phase phase);
    // Ends the current run, if any, and its remote session; nothing more is heard from it.
    void endRun();

    TunnelDefinition m_definition;
    Runner m_runner;
    Phase m_phase = Phase::stopped;
    QDateTime m_since = QDateTime::currentDateTimeUtc();
    int m_attempt = 0;
    QDateTime m_retryAt;
    QString m_reason;
    bool m_needsSignIn = false;
    bool m_needsPlugin = false;
    bool m_wasOpen = false;     // open since the last drop was announced
    bool m_droppedOpen = false; // a drop was announced and it has not been open since
    std::optional<QString> m_sessionId;
    QString m_output;
    QTimer m_retry;
    TaskHandle m_run;
    quint64 m_generation = 0; // of the current run; an older run's end is ignored
};
