/*
 * Drives TerminalSession through its phases against a fake aws tool, a fake terminal view and
 * lookups the test answers by hand. connect looks for the SSM plug-in and moves from Locating to
 * Ready or PluginMissing. start hands the tool's start-session command to a SessionTerminal and
 * enters Run, where the session scans output for the session id; the child's wait status then
 * becomes Ended with an exit code. close hangs up the child through an injected signal function
 * and, when an id is known, runs ssm terminate-session. Finished runs reach a history callback the
 * fixture collects, so tests count records and signals instead of real processes.
 */
#include "models/SessionTerminal.h"
#include "models/TerminalSession.h"
#include "services/SSMSession.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"
#include "support/ManualLookups.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Lets std::optional<int> be a QTest data column in exitCodes.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Instance i-0abc; its profile dev and region eu-west-1 reappear in the expected terminate-session
// arguments.
const ShellTarget target{QStringLiteral("i-0abc"), QStringLiteral("web-1"), QStringLiteral("dev"),
                         QStringLiteral("eu-west-1")};
// Path the default lookup returns; its directory must lead the child's PATH.
const QString plugin = QStringLiteral("/opt/ssm/bin/session-manager-plugin");

// Stands in for the terminal view: remembers what it was asked to run and lets the test play
// the child's output and exit.
class FakeTerminal final : public SessionTerminal {
public:
    FakeTerminal() = default;
    // Not copyable: the session keeps the view's address, and tests compare it.
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;
    // Like the real view: a child still running ends with it, its status unknown.
    ~FakeTerminal() override { exit(std::nullopt); }

    // Records each request and reports startSucceeds, so a test can make the child fail to start
    // without any process.
    bool startChild(const QString& executable, const QStringList& arguments,
                    const QStringList& environment) override {
        ++starts;
        this->executable = executable;
        this->arguments = arguments;
        this->environment = environment;
        return startSucceeds;
    }
    // Tests set pid to 0 to check that close then sends no signal.
    [[nodiscard]] pid_t processId() const override { return pid; }
    // The session attaches itself on start and detaches with nullptr when it ends; tests read this
    // field to see which has happened.
    void setSession(TerminalSession* session) override { this->session = session; }

    // What the real view does with each chunk and with the child's end.
    void output(const QByteArray& bytes) const {
        // Output that arrives after the session detached reaches nothing.
        if (session)
            session->received(bytes);
    }
    // Like output, this does nothing once the session has detached; the destructor relies on that
    // to end a run still in progress with an unknown status.
    void exit(std::optional<int> waitStatus) const {
        if (session)
            session->exited(waitStatus);
    }

    bool startSucceeds = true;
    pid_t pid = 4242;
    TerminalSession* session = nullptr;
    // Number of startChild calls; 0 shows that a start was refused.
    int starts = 0;
    QString executable;
    QStringList arguments;
    QStringList environment;
};

// Lookups that answer without waiting: one finds the plug-in at the given path, the other finds
// nothing.
QCoro::Task<std::optional<QString>> foundAt(QString path) {
    co_return path;
}

QCoro::Task<std::optional<QString>> notFound(QString) {
    co_return std::nullopt;
}

// One recorded call to the signal function; the defaulted == lets tests compare whole vectors.
struct Signal {
    pid_t pid;
    int signal;
    friend bool operator==(const Signal&, const Signal&) = default;
};

// One session over the fake aws tool, with its history records and the signals it sent.
struct Fixture {
    // By default the plug-in is found at plugin. The history callback and the signal function
    // capture the shared vectors, so what they collect stays readable through the fixture; the
    // signal function reports 0 and sends nothing.
    explicit Fixture(TerminalSession::Locate locate = [](QString) { return foundAt(plugin); }) {
        Runner runner{FakeAws::executable(), [records = records](const HistoryEntry& entry) {
                          records->push_back(entry);
                      }};
        session = std::make_unique<TerminalSession>(
            target, AWSContext{runner, target.profile, target.region}, std::move(locate),
            [signals = signals](pid_t pid, int signal) {
                signals->push_back({pid, signal});
                return 0;
            });
    }

    // Connected and running in terminal.
    void run() {
        test::awaitTask(session->connect());
        session->start(terminal);
        QVERIFY(std::holds_alternative<TerminalSession::Run>(session->phase()));
    }

