#pragma once

#include <QObject>
#include <QTimer>

// Whether the desktop has a system tray to hold the icon right now, and when that changes:
// panels and tray extensions often start after the apps of a session, and can restart.
class TrayAvailability : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool available() const = 0;

Q_SIGNALS:
    void availableChanged(bool available);
};

// The desktop's own trays: a StatusNotifier host (the D-Bus tray of KDE Plasma and of GNOME's
// AppIndicator extension) on the session bus, or on X11 an XEmbed tray.
//
// Qt picks its D-Bus tray backend once, the first time a tray icon is created or the tray's
// availability is asked, so this type never asks Qt: a tray icon created before a
// StatusNotifier host is registered would stay on the XEmbed backend for the whole run.
class SystemTrayAvailability final : public TrayAvailability {
    Q_OBJECT

public:
    explicit SystemTrayAvailability(QObject* parent = nullptr);
    ~SystemTrayAvailability() override;

    [[nodiscard]] bool available() const override { return m_available; }

private Q_SLOTS:
    // Relayed from the watcher's signals; another host may still be registered.
    void readHostRegistered();

private:
    void watcherAppeared();
    void watcherVanished();
    void settle();
    [[nodiscard]] bool xembedTrayOwned() const;

    bool m_watcher = false;
    bool m_host = false;
    bool m_xembed = false;
    bool m_available = false;
    // XEmbed trays announce themselves only to clients listening on the root window; asking
    // for the selection's owner now and then needs no event plumbing and costs one round trip.
    QTimer m_xembedPoll;
    unsigned m_selectionAtom = 0;
};
