// A shell window end to end: the real terminal view runs the fake aws tool on a pseudo-terminal;
// its "ssm start-session" runs the fake plug-in, which announces a session and hands over to an
// interactive sh standing in for the remote shell.
#include "models/TerminalSession.h"
#include "support/AccessibleWalk.h"
#include "support/ViewHarness.h"
#include "views/shell/NonRestorableWindow.h"
#include "views/shell/SessionTerminalView.h"
#include "views/shell/ShellView.h"
#include "views/shell/ShellWindow.h"
#include "views/shell/TerminalHost.h"

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

// Fixed target for most tests; the profile and region fields show up again as the "--profile dev
// --region eu-west-1" arguments of the expected terminate-session call, and the name field gives
// the window title.
const ShellTarget target{QStringLiteral("i-0abc"), QStringLiteral("web-1"), QStringLiteral("dev"),
                         QStringLiteral("eu-west-1")};
// Path to the fake plug-in that announces a session and then hands over to an interactive sh;
// SKYLET_FIXTURES comes from the build.
const QString plugin = QStringLiteral(SKYLET_FIXTURES "/plugin/session-manager-plugin");

// Plug-in lookup that ignores its argument and always finds the fake plug-in, so the window can
// start a real session.
QCoro::Task<std::optional<QString>> foundPlugin(QString) {
    co_return plugin;
}

// Plug-in lookup that never finds anything, which drives the window into its "Plugin missing"
// notice.
QCoro::Task<std::optional<QString>> noPlugin(QString) {
    co_return std::nullopt;
}

// The visible screen, one string per row.
QStringList screen(const SessionTerminalView& terminal) {
    // Reads every row from 0 to rows() - 1 through lineText, so only the visible screen is seen
    // and not the scrollback.
    QStringList rows;
    for (int row = 0; row < terminal.rows(); ++row)
        rows << terminal.lineText(row);
    return rows;
}

bool onScreen(const SessionTerminalView* terminal, const QString& text) {
    // Rows are joined with '\n', so a needle such as "\nhello-42" matches only output that begins
    // a row, and not the typed command line that also holds the text; a null terminal simply
    // counts as not showing it.
    return terminal && screen(*terminal).join(u'\n').contains(text);
}

// The history lines of shell sessions and their ends, as "command -> exit".
QStringList sessionHistory(AppState& state) {
    // Keeps only commands that start with "aws ssm ", reduced to their first three words; for
    // example "aws ssm start-session --target i-0abc" with exit 129 becomes "aws ssm start-session
    // -> 129".
    QStringList lines;
    for (const HistoryEntry& entry : state.history().entries())
        if (entry.command.startsWith(QStringLiteral("aws ssm ")))
            lines << entry.command.section(u' ', 0, 2) + QStringLiteral(" -> ") +
                         QString::number(entry.exitCode);
    // Sorting makes the comparison independent of which command finished first, because
    // start-session and terminate-session can finish in either order.
    lines.sort();
    return lines;
}

bool processGone(pid_t pid) {
    // Signal 0 only checks whether the pid exists, and ESRCH means it does not; a zombie that has
    // not been reaped still exists, so this also checks that the child was waited for.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

class TestShellWindow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls cleanup after every test function, so work a test left running is handled
    // before the next test begins.
    void cleanup() { test::drainRuns(); }

    void titleNamesTheInstance_data();
    void titleNamesTheInstance();
    void nonRestorableViewIsBehindTheContent();
    void withoutToolSaysSo();
    void pluginMissingShowsTheNotice();
    void shellRunsClosesAndIsRecorded();
    void windowGoneWhileRunningStillRecords();
    void exitedSessionRunsNoTerminate();
    void showingAgainKeepsTheSession();
    void everyControlHasAName_data();
    void everyControlHasAName();
    // Last: it runs the application's event loop to its end.
    void quittingEndsTheSession();
};

void TestShellWindow::titleNamesTheInstance_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("web-1") << QStringLiteral("web-1") << QStringLiteral("web-1 shell");
    QTest::newRow("db-primary") << QStringLiteral("db-primary")
                                << QStringLiteral("db-primary shell");
}

// The title is always the instance name followed by " shell", as both data rows show.
void TestShellWindow::titleNamesTheInstance() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    ViewHarness harness;
    auto state = harness.makeState();
    ShellWindow window(*state,
                       ShellTarget{QStringLiteral("i-1"), name, QStringLiteral("dev"),
                                   QStringLiteral("eu-west-1")},
                       noPlugin);
    QCOMPARE(window.windowTitle(), title);
}

