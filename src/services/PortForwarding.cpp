/*
 * Builds the pieces of a Session Manager port forward as plain values, without running any process
 * or keeping state. startArguments assembles the tool's argument list from documentName and
 * parameters, and clientLine offers a database client command for the chosen local port. The
 * remaining predicates sort the tool's printed text into listening, expired credentials, a missing
 * plug-in or a permanent failure.
 */
#include "services/PortForwarding.h"

#include "core/ShellSplit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace PortForwarding {

QString documentName(const TunnelTarget& target) {
    return target.remoteHost ? QStringLiteral("AWS-StartPortForwardingSessionToRemoteHost")
                             : QStringLiteral("AWS-StartPortForwardingSession");
}

// For target port 5432, local port 15432 and host db.internal this gives
// {"host":["db.internal"],"localPortNumber":["15432"],"portNumber":["5432"]}. Without a remote
// host the host key is left out, matching the document that documentName picks.
QString parameters(const TunnelTarget& target, int localPort) {
    QJsonObject object{
        {QStringLiteral("portNumber"), QJsonArray{QString::number(target.remotePort)}},
        {QStringLiteral("localPortNumber"), QJsonArray{QString::number(localPort)}}};
    if (target.remoteHost)
        object.insert(QStringLiteral("host"), QJsonArray{*target.remoteHost});
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList startArguments(const TunnelTarget& target, int localPort, const QString& profile,
                           const QString& region) {
    return {QStringLiteral("ssm"),
            QStringLiteral("start-session"),
            QStringLiteral("--target"),
            target.instanceId,
            QStringLiteral("--document-name"),
            documentName(target),
            QStringLiteral("--parameters"),
            parameters(target, localPort),
            QStringLiteral("--profile"),
            profile,
            QStringLiteral("--region"),
            region};
}

std::optional<QString> clientLine(const DatabaseLogin& login, int localPort) {
    const QString port = QString::number(localPort);
    const QString user = shellWord(login.user);
    // The database name carries its own leading space, so an empty name adds nothing after the
    // user, and in the mysql line the -p stays bare, followed either by nothing or by a space and
    // the name.
    const QString name = login.name.isEmpty() ? QString() : u' ' + shellWord(login.name);
    const QString& engine = login.engine;
    if (engine.contains(u"postgres"))
        return QStringLiteral("psql -h localhost -p %1 -U %2%3").arg(port, user, name);
    // "localhost" would make the client look for a local socket instead.
    if (engine.contains(u"mysql") || engine == u"mariadb" || engine == u"aurora")
        return QStringLiteral("mysql -h 127.0.0.1 -P %1 -u %2 -p%3").arg(port, user, name);
    // SQL Server takes host and port as one comma-joined server value and is given no database
    // name.
    if (engine.startsWith(u"sqlserver"))
        return QStringLiteral("sqlcmd -S 127.0.0.1,%1 -U %2").arg(port, user);
    // When no database name is set, the service part of the connect string falls back to ORCL.
    if (engine.startsWith(u"oracle"))
        return QStringLiteral("sqlplus %1@//localhost:%2/%3")
            .arg(user, port, login.name.isEmpty() ? QStringLiteral("ORCL") : shellWord(login.name));
    return std::nullopt;
}

bool isListening(const QString& output) {
    return output.contains(u"Waiting for connections");
}

bool credentialsExpired(const QString& message) {
    // The two adjacent literals join into one phrase. A match of any phrase anywhere in the
    // message counts, with case as written.
    for (const char* phrase : {"ExpiredToken", "Token has expired", "token has expired",
                               "session associated with this "
                               "profile has expired",
                               "Error loading SSO Token", "Error when retrieving token from sso"})
        if (message.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool pluginMissing(const QString& message) {
    return message.contains(u"SessionManagerPlugin is not found");
}

// The plug-in phrase is listed here too, so every message that pluginMissing accepts is also
// permanent.
bool isPermanent(const QString& message) {
    for (const char* phrase : {"TargetNotConnected", "InvalidTarget", "AccessDenied",
                               "InvalidParameters", "InvalidDocument", "address already in use",
                               "SessionManagerPlugin is not found", "could not be found"})
        if (message.contains(QLatin1String(phrase)))
            return true;
    return false;
}

} // namespace PortForwarding
