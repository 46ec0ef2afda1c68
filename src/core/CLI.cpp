#include "core/CLI.h"

#include "core/Completion.h"
#include "core/Error.h"
#include "core/ProcessRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

namespace CLI {

const QStringList& searchPaths() {
    static const QStringList paths{
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/sbin"),
        QDir::homePath() + QStringLiteral("/.local/bin"),
        QStringLiteral("/usr/local/sessionmanagerplugin/bin"),
    };
    return paths;
}

bool isExecutableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

QCoro::Task<std::optional<QString>> locate(QString name) {
    QString shell = qEnvironmentVariable("SHELL");
    if (!qEnvironmentVariableIsSet("SHELL"))
        shell = QStringLiteral("/bin/zsh");
    return locate(std::move(name), searchPaths(), std::move(shell));
}

QCoro::Task<std::optional<QString>> locate(QString name, QStringList directories, QString shell) {
    for (const auto& directory : directories) {
        QString candidate = directory + u'/' + name;
        if (isExecutableFile(candidate))
            co_return candidate;
    }
    // The tool may live on a path only the user's shell start-up files set up.
    QStringList arguments{QStringLiteral("-lc"), QStringLiteral("command -v ") + name};
    CLIResult result;
    try {
        result = co_await run(shell, std::move(arguments));
    } catch (...) {
        co_return std::nullopt;
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    QString answer = result.stdoutString().trimmed();
    if (!isExecutableFile(answer))
        co_return std::nullopt;
    co_return answer;
}

QMap<QString, QString> environment(const std::optional<QString>& adding) {
    const auto inherited = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> result;
    for (const auto& name : inherited.keys())
        result.insert(name, inherited.value(name));

    QStringList components =
        result.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    QStringList candidates;
    if (adding)
        candidates << *adding;
    candidates << searchPaths();
    for (const auto& candidate : candidates)
        if (!components.contains(candidate))
            components << candidate;
    result.insert(QStringLiteral("PATH"), components.join(u':'));
    result.insert(QStringLiteral("AWS_PAGER"), QString());
    result.insert(QStringLiteral("AWS_CLI_AUTO_PROMPT"), QStringLiteral("off"));
    return result;
}

QCoro::Task<CLIResult> run(QString executable, QStringList arguments, std::stop_token stop) {
    if (stop.stop_requested())
        throw CancelledError();
    const auto variables = environment(QFileInfo(executable).path());
    QList<QByteArray> environmentList;
    environmentList.reserve(variables.size());
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environmentList << (it.key() + u'=' + it.value()).toLocal8Bit();

    ProcessRun process(std::move(executable), std::move(arguments), std::move(environmentList));
    Completion<CLIResult> done;
    process.start(done);
    std::stop_callback onStop(stop, [&process] { process.cancel(); });
    co_return co_await done;
}

} // namespace CLI
