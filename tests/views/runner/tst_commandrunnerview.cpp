/*
 * Tests CommandRunnerView, the runner tab where a command is typed or picked and its output is
 * shown. The Shown fixture writes two profiles, answers the identity check with a failure, builds
 * the state with a chosen tool path, shows the view at 400×480 and boots the state. It then
 * records how many fake aws calls start-up made, so each test counts only its own runs by slicing
 * calls() past startUpCalls. Tests drive the view through the state (setRunnerCommand, startRun)
 * or its buttons, then check enabled states, shown texts, the grid layout, the profile note and
 * the finished-run display.
 */
#include "core/QuickCommands.h"
#include "core/ShellSplit.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/runner/AdaptiveGridLayout.h"
#include "views/runner/CommandRunnerView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

using view::shows;
using view::titled;

namespace {

// Two profiles with different regions let the note test see both the profile and the region
// change.
const QByteArray profiles = "[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-central-1\n";

// The identity check fails with exit 255 so authentication fails at start-up. tool is the path
// handed to makeState, or nullopt for a state built without one.
std::unique_ptr<AppState> preparedState(ViewHarness& harness, std::optional<QString> tool) {
    harness.writeConfig(profiles);
    harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
    return harness.makeState(std::move(tool));
}

// A runner panel over a started-up state, in a window the size of the panel's tab content.
struct Shown {
    // state is declared before view, so it is built first and *state is valid when the view's
    // constructor runs.
    explicit Shown(ViewHarness& harness, std::optional<QString> tool = FakeAws::executable())
        : state(preparedState(harness, std::move(tool))), view(*state) {
        view.resize(400, 480);
        view.show();
        // startUpCalls is read only after settle, so it covers everything start-up asked the fake
        // tool for.
        state->bootstrap();
        view::settle(*state);
        startUpCalls = harness.aws.calls().size();
    }
    // After this body the members are destroyed in reverse declaration order, so the view goes
    // before the state it refers to.
    ~Shown() {
        // Nothing may be left running into the next test.
        state->cancelRun();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);
    }

    [[nodiscard]] QLineEdit* field() const { return view.findChild<QLineEdit*>(); }
    [[nodiscard]] QPushButton* button(const QString& title) const {
        return titled<QPushButton>(&view, title);
    }
    // One entry per catalogue command, in catalogue order; an entry is nullptr when no button
    // carries that title.
    [[nodiscard]] QList<QPushButton*> quickButtons() const {
        QList<QPushButton*> buttons;
        for (const QuickCommand& entry : QuickCommand::all(QDateTime::currentDateTimeUtc()))
            buttons << button(entry.title);
        return buttons;
    }
    void waitForRun() const { QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000); }

    std::unique_ptr<AppState> state;
    CommandRunnerView view;
    qsizetype startUpCalls = 0;
};

} // namespace

