#pragma once

#include "core/Runner.h"
#include "models/Tunnel.h"

#include <QList>
#include <QObject>
#include <QSettings>

#include <optional>

// Every saved tunnel with its live state, in the user's order. Each is saved with its profile
// in the app's settings (never in the AWS files) as soon as it is added, edited, moved or
// removed. Lives on the GUI thread.
class TunnelList final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)

public:
    // Reads the saved tunnels; none runs until launch() or start(). settings must outlive the
    // list.
    TunnelList(QSettings& settings, Runner runner, QObject* parent = nullptr);
    // Stops every tunnel, remote sessions included.
    ~TunnelList() override;

    [[nodiscard]] const QList<Tunnel*>& tunnels() const noexcept { return m_tunnels; }
    [[nodiscard]] int openCount() const noexcept;

    // Why definition cannot be saved: another tunnel (other than except) already uses its local
    // port.
    [[nodiscard]] std::optional<QString> conflict(const TunnelDefinition& definition,
                                                  const Tunnel* except = nullptr) const;

    // Why definition cannot be saved or run as it stands: its local port cannot be used (taken
    // by another program or another tunnel) or it has no name. except is the tunnel being edited,
    // whose own port does not count as taken.
    [[nodiscard]] std::optional<QString> problem(const TunnelDefinition& definition,
                                                 const Tunnel* except = nullptr) const;

    // Adds and starts a tunnel; none when conflict() says why not.
    Tunnel* add(const TunnelDefinition& definition);
    // Changes a tunnel's definition (a running one starts again with it); false on a conflict.
    bool edit(Tunnel* tunnel, const TunnelDefinition& definition);
    void remove(Tunnel* tunnel);
    void move(qsizetype from, qsizetype to);

    // The instance last chosen to carry tunnels to a database of profile and region.
    [[nodiscard]] std::optional<QString> route(const QString& profile, const QString& region,
                                               const QString& database) const;
    void setRoute(const QString& profile, const QString& region, const QString& database,
                  const QString& instanceId);

    [[nodiscard]] const Runner& runner() const noexcept { return m_runner; }
    // The tool runs from now on (it is found once the app has started).
    void setRunner(const Runner& runner);
    // Starts the tunnels marked to open at launch.
    void launch();
    // The network came back or the machine woke: every tunnel reconnects at once.
    void reconnectAll();
    // Stops them all (quitting).
    void stopAll();

Q_SIGNALS:
    // Tunnels were added, removed or moved.
    void listChanged();
    // One tunnel's definition or state changed.
    void tunnelChanged(Tunnel* tunnel);
    void openCountChanged();
    void dropped(Tunnel* tunnel);
    void restored(Tunnel* tunnel);

private:
    Tunnel* adopt(const TunnelDefinition& definition);
    void save() const;
    void countOpen();

    QSettings& m_settings;
    Runner m_runner;
    QList<Tunnel*> m_tunnels; // children of this object
    int m_openCount = 0;
};