void TestShellWindow::nonRestorableViewIsBehindTheContent() {
    ViewHarness harness;
    auto state = harness.makeState();
    // noPlugin is enough here, because this test only looks at the widget tree and never needs a
    // terminal.
    ShellWindow window(*state, target, noPlugin);
    window.resize(760, 520);
    const QList<NonRestorableWindow*> views =
        window.findChildren<NonRestorableWindow*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(views.size(), 1);
    // Lowest of the window's children, taking neither room, clicks nor focus from the content.
    const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // With FindDirectChildrenOnly the children come back in creation order, so being first means
    // it was made before the content and sits lowest.
    QCOMPARE(children.first(), views.first());
    // An empty geometry, no mouse events, no focus and no place in the layout: the view is present
    // but takes nothing from the real content.
    QVERIFY(views.first()->geometry().isEmpty());
    QVERIFY(views.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(views.first()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.layout()->indexOf(views.first()), -1);
}

void TestShellWindow::withoutToolSaysSo() {
    ViewHarness harness;
    // makeState(std::nullopt) gives a state without the aws tool; the window must then say so,
    // create no session and make no aws call.
    auto state = harness.makeState(std::nullopt);
    ShellWindow window(*state, target, foundPlugin);
    window.show();
    QTRY_VERIFY(view::shows(&window, QStringLiteral("AWS CLI not found")));
    QCOMPARE(window.session(), nullptr);
    QVERIFY(harness.aws.calls().isEmpty());
}

void TestShellWindow::pluginMissingShowsTheNotice() {
    ViewHarness harness;
    auto state = harness.makeState();
    ShellWindow window(*state, target, noPlugin);
    window.resize(760, 520);
    window.show();
    // A session exists even though the plug-in is missing, so the notice belongs to the session
    // and does not replace it.
    QTRY_VERIFY(window.session() != nullptr);
    QTRY_VERIFY(view::shows(&window, QStringLiteral("Plugin missing")));
    QVERIFY(view::shows(&window, QStringLiteral("Install the Session Manager plugin")));
    QVERIFY(view::shows(&window, QStringLiteral("Retry")));
    // Passed the state so it can finish what the window started before the state and harness are
    // destroyed.
    view::settle(*state);
}

void TestShellWindow::shellRunsClosesAndIsRecorded() {
    ViewHarness harness;
    auto state = harness.makeState();
    auto window = std::make_unique<ShellWindow>(*state, target, foundPlugin);
    window->resize(760, 520);
    window->show();
    // Waiting for exposure makes the later focus and key events reach a window that is really on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QTRY_VERIFY(window->shellView() && window->shellView()->host());
    SessionTerminalView* terminal = window->shellView()->host()->terminal();
    // The 20 s timeout covers starting the fake aws, the plug-in and sh on the pseudo-terminal;
    // "remote$" is the prompt of that sh.
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("remote$")), 20000);
    QTRY_VERIFY(view::shows(window.get(), QStringLiteral("Connected")));
    // Once connected the terminal holds focus, so the key clicks below go straight to the shell.
    QCOMPARE(window->focusWidget(), terminal);
    const auto* run = std::get_if<TerminalSession::Run>(&window->session()->phase());
    QVERIFY(run);
    // The session id is the one the fake plug-in announces by default; later it must show up as
    // the --session-id of the terminate call.
    QCOMPARE(run->sessionId, std::optional<QString>(QStringLiteral("user1-0a1b2c3d")));
    const pid_t child = terminal->processId();
    QVERIFY(child > 0);

    // Typing goes to the shell; its answer shows on the screen.
    QTest::keyClicks(terminal, QStringLiteral("echo hello-$((6*7))"));
    QTest::keyClick(terminal, Qt::Key_Return);
    // The shell works out 6*7 itself, so "hello-42" can only come from a real round trip through
    // sh.
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("\nhello-42")), 10000);

    // The remote side cannot reach the clipboard (OSC 52).
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    // The command writes an OSC 52 clipboard-set sequence and then echoes a marker; once the
    // marker is shown the sequence has already been handled, so checking the clipboard afterwards
    // is meaningful.
    QTest::keyClicks(terminal, QStringLiteral("printf '\\033]52;c;ZXZpbA==\\007'; echo done-1"));
    QTest::keyClick(terminal, Qt::Key_Return);
    QTRY_VERIFY(onScreen(terminal, QStringLiteral("\ndone-1")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));

    // close() returning true means closing a running session is not refused or held back by a
    // prompt.
    QVERIFY(window->close());
    QTRY_VERIFY_WITH_TIMEOUT(
        std::holds_alternative<TerminalSession::Ended>(window->session()->phase()), 10000);
    // 129 follows the shell rule of 128 plus the signal number, here signal 1 (SIGHUP), the
    // hang-up the shell gets when its terminal goes away.
    QCOMPARE(std::get<TerminalSession::Ended>(window->session()->phase()).exitCode, 129);
    QTRY_COMPARE_WITH_TIMEOUT(sessionHistory(*state),
                              (QStringList{QStringLiteral("aws ssm start-session -> 129"),
                                           QStringLiteral("aws ssm terminate-session -> 0")}),
                              10000);
    QList<QStringList> terminates = harness.aws.calls();
    // Drops every call whose second word is not terminate-session, so exactly one terminate call
    // with the full argument list must remain.
    terminates.removeIf([](const QStringList& call) {
        return call.value(1) != QStringLiteral("terminate-session");
    });
    QCOMPARE(terminates,
             (QList<QStringList>{
                 {QStringLiteral("ssm"), QStringLiteral("terminate-session"),
                  QStringLiteral("--session-id"), QStringLiteral("user1-0a1b2c3d"),
                  QStringLiteral("--profile"), QStringLiteral("dev"), QStringLiteral("--region"),
                  QStringLiteral("eu-west-1"), QStringLiteral("--output"), QStringLiteral("json")},
             }));
    // The last output stays readable after the end.
    QVERIFY(onScreen(terminal, QStringLiteral("hello-42")));
    // Destroying the window must also reap the child; processGone fails while it is still a
    // zombie.
    window.reset();
    QTRY_VERIFY(processGone(child));
    view::settle(*state);
}

