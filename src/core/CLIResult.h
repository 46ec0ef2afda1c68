#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The outcome of one child process. (The byte buffers cannot be called stdout/stderr: those
// are macros of <cstdio>.)
struct CLIResult {
    // Exit status, 128 + signal number for a signal, or -1 when the status could not be read.
    std::int32_t exitCode = -1;
    QByteArray stdoutBytes;
    QByteArray stderrBytes;

    // UTF-8 views; invalid sequences become U+FFFD.
    [[nodiscard]] QString stdoutString() const;
    [[nodiscard]] QString stderrString() const;
};
