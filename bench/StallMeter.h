#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

// Ticks the calling thread's event loop every millisecond; the widest gap between two ticks is
// its longest stall. The thread's own processor time in each gap tells work on it from the
// machine running others.
class StallMeter {
public:
    StallMeter() {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(1);
        QObject::connect(&m_ticks, &QTimer::timeout, &m_ticks, [this] { tick(); });
    }

    void start() {
        m_clock.start();
        m_lastTick = 0;
        m_lastBusy = threadTime();
        m_ticks.start();
    }
    void stop() { m_ticks.stop(); }

    [[nodiscard]] double elapsedSeconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    [[nodiscard]] double longestStallMs() const { return double(m_longestStall) / 1e6; }
    [[nodiscard]] double longestBusyMs() const { return double(m_longestBusy) / 1e6; }

private:
    // Processor time of the calling thread, in nanoseconds.
    static qint64 threadTime() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestStall = std::max(m_longestStall, now - m_lastTick);
        m_lastTick = now;
        const qint64 busy = threadTime();
        m_longestBusy = std::max(m_longestBusy, busy - m_lastBusy);
        m_lastBusy = busy;
    }

    QTimer m_ticks;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longestBusy = 0;
};
