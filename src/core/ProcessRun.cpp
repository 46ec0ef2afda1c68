#include "core/ProcessRun.h"

#include "core/ChildExit.h"
#include "core/Error.h"
#include "core/SpawnDefaults.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// Room left after the output so a JSON parser may read past its end without copying it.
constexpr qsizetype tailPadding = 64;
// Reads per wake-up, so a fast writer cannot starve the event loop.
constexpr int readsPerWake = 16;
constexpr int pipeCapacity = 1 << 20;
constexpr std::chrono::milliseconds exitPollInterval{10};

int pidfdOpen(pid_t pid) noexcept {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal) noexcept {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

[[noreturn]] void throwErrno() {
    throw SystemError(errno != 0 ? errno : EIO);
}

// If the app was started with 0, 1 or 2 closed, a pipe may land there and the child's
// redirections would clobber it.
void moveAboveStdio(UniqueFd& fd) {
    if (fd.get() > STDERR_FILENO)
        return;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        throwErrno();
    fd.reset(moved);
}

std::pair<UniqueFd, UniqueFd> makePipe() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwErrno();
    std::pair<UniqueFd, UniqueFd> pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
    moveAboveStdio(pipe.first);
    moveAboveStdio(pipe.second);
    return pipe;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    SpawnSetup(int out, int err) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        startWithDefaultSignals(attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release() noexcept {
    return std::exchange(m_fd, -1);
}

void UniqueFd::reset(int fd) noexcept {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

ProcessRun::ProcessRun(QString path, QStringList arguments, QList<QByteArray> environment)
    : m_path(std::move(path))
    , m_arguments(std::move(arguments))
    , m_environment(std::move(environment)) {
    m_stdout.buffer = &m_result.stdoutBytes;
    m_stderr.buffer = &m_result.stderrBytes;
}

ProcessRun::~ProcessRun() {
    // Normally the child is long gone; if the run is abandoned, leave no process behind.
    std::scoped_lock lock(m_mutex);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void ProcessRun::start(Completion<CLIResult> done) {
    m_done = std::move(done);
    bool cancelled = false;
    {
        std::scoped_lock lock(m_mutex);
        cancelled = m_cancelled;
    }
    try {
        if (cancelled)
            throw CancelledError();
        launch();
    } catch (...) {
        m_finished = true;
        m_done.reject(std::current_exception());
    }
}

void ProcessRun::cancel() noexcept {
    std::scoped_lock lock(m_mutex);
    m_cancelled = true;
    if (m_pid <= 0)
        return;
    if (m_pidfd.isValid())
        pidfdSendSignal(m_pidfd.get(), SIGTERM);
    else
        ::kill(m_pid, SIGTERM);
}

void ProcessRun::launch() {
    auto [outRead, outWrite] = makePipe();
    auto [errRead, errWrite] = makePipe();
    ::fcntl(outRead.get(), F_SETPIPE_SZ, pipeCapacity); // fewer wake-ups for big JSON; optional
    const pid_t pid = spawn(outWrite.get(), errWrite.get());
    outWrite.reset();
    errWrite.reset();

    UniqueFd pidfd(pidfdOpen(pid));
    {
        std::scoped_lock lock(m_mutex);
        m_pid = pid;
        m_pidfd = std::move(pidfd);
        if (m_cancelled) {
            if (m_pidfd.isValid())
                pidfdSendSignal(m_pidfd.get(), SIGTERM);
            else
                ::kill(m_pid, SIGTERM);
        }
    }

    for (auto* stream : {&m_stdout, &m_stderr}) {
        stream->fd = std::move(stream == &m_stdout ? outRead : errRead);
        ::fcntl(stream->fd.get(), F_SETFL, ::fcntl(stream->fd.get(), F_GETFL) | O_NONBLOCK);
        stream->open = true;
        stream->notifier =
            std::make_unique<QSocketNotifier>(stream->fd.get(), QSocketNotifier::Read);
        QObject::connect(stream->notifier.get(), &QSocketNotifier::activated,
                         stream->notifier.get(), [this, stream] { read(*stream); });
    }
    watchExit();
}

pid_t ProcessRun::spawn(int out, int err) {
    SpawnSetup setup(out, err);
    const QByteArray path = QFile::encodeName(m_path);
    std::vector<QByteArray> arguments;
    arguments.reserve(static_cast<std::size_t>(m_arguments.size()));
    for (const auto& argument : m_arguments)
        arguments.push_back(argument.toUtf8());
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(path.constData()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(static_cast<std::size_t>(m_environment.size()) + 1);
    for (const auto& variable : m_environment)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.constData(), &setup.actions, &setup.attributes,
                                 argv.data(), envp.data());
    if (rc != 0)
        throw CLIError(m_path,
                       m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(rc)));
    return pid;
}

void ProcessRun::watchExit() {
    std::scoped_lock lock(m_mutex);
    if (m_pidfd.isValid()) {
        // A pidfd is readable once the child has exited, also if that happened already.
        m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidfd.get(), QSocketNotifier::Read);
        QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(),
                         [this] { reap(); });
        return;
    }
    // Kernels without pidfds: poll the child's state.
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(exitPollInterval);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { pollExit(); });
    m_timer->start();
}

void ProcessRun::pollExit() {
    int status = 0;
    pid_t waited = 0;
    {
        std::scoped_lock lock(m_mutex);
        do {
            waited = ::waitpid(m_pid, &status, WNOHANG);
        } while (waited < 0 && errno == EINTR);
        if (waited == 0)
            return;
        m_pid = 0;
    }
    m_timer->stop();
    m_exitCode = waited > 0 ? ChildExit::codeOfStatus(status) : -1;
    reap();
}

void ProcessRun::reap() {
    if (!m_exitCode) {
        m_exitNotifier->setEnabled(false);
        std::scoped_lock lock(m_mutex);
        m_exitCode = ChildExit::reap(m_pidfd.get(), m_pid);
        // From here on a cancel must not signal: the pid may be reused.
        m_pid = 0;
        m_pidfd.reset();
    }
    for (auto* stream : {&m_stdout, &m_stderr})
        if (stream->open)
            read(*stream);
    if (!m_stdout.open && !m_stderr.open) {
        finishIfDone();
        return;
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        for (auto* stream : {&m_stdout, &m_stderr}) {
            if (stream->open) {
                read(*stream);
                closeStream(*stream);
            }
        }
        finishIfDone();
    });
    m_timer->start(drainGrace);
}

void ProcessRun::read(Stream& stream) {
    QByteArray& buffer = *stream.buffer;
    for (int i = 0; i < readsPerWake && stream.open; ++i) {
        const qsizetype old = buffer.size();
        buffer.resize(old + readChunk);
        const ssize_t n = ::read(stream.fd.get(), buffer.data() + old,
                                 static_cast<std::size_t>(readChunk - tailPadding));
        const int error = errno;
        buffer.resize(old + std::max<qsizetype>(n, 0));
        if (n > 0)
            continue;
        if (n < 0 && error == EINTR)
            continue;
        if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
            return;
        // End of file; a read error counts as one.
        closeStream(stream);
        finishIfDone();
    }
}

void ProcessRun::closeStream(Stream& stream) {
    stream.open = false;
    stream.notifier->setEnabled(false);
}

void ProcessRun::finishIfDone() {
    if (m_finished || !m_exitCode || m_stdout.open || m_stderr.open)
        return;
    m_finished = true;
    if (m_timer)
        m_timer->stop();
    m_result.exitCode = *m_exitCode;
    m_done.resolve(std::move(m_result));
}
