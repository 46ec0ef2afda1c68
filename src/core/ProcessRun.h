#pragma once

#include "core/CLIResult.h"
#include "core/Completion.h"
#include "core/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

// One child process: spawned with posix_spawn on a thread of its own (SpawnThreads), its exit
// watched through a pidfd and both pipes drained by the event loop of the thread that started it.
// Only cancel() may be called from another thread.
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
    // Runs the child this much nicer than the app (0 to 19), for work that should yield the
    // processor to runs the user waits on. Call before start().
    void setNiceness(int niceness) noexcept { m_niceness = niceness; }

    // Launches the child without waiting for it to exec; done is settled with the result, or
    // with the launch error. Destroying the run while the launch is under way ends the child as
    // soon as it exists.
    void start(Completion<CLIResult> done);
    // Sends SIGTERM while the child has not been reaped; before the child exists, prevents the
    // launch (done then fails with CancelledError). A child that is still there killGrace later
    // (it ignores SIGTERM) gets SIGKILL, so a cancel always ends the run.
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

    // What the spawning thread and cancel() share with the run; it outlives a run destroyed
    // while its launch is under way.
    struct Shared {
        std::mutex mutex;
        bool cancelled = false;
        bool abandoned = false; // the run is gone: a child that starts now is ended at once
        pid_t pid = 0;          // 0 before launch and after the child was reaped
        UniqueFd pidfd;
    };

    struct SpawnJob;

    void launch();
    void launched(UniqueFd outRead, UniqueFd errRead);
    void fail(std::exception_ptr error);
    void watchExit();
    void read(Stream& stream);
    void closeStream(Stream& stream);
    void reap();
    void pollExit();
    void finishIfDone();
    void signalChild(int signal) noexcept; // under m_shared->mutex
    void killIfStillThere();

    QString m_path;
    QStringList m_arguments;
    QList<QByteArray> m_environment;
    std::function<void(QByteArrayView)> m_stdoutSink;
    int m_niceness = 0;

    Completion<CLIResult> m_done;
    CLIResult m_result;
    std::optional<int> m_exitCode;
    Stream m_stdout;
    Stream m_stderr;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    std::unique_ptr<QTimer> m_timer;     // exit polling without pidfd, then the drain grace
    std::unique_ptr<QTimer> m_killTimer; // SIGKILL for a child that outlives its cancel
    // Receives the launch's outcome on the run's thread; with it go calls not yet delivered.
    std::unique_ptr<QObject> m_context;
    bool m_finished = false;

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};