    // Null unless the phase is Run.
    [[nodiscard]] const TerminalSession::Run* currentRun() const {
        return std::get_if<TerminalSession::Run>(&session->phase());
    }
    // Exit code of an Ended phase, or nullopt in any other phase.
    [[nodiscard]] std::optional<std::int32_t> endedWith() const {
        if (const auto* ended = std::get_if<TerminalSession::Ended>(&session->phase()))
            return ended->exitCode;
        return std::nullopt;
    }
    // Keeps only the aws calls whose first two arguments are ssm terminate-session, so other runs
    // don't count.
    [[nodiscard]] QList<QStringList> terminateCalls() const {
        QList<QStringList> calls = aws.calls();
        calls.removeIf([](const QStringList& call) {
            return call.mid(0, 2) !=
                   QStringList{QStringLiteral("ssm"), QStringLiteral("terminate-session")};
        });
        return calls;
    }

    FakeAws aws;
    FakeTerminal terminal;
    std::shared_ptr<std::vector<HistoryEntry>> records =
        std::make_shared<std::vector<HistoryEntry>>();
    std::shared_ptr<std::vector<Signal>> signals = std::make_shared<std::vector<Signal>>();
    std::unique_ptr<TerminalSession> session;
};

// Command text the history should hold for the session's own run, built the way Runner shows
// commands.
QString sessionCommand() {
    return Runner::displayCommand(FakeAws::executable(), SSMSession::startArguments(target));
}

} // namespace

class TestTerminalSession final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    // Connecting
    void connectFindsPlugin();
    void connectTwiceWhileLocating_data();
    void connectTwiceWhileLocating();
    void connectWhileRunningDoesNothing();
    void connectAfterEndStartsNewAttempt();
    void missingThenFoundRaisesAttempt();
    void closeWhileLocatingDropsAnswer();
    void failingLookupCountsAsMissing();

    // Starting
    void startRunsTheToolInTheTerminal();
    void startOnlyWhenReady();
    void startFailureEndsAndRecords();
    void environmentForTheChild();

    // Output
    void findsSessionId_data();
    void findsSessionId();
    void keepsOnlyTheTail();
    void ignoresOutputOnceIdKnown();

    // Exit and close
    void exitCodes_data();
    void exitCodes();
    void exitRecordsOnceAndCloseRunsNothing();
    void closeWithKnownIdEndsRemoteAndHangsUp();
    void closeWithoutIdOnlyHangsUp();
    void closeTwiceHangsUpOnce();
    void closedSessionStartsNothing();
    void failedTerminateIsRecordedWithItsStatus();
    void noSignalWithoutAProcessId();
};

// Drains runs still pending after each test, before the next one starts.
void TestTerminalSession::cleanup() {
    test::drainRuns();
}

// The lookups wait for the test's answer. connect asks for session-manager-plugin by name and
// stays Locating; the answer gives Ready with the path, raises attempt from 0 to 1, and emits
// attemptChanged once.
void TestTerminalSession::connectFindsPlugin() {
    ManualLookups lookups;
    Fixture f(lookups.locate());
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Locating{}));
    QCOMPARE(f.session->attempt(), 0);
    QSignalSpy attempts(f.session.get(), &TerminalSession::attemptChanged);

    auto connecting = f.session->connect();
    QCOMPARE(lookups.names, QStringList{QStringLiteral("session-manager-plugin")});
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Locating{}));
    lookups.pending.front().resolve(std::optional<QString>(plugin));
    test::awaitTask(std::move(connecting));

    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Ready{plugin}));
    QCOMPARE(f.session->attempt(), 1);
    QCOMPARE(attempts.size(), 1);
}

// Two searches run; the first answer that arrives while still locating decides.
void TestTerminalSession::connectTwiceWhileLocating_data() {
    // firstAnswered is the index of the lookup answered first, and the other is answered after it.
    // In "second answers first, missing", the miss decides, so the later find by the first lookup
    // is dropped.
    QTest::addColumn<int>("firstAnswered");
    QTest::addColumn<bool>("firstFinds");
    QTest::addColumn<bool>("secondFinds");
    QTest::addColumn<bool>("ready");

    QTest::newRow("second answers first, found") << 1 << false << true << true;
    QTest::newRow("second answers first, missing") << 1 << true << false << false;
    QTest::newRow("first answers first, found") << 0 << true << false << true;
    QTest::newRow("first answers first, missing") << 0 << false << true << false;
}

