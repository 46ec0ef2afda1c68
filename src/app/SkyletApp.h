#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

// The tray icon and its panel. Without a system tray the panel opens as an ordinary window so
// the app stays usable.
class SkyletApp final : public QObject {
    Q_OBJECT

public:
    explicit SkyletApp(QObject* parent = nullptr);
    ~SkyletApp() override;

    // Shows the tray icon, or the panel as a window when there is no tray.
    void show();

private:
    void togglePanel();
    void placePanel();

    std::unique_ptr<QWidget> m_panel;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
