#pragma once

#include "core/TaskHandle.h"

#include <algorithm>
#include <concepts>
#include <stop_token>
#include <utility>
#include <vector>

// Owns any number of fire-and-forget tasks; finished ones are dropped as new ones start, and
// everything still running is cancelled with the group.
class TaskGroup {
public:
    // Starts body(stopToken) at once; what it returns resolves when the body has ended.
    template <std::invocable<std::stop_token> Body>
    Completion<> start(Body&& body) {
        std::erase_if(m_tasks, [](const TaskHandle& task) { return !task.isRunning(); });
        m_tasks.push_back(TaskHandle::start(std::forward<Body>(body)));
        return m_tasks.back().finished();
    }

    void cancelAll() noexcept {
        for (TaskHandle& task : m_tasks)
            task.cancel();
    }

    [[nodiscard]] bool isEmpty() const noexcept {
        return std::ranges::none_of(m_tasks, &TaskHandle::isRunning);
    }

private:
    std::vector<TaskHandle> m_tasks;
};
