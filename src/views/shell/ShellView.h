#pragma once

#include "core/ResourceStatus.h"
#include "models/TerminalSession.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PluginMissingView;
class QLabel;
class QPushButton;
class QStackedWidget;
class StatusDot;
class TerminalHost;
class TerminalSession;

// A shell window's content: the instance and account in a header with the connection's
// status, and below it the terminal, the plug-in notice or a progress mark.
class ShellView final : public QWidget {
    Q_OBJECT

public:
    explicit ShellView(TerminalSession& session,
                       const QString& osReleasePath = QStringLiteral("/etc/os-release"),
                       QWidget* parent = nullptr);

    // What the header says about a phase: a dot and a text (only the text while locating), and
    // whether "Reconnect" is offered.
    struct Status {
        bool dot = true;
        ResourceStatus status = ResourceStatus::neutral;
        QString text;
        bool reconnect = false;

        friend bool operator==(const Status&, const Status&) = default;
    };
    [[nodiscard]] static Status status(const TerminalSession::Phase& phase);

    // The terminal of the current attempt, if one is shown.
    [[nodiscard]] TerminalHost* host() const noexcept { return m_host; }
    [[nodiscard]] PluginMissingView* pluginMissingView() const noexcept { return m_pluginMissing; }
    [[nodiscard]] StatusDot* statusDot() const noexcept { return m_dot; }

private:
    QWidget* makeHeader();
    void render();
    void reconnect();

    QPointer<TerminalSession> m_session;
    QString m_osReleasePath;
    StatusDot* m_dot = nullptr;
    QLabel* m_checking = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_reconnect = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_progress = nullptr;
    PluginMissingView* m_pluginMissing = nullptr;
    TerminalHost* m_host = nullptr;
    int m_hostAttempt = -1;
};
