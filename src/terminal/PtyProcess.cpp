/*
 * Runs a child process on a pseudo-terminal and connects it to the Qt event loop. start resolves
 * the program and builds argv and envp, then forks with forkpty. It learns through a close-on-exec
 * pipe whether exec succeeded. After that, the master fd is made non-blocking and watched by read
 * and write notifiers. The child's exit is watched by a pidfd notifier, or without one by polling
 * waitpid every 50 ms. onReadable and drain emit received, onWritable empties the queue that write
 * fills, and finish closes everything before it emits finished. stop, which the destructor calls,
 * hands a live child to DetachedProcess rather than waiting for it.
 */
#include "terminal/PtyProcess.h"

#include "core/ChildExit.h"
#include "core/DetachedProcess.h"
#include "core/ProcessGroup.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype readBufferSize = 64 * 1024;
// Bytes read per wake-up, so a flood of output leaves the event loop room for input and paints.
constexpr qsizetype readBudget = 256 * 1024;
// Output still in the pty when the child exits is shown before the exit is reported.
constexpr qsizetype exitDrainBudget = 8 * 1024 * 1024;
// How long a child may take over a hang-up before its group is killed.
constexpr std::chrono::milliseconds hangUpGrace{200};

winsize toWinsize(const PtyProcess::WindowSize& size) noexcept {
    winsize result{};
    result.ws_row = static_cast<unsigned short>(size.rows);
    result.ws_col = static_cast<unsigned short>(size.columns);
    result.ws_xpixel = static_cast<unsigned short>(size.pixelWidth);
    result.ws_ypixel = static_cast<unsigned short>(size.pixelHeight);
    return result;
}

} // namespace

PtyProcess::PtyProcess(QObject* parent) : QObject(parent) {
    // The buffer is allocated once and reused by every read. The views passed with received point
    // into it, and the next read overwrites them.
    m_readBuffer.resize(readBufferSize);
    m_reapTimer.setInterval(50);
    connect(&m_reapTimer, &QTimer::timeout, this, &PtyProcess::pollExit);
}

PtyProcess::~PtyProcess() {
    stop();
}

bool PtyProcess::start(const QString& executable, const QStringList& arguments,
                       const QStringList& environment, const std::optional<QString>& executableName,
                       const std::optional<QString>& workingDirectory, WindowSize size) {
    // A second start is refused while a child or a pty is still held, and so is an empty program
    // name.
    if (m_pid != 0 || m_master.isValid() || executable.isEmpty()) {
        return false;
    }

    // Everything the child needs is built before forking: after fork only async-signal-safe
    // calls are allowed.
    QString path = executable;
    // A bare name is searched in the PATH found in environment, not in this process's PATH. If
    // several PATH entries are given, the last one wins. With no PATH entry the search list is
    // empty, and findExecutable then falls back to the system path.
    if (!executable.contains(u'/')) {
        QStringList searchPath;
        for (const QString& entry : environment) {
            if (entry.startsWith(u"PATH="_s)) {
                searchPath = entry.mid(5).split(u':', Qt::SkipEmptyParts);
            }
        }
        path = QStandardPaths::findExecutable(executable, searchPath);
        if (path.isEmpty()) {
            return false;
        }
    }
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        return false;
    }
    const QByteArray pathBytes = QFile::encodeName(path);
    std::vector<QByteArray> argumentBytes;
    // argv[0] is executableName when one is given; otherwise it is the name as passed, not the
    // resolved path.
    argumentBytes.push_back(executableName.value_or(executable).toLocal8Bit());
    for (const QString& argument : arguments) {
        argumentBytes.push_back(argument.toLocal8Bit());
    }
    std::vector<QByteArray> environmentBytes;
    bool hasTerm = false;
    for (const QString& entry : environment) {
        hasTerm = hasTerm || entry.startsWith(u"TERM="_s);
        environmentBytes.push_back(entry.toLocal8Bit());
    }
    // Without a TERM entry the child is told it runs in an xterm-256color terminal.
    if (!hasTerm) {
        environmentBytes.push_back("TERM=xterm-256color");
    }
    // argv and envp point into the QByteArrays above. Those arrays are not modified again, so the
    // pointers stay valid through the fork and the execve.
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& entry : environmentBytes) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const QByteArray directory =
        workingDirectory ? QFile::encodeName(*workingDirectory) : QByteArray();

    // The pipe reports a failed exec. Both ends are close-on-exec, so a successful execve closes
    // the child's write end and the parent's read returns end of file. A failure writes errno into
    // the pipe first.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd errorRead(errorPipe[0]);
    UniqueFd errorWrite(errorPipe[1]);

    // The signal action and mask are built before the fork, so the child only has to make system
    // calls.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigset_t emptyMask;
    sigemptyset(&emptyMask);

    winsize windowSize = toWinsize(size);
    int masterFd = -1;
    const pid_t child = ::forkpty(&masterFd, nullptr, nullptr, &windowSize);
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The child: forkpty made it a session leader with the pty as its terminal.
        for (int signal = 1; signal < NSIG; ++signal) {
            ::sigaction(signal, &defaultAction, nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &emptyMask, nullptr);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Inherited signal handlers and the inherited mask were reset above. close_range marks
        // every fd from 3 upward close-on-exec instead of closing it, so the error pipe stays open
        // until execve.
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0) {
            const int error = errno;
            [[maybe_unused]] const auto ignored = ::write(errorPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        ::execve(pathBytes.constData(), argv.data(), envp.data());
        // Only reached when execve failed. _exit skips the atexit handlers and the stdio buffers
        // copied from the parent.
        const int error = errno;
        [[maybe_unused]] const auto ignored = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }

    UniqueFd masterOwned(masterFd);
    // The parent's copy of the write end must be closed here. Otherwise the read below would never
    // see end of file after a successful exec.
    errorWrite.reset();
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    // A positive count means the child wrote its errno before exiting; zero means the exec
    // succeeded.
    if (got > 0) {
        // exec failed: reap the child now, so nothing is left behind.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }

    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    termios modes{};
    // If tcgetattr fails, the modes are left as the pty set them.
    if (::tcgetattr(masterFd, &modes) == 0) {
        modes.c_iflag |= IUTF8; // erase whole UTF-8 characters in cooked mode
        ::tcsetattr(masterFd, TCSANOW, &modes);
    }

    m_pid = child;
    m_master = std::move(masterOwned);
    // The write notifier starts disabled and is only enabled while m_writeQueue holds bytes, so it
    // does not fire over and over on a writable pty.
    m_readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyProcess::onReadable);
    m_writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::onWritable);
    // pidfd_open is reached through syscall. When it fails, the 50 ms reap timer watches the exit
    // instead.
    const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (processFd >= 0) {
        m_pidfd.reset(processFd);
        ::fcntl(processFd, F_SETFD, FD_CLOEXEC);
        m_exitNotifier = new QSocketNotifier(processFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PtyProcess::onExit);
    } else {
        m_reapTimer.start();
    }
    return true;
}

