/*
 * Exercises CLI::run, which starts a program from an argument list without a shell, collects
 * stdout and stderr as capped byte buffers, and reports the exit status, with death by signal n
 * reported as 128+n. It also covers CLI::environment, which builds the child's PATH and tool
 * settings, and CLI::locate, which looks for a tool in given directories and then asks a login
 * shell. Cancellation goes through a std::stop_token: a stop before start throws CancelledError,
 * and a stop during a run sends SIGTERM and then SIGKILL. Several tests check, through Linux's
 * /proc, that no child or descriptor outlives a run.
 */
#include "core/CLI.h"
#include "core/Error.h"
#include "support/AwaitTask.h"
#include "support/EnvironmentGuard.h"
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString shell = QStringLiteral("/bin/sh");

// The script is a single argument after -c, so sh sees it exactly as written; a
// default-constructed token has no stop state and never requests a stop.
QCoro::Task<CLIResult> runShell(QString script, std::stop_token stop = {}) {
    return CLI::run(shell, {QStringLiteral("-c"), std::move(script)}, std::move(stop));
}

// Counts this process's open descriptors from the entries of /proc/self/fd, so it depends on a
// Linux-style /proc.
int openDescriptorCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                .size());
}

// WNOWAIT leaves any exited child unreaped and WNOHANG keeps the call from blocking, so the probe
// changes nothing and a leftover zombie still counts as a child.
bool hasChildren() {
    siginfo_t info{};
    // ECHILD: no child of ours exists at all, neither running nor a zombie.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Writes an owner-only executable shell script; a failed QVERIFY leaves this helper early, but the
// failure is still reported for the calling test.
void writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class TestCLI final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exit codes follow the shell's convention: 137 is 128 plus SIGKILL (9), for a shell that
    // killed itself.
    void runCollectsOutputAndStatus_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("silent success")
            << QStringLiteral("exit 0") << 0 << QByteArray() << QByteArray();
        QTest::newRow("both streams, exit 3")
            << QStringLiteral("printf 'to out'; printf 'to err' >&2; exit 3") << 3
            << QByteArray("to out") << QByteArray("to err");
        QTest::newRow("killed by SIGKILL")
            << QStringLiteral("printf x; kill -KILL $$") << 137 << QByteArray("x") << QByteArray();
        QTest::newRow("invalid UTF-8 kept raw")
            << QStringLiteral("printf '\\377ok'") << 0 << QByteArray("\xffok") << QByteArray();
        // cat reads nothing and exits 0, which holds only if the child's stdin is at end of file
        // from the start.
        QTest::newRow("stdin is at end of file") << QStringLiteral("cat; echo \"read:$?\"") << 0
                                                 << QByteArray("read:0\n") << QByteArray();
        // The shell exits with 4 before its background job writes. 'late' shows that reading goes
        // on briefly after the exit, while the grandchild test below shows that a pipe held for a
        // minute does not hold the run.
        QTest::newRow("late write by a child that outlives the shell")
            << QStringLiteral("(sleep 0.1; printf late) & exit 4") << 4 << QByteArray("late")
            << QByteArray();
    }
    void runCollectsOutputAndStatus() {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const CLIResult result = test::awaitTask(runShell(script));
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.stdoutBytes, out);
        QCOMPARE(result.stderrBytes, err);
    }

    void trueHasEmptyOutput() {
        const CLIResult result = test::awaitTask(CLI::run(QStringLiteral("/bin/true"), {}));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.stdoutBytes.isEmpty());
        QVERIFY(result.stderrBytes.isEmpty());
    }

    // stdoutString() decodes as UTF-8 and turns the lone 0xFF byte into U+FFFD, while stdoutBytes
    // keeps the byte raw, as the table above shows.
    void invalidUtf8BecomesReplacementCharacter() {
        const CLIResult result = test::awaitTask(runShell(QStringLiteral("printf 'a\\377b'")));
        QCOMPARE(result.stdoutString(), QStringLiteral("a\uFFFDb"));
    }

    // 'sh' becomes $0 and the four later arguments fill $@. The empty one survives as '||',
    // '$HOME' is not expanded, and 'é' arrives as UTF-8.
    void argumentsArePassedWithoutAShell() {
        const QStringList arguments{QStringLiteral("-c"),
                                    QStringLiteral("printf '%s|' \"$@\""),
                                    QStringLiteral("sh"),
                                    QStringLiteral("a b"),
                                    QString(),
                                    QStringLiteral("$HOME"),
                                    QStringLiteral("é")};
        const CLIResult result = test::awaitTask(CLI::run(shell, arguments));
        QCOMPARE(result.stdoutString(), QStringLiteral("a b||$HOME|é|"));
    }

    void bothStreamsDrainConcurrently() {
        // Far more than a pipe holds on each stream: a reader of one stream only would deadlock.
        const CLIResult result = test::awaitTask(runShell(
            QStringLiteral("head -c 3000000 /dev/zero >&2 & head -c 5000000 /dev/zero; wait")));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.stdoutBytes.size(), 5000000);
        QCOMPARE(result.stderrBytes.size(), 3000000);
    }

    void childGetsOnlyStandardDescriptors() {
        const CLIResult result = test::awaitTask(runShell(QStringLiteral("ls /proc/self/fd")));
        // ls itself opens one descriptor to list the directory.
        const QStringList fds = result.stdoutString().split(u'\n', Qt::SkipEmptyParts);
        // 0, 1 and 2 plus the listing's own descriptor make four at most; any descriptor leaked
        // from the test process would raise the count.
        QVERIFY2(fds.size() <= 4, qPrintable(fds.join(u' ')));
        QVERIFY(fds.contains(QStringLiteral("0")) && fds.contains(QStringLiteral("2")));
    }

    // The test ignores SIGTERM and blocks SIGINT in its own thread around the run, then restores
    // both, yet the child must report empty masks.
    void childStartsWithDefaultSignals() {
        const auto previous = ::signal(SIGTERM, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
        const CLIResult result =
            test::awaitTask(runShell(QStringLiteral("grep -E '^Sig(Blk|Ign)' /proc/self/status")));
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        ::signal(SIGTERM, previous);
        // glibc keeps its two internal real-time signals (32, 33) to itself; look at 1..31.
        auto mask = [&](QStringView key) {
            // Parses the hex mask after the key and keeps bits 0..30, which are signals 1..31; a
            // missing line returns all ones so that the comparison fails.
            for (const auto& line : result.stdoutString().split(u'\n'))
                if (line.startsWith(key))
                    return line.mid(key.size()).trimmed().toULongLong(nullptr, 16) & 0x7fffffffULL;
            return ~0ULL;
        };
        QCOMPARE(mask(u"SigBlk:"), 0ULL);
        QCOMPARE(mask(u"SigIgn:"), 0ULL);
    }

    // The CLIError names the path, and its message, which description() returns as it is, starts
    // with 'path: '.
    void missingExecutableIsACLIError() {
        const QString path = QStringLiteral("/nonexistent/skylet/aws");
        try {
            test::awaitTask(CLI::run(path, {}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            QCOMPARE(error.command, path);
            QVERIFY(error.message.startsWith(path + QStringLiteral(": ")));
            QCOMPARE(error.description(), error.message);
        }
    }

    // An empty file without the execute bit must fail to start instead of being run.
    void nonExecutableFileIsACLIError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY_THROWS_EXCEPTION(CLIError, test::awaitTask(CLI::run(path, {})));
    }

    // What a broken or replaced tool leaves behind: the message names the path and says what
    // to fix.
    void unusableExecutableSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << u"folder"_s << u"this is a folder, not a program"_s;
        QTest::newRow("no execute permission")
            << u"plain"_s << u"the file is not executable (Permission denied)"_s;
        QTest::newRow("executable but not a program")
            << u"garbage"_s
            << u"the file is not a program this system can run (Exec format error)"_s;
        QTest::newRow("FIFO") << u"fifo"_s << u"this is not a regular file, so it cannot be run"_s;
    }

    // Builds the four kinds at the same path: a directory, a FIFO, a text file without the execute
    // bit, and the same text made executable. The last has no '#!' line, so exec rejects its
    // format.
    void unusableExecutableSaysWhy() {
        QFETCH(const QString, kind);
        QFETCH(const QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"aws"_s);
        if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0700), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just some text, not a program\n");
            file.close();
            if (kind == u"garbage")
                QVERIFY(
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        try {
            test::awaitTask(CLI::run(path, {}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            QCOMPARE(error.command, path);
            QCOMPARE(error.description(), path + u": "_s + reason);
        }
        // No child, zombie included, may be left behind by the failed start.
        QVERIFY(!hasChildren());
    }

    // A flood of output is drained to the end, so the child finishes, but only the first part
    // is kept; the rest is counted.
    void floodOfOutputKeepsOnlyTheLimit() {
        constexpr qint64 total = 200LL * 1024 * 1024;
        const CLIResult result = test::awaitTask(
            runShell(u"head -c %1 /dev/zero; head -c 5000000 /dev/zero >&2; exit 4"_s.arg(total)),
            120s);
        // Exit code 4 comes only after the shell has finished both heads, so every byte past the
        // limits was read and discarded rather than left to block the writer.
        QCOMPARE(result.exitCode, 4);
        QCOMPARE(result.stdoutBytes.size(), CLIResult::stdoutLimit);
        QCOMPARE(result.stdoutDropped, total - CLIResult::stdoutLimit);
        QCOMPARE(result.stderrBytes.size(), CLIResult::stderrLimit);
        QCOMPARE(result.stderrDropped, 5000000 - CLIResult::stderrLimit);
        // /dev/zero yields only zero bytes, so a 0x01 would mean kept data that the child never
        // wrote.
        QVERIFY(!result.stdoutBytes.contains('\x01'));
    }

    // Exactly stdoutLimit bytes is the boundary: all of them are kept and none are counted as
    // dropped.
    void outputWithinTheLimitIsWhole() {
        const CLIResult result =
            test::awaitTask(runShell(u"head -c %1 /dev/zero"_s.arg(CLIResult::stdoutLimit)), 60s);
        QCOMPARE(result.stdoutBytes.size(), CLIResult::stdoutLimit);
        QCOMPARE(result.stdoutDropped, 0);
    }

    // A child that closes both streams at once yet runs on: the run ends with the child.
    void childClosingItsOutputEarlyStillEnds() {
        const CLIResult result =
            test::awaitTask(runShell(u"printf early; exec >&- 2>&-; sleep 0.3; exit 3"_s), 10s);
        // Both pipes reach end of file right after 'early', yet the result must still carry the
        // status 3 that the shell gives 0.3 s later.
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.stdoutBytes, QByteArray("early"));
    }

    // A child that ignores SIGTERM still ends when the run is cancelled.
    void cancelEndsAChildIgnoringSigterm() {
        std::stop_source stop;
        QTimer::singleShot(100ms, this, [&stop] { stop.request_stop(); });
        const CLIResult result = test::awaitTask(
            runShell(u"trap '' TERM; printf waiting; exec sleep 600"_s, stop.get_token()), 30s);
        // trap '' sets SIGTERM to ignored, and exec keeps that for sleep in the same process, so
        // only the SIGKILL that follows ends it: 128 + 9 = 137.
        QCOMPARE(result.exitCode, 128 + SIGKILL);
        QCOMPARE(result.stdoutBytes, QByteArray("waiting"));
        QVERIFY(!hasChildren());
    }

    // What the tool started itself goes with it, even when the tool dies without passing the
    // signal on.
    void cancelEndsWhatTheToolStarted() {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(u"grandchild"_s);
        std::stop_source stop;
        QTimer::singleShot(300ms, this, [&stop] { stop.request_stop(); });
        const CLIResult result = test::awaitTask(
            runShell(u"sleep 600 & echo $! > '%1'; wait"_s.arg(pidFile), stop.get_token()), 30s);
        // The shell has no trap, so SIGTERM ends it while it waits: 128 + 15 = 143.
        QCOMPARE(result.exitCode, 143);
        // The shell wrote the background sleep's pid through $! before the cancel at 300 ms.
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        QVERIFY(grandchild > 0);
        // Gone, or a zombie waiting for init.
        QTRY_VERIFY(::kill(grandchild, 0) != 0 || test::processState(grandchild) == 'Z');
    }

    // A tool that moved itself out of the group it was started in is still reached.
    void cancelReachesAToolThatLeftItsGroup() {
        // Stop is requested only once the marker exists, and perl creates the marker after
        // setpgrp, so the cancel always comes after the move.
        QTemporaryDir dir;
        const QString moved = dir.filePath(u"moved"_s);
        std::stop_source stop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QFile::exists(moved))
                stop.request_stop();
        });
        poll.start(20ms);
        // Into the test's own group, the only other one a group leader may join.
        const QString script =
            u"setpgrp(0, getpgrp(getppid())) or die; $SIG{TERM} = sub { exit 7 };"
            u"open(my $f, '>', $ARGV[0]) or die; close $f; sleep 600"_s;
        const CLIResult result = test::awaitTask(
            CLI::run(u"/usr/bin/perl"_s, {u"-e"_s, script, moved}, stop.get_token()), 30s);
        // 7 can only come from perl's TERM handler, so SIGTERM reached the process in its new
        // group, while the test process in that same group keeps running.
        QCOMPARE(result.exitCode, 7);
        QVERIFY(QFile::exists(moved));
    }

    // The stop is requested before run is called. The 50 ms wait gives any stray child time to
    // create the marker, which must stay absent.
    void cancelBeforeStartRunsNothing() {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("ran"));
        std::stop_source stop;
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(
            CancelledError, test::awaitTask(runShell(QStringLiteral("touch '") + marker + u'\'',
                                                     stop.get_token())));
        QTest::qWait(50);
        QVERIFY(!QFile::exists(marker));
    }

    // sleep keeps SIGTERM's default action, so it dies with 128 + 15 = 143.
    void cancelWhileRunningSendsSigterm() {
        std::stop_source stop;
        QTimer::singleShot(100ms, this, [&stop] { stop.request_stop(); });
        const CLIResult result = test::awaitTask(
            CLI::run(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, stop.get_token()), 10s);
        QCOMPARE(result.exitCode, 143);
    }

    // sleep runs in the background with the shell waiting on it, because sh runs a trap only after
    // a foreground command ends, whereas wait returns when the signal arrives. The trap then adds
    // 'after' and exits 9.
    void cancelAfterStartKeepsOutputSoFar() {
        std::stop_source stop;
        QTimer::singleShot(500ms, this, [&stop] { stop.request_stop(); });
        const CLIResult result = test::awaitTask(
            runShell(
                QStringLiteral("printf before; trap 'printf after; exit 9' TERM; sleep 60 & wait"),
                stop.get_token()),
            10s);
        QCOMPARE(result.exitCode, 9);
        QCOMPARE(result.stdoutBytes, QByteArray("beforeafter"));
    }

    void grandchildHoldingPipesDoesNotHangTheRun() {
        // A browser started by the tool keeps our pipes open long after the tool is gone.
        const CLIResult result =
            test::awaitTask(runShell(QStringLiteral("sleep 60 & echo $!")), 10s);
        QCOMPARE(result.exitCode, 0);
        bool ok = false;
        const pid_t grandchild = result.stdoutString().trimmed().toInt(&ok);
        QVERIFY(ok && grandchild > 0);
        // The run returned while sleep 60 still held the pipes. A result of 0 shows the sleep was
        // still alive, and killing it keeps it from outliving the test.
        QCOMPARE(::kill(grandchild, SIGKILL), 0);
    }

    // Makes 2000 runs in batches of 25, each batch created before any run is awaited. i%8 == 0 is
    // stopped before it starts, i%8 == 1 is a 30 s sleep stopped just after starting, and the rest
    // echo; two in eight gives 500 cancelled.
    void soakLeavesNoChildrenAndNoDescriptors() {
        // Warm up whatever Qt opens lazily on the first run.
        test::awaitTask(CLI::run(QStringLiteral("/bin/true"), {}));
        const int descriptorsBefore = openDescriptorCount();
        constexpr int total = 2000;
        constexpr int batch = 25;
        int cancelled = 0;
        int completed = 0;
        for (int first = 0; first < total; first += batch) {
            // The coroutine lambda captures nothing and takes its state as parameters, which are
            // kept in the coroutine frame for as long as it runs.
            auto batchRun = [](int first, int* cancelled, int* completed) -> QCoro::Task<> {
                std::vector<QCoro::Task<CLIResult>> runs;
                std::vector<std::unique_ptr<std::stop_source>> stops;
                for (int i = first; i < first + batch; ++i) {
                    stops.push_back(std::make_unique<std::stop_source>());
                    if (i % 8 == 0)
                        stops.back()->request_stop();
                    const bool slow = i % 8 == 1;
                    runs.push_back(
                        CLI::run(slow ? QStringLiteral("/bin/sleep") : QStringLiteral("/bin/echo"),
                                 {slow ? QStringLiteral("30") : QString::number(i)},
                                 stops.back()->get_token()));
                    if (slow)
                        stops.back()->request_stop();
                }
                for (auto& run : runs) {
                    try {
                        const CLIResult result = co_await std::move(run);
                        // A cancelled run counts whether it ends with 143 from SIGTERM or throws
                        // CancelledError, so the tally does not depend on how far a run got.
                        if (result.exitCode == 143)
                            ++*cancelled;
                        else if (result.exitCode == 0)
                            ++*completed;
                    } catch (const CancelledError&) {
                        ++*cancelled;
                    }
                }
            };
            test::awaitTask(batchRun(first, &cancelled, &completed), 60s);
        }
        QCOMPARE(cancelled + completed, total);
        QCOMPARE(cancelled, total / 4);
        QVERIFY(!hasChildren());
        // Back to the count taken after warm-up: no pipe or other descriptor from the 2000 runs is
        // left open.
        QCOMPARE(openDescriptorCount(), descriptorsBefore);
    }

    // Order matters: environment appends these after the inherited PATH in this order, as the Mac
    // example below shows.
    void searchPathsAreFixed() {
        const QStringList expected{QStringLiteral("/opt/homebrew/bin"),
                                   QStringLiteral("/usr/local/bin"),
                                   QStringLiteral("/usr/bin"),
                                   QStringLiteral("/bin"),
                                   QStringLiteral("/usr/sbin"),
                                   QStringLiteral("/sbin"),
                                   QDir::homePath() + QStringLiteral("/.local/bin"),
                                   QStringLiteral("/usr/local/sessionmanagerplugin/bin")};
        QCOMPARE(CLI::searchPaths(), expected);
    }

    // The rows read as: the inherited PATH's non-empty entries first, then the added directory,
    // then each search path not already present; 'front' holds everything before the search paths.
    void environmentPath_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<QString>("adding");
        QTest::addColumn<QStringList>("front");
        const QString home = QDir::homePath();
        QTest::newRow("absent") << false << QString() << QStringLiteral("/opt/tools")
                                << QStringList{QStringLiteral("/opt/tools")};
        QTest::newRow("empty") << true << QString() << QStringLiteral("/opt/tools")
                               << QStringList{QStringLiteral("/opt/tools")};
        QTest::newRow("empty components dropped")
            << true << QStringLiteral("/usr/bin::/bin:") << QStringLiteral("/opt/tools")
            << QStringList{QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                           QStringLiteral("/opt/tools")};
        // /opt/homebrew/bin is both inherited and added, so it stays between /x and /y and appears
        // only once.
        QTest::newRow("directory already present keeps its place")
            << true << QStringLiteral("/x:/opt/homebrew/bin:/y")
            << QStringLiteral("/opt/homebrew/bin")
            << QStringList{QStringLiteral("/x"), QStringLiteral("/opt/homebrew/bin"),
                           QStringLiteral("/y")};
    }
    void environmentPath() {
        QFETCH(bool, set);
        QFETCH(QString, inherited);
        QFETCH(QString, adding);
        QFETCH(QStringList, front);
        EnvironmentGuard guard("PATH");
        if (set)
            qputenv("PATH", inherited.toLocal8Bit());
        else
            qunsetenv("PATH");
        QStringList expected = front;
        for (const auto& directory : CLI::searchPaths())
            if (!expected.contains(directory))
                expected << directory;
        // The expected tail is built from searchPaths() minus what the front already holds, so the
        // test follows any change to that list.
        QCOMPARE(CLI::environment(adding).value(QStringLiteral("PATH")).split(u':'), expected);
    }

    void environmentExampleFromAMac() {
        EnvironmentGuard guard("PATH");
        qputenv("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
        const QString home = QDir::homePath();
        // Worked trace: the four inherited entries, then /opt/homebrew/bin, then the search paths
        // not yet present, which are /usr/local/bin, ~/.local/bin and the session manager plugin
        // directory.
        QCOMPARE(
            CLI::environment(QStringLiteral("/opt/homebrew/bin")).value(QStringLiteral("PATH")),
            QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin:") +
                home + QStringLiteral("/.local/bin:/usr/local/sessionmanagerplugin/bin"));
    }

    void environmentSilencesTheToolAndKeepsTheRest() {
        EnvironmentGuard pager("AWS_PAGER");
        EnvironmentGuard prompt("AWS_CLI_AUTO_PROMPT");
        EnvironmentGuard region("AWS_REGION");
        qputenv("AWS_PAGER", "less");
        qputenv("AWS_CLI_AUTO_PROMPT", "on");
        qputenv("AWS_REGION", "eu-west-1");
        // std::nullopt adds no directory. AWS_PAGER must stay present but empty, which the child's
        // ${AWS_PAGER-unset} tells apart from unset, and unrelated variables such as AWS_REGION
        // pass through.
        const auto environment = CLI::environment(std::nullopt);
        QVERIFY(environment.contains(QStringLiteral("AWS_PAGER")));
        QCOMPARE(environment.value(QStringLiteral("AWS_PAGER")), QString());
        QCOMPARE(environment.value(QStringLiteral("AWS_CLI_AUTO_PROMPT")), QStringLiteral("off"));
        QCOMPARE(environment.value(QStringLiteral("AWS_REGION")), QStringLiteral("eu-west-1"));
        // And the child really sees it.
        const CLIResult result = test::awaitTask(
            runShell(QStringLiteral("printf '%s|%s' \"${AWS_PAGER-unset}\" \"$AWS_REGION\"")));
        QCOMPARE(result.stdoutString(), QStringLiteral("|eu-west-1"));
    }

    void pathBytesReachTheChildUnchanged() {
        EnvironmentGuard guard("PATH");
        // Latin-1 "é" and a lone continuation byte: no valid UTF-8.
        const QByteArray odd("/opt/caf\xe9/bin:/srv/\x80tools:/usr/bin:/bin");
        qputenv("PATH", odd);
        const CLIResult result = test::awaitTask(runShell(QStringLiteral("printf '%s' \"$PATH\"")));
        // The PATH is not valid UTF-8, so any decode and re-encode would change it; the child must
        // see these bytes first, followed by ':' where the search paths begin, and a failure
        // prints the bytes in hex.
        QVERIFY2(result.stdoutBytes.startsWith(QByteArray(odd + ':')),
                 result.stdoutBytes.toHex().constData());
    }

    // Both directories hold an executable aws. The first one wins, and the fake shell never runs
    // because the directory search finds the tool first.
    void locatePrefersEarlierDirectories() {
        QTemporaryDir first, second, logs;
        writeScript(first.filePath(QStringLiteral("aws")), "exit 0\n");
        writeScript(second.filePath(QStringLiteral("aws")), "exit 0\n");
        const QString log = logs.filePath(QStringLiteral("shell-ran"));
        const QString fakeShell = logs.filePath(QStringLiteral("shell"));
        writeScript(fakeShell, "touch '" + log.toLocal8Bit() + "'\n");
        const auto found = test::awaitTask(
            CLI::locate(QStringLiteral("aws"), {first.path(), second.path()}, fakeShell));
        QCOMPARE(found, std::optional(first.filePath(QStringLiteral("aws"))));
        QVERIFY(!QFile::exists(log));
    }

    // An answer is accepted only when the shell exits 0 and its whole output is one executable
    // path, with white space at most around it. A greeting line, a non-zero exit, a non-executable
    // file or no output all give nothing.
    void locateAsksTheLoginShell_data() {
        QTest::addColumn<QByteArray>("shellBody");
        QTest::addColumn<bool>("found");
        QTest::newRow("answers the path") << QByteArray("printf '  %s\\n' \"$TOOL\"\n") << true;
        QTest::newRow("greets first") << QByteArray("echo Welcome back; echo \"$TOOL\"\n") << false;
        QTest::newRow("exits 1") << QByteArray("echo \"$TOOL\"; exit 1\n") << false;
        QTest::newRow("answers a non-executable file") << QByteArray("echo \"$PLAIN\"\n") << false;
        QTest::newRow("answers nothing") << QByteArray("exit 0\n") << false;
    }
    void locateAsksTheLoginShell() {
        QFETCH(QByteArray, shellBody);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString tool = dir.filePath(QStringLiteral("tools/aws"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tools"))));
        writeScript(tool, "exit 0\n");
        const QString plain = dir.filePath(QStringLiteral("plain"));
        // Opening for writing creates an empty file without the execute bit, which serves as the
        // non-executable answer.
        QFile(plain).open(QIODevice::WriteOnly);
        const QString arguments = dir.filePath(QStringLiteral("arguments"));
        const QString fakeShell = dir.filePath(QStringLiteral("shell"));
        writeScript(fakeShell, "printf '%s\\n' \"$@\" > '" + arguments.toLocal8Bit() + "'\nTOOL='" +
                                   tool.toLocal8Bit() + "'\nPLAIN='" + plain.toLocal8Bit() + "'\n" +
                                   shellBody);
        const auto answer = test::awaitTask(
            CLI::locate(QStringLiteral("aws"), {dir.filePath(QStringLiteral("empty"))}, fakeShell));
        QCOMPARE(answer.has_value(), found);
        if (found)
            QCOMPARE(*answer, tool);
        QFile log(arguments);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The fake shell logged its $@ one per line: the shell gets -lc and the script 'command -v
        // aws'.
        QCOMPARE(log.readAll(), QByteArray("-lc\ncommand -v aws\n"));
    }

    // A missing shell and a missing directory give an empty optional, not an exception.
    void locateWithoutAShellFindsNothing() {
        const auto answer =
            test::awaitTask(CLI::locate(QStringLiteral("aws"), {QStringLiteral("/nonexistent")},
                                        QStringLiteral("/nonexistent/zsh")));
        QVERIFY(!answer);
    }
};

// A QCoreApplication provides the event loop that the timers and the runs need.
QTEST_GUILESS_MAIN(TestCLI)
#include "tst_cli.moc"
