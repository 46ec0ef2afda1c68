#include "app/SkyletApp.h"

#include "platform/Icons.h"
#include "platform/NetworkWatcher.h"
#include "platform/PanelPlacement.h"
#include "platform/SleepWatcher.h"
#include "views/accounts/AccountsWindow.h"
#include "views/bucket/BucketWindow.h"
#include "views/common/WindowPlaceholder.h"
#include "views/panel/PopoverView.h"
#include "views/panel/SessionLine.h"
#include "views/shell/ShellWindow.h"
#include "views/tunnels/DatabaseTunnelDialog.h"
#include "views/tunnels/ForwardPortDialog.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

SkyletApp::SkyletApp(AppState::Services services, Desktop desktop, QObject* parent)
    : QObject(parent)
    , m_state(std::make_unique<AppState>(std::move(services)))
    , m_tunnels(std::make_unique<TunnelList>(m_state->settings(), Runner{}))
    , m_menu(std::make_unique<QMenu>())
    , m_trayAvailability(desktop.tray ? std::move(desktop.tray)
                                      : std::make_unique<SystemTrayAvailability>())
    , m_debounce(desktop.clock ? std::move(desktop.clock) : ActivationDebounce::Clock([] {
        return std::chrono::steady_clock::now();
    }))
    , m_locatePlugin(std::move(desktop.locatePlugin))
    , m_notifier(desktop.notifier ? std::move(desktop.notifier)
                                  : std::make_unique<FreedesktopNotifier>())
    , m_quit(std::make_unique<QuitSequence>()) {
    m_menu->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp,
                      &QCoreApplication::quit);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState appState) {
                // The Wayland panel is a dialog, not a popup: it goes away with the app's focus.
                if (m_panel && inTray() && onWayland() && appState != Qt::ApplicationActive)
                    m_panel->hide();
            });
    connect(m_state.get(), &AppState::authChanged, this, &SkyletApp::renderTrayIcon);
    m_quit->setConfirmation([this] { return confirmQuit(); });
    // Quitting asked already (or was a signal): the windows close without a question.
    connect(m_quit.get(), &QuitSequence::closingWindows, this, [this] {
        for (QWidget* window : std::as_const(m_buckets))
            if (auto* bucket = qobject_cast<BucketWindow*>(window))
                bucket->prepareToQuit();
    });
    // Runs that may never end on their own are cancelled when quitting; they end as cancelled
    // runs do, recorded in the history.
    connect(m_quit.get(), &QuitSequence::ending, m_state.get(), [this] {
        m_state->cancelRun();
        m_state->cancelLogin();
        // Their remote sessions end within the quit's deadline, like the shells'.
        m_tunnels->stopAll();
    });
    renderTrayIcon();
    setUpNotices(std::move(desktop.session));
    setUpTunnels();
}

SkyletApp::~SkyletApp() {
    // The panel outlives the members its filter reads, and hides as it goes.
    if (m_panel)
        m_panel->removeEventFilter(this);
    for (const auto& window : m_windows)
        window->removeEventFilter(this);
}

void SkyletApp::setUpNotices(SsoSessionClock::Services session) {
    m_sessionClock = std::make_unique<SsoSessionClock>(*m_state, std::move(session));
    m_settleNotifier = std::make_unique<SettleNotifier>(
        *m_state, [this] { return m_panel && m_panel->isVisible(); });
    connect(m_notifier.get(), &DesktopNotifier::activated, this, &SkyletApp::noticeActivated);
    connect(m_notifier.get(), &DesktopNotifier::undelivered, this, &SkyletApp::showInTray);
    connect(
        m_sessionClock.get(), &SsoSessionClock::aboutToEnd, this,
        [this](const QString& profile, const QString& message) {
            // Given again once there is a tray to show it.
            if (!notify({QStringLiteral("Session ends soon"), message,
                         DesktopNotifier::Urgency::warning, QStringLiteral("Sign In"), profile}))
                m_sessionClock->warningMissed();
        });
    connect(m_settleNotifier.get(), &SettleNotifier::notice, this,
            [this](const SettleNotifier::Notice& notice) {
                notify({notice.title,
                        notice.body,
                        notice.failed ? DesktopNotifier::Urgency::critical
                                      : DesktopNotifier::Urgency::information,
                        {},
                        {}});
            });
    // Connected first, so a session already ending when the app starts is warned about.
    m_sessionClock->start();
}

