#pragma once

#include "core/Completion.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <memory>
#include <stop_token>
#include <vector>

// Owns one running coroutine and its stop source. Several callers may await its end; awaiting a
// finished handle returns at once. Releasing the handle (clear, reassignment, destruction)
// requests a stop, so work never outlives the object that started it. Used on one thread.
class TaskHandle {
public:
    TaskHandle() noexcept = default;
    TaskHandle(TaskHandle&& other) noexcept;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle();

    // Starts body(stopToken) at once. The body should turn its own failures into state; anything
    // it still throws is dropped here rather than lost inside an unawaited task.
    template <std::invocable<std::stop_token> Body>
    [[nodiscard]] static TaskHandle start(Body&& body) {
        TaskHandle handle(std::make_shared<State>());
        drive(handle.m_state, std::forward<Body>(body)(handle.m_state->stop.get_token()));
        return handle;
    }

    // Present: started and not cleared (it may have finished).
    [[nodiscard]] explicit operator bool() const noexcept { return m_state != nullptr; }
    [[nodiscard]] bool isRunning() const noexcept { return m_state && !m_state->done; }
    [[nodiscard]] bool isCancelled() const noexcept;

    void cancel() noexcept;
    void clear() noexcept;

    // Resolves when the body has ended (at once when absent or already ended).
    [[nodiscard]] Completion<> finished() const;

    // A task that ends when the body has ended, for APIs that hand out QCoro tasks.
    [[nodiscard]] static QCoro::Task<> awaitFinished(Completion<> finished);

private:
    struct State {
        std::stop_source stop;
        bool done = false;
        std::vector<Completion<>> waiters;
    };

    explicit TaskHandle(std::shared_ptr<State> state) noexcept;
    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<> body);

    std::shared_ptr<State> m_state;
};
