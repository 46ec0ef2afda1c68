/*
 * Finds local TCP ports for forwarding and explains why a chosen one cannot be used. isFree()
 * tests a port by binding a loopback IPv4 socket to it, and offer() and problem() build on that
 * test. When a port is taken, holder() reads the kernel's TCP tables under /proc to find the
 * inodes of sockets listening on it. It then searches the descriptors of every readable process
 * for one of those sockets to name the program.
 */
#include "core/LocalPorts.h"

#include "core/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The st column is hexadecimal and 0A is the listening state, so connected or closing sockets on
// the same port are ignored.
constexpr QByteArrayView listenState = "0A";

// The trimmed fields of one table line.
QList<QByteArrayView> fields(QByteArrayView line) {
    QList<QByteArrayView> result;
    qsizetype at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const qsizetype start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        // Runs of blanks yield no empty fields, so column positions stay fixed despite the
        // padding.
        if (at > start)
            result << line.sliced(start, at - start);
    }
    return result;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // /proc files report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace LocalPorts {

bool isFree(int port) noexcept {
    // Out-of-range ports count as taken, and so does a failure to create the socket.
    if (port < 1 || port > last)
        return false;
    const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isValid())
        return false;
    // A listener may reuse a port whose old connections linger in TIME_WAIT; so may we.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Success means nothing holds the port on loopback IPv4 at this moment. The test socket is not
    // handed back, so another program may take the port before it is used.
    return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::optional<int> offer(int remote) {
    // The remote port number is reused locally when it is unprivileged and free. Otherwise the
    // first free port from fallbackStart upward is offered, or none when all are taken.
    if (remote >= firstUnprivileged && remote <= last && isFree(remote))
        return remote;
    for (int port = fallbackStart; port <= last; ++port)
        if (isFree(port))
            return port;
    return std::nullopt;
}

QList<quint64> listeningInodes(QByteArrayView table, int port) {
    QList<quint64> inodes;
    qsizetype start = 0;
    bool header = true;
    while (start < table.size()) {
        qsizetype end = table.indexOf('\n', start);
        if (end < 0)
            end = table.size();
        const QByteArrayView line = table.sliced(start, end - start);
        start = end + 1;
        // std::exchange yields true only on the first pass, which skips the table's header line.
        if (std::exchange(header, false))
            continue;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArrayView> parts = fields(line);
        if (parts.size() < 10 || parts[3] != listenState)
            continue;
        const qsizetype colon = parts[1].lastIndexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        // The local address ends in a hexadecimal port after the last colon: 0100007F:1F90 gives
        // 8080.
        const int localPort = parts[1].sliced(colon + 1).toInt(&ok, 16);
        if (!ok || localPort != port)
            continue;
        const quint64 inode = parts[9].toULongLong(&ok);
        // An inode of 0 cannot be matched to any descriptor, so it is dropped.
        if (ok && inode != 0)
            inodes << inode;
    }
    return inodes;
}

std::optional<QString> holder(int port) {
    QList<quint64> inodes = listeningInodes(readAll(QStringLiteral("/proc/net/tcp")), port);
    // IPv6 listeners appear only in tcp6, so both tables are searched.
    inodes << listeningInodes(readAll(QStringLiteral("/proc/net/tcp6")), port);
    if (inodes.isEmpty())
        return std::nullopt;
    QStringList links;
    for (const quint64 inode : std::as_const(inodes))
        links << QStringLiteral("socket:[%1]").arg(inode);
    // Only processes whose descriptors we may read can be named.
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        // Only numeric entries are processes; others such as self or net are skipped.
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // QDir::System is needed to list socket descriptors, whose links have no real target.
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            // symLinkTarget returns a path ending in the socket:[inode] text, so only the part
            // after the last slash is compared. The first matching descriptor names the holder.
            if (!links.contains(QFile::symLinkTarget(fds.filePath(fd)).section(u'/', -1)))
                continue;
            const QString name =
                QString::fromUtf8(readAll(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
            return QStringLiteral("%1 (process %2)")
                .arg(name.isEmpty() ? QStringLiteral("a program") : name, pid);
        }
    }
    return std::nullopt;
}

std::optional<QString> problem(int port) {
    if (port < 1 || port > last)
        return QStringLiteral("Choose a port from %1 to %2.").arg(firstUnprivileged).arg(last);
    if (port < firstUnprivileged)
        return QStringLiteral("Ports below %1 need administrator rights; choose one from %1 to %2.")
            .arg(firstUnprivileged)
            .arg(last);
    if (isFree(port))
        return std::nullopt;
    if (const std::optional<QString> program = holder(port))
        return QStringLiteral("Port %1 is in use by %2.").arg(port).arg(*program);
    // Reached when bind fails but no readable process was matched, such as one owned by another
    // user.
    return QStringLiteral("Port %1 is in use by another program.").arg(port);
}

} // namespace LocalPorts
