#pragma once

#include "core/TaskHandle.h"
#include "models/TerminalSession.h"
#include "models/WindowTargets.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <stop_token>

class AppState;
class QStackedWidget;
class ShellView;

// The window of one instance shell. Creates its one TerminalSession once the tool is known and
// closes it when the window closes or the application quits, which ends the remote session too.
class ShellWindow final : public QWidget {
    Q_OBJECT

public:
    // How long a hung-up session may take to end after its window went before its terminal is
    // torn down regardless.
    static constexpr std::chrono::seconds hangUpGrace{10};

    // locate finds the plug-in (CLI::locate unless given); osReleasePath names the distribution
    // whose install line the plug-in notice shows.
    ShellWindow(AppState& state, ShellTarget target, TerminalSession::Locate locate = {},
                QString osReleasePath = QStringLiteral("/etc/os-release"),
                QWidget* parent = nullptr);
    // A session still running keeps its terminal until the child has exited, so its end is
    // recorded; both go away then.
    ~ShellWindow() override;

    [[nodiscard]] const ShellTarget& target() const noexcept { return m_target; }
    [[nodiscard]] TerminalSession* session() const noexcept { return m_session; }
    [[nodiscard]] ShellView* shellView() const noexcept { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> startUp(QPointer<ShellWindow> self, std::stop_token stop);
    void render();
    void closeSession();

    AppState& m_state;
    ShellTarget m_target;
    TerminalSession::Locate m_locate;
    QString m_osReleasePath;
    QStackedWidget* m_content;
    QWidget* m_progress;
    QWidget* m_notFound;
    TerminalSession* m_session = nullptr;
    ShellView* m_view = nullptr;
    TaskHandle m_startUp;
};
