#include "app/SkyletApp.h"

#include "platform/Icons.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize panelSize{400, 560};

std::unique_ptr<QWidget> makePanel() {
    auto panel = std::make_unique<QWidget>();
    panel->setWindowTitle(QStringLiteral("Skylet"));
    panel->setFixedSize(panelSize);
    auto* layout = new QVBoxLayout(panel.get());
    auto* title = new QLabel(QStringLiteral("Skylet"), panel.get());
    QFont font = title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch();
    auto* quit = new QPushButton(QStringLiteral("Quit"), panel.get());
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    layout->addWidget(quit, 0, Qt::AlignRight);
    return panel;
}

} // namespace

SkyletApp::SkyletApp(QObject* parent) : QObject(parent), m_panel(makePanel()) {}

SkyletApp::~SkyletApp() = default;

void SkyletApp::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_panel->show();
        return;
    }
    // The panel pops up under the icon and closes on Escape or a click elsewhere.
    m_panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")), qApp,
                      &QCoreApplication::quit);
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    m_tray = std::make_unique<QSystemTrayIcon>(Icons::symbol(QStringLiteral("MenuBarCloud"), ink));
    m_tray->setToolTip(QStringLiteral("Skylet"));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    togglePanel();
            });
    m_tray->show();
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
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = icon.isEmpty() ? QCursor::pos() : icon.bottomLeft();
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    QPoint topLeft(anchor.x() - panelSize.width() / 2 + (icon.isEmpty() ? 0 : icon.width() / 2),
                   anchor.y());
    topLeft.setX(std::clamp(topLeft.x(), available.left(), available.right() - panelSize.width()));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), available.bottom() - panelSize.height()));
    m_panel->move(topLeft);
}
