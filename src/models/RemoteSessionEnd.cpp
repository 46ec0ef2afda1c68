#include "models/RemoteSessionEnd.h"

#include "core/CLI.h"
#include "core/DetachedProcess.h"

#include <QDateTime>
#include <QFileInfo>

void endRemoteSession(const AWSContext& aws, const QString& sessionId) {
    const QString executable = aws.runner.executable;
    const QStringList arguments =
        aws.args({QStringLiteral("ssm"), QStringLiteral("terminate-session"),
                  QStringLiteral("--session-id"), sessionId});
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // A failure shows only as its exit status in the history, and a run that cannot start
    // leaves no trace.
    DetachedProcess::start(executable, arguments,
                           CLI::environmentBlock(QFileInfo(executable).absolutePath()),
                           [runner = aws.runner, arguments, started](int exitCode) {
                               runner.log(arguments, started, exitCode);
                           });
}
