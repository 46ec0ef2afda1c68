#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every error the app raises; views show description().
class Error : public std::exception {
public:
    [[nodiscard]] virtual QString description() const = 0;
    [[nodiscard]] const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// What the user is told about any failure: our own errors' description, else the library's text.
[[nodiscard]] QString describe(const std::exception& error);

// Thrown where a cancelled task gives up instead of producing a result.
class CancelledError final : public Error {
public:
    [[nodiscard]] QString description() const override;
};

// A failure of the process layer or of a tool run.
class CLIError final : public Error {
public:
    CLIError(QString command, QString message);

    QString command;
    QString message;
    int exitCode = -1; // the tool's status when it ran and failed

    // The tool's own message, or "<command> failed" when it said nothing.
    [[nodiscard]] QString description() const override;
};

// An operating-system failure carrying errno.
class SystemError final : public Error {
public:
    explicit SystemError(int code) noexcept;

    int code;

    [[nodiscard]] QString description() const override;
};