void TestShellWindow::windowGoneWhileRunningStillRecords() {
    ViewHarness harness;
    auto state = harness.makeState();
    // Read by the fake plug-in when it starts, so this session gets its own id, which the
    // terminate call below must carry; it is unset straight after so later tests get the default.
    qputenv("FAKE_SSM_SESSION_ID", "user1-gone");
    auto window = std::make_unique<ShellWindow>(*state, target, foundPlugin);
    window->show();
    QTRY_VERIFY(window->shellView() && window->shellView()->host());
    SessionTerminalView* terminal = window->shellView()->host()->terminal();
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("remote$")), 20000);
    const pid_t child = terminal->processId();
    // A QPointer becomes null when the session object is deleted, so the test can tell the session
    // was cleaned up after its window died.
    QPointer<TerminalSession> session = window->session();

    // As the app does with a closed window: it is destroyed right away.
    window->close();
    // Deleted straight after close with no event processing in between, yet the session must still
    // end, record both history lines and terminate on the server.
    window.reset();
    qunsetenv("FAKE_SSM_SESSION_ID");
    QTRY_COMPARE_WITH_TIMEOUT(sessionHistory(*state),
                              (QStringList{QStringLiteral("aws ssm start-session -> 129"),
                                           QStringLiteral("aws ssm terminate-session -> 0")}),
                              10000);
    QTRY_VERIFY(session.isNull());
    QTRY_VERIFY(processGone(child));
    bool terminated = false;
    // The id appears in the terminate call's arguments only if the session outlived its window
    // long enough to send it.
    for (const QStringList& call : harness.aws.calls())
        terminated = terminated || call.contains(QStringLiteral("user1-gone"));
    QVERIFY(terminated);
    view::settle(*state);
}

void TestShellWindow::exitedSessionRunsNoTerminate() {
    ViewHarness harness;
    auto state = harness.makeState();
    auto window = std::make_unique<ShellWindow>(*state, target, foundPlugin);
    window->show();
    QTRY_VERIFY(window->shellView() && window->shellView()->host());
    SessionTerminalView* terminal = window->shellView()->host()->terminal();
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("remote$")), 20000);

    QTest::keyClicks(terminal, QStringLiteral("exit 0"));
    QTest::keyClick(terminal, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(view::shows(window.get(), QStringLiteral("Session ended, exit 0")),
                             10000);
    QVERIFY(view::shows(window.get(), QStringLiteral("Reconnect")));
    // When the remote shell exits by itself the history records exit 0 and no terminate-session
    // line.
    QTRY_COMPARE(sessionHistory(*state), QStringList{QStringLiteral("aws ssm start-session -> 0")});

    window->close();
    window.reset();
    // Half a second gives any terminate that closing might still start the time to reach the
    // history or the fake aws before the checks below.
    QTest::qWait(500);
    QCOMPARE(sessionHistory(*state), QStringList{QStringLiteral("aws ssm start-session -> 0")});
    for (const QStringList& call : harness.aws.calls())
        QVERIFY(call.value(1) != QStringLiteral("terminate-session"));
    view::settle(*state);
}

