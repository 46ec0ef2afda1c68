/*
 * Tests AppState's command runner. A typed aws command is sent to a fake tool with the selected
 * profile and region added. The result lands in runnerOutput or runnerError, in the history and in
 * the list of recent commands. Harness builds a state with a default and a dev profile, answers
 * the start-up identity check with a failure, and counts the calls and history records made by
 * start-up. runs() and records() then count only what each test caused. displayText is also tested
 * directly on hand-made results.
 */
#include "core/RunnerOutput.h"
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An app state after start-up, with profile files, preferences and history in a temporary
// folder, and the start-up's own calls kept apart from the runs under test.
class Harness : public AppStateHarness {
public:
    Harness() {
        // The default profile with region eu-west-1 is what every run picks up, since the tests
        // never change the selection.
        writeConfig("[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-central-1\n");
        // The start-up identity check is not what these tests look at; answer it at once.
        aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
    }

    // A state after start-up, with its start-up check left out of the call log.
    std::unique_ptr<AppState> makeState(std::optional<QString> tool = FakeAws::executable()) {
        // Waits for bootstrap so its identity check is already in the call log when the counts
        // below are taken.
        auto state = AppStateHarness::makeState(std::move(tool));
        test::awaitTask(state->bootstrap());
        startUpCalls = aws.calls().size();
        startUpRecords = state->history().entries().size();
        return state;
    }

    // What the runner asked the tool, after start-up.
    [[nodiscard]] QList<QStringList> runs() const { return aws.calls().mid(startUpCalls); }
    // History records added since start-up; records made by runs only.
    [[nodiscard]] qsizetype records(AppState& state) const {
        return state.history().entries().size() - startUpRecords;
    }

    qsizetype startUpCalls = 0;
    qsizetype startUpRecords = 0;
};

// Starts command and waits until its run has ended.
void run(AppState& state, const QString& command) {
    // When startRun starts nothing, for a blank line or a missing tool, the wait ends at once
    // because no run is active.
    state.setRunnerCommand(command);
    state.startRun();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isRunningCommand(), 20000);
}

// A successful result carrying the given stdout and stderr bytes, for feeding displayText without
// a tool.
CLIResult result(const QByteArray& out, const QByteArray& err) {
    CLIResult result;
    result.exitCode = 0;
    result.stdoutBytes = out;
    result.stderrBytes = err;
    return result;
}

QByteArray repeated(const QByteArray& piece, qsizetype times) {
    return piece.repeated(times);
}

} // namespace