void SkyletApp::setUpTunnels() {
    // Tunnels run once the tool is found; those marked so open then.
    const auto useTool = [this] {
        const std::optional<AWSContext> aws = m_state->aws();
        if (!aws)
            return;
        m_tunnels->setRunner(aws->runner);
        if (!std::exchange(m_tunnelsLaunched, true))
            m_tunnels->launch();
    };
    connect(m_state.get(), &AppState::awsURLChanged, this, useTool);
    useTool();
    m_network = std::make_unique<NetworkWatcher>();
    m_sleep = std::make_unique<SleepWatcher>();
    connect(m_network.get(), &NetworkWatcher::cameBack, m_tunnels.get(), &TunnelList::reconnectAll);
    connect(m_sleep.get(), &SleepWatcher::woke, m_tunnels.get(), &TunnelList::reconnectAll);
    connect(m_tunnels.get(), &TunnelList::dropped, this, [this](Tunnel* tunnel) {
        notify({QStringLiteral("Tunnel dropped"),
                QStringLiteral("“%1” dropped (%2). Reconnecting…")
                    .arg(tunnel->definition().name, tunnel->reason()),
                DesktopNotifier::Urgency::warning,
                {},
                {}});
    });
    connect(m_tunnels.get(), &TunnelList::restored, this, [this](Tunnel* tunnel) {
        notify({QStringLiteral("Tunnel back"),
                QStringLiteral("“%1” is open again.").arg(tunnel->definition().name),
                DesktopNotifier::Urgency::information,
                {},
                {}});
    });
    connect(m_tunnels.get(), &TunnelList::openCountChanged, this, &SkyletApp::renderTrayToolTip);
    // Signed in again: tunnels that stopped for the profile's credentials resume.
    connect(m_state.get(), &AppState::authChanged, this, [this] {
        if (!m_state->auth().is(AuthState::Kind::signedIn))
            return;
        for (Tunnel* tunnel : m_tunnels->tunnels())
            if (tunnel->needsSignIn() &&
                tunnel->definition().profile == m_state->selectedProfileName())
                tunnel->start();
    });
}

void SkyletApp::openTunnelDialog(const RowWindow& window) {
    if (const auto* database = std::get_if<DatabaseTunnelTarget>(&window)) {
        if (const std::optional<TunnelDefinition> definition =
                DatabaseTunnelDialog::ask(*m_tunnels, *database))
            m_tunnels->add(*definition);
    } else if (const auto* instance = std::get_if<ForwardPortTarget>(&window)) {
        forwardPort(*instance);
    }
}

void SkyletApp::forwardPort(const ForwardPortTarget& target) {
    const TunnelDefinition base{target.instance.name,
                                target.instance.profile,
                                target.instance.region,
                                TunnelTarget{target.instance.instanceId, std::nullopt, 0},
                                0,
                                false,
                                std::nullopt};
    if (const std::optional<TunnelDefinition> definition = ForwardPortDialog::ask(*m_tunnels, base))
        m_tunnels->add(*definition);
}

void SkyletApp::renderTrayToolTip() {
    if (!m_tray)
        return;
    const int open = m_tunnels->openCount();
    m_tray->setToolTip(open == 0   ? QStringLiteral("Skylet")
                       : open == 1 ? QStringLiteral("Skylet\n1 tunnel open")
                                   : QStringLiteral("Skylet\n%1 tunnels open").arg(open));
}

bool SkyletApp::notify(const DesktopNotifier::Notice& notice) {
    // Without a tray the panel is an ordinary window and says it all itself.
    if (!inTray() || !m_tray)
        return false;
    m_notifier->show(notice);
    return true;
}

