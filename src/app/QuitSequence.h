#pragma once

#include "platform/TerminationSignals.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <sys/types.h>
#include <vector>

// Ends the application the same way whatever asked for it: "Quit" or Ctrl+Q, the tray menu,
// closing the last window without a tray, SIGTERM, SIGINT or SIGHUP, or the desktop session
// ending. Every window closes first (shell sessions end their remote session and hang up, bucket
// windows delete their previews), long runs are cancelled through ending(), and the event loop
// keeps going until no child process is left, so each run is reaped and recorded in the
// history. Stragglers get SIGTERM after a few seconds and SIGKILL after a few more; then the
// application exits anyway. Runs that end a remote session are never signalled: they have until
// the last deadline, and are then left to finish on their own.
class QuitSequence final : public QObject {
    Q_OBJECT

public:
    struct Timing {
        std::chrono::milliseconds terminate{3000}; // stragglers get SIGTERM
        std::chrono::milliseconds kill{5000};      // and then SIGKILL
        std::chrono::milliseconds giveUp{7000};    // exit even with children left
        std::chrono::milliseconds poll{50};
    };

    // exit ends the event loop; QCoreApplication::exit(0) in the application.
    explicit QuitSequence(std::function<void()> exit, Timing timing, QObject* parent = nullptr);
    explicit QuitSequence(QObject* parent = nullptr);
    ~QuitSequence() override;

    // Starts ending the application; further requests while it runs change nothing.
    void begin();
    // Asked before a quit the user requested (not a signal or the session ending) begins:
    // true lets it go on; false holds it, and the owner calls begin() once the user agrees.
    void setConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }
    // Ends what is left at once (SIGKILL), as a second Ctrl+C does.
    void hurry();
    [[nodiscard]] bool isRunning() const noexcept { return m_running; }

    // The children of this process (of every thread), as the kernel lists them.
    static std::vector<pid_t> childProcesses();

Q_SIGNALS:
    // Quitting has begun; the windows are about to be closed without asking anything.
    void closingWindows();
    // Quitting has begun and the windows are closed: cancel what may run for long.
    void ending();
    // Every child is gone (or the last deadline passed); the event loop is being ended.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    static void signalChildren(const std::vector<pid_t>& children, int signal, bool groups);

    std::function<void()> m_exit;
    std::function<bool()> m_confirm;
    Timing m_timing;
    TerminationSignals m_signals;
    QTimer m_poll;
    QElapsedTimer m_clock;
    int m_quietPolls = 0;
    bool m_running = false;
    bool m_done = false;
    bool m_terminated = false;
    bool m_killed = false;
    bool m_hurried = false;
};
