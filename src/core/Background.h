#pragma once

#include "core/Completion.h"

#include <QThreadPool>

#include <exception>
#include <type_traits>
#include <utility>

// Runs work on the shared thread pool and hands its result (or exception) back to the awaiting
// coroutine's thread. The work must not touch objects that live on that thread.
template <class F>
[[nodiscard]] auto runInBackground(F work) -> Completion<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    Completion<R> done;
    QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                done.resolve();
            } else {
                done.resolve(work());
            }
        } catch (...) {
            done.reject(std::current_exception());
        }
    });
    return done;
}
