/*
 * Finds executables and runs them as child processes with an environment built from this process's
 * own. locate checks each folder of a fixed list with isExecutableFile, then falls back to running
 * the user's login shell through run. run builds the child's environment with environmentBlock,
 * which swaps in a merged PATH and fixed values for the aws tool's pager and prompt variables. It
 * then hands that environment to a ProcessRun and awaits the Completion the process resolves,
 * cancelling the process if a stop is requested.
 */
#include "core/CLI.h"

#include "core/Completion.h"
#include "core/Error.h"
#include "core/ProcessRun.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace CLI {

const QStringList& searchPaths() {
    // A function-local static, so the home folder is read once, on the first call.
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
    // stat follows symbolic links, so a link to an executable regular file counts, while a
    // directory with the execute bit does not.
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

QCoro::Task<std::optional<QString>> locate(QString name) {
    QString shell = qEnvironmentVariable("SHELL");
    // The default applies only when SHELL is absent; a SHELL set to an empty value is kept as it
    // is.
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
        // A shell that cannot be started, or any other failure of the run, just means the tool was
        // not found.
        result = co_await run(shell, std::move(arguments));
    } catch (...) {
        co_return std::nullopt;
    }
    if (result.exitCode != 0)
        co_return std::nullopt;
    QString answer = result.stdoutString().trimmed();
    // A shell may print an alias or function definition rather than a path; this check rejects
    // anything that is not an executable file.
    if (!isExecutableFile(answer))
        co_return std::nullopt;
    co_return answer;
}

namespace {

// The inherited PATH without empty components, then the candidates it lacks, in order. Kept as
// bytes: a folder whose name is not valid in the locale's encoding must reach the child as it was.
QByteArray mergedPath(const QByteArray& inherited, const std::optional<QString>& adding) {
    // Empty components mean the current folder, so they are dropped: "/usr/bin::/bin" becomes
    // "/usr/bin" and "/bin".
    QList<QByteArray> components = inherited.split(':');
    components.removeAll(QByteArray());
    const auto append = [&components](const QString& directory) {
        const QByteArray encoded = QFile::encodeName(directory);
        // Folders already on PATH are not repeated, so an inherited "/usr/bin" keeps its place.
        if (!components.contains(encoded))
            components << encoded;
    };
    if (adding)
        append(*adding);
    for (const auto& candidate : searchPaths())
        append(candidate);
    return components.join(':');
}

} // namespace

// environment() as NAME=value byte strings, built straight from the process's own block: this
// runs for every child, so it avoids a detour through a map of decoded texts.
QList<QByteArray> environmentBlock(const std::optional<QString>& adding) {
    QList<QByteArray> block;
    QByteArray inheritedPath;
    for (char** variable = environ; *variable; ++variable) {
        const QByteArrayView entry(*variable);
        if (entry.startsWith("PATH=")) {
            inheritedPath = entry.sliced(5).toByteArray();
            continue;
        }
        // These are dropped here and set again below, so a user's own value never reaches the
        // child.
        if (entry.startsWith("AWS_PAGER=") || entry.startsWith("AWS_CLI_AUTO_PROMPT="))
            continue;
        block << entry.toByteArray();
    }
    block << "PATH=" + mergedPath(inheritedPath, adding);
    block << QByteArrayLiteral("AWS_PAGER=") << QByteArrayLiteral("AWS_CLI_AUTO_PROMPT=off");
    return block;
}

QMap<QString, QString> environment(const std::optional<QString>& adding) {
    QMap<QString, QString> result;
    for (const auto& entry : environmentBlock(adding)) {
        const qsizetype equals = entry.indexOf('=');
        // Entries with no "=" or with an empty name are skipped.
        if (equals > 0)
            result.insert(QString::fromLocal8Bit(entry.first(equals)),
                          QString::fromLocal8Bit(entry.sliced(equals + 1)));
    }
    return result;
}

QCoro::Task<CLIResult> run(QString executable, QStringList arguments, std::stop_token stop) {
    return run(std::move(executable), std::move(arguments), std::move(stop), {});
}

QCoro::Task<CLIResult> run(QString executable, QStringList arguments, std::stop_token stop,
                           OutputSink sink, int niceness) {
    // Checked before any environment is built or child spawned.
    if (stop.stop_requested())
        throw CancelledError();
    // The executable's own folder goes on PATH, so "/opt/aws/bin/aws" adds "/opt/aws/bin".
    auto block = environmentBlock(QFileInfo(executable).path());
    ProcessRun process(std::move(executable), std::move(arguments), std::move(block));
    process.setStdoutSink(std::move(sink));
    process.setNiceness(niceness);
    Completion<CLIResult> done;
    process.start(done);
    // Registered after start: a stop already requested calls cancel at once. Declared last, it is
    // destroyed first, so cancel never runs on a destroyed process.
    std::stop_callback onStop(stop, [&process] { process.cancel(); });
    co_return co_await done;
}

} // namespace CLI