void TestTerminalSession::connectTwiceWhileLocating() {
    QFETCH(int, firstAnswered);
    QFETCH(bool, firstFinds);
    QFETCH(bool, secondFinds);
    QFETCH(bool, ready);

    ManualLookups lookups;
    Fixture f(lookups.locate());
    auto one = f.session->connect();
    auto two = f.session->connect();
    QCOMPARE(lookups.pending.size(), std::size_t(2));

    const bool finds[] = {firstFinds, secondFinds};
    // Events are processed after each answer so the two arrive in the chosen order.
    for (const int index : {firstAnswered, 1 - firstAnswered}) {
        lookups.pending[std::size_t(index)].resolve(finds[index] ? std::optional<QString>(plugin)
                                                                 : std::nullopt);
        QCoreApplication::processEvents();
    }
    test::awaitTask(std::move(one));
    test::awaitTask(std::move(two));

    if (ready)
        QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Ready{plugin}));
    else
        QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::PluginMissing{}));
    // attempt is 1 when Ready was reached and stays 0 when the plug-in was missing.
    QCOMPARE(f.session->attempt(), ready ? 1 : 0);
}

// While a child runs, connect returns without a new lookup and leaves phase and attempt as they
// were.
void TestTerminalSession::connectWhileRunningDoesNothing() {
    ManualLookups lookups;
    Fixture f(lookups.locate());
    auto connecting = f.session->connect();
    lookups.pending.front().resolve(std::optional<QString>(plugin));
    test::awaitTask(std::move(connecting));
    f.session->start(f.terminal);
    const TerminalSession::Phase running = f.session->phase();
    QVERIFY(std::holds_alternative<TerminalSession::Run>(running));

    test::awaitTask(f.session->connect());
    QCOMPARE(lookups.names.size(), 1);
    QCOMPARE(f.session->phase(), running);
    QCOMPARE(f.session->attempt(), 1);
}

// After an Ended phase, connect looks again: attempt goes to 2, and a new view can start a run
// that binds to that view.
void TestTerminalSession::connectAfterEndStartsNewAttempt() {
    Fixture f;
    f.run();
    f.terminal.exit(0);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(0));

    test::awaitTask(f.session->connect());
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Ready{plugin}));
    QCOMPARE(f.session->attempt(), 2);
    FakeTerminal fresh;
    f.session->start(fresh);
    QCOMPARE(fresh.starts, 1);
    QVERIFY(f.currentRun() && f.currentRun()->terminal == &fresh);
}

// A missing plug-in leaves attempt at 0; retrying shows Locating at once, and the later find
// raises attempt to 1.
void TestTerminalSession::missingThenFoundRaisesAttempt() {
    ManualLookups lookups;
    Fixture f(lookups.locate());
    auto first = f.session->connect();
    lookups.pending[0].resolve(std::nullopt);
    test::awaitTask(std::move(first));
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::PluginMissing{}));
    QCOMPARE(f.session->attempt(), 0);

    // Retry: looking again shows as locating until the answer comes.
    auto retry = f.session->connect();
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Locating{}));
    lookups.pending[1].resolve(std::optional<QString>(plugin));
    test::awaitTask(std::move(retry));
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Ready{plugin}));
    QCOMPARE(f.session->attempt(), 1);
}

// close during Locating drops the answer that comes later: the phase stays Locating with attempt
// 0, and connect afterwards starts no second lookup.
void TestTerminalSession::closeWhileLocatingDropsAnswer() {
    ManualLookups lookups;
    Fixture f(lookups.locate());
    auto connecting = f.session->connect();
    f.session->close();
    lookups.pending.front().resolve(std::optional<QString>(plugin));
    test::awaitTask(std::move(connecting));
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Locating{}));
    QCOMPARE(f.session->attempt(), 0);

    // A closed session does not look again.
    auto late = f.session->connect();
    test::awaitTask(std::move(late));
    QCOMPARE(lookups.names.size(), 1);
}

