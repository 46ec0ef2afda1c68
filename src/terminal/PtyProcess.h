#pragma once

#include "core/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <sys/types.h>

class QSocketNotifier;

// A child process on a pseudo-terminal, in its own session and process group. Output is read on
// the event loop a bounded amount per wake-up, so a flood leaves room for input and paints; writes
// that would block are queued in order; the exit is watched through a pidfd (polled without one).
class PtyProcess final : public QObject {
    Q_OBJECT
public:
    struct WindowSize {
        int columns = 80;
        int rows = 24;
        int pixelWidth = 0;
        int pixelHeight = 0;
    };

    explicit PtyProcess(QObject* parent = nullptr);
    // Hangs up the child's group and closes the pty without waiting: the child is reaped when it
    // exits, and its group killed if it is still there a moment later.
    ~PtyProcess() override;
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Starts executable in a new session on a new pty; false when it could not start.
    // environment holds "NAME=value" entries and replaces the inherited one.
    bool start(const QString& executable, const QStringList& arguments,
               const QStringList& environment, const std::optional<QString>& executableName,
               const std::optional<QString>& workingDirectory, WindowSize size);
    [[nodiscard]] bool isRunning() const noexcept { return m_pid > 0; }
    [[nodiscard]] bool isOpen() const noexcept { return m_master.isValid(); }
    // 0 when there is no child.
    [[nodiscard]] pid_t processId() const noexcept { return m_pid > 0 ? m_pid : 0; }
    // What cannot be written at once is queued in order.
    void write(QByteArrayView data);
    [[nodiscard]] qsizetype queuedBytes() const noexcept { return m_writeQueue.size(); }
    void setWindowSize(WindowSize size) noexcept;

Q_SIGNALS:
    void received(QByteArrayView chunk);
    // The raw wait status, or none when it is unknown; output still in the pty comes first.
    void finished(std::optional<int> waitStatus);

private:
    void onReadable();
    void onWritable();
    void onExit();
    void pollExit();
    // Reads up to budget bytes; false when this object was destroyed by a receiver.
    bool drain(qsizetype budget);
    void finish(std::optional<int> waitStatus);
    void retireNotifiers() noexcept;
    void stop();

    pid_t m_pid = 0;
    UniqueFd m_master;
    UniqueFd m_pidfd;
    // Children of this object; retired with deleteLater, as they may be mid-signal.
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer m_reapTimer; // without a pidfd, the exit is polled
    QByteArray m_writeQueue;
    QByteArray m_readBuffer;
};
