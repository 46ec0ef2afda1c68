/*
 * Starts children with their standard streams on the null device and makes sure each one is reaped
 * without anyone blocking on it. start spawns the child and hands it to a Watch, which waits on
 * the child's pidfd through the GUI event loop. Where there is no pidfd or no application object,
 * a detached thread blocks in waitpid instead. adopt does the same for a child that is already
 * ending, adding a single-shot timer that sends SIGKILL to its group. Watches are children of the
 * application object, and unfinished walks that object tree to list the ones from start that still
 * run.
 */
#include "core/DetachedProcess.h"

#include "core/ChildExit.h"
#include "core/ProcessGroup.h"
#include "core/ProcessRun.h"
#include "core/SpawnDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Watches one child through its pidfd on the GUI thread's event loop and reaps it. Owned by
// the application object, so it goes at the latest when the application does; the child then
// outlives us and init reaps it, unless it was to be killed, which then happens at once.
class Watch final : public QObject {
public:
    // A killAfter value marks the watch as adopted, which arms the kill timer and also keeps the
    // child out of unfinished().
    Watch(pid_t pid, UniqueFd pidfd, std::function<void(int)> terminated,
          std::optional<std::chrono::milliseconds> killAfter = std::nullopt)
        : QObject(QCoreApplication::instance())
        , m_pid(pid)
        , m_pidfd(std::move(pidfd))
        , m_notifier(m_pidfd.get(), QSocketNotifier::Read)
        , m_terminated(std::move(terminated))
        , m_adopted(killAfter.has_value()) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, &Watch::reap);
        if (killAfter) {
            m_kill.setSingleShot(true);
            QObject::connect(&m_kill, &QTimer::timeout, this, &Watch::kill);
            m_kill.start(*killAfter);
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() override {
        // Destroyed while the kill timer is still pending, usually when the application goes away:
        // the group is killed now, because no timer will fire afterwards.
        if (m_kill.isActive())
            kill();
    }

    // Still running and left to finish on its own (not one adopted to be ended).
    [[nodiscard]] std::optional<pid_t> unfinished() const noexcept {
        if (m_pid > 0 && !m_adopted)
            return m_pid;
        return std::nullopt;
    }

private:
    // Runs when the pidfd turns readable, that is, once the child has exited. The notifier is
    // disabled so it cannot fire again, and the timer is stopped so no kill follows. m_pid is
    // zeroed so kill and unfinished treat the child as gone. deleteLater is used because this runs
    // inside the notifier's own signal.
    void reap() {
        m_notifier.setEnabled(false);
        m_kill.stop();
        const int code = ChildExit::reap(m_pidfd.get(), m_pid);
        m_pidfd.reset();
        m_pid = 0;
        if (m_terminated)
            m_terminated(code);
        deleteLater();
    }
    void kill() noexcept {
        m_kill.stop();
        if (m_pid > 0)
            ProcessGroup::signal(m_pid, m_pidfd.get(), SIGKILL);
    }

    pid_t m_pid;
    UniqueFd m_pidfd;
    QSocketNotifier m_notifier;
    QTimer m_kill;
    std::function<void(int)> m_terminated;
    bool m_adopted;
};

// Without pidfds (old kernels) or an application object, a thread of its own waits.
void waitOnThread(pid_t pid, std::function<void(int)> terminated) {
    // Retries waitpid on EINTR. Any other failure gives the code -1 instead of a decoded status.
    std::thread([pid, terminated = std::move(terminated)] {
        int status = 0;
        pid_t waited = 0;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        const int code = waited == pid ? ChildExit::codeOfStatus(status) : -1;
        if (!terminated)
            return;
        // The callback is queued to the application object so terminated runs on its thread. With
        // no application, the code is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [terminated, code] { terminated(code); }, Qt::QueuedConnection);
    }).detach();
}

// The same without a pidfd: a thread polls until the deadline, kills, and then waits.
void killAndWaitOnThread(pid_t pid, std::chrono::milliseconds killAfter) {
    // Polls every 10 ms with WNOHANG. A reaped child, or a waitpid error other than EINTR, ends
    // the thread with nothing to kill. After the deadline the group gets SIGKILL without a pidfd
    // (-1), then a blocking wait reaps it.
    std::thread([pid, killAfter] {
        const auto deadline = std::chrono::steady_clock::now() + killAfter;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t waited = ::waitpid(pid, nullptr, WNOHANG);
            if (waited == pid || (waited < 0 && errno != EINTR))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ProcessGroup::signal(pid, -1, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

namespace DetachedProcess {

std::vector<pid_t> unfinished() {
    std::vector<pid_t> pids;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return pids;
    // The watches are the application's children; the object tree is the register.
    for (const QObject* child : app->children()) {
        if (const auto* watch = dynamic_cast<const Watch*>(child))
            if (const std::optional<pid_t> pid = watch->unfinished())
                pids.push_back(*pid);
    }
    return pids;
}

void adopt(pid_t pid, UniqueFd pidfd, std::chrono::milliseconds killAfter) {
    if (pid <= 0)
        return;
    if (pidfd.isValid() && QCoreApplication::instance())
        new Watch(pid, std::move(pidfd), {}, killAfter); // owned by the application
    else
        killAndWaitOnThread(pid, killAfter);
}

bool start(const QString& path, const QStringList& arguments, const QList<QByteArray>& environment,
           std::function<void(int exitCode)> terminated) {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // stdin reads from /dev/null and stdout and stderr write to it. The closefrom action then
    // closes every descriptor above stderr, so the child inherits none of ours.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                           fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    startWithDefaultSignals(attributes);

    // argv and envp point into file, words and environment, so those byte arrays must stay alive
    // until posix_spawn returns.
    const QByteArray file = QFile::encodeName(path);
    std::vector<QByteArray> words;
    words.reserve(static_cast<std::size_t>(arguments.size()));
    for (const auto& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv{const_cast<char*>(file.constData())};
    for (const auto& word : words)
        argv.push_back(const_cast<char*>(word.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0)
        return false;

    // A failed pidfd_open yields an invalid descriptor, which sends the child to the
    // waiting-thread path instead.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.isValid() && QCoreApplication::instance())
        new Watch(pid, std::move(pidfd), std::move(terminated)); // owned by the application
    else
        waitOnThread(pid, std::move(terminated));
    return true;
}

} // namespace DetachedProcess