void SkyletApp::showInTray(const DesktopNotifier::Notice& notice) {
    if (!inTray() || !m_tray)
        return;
    static constexpr QSystemTrayIcon::MessageIcon icons[] = {
        QSystemTrayIcon::Information, QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    m_trayMessageTag = notice.tag;
    m_tray->showMessage(notice.title, notice.body, icons[static_cast<int>(notice.urgency)]);
}

void SkyletApp::noticeActivated(const QString& tag) {
    // The same sign-in as the header's button, for the profile the notice named.
    if (!tag.isEmpty() && tag == m_state->selectedProfileName())
        m_state->login();
}

void SkyletApp::show() {
    if (m_shown)
        return;
    m_shown = true;
    connect(m_trayAvailability.get(), &TrayAvailability::availableChanged, this,
            &SkyletApp::useTray);
    useTray(m_trayAvailability->available());
    m_state->bootstrap();
    // The panel takes longer to build than the icon to show: it follows once the event loop has
    // sent the icon to the tray, well before a click can ask for it.
    if (!m_panel)
        QTimer::singleShot(0, this, [this] { panel(); });
}

PopoverView& SkyletApp::panel() {
    if (m_panel)
        return *m_panel;
    m_panel = std::make_unique<PopoverView>(*m_state);
    m_panel->setWindowTitle(QStringLiteral("Skylet"));
    m_panel->setWindowIcon(m_icon);
    // Escape, the panel's own hides and clicks on the icon while it is open.
    m_panel->installEventFilter(this);
    connect(m_panel.get(), &PopoverView::openWindowRequested, this,
            [this](const RowWindow& window) {
                if (const auto* shell = std::get_if<ShellTarget>(&window))
                    openShell(*shell);
                else if (const auto* bucket = std::get_if<BucketTarget>(&window))
                    openBucket(*bucket);
                else
                    // After the popup has closed, which the dialog would fight.
                    QMetaObject::invokeMethod(
                        this, [this, window] { openTunnelDialog(window); }, Qt::QueuedConnection);
            });
    m_panel->showTunnels(*m_tunnels);
    connect(m_panel.get(), &PopoverView::tunnelEditRequested, this, [this](Tunnel* tunnel) {
        // After the popup has closed, which the dialog would fight; the tunnel may be gone.
        QMetaObject::invokeMethod(
            this,
            [this, tunnel = QPointer(tunnel)] {
                if (tunnel)
                    ForwardPortDialog::edit(*m_tunnels, *tunnel);
            },
            Qt::QueuedConnection);
    });
    connect(m_panel.get(), &PopoverView::tunnelSignInRequested, this, [this](Tunnel* tunnel) {
        // Signing in works on the panel's profile: another one is shown first, with its own
        // Sign In button.
        if (tunnel->definition().profile != m_state->selectedProfileName()) {
            QCoro::Task<> selecting = m_state->selectProfile(tunnel->definition().profile);
            Q_UNUSED(selecting); // runs to its end on its own
            return;
        }
        m_state->login();
    });
    // After the popup has closed, which a window opening under it would fight.
    connect(m_panel.get(), &PopoverView::findAccountsRequested, this,
            [this](const QString& profile) {
                QMetaObject::invokeMethod(
                    this, [this, profile] { openAccounts(profile); }, Qt::QueuedConnection);
            });
    if (auto* line = m_panel->findChild<SessionLine*>())
        line->setClock(m_sessionClock.get());
    setPanelFlags();
    return *m_panel;
}

void SkyletApp::setPanelFlags() {
    const QScopedValueRollback hiding(m_hidingPanel, true);
    m_panel->hide();
    if (m_mode == Mode::window) {
        // The width is the panel's; the height may grow, and the content scrolls when short.
        // Maximising would only stretch it sideways.
        m_panel->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint);
    } else if (onWayland()) {
        // A grabbing popup is unreliable there; a frameless dialog that goes away with the
        // app's focus behaves the same to the user.
        m_panel->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    } else {
        // Pops up under the icon and closes on Escape or a click elsewhere.
        m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    }
}

