#include "models/RemoteSessionEnd.h"

#include "core/CLI.h"
#include "core/DetachedProcess.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

QList<QByteArray> environmentBlock(const std::optional<QString>& adding) {
    QList<QByteArray> block;
    const QMap<QString, QString> environment = CLI::environment(adding);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        block << (it.key() + u'=' + it.value()).toLocal8Bit();
    return block;
}

} // namespace

void endRemoteSession(const AWSContext& aws, const QString& sessionId) {
    const QString executable = aws.runner.executable;
    const QStringList arguments =
        aws.args({QStringLiteral("ssm"), QStringLiteral("terminate-session"),
                  QStringLiteral("--session-id"), sessionId});
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // A failure shows only as its exit status in the history, and a run that cannot start
    // leaves no trace.
    DetachedProcess::start(executable, arguments,
                           environmentBlock(QFileInfo(executable).absolutePath()),
                           [runner = aws.runner, arguments, started](int exitCode) {
                               runner.log(arguments, started, exitCode);
                           });
}