void TestShellWindow::showingAgainKeepsTheSession() {
    ViewHarness harness;
    auto state = harness.makeState();
    // noPlugin is enough: it still creates a session object, which is all this test needs.
    ShellWindow window(*state, target, noPlugin);
    window.show();
    QTRY_VERIFY(window.session() != nullptr);
    TerminalSession* session = window.session();
    window.hide();
    window.show();
    // Gives a second show the chance to create a new session before the comparison.
    QTest::qWait(200);
    QCOMPARE(window.session(), session);
    // Exactly one TerminalSession below the window: showing again neither replaced nor added a
    // session.
    QCOMPARE(window.findChildren<TerminalSession*>().size(), 1);
    view::settle(*state);
}

// Assistive technology can name every control of the window: the terminal while connected, the
// plug-in notice, and the ended session with its "Reconnect".
void TestShellWindow::everyControlHasAName_data() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("connected") << QStringLiteral("connected");
    QTest::newRow("plug-in missing") << QStringLiteral("plugin missing");
    QTest::newRow("ended") << QStringLiteral("ended");
}

void TestShellWindow::everyControlHasAName() {
    // Each phase ends in a different set of controls: the connected terminal, the plug-in notice
    // with Retry, or the ended session with Reconnect.
    QFETCH(const QString, phase);
    ViewHarness harness;
    auto state = harness.makeState();
    // Only the "plugin missing" row uses noPlugin; the other two start a real session.
    const bool missing = phase == QStringLiteral("plugin missing");
    auto window = std::make_unique<ShellWindow>(*state, target, missing ? noPlugin : foundPlugin);
    window->resize(760, 520);
    window->show();
    if (missing) {
        QTRY_VERIFY(
            view::shows(window.get(), QStringLiteral("Install the Session Manager plugin")));
    } else {
        QTRY_VERIFY(window->shellView() && window->shellView()->host());
        SessionTerminalView* terminal = window->shellView()->host()->terminal();
        QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("remote$")), 20000);
        QTRY_VERIFY(view::shows(window.get(), QStringLiteral("Connected")));
        if (phase == QStringLiteral("ended")) {
            // A non-zero exit leaves the session ended with its Reconnect button, which is the
            // state under test.
            QTest::keyClicks(terminal, QStringLiteral("exit 3"));
            QTest::keyClick(terminal, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(view::shows(window.get(), QStringLiteral("Reconnect")), 10000);
        }
    }
    const QStringList unnamed = accessible::unnamedFocusableControls(window.get());
    // The failure message lists the controls that have no accessible name.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    window->close();
    window.reset();
    view::settle(*state);
}

// QtTest runs private slots in the order they are declared, so declaring this one last keeps the
// loop's end away from the other tests.
void TestShellWindow::quittingEndsTheSession() {
    ViewHarness harness;
    auto state = harness.makeState();
    ShellWindow window(*state, target, foundPlugin);
    window.show();
    QTRY_VERIFY(window.shellView() && window.shellView()->host());
    SessionTerminalView* terminal = window.shellView()->host()->terminal();
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(terminal, QStringLiteral("remote$")), 20000);

    // The zero-delay timer queues quit, so exec() below enters the event loop and returns once the
    // quit is handled.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // Checked straight after exec() returns, with no waiting, so the session is already closed by
    // the end of the application's own quit handling.
    QVERIFY(window.session()->isClosed());
    QTRY_COMPARE_WITH_TIMEOUT(sessionHistory(*state),
                              (QStringList{QStringLiteral("aws ssm start-session -> 129"),
                                           QStringLiteral("aws ssm terminate-session -> 0")}),
                              10000);
    view::settle(*state);
}

QTEST_MAIN(TestShellWindow)
#include "tst_shellwindow.moc"
