// Quitting end to end: the app with a bucket window showing a preview, a shell window with a
// running session (the fake tool's "ssm start-session" and plug-in on a pseudo-terminal) and a
// command that never ends, quit by each path a user or the system has. Afterwards no process
// of ours is left, no preview folder remains and the history file holds every run.
#include "app/QuitSequence.h"
#include "app/SkyletApp.h"
#include "core/DetachedProcess.h"
#include "core/HistoryStore.h"
#include "core/LocalPorts.h"
#include "models/BucketBrowser.h"
#include "models/PreviewDirectories.h"
#include "models/TerminalSession.h"
#include "support/ProcessState.h"
#include "support/ViewHarness.h"
#include "views/bucket/BucketWindow.h"
#include "views/panel/PopoverView.h"
#include "views/shell/ShellWindow.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every process of ours carries this in its environment, so those handed to init after their
// parent died are found too.
constexpr char markVariable[] = "SKYLET_QUIT_TEST_MARK";

const BucketTarget bucket{u"my-bucket"_s, u"dev"_s, u"eu-west-1"_s};
const ShellTarget instance{u"i-0abc"_s, u"web-1"_s, u"dev"_s, u"eu-west-1"_s};

// Processes other than this one whose environment holds our mark, zombies left out.
QStringList markedProcesses() {
    const QByteArray mark = QByteArray(markVariable) + '=' + qgetenv(markVariable) + '\0';
    QStringList found;
    const QDir proc(u"/proc"_s);
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok || pid == ::getpid())
            continue;
        QFile environ(proc.filePath(name) + u"/environ"_s);
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().contains(mark))
            continue;
        if (test::processState(pid) == 'Z')
            continue;
        QFile cmdline(proc.filePath(name) + u"/cmdline"_s);
        const QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : "";
        found << name + u' ' + QString::fromLocal8Bit(command).replace(QChar(0), u' ');
    }
    return found;
}

QByteArray listing() {
    return QJsonDocument(
               QJsonObject{{u"Contents"_s,
                            QJsonArray{QJsonObject{{u"Key"_s, u"notes.txt"_s},
                                                   {u"Size"_s, 5},
                                                   {u"LastModified"_s, u"2026-01-15T10:30:00Z"_s},
                                                   {u"StorageClass"_s, u"STANDARD"_s}}}},
                           {u"IsTruncated"_s, false}})
        .toJson();
}

void answerEverything(const FakeAws& aws) {
    aws.answer(
        u"sts-get-caller-identity"_s,
        R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/dev"})");
    aws.answer(u"s3api-list-objects-v2"_s, listing());
    // A command that would run for ten minutes.
    aws.answer(u"s3-ls"_s, "never printed", 0, {}, 600);
}

// Everything open: a bucket window with a preview, a shell with a live session and a command
// in the runner. Returns the preview folder.
QString openEverything(SkyletApp& app, const FakeAws& aws) {
    auto* window = qobject_cast<BucketWindow*>(app.openBucket(bucket));
    if (!window)
        return {};
    if (!QTest::qWaitFor(
            [window] { return window->browser() && window->browser()->phase().isLoaded(); }, 20000))
        return {};
    BucketBrowser* browser = window->browser();
    browser->activate(u"notes.txt"_s);
    if (!QTest::qWaitFor(
            [browser] { return browser->preview().kind == BucketBrowser::Preview::Kind::ready; },
            20000))
        return {};

    auto* shell = qobject_cast<ShellWindow*>(app.openShell(instance));
    if (!shell)
        return {};
    const auto connected = [shell] {
        if (!shell->session())
            return false;
        const auto* run = std::get_if<TerminalSession::Run>(&shell->session()->phase());
        return run && run->sessionId.has_value();
    };
    if (!QTest::qWaitFor(connected, 20000))
        return {};

    app.state().setRunnerCommand(u"aws s3 ls"_s);
    app.state().startRun();
    // Until the tool has noted the call: by then it is running and ready for its SIGTERM.
    const auto listing = [&aws] {
        const QList<QStringList> calls = aws.calls();
        return std::ranges::any_of(calls, [](const QStringList& call) {
            return call.size() >= 2 && call[0] == u"s3"_s && call[1] == u"ls"_s;
        });
    };
    if (!QTest::qWaitFor(listing, 20000))
        return {};
    return browser->previewDirectory();
}

