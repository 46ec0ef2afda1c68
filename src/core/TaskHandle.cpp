/*
 * Implements TaskHandle. start builds a shared State and hands it to drive, which awaits the body,
 * then marks State done and resolves every Completion that finished() queued. The running drive
 * coroutine shares State through shared_ptr, so State outlives a cleared or destroyed handle.
 */
#include "core/TaskHandle.h"

#include <utility>

TaskHandle::TaskHandle(std::shared_ptr<State> state) noexcept : m_state(std::move(state)) {}

TaskHandle::TaskHandle(TaskHandle&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)) {}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
        // Before taking over another task, the handle requests a stop on the one it holds now.
        cancel();
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}

TaskHandle::~TaskHandle() {
    cancel();
}

bool TaskHandle::isCancelled() const noexcept {
    return m_state && m_state->stop.stop_requested();
}

void TaskHandle::cancel() noexcept {
    if (m_state)
        m_state->stop.request_stop();
}

void TaskHandle::clear() noexcept {
    cancel();
    m_state.reset();
}

Completion<> TaskHandle::finished() const {
    Completion<> completion;
    if (!m_state || m_state->done)
        completion.resolve();
    else
        m_state->waiters.push_back(completion);
    return completion;
}

QCoro::Task<> TaskHandle::awaitFinished(Completion<> finished) {
    co_await finished;
}

QCoro::Task<> TaskHandle::drive(std::shared_ptr<State> state, QCoro::Task<> body) {
    try {
        co_await std::move(body);
    } catch (...) {
        // The body owns its error reporting; nothing useful can be done with a stray one.
    }
    // done is set before the waiters resolve, so a later finished() call resolves at once instead
    // of queuing.
    state->done = true;
    for (auto& waiter : std::exchange(state->waiters, {}))
        waiter.resolve();
}
