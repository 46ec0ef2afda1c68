#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstddef>
#include <malloc.h>
#include <unistd.h>

namespace bench {

// Bytes the allocator has handed out, small blocks and mapped ones.
inline size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The process's resident set, from /proc.
inline size_t residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toULongLong() * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace bench