// The runs quitting ends, as recorded() gives them: the command that never ends is cancelled
// (SIGTERM), the shell session is hung up (SIGHUP) and its remote side ended.
QStringList endedRuns() {
    return {u"aws s3 ls -> 143"_s, u"aws ssm start-session -> 129"_s,
            u"aws ssm terminate-session -> 0"_s};
}

// Each history command as "aws <service> <operation> -> exit", sorted.
QStringList recorded(const QString& historyFile) {
    QStringList lines;
    const HistoryStore store(historyFile);
    for (const HistoryEntry& entry : store.entries())
        lines << entry.command.section(u' ', 0, 2) + u" -> "_s + QString::number(entry.exitCode);
    lines.sort();
    return lines;
}

// The fixtures' plug-in, whatever plug-in this machine has installed.
SkyletApp::Desktop fixtureDesktop() {
    SkyletApp::Desktop desktop;
    desktop.locatePlugin = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral(SKYLET_FIXTURES "/plugin/session-manager-plugin");
    };
    return desktop;
}

// Run as a child of the test: opens everything, says where the preview is, and waits to be
// ended by a signal.
int runChild() {
    QTemporaryDir home;
    ViewHarness harness;
    answerEverything(harness.aws);
    const QString historyFile = harness.services().historyURL;
    SkyletApp app(harness.services(), fixtureDesktop());
    app.show();
    const QString previews = openEverything(app, harness.aws);
    if (previews.isEmpty())
        return 3;
    std::printf("%s\n%s\n", qPrintable(previews), qPrintable(historyFile));
    std::fflush(stdout);
    const int code = QApplication::exec();
    app.state().history().waitForSaved();
    std::printf("%s\n", qPrintable(recorded(historyFile).join(u'|')));
    return code;
}

} // namespace

class TestQuit final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void everyPathEndsEverything_data();
    void everyPathEndsEverything();
    void secondSignalHurries();
    void slowEndOfARemoteSessionIsWaitedFor();
    void openTunnelsEndWithTheApp();
    void signalFromOutsideEndsTheProcessCleanly();
    void sigkillLeavesPreviewsTheNextStartRemoves();
};

void TestQuit::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv(markVariable, QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // Previews go here, so leftovers of other runs on this machine do not count.
    QVERIFY(QDir().mkpath(m_dir.filePath(u"tmp"_s)));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(u"tmp"_s)));
}

void TestQuit::cleanup() {
    test::drainRuns();
}

void TestQuit::everyPathEndsEverything_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("Quit button") << u"button"_s;
    QTest::newRow("Ctrl+Q") << u"shortcut"_s;
    QTest::newRow("SIGTERM") << u"SIGTERM"_s;
    QTest::newRow("SIGINT") << u"SIGINT"_s;
    QTest::newRow("SIGHUP") << u"SIGHUP"_s;
    QTest::newRow("last window closed without a tray") << u"last window"_s;
}

