#pragma once

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusDot;
class Tunnel;
class TunnelList;

// The panel's Tunnels list: one line per tunnel with its name, state and age, the local address
// and, for a database, the client line, each with a copy button; Stop or Start, Remove, and
// Sign In Again when its credentials ended. Hidden while there are none.
class TunnelListView final : public QWidget {
    Q_OBJECT

public:
    explicit TunnelListView(TunnelList& list, QWidget* parent = nullptr);

    // The widgets of one line, for tests.
    struct Line {
        Tunnel* tunnel = nullptr;
        QWidget* root = nullptr;
        StatusDot* dot = nullptr;
        QLabel* name = nullptr;
        QLabel* state = nullptr;
        QLabel* address = nullptr;
        QToolButton* copyAddress = nullptr;
        QLabel* client = nullptr; // hidden without a client line
        QToolButton* copyClient = nullptr;
        QPushButton* toggle = nullptr; // Stop or Start
        QPushButton* signIn = nullptr;
        QPushButton* remove = nullptr;
    };
    [[nodiscard]] const QList<Line>& lines() const noexcept { return m_lines; }

    // "Open · 12 min", "Reconnecting in 5 s (attempt 3)", "Failed: reason", "Stopped"...
    [[nodiscard]] static QString stateText(const Tunnel& tunnel, const QDateTime& now);

Q_SIGNALS:
    // The user asked to sign in again for the tunnel's profile; it resumes afterwards.
    void signInRequested(Tunnel* tunnel);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void render(Line& line);
    void scheduleTick();

    TunnelList& m_list;
    QLabel* m_title;
    QVBoxLayout* m_rows;
    QList<Line> m_lines;
    // Ages and countdowns move only while the list is on screen.
    QTimer m_tick;
};
