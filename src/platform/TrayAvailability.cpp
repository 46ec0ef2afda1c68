/*
 * Combines two tray sources by OR: a StatusNotifier watcher on the session bus that reports a
 * registered host, and on X11 an owned tray selection. The constructor reads both synchronously so
 * available() is right from the start. After that, watcher ownership changes and host registration
 * signals trigger an asynchronous property read, and a one-second timer polls the selection owner.
 * Every update goes through settle, which emits availableChanged only when the combined value
 * flips.
 */
#include "platform/TrayAvailability.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t* x11Connection() {
    // Null with no application or off X11, which skips every X11 step below.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The tray selection belongs to the screen Qt connected to, named by DISPLAY.
int x11Screen() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb_parse_display read DISPLAY; a parse failure falls back to screen 0.
    // For example, DISPLAY=:0.1 gives screen 1 and the name _NET_SYSTEM_TRAY_S1.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    // The host string is allocated by xcb_parse_display and belongs to the caller.
    std::free(host);
    return screen;
}

QDBusMessage hostRegisteredQuery() {
    QDBusMessage query = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    // Properties.Get takes the interface name, which here equals the service name, and then the
    // property name.
    query << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return query;
}

} // namespace

SystemTrayAvailability::SystemTrayAvailability(QObject* parent) : TrayAvailability(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(watcherService, bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                &SystemTrayAvailability::watcherAppeared);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                &SystemTrayAvailability::watcherVanished);
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(watcherService, watcherPath, watcherService, QLatin1String(signal), this,
                        SLOT(readHostRegistered()));
        // Asked once and blocking, so the app opens in the right mode rather than flashing its
        // window before a tray it could have used.
        if (bus.interface()->isServiceRegistered(watcherService).value()) {
            m_watcher = true;
            // An error or a timeout after two seconds is not a ReplyMessage and leaves m_host
            // false.
            const QDBusMessage reply = bus.call(hostRegisteredQuery(), QDBus::Block, 2000);
            m_host = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                     qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
        }
    }

    if (xcb_connection_t* connection = x11Connection()) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(x11Screen());
        // With only_if_exists 0 the atom is created when missing, so the reply is null only on a
        // connection error.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()),
                nullptr),
            &std::free);
        if (atom) {
            m_selectionAtom = atom->atom;
            m_xembed = xembedTrayOwned();
            m_xembedPoll.setInterval(1000);
            connect(&m_xembedPoll, &QTimer::timeout, this, [this] {
                m_xembed = xembedTrayOwned();
                settle();
            });
            m_xembedPoll.start();
        }
    }
    // Set directly rather than through settle: nothing can be connected to availableChanged yet.
    m_available = (m_watcher && m_host) || m_xembed;
}

SystemTrayAvailability::~SystemTrayAvailability() = default;

void SystemTrayAvailability::watcherAppeared() {
    m_watcher = true;
    readHostRegistered();
}

void SystemTrayAvailability::watcherVanished() {
    m_watcher = false;
    // The host flag is cleared too, since a host is only counted through a present watcher.
    m_host = false;
    settle();
}

void SystemTrayAvailability::readHostRegistered() {
    auto* call = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(hostRegisteredQuery()), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        // Deleted later because the watcher is still emitting finished.
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        // A reply from a watcher that has gone since counts for nothing.
        m_host = m_watcher && !reply.isError() && reply.value().variant().toBool();
        settle();
    });
}

void SystemTrayAvailability::settle() {
    const bool available = (m_watcher && m_host) || m_xembed;
    if (available == m_available)
        return;
    m_available = available;
    Q_EMIT availableChanged(available);
}

bool SystemTrayAvailability::xembedTrayOwned() const {
    xcb_connection_t* connection = x11Connection();
    // The atom stays 0 when interning failed, and then no tray is reported.
    if (!connection || m_selectionAtom == 0)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, m_selectionAtom), nullptr),
        &std::free);
    // XCB_NONE means no client holds the selection, so no XEmbed tray is running.
    return owner && owner->owner != XCB_NONE;
}
