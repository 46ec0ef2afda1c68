/*
 * Tests the panel's look and keyboard behaviour: text contrast in light and dark palettes, tooltip
 * wrapping, what copies from error lines and history, stable widths, focus and tab order, and
 * scroll positions on reopening. Helpers in the anonymous namespace build palettes, history
 * entries and fake AWS answers. The Panel fixture combines these into a signed-in PopoverView with
 * two EC2 rows and two history entries. Several tests wait on that fixture before they interact.
 * cleanup restores the light palette after each test, so no palette carries over to the next one.
 */
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/AccessibleWalk.h"
#include "support/CostPages.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/overview/ConfirmRow.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/ResourcesView.h"
#include "views/panel/FooterView.h"
#include "views/panel/PopoverView.h"
#include "views/runner/CommandRunnerView.h"
#include "views/runner/HistoryView.h"
#include "views/spend/CostHistoryView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using Typography::Tone;

namespace {

// Names what lacks a name, so a failure says which control it is.
void expectEveryControlNamed(QWidget* root) {
    // The names of the unnamed controls are joined into the failure message.
    const QStringList unnamed = accessible::unnamedFocusableControls(root);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

QPalette lightPalette() {
    // QStyleFactory hands back a style the caller owns; the unique_ptr deletes it once its
    // standard palette has been copied out.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(u"Fusion"_s));
    return fusion->standardPalette();
}

// What desktops with a dark theme hand Qt.
QPalette darkPalette() {
    // Roles not set below keep the default QPalette's colours.
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The few background tints text sits on besides the window itself.
QList<QColor> backgrounds(const QPalette& palette) {
    // The third background is the window text at 6% opacity laid over the window, as
    // Typography::composed gives it.
    QColor tint = palette.color(QPalette::WindowText);
    tint.setAlphaF(0.06f);
    return {palette.color(QPalette::Window), palette.color(QPalette::Base),
            Typography::composed(tint, palette.color(QPalette::Window))};
}

// Each call gets a fresh UUID and a time five seconds in the past, so the history shows a just-run
// command.
HistoryEntry entry(const QString& command, int exitCode = 0) {
    HistoryEntry result;
    result.id = QUuid::createUuid();
    result.date = QDateTime::currentDateTimeUtc().addSecs(-5);
    result.command = command;
    result.exitCode = exitCode;
    result.duration = 0.4;
    return result;
}

// Returns the first visible top-level QMenu, or nullptr when none is open; tests poll it with QTRY
// to wait for a menu to open and then to close.
QMenu* shownMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

QStringList texts(const QMenu* menu) {
    QStringList result;
    for (const QAction* action : menu->actions())
        result << action->text();
    return result;
}

// Output shaped like describe-instances: one running instance named web_1 and one stopped instance
// named batch. The row tests expect this order, with web_1 first.
QByteArray instances() {
    return R"({"Reservations":[{"Instances":[
 {"InstanceId":"i-0web","InstanceType":"t3.micro","State":{"Name":"running"},
  "Tags":[{"Key":"Name","Value":"web_1"}]},
 {"InstanceId":"i-0batch","InstanceType":"t3.large","State":{"Name":"stopped"},
  "Tags":[{"Key":"Name","Value":"batch"}]}]}]})";
}

// Two months of EC2 compute spend, 8.00 then 10.00, built by the cost-page helper.
QByteArray months() {
    using test::line;
    return test::costPage(
        {{u"2025-12-01"_s, {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"8.00"_s)}},
         {u"2026-01-01"_s, {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"10.00"_s)}}},
        {}, true);
}

// A signed-in profile with two EC2 instances, a month of spend and the overview's other kinds
// empty.
void answerSignedIn(const ViewHarness& harness) {
    // The ec2 section is saved as expanded, so its list can be shown without a click.
    harness.writeConfig("[default]\nregion = eu-west-1\n");
    harness.settings->setValue(u"expandedSections"_s, QStringList{u"ec2"_s});
    // Each answer pairs a command key with the JSON the fake AWS returns for it.
    harness.aws.answer(
        u"sts-get-caller-identity"_s,
        R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/ops"})");
    harness.aws.answer(u"ec2-describe-instances"_s, instances());
    harness.aws.answer(u"rds-describe-db-instances"_s, R"({"DBInstances":[]})");
    harness.aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
    harness.aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers":[]})");
    harness.aws.answer(u"ce-get-cost-and-usage"_s, months());
}

