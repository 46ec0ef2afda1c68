#pragma once

#include "core/Completion.h"
#include "models/TerminalSession.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Plug-in lookups that the test answers by hand, in any order.
struct ManualLookups {
    std::vector<Completion<std::optional<QString>>> pending;
    QStringList names;

    // Must outlive every session that uses it.
    TerminalSession::Locate locate() {
        return [this](QString name) {
            names << name;
            pending.emplace_back();
            return wait(pending.back());
        };
    }

    void answer(std::size_t index, std::optional<QString> path) {
        pending.at(index).resolve(std::move(path));
    }

    static QCoro::Task<std::optional<QString>> wait(Completion<std::optional<QString>> answer) {
        co_return co_await answer;
    }
};