bool SkyletApp::inTray() const noexcept {
    return m_mode == Mode::tray;
}

void SkyletApp::useTray(bool available) {
    if (available)
        moveIntoTray();
    else
        moveIntoWindow();
}

void SkyletApp::moveIntoTray() {
    if (m_mode == Mode::tray)
        return;
    m_mode = Mode::tray;
    // Before the window goes, which may be the last one open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_panel)
        setPanelFlags();
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
        renderTrayToolTip();
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        togglePanel();
                });
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this,
                [this] { noticeActivated(std::exchange(m_trayMessageTag, {})); });
    }
    m_tray->show();
    // A warning that came while there was no tray to show it.
    m_sessionClock->update();
}

void SkyletApp::moveIntoWindow() {
    if (m_mode == Mode::window)
        return;
    m_mode = Mode::window;
    if (m_tray)
        m_tray->hide();
    if (m_panel)
        setPanelFlags();
    PopoverView& window = panel();
    // Fits the screen it opens on; a short one gets a shorter window whose content scrolls.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        window.setGeometry(PanelPlacement::geometry(
            QRect(), available.center() - QPoint(0, available.height() / 2), available,
            PopoverView::panelSize));
    }
    window.show();
    // Closing the window is how the user quits without a tray.
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

void SkyletApp::renderTrayIcon() {
    // A failed check shows in the tray without the panel being open. The installed themed icon
    // cannot show it, so the failure goes out as the drawn symbol alone.
    const bool failed = m_state->auth().is(AuthState::Kind::failed);
    m_icon =
        failed ? Icons::traySymbol(QStringLiteral("exclamationmark.icloud"))
               : Icons::traySymbol(QStringLiteral("MenuBarCloud"), Icons::installedTrayIconName());
    if (m_tray)
        m_tray->setIcon(m_icon);
    if (m_panel)
        m_panel->setWindowIcon(m_icon);
}

void SkyletApp::hidePanel() {
    const QScopedValueRollback hiding(m_hidingPanel, true);
    if (m_panel)
        m_panel->hide();
}

void SkyletApp::togglePanel() {
    if (m_panel && m_panel->isVisible()) {
        hidePanel();
        return;
    }
    if (m_debounce.swallows())
        return;
    placePanel();
    m_panel->show();
    m_panel->activateWindow();
}

void SkyletApp::placePanel() {
    // XEmbed trays report the icon's rectangle; StatusNotifierItem trays do not.
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = icon.isEmpty() ? QCursor::pos() : icon.center();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    panel().setGeometry(PanelPlacement::geometry(icon, QCursor::pos(), screen->availableGeometry(),
                                                 PopoverView::panelSize));
}

bool SkyletApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel.get()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Reaches the panel only when no control inside took the key. Popups close on
            // Escape by themselves, the Wayland dialog and the window do not.
            if (const auto* key = static_cast<QKeyEvent*>(event);
                key->key() == Qt::Key_Escape &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // Closing the window would quit the app and lose what is typed in it.
                if (inTray())
                    hidePanel();
                else
                    m_panel->showMinimized();
                return true;
            }
            break;
        case QEvent::Hide:
            if (inTray() && !m_hidingPanel)
                m_debounce.panelHidItself();
            break;
        case QEvent::MouseButtonPress:
            // A click on the tray icon closes the popup; replayed to the icon it would open it
            // again at once, so the icon could never close the panel.
            if (m_tray && m_tray->geometry().contains(
                              static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
                m_panel->setAttribute(Qt::WA_NoMouseReplay);
            break;
        default:
            break;
        }
        return false;
    }
    if (event->type() == QEvent::Close) {
        // Let the window finish closing first; it may also still refuse.
        auto* window = static_cast<QWidget*>(watched);
        QMetaObject::invokeMethod(
            this, [this, window] { forget(window); }, Qt::QueuedConnection);
    }
    return false;
}

