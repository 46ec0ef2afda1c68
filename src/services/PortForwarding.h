#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a tunnel leads: a port of an instance managed by Session Manager, or a port of a host
// behind it (a database endpoint in its network).
struct TunnelTarget {
    QString instanceId;
    std::optional<QString> remoteHost;
    int remotePort = 0;

    friend bool operator==(const TunnelTarget&, const TunnelTarget&) = default;
};

// What a database client needs besides the address: the engine and the login it was made with.
struct DatabaseLogin {
    QString engine; // as RDS names it: "postgres", "aurora-mysql", "sqlserver-ex"...
    QString user;   // the master user
    QString name;   // the initial database, when there is one

    friend bool operator==(const DatabaseLogin&, const DatabaseLogin&) = default;
};

// The fixed parts of a Session Manager port forward.
namespace PortForwarding {

// AWS-StartPortForwardingSession for the instance's own port, or
// AWS-StartPortForwardingSessionToRemoteHost for a host behind it.
[[nodiscard]] QString documentName(const TunnelTarget& target);

// The document's parameters as compact JSON: every value a one-element list of text.
[[nodiscard]] QString parameters(const TunnelTarget& target, int localPort);

// "ssm", "start-session" with target, document and parameters, then profile and region. No
// output option: the tool prints the plug-in's lines, not JSON.
[[nodiscard]] QStringList startArguments(const TunnelTarget& target, int localPort,
                                         const QString& profile, const QString& region);

// The command line of the engine's usual client for the tunnel's local port, every name quoted
// for a shell; none for an engine without a known client.
[[nodiscard]] std::optional<QString> clientLine(const DatabaseLogin& login, int localPort);

// Whether the plug-in has said it listens: "Waiting for connections..." after the port line.
[[nodiscard]] bool isListening(const QString& output);

// Whether the tool's message says the profile's credentials have ended, so that only signing
// in again helps.
[[nodiscard]] bool credentialsExpired(const QString& message);

// Whether the message says the tool found no session-manager-plugin to run.
[[nodiscard]] bool pluginMissing(const QString& message);

// Whether the message says what no retry can mend: the instance cannot take sessions any more
// (stopped, terminated, no longer managed), access is denied, the port is taken, the plug-in
// is missing or the profile is gone from the AWS files.
[[nodiscard]] bool isPermanent(const QString& message);

} // namespace PortForwarding
