#pragma once

#include "models/SessionTerminal.h"
#include "models/TerminalSession.h"
#include "terminal/TerminalView.h"
#include "views/shell/GuardedTerminalDelegate.h"

#include <QPointer>

#include <memory>
#include <optional>

// The shell window's terminal: runs a session's child and reports its output and exit to the
// session; the remote side's requests go through a GuardedTerminalDelegate.
class SessionTerminalView final : public TerminalView, public SessionTerminal {
    Q_OBJECT

public:
    explicit SessionTerminalView(QWidget* parent = nullptr);
    // A child still running is ended by the base; its session learns that its status is unknown.
    ~SessionTerminalView() override;

    bool startChild(const QString& executable, const QStringList& arguments,
                    const QStringList& environment) override;
    [[nodiscard]] pid_t processId() const override;
    void setSession(TerminalSession* session) override;

    [[nodiscard]] TerminalSession* session() const noexcept { return m_session; }
    // Created with the view and kept for its life; the base only points at it.
    [[nodiscard]] GuardedTerminalDelegate& guardedDelegate() noexcept { return *m_delegate; }
    // Replaces the delegate, e.g. with one whose link opener a test watches.
    void setGuardedDelegate(std::unique_ptr<GuardedTerminalDelegate> delegate);

protected:
    void dataReceived(QByteArrayView chunk) override;
    void processTerminated(std::optional<int> waitStatus) override;

private:
    QPointer<TerminalSession> m_session;
    std::unique_ptr<GuardedTerminalDelegate> m_delegate;
};
