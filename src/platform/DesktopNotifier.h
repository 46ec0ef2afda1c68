#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Desktop notices. The tray's own messages carry no actions over D-Bus, so notification servers
// such as KDE's, GNOME's and dunst report no click on them; this sends them to the
// org.freedesktop.Notifications service itself, with a default action and, when asked, a button.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    enum class Urgency { information, warning, critical };

    struct Notice {
        QString title;
        QString body; // plain text
        Urgency urgency = Urgency::information;
        // A button that does what a click on the notice does; none when empty.
        QString action;
        // Comes back with activated(); a notice without one reports no click.
        QString tag;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    using QObject::QObject;

    virtual void show(const Notice& notice) = 0;

Q_SIGNALS:
    // The notice with this tag was clicked or its button pressed.
    void activated(const QString& tag);
    // No notification service took the notice; show it some other way.
    void undelivered(const DesktopNotifier::Notice& notice);
};

// org.freedesktop.Notifications on a session bus.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    void show(const Notice& notice) override;

    // The action key a click on the body reports, and the button's.
    static constexpr auto defaultAction = "default";
    static constexpr auto buttonAction = "activate";

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void send(const Notice& notice);

    QDBusConnection m_bus;
    // Whether the server reads markup in bodies; asked once, before the first notice goes out.
    std::optional<bool> m_bodyMarkup;
    QList<Notice> m_waiting;
    // The tags of the notices on screen, by the server's id.
    QHash<uint, QString> m_tags;
};
