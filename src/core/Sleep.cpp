/*
 * Suspends the awaiting coroutine for a duration. A single-shot precise QTimer resolves a
 * Completion, while a stop callback rejects it with CancelledError; an already stopped token
 * throws before the timer starts. The timer and the callback live in the coroutine frame until it
 * resumes.
 */
#include "core/Sleep.h"

#include "core/Completion.h"
#include "core/Error.h"

#include <QTimer>

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested())
        throw CancelledError();
    Completion<> done;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [done]() mutable { done.resolve(); });
    std::stop_callback onStop(
        stop, [done]() mutable { done.reject(std::make_exception_ptr(CancelledError())); });
    timer.start(duration);
    co_await done;
}