// The question on screen; one just closed may wait to be deleted.
ConfirmRow* shownQuestion(const QWidget* list) {
    // Returns nullptr once no question is visible, which the tests wait on after Escape or Cancel.
    for (auto* question : list->findChildren<ConfirmRow*>())
        if (question->isVisible())
            return question;
    return nullptr;
}

// The tab segments are the checkable tool buttons whose grandparent is the popover. They are
// sorted by x so that index 0 is the leftmost. The stable sort keeps findChildren order for equal
// x.
QList<QToolButton*> segments(const PopoverView& popover) {
    QList<QToolButton*> result;
    for (auto* button : popover.findChildren<QToolButton*>())
        if (button->isCheckable() && button->parentWidget()->parentWidget() == &popover)
            result << button;
    std::ranges::stable_sort(result, {}, [](const QWidget* button) { return button->x(); });
    return result;
}

// The whole panel, signed in, with rows in the overview and in the history.
struct Panel {
    // The answers must be in place before makeState, and the entries are recorded before the view
    // is built, so the first show already has its data. The second entry exits with 1, so the
    // history holds both a success and a failure. Making the view the active window lets key
    // events and focus reasons reach it.
    explicit Panel(const ViewHarness& harness) {
        answerSignedIn(harness);
        state = harness.makeState();
        state->history().record(entry(u"aws my_service do_thing_now --x_y_z"_s));
        state->history().record(entry(u"aws s3 ls"_s, 1));
        view = std::make_unique<PopoverView>(*state);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    // The view goes first and pending events then run while the state it was built on still
    // exists.
    ~Panel() {
        view.reset();
        QCoreApplication::processEvents();
    }

    // QTRY failures return only from this function, so each caller checks QTest::currentTestFailed
    // afterwards. Each wait allows up to 20 seconds.
    void signIn() const {
        QTRY_VERIFY_WITH_TIMEOUT(state->auth().is(AuthState::Kind::signedIn), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            state->section(ServiceKind::ec2).loaded && state->costs().has_value(), 20000);
    }
    // Returns nullptr when no list of kind ec2 exists.
    [[nodiscard]] ResourceListView* ec2() const {
        for (auto* list : view->findChildren<ResourceListView*>())
            if (list->kind() == ServiceKind::ec2)
                return list;
        return nullptr;
    }

    // The view is built on *state, so state is declared first and destroyed last.
    std::unique_ptr<AppState> state;
    std::unique_ptr<PopoverView> view;
};

} // namespace

