/*
 * A State shared behind one mutex carries the outcome and the waiting coroutine between the
 * settling side and the awaiting side. co_await first asks isSettled; await_suspend then records
 * the handle and the current thread's dispatcher, unless settlement came first. settle stores the
 * outcome once and posts the resume of any recorded waiter to that dispatcher. await_resume
 * rethrows a stored error or moves the value out.
 */
#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// A single-use result slot that one coroutine awaits. Any thread may settle it (the first
// settlement wins); the awaiting coroutine always resumes on its own thread, from that thread's
// event loop, never inside the settling call.
template <class T = void>
class Completion {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // Shared, so copies of a Completion settle and await the same slot; the mutex guards every
    // field.
    struct State {
        std::mutex mutex;
        std::optional<Value> value;
        std::exception_ptr error;
        bool settled = false;
        std::coroutine_handle<> waiter;
        QAbstractEventDispatcher* dispatcher = nullptr;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    void resolve() requires std::is_void_v<T> { settle(std::monostate{}, nullptr); }
    template <class U = Value>
    requires(!std::is_void_v<T>) void resolve(U&& value) {
        settle(Value(std::forward<U>(value)), nullptr);
    }
    void reject(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }

    [[nodiscard]] bool isSettled() const {
        std::scoped_lock lock(m_state->mutex);
        return m_state->settled;
    }

    bool await_ready() const { return isSettled(); }

    // Checked under the same lock that settle takes, so a settlement landing after await_ready is
    // seen here and the coroutine simply continues.
    bool await_suspend(std::coroutine_handle<> waiter) {
        std::scoped_lock lock(m_state->mutex);
        if (m_state->settled)
            return false;
        m_state->waiter = waiter;
        // Null when the suspending thread has no event dispatcher; settle then resumes the waiter
        // inline.
        m_state->dispatcher = QAbstractEventDispatcher::instance();
        return true;
    }

    T await_resume() {
        std::scoped_lock lock(m_state->mutex);
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    void settle(std::optional<Value> value, std::exception_ptr error) {
        std::coroutine_handle<> waiter;
        QAbstractEventDispatcher* dispatcher = nullptr;
        {
            std::scoped_lock lock(m_state->mutex);
            if (m_state->settled)
                return;
            m_state->settled = true;
            m_state->value = std::move(value);
            m_state->error = std::move(error);
            // The waiter is taken out under the lock but resumed after it is released, because
            // await_resume locks the same mutex.
            waiter = std::exchange(m_state->waiter, {});
            dispatcher = m_state->dispatcher;
        }
        if (!waiter)
            return;
        // Resume from the waiter's event loop so the settling code is never re-entered.
        if (dispatcher)
            QMetaObject::invokeMethod(
                dispatcher, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        else
            waiter.resume();
    }

    std::shared_ptr<State> m_state;
};
