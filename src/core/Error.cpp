/*
 * Builds the user-facing text for the app's errors. Each subclass supplies description(), what()
 * caches it as UTF-8, and describe prefers description() over a library's what().
 */
#include "core/Error.h"

#include <cstring>
#include <utility>

// The text is kept in the mutable member so the returned pointer stays valid until the next call.
// If building it throws, a fixed literal keeps the function noexcept.
const char* Error::what() const noexcept {
    try {
        m_what = description().toStdString();
    } catch (...) {
        return "error";
    }
    return m_what.c_str();
}

QString CancelledError::description() const {
    return QStringLiteral("Cancelled.");
}

CLIError::CLIError(QString command, QString message)
    : command(std::move(command)), message(std::move(message)) {}

QString CLIError::description() const {
    return message.isEmpty() ? command + QStringLiteral(" failed") : message;
}

SystemError::SystemError(int code) noexcept : code(code) {}

QString SystemError::description() const {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString describe(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->description();
    return QString::fromLocal8Bit(error.what());
}