class TestAppRunner final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // Before any run the command box is prefilled with the identity check, and there is no output,
    // error, active run or recent command.
    void initialState() {
        Harness harness;
        const auto state = harness.makeState();
        QCOMPARE(state->runnerCommand(), QStringLiteral("sts get-caller-identity"));
        QVERIFY(!state->runnerOutput());
        QVERIFY(!state->runnerError());
        QVERIFY(!state->isRunningCommand());
        QVERIFY(state->recentCommands().isEmpty());
    }

    // A leading "aws " is stripped before the call, and profile and region are appended. The
    // history keeps the full line with the prefix. runnerTaskChanged fires twice.
    void runsWithTheSelectedProfileAndRegion() {
        Harness harness;
        harness.aws.answer(QStringLiteral("s3-ls"), "2024-01-01 00:00:00 my-bucket\n");
        const auto state = harness.makeState();
        QSignalSpy task(state.get(), &AppState::runnerTaskChanged);
        run(*state, QStringLiteral("aws s3 ls"));

        QCOMPARE(harness.runs(),
                 (QList<QStringList>{{QStringLiteral("s3"), QStringLiteral("ls"),
                                      QStringLiteral("--profile"), QStringLiteral("default"),
                                      QStringLiteral("--region"), QStringLiteral("eu-west-1")}}));
        QCOMPARE(task.count(), 2); // present while running, then gone
        QVERIFY(state->runnerOutput());
        QCOMPARE(state->runnerOutput()->exitCode, 0);
        QCOMPARE(state->runnerOutput()->text, QStringLiteral("2024-01-01 00:00:00 my-bucket\n"));
        QVERIFY(state->runnerOutput()->duration >= 0);
        QVERIFY(!state->runnerError());
        QCOMPARE(harness.records(*state), 1);
        const HistoryEntry& entry = state->history().entries().first();
        QCOMPARE(entry.command, QStringLiteral("aws s3 ls --profile default --region eu-west-1"));
        QCOMPARE(entry.exitCode, 0);
    }

    // A failing tool is an output, not an error: the panel marks it red and shows the message.
    void nonZeroExitIsAnOutput() {
        Harness harness;
        // Exit code 2 with only stderr.
        harness.aws.answer(QStringLiteral("s3-ls"), {}, 2, "Unknown options: --bogus\n");
        const auto state = harness.makeState();
        run(*state, QStringLiteral("s3 ls --bogus"));
        QVERIFY(state->runnerOutput());
        QCOMPARE(state->runnerOutput()->exitCode, 2);
        QCOMPARE(state->runnerOutput()->text, QStringLiteral("Unknown options: --bogus\n"));
        QVERIFY(!state->runnerError());
        QCOMPARE(state->history().entries().first().exitCode, 2);
    }

    // The describe-instances reply is delayed so its run is still active while a third command is
    // tried. That attempt leaves no call and no recent entry.
    void oneRunAtATime() {
        Harness harness;
        harness.aws.answer(QStringLiteral("s3-ls"), "first\n");
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), "slow\n", 0, {}, 0.5);
        const auto state = harness.makeState();
        run(*state, QStringLiteral("s3 ls"));

        state->setRunnerCommand(QStringLiteral("ec2 describe-instances"));
        state->startRun();
        QVERIFY(state->isRunningCommand());
        // The previous output stays on screen until this run has its own.
        QCOMPARE(state->runnerOutput()->text, QStringLiteral("first\n"));
        state->setRunnerCommand(QStringLiteral("lambda list-functions"));
        state->startRun(); // ignored: a run is in progress
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);

        QCOMPARE(harness.runs().size(), 2);
        QCOMPARE(harness.runs().last().first(), QStringLiteral("ec2"));
        QCOMPARE(state->runnerOutput()->text, QStringLiteral("slow\n"));
        QCOMPARE(state->recentCommands(),
                 (QStringList{QStringLiteral("ec2 describe-instances"), QStringLiteral("s3 ls")}));
    }

    // Recent commands are newest first, hold at most five, and move a repeat to the top without
    // duplicating it. Example: after n(1)…n(5), running n(3) gives n(3), n(5), n(4), n(2), n(1); a
    // sixth new one drops n(1).
    void recentCommands_data() {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("recent");
        const auto n = [](int i) { return QStringLiteral("s3 ls bucket-%1").arg(i); };
        QTest::newRow("newest first") << QStringList{n(1), n(2)} << QStringList{n(2), n(1)};
        QTest::newRow("a repeat moves to the top once")
            << QStringList{n(1), n(2), n(1)} << QStringList{n(1), n(2)};
        QTest::newRow("same twice") << QStringList{n(1), n(1)} << QStringList{n(1)};
        QTest::newRow("a sixth pushes the oldest out")
            << QStringList{n(1), n(2), n(3), n(4), n(5), n(6)}
            << QStringList{n(6), n(5), n(4), n(3), n(2)};
        QTest::newRow("a repeat when full drops nothing else")
            << QStringList{n(1), n(2), n(3), n(4), n(5), n(3)}
            << QStringList{n(3), n(5), n(4), n(2), n(1)};
        QTest::newRow("kept trimmed of spaces and tabs")
            << QStringList{QStringLiteral(" \ts3 ls\t "), QStringLiteral("s3 ls")}
            << QStringList{QStringLiteral("s3 ls")};
        QTest::newRow("blank lines are not run")
            << QStringList{n(1), QStringLiteral(" \t "), QString()} << QStringList{n(1)};
    }
    void recentCommands() {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, recent);
        Harness harness;
        const auto state = harness.makeState();
        qsizetype blank = 0;
        for (const QString& command : commands) {
            run(*state, command);
            // The bool adds 1 for each blank line, which the checks below subtract.
            blank += command.trimmed().isEmpty();
        }
        QCOMPARE(state->recentCommands(), recent);
        // Every accepted line ran and was recorded once; blank ones left no trace.
        QCOMPARE(harness.runs().size(), commands.size() - blank);
        QCOMPARE(harness.records(*state), commands.size() - blank);
    }

    // Without a tool, startRun does nothing visible: no task signal, no call, no history record.
    void nothingRunsWithoutTheTool() {
        Harness harness;
        const auto state = harness.makeState(std::nullopt);
        QSignalSpy task(state.get(), &AppState::runnerTaskChanged);
        state->startRun();
        QVERIFY(!state->isRunningCommand());
        QCOMPARE(task.count(), 0);
        QVERIFY(state->recentCommands().isEmpty());
        QVERIFY(harness.aws.calls().isEmpty());
        QCOMPARE(state->history().entries().size(), 0);
    }

    // When both streams are non-empty, stdout comes first, then a newline, then stderr. The length
    // limit counts characters over the joined text; text over the limit is cut to the limit and
    // the marker is added.
    void displayText_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QString();
        QTest::newRow("only stdout") << QByteArray("a\n") << QByteArray() << QStringLiteral("a\n");
        QTest::newRow("only stderr") << QByteArray() << QByteArray("e\n") << QStringLiteral("e\n");
        QTest::newRow("stdout first, then stderr")
            << QByteArray("a") << QByteArray("e") << QStringLiteral("a\ne");
        QTest::newRow("invalid UTF-8 is replaced")
            << QByteArray("a\xff") << QByteArray() << QString::fromUtf16(u"a\ufffd");

        const qsizetype limit = RunnerOutput::maximumLength;
        const QString marker = QString::fromUtf16(u"\n\u2026 (truncated)");
        QTest::newRow("exactly at the limit")
            << repeated("x", limit) << QByteArray() << QString(limit, u'x');
        QTest::newRow("one past the limit")
            << repeated("x", limit + 1) << QByteArray() << QString(limit, u'x') + marker;
        // limit x's, a newline and "e" make limit + 2 characters, so the cut drops the newline and
        // stderr.
        QTest::newRow("stdout and stderr count together")
            << repeated("x", limit) << QByteArray("e") << QString(limit, u'x') + marker;
        // Characters, not UTF-16 units: "e" with a combining accent is one character in two
        // units, so twice as many units fit; the cut never splits such a pair.
        const QByteArray accented = "e\xcc\x81";
        QTest::newRow("combining characters fit by character")
            << repeated(accented, limit) << QByteArray()
            << QString::fromUtf8(repeated(accented, limit));
        QTest::newRow("combining characters cut by character")
            << repeated(accented, limit + 5) << QByteArray()
            << QString::fromUtf8(repeated(accented, limit)) + marker;
    }
    void displayText() {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, text);
        QCOMPARE(RunnerOutput::displayText(result(out, err)), text);
    }

    // Joined length: "table\n" (6) + "\n" (1) + "warning\n" (8) = 15. The huge case is cut to
    // maximumLength plus the 14-character marker: newline, ellipsis, space and "(truncated)".
    void bothStreamsAndHugeOutputThroughTheTool_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("ending");
        QTest::newRow("joined") << QByteArray("table\n") << QByteArray("warning\n") << qsizetype(15)
                                << QStringLiteral("table\n\nwarning\n");
        QTest::newRow("300 000 characters") << repeated("0123456789", 30'000) << QByteArray()
                                            << qsizetype(RunnerOutput::maximumLength + 14)
                                            << QString::fromUtf16(u"789\n\u2026 (truncated)");
    }
    void bothStreamsAndHugeOutputThroughTheTool() {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(qsizetype, length);
        QFETCH(QString, ending);
        Harness harness;
        harness.aws.answer(QStringLiteral("logs-tail"), out, 0, err);
        const auto state = harness.makeState();
        run(*state, QStringLiteral("logs tail group"));
        QVERIFY(state->runnerOutput());
        QCOMPARE(state->runnerOutput()->text.size(), length);
        QVERIFY2(state->runnerOutput()->text.endsWith(ending),
                 qPrintable(state->runnerOutput()->text.right(30)));
    }

    // cancelRun asks the tool to stop, but the run stays active until the tool has gone. The
    // cancelled run ends as an error with no output and is still recorded.
    void cancelEndsTheRunAndIsRecorded() {
        Harness harness;
        harness.aws.answer(QStringLiteral("s3-ls"), "earlier\n");
        harness.aws.answer(QStringLiteral("logs-tail"), "never\n", 0, {}, 30);
        const auto state = harness.makeState();
        run(*state, QStringLiteral("s3 ls"));
        QVERIFY(state->runnerOutput());

        state->setRunnerCommand(QStringLiteral("logs tail group --follow"));
        state->startRun();
        // Waits until the tool has actually been called before cancelling, so there is a process
        // to terminate.
        QTRY_COMPARE(harness.runs().size(), 2); // the tool is running
        state->cancelRun();
        // Present until the tool has really gone, so nothing new can start meanwhile.
        QVERIFY(state->isRunningCommand());
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);

        QCOMPARE(harness.aws.terminations(), 1);
        QCOMPARE(state->runnerError(), std::optional(QStringLiteral("Cancelled.")));
        QVERIFY(!state->runnerOutput()); // never both
        // The earlier s3 run plus the cancelled one.
        QCOMPARE(harness.records(*state), 2);
        const HistoryEntry& entry = state->history().entries().first();
        QVERIFY(entry.command.startsWith(QStringLiteral("aws logs tail group --follow")));
        QCOMPARE(entry.exitCode, 143); // the status the stopped tool reported

        // The next run clears the error and works as usual.
        run(*state, QStringLiteral("s3 ls"));
        QVERIFY(!state->runnerError());
        QCOMPARE(state->runnerOutput()->text, QStringLiteral("earlier\n"));
    }

    // A tool path that cannot start gives an error naming the path. The attempt is still recorded
    // with exit code -1 and still enters the recent commands.
    void toolThatCannotStart() {
        Harness harness;
        const QString missing = QStringLiteral("/nonexistent/skylet-test/aws");
        const auto state = harness.makeState(missing);
        run(*state, QStringLiteral("s3 ls"));

        QVERIFY(!state->runnerOutput());
        QVERIFY(state->runnerError());
        QVERIFY2(state->runnerError()->contains(missing), qPrintable(*state->runnerError()));
        QVERIFY(!state->isRunningCommand());
        QCOMPARE(harness.records(*state), 1);
        const HistoryEntry& entry = state->history().entries().first();
        QCOMPARE(entry.exitCode, -1);
        QCOMPARE(entry.command, QStringLiteral("aws s3 ls --profile default --region eu-west-1"));
        QCOMPARE(state->recentCommands(), QStringList{QStringLiteral("s3 ls")});

        // It stays usable: the next attempt fails the same way instead of being ignored.
        run(*state, QStringLiteral("ec2 describe-instances"));
        QCOMPARE(harness.records(*state), 2);
    }

    // Setting the same command twice emits the change signal only for the first, real change.
    void setRunnerCommandSignalsRealChanges() {
        Harness harness;
        const auto state = harness.makeState();
        QSignalSpy changed(state.get(), &AppState::runnerCommandChanged);
        state->setRunnerCommand(QStringLiteral("s3 ls"));
        state->setRunnerCommand(QStringLiteral("s3 ls"));
        QCOMPARE(changed.count(), 1);
    }

    // Destroying the state mid-run must terminate the tool. The wait afterwards lets any late
    // callbacks from the ended process run, so a touch of the freed state would show up.
    void stateGoneDuringARun() {
        Harness harness;
        harness.aws.answer(QStringLiteral("logs-tail"), {}, 0, {}, 30);
        auto state = harness.makeState();
        state->setRunnerCommand(QStringLiteral("logs tail group"));
        state->startRun();
        QTRY_COMPARE(harness.runs().size(), 1);
        state.reset();
        // The run is stopped with its owner; under AddressSanitizer a write to the freed state
        // would abort here.
        QTRY_COMPARE_WITH_TIMEOUT(harness.aws.terminations(), 1, 10000);
        QTest::qWait(700);
    }
};

QTEST_GUILESS_MAIN(TestAppRunner)
#include "tst_apprunner.moc"
