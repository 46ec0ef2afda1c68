#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <sys/wait.h>
#include <type_traits>
#include <utility>

namespace test {

// Drives the event loop until the task ends, then returns its value or rethrows its exception.
// Fails loudly instead of hanging when the task does not end in time.
template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    };
    Outcome outcome;
    auto drive = [](QCoro::Task<T> inner, Outcome* out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value = 0;
            } else {
                out->value.emplace(co_await std::move(inner));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto driver = drive(std::move(task), &outcome);
    const QDeadlineTimer deadline(timeout);
    // processEvents with a time limit drops WaitForMoreEvents and would spin a core that the
    // runs under test need; the timer wakes the blocking form to look at the deadline.
    QTimer wake;
    wake.start(50);
    while (!outcome.done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!outcome.done)
        throw std::runtime_error("task did not finish in time");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// Lets the runs a finished test left behind end. Destroying the state already stopped them; what
// remains is the event loop delivering their exits, without which their coroutines are never
// freed.
inline void drainRuns(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        siginfo_t info{};
        const bool childrenLeft = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
        if (!childrenLeft || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    // The exits resume their awaiting coroutines through posted events.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

} // namespace test
