#pragma once

#include <QByteArray>
#include <QtGlobal>

// Restores one environment variable, set or unset, when the test scope ends.
struct EnvironmentGuard {
    QByteArray name;
    bool wasSet;
    QByteArray value;

    explicit EnvironmentGuard(const char* variable)
        : name(variable), wasSet(qEnvironmentVariableIsSet(variable)), value(qgetenv(variable)) {}
    ~EnvironmentGuard() {
        if (wasSet)
            qputenv(name.constData(), value);
        else
            qunsetenv(name.constData());
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
};
