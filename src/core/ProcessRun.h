#pragma once

#include "core/CLIResult.h"
#include "core/Completion.h"
#include "core/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

// One child process: spawned with posix_spawn, its exit watched through a pidfd and both pipes
// drained by the event loop of the thread that started it. Only cancel() may be called from
// another thread.
class ProcessRun {
public:
    // How long output is still read after the child was reaped: a grandchild (a browser that
    // xdg-open started) may hold the pipes open for as long as it lives.
    static constexpr std::chrono::milliseconds drainGrace{500};

    ProcessRun(QString path, QStringList arguments, QList<QByteArray> environment);
    ProcessRun(const ProcessRun&) = delete;
    ProcessRun& operator=(const ProcessRun&) = delete;
    ~ProcessRun();

    // Hands every piece of standard output to sink as it arrives instead of keeping it, for
    // tools that report progress for as long as they run. Call before start().
    void setStdoutSink(std::function<void(QByteArrayView)> sink) { m_stdoutSink = std::move(sink); }

    // Launches the child; done is settled with the result, or with the launch error.
    void start(Completion<CLIResult> done);
    // Sends SIGTERM while the child has not been reaped; before start, prevents the launch. A
    // child that is still there killGrace later (it ignores SIGTERM) gets SIGKILL, so a cancel
    // always ends the run.
    void cancel() noexcept;

    static constexpr std::chrono::milliseconds killGrace{5000};

private:
    struct Stream {
        UniqueFd fd;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray* buffer = nullptr;
        qsizetype limit = 0;
        qint64* dropped = nullptr;
        const std::function<void(QByteArrayView)>* sink = nullptr;
        bool open = false;
    };

    void launch();
    pid_t spawn(int out, int err);
    void watchExit();
    void read(Stream& stream);
    void closeStream(Stream& stream);
    void reap();
    void pollExit();
    void finishIfDone();
    void signalChild(int signal) noexcept; // under m_mutex
    void killIfStillThere();

    QString m_path;
    QStringList m_arguments;
    QList<QByteArray> m_environment;
    std::function<void(QByteArrayView)> m_stdoutSink;

    Completion<CLIResult> m_done;
    CLIResult m_result;
    std::optional<int> m_exitCode;
    Stream m_stdout;
    Stream m_stderr;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QTimer> m_timer;     // exit polling without pidfd, then the drain grace
    std::unique_ptr<QTimer> m_killTimer; // SIGKILL for a child that outlives its cancel
    bool m_finished = false;

    // Shared with cancel(), which may run on any thread.
    std::mutex m_mutex;
    bool m_cancelled = false;
    pid_t m_pid = 0; // 0 before launch and after the child was reaped
    UniqueFd m_pidfd;
};
