#pragma once

#include "core/JSONDecoder.h"
#include "core/Runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <stop_token>

// A runner bound to one profile and region; every adapter speaks to the tool through one.
struct AWSContext {
    Runner runner;
    QString profile;
    QString region;

    // The arguments followed by the account and output options.
    [[nodiscard]] QStringList args(QStringList arguments) const {
        arguments << QStringLiteral("--profile") << profile << QStringLiteral("--region") << region
                  << QStringLiteral("--output") << QStringLiteral("json");
        return arguments;
    }

    // Runs the tool for this account and decodes its answer as T.
    template <class T>
    [[nodiscard]] QCoro::Task<T> decode(QStringList arguments, std::stop_token stop = {}) const {
        return decodeRun<T>(*this, std::move(arguments), std::move(stop));
    }

private:
    template <class T>
    static QCoro::Task<T> decodeRun(AWSContext context, QStringList arguments,
                                    std::stop_token stop) {
        const CLIResult result =
            co_await context.runner.check(context.args(std::move(arguments)), std::move(stop));
        co_return JSON::decode<T>(result.stdoutBytes);
    }
};
