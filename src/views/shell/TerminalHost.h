#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class SessionTerminalView;
class TerminalSession;

// Holds the terminal of one connection attempt: padded on the terminal's own background, it
// starts the session's child as soon as it has been placed in a window and gives it the focus.
class TerminalHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 6;

    explicit TerminalHost(TerminalSession& session, QWidget* parent = nullptr);

    [[nodiscard]] SessionTerminalView* terminal() const noexcept { return m_terminal; }

    // A near-black grey shared by every shell, and the text drawn on it.
    [[nodiscard]] static QColor background();
    [[nodiscard]] static QColor foreground();

private:
    void startWhenPlaced();

    QPointer<TerminalSession> m_session;
    SessionTerminalView* m_terminal;
};