class TestPanelLook final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a palette a test set never leaks into the next one.
    void cleanup() {
        QApplication::setPalette(lightPalette());
        test::drainRuns();
    }

    // Expected ratios are compared within 0.01. Black on white gives the 21:1 maximum, equal
    // colours give 1:1, and swapping the arguments must not change 4.54.
    void contrastRatioFollowsTheGuidelines_data() {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(0x12, 0x34, 0x56) << QColor(0x12, 0x34, 0x56) << 1.0;
        QTest::newRow("grey 767676 on white")
            << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("order does not matter")
            << QColor(Qt::white) << QColor(0x76, 0x76, 0x76) << 4.54;
    }
    void contrastRatioFollowsTheGuidelines() {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        // On failure the message shows the actual ratio.
        QVERIFY2(qAbs(Typography::contrastRatio(first, second) - ratio) < 0.01,
                 qPrintable(QString::number(Typography::contrastRatio(first, second))));
    }

    // Every text colour the panel draws with reads at 4.5:1 or better on the backgrounds it is
    // drawn on, in a light and in a dark palette.
    void textColoursReadInLightAndDarkPalettes_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("role");
        const QStringList roles{u"primary"_s, u"secondary"_s, u"tertiary"_s,
                                u"green"_s,   u"orange"_s,    u"red"_s};
        // Two palettes times six roles gives twelve rows, named such as "dark orange".
        for (const auto& [name, palette] :
             {std::pair{u"light"_s, lightPalette()}, std::pair{u"dark"_s, darkPalette()}})
            for (const QString& role : roles)
                QTest::newRow(qPrintable(name + u' ' + role)) << palette << role;
    }
    void textColoursReadInLightAndDarkPalettes() {
        QFETCH(QPalette, palette);
        QFETCH(QString, role);
        QColor color;
        // Any role not matched earlier falls through to red.
        if (role == u"primary")
            color = Typography::textColor(Tone::primary, palette);
        else if (role == u"secondary")
            color = Typography::textColor(Tone::secondary, palette);
        else if (role == u"tertiary")
            color = Typography::textColor(Tone::tertiary, palette);
        else if (role == u"green")
            color = Typography::green(palette);
        else if (role == u"orange")
            color = Typography::orange(palette);
        else
            color = Typography::red(palette);
        // Each text colour is checked on all three backgrounds, not just the window. A failure
        // names both colours and the ratio.
        for (const QColor& background : backgrounds(palette)) {
            const double ratio = Typography::contrastRatio(color, background);
            QVERIFY2(ratio >= Typography::minimumContrast,
                     qPrintable(u"%1 on %2: %3"_s.arg(color.name(), background.name()).arg(ratio)));
        }
        // Status colours keep their meaning: orange stays warmer than it is green, and so on.
        if (role == u"green")
            QVERIFY(color.green() > color.red());
        if (role == u"red" || role == u"orange")
            QVERIFY(color.red() > color.green() && color.red() > color.blue());
    }

    // Fainter tones stay fainter than the text, so the levels still read as levels.
    void tonesKeepTheirOrder() {
        // Only the window background is compared here; primary must beat secondary in both
        // palettes.
        for (const QPalette& palette : {lightPalette(), darkPalette()}) {
            const QColor window = palette.color(QPalette::Window);
            const double primary =
                Typography::contrastRatio(Typography::textColor(Tone::primary, palette), window);
            const double secondary =
                Typography::contrastRatio(Typography::textColor(Tone::secondary, palette), window);
            QVERIFY(primary > secondary);
        }
    }

    void longToolTipsWrapAtAReadableWidth() {
        // The long identifier has no blanks, so it must be broken mid-word to fit toolTipWidth.
        const QString text = u"Click for the last 14 days. Charges before credits and refunds, "
                             "from Cost Explorer, which updates a few times a day. Last month: "
                             "$10.00. Checked 10:15 AM. An_unbroken_identifier_that_runs_on_"
                             "and_on_without_any_blank_anywhere_in_it_at_all_for_ever."_s;
        const QString wrapped = Typography::wrappedToolTip(text);
        QVERIFY(wrapped.contains(u'\n'));
        // Widths are measured with the font tooltips are drawn in.
        const QFontMetricsF metrics(QToolTip::font());
        for (const QString& line : wrapped.split(u'\n'))
            QVERIFY2(metrics.horizontalAdvance(line) <= Typography::toolTipWidth, qPrintable(line));
        // Nothing is lost on the way but the blanks at the breaks.
        QCOMPARE(QString(wrapped).remove(u'\n').remove(u' '), QString(text).remove(u' '));
        // Text that already fits comes back unchanged.
        QCOMPARE(Typography::wrappedToolTip(u"Refresh"_s), u"Refresh"_s);
    }

    // A long tooltip on any control of the panel shows wrapped; the control keeps its text.
    void panelToolTipsShowWrapped() {
        ViewHarness harness;
        const auto state = harness.makeState();
        PopoverView popover(*state);
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        auto* quit = view::titled<QPushButton>(&popover, u"Quit"_s);
        QVERIFY(quit);
        // Three copies of a long error make the wrapped tip span at least three lines, which the
        // newline count checks.
        const QString tip = QString(u"An error occurred (AccessDeniedException) when calling "
                                    "the GetCostAndUsage operation: not authorized. "_s)
                                .repeated(3);
        quit->setToolTip(tip);
        const QPoint centre = quit->rect().center();
        // A synthetic tooltip request at the button's centre, in local and global coordinates,
        // stands in for hovering.
        QHelpEvent event(QEvent::ToolTip, centre, quit->mapToGlobal(centre));
        QApplication::sendEvent(quit, &event);
        // The tooltip may appear after the event returns, so the test polls.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), Typography::wrappedToolTip(tip));
        QVERIFY(QToolTip::text().count(u'\n') >= 2);
        // Wrapping happens only for display; the control's own tooltip stays as set.
        QCOMPARE(quit->toolTip(), tip);
        QToolTip::hideText();
        view::settle(*state);
    }

    void errorLinesCopyTheWholeMessage() {
        ClampedLabel label(2);
        // At 160 pixels the message cannot show in full, so the shown text differs from it.
        label.setFixedWidth(160);
        label.show();
        const QString message =
            u"An error occurred (AccessDeniedException) when calling the ListClusters "
            "operation: User arn:aws:iam::123456789012:user/ops is not authorized to perform "
            "ecs:ListClusters on resource * because no identity-based policy allows it"_s;
        label.setFullText(message);
        QVERIFY(label.text() != message);
        QCOMPARE(label.textToCopy(), message);
        // Selecting all of what shows and copying still gives the whole message.
        label.setSelection(0, int(label.text().size()));
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&label, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), message);
        // A part of the shown text is copied as selected.
        label.setSelection(0, 8);
        QCOMPARE(label.textToCopy(), u"An error"_s);
    }

    // The history's command opens as selectable text without a caret, and its menu holds only
    // "Copy Command", which copies the whole command.
    void historyCommandHasNoCaretAndOneMenuItem() {
        ViewHarness harness;
        const auto state = harness.makeState(std::nullopt);
        const QString command =
            u"aws ec2 describe-instances --profile default --region eu-west-1 --output json"_s;
        state->history().record(entry(command));
        HistoryView view(*state);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView* list = view.list();
        const QModelIndex first = list->model()->index(0, 0);
        // 60 right and 8 down from the first row's corner lands on the command text, and the click
        // opens an editor there.
        const QPoint inCommand = list->visualRect(first).topLeft() + QPoint(60, 8);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inCommand);
        auto* editor = list->findChild<QPlainTextEdit*>();
        QVERIFY(editor);
        // The editor shows only "ec2 describe-instances", yet copying below gives the full
        // recorded command.
        QCOMPARE(editor->toPlainText(), u"ec2 describe-instances"_s);
        // Without keyboard selection and with a zero cursor width, no caret appears.
        QVERIFY(!(editor->textInteractionFlags() & Qt::TextSelectableByKeyboard));
        QCOMPARE(editor->cursorWidth(), 0);

        // The menu is requested both on the editor and on the list at the command. Each path must
        // show the same single item.
        for (QWidget* target : {static_cast<QWidget*>(editor), static_cast<QWidget*>(list)}) {
            const QPoint at = target == editor ? QPoint(5, 5) : inCommand;
            Q_EMIT target->customContextMenuRequested(at);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = shownMenu()));
            QCOMPARE(texts(menu), QStringList{u"Copy Command"_s});
            QGuiApplication::clipboard()->clear();
            menu->actions().first()->trigger();
            menu->close();
            QCOMPARE(QGuiApplication::clipboard()->text(), command);
            // Waiting for the menu to close keeps the next pass from finding this one.
            QTRY_VERIFY(!shownMenu());
        }
    }

    void historyTimesStayCurrentWhileShown() {
        using namespace std::chrono_literals;
        // Entries under a minute old are refreshed every second; from 60 seconds on, every minute.
        QCOMPARE(HistoryView::refreshInterval(0s), 1000ms);
        QCOMPARE(HistoryView::refreshInterval(59s), 1000ms);
        QCOMPARE(HistoryView::refreshInterval(60s), 60000ms);
        ViewHarness harness;
        const auto state = harness.makeState(std::nullopt);
        state->history().record(entry(u"aws s3 ls"_s));
        HistoryView view(*state);
        view.show();
        // The clock only ticks while the view is shown.
        QVERIFY(view.clock().isActive());
        QCOMPARE(view.clock().interval(), 1000);
        view.hide();
        QVERIFY(!view.clock().isActive());
    }

    // Run and Cancel take the same room, so the field keeps its width through a run.
    void runButtonKeepsItsWidth() {
        ViewHarness harness;
        harness.aws.answer(u"logs-tail"_s, {}, 0, {}, 30);
        const auto state = harness.makeState();
        CommandRunnerView view(*state);
        view.resize(400, 480);
        view.show();
        state->bootstrap();
        view::settle(*state);
        auto* field = view.findChild<QLineEdit*>();
        state->setRunnerCommand(u"logs tail group"_s);
        QCoreApplication::processEvents();
        // The field's geometry is taken idle and must match both while Cancel shows and after the
        // cancelled run ends.
        const QRect idle = field->geometry();
        state->startRun();
        QVERIFY(state->isRunningCommand());
        QTRY_VERIFY(view::titled<QPushButton>(&view, u"Cancel"_s)->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(field->geometry(), idle);
        state->cancelRun();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(field->geometry(), idle);
    }

    // The quick commands keep their columns when the lines run lately come and the catalogue
    // starts to scroll.
    void quickCommandsKeepTheirWidth() {
        ViewHarness harness;
        const auto state = harness.makeState();
        CommandRunnerView view(*state);
        view.resize(400, 420);
        view.show();
        state->bootstrap();
        view::settle(*state);
        QCoreApplication::processEvents();
        auto* quick = view::titled<QPushButton>(&view, u"Who am I"_s);
        QVERIFY(quick);
        // Five runs fill the recent lines below the quick commands; the button's width must not
        // change once they appear.
        const int before = quick->width();
        for (int i = 0; i < 5; ++i) {
            state->setRunnerCommand(u"s3 ls bucket_%1"_s.arg(i));
            state->startRun();
            QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);
        }
        QCoreApplication::processEvents();
        QCOMPARE(quick->width(), before);
        QVERIFY(view::shows(&view, u"Recent"_s));
    }

    // From a row, Tab and the arrow keys reach each of its actions; Space asks the question,
    // Escape closes it, and the keyboard is back on that row.
    void keyboardReachesRowActionsAndComesBack() {
        ViewHarness harness;
        Panel panel(harness);
        panel.signIn();
        if (QTest::currentTestFailed())
            return;
        ResourceListView* list = panel.ec2();
        QVERIFY(list);
        // The two rows are web_1 and batch. A focusedAction of -1 means the row itself has focus
        // rather than one of its buttons.
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 2);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QVERIFY(list->showsKeyboardFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->focusedAction(), -1);

        // web_1 is running: Stop and Restart.
        QTest::keyClick(list, Qt::Key_Tab);
        // Tab moves into the row's actions, and focus stays on the list itself.
        QCOMPARE(list->focusedAction(), 0);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->focusedAction(), 1);
        QTest::keyClick(list, Qt::Key_Right);
        // Right at the last action stays there instead of wrapping.
        QCOMPARE(list->focusedAction(), 1);
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(list->focusedAction(), 0);

        QTest::keyClick(list, Qt::Key_Space);
        auto* question = shownQuestion(list);
        QVERIFY(question);
        // Action 0 on a running instance is Stop.
        QCOMPARE(question->action(), ResourceAction::stop);
        auto* field = question->findChild<QLineEdit*>();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!shownQuestion(list));
        // After Escape, focus is on the list again, on the same row, with no action selected.
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->focusedAction(), -1);

        // Restart of an instance asks for its name too; the buttons of the question take the
        // keyboard as well.
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Return);
        question = shownQuestion(list);
        QVERIFY(question);
        QCOMPARE(question->action(), ResourceAction::reboot);
        auto* cancel = view::titled<QPushButton>(question, u"Cancel"_s);
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_VERIFY(!shownQuestion(list));
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        // Cancelling must start no action on the instance.
        QCOMPARE(panel.state->section(ServiceKind::ec2).actionsInFlight.size(), 0);

        // Past the last action, Tab leaves the list.
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        QVERIFY(!list->showsKeyboardFocus());
    }

    // Focus that did not come from the keyboard shows nothing: a row is not lit up by the panel
    // coming back or by a closed question.
    void onlyKeyboardFocusLightsARow() {
        ViewHarness harness;
        Panel panel(harness);
        panel.signIn();
        if (QTest::currentTestFailed())
            return;
        ResourceListView* list = panel.ec2();
        QTRY_VERIFY(list->isVisible() && list->model()->rowCount() == 2);
        // Focus from the window becoming active must not light the row, while Tab focus must.
        list->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(list->hasFocus());
        QVERIFY(!list->showsKeyboardFocus());
        list->clearFocus();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->showsKeyboardFocus());
        // Hiding and showing the panel clears the lit state: focus that then comes from the window
        // lights nothing.
        panel.view->hide();
        panel.view->show();
        list->clearFocus();
        list->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(!list->showsKeyboardFocus());
    }

    // Every focusable control of the panel, in every tab and in the spend panel, has a name.
    void everyControlHasAName() {
        ViewHarness harness;
        Panel panel(harness);
        panel.signIn();
        if (QTest::currentTestFailed())
            return;
        // Tabs are, left to right, the overview, the runner and the history. The runner tab runs a
        // command first so its output controls are checked as well.
        const QList<QToolButton*> tabs = segments(*panel.view);
        QCOMPARE(tabs.size(), 3);
        expectEveryControlNamed(panel.view.get());

        tabs[1]->click();
        panel.state->setRunnerCommand(u"s3 ls"_s);
        panel.state->startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.state->isRunningCommand(), 20000);
        expectEveryControlNamed(panel.view.get());

        tabs[2]->click();
        QTRY_VERIFY(panel.view->findChild<HistoryView*>()->isVisible());
        expectEveryControlNamed(panel.view.get());

        tabs[0]->click();
        // The spend panel opens from the overview and needs its cost history loaded before its
        // controls exist.
        panel.state->toggleCostHistory();
        QTRY_VERIFY_WITH_TIMEOUT(panel.state->costHistory().has_value(), 20000);
        QTRY_VERIFY(panel.view->findChild<CostHistoryView*>()->isVisible());
        expectEveryControlNamed(panel.view.get());
    }

    // Tab goes through the panel as it reads: top to bottom, and left to right within a line.
    void tabOrderFollowsTheReadingOrder() {
        ViewHarness harness;
        Panel panel(harness);
        panel.signIn();
        if (QTest::currentTestFailed())
            return;
        QCoreApplication::processEvents();
        QList<QWidget*> chain;
        // The walk starts after the popover and stops when the focus chain wraps back to it. It
        // keeps visible, enabled controls that take Tab. Widgets with a focus proxy are skipped
        // because the proxy itself is in the chain.
        for (QWidget* widget = panel.view->nextInFocusChain(); widget != panel.view.get();
             widget = widget->nextInFocusChain()) {
            if (widget->isVisible() && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
                chain << widget;
        }
        QVERIFY(chain.size() >= 6);
        // Each control is placed by its left edge and vertical middle. Middles within 4 pixels
        // count as one line and need a larger x; otherwise the middle must be lower. For example,
        // after a middle of 40 at x 10, a middle of 43 needs x above 10, and a middle of 60 starts
        // a new line.
        QPoint last(-1, -1);
        for (QWidget* widget : std::as_const(chain)) {
            const QPoint at = widget->mapTo(panel.view.get(), QPoint(0, 0));
            const int middle = at.y() + widget->height() / 2;
            const bool sameLine = qAbs(middle - last.y()) <= 4;
            QVERIFY2(sameLine ? at.x() > last.x() : middle > last.y(),
                     qPrintable(QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                                widget->accessibleName()));
            last = QPoint(at.x(), middle);
        }
    }

    // Scrolled down and closed, the overview and the spend panel open again at the top.
    void panelsReopenAtTheTop() {
        ViewHarness harness;
        Panel panel(harness);
        panel.signIn();
        if (QTest::currentTestFailed())
            return;
        // At the minimum height the overview overflows, so its scroll bar gets a range to scroll.
        panel.view->setFixedHeight(PopoverView::minimumHeight);
        QCoreApplication::processEvents();
        QScrollBar* overview =
            panel.view->findChild<ResourcesView*>()->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(overview->maximum() > 0);
        overview->setValue(overview->maximum());
        panel.view->hide();
        panel.view->show();
        // Hiding and showing the panel must reset the overview to the top.
        QCOMPARE(overview->value(), 0);

        panel.state->toggleCostHistory();
        QTRY_VERIFY_WITH_TIMEOUT(panel.state->costHistory().has_value(), 20000);
        auto* spend = panel.view->findChild<CostHistoryView*>();
        QScrollBar* bar = spend->findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Toggling twice closes and reopens the spend panel, and its scroll bar must read 0 again.
        panel.state->toggleCostHistory();
        panel.state->toggleCostHistory();
        QCOMPARE(bar->value(), 0);
    }
};

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestPanelLook)
#include "tst_panellook.moc"
