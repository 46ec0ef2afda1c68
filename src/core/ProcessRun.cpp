#include "core/ProcessRun.h"

#include "core/ChildExit.h"
#include "core/Error.h"
#include "core/ProcessGroup.h"
#include "core/SpawnDefaults.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
        // A process group of its own, so ending the run ends whatever the tool started too.
        ::posix_spawnattr_setpgroup(&attributes, 0);
        short flags = 0;
        ::posix_spawnattr_getflags(&attributes, &flags);
        ::posix_spawnattr_setflags(&attributes, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
};

// "path: " and what went wrong, in words that say what to fix where the system's own text is
// vague ("Permission denied" for a folder or a file without execute permission).
QString spawnFailure(const QString& path, int error) {
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    struct stat info {};
    const bool found = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (found && S_ISDIR(info.st_mode))
        reason = QStringLiteral("this is a folder, not a program");
    else if (found && error == EACCES && !S_ISREG(info.st_mode))
        reason = QStringLiteral("this is not a regular file, so it cannot be run");
    else if (found && error == EACCES)
        reason = QStringLiteral("the file is not executable (Permission denied)");
    else if (error == ENOEXEC)
        reason =
            QStringLiteral("the file is not a program this system can run (Exec format error)");
    return path + QStringLiteral(": ") + reason;
}

// Relative to the app's own priority; best effort, as the run works either way. The child has
// only just exec'd, so nearly all of its work runs at the lower priority.
void lowerPriority(pid_t pid, int niceness) noexcept {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(own + niceness, 19));
}

// posix_spawn returns only once the child has exec'd, which takes tens of milliseconds on a
// busy machine; children start on this thread so the thread that drives the runs never waits
// for that. One thread, kept for the app's life: starts are short and their order is kept.
QThreadPool& spawnThreads() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        pool.setObjectName(QStringLiteral("spawn"));
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

// One launch, run on a spawn thread. It reports back through a queued call to the run's context
// object, and only while the run exists; a child that starts for a run that is gone or was
// cancelled meanwhile is ended here.
struct ProcessRun::SpawnJob {
    QString path;
    QStringList arguments;
    QList<QByteArray> environment;
    UniqueFd out;
    UniqueFd err;
    int niceness = 0;
    std::shared_ptr<Shared> shared;
    QObject* context = nullptr; // touched only under shared->mutex while not abandoned
    std::function<void()> launched;
    std::function<void(std::exception_ptr)> failed;

