/*
 * Loads the saved tunnel definitions from QSettings into Tunnel objects it owns, keeps them in the
 * user's order, and rewrites the whole saved list after each add, edit, move or remove. adopt()
 * creates each Tunnel as a child and forwards its changed, dropped and restored signals,
 * recounting open tunnels on every change so that openCountChanged fires only when the number
 * moves. conflict() keeps two tunnels off one local port, and problem() adds the checks for a
 * usable port and a name. Beside the tunnel array, a map keyed by profile, region and database
 * remembers the instance last chosen to carry a database tunnel.
 */
#include "models/TunnelList.h"

#include "core/LocalPorts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The settings array that holds one entry per tunnel, in list order.
const QString group = QStringLiteral("tunnels");
// The settings key of the route map, kept outside the tunnels group so save() leaves it alone.
const QString routes = QStringLiteral("tunnelRoutes");

// One key per database, unambiguous whatever the names hold.
QString routeKey(const QString& profile, const QString& region, const QString& database) {
    // A compact JSON array keeps the parts apart: profile "a,b" with region "c" gives
    // ["a,b","c",…], while profile "a" with region "b,c" gives ["a","b,c",…], and a plain
    // separator would make these the same key.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{profile, region, database}).toJson(QJsonDocument::Compact));
}

} // namespace

TunnelList::TunnelList(QSettings& settings, Runner runner, QObject* parent)
    : QObject(parent), m_settings(settings), m_runner(std::move(runner)) {
    // Entries are read in saved order, and conflict() sees only the tunnels adopted so far, so of
    // two entries sharing a local port the earlier one is kept.
    const int count = m_settings.beginReadArray(group);
    for (int i = 0; i < count; ++i) {
        m_settings.setArrayIndex(i);
        TunnelDefinition definition;
        definition.name = m_settings.value(QStringLiteral("name")).toString();
        definition.profile = m_settings.value(QStringLiteral("profile")).toString();
        definition.region = m_settings.value(QStringLiteral("region")).toString();
        definition.target.instanceId = m_settings.value(QStringLiteral("instance")).toString();
        // save() writes an empty host for a target without one, so an empty value reads back as no
        // remote host.
        if (const QString host = m_settings.value(QStringLiteral("host")).toString();
            !host.isEmpty())
            definition.target.remoteHost = host;
        definition.target.remotePort = m_settings.value(QStringLiteral("remotePort")).toInt();
        definition.localPort = m_settings.value(QStringLiteral("localPort")).toInt();
        definition.openAtLaunch = m_settings.value(QStringLiteral("openAtLaunch")).toBool();
        // A login exists only when an engine was saved; save() writes engine, user and database
        // only for definitions that have a login.
        if (const QString engine = m_settings.value(QStringLiteral("engine")).toString();
            !engine.isEmpty())
            definition.database =
                DatabaseLogin{engine, m_settings.value(QStringLiteral("user")).toString(),
                              m_settings.value(QStringLiteral("database")).toString()};
        // A hand-edited entry that cannot run is dropped rather than failing forever.
        if (definition.target.instanceId.isEmpty() || definition.profile.isEmpty() ||
            definition.target.remotePort <= 0 || definition.localPort <= 0 || conflict(definition))
            continue;
        // adopt() does not save, so a skipped entry stays in the settings until the next save()
        // rewrites the group without it.
        adopt(definition);
    }
    m_settings.endArray();
}

TunnelList::~TunnelList() {
    // Blocks this list's own signals, so tunnels stopping during destruction trigger no
    // tunnelChanged or openCountChanged.
    const QSignalBlocker quiet(this);
    stopAll();
}

int TunnelList::openCount() const noexcept {
    return m_openCount;
}

std::optional<QString> TunnelList::conflict(const TunnelDefinition& definition,
                                            const Tunnel* except) const {
    // A linear scan; except lets a tunnel being edited keep its own port, and the message names
    // the first tunnel found holding it.
    for (const Tunnel* tunnel : m_tunnels)
        if (tunnel != except && tunnel->definition().localPort == definition.localPort)
            return QStringLiteral("“%1” already uses local port %2.")
                .arg(tunnel->definition().name)
                .arg(definition.localPort);
    return std::nullopt;
}

std::optional<QString> TunnelList::problem(const TunnelDefinition& definition,
                                           const Tunnel* except) const {
    if (std::optional<QString> taken = conflict(definition, except))
        return taken;
    // The edited tunnel's own listener holds its port while it runs.
    const bool own = except && except->definition().localPort == definition.localPort &&
                     except->phase() != Tunnel::Phase::stopped;
    if (!own)
        if (std::optional<QString> unusable = LocalPorts::problem(definition.localPort))
            return unusable;
    // Checked after the port, so a port problem is reported first.
    if (definition.name.trimmed().isEmpty())
        return QStringLiteral("Give the tunnel a name.");
    return std::nullopt;
}

Tunnel* TunnelList::add(const TunnelDefinition& definition) {
    // Only the port conflict blocks adding; problem()'s usability and name checks are not applied
    // here.
    if (conflict(definition))
        return nullptr;
    // The tunnel is saved and listChanged is emitted before start(), so listeners already know of
    // it when it starts.
    Tunnel* tunnel = adopt(definition);
    save();
    Q_EMIT listChanged();
    tunnel->start();
    return tunnel;
}