class TestCommandRunnerView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // runEnabled is checked only when nothing is running, because Run is then replaced by Cancel.
    // Blank or whitespace-only commands disable Run but not the quick commands; a missing tool
    // disables both.
    void controlsFollowTheState_data() {
        QTest::addColumn<bool>("toolFound");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("runEnabled");
        QTest::addColumn<bool>("quickEnabled");

        QTest::newRow("ready") << true << QStringLiteral("s3 ls") << false << true << true;
        QTest::newRow("empty field") << true << QString() << false << false << true;
        QTest::newRow("blank field") << true << QStringLiteral(" \t  ") << false << false << true;
        QTest::newRow("no tool") << false << QStringLiteral("s3 ls") << false << false << false;
        QTest::newRow("running") << true << QStringLiteral("logs tail group") << true << false
                                 << false;
    }
    void controlsFollowTheState() {
        QFETCH(bool, toolFound);
        QFETCH(QString, command);
        QFETCH(bool, running);
        QFETCH(bool, runEnabled);
        QFETCH(bool, quickEnabled);

        ViewHarness harness;
        harness.aws.answer(QStringLiteral("logs-tail"), {}, 0, {}, 30);
        // In the "no tool" row the state is built without an executable path.
        Shown shown(harness, toolFound ? std::optional(FakeAws::executable()) : std::nullopt);
        shown.state->setRunnerCommand(command);
        QCOMPARE(shown.field()->text(), command);
        if (running) {
            shown.state->startRun();
            QVERIFY(shown.state->isRunningCommand());
        }

        // canRun ignores the command text: for the blank-field row it is true (tool found, not
        // running) while the Run button itself is disabled.
        QCOMPARE(shown.view.canRun(), toolFound && !running);
        QCOMPARE(shows(&shown.view, QStringLiteral("Cancel")), running);
        QCOMPARE(shows(&shown.view, QStringLiteral("Run")), !running);
        if (!running)
            QCOMPARE(shown.button(QStringLiteral("Run"))->isEnabled(), runEnabled);
        for (QPushButton* quick : shown.quickButtons())
            QCOMPARE(quick->isEnabled(), quickEnabled);
        QCOMPARE(shows(&shown.view, QStringLiteral("Running…")), running);
        QCOMPARE(shows(&shown.view, QStringLiteral("Output appears here.")), !running);
    }

    // Blank or not, Return only ever asks the state to run; a blank line runs nothing.
    void returnInTheField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("runs");
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("command") << QStringLiteral("s3 ls") << true;
    }
    void returnInTheField() {
        QFETCH(QString, typed);
        QFETCH(bool, runs);
        ViewHarness harness;
        Shown shown(harness);
        shown.state->setRunnerCommand({});
        QVERIFY(shown.field()->text().isEmpty());
        // The typed keys go through the field, and the state's command must follow them.
        QTest::keyClicks(shown.field(), typed);
        QCOMPARE(shown.state->runnerCommand(), typed);
        QTest::keyClick(shown.field(), Qt::Key_Return);
        shown.waitForRun();
        // Calls after start-up belong to this test: one for a real command, none for a blank line.
        const QList<QStringList> runsMade = harness.aws.calls().mid(shown.startUpCalls);
        QCOMPARE(runsMade.size(), runs ? 1 : 0);
        // A blank line is not added to the recent commands either.
        QCOMPARE(shown.state->recentCommands().size(), runs ? 1 : 0);
    }

    void quickCommandFillsTheBoxAndRunsAtOnce() {
        ViewHarness harness;
        Shown shown(harness);
        QPushButton* servers = shown.button(QStringLiteral("Running servers"));
        QVERIFY(servers);
        servers->click();
        shown.waitForRun();

        const QString command = shown.state->runnerCommand();
        // The quick command put its text into both the state and the field, then ran it once.
        QVERIFY(command.startsWith(QStringLiteral("ec2 describe-instances --filters")));
        QCOMPARE(shown.field()->text(), command);
        const QList<QStringList> runs = harness.aws.calls().mid(shown.startUpCalls);
        QCOMPARE(runs.size(), 1);
        // runnerArguments splits the command and appends the default profile and its region. Those
        // add two words each, so the eight words of the command become 8 + 2 + 2 = 12.
        QCOMPARE(runs.first(),
                 runnerArguments(command, QStringLiteral("default"), QStringLiteral("eu-west-1")));
        QCOMPARE(runs.first().size(), 12); // eight of its own, then profile and region
    }

    void recentCommandOnlyFillsTheBox() {
        ViewHarness harness;
        Shown shown(harness);
        // The Recent section appears only once a run has been made.
        QVERIFY(!shows(&shown.view, QStringLiteral("Recent")));
        shown.state->setRunnerCommand(QStringLiteral("s3 ls"));
        shown.state->startRun();
        shown.waitForRun();
        QVERIFY(shows(&shown.view, QStringLiteral("Recent")));

        shown.state->setRunnerCommand(QStringLiteral("iam list-users"));
        // titled finds the recent entry by its text; clicking it only copies that text back into
        // the box.
        auto* recent = titled<QAbstractButton>(&shown.view, QStringLiteral("s3 ls"));
        QVERIFY(recent);
        QCOMPARE(recent->toolTip(), QStringLiteral("Put this back in the box"));
        recent->click();
        QCOMPARE(shown.state->runnerCommand(), QStringLiteral("s3 ls"));
        QCOMPARE(shown.field()->text(), QStringLiteral("s3 ls"));
        QVERIFY(!shown.state->isRunningCommand());
        // The one extra call is the earlier s3 ls run; the click added nothing.
        QCOMPARE(harness.aws.calls().size(), shown.startUpCalls + 1);
    }

    void quickButtonsShowTheCatalogue() {
        ViewHarness harness;
        Shown shown(harness);
        // The catalogue is read again at the current time, and the buttons must match it index for
        // index.
        const QList<QuickCommand> all = QuickCommand::all(QDateTime::currentDateTimeUtc());
        const QList<QPushButton*> buttons = shown.quickButtons();
        for (qsizetype i = 0; i < all.size(); ++i) {
            // A null button means no button has this catalogue title, and the failure message
            // names that title.
            QVERIFY2(buttons[i], qPrintable(all[i].title));
            QCOMPARE(buttons[i]->toolTip(), all[i].help);
            // Every symbol the catalogue names must have a drawing.
            QVERIFY2(!buttons[i]->icon().isNull(), qPrintable(all[i].symbol));
        }
        // Groups in catalogue order, status and cost above security.
        const auto* status = titled<QLabel>(&shown.view, QStringLiteral("Status and cost"));
        const auto* security = titled<QLabel>(&shown.view, QStringLiteral("Security"));
        QVERIFY(status && security);
        const auto top = [&shown](const QWidget* widget) {
            return widget->mapTo(&shown.view, QPoint(0, 0)).y();
        };
        // Buttons 0 to 7 must sit in the status and cost group and button 8 onward under Security,
        // so the Security label falls between buttons[7] and buttons[8].
        QVERIFY(top(status) < top(buttons[0]));
        QVERIFY(top(buttons[7]) < top(security));
        QVERIFY(top(security) < top(buttons[8]));
    }

    // The expected counts fit n columns needing n·150 + (n−1)·6 pixels: two columns need 306, so
    // 305 gives one; three need 3·150 + 2·6 = 462; 372 lies between 306 and 462, so it gives two.
    void gridColumns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrower than one column") << 120 << 1;
        QTest::newRow("one column") << 305 << 1;
        QTest::newRow("just two") << 306 << 2;
        QTest::newRow("panel") << 372 << 2;
        QTest::newRow("just three") << 462 << 3;
    }
    void gridColumns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QWidget host;
        // Seven buttons, so two columns leave a last row of one and three columns leave a last row
        // of one.
        auto* grid = new AdaptiveGridLayout(150, 6, &host);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 7; ++i) {
            buttons << new QPushButton(QString::number(i), &host);
            grid->addWidget(buttons.last());
        }
        QCOMPARE(grid->columns(width), columns);
        grid->setGeometry(QRect(0, 0, width, grid->heightForWidth(width)));
        // Ceiling division: 7 buttons make (7 + 1) / 2 = 4 rows in two columns and (7 + 2) / 3 = 3
        // rows in three.
        const int rows = (7 + columns - 1) / columns;
        QSet<int> lefts;
        for (const QPushButton* button : buttons) {
            lefts.insert(button->geometry().left());
            // right() is inclusive, so right < width keeps every button inside the given width.
            QVERIFY(button->geometry().right() < width);
            // At 120 the single column is narrower than 150, so the minimum-width check applies
            // only from 150 up.
            if (width >= 150)
                QVERIFY(button->width() >= 150);
        }
        // The number of distinct left edges is the number of columns actually used.
        QCOMPARE(lefts.size(), columns);
        // Filled left to right, a row at a time.
        QCOMPARE(buttons[1]->geometry().top() > buttons[0]->geometry().top(), columns == 1);
        // The height for the width must end exactly at the last button's bottom and equal
        // rows·height + (rows−1)·spacing, for example 4 button heights plus 3 gaps of spacing in
        // two columns.
        QCOMPARE(buttons.last()->geometry().bottom() + 1, grid->heightForWidth(width));
        QCOMPARE(grid->heightForWidth(width),
                 rows * buttons[0]->height() + (rows - 1) * grid->spacing());
    }

    void noteFollowsProfileAndRegion() {
        ViewHarness harness;
        Shown shown(harness);
        QVERIFY(
            shows(&shown.view,
                  QStringLiteral("Runs with --profile default --region eu-west-1 unless set.")));
        // The note is checked before the switching task is awaited, and the task is then awaited
        // so nothing outlives the test.
        auto switching = shown.state->selectProfile(QStringLiteral("dev"));
        QVERIFY(shows(&shown.view,
                      QStringLiteral("Runs with --profile dev --region eu-central-1 unless set.")));
        test::awaitTask(std::move(switching));
    }

    void cancelShowsCancelledInRed() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("logs-tail"), {}, 0, {}, 30);
        Shown shown(harness);
        shown.state->setRunnerCommand(QStringLiteral("logs tail group"));
        shown.button(QStringLiteral("Run"))->click();
        // Waits until the run has reached the fake tool, so the Cancel click below lands on a live
        // run.
        QTRY_COMPARE(harness.aws.calls().size(), shown.startUpCalls + 1);
        QVERIFY(shows(&shown.view, QStringLiteral("Running…")));
        shown.button(QStringLiteral("Cancel"))->click();
        shown.waitForRun();

        // The view shows "Cancelled." in a label found by its text, drawn in Typography::red.
        auto* error = titled<QLabel>(&shown.view, QStringLiteral("Cancelled."));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->palette().color(QPalette::WindowText), Typography::red());
        QVERIFY(!shows(&shown.view, QStringLiteral("Running…")));
        QVERIFY(shows(&shown.view, QStringLiteral("Run")));
    }

    // An exit code of 2 with stderr still counts as an output and is marked Failed. The "cut" row
    // relies on 300 000 bytes being more than RunnerOutput::maximumLength.
    void finishedRunShowsItsOutcome_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("status");
        QTest::newRow("success") << QByteArray("bucket-a\nbucket-b\n") << 0 << QByteArray()
                                 << QStringLiteral("Succeeded");
        QTest::newRow("exit 2 is still an output")
            << QByteArray() << 2 << QByteArray("aws: error: argument --bogus\n")
            << QStringLiteral("Failed");
        QTest::newRow("nothing printed")
            << QByteArray() << 0 << QByteArray() << QStringLiteral("Succeeded");
        // The size shown is that of the text shown, marker included.
        QTest::newRow("cut") << QByteArray(300'000, 'x') << 0 << QByteArray()
                             << QStringLiteral("Succeeded");
    }
    void finishedRunShowsItsOutcome() {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        QFETCH(QString, status);
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("s3-ls"), out, exitCode, err);
        Shown shown(harness);
        shown.state->setRunnerCommand(QStringLiteral("s3 ls"));
        shown.state->startRun();
        shown.waitForRun();

        QVERIFY(!shows(&shown.view, QStringLiteral("Output appears here.")));
        QVERIFY(shows(&shown.view, QStringLiteral("exit ") + QString::number(exitCode)));
        // The loop keeps the last visible label with a non-empty accessible name, and that name
        // must be the run's status.
        QLabel* mark = nullptr;
        for (auto* label : shown.view.findChildren<QLabel*>())
            if (label->isVisible() && !label->accessibleName().isEmpty())
                mark = label;
        QVERIFY(mark);
        QCOMPARE(mark->accessibleName(), status);

        const auto* text = shown.view.findChild<QPlainTextEdit*>();
        QVERIFY(text->isVisible());
        const QString expected = shown.state->runnerOutput()->text;
        QCOMPARE(text->toPlainText(), expected);
        // The truncation marker appears exactly when stdout is longer than
        // RunnerOutput::maximumLength.
        QCOMPARE(expected.endsWith(QStringLiteral("(truncated)")),
                 out.size() > RunnerOutput::maximumLength);

        // The size is that of the shown text encoded as UTF-8, formatted in SI units to one
        // decimal.
        const QString size =
            QLocale().formattedDataSize(expected.toUtf8().size(), 1, QLocale::DataSizeSIFormat);
        bool measured = false;
        // Some visible text must end in " s · " and that size and also contain the locale's
        // decimal point; if none does, the failure lists every visible text joined by "|".
        for (const QString& shownText : view::visibleTexts(&shown.view))
            measured = measured || (shownText.endsWith(QStringLiteral(" s · ") + size) &&
                                    shownText.contains(QLocale().decimalPoint()));
        QVERIFY2(measured, qPrintable(view::visibleTexts(&shown.view).join(u'|')));

        // Copy must put exactly the shown text, truncation marker included, on the clipboard.
        shown.button(QStringLiteral("Copy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }
};

QTEST_MAIN(TestCommandRunnerView)
#include "tst_commandrunnerview.moc"