// Windows

template <typename Key, typename Make>
QWidget* SkyletApp::openKeyed(QHash<Key, QWidget*>& open, const Key& key, QSize size, Make make) {
    if (QWidget* existing = open.value(key)) {
        raise(existing);
        return existing;
    }
    auto& window = m_windows.emplace_back(make());
    window->resize(size);
    window->installEventFilter(this);
    open.insert(key, window.get());
    raise(window.get());
    return window.get();
}

QWidget* SkyletApp::openShell(std::optional<ShellTarget> target) {
    if (!target)
        return openWindow(
            QStringLiteral("Shell"), {760, 520},
            QStringLiteral("Double-click a running EC2 instance in the menu bar to open a shell."));
    return openKeyed(m_shells, *target, {760, 520}, [&] {
        return std::make_unique<ShellWindow>(*m_state, *target, m_locatePlugin);
    });
}

QWidget* SkyletApp::openBucket(std::optional<BucketTarget> target) {
    if (!target)
        return openWindow(
            QStringLiteral("Bucket"), {860, 560},
            QStringLiteral("Double-click an S3 bucket in the menu bar to browse it."));
    return openKeyed(m_buckets, *target, {860, 560}, [&] {
        auto window = std::make_unique<BucketWindow>(*m_state, *target);
        // Queued: the asking window's location field is still handling its key.
        connect(
            window.get(), &BucketWindow::openBucketRequested, this,
            [this](const BucketTarget& other) { openBucket(other); }, Qt::QueuedConnection);
        return window;
    });
}

bool SkyletApp::confirmQuit() {
    int running = 0;
    for (QWidget* window : std::as_const(m_buckets))
        if (const auto* bucket = qobject_cast<BucketWindow*>(window))
            running += bucket->activeTransfers();
    if (running == 0)
        return true;
    if (m_quitQuestion) {
        m_quitQuestion->raise();
        return false;
    }
    // The question is the box's text: a window title is easily overlooked, and some window
    // managers show none on dialogs.
    m_quitQuestion = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Skylet"),
        running == 1 ? QStringLiteral("1 transfer is still running")
                     : QStringLiteral("%1 transfers are still running").arg(running));
    m_quitQuestion->setInformativeText(
        QStringLiteral("Quitting cancels them; files being downloaded are not kept."));
    m_quitQuestion->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* quit =
        m_quitQuestion->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    m_quitQuestion->setDefaultButton(m_quitQuestion->addButton(QMessageBox::Cancel));
    connect(m_quitQuestion, &QMessageBox::finished, this, [this, quit] {
        if (m_quitQuestion && m_quitQuestion->clickedButton() == quit)
            m_quit->begin();
    });
    m_quitQuestion->show();
    m_quitQuestion->raise();
    m_quitQuestion->activateWindow();
    return false;
}

QWidget* SkyletApp::openAccounts(const QString& profile) {
    return openKeyed(m_accounts, profile, {780, 680},
                     [&] { return std::make_unique<AccountsWindow>(*m_state, profile); });
}

QWidget* SkyletApp::openWindow(const QString& title, QSize size, const QString& placeholder) {
    auto& window = m_windows.emplace_back(std::make_unique<QWidget>());
    window->setWindowTitle(title);
    window->resize(size);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowPlaceholder(placeholder, window.get()));
    window->installEventFilter(this);
    raise(window.get());
    return window.get();
}

void SkyletApp::raise(QWidget* window) {
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void SkyletApp::forget(QWidget* window) {
    const auto owned = std::ranges::find(m_windows, window, &std::unique_ptr<QWidget>::get);
    if (owned == m_windows.end() || window->isVisible())
        return;
    m_shells.removeIf([window](const auto& entry) { return entry.value() == window; });
    m_buckets.removeIf([window](const auto& entry) { return entry.value() == window; });
    m_accounts.removeIf([window](const auto& entry) { return entry.value() == window; });
    m_windows.erase(owned);
}