// A lookup that throws ends the same way as one that finds nothing.
void TestTerminalSession::failingLookupCountsAsMissing() {
    ManualLookups lookups;
    Fixture f(lookups.locate());
    auto connecting = f.session->connect();
    lookups.pending.front().reject(std::make_exception_ptr(std::runtime_error("lookup broke")));
    test::awaitTask(std::move(connecting));
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::PluginMissing{}));
}

// The child is the aws tool itself with the start-session arguments, not the plug-in. The run
// records its view, a start time inside the test's window, no id, empty output and not closing,
// with one phaseChanged.
void TestTerminalSession::startRunsTheToolInTheTerminal() {
    Fixture f;
    test::awaitTask(f.session->connect());
    QSignalSpy phases(f.session.get(), &TerminalSession::phaseChanged);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    f.session->start(f.terminal);

    QCOMPARE(f.terminal.starts, 1);
    QCOMPARE(f.terminal.executable, FakeAws::executable());
    QCOMPARE(f.terminal.arguments, SSMSession::startArguments(target));
    QCOMPARE(f.terminal.session, f.session.get());
    const auto* run = f.currentRun();
    QVERIFY(run);
    QCOMPARE(run->terminal, &f.terminal);
    QVERIFY(run->started >= before && run->started <= QDateTime::currentDateTimeUtc());
    QCOMPARE(run->sessionId, std::nullopt);
    QVERIFY(run->output.isEmpty());
    QVERIFY(!run->closing);
    QCOMPARE(phases.size(), 1);
    // Starting is not a finished session: nothing is recorded yet.
    QCoreApplication::processEvents();
    QVERIFY(f.records->empty());
}

// start is refused while Locating and after PluginMissing: no child runs, no session attaches, and
// the phase is unchanged.
void TestTerminalSession::startOnlyWhenReady() {
    Fixture f(notFound);
    f.session->start(f.terminal); // locating
    test::awaitTask(f.session->connect());
    f.session->start(f.terminal); // plug-in missing
    QCOMPARE(f.terminal.starts, 0);
    QCOMPARE(f.terminal.session, nullptr);
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::PluginMissing{}));

    // A second view cannot take over a running child.
    Fixture g;
    g.run();
    FakeTerminal other;
    g.session->start(other);
    QCOMPARE(other.starts, 0);
    QCOMPARE(g.currentRun()->terminal, &g.terminal);
}

// A child that cannot start ends the session at once with -1, detaches it, and records one history
// entry under the start command.
void TestTerminalSession::startFailureEndsAndRecords() {
    Fixture f;
    f.terminal.startSucceeds = false;
    test::awaitTask(f.session->connect());
    f.session->start(f.terminal);

    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(-1));
    QCOMPARE(f.terminal.session, nullptr);
    // QTRY_COMPARE processes events while it waits, so a record delivered later is still counted.
    QTRY_COMPARE(f.records->size(), std::size_t(1));
    QCOMPARE(f.records->front().exitCode, -1);
    QCOMPARE(f.records->front().command, sessionCommand());
}

// environment(dir) is checked on its own first. It must give a fixed TERM, an empty pager and
// auto-prompt off, exactly one TERM and one PATH, and dir first on PATH even with a space in it.
// Every entry must be a name=value pair.
void TestTerminalSession::environmentForTheChild() {
    const QStringList environment =
        TerminalSession::environment(QStringLiteral("/opt/ssm plugin/bin"));
    QVERIFY(environment.contains(QStringLiteral("TERM=xterm-256color")));
    QVERIFY(environment.contains(QStringLiteral("AWS_PAGER=")));
    QVERIFY(environment.contains(QStringLiteral("AWS_CLI_AUTO_PROMPT=off")));
    QCOMPARE(environment.filter(QRegularExpression(QStringLiteral("^TERM="))).size(), 1);
    const QStringList paths = environment.filter(QRegularExpression(QStringLiteral("^PATH=")));
    QCOMPARE(paths.size(), 1);
    // First, so the tool runs the plug-in that was found rather than another on the user's PATH.
    QCOMPARE(paths.front().mid(5).split(u':').constFirst(), QStringLiteral("/opt/ssm plugin/bin"));
    for (const QString& variable : environment)
        QVERIFY2(variable.indexOf(u'=') > 0, qPrintable(variable));

    // The child gets the plug-in's directory, whatever directory the tool is in.
    Fixture f([](QString) { return foundAt(QStringLiteral("/srv/tools/session-manager-plugin")); });
    f.run();
    const QStringList childPaths =
        f.terminal.environment.filter(QRegularExpression(QStringLiteral("^PATH=")));
    QCOMPARE(childPaths.size(), 1);
    // The directory is the plug-in path without its file name.
    QCOMPARE(childPaths.front().mid(5).split(u':').constFirst(), QStringLiteral("/srv/tools"));
    f.terminal.exit(0);
}

