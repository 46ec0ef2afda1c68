#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Ports on the loopback for tunnels: which are free, which to offer, and who holds one.
namespace LocalPorts {

constexpr int firstUnprivileged = 1024;
constexpr int fallbackStart = 10000; // offered when the remote port itself is taken
constexpr int last = 65535;

// Whether a listener could bind port on 127.0.0.1 now.
[[nodiscard]] bool isFree(int port) noexcept;

// remote when it is unprivileged and free, else the first free port from 10000; none when
// every one is taken.
[[nodiscard]] std::optional<int> offer(int remote);

// The inodes of sockets listening on port in a /proc/net/tcp or /proc/net/tcp6 table.
[[nodiscard]] QList<quint64> listeningInodes(QByteArrayView table, int port);

// The program listening on port, as "postgres (process 812)", when /proc tells.
[[nodiscard]] std::optional<QString> holder(int port);

// Why port cannot carry a tunnel: out of range, privileged, or taken (naming its holder when
// known); none when it can.
[[nodiscard]] std::optional<QString> problem(int port);

} // namespace LocalPorts
