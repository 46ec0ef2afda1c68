#pragma once

#include "app/QuitSequence.h"
#include "models/AppState.h"
#include "models/WindowTargets.h"

#include <QHash>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class PopoverView;

// The application: its one AppState, the tray icon with its panel, and the shell and bucket
// windows, one per target. Without a system tray the panel opens as an ordinary window so the
// app stays usable.
class SkyletApp final : public QObject {
    Q_OBJECT

public:
    explicit SkyletApp(AppState::Services services = {}, QObject* parent = nullptr);
    ~SkyletApp() override;

    // Shows the tray icon, or the panel as a window when there is no tray, and starts looking
    // for the tool and checking the sign-in right away rather than when the panel first opens.
    void show();

    [[nodiscard]] AppState& state() noexcept { return *m_state; }
    [[nodiscard]] PopoverView& panel() noexcept { return *m_panel; }
    [[nodiscard]] const QSystemTrayIcon& trayIcon() const noexcept { return *m_tray; }

    // Ends the application as every quit request does (see QuitSequence).
    void quit() { m_quit->begin(); }
    [[nodiscard]] QuitSequence& quitSequence() noexcept { return *m_quit; }

    // Brings the window of an equal target to the front, or opens a new one. Without a target
    // the window only says how to open a real one. Returns the window.
    QWidget* openShell(std::optional<ShellTarget> target);
    QWidget* openBucket(std::optional<BucketTarget> target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderTrayIcon();
    void togglePanel();
    void placePanel();
    QWidget* openWindow(const QString& title, QSize size, const QString& placeholder);
    static void raise(QWidget* window);
    void forget(QWidget* window);

    // First member: the views below refer to it, so it must outlive them.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<PopoverView> m_panel;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    QHash<ShellTarget, QWidget*> m_shells;
    QHash<BucketTarget, QWidget*> m_buckets;
    std::unique_ptr<QuitSequence> m_quit;
};