// Rows feed chunks the way a terminal view would pass them on. The id is taken from a complete
// line however it is split across chunks or bytes, even after lines longer than the 512-character
// tail. A line with no ending yet, or an error line, gives no id.
void TestTerminalSession::findsSessionId_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> id = QStringLiteral("user1-0a1b2c3d");
    const QByteArray line = "Starting session with SessionId: user1-0a1b2c3d\r\n";
    QTest::newRow("one chunk") << QList<QByteArray>{"\r\n" + line + "$ "} << id;
    QTest::newRow("split in the id")
        << QList<QByteArray>{"Starting session with SessionId: user1-0a", "1b2c3d\r\n"} << id;
    QTest::newRow("split before the line ending")
        << QList<QByteArray>{"Starting session with SessionId: user1-0a1b2c3d", "\r\n"} << id;
    QTest::newRow("byte by byte") << [&line] {
        QList<QByteArray> bytes;
        for (const char c : line)
            bytes << QByteArray(1, c);
        return bytes;
    }() << id;
    QTest::newRow("after a 600-character line")
        << QList<QByteArray>{QByteArray(600, 'x') + "\r\n", line} << id;
    QTest::newRow("600-character line in the same chunk")
        << QList<QByteArray>{QByteArray(600, 'x') + "\r\n" + line} << id;
    QTest::newRow("long output split over many chunks")
        << QList<QByteArray>{QByteArray(300, 'a'), QByteArray(300, 'b'), "\r\nStarting session ",
                             "with SessionId: user1-0a1b2c3d\n"}
        << id;
    QTest::newRow("no line ending yet")
        << QList<QByteArray>{"Starting session with SessionId: user1-0a1b2c3d"}
        << std::optional<QString>();
    QTest::newRow("tool error")
        << QList<QByteArray>{"\r\nAn error occurred (TargetNotConnected) when calling the "
                             "StartSession operation: i-0abc is not connected.\r\n"}
        << std::optional<QString>();
    // A UTF-8 sequence split between chunks must not disturb the line that follows.
    QTest::newRow("character split between chunks")
        << QList<QByteArray>{"caf\xc3", "\xa9\r\n" + line} << id;
}

// Once the id is found the output buffer is emptied; either way it stays within outputTail.
void TestTerminalSession::findsSessionId() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(std::optional<QString>, expected);

    Fixture f;
    f.run();
    for (const QByteArray& chunk : chunks)
        f.terminal.output(chunk);
    const auto* run = f.currentRun();
    QVERIFY(run);
    QCOMPARE(run->sessionId, expected);
    if (expected)
        QVERIFY(run->output.isEmpty());
    QVERIFY(run->output.size() <= TerminalSession::outputTail);
    f.terminal.exit(0);
}

// The tail holds 512 characters. The first 400 a are kept; adding 200 b makes 600, so the oldest
// 88 go, leaving 312 a and 200 b. After 5000 c, only the last 512 remain.
void TestTerminalSession::keepsOnlyTheTail() {
    Fixture f;
    f.run();
    f.terminal.output(QByteArray(400, 'a'));
    QCOMPARE(f.currentRun()->output, QString(400, u'a'));
    f.terminal.output(QByteArray(200, 'b'));
    QCOMPARE(f.currentRun()->output, QString(312, u'a') + QString(200, u'b'));
    f.terminal.output(QByteArray(5000, 'c'));
    QCOMPARE(f.currentRun()->output, QString(512, u'c'));
    f.terminal.exit(0);
}

