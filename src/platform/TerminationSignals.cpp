/*
 * Routes the handled signals through a non-blocking self-pipe. The constructor claims the one
 * global pipe slot with a compare-and-swap, and only the winner installs handlers. It keeps each
 * replaced action so the destructor can restore them before releasing the slot. The handler writes
 * one byte per signal. The notifier on the read end calls drain, which empties the pipe and emits
 * received once per byte.
 */
#include "platform/TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but a global; this one only names the pipe to write to
// (-1 when no instance is listening).
std::atomic<int> signalPipe{-1};

extern "C" void onTerminationSignal(int signal) {
    // write may change errno, and the code the signal interrupted may be in the middle of reading
    // it.
    const int savedErrno = errno;
    const int fd = signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a pending wake-up; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : TerminationSignals({SIGTERM, SIGINT, SIGHUP}, parent) {}

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers, QObject* parent)
    : QObject(parent) {
    int ends[2] = {-1, -1};
    // Non-blocking on both ends: the handler's write fails rather than blocks when the pipe is
    // full, and drain's read stops on an empty pipe.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_read.reset(ends[0]);
    m_write.reset(ends[1]);
    int expected = -1;
    // Losing this race leaves m_notifier null, so isActive() is false and the first instance's
    // handlers stay untouched.
    if (!signalPipe.compare_exchange_strong(expected, m_write.get()))
        return; // another instance listens already
    m_notifier = std::make_unique<QSocketNotifier>(m_read.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::drain);
    for (const int signal : numbers) {
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous {};
        if (::sigaction(signal, &action, &previous) == 0)
            m_previous.emplace_back(signal, previous);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const auto& [signal, previous] : m_previous)
        ::sigaction(signal, &previous, nullptr);
    if (m_notifier) {
        int mine = m_write.get();
        // Clears the slot only if it still names this instance's write end.
        signalPipe.compare_exchange_strong(mine, -1);
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(m_read.get(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(bytes[i]);
    }
}