void TestQuit::everyPathEndsEverything() {
    QFETCH(const QString, path);
    ViewHarness harness;
    answerEverything(harness.aws);
    const QString historyFile = harness.services().historyURL;
    auto app = std::make_unique<SkyletApp>(harness.services(), fixtureDesktop());
    app->show();
    const QString previews = openEverything(*app, harness.aws);
    QVERIFY(!previews.isEmpty());
    QVERIFY(QDir(previews).exists());
    QVERIFY(!QuitSequence::childProcesses().empty());
    QVERIFY(!markedProcesses().isEmpty());

    if (path == u"button") {
        QPushButton* quit = view::titled<QPushButton>(&app->panel(), u"Quit"_s);
        QVERIFY(quit);
        QTimer::singleShot(0, quit, &QPushButton::click);
    } else if (path == u"shortcut") {
        app->panel().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app->panel()));
        QTimer::singleShot(0, &app->panel(), [&app] {
            QTest::keyClick(&app->panel(), Qt::Key_Q, Qt::ControlModifier);
        });
    } else if (path == u"last window") {
        QApplication::setQuitOnLastWindowClosed(true);
        QTimer::singleShot(0, qApp, [] { QApplication::closeAllWindows(); });
    } else {
        const int signal = path == u"SIGTERM" ? SIGTERM : path == u"SIGINT" ? SIGINT : SIGHUP;
        QTimer::singleShot(0, qApp, [signal] { ::kill(::getpid(), signal); });
    }
    QCOMPARE(QApplication::exec(), 0);
    QApplication::setQuitOnLastWindowClosed(false);

    QVERIFY(app->quitSequence().isRunning());
    QCOMPARE(QuitSequence::childProcesses(), std::vector<pid_t>{});
    // Grandchildren (the plug-in's shell) go with their hung-up group.
    QTRY_VERIFY2_WITH_TIMEOUT(markedProcesses().isEmpty(),
                              qPrintable(markedProcesses().join(u", ")), 15000);
    QVERIFY(!QDir(previews).exists());
    app->state().history().waitForSaved();
    const QStringList history = recorded(historyFile);
    for (const QString& run : endedRuns())
        QVERIFY2(history.contains(run),
                 qPrintable(run + u" missing from "_s + history.join(u", "_s)));
    app.reset();
}

// A second Ctrl+C does not wait for stragglers.
void TestQuit::secondSignalHurries() {
    QuitSequence::Timing slow;
    slow.terminate = slow.kill = slow.giveUp = std::chrono::minutes(10);
    bool ended = false;
    QuitSequence sequence([&ended] { ended = true; }, slow);
    QProcess stubborn;
    stubborn.start(u"/bin/sh"_s, {u"-c"_s, u"trap '' TERM INT HUP; echo ready; exec sleep 600"_s});
    QVERIFY(stubborn.waitForReadyRead(10000));
    ::kill(::getpid(), SIGINT);
    QTRY_VERIFY(sequence.isRunning());
    QTest::qWait(300);
    QVERIFY(!ended);
    QCOMPARE(stubborn.state(), QProcess::Running);
    ::kill(::getpid(), SIGINT);
    // The signal arrives through the event loop, which QTRY keeps running.
    QTRY_COMPARE_WITH_TIMEOUT(stubborn.state(), QProcess::NotRunning, 10000);
    QCOMPARE(stubborn.exitStatus(), QProcess::CrashExit);
    QTRY_VERIFY(ended);
}

// Ending a remote session may take the tool longer than the deadlines for stragglers (a slow
// start, a token to refresh): it is waited for and never signalled, so the session ends.
void TestQuit::slowEndOfARemoteSessionIsWaitedFor() {
    FakeAws aws;
    aws.answer(u"ssm-terminate-session"_s, "{}", 0, {}, 1.5);
    QuitSequence::Timing quick;
    quick.terminate = std::chrono::milliseconds(100);
    quick.kill = std::chrono::milliseconds(200);
    quick.giveUp = std::chrono::seconds(30);
    bool ended = false;
    QuitSequence sequence([&ended] { ended = true; }, quick);
    QList<QByteArray> environment;
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList())
        environment << entry.toLocal8Bit();
    std::optional<int> exitCode;
    QVERIFY(DetachedProcess::start(FakeAws::executable(),
                                   {u"ssm"_s, u"terminate-session"_s, u"--session-id"_s, u"s-1"_s},
                                   environment, [&exitCode](int code) { exitCode = code; }));
    sequence.begin();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QCOMPARE(exitCode, std::optional<int>(0));
    QCOMPARE(aws.terminations(), 0);
}

