#pragma once

#include <QFile>
#include <QString>

#include <sys/types.h>

namespace test {

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when it cannot be read.
inline char processState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ") ".
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : char(0);
}

} // namespace test