// Only the first id counts: later output changes neither the id nor the buffer and emits no
// phaseChanged.
void TestTerminalSession::ignoresOutputOnceIdKnown() {
    Fixture f;
    f.run();
    f.terminal.output("Starting session with SessionId: first-1\r\n");
    QSignalSpy phases(f.session.get(), &TerminalSession::phaseChanged);
    f.terminal.output("Starting session with SessionId: second-2\r\n");
    f.terminal.output(QByteArray(2000, 'x'));
    QCOMPARE(f.currentRun()->sessionId, std::optional<QString>(QStringLiteral("first-1")));
    QVERIFY(f.currentRun()->output.isEmpty());
    QCOMPARE(phases.size(), 0);
    f.terminal.exit(0);
}

// Wait status to code: unknown is -1, and a normal exit keeps the code from the high byte, so
// 255<<8 gives 255. A signal gives 128 plus its number, so SIGHUP (1) gives 129 and SIGKILL (9)
// gives 137. The 0x80 core-dump bit is ignored, so SIGSEGV (11) gives 139.
void TestTerminalSession::exitCodes_data() {
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<int>("code");

    QTest::newRow("unknown") << std::optional<int>() << -1;
    QTest::newRow("exit 0") << std::optional<int>(0) << 0;
    QTest::newRow("exit 1") << std::optional<int>(1 << 8) << 1;
    QTest::newRow("exit 255") << std::optional<int>(255 << 8) << 255;
    QTest::newRow("hang-up") << std::optional<int>(SIGHUP) << 129;
    QTest::newRow("killed") << std::optional<int>(SIGKILL) << 137;
    QTest::newRow("terminated, core dumped") << std::optional<int>(SIGSEGV | 0x80) << 139;
}

// The static mapping and the end of a real run must agree, and the run is recorded once with that
// code.
void TestTerminalSession::exitCodes() {
    QFETCH(std::optional<int>, status);
    QFETCH(int, code);

    QCOMPARE(TerminalSession::exitCode(status), code);
    Fixture f;
    f.run();
    f.terminal.exit(status);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(code));
    QCOMPARE(f.terminal.session, nullptr);
    QTRY_COMPARE(f.records->size(), std::size_t(1));
    QCOMPARE(f.records->front().exitCode, code);
}

// A run that ended on its own is recorded once; a late second exit report and a close afterwards
// add no record, no terminate-session and no signal.
void TestTerminalSession::exitRecordsOnceAndCloseRunsNothing() {
    Fixture f;
    f.run();
    f.terminal.output("Starting session with SessionId: user1-0a1b2c3d\r\n");
    f.terminal.exit(0);
    // A late exit report of the same child changes nothing.
    f.session->exited(SIGHUP);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(0));

    QTRY_COMPARE(f.records->size(), std::size_t(1));
    const HistoryEntry& entry = f.records->front();
    QCOMPARE(entry.exitCode, 0);
    QCOMPARE(entry.command, sessionCommand());
    // The recorded command starts with the tool's name and the target, and has no --output option.
    QVERIFY(entry.command.startsWith(QStringLiteral("aws ssm start-session --target i-0abc ")));
    QVERIFY(!entry.command.contains(QStringLiteral("--output")));

    f.session->close();
    // Waits 300 ms so any run that close started would have time to show up.
    QTest::qWait(300);
    QVERIFY(f.terminateCalls().isEmpty());
    QVERIFY(f.signals->empty());
    QCOMPARE(f.records->size(), std::size_t(1));
}

