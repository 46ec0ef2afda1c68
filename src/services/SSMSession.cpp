/*
 * Assembles the fixed `aws ssm start-session` command line and reads the session id back from the
 * plug-in's output. startArguments joins the target, profile and region with the
 * interactive-command document and the JSON that parameters() wraps around remoteCommand().
 * sessionId() is applied to the terminal text collected so far.
 */
#include "services/SSMSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace SSMSession {

// The shell takes the working-directory label of the first container docker lists with that label;
// when there is none, "${d:-$HOME}" falls back to the root shell's home, and a failing cd is
// silenced so the shell still starts.
QString remoteCommand() {
    return QStringLiteral(
        R"(sudo -i bash -c 'd=$(docker ps --filter label=com.docker.compose.project.working_dir )"
        R"(--format "{{.Label \"com.docker.compose.project.working_dir\"}}" 2>/dev/null | )"
        R"(head -n 1); cd "${d:-$HOME}" 2>/dev/null; exec bash -il')");
}

QString documentName() {
    return QStringLiteral("AWS-StartInteractiveCommand");
}

QStringList startArguments(const QString& instanceId, const QString& profile,
                           const QString& region) {
    return {
        QStringLiteral("ssm"),
        QStringLiteral("start-session"),
        QStringLiteral("--target"),
        instanceId,
        QStringLiteral("--profile"),
        profile,
        QStringLiteral("--region"),
        region,
        QStringLiteral("--document-name"),
        documentName(),
        QStringLiteral("--parameters"),
        parameters(remoteCommand()),
    };
}

QString parameters(const QString& command) {
    const QJsonObject object{{QStringLiteral("command"), QJsonArray{command}}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<QString> sessionId(const QString& output) {
    // Unicode rules, so no kind of space can end up inside an id.
    static const QRegularExpression pattern(
        QStringLiteral("Starting session with SessionId: (\\S+)[\\r\\n]"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Only the first matching line in output counts, so text gathered after it cannot change the
    // id.
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace SSMSession