bool TunnelList::edit(Tunnel* tunnel, const TunnelDefinition& definition) {
    if (!m_tunnels.contains(tunnel) || conflict(definition, tunnel))
        return false;
    // No listChanged: membership and order are unchanged.
    tunnel->setDefinition(definition);
    save();
    return true;
}

void TunnelList::remove(Tunnel* tunnel) {
    // removeOne() is false for a pointer not in the list, so an unknown or already removed tunnel
    // is ignored.
    if (!m_tunnels.removeOne(tunnel))
        return;
    // Stopped first so its remote session ends; it is already out of m_tunnels, so a change it
    // announces while stopping is not counted as open.
    tunnel->stop();
    delete tunnel; // a child of ours; stopped, it has nothing left to say
    save();
    // Recounted because the deleted tunnel may have been the one open.
    countOpen();
    Q_EMIT listChanged();
}

void TunnelList::move(qsizetype from, qsizetype to) {
    // Equal or out-of-range indices do nothing; to is the index after the move, so from 0 to 2
    // turns [A,B,C] into [B,C,A].
    if (from == to || from < 0 || to < 0 || from >= m_tunnels.size() || to >= m_tunnels.size())
        return;
    m_tunnels.move(from, to);
    save();
    Q_EMIT listChanged();
}

std::optional<QString> TunnelList::route(const QString& profile, const QString& region,
                                         const QString& database) const {
    // A missing map, a missing key and an empty stored value all give nullopt.
    const QString instance =
        m_settings.value(routes).toMap().value(routeKey(profile, region, database)).toString();
    if (instance.isEmpty())
        return std::nullopt;
    return instance;
}

void TunnelList::setRoute(const QString& profile, const QString& region, const QString& database,
                          const QString& instanceId) {
    // Read, changed and written back whole; a route already stored for the same key is replaced.
    QVariantMap map = m_settings.value(routes).toMap();
    map.insert(routeKey(profile, region, database), instanceId);
    m_settings.setValue(routes, map);
}

void TunnelList::setRunner(const Runner& runner) {
    m_runner = runner;
    // Each existing tunnel gets the runner for its next run, and tunnels adopted later get
    // m_runner.
    for (Tunnel* tunnel : std::as_const(m_tunnels))
        tunnel->setRunner(runner);
}

void TunnelList::launch() {
    // Tunnels not marked openAtLaunch stay as they are.
    for (Tunnel* tunnel : std::as_const(m_tunnels))
        if (tunnel->definition().openAtLaunch)
            tunnel->start();
}

void TunnelList::reconnectAll() {
    for (Tunnel* tunnel : std::as_const(m_tunnels))
        tunnel->reconnectNow();
}

void TunnelList::stopAll() {
    for (Tunnel* tunnel : std::as_const(m_tunnels))
        tunnel->stop();
}

Tunnel* TunnelList::adopt(const TunnelDefinition& definition) {
    // Parented to the list, so any tunnel not removed earlier is deleted with it.
    auto* tunnel = new Tunnel(definition, m_runner, this);
    m_tunnels << tunnel;
    connect(tunnel, &Tunnel::changed, this, [this, tunnel] {
        // Any phase change can move the open count, so each change recounts.
        countOpen();
        Q_EMIT tunnelChanged(tunnel);
    });
    connect(tunnel, &Tunnel::dropped, this, [this, tunnel] { Q_EMIT dropped(tunnel); });
    connect(tunnel, &Tunnel::restored, this, [this, tunnel] { Q_EMIT restored(tunnel); });
    return tunnel;
}

void TunnelList::save() const {
    // Rewritten whole, so no entry of a longer old list stays behind.
    m_settings.remove(group);
    m_settings.beginWriteArray(group, int(m_tunnels.size()));
    for (int i = 0; i < m_tunnels.size(); ++i) {
        const TunnelDefinition& definition = m_tunnels.at(i)->definition();
        m_settings.setArrayIndex(i);
        m_settings.setValue(QStringLiteral("name"), definition.name);
        m_settings.setValue(QStringLiteral("profile"), definition.profile);
        m_settings.setValue(QStringLiteral("region"), definition.region);
        m_settings.setValue(QStringLiteral("instance"), definition.target.instanceId);
        m_settings.setValue(QStringLiteral("host"),
                            definition.target.remoteHost.value_or(QString()));
        m_settings.setValue(QStringLiteral("remotePort"), definition.target.remotePort);
        m_settings.setValue(QStringLiteral("localPort"), definition.localPort);
        m_settings.setValue(QStringLiteral("openAtLaunch"), definition.openAtLaunch);
        // With no login no engine key is written, and since the group was removed first, no stale
        // engine remains to be read back as a login.
        if (definition.database) {
            m_settings.setValue(QStringLiteral("engine"), definition.database->engine);
            m_settings.setValue(QStringLiteral("user"), definition.database->user);
            m_settings.setValue(QStringLiteral("database"), definition.database->name);
        }
    }
    m_settings.endArray();
}

void TunnelList::countOpen() {
    // Only the open phase counts; starting and reconnecting tunnels do not.
    const int open = int(std::ranges::count_if(
        m_tunnels, [](const Tunnel* tunnel) { return tunnel->phase() == Tunnel::Phase::open; }));
    // Emits only on a real change, so a burst of changes leaving the count as it was stays quiet.
    if (open == m_openCount)
        return;
    m_openCount = open;
    Q_EMIT openCountChanged();
}