// With an id known, close marks the run closing and hangs up the child with SIGHUP, passing pid
// 4242 negated. The child's end gives 129. The terminate-session run, carrying the id, profile,
// region and JSON output, makes a second record.
void TestTerminalSession::closeWithKnownIdEndsRemoteAndHangsUp() {
    Fixture f;
    f.run();
    f.terminal.output("Starting session with SessionId: user1-0a1b2c3d\r\n");
    f.session->close();

    QVERIFY(f.currentRun() && f.currentRun()->closing);
    QCOMPARE(*f.signals, (std::vector<Signal>{{-4242, SIGHUP}}));
    // The child hangs up.
    f.terminal.exit(SIGHUP);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(129));

    QTRY_COMPARE(f.records->size(), std::size_t(2));
    QCOMPARE(f.terminateCalls(),
             (QList<QStringList>{
                 {QStringLiteral("ssm"), QStringLiteral("terminate-session"),
                  QStringLiteral("--session-id"), QStringLiteral("user1-0a1b2c3d"),
                  QStringLiteral("--profile"), QStringLiteral("dev"), QStringLiteral("--region"),
                  QStringLiteral("eu-west-1"), QStringLiteral("--output"), QStringLiteral("json")},
             }));
    QStringList commands;
    for (const HistoryEntry& entry : *f.records)
        commands << entry.command + QStringLiteral(" -> ") + QString::number(entry.exitCode);
    // Sorted so the check does not depend on which record arrives first.
    commands.sort();
    QCOMPARE(commands,
             (QStringList{
                 sessionCommand() + QStringLiteral(" -> 129"),
                 QStringLiteral("aws ssm terminate-session --session-id user1-0a1b2c3d --profile "
                                "dev --region eu-west-1 --output json -> 0"),
             }));
}

// Without an id only the hang-up is sent; the exit code 255 is recorded once and no
// terminate-session runs.
void TestTerminalSession::closeWithoutIdOnlyHangsUp() {
    Fixture f;
    f.run();
    f.terminal.output("An error occurred (AccessDeniedException)");
    f.session->close();
    QCOMPARE(*f.signals, (std::vector<Signal>{{-4242, SIGHUP}}));
    f.terminal.exit(255 << 8);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(255));
    QTRY_COMPARE(f.records->size(), std::size_t(1));
    QTest::qWait(300);
    QVERIFY(f.terminateCalls().isEmpty());
    QCOMPARE(f.records->size(), std::size_t(1));
}

// Repeated close, before and after the child's exit, sends one signal and runs one
// terminate-session.
void TestTerminalSession::closeTwiceHangsUpOnce() {
    Fixture f;
    f.run();
    f.terminal.output("Starting session with SessionId: s-1\r\n");
    f.session->close();
    f.session->close();
    QCOMPARE(f.signals->size(), std::size_t(1));
    f.terminal.exit(SIGHUP);
    f.session->close();
    QCOMPARE(f.signals->size(), std::size_t(1));
    QTRY_COMPARE(f.records->size(), std::size_t(2));
    QCOMPARE(f.terminateCalls().size(), 1);
}

// close while Ready blocks start and sends no signal; connect afterwards keeps Ready with attempt
// 1.
void TestTerminalSession::closedSessionStartsNothing() {
    Fixture f;
    test::awaitTask(f.session->connect());
    f.session->close();
    f.session->start(f.terminal);
    QCOMPARE(f.terminal.starts, 0);
    test::awaitTask(f.session->connect());
    QCOMPARE(f.session->phase(), TerminalSession::Phase(TerminalSession::Ready{plugin}));
    QCOMPARE(f.session->attempt(), 1);
    QVERIFY(f.signals->empty());
}

// The fake tool fails terminate-session with 254 and a message. The history keeps that 254 next to
// the child's 129, sorted because either may arrive first.
void TestTerminalSession::failedTerminateIsRecordedWithItsStatus() {
    Fixture f;
    f.aws.answer(QStringLiteral("ssm-terminate-session"), {}, 254, "expired\n");
    f.run();
    f.terminal.output("Starting session with SessionId: s-1\r\n");
    f.session->close();
    f.terminal.exit(SIGHUP);
    QTRY_COMPARE(f.records->size(), std::size_t(2));
    std::vector<int> codes;
    for (const HistoryEntry& entry : *f.records)
        codes.push_back(entry.exitCode);
    std::ranges::sort(codes);
    QCOMPARE(codes, (std::vector<int>{129, 254}));
}

// With pid 0, close sends no signal; the child's unknown status still ends the run with -1.
void TestTerminalSession::noSignalWithoutAProcessId() {
    Fixture f;
    f.terminal.pid = 0;
    f.run();
    f.session->close();
    QVERIFY(f.signals->empty());
    f.terminal.exit(std::nullopt);
    QCOMPARE(f.endedWith(), std::optional<std::int32_t>(-1));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTerminalSession)
#include "tst_terminalsession.moc"
