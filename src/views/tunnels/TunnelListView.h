#pragma once

#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class StatusDot;
class Tunnel;
class TunnelList;

// The panel's Tunnels list: one line per tunnel with its name, Stop or Start and a menu (Edit…,
// Move Up, Move Down, Remove), its state and age, the local address and, for a database, the
// client line, each with a copy button; Sign In Again when its credentials ended, and the
// install line when the plug-in is missing. Hidden while there are none.
class TunnelListView final : public QWidget {
    Q_OBJECT

public:
    // osReleasePath names the distribution the plug-in's install line is for.
    explicit TunnelListView(TunnelList& list,
                            QString osReleasePath = QStringLiteral("/etc/os-release"),
                            QWidget* parent = nullptr);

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
        QLabel* install = nullptr; // the plug-in's install line, shown while it is missing
        QToolButton* copyInstall = nullptr;
        QPushButton* toggle = nullptr; // Stop or Start
        QPushButton* signIn = nullptr;
        QToolButton* more = nullptr; // the menu below
        QAction* edit = nullptr;
        QAction* moveUp = nullptr;
        QAction* moveDown = nullptr;
        QAction* remove = nullptr;
    };
    [[nodiscard]] const QList<Line>& lines() const noexcept { return m_lines; }

    // "Open · 12 min", "Reconnecting in 5 s (attempt 3)", "Failed: reason", "Stopped"...
    [[nodiscard]] static QString stateText(const Tunnel& tunnel, const QDateTime& now);

Q_SIGNALS:
    // The user asked to sign in again for the tunnel's profile; it resumes afterwards.
    void signInRequested(Tunnel* tunnel);
    // The user asked to change the tunnel's name or ports.
    void editRequested(Tunnel* tunnel);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void render(Line& line);
    void scheduleTick();

    TunnelList& m_list;
    QString m_installCommand;
    QLabel* m_title;
    QVBoxLayout* m_rows;
    QList<Line> m_lines;
    // Ages and countdowns move only while the list is on screen.
    QTimer m_tick;
};
