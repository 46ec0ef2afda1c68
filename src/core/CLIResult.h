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
    // What a run may keep of each stream; beyond that output is read (so the child never blocks)
    // and counted but dropped, so a tool printing without end cannot exhaust memory. The largest
    // JSON answers the app asks for are tens of megabytes; an error message is a few lines.
    static constexpr qsizetype stdoutLimit = 64 * 1024 * 1024;
    static constexpr qsizetype stderrLimit = 4 * 1024 * 1024;
    // Bytes that came after the limit and were not kept; 0 when the stream is complete.
    qint64 stdoutDropped = 0;
    qint64 stderrDropped = 0;

    // UTF-8 views; invalid sequences become U+FFFD.
    [[nodiscard]] QString stdoutString() const;
    [[nodiscard]] QString stderrString() const;
};
