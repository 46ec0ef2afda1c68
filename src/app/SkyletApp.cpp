#include "app/SkyletApp.h"

#include "platform/Icons.h"
#include "platform/PanelPlacement.h"
#include "views/bucket/BucketWindow.h"
#include "views/common/WindowPlaceholder.h"
#include "views/panel/PopoverView.h"
#include "views/shell/ShellWindow.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

SkyletApp::SkyletApp(AppState::Services services, QObject* parent)
    : QObject(parent)
    , m_state(std::make_unique<AppState>(std::move(services)))
    , m_panel(std::make_unique<PopoverView>(*m_state))
    , m_menu(std::make_unique<QMenu>())
    , m_tray(std::make_unique<QSystemTrayIcon>())
    , m_quit(std::make_unique<QuitSequence>()) {
    m_panel->setWindowTitle(QStringLiteral("Skylet"));
    m_menu->addAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp,
                      &QCoreApplication::quit);
    m_tray->setToolTip(QStringLiteral("Skylet"));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    togglePanel();
            });
    connect(m_state.get(), &AppState::authChanged, this, &SkyletApp::renderTrayIcon);
    connect(m_panel.get(), &PopoverView::openWindowRequested, this,
            [this](const RowWindow& window) {
                if (const auto* shell = std::get_if<ShellTarget>(&window))
                    openShell(*shell);
                else
                    openBucket(std::get<BucketTarget>(window));
            });
    // Runs that may never end on their own are cancelled when quitting; they end as cancelled
    // runs do, recorded in the history.
    connect(m_quit.get(), &QuitSequence::ending, m_state.get(), [this] {
        m_state->cancelRun();
        m_state->cancelLogin();
    });
    renderTrayIcon();
}

SkyletApp::~SkyletApp() = default;

void SkyletApp::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Fits the screen it opens on; a short one gets a shorter window whose content scrolls.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            m_panel->setGeometry(PanelPlacement::geometry(
                QRect(), available.center() - QPoint(0, available.height() / 2), available,
                PopoverView::panelSize));
        }
        m_panel->show();
    } else {
        if (onWayland()) {
            // A grabbing popup is unreliable there; a frameless dialog that goes away with the
            // app's focus behaves the same to the user.
            m_panel->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            connect(qApp, &QGuiApplication::applicationStateChanged, m_panel.get(),
                    [this](Qt::ApplicationState appState) {
                        if (appState != Qt::ApplicationActive)
                            m_panel->hide();
                    });
        } else {
            // Pops up under the icon and closes on Escape or a click elsewhere.
            m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
            m_panel->installEventFilter(this);
        }
        m_tray->show();
    }
    m_state->bootstrap();
}

void SkyletApp::renderTrayIcon() {
    // A failed check shows in the tray without the panel being open.
    const bool failed = m_state->auth().is(AuthState::Kind::failed);
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    const QIcon icon = Icons::symbol(
        failed ? QStringLiteral("exclamationmark.icloud") : QStringLiteral("MenuBarCloud"), ink);
    m_tray->setIcon(icon);
    m_panel->setWindowIcon(icon);
}

void SkyletApp::togglePanel() {
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    placePanel();
    m_panel->show();
    m_panel->activateWindow();
}

void SkyletApp::placePanel() {
    // XEmbed trays report the icon's rectangle; StatusNotifierItem trays do not.
    const QRect icon = m_tray->geometry();
    const QPoint anchor = icon.isEmpty() ? QCursor::pos() : icon.center();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_panel->setGeometry(PanelPlacement::geometry(icon, QCursor::pos(), screen->availableGeometry(),
                                                  PopoverView::panelSize));
}

bool SkyletApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel.get() && event->type() == QEvent::MouseButtonPress) {
        // A click on the tray icon closes the popup; replayed to the icon it would open it
        // again at once, so the icon could never close the panel.
        const auto* press = static_cast<QMouseEvent*>(event);
        if (m_tray->geometry().contains(press->globalPosition().toPoint()))
            m_panel->setAttribute(Qt::WA_NoMouseReplay);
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

QWidget* SkyletApp::openShell(std::optional<ShellTarget> target) {
    if (!target)
        return openWindow(
            QStringLiteral("Shell"), {760, 520},
            QStringLiteral("Double-click a running EC2 instance in the menu bar to open a shell."));
    if (QWidget* open = m_shells.value(*target)) {
        raise(open);
        return open;
    }
    auto& window = m_windows.emplace_back(std::make_unique<ShellWindow>(*m_state, *target));
    window->resize(760, 520);
    window->installEventFilter(this);
    m_shells.insert(*target, window.get());
    raise(window.get());
    return window.get();
}

QWidget* SkyletApp::openBucket(std::optional<BucketTarget> target) {
    if (target) {
        if (QWidget* open = m_buckets.value(*target)) {
            raise(open);
            return open;
        }
    }
    if (!target)
        return openWindow(
            QStringLiteral("Bucket"), {860, 560},
            QStringLiteral("Double-click an S3 bucket in the menu bar to browse it."));
    auto& window = m_windows.emplace_back(std::make_unique<BucketWindow>(*m_state, *target));
    window->resize(860, 560);
    window->installEventFilter(this);
    m_buckets.insert(*target, window.get());
    raise(window.get());
    return window.get();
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
    m_windows.erase(owned);
}
