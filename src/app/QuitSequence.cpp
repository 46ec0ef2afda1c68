#include "app/QuitSequence.h"

#include "core/DetachedProcess.h"
#include "core/ProcessGroup.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>

#include <algorithm>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Two quiet polls in a row: the records that reaped children queue for the history are handed
// over in between.
constexpr int quietPollsNeeded = 2;

// The parent of pid, from /proc/pid/stat (the field after the name, which may hold anything).
pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.sliced(close + 1).simplified().split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toInt()) : -1;
}

} // namespace

QuitSequence::QuitSequence(std::function<void()> exit, Timing timing, QObject* parent)
    : QObject(parent), m_exit(std::move(exit)), m_timing(timing) {
    m_poll.setInterval(m_timing.poll);
    connect(&m_poll, &QTimer::timeout, this, &QuitSequence::poll);
    // A second signal while quitting (Ctrl+C again) ends what is left at once.
    connect(&m_signals, &TerminationSignals::received, this, [this] {
        if (m_running)
            hurry();
        else
            begin();
    });
    // The desktop session is ending: it may kill us soon after, so start at once.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { begin(); });
    // Every quit request (QCoreApplication::quit, the last window closing) reaches the
    // application object as a Quit event; it is held back until the sequence is done.
    QCoreApplication::instance()->installEventFilter(this);
}

QuitSequence::QuitSequence(QObject* parent)
    : QuitSequence([] { QCoreApplication::exit(0); }, Timing{}, parent) {}

QuitSequence::~QuitSequence() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool QuitSequence::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_done) {
        if (m_running || !m_confirm || m_confirm())
            begin();
        return true;
    }
    return false;
}

void QuitSequence::hurry() {
    if (m_done || !m_running)
        return;
    m_terminated = m_killed = m_hurried = true;
    signalChildren(childProcesses(), SIGKILL, true);
}

void QuitSequence::begin() {
    // Closing the last window asks to quit again; that is part of this quit.
    if (m_done || m_running)
        return;
    m_running = true;
    m_clock.start();
    // Shell windows end their sessions (terminate-session, SIGHUP to the terminal's group),
    // bucket windows cancel their transfers (removing partial downloads) and delete their
    // previews; the panel goes too.
    Q_EMIT closingWindows();
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    // The owner cancels the work that could run on for long (a command in the runner, a
    // sign-in waiting for the browser); terminate-session runs finish on their own, however
    // slowly, as the remote root shell stays open otherwise.
    Q_EMIT ending();
    m_poll.start();
    poll();
}

void QuitSequence::poll() {
    if (m_done)
        return;
    const std::vector<pid_t> children = childProcesses();
    const auto elapsed = std::chrono::milliseconds(m_clock.elapsed());
    // Runs that end a remote session are waited for but never signalled; after a hurry they
    // are left to finish on their own.
    const std::vector<pid_t> spared = DetachedProcess::unfinished();
    const bool onlySpared = std::all_of(children.begin(), children.end(), [&spared](pid_t pid) {
        return std::find(spared.begin(), spared.end(), pid) != spared.end();
    });
    if (children.empty()) {
        if (++m_quietPolls < quietPollsNeeded)
            return;
    } else {
        m_quietPolls = 0;
        if (elapsed < m_timing.giveUp && !(m_hurried && onlySpared)) {
            if (!m_terminated && elapsed >= m_timing.terminate) {
                m_terminated = true;
                signalChildren(children, SIGTERM, true);
            }
            if (!m_killed && elapsed >= m_timing.kill) {
                m_killed = true;
                signalChildren(children, SIGKILL, true);
            }
            return;
        }
    }
    m_done = true;
    m_poll.stop();
    Q_EMIT finished();
    if (m_exit)
        m_exit();
}

std::vector<pid_t> QuitSequence::childProcesses() {
    std::vector<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task) + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& field : list.readAll().simplified().split(' ')) {
            bool ok = false;
            const int pid = field.toInt(&ok);
            if (ok && pid > 0)
                children.push_back(static_cast<pid_t>(pid));
        }
    }
    // Iterator forms: clang 14 cannot use libstdc++ 12's ranges::unique.
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

void QuitSequence::signalChildren(const std::vector<pid_t>& children, int signal, bool groups) {
    const std::vector<pid_t> spared = DetachedProcess::unfinished();
    for (const pid_t pid : children) {
        if (std::find(spared.begin(), spared.end(), pid) != spared.end())
            continue;
        // Pinned by a pidfd and checked to still be ours, so a pid reaped and reused meanwhile
        // is never signalled.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            continue;
        if (parentOf(pid) == ::getpid()) {
            // A child leading its own group (a tool run, a shell's terminal) takes its group
            // with it.
            if (groups)
                ProcessGroup::signal(pid, pidfd, signal);
            else
                ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
        }
        ::close(pidfd);
    }
}
