#pragma once

#include "app/QuitSequence.h"
#include "models/AppState.h"
#include "models/SettleNotifier.h"
#include "models/SsoSessionClock.h"
#include "models/TerminalSession.h"
#include "models/TunnelList.h"
#include "models/WindowTargets.h"
#include "platform/ActivationDebounce.h"
#include "platform/DesktopNotifier.h"
#include "platform/TrayAvailability.h"

#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class NetworkWatcher;
class PopoverView;
class SleepWatcher;

// The application: its one AppState, the tray icon with its panel, and the shell and bucket
// windows, one per target. Without a system tray the panel opens as an ordinary window so the
// app stays usable; a tray that comes later takes over from that window, and when the tray
// goes away the window comes back.
class SkyletApp final : public QObject {
    Q_OBJECT

public:
    // What the app asks of the desktop; empty members take the real desktop's.
    struct Desktop {
        std::unique_ptr<TrayAvailability> tray;
        ActivationDebounce::Clock clock;
        // Finds the Session Manager plug-in for shell windows.
        TerminalSession::Locate locatePlugin;
        // Desktop notices, the freedesktop service on the session bus when null.
        std::unique_ptr<DesktopNotifier> notifier;
        // Where the session clock reads the sign-in session's end.
        SsoSessionClock::Services session;
    };

    explicit SkyletApp(AppState::Services services = {}, Desktop desktop = {},
                       QObject* parent = nullptr);
    ~SkyletApp() override;

    // Shows the tray icon, or the panel as a window when there is no tray, and starts looking
    // for the tool and checking the sign-in right away rather than when the panel first opens.
    void show();

    [[nodiscard]] AppState& state() noexcept { return *m_state; }
    [[nodiscard]] TunnelList& tunnels() noexcept { return *m_tunnels; }
    // Built on first use, or just after show() puts the icon in the tray.
    PopoverView& panel();
    // The icon the tray shows, also the panel's window icon.
    [[nodiscard]] const QIcon& statusIcon() const noexcept { return m_icon; }
    // Null until a tray has been there.
    [[nodiscard]] QSystemTrayIcon* trayIcon() noexcept { return m_tray.get(); }
    [[nodiscard]] bool inTray() const noexcept;

    // Ends the application as every quit request does (see QuitSequence).
    void quit() { m_quit->begin(); }
    [[nodiscard]] QuitSequence& quitSequence() noexcept { return *m_quit; }
    // The question a quit asks while bucket transfers run; null when none is open.
    [[nodiscard]] QMessageBox* quitQuestion() const noexcept { return m_quitQuestion; }

    // Brings the window of an equal target to the front, or opens a new one. Without a target
    // the window only says how to open a real one. Returns the window.
    QWidget* openShell(std::optional<ShellTarget> target);
    QWidget* openBucket(std::optional<BucketTarget> target);
    // The accounts window of a profile's sign-in, one per profile.
    QWidget* openAccounts(const QString& profile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderTrayIcon();
    void useTray(bool available);
    void moveIntoTray();
    void moveIntoWindow();
    void setPanelFlags();
    void hidePanel();
    void togglePanel();
    void placePanel();
    // The window open for key, raised, or a new one from make, registered under key.
    template <typename Key, typename Make>
    QWidget* openKeyed(QHash<Key, QWidget*>& open, const Key& key, QSize size, Make make);
    QWidget* openWindow(const QString& title, QSize size, const QString& placeholder);
    static void raise(QWidget* window);
    void forget(QWidget* window);
    // Whether a quit the user asked for may go on now; asks first while transfers run.
    bool confirmQuit();
    // Desktop notices while in the tray: the session ending soon (a click signs in) and
    // followed actions that settled while the panel was closed.
    void setUpNotices(SsoSessionClock::Services session);
    void setUpTunnels();
    // Asks for a new tunnel from a row, to a port of an instance or to a database, and starts it.
    void openTunnelDialog(const RowWindow& window);
    void forwardPort(const ForwardPortTarget& target);
    void renderTrayToolTip();
    // Shows a desktop notice; false when there is no tray, so no notices.
    bool notify(const DesktopNotifier::Notice& notice);
    // A notice the notification service did not take, shown by the tray icon itself.
    void showInTray(const DesktopNotifier::Notice& notice);
    void noticeActivated(const QString& tag);

    // First member: the views below refer to it, so it must outlive them.
    std::unique_ptr<AppState> m_state;
    // Reads the state's settings: goes first.
    std::unique_ptr<TunnelList> m_tunnels;
    std::unique_ptr<NetworkWatcher> m_network;
    std::unique_ptr<SleepWatcher> m_sleep;
    bool m_tunnelsLaunched = false;
    std::unique_ptr<PopoverView> m_panel; // null until first needed
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<TrayAvailability> m_trayAvailability;
    // Created when a tray first shows up: Qt chooses its tray backend on creation.
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QIcon m_icon;
    ActivationDebounce m_debounce;
    TerminalSession::Locate m_locatePlugin;
    bool m_shown = false;
    enum class Mode { none, tray, window };
    Mode m_mode = Mode::none;
    // Set while the app hides the panel itself, so only other hides count as the panel's own.
    bool m_hidingPanel = false;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    QHash<ShellTarget, QWidget*> m_shells;
    QHash<BucketTarget, QWidget*> m_buckets;
    QHash<QString, QWidget*> m_accounts;
    // Notices: where they go, the session clock, the settle notifier, and the tag of the last
    // notice the tray icon showed itself.
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<SsoSessionClock> m_sessionClock;
    std::unique_ptr<SettleNotifier> m_settleNotifier;
    QString m_trayMessageTag;
    std::unique_ptr<QuitSequence> m_quit;
    QPointer<QMessageBox> m_quitQuestion;
};
