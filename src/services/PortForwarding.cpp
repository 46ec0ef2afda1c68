#include "services/PortForwarding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace PortForwarding {

QString documentName(const TunnelTarget& target) {
    return target.remoteHost ? QStringLiteral("AWS-StartPortForwardingSessionToRemoteHost")
                             : QStringLiteral("AWS-StartPortForwardingSession");
}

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

bool isListening(const QString& output) {
    return output.contains(u"Waiting for connections");
}

bool credentialsExpired(const QString& message) {
    for (const char* phrase : {"ExpiredToken", "Token has expired", "token has expired",
                               "session associated with this "
                               "profile has expired",
                               "Error loading SSO Token", "Error when retrieving token from sso"})
        if (message.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool isPermanent(const QString& message) {
    for (const char* phrase : {"TargetNotConnected", "InvalidTarget", "AccessDenied",
                               "InvalidParameters", "InvalidDocument", "address already in use",
                               "SessionManagerPlugin is not found", "could not be found"})
        if (message.contains(QLatin1String(phrase)))
            return true;
    return false;
}

} // namespace PortForwarding