    void run() {
        {
            std::scoped_lock lock(shared->mutex);
            if (shared->abandoned)
                return;
            if (shared->cancelled) {
                report([failed = failed] { failed(std::make_exception_ptr(CancelledError())); });
                return;
            }
        }
        pid_t pid = 0;
        const int rc = spawn(pid);
        out.reset();
        err.reset();
        if (rc != 0) {
            CLIError error(path, spawnFailure(path, rc));
            std::scoped_lock lock(shared->mutex);
            if (!shared->abandoned)
                report([failed = failed, error] { failed(std::make_exception_ptr(error)); });
            return;
        }
        if (niceness > 0)
            lowerPriority(pid, niceness);
        UniqueFd pidfd(pidfdOpen(pid));
        {
            std::scoped_lock lock(shared->mutex);
            if (!shared->abandoned) {
                shared->pid = pid;
                shared->pidfd = std::move(pidfd);
                if (shared->cancelled)
                    ProcessGroup::signal(pid, shared->pidfd.get(), SIGTERM);
                report(launched);
                return;
            }
        }
        // The run went away while its child was starting.
        ProcessGroup::signal(pid, pidfd.get(), SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // Under shared->mutex, with the run still there.
    template <class F>
    void report(F call) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    }

    int spawn(pid_t& pid) {
        SpawnSetup setup(out.get(), err.get());
        const QByteArray file = QFile::encodeName(path);
        std::vector<QByteArray> encoded;
        encoded.reserve(static_cast<std::size_t>(arguments.size()));
        for (const auto& argument : arguments)
            encoded.push_back(argument.toUtf8());
        std::vector<char*> argv;
        argv.reserve(encoded.size() + 2);
        argv.push_back(const_cast<char*>(file.constData()));
        for (const auto& argument : encoded)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(static_cast<std::size_t>(environment.size()) + 1);
        for (const auto& variable : environment)
            envp.push_back(const_cast<char*>(variable.constData()));
        envp.push_back(nullptr);
        return ::posix_spawn(&pid, file.constData(), &setup.actions, &setup.attributes, argv.data(),
                             envp.data());
    }
};

ProcessRun::ProcessRun(QString path, QStringList arguments, QList<QByteArray> environment)
    : m_path(std::move(path))
    , m_arguments(std::move(arguments))
    , m_environment(std::move(environment)) {
    m_stdout.buffer = &m_result.stdoutBytes;
    m_stdout.limit = CLIResult::stdoutLimit;
    m_stdout.dropped = &m_result.stdoutDropped;
    m_stdout.sink = &m_stdoutSink;
    m_stderr.buffer = &m_result.stderrBytes;
    m_stderr.limit = CLIResult::stderrLimit;
    m_stderr.dropped = &m_result.stderrDropped;
}

ProcessRun::~ProcessRun() {
    // Normally the child is long gone; if the run is abandoned, leave no process behind. A
    // launch still under way sees the flag and ends its child itself.
    std::scoped_lock lock(m_shared->mutex);
    m_shared->abandoned = true;
    if (m_shared->pid > 0) {
        signalChild(SIGKILL);
        int status = 0;
        while (::waitpid(m_shared->pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_shared->pid = 0;
    }
}

void ProcessRun::start(Completion<CLIResult> done) {
    m_done = std::move(done);
    bool cancelled = false;
    {
        std::scoped_lock lock(m_shared->mutex);
        cancelled = m_shared->cancelled;
    }
    try {
        if (cancelled)
            throw CancelledError();
        launch();
    } catch (...) {
        fail(std::current_exception());
    }
}

void ProcessRun::fail(std::exception_ptr error) {
    m_finished = true;
    m_done.reject(std::move(error));
}

void ProcessRun::cancel() noexcept {
    std::scoped_lock lock(m_shared->mutex);
    m_shared->cancelled = true;
    if (m_shared->pid <= 0)
        return;
    signalChild(SIGTERM);
    // The timer lives on the run's own thread; a call posted to a notifier that is gone by then
    // is dropped with it.
    if (m_exitNotifier)
        QMetaObject::invokeMethod(
            m_exitNotifier.get(), [this] { killIfStillThere(); }, Qt::QueuedConnection);
}

void ProcessRun::signalChild(int signal) noexcept {
    // The group's id stays taken while the child is unreaped, so it is still ours.
    ProcessGroup::signal(m_shared->pid, m_shared->pidfd.get(), signal);
}

void ProcessRun::killIfStillThere() {
    if (m_killTimer || m_finished)
        return;
    m_killTimer = std::make_unique<QTimer>();
    m_killTimer->setSingleShot(true);
    QObject::connect(m_killTimer.get(), &QTimer::timeout, m_killTimer.get(), [this] {
        std::scoped_lock lock(m_shared->mutex);
        if (m_shared->pid > 0)
            signalChild(SIGKILL);
    });
    m_killTimer->start(killGrace);
}

void ProcessRun::launch() {
    auto [outRead, outWrite] = makePipe();
    auto [errRead, errWrite] = makePipe();
    ::fcntl(outRead.get(), F_SETPIPE_SZ, pipeCapacity); // fewer wake-ups for big JSON; optional

    m_context = std::make_unique<QObject>();
    auto job = std::make_shared<SpawnJob>();
    job->path = m_path;
    job->arguments = m_arguments;
    job->environment = m_environment;
    job->out = std::move(outWrite);
    job->err = std::move(errWrite);
    job->niceness = m_niceness;
    job->shared = m_shared;
    // The read ends stay here until the child exists: nothing reads them before that.
    auto readEnds =
        std::make_shared<std::pair<UniqueFd, UniqueFd>>(std::move(outRead), std::move(errRead));
    job->launched = [this, readEnds] {
        launched(std::move(readEnds->first), std::move(readEnds->second));
    };
    job->failed = [this](std::exception_ptr error) { fail(std::move(error)); };
    job->context = m_context.get();
    spawnThreads().start([job] { job->run(); });
}

void ProcessRun::launched(UniqueFd outRead, UniqueFd errRead) {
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
    bool cancelled = false;
    {
        std::scoped_lock lock(m_shared->mutex);
        cancelled = m_shared->cancelled;
    }
    // A cancel that came while the child was starting sent SIGTERM but could not arm the timer.
    if (cancelled)
        killIfStillThere();
}

void ProcessRun::watchExit() {
    std::scoped_lock lock(m_shared->mutex);
    if (m_shared->pidfd.isValid()) {
        // A pidfd is readable once the child has exited, also if that happened already.
        m_exitNotifier =
            std::make_unique<QSocketNotifier>(m_shared->pidfd.get(), QSocketNotifier::Read);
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
        std::scoped_lock lock(m_shared->mutex);
        do {
            waited = ::waitpid(m_shared->pid, &status, WNOHANG);
        } while (waited < 0 && errno == EINTR);
        if (waited == 0)
            return;
        m_shared->pid = 0;
    }
    m_timer->stop();
    m_exitCode = waited > 0 ? ChildExit::codeOfStatus(status) : -1;
    reap();
}

void ProcessRun::reap() {
    if (!m_exitCode) {
        m_exitNotifier->setEnabled(false);
        std::scoped_lock lock(m_shared->mutex);
        m_exitCode = ChildExit::reap(m_shared->pidfd.get(), m_shared->pid);
        // From here on a cancel must not signal: the pid may be reused.
        m_shared->pid = 0;
        m_shared->pidfd.reset();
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
        ssize_t n = 0;
        int error = 0;
        if (stream.sink && *stream.sink) {
            char scratch[readChunk];
            n = ::read(stream.fd.get(), scratch, sizeof scratch);
            error = errno;
            if (n > 0)
                (*stream.sink)(QByteArrayView(scratch, n));
        } else if (buffer.size() >= stream.limit) {
            // Past the limit: keep draining so the child never blocks, but keep nothing.
            char scratch[readChunk];
            n = ::read(stream.fd.get(), scratch, sizeof scratch);
            error = errno;
            if (n > 0)
                *stream.dropped += n;
        } else {
            const qsizetype old = buffer.size();
            buffer.resize(old + readChunk);
            n = ::read(stream.fd.get(), buffer.data() + old,
                       static_cast<std::size_t>(readChunk - tailPadding));
            error = errno;
            const qsizetype kept =
                std::min<qsizetype>(std::max<qsizetype>(n, 0), stream.limit - old);
            buffer.resize(old + kept);
            if (n > kept)
                *stream.dropped += n - kept;
        }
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
    if (m_killTimer)
        m_killTimer->stop();
    m_result.exitCode = *m_exitCode;
    m_done.resolve(std::move(m_result));
}