// Quitting with a tunnel open ends its run and its remote session, and leaves no plug-in; the
// tray's tooltip counted it while it was open.
void TestQuit::openTunnelsEndWithTheApp() {
    ViewHarness harness;
    answerEverything(harness.aws);
    QFile script(qEnvironmentVariable("FAKE_AWS_ANSWERS") + u"/ssm-start-session.sh"_s);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("exec '" TUNNEL_FORWARDER "' \"$@\"\n");
    script.close();
    qputenv("FAKE_REMOTE_PORT", "1");
    const QString historyFile = harness.services().historyURL;
    auto app = std::make_unique<SkyletApp>(harness.services(), fixtureDesktop());
    app->show();
    const int port = *LocalPorts::offer(18080);
    Tunnel* tunnel = app->tunnels().add({u"web"_s, u"default"_s, u"eu-west-1"_s,
                                         TunnelTarget{u"i-0abc"_s, std::nullopt, 8080}, port, false,
                                         std::nullopt});
    QVERIFY(tunnel);
    QTRY_COMPARE_WITH_TIMEOUT(tunnel->phase(), Tunnel::Phase::open, 20000);
    QCOMPARE(app->tunnels().openCount(), 1);
    if (QSystemTrayIcon* tray = app->trayIcon())
        QCOMPARE(tray->toolTip(), u"Skylet\n1 tunnel open"_s);
    QVERIFY(!LocalPorts::isFree(port));

    QTimer::singleShot(0, app.get(), [&app] { app->quit(); });
    QCOMPARE(QApplication::exec(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(LocalPorts::isFree(port), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(markedProcesses().isEmpty(),
                              qPrintable(markedProcesses().join(u", ")), 15000);
    app->state().history().waitForSaved();
    QStringList history = recorded(historyFile);
    const QString all = history.join(u", "_s);
    QVERIFY2(history.contains(u"aws ssm start-session -> 143"_s), qPrintable(all));
    QVERIFY2(history.contains(u"aws ssm terminate-session -> 0"_s), qPrintable(all));
    qunsetenv("FAKE_REMOTE_PORT");
    app.reset();
}

// The whole app in a process of its own, ended from outside as a desktop session or a service
// manager does.
void TestQuit::signalFromOutsideEndsTheProcessCleanly() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SKYLET_QUIT_CHILD"_s, u"1"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&child] { return child.canReadLine() || child.state() != QProcess::Running; }, 60000));
    const QString previews = QString::fromLocal8Bit(child.readLine()).trimmed();
    QVERIFY(QDir(previews).exists());
    // A child that has already ended has no id, and kill(0) would end this test's whole group.
    const auto pid = static_cast<pid_t>(child.processId());
    QVERIFY(pid > 0);
    ::kill(pid, SIGTERM);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QVERIFY(lines.size() >= 2);
    // After the line with the history file's path: the history as the child recorded it.
    const QStringList history = lines[1].split(u'|');
    for (const QString& run : endedRuns())
        QVERIFY2(history.contains(run),
                 qPrintable(run + u" missing from "_s + history.join(u", "_s)));
    QVERIFY(!QDir(previews).exists());
    QTRY_VERIFY2_WITH_TIMEOUT(markedProcesses().isEmpty(),
                              qPrintable(markedProcesses().join(u", ")), 15000);
}

// SIGKILL cannot be handled: the preview stays, and the next start's clean-up removes it.
void TestQuit::sigkillLeavesPreviewsTheNextStartRemoves() {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"SKYLET_QUIT_CHILD"_s, u"1"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY(QTest::qWaitFor(
        [&child] { return child.canReadLine() || child.state() != QProcess::Running; }, 60000));
    const QString previews = QString::fromLocal8Bit(child.readLine()).trimmed();
    QVERIFY(QDir(previews).exists());
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    QVERIFY(QDir(previews).exists());
    // Its children lose their parent; the hung-up terminal and the slow command end on their
    // own, as after any crash.
    for (const QString& process : markedProcesses())
        if (const int pid = process.section(u' ', 0, 0).toInt(); pid > 0)
            ::kill(pid, SIGKILL);

    PreviewDirectories::removeLeftovers(QDir::tempPath());
    QVERIFY(!QDir(previews).exists());
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariableIsSet("SKYLET_QUIT_CHILD"))
        return runChild();
    TestQuit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quit.moc"