void PtyProcess::write(QByteArrayView data) {
    if (!m_master.isValid() || data.isEmpty()) {
        return;
    }
    // Once anything is queued, new data goes behind it, so later bytes never overtake earlier
    // ones.
    if (!m_writeQueue.isEmpty()) {
        m_writeQueue.append(data);
        return;
    }
    qsizetype done = 0;
    // Example: writing 10000 bytes when the pty accepts 4096 breaks out on EAGAIN, queues the
    // remaining 5904 bytes and enables the write notifier.
    while (done < data.size()) {
        const ssize_t written =
            ::write(m_master.get(), data.data() + done, static_cast<size_t>(data.size() - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return; // the child is gone
        }
    }
    if (done < data.size()) {
        m_writeQueue.append(data.sliced(done));
        if (m_writeNotifier) {
            m_writeNotifier->setEnabled(true);
        }
    }
}

void PtyProcess::setWindowSize(WindowSize size) noexcept {
    if (m_master.isValid()) {
        const winsize windowSize = toWinsize(size);
        ::ioctl(m_master.get(), TIOCSWINSZ, &windowSize);
    }
}

void PtyProcess::onReadable() {
    // A receiver of received may delete this object. guard then becomes null, and the loop returns
    // without touching members.
    const QPointer<PtyProcess> guard(this);
    qsizetype total = 0;
    // Example: with a 64 KiB buffer and a 256 KiB budget, at most four full reads happen per
    // wake-up. The read notifier stays enabled, so the rest is read on the next wake-up.
    while (m_master.isValid() && total < readBudget) {
        const ssize_t count = ::read(m_master.get(), m_readBuffer.data(), m_readBuffer.size());
        if (count > 0) {
            total += count;
            Q_EMIT received(QByteArrayView(m_readBuffer.constData(), count));
            if (!guard) {
                return;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // EIO (or end of file): every holder of the slave side has gone; the exit is reported
        // from the process side.
        if (m_readNotifier) {
            // Disabling the notifier stops it firing again and again on a hung-up pty. The fd
            // stays open until finish or stop.
            m_readNotifier->setEnabled(false);
        }
        return;
    }
}

bool PtyProcess::drain(qsizetype budget) {
    const QPointer<PtyProcess> guard(this);
    qsizetype total = 0;
    // This is the loop of onReadable with the caller's budget. End of file, EAGAIN or any error
    // other than EINTR ends it, and it also returns true when the budget is used up.
    while (m_master.isValid() && total < budget) {
        const ssize_t count = ::read(m_master.get(), m_readBuffer.data(), m_readBuffer.size());
        if (count > 0) {
            total += count;
            Q_EMIT received(QByteArrayView(m_readBuffer.constData(), count));
            if (!guard) {
                return false;
            }
        } else if (!(count < 0 && errno == EINTR)) {
            break;
        }
    }
    return true;
}

void PtyProcess::onWritable() {
    while (!m_writeQueue.isEmpty() && m_master.isValid()) {
        const ssize_t written = ::write(m_master.get(), m_writeQueue.constData(),
                                        static_cast<size_t>(m_writeQueue.size()));
        if (written > 0) {
            // Written bytes are removed from the front, so a partial write resumes at the first
            // unwritten byte.
            m_writeQueue.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        m_writeQueue.clear(); // the child is gone
    }
    // Reached once the queue is empty or the pty is closed, so the notifier only runs while there
    // is something to write.
    if (m_writeNotifier) {
        m_writeNotifier->setEnabled(false);
    }
}

void PtyProcess::onExit() {
    siginfo_t info{};
    // WNOHANG keeps this slot from blocking. si_pid stays 0 when the child has not yet exited.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd.get()), &info,
                 WEXITED | WNOHANG) < 0) {
        if (errno == EINTR) {
            return;
        }
        // Kernels that cannot wait on pidfds (before 5.4, some sandboxes): wait on the pid.
        // When that fails too, it was reaped elsewhere and the status is unknown.
        int status = 0;
        // m_pid may already be 0 here. Then reaped is -1 and the status is reported as unknown.
        const pid_t reaped = m_pid > 0 ? ::waitpid(m_pid, &status, WNOHANG) : -1;
        if (reaped == 0) {
            return; // spurious wake-up
        }
        if (reaped > 0) {
            m_pid = 0;
        }
        // Output the child wrote before it exited is read first, up to 8 MiB, so finished follows
        // it. If a receiver destroyed this object during the drain, finish is skipped.
        if (drain(exitDrainBudget)) {
            finish(reaped > 0 ? std::optional<int>(status) : std::nullopt);
        }
        return;
    }
    if (info.si_pid == 0) {
        return; // spurious wake-up
    }
    m_pid = 0; // reaped: never signal this number again
    if (drain(exitDrainBudget)) {
        finish(ChildExit::waitStatus(info));
    }
}

void PtyProcess::pollExit() {
    int status = 0;
    // Runs every 50 ms from m_reapTimer, and only when no pidfd could be opened.
    const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
        return;
    }
    m_pid = 0;
    if (drain(exitDrainBudget)) {
        // A failure other than EINTR means the child cannot be waited on here, so the status is
        // reported as unknown.
        finish(reaped == -1 ? std::nullopt : std::optional<int>(status));
    }
}

void PtyProcess::finish(std::optional<int> waitStatus) {
    // The notifiers go first, so none of them fires on the fds closed next. The pid and the queue
    // are cleared before the signal, so isRunning and queuedBytes read false and 0 while finished
    // is being handled.
    retireNotifiers();
    m_reapTimer.stop();
    m_master.reset();
    m_pidfd.reset();
    m_pid = 0;
    m_writeQueue.clear();
    Q_EMIT finished(waitStatus);
}

void PtyProcess::retireNotifiers() noexcept {
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier, &m_exitNotifier}) {
        // Each pointer is nulled, so a second call, for example finish followed by stop, does
        // nothing.
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
}

void PtyProcess::stop() {
    retireNotifiers();
    m_reapTimer.stop();
    m_master.reset();
    // A child that was never started or is already reaped needs no signal; only the pidfd is
    // closed.
    if (m_pid <= 0) {
        m_pidfd.reset();
        return;
    }
    // Hang up the child's whole group, as closing a terminal window does. It is reaped later,
    // from the event loop, and killed if it ignores the hang-up: nobody waits for it here.
    ProcessGroup::signal(m_pid, m_pidfd.get(), SIGHUP);
    // exchange leaves m_pid at 0 once the pid and pidfd are handed over, so this object never
    // signals that number again.
    DetachedProcess::adopt(std::exchange(m_pid, 0), std::move(m_pidfd), hangUpGrace);
}
