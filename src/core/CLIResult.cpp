/*
 * Decodes the captured output buffers as UTF-8 text on demand.
 */
#include "core/CLIResult.h"

QString CLIResult::stdoutString() const {
    return QString::fromUtf8(stdoutBytes);
}

QString CLIResult::stderrString() const {
    return QString::fromUtf8(stderrBytes);
}
