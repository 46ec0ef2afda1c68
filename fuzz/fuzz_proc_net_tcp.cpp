// The socket tables of /proc/net/tcp and tcp6, read to name the program holding a port.
#include "FuzzCheck.h"
#include "core/LocalPorts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray table = fuzzBytes(data, size);
    for (const int port : {0, 22, 5432, 65535}) {
        const QList<quint64> inodes = LocalPorts::listeningInodes(table, port);
        // Each inode is a number written in a line of the table, and never 0 (no socket).
        FUZZ_CHECK(inodes.size() <= table.count('\n') + 1, QString::fromLatin1(table));
        for (const quint64 inode : inodes)
            FUZZ_CHECK(inode != 0 && table.contains(QByteArray::number(inode)),
                       QString::fromLatin1(table));
    }
    return 0;
}
