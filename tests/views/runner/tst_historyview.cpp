/*
 * Tests the history tab: HistoryRow's text for one entry (short command, details, relative date)
 * and HistoryView's list over the state's history. entry() builds a HistoryEntry with a fresh id
 * and a chosen command, exit code, duration and date. Shown builds the state without a tool, shows
 * a 400×480 view and reads rows through the list's model. Tests record entries straight into
 * state->history() and check the rows, the count text, clearing and saving, the widget count at
 * 500 rows, copying from the context menu, the command text opened by a click and the keyboard
 * focus ring.
 */
#include "models/AppState.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/runner/HistoryRow.h"
#include "views/runner/HistoryView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <unicode/locid.h>

using view::shows;

namespace {

// The default date is evaluated on each call, so each entry is stamped when it is built; a new
// uuid keeps entries with the same command apart.
HistoryEntry entry(const QString& command, int exitCode = 0, double duration = 0.4,
                   const QDateTime& date = QDateTime::currentDateTimeUtc()) {
    HistoryEntry result;
    result.id = QUuid::createUuid();
    result.date = date;
    result.command = command;
    result.exitCode = exitCode;
    result.duration = duration;
    return result;
}

// Rows differ only in their bucket number; mid(4) drops the leading "aws " to give the text a row
// shows.
QString numbered(int i) {
    return QStringLiteral("aws s3 ls s3://bucket-%1 --profile dev --region eu-west-1").arg(i);
}

// The history tab over a state whose tool is missing, so only the test records anything.
struct Shown {
    // state is declared before view, so *state exists when the view is built, and the view is
    // destroyed first.
    explicit Shown(ViewHarness& harness) : state(harness.makeState(std::nullopt)), view(*state) {
        view.resize(400, 480);
        view.show();
    }
    [[nodiscard]] QAbstractItemModel* model() const { return view.list()->model(); }
    [[nodiscard]] QString row(int index) const {
        // Display text of the row's column 0 in the list's model.
        return model()->index(index, 0).data().toString();
    }

    std::unique_ptr<AppState> state;
    HistoryView view;
};

} // namespace

class TestHistoryView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // shortCommand drops the leading "aws " word and cuts a trailing "--profile X --region Y
    // --output json" only when that whole tail ends the command with unquoted values. Any other
    // shape keeps its options, and a command from another tool is left as it is.
    void shortCommand_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the app's own call")
            << QStringLiteral("aws ec2 describe-instances --profile dev --region eu-west-1 "
                              "--output json")
            << QStringLiteral("ec2 describe-instances");
        QTest::newRow("typed in the runner keeps profile and region")
            << QStringLiteral("aws s3 ls --profile dev --region eu-west-1")
            << QStringLiteral("s3 ls --profile dev --region eu-west-1");
        QTest::newRow("quoted profile is shown whole")
            << QStringLiteral("aws sts get-caller-identity --profile 'my profile' --region "
                              "eu-west-1 --output json")
            << QStringLiteral("sts get-caller-identity --profile 'my profile' --region "
                              "eu-west-1 --output json");
        QTest::newRow("options not at the end stay")
            << QStringLiteral("aws s3 ls --profile a --region b --output json --debug")
            << QStringLiteral("s3 ls --profile a --region b --output json --debug");
        QTest::newRow("other output format stays")
            << QStringLiteral("aws s3 ls --profile a --region b --output table")
            << QStringLiteral("s3 ls --profile a --region b --output table");
        QTest::newRow("only the leading word goes")
            << QStringLiteral("aws s3 cp aws s3://b/aws") << QStringLiteral("s3 cp aws s3://b/aws");
        QTest::newRow("another tool")
            << QStringLiteral("awsx s3 ls") << QStringLiteral("awsx s3 ls");
    }
    void shortCommand() {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        // A HistoryRow is built straight from an entry, so no view is needed.
        QCOMPARE(HistoryRow{entry(command)}.shortCommand(), shown);
    }

    // Duration is shown to one decimal (0.44 → 0.4s, 12.96 → 13.0s), and any exit code other than
    // 0 adds "· exit N", including -1 for a command that never started.
    void details_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("success") << 0 << 0.44
                                 << QStringList{QStringLiteral("5 min. ago"), QStringLiteral("·"),
                                                QStringLiteral("0.4s")};
        QTest::newRow("rounded to one decimal")
            << 0 << 12.96
            << QStringList{QStringLiteral("5 min. ago"), QStringLiteral("·"),
                           QStringLiteral("13.0s")};
        QTest::newRow("failed") << 2 << 1.0
                                << QStringList{QStringLiteral("5 min. ago"), QStringLiteral("·"),
                                               QStringLiteral("1.0s"), QStringLiteral("· exit 2")};
        QTest::newRow("never started")
            << -1 << 0.0
            << QStringList{QStringLiteral("5 min. ago"), QStringLiteral("·"),
                           QStringLiteral("0.0s"), QStringLiteral("· exit -1")};
    }
    void details() {
        QFETCH(int, exitCode);
        QFETCH(double, duration);
        QFETCH(QStringList, parts);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The date is five minutes before the given now, so in en_US the relative part is always
        // "5 min. ago".
        const HistoryRow row{
            entry(QStringLiteral("aws s3 ls"), exitCode, duration, now.addSecs(-5 * 60))};
        QCOMPARE(row.details(now, icu::Locale("en_US")), parts);
    }

    // Each row pairs an entry date with a now in UTC: 27 hours back already reads "yesterday", 8
    // days "last wk.", and 20 days "2 wk. ago", since 20 / 7 is counted as two whole weeks.
    void relativeDate_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QTimeZone utc = QTimeZone::utc();
        const QDateTime noon(QDate(2024, 3, 15), QTime(12, 0), utc);
        QTest::newRow("same instant") << noon << noon << QStringLiteral("now");
        QTest::newRow("seconds") << noon.addSecs(-30) << noon << QStringLiteral("30 sec. ago");
        QTest::newRow("minutes") << noon.addSecs(-5 * 60 - 20) << noon
                                 << QStringLiteral("5 min. ago");
        QTest::newRow("hours") << noon.addSecs(-2 * 3600) << noon << QStringLiteral("2 hr. ago");
        QTest::newRow("a day and some hours")
            << noon.addSecs(-27 * 3600) << noon << QStringLiteral("yesterday");
        QTest::newRow("days") << noon.addDays(-3) << noon << QStringLiteral("3 days ago");
        QTest::newRow("a week") << noon.addDays(-8) << noon << QStringLiteral("last wk.");
        QTest::newRow("weeks") << noon.addDays(-20) << noon << QStringLiteral("2 wk. ago");
        // Months count by the calendar: 30 January to 27 February is four weeks, not a month.
        QTest::newRow("not yet a month")
            << QDateTime(QDate(2024, 1, 30), QTime(12, 0), utc)
            << QDateTime(QDate(2024, 2, 27), QTime(12, 0), utc) << QStringLiteral("4 wk. ago");
        QTest::newRow("a month") << noon.addMonths(-1) << noon << QStringLiteral("last mo.");
        QTest::newRow("years") << noon.addYears(-2).addDays(-3) << noon
                               << QStringLiteral("2 yr. ago");
        // A clock set back puts the entry ahead of now.
        QTest::newRow("ahead") << noon.addSecs(5 * 60) << noon << QStringLiteral("in 5 min.");
    }
    void relativeDate() {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        // en_US is passed explicitly, so the ICU wording does not depend on the machine's locale.
        QCOMPARE(HistoryRow::relativeDate(date, now, icu::Locale("en_US")), text);
    }

    void emptyHistorySaysSo() {
        ViewHarness harness;
        Shown shown(harness);
        // An empty history shows the placeholder and hides both the list and Clear.
        QVERIFY(shows(&shown.view, QStringLiteral("No commands yet.")));
        QVERIFY(!shown.view.list()->isVisible());
        QVERIFY(!shows(&shown.view, QStringLiteral("Clear")));
    }

    void rowsNewestFirstWithCount() {
        ViewHarness harness;
        Shown shown(harness);
        QAbstractItemModelTester tester(shown.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        shown.state->history().record(entry(numbered(1)));
        // No singular form.
        QVERIFY(shows(&shown.view, QStringLiteral("1 commands")));
        QVERIFY(!shows(&shown.view, QStringLiteral("No commands yet.")));
        shown.state->history().record(entry(numbered(2), 1));
        shown.state->history().record(entry(numbered(3)));
        QVERIFY(shows(&shown.view, QStringLiteral("3 commands")));
        QCOMPARE(shown.model()->rowCount(), 3);
        // Newest first: the third entry recorded is row 0 and the first is row 2; the exit code 1
        // of the second does not change its text.
        QCOMPARE(shown.row(0), numbered(3).mid(4));
        QCOMPARE(shown.row(2), numbered(1).mid(4));
        // The full command is the tooltip.
        QCOMPARE(shown.model()->index(0, 0).data(Qt::ToolTipRole).toString(), numbered(3));
    }

    void clearEmptiesAtOnce() {
        ViewHarness harness;
        Shown shown(harness);
        QAbstractItemModelTester tester(shown.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 3; ++i)
            shown.state->history().record(entry(numbered(i)));
        // Clear empties the model at once; after waitForSaved, the saved file must also be empty.
        auto* clear = view::titled<QPushButton>(&shown.view, QStringLiteral("Clear"));
        QVERIFY(clear);
        clear->click();
        QVERIFY(shows(&shown.view, QStringLiteral("No commands yet.")));
        QCOMPARE(shown.model()->rowCount(), 0);
        shown.state->history().waitForSaved();
        QFile file(shown.state->history().fileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file parses as a JSON list with zero entries.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).toVariant().toList().size(), 0);
    }

    // Five hundred rows are painted by one delegate, not built as widgets, and a new record
    // arrives as one row in and one row out.
    void fullHistoryStaysLight() {
        ViewHarness harness;
        Shown shown(harness);
        shown.state->history().record(entry(numbered(0)));
        // The widget count after the first row is the baseline that the 500-row count must equal.
        const qsizetype widgetsForOne = shown.view.findChildren<QWidget*>().size();
        for (int i = 1; i < 500; ++i)
            shown.state->history().record(entry(numbered(i), i % 3));
        QCOMPARE(shown.model()->rowCount(), 500);
        QCOMPARE(shown.view.findChildren<QWidget*>().size(), widgetsForOne);

        // The tester and the spies are attached only now, so they see just the next record.
        QAbstractItemModelTester tester(shown.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(shown.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(shown.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(shown.model(), &QAbstractItemModel::modelReset);
        // At 500 rows one more record inserts one row and removes one, with no reset, and the
        // count stays 500.
        shown.state->history().record(entry(numbered(500)));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(shown.model()->rowCount(), 500);
        QCOMPARE(shown.row(0), numbered(500).mid(4));
        // numbered(0) was dropped as the oldest, so the last row is now numbered(1).
        QCOMPARE(shown.row(499), numbered(1).mid(4));
        QVERIFY(shows(&shown.view, QStringLiteral("500 commands")));
        QVERIFY(!shown.view.grab().isNull()); // paints without tripping the sanitizers
    }

    void aRunShowsUpAtTheTop() {
        ViewHarness harness;
        // No config is written here; the run below is recorded with profile default and region
        // us-east-1.
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        harness.aws.answer(QStringLiteral("s3-ls"), "bucket\n");
        const auto state = harness.makeState();
        HistoryView history(*state);
        history.show();
        state->bootstrap();
        view::settle(*state);
        state->setRunnerCommand(QStringLiteral("s3 ls"));
        state->startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunningCommand(), 20000);
        // Row 0 is the runner's s3 ls, which keeps its profile and region; row 1 is the identity
        // check from start-up.
        QCOMPARE(history.list()->model()->index(0, 0).data().toString(),
                 QStringLiteral("s3 ls --profile default --region us-east-1"));
        // The start-up check is the app's own call: shown without its trailing options.
        QCOMPARE(history.list()->model()->index(1, 0).data().toString(),
                 QStringLiteral("sts get-caller-identity"));
    }

    void copyCommandGivesTheFullText() {
        ViewHarness harness;
        Shown shown(harness);
        const QString command =
            QStringLiteral("aws ec2 describe-instances --profile dev --region eu-west-1 "
                           "--output json");
        shown.state->history().record(entry(command));
        // The clipboard is cleared first, so the comparison below proves the menu action set it.
        QGuiApplication::clipboard()->clear();
        const QRect row = shown.view.list()->visualRect(shown.model()->index(0, 0));
        // Emitting the signal directly asks for the menu at the row's centre without a real right
        // click; the menu is then found among the view's children.
        Q_EMIT shown.view.list()->customContextMenuRequested(row.center());
        QMenu* menu = shown.view.findChild<QMenu*>();
        QVERIFY(menu);
        // The menu has exactly one action, Copy Command, which copies the full stored command
        // rather than the shortened row text.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy Command"));
        menu->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), command);
        menu->close();
    }

    void aLongCommandGivesUpTheMiddleOfTheWhole() {
        ViewHarness harness;
        Shown shown(harness);
        // 600 x characters make the command far longer than the two shown lines can hold.
        const QString command = QStringLiteral("s3 cp ./start-of-the-command/") +
                                QString(600, u'x') +
                                QStringLiteral("/file.csv s3://bucket/end-of-the-command");
        shown.state->history().record(entry(command));
        const QRect row = shown.view.list()->visualRect(shown.model()->index(0, 0));
        // Clicking the row opens a QPlainTextEdit inside the list.
        QTest::mouseClick(shown.view.list()->viewport(), Qt::LeftButton, {}, row.center());
        auto* text = shown.view.list()->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QTRY_VERIFY(text->isVisible());

        // The opened text takes two lines; joined, it splits at a single ellipsis (U+2026) into a
        // start and an end of the command.
        const QStringList lines = text->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 2);
        const QStringList ends = lines.join(QString()).split(QChar(0x2026));
        QCOMPARE(ends.size(), 2);
        QVERIFY2(command.startsWith(ends[0]), qPrintable(ends[0]));
        QVERIFY2(command.endsWith(ends[1]), qPrintable(ends[1]));
        QVERIFY(ends[1].endsWith(QStringLiteral("s3://bucket/end-of-the-command")));
        // As much of the start as of the end: the cut is in the middle of the whole.
        QVERIFY2(
            qAbs(ends[0].size() - ends[1].size()) <= 2,
            qPrintable(QString::number(ends[0].size()) + u'/' + QString::number(ends[1].size())));
    }

    // A click opens the shortened command as read-only text with the full command as its tooltip,
    // and the stored entry is left as it was.
    void clickOpensTheCommandAsSelectableText() {
        ViewHarness harness;
        Shown shown(harness);
        const QString command =
            QStringLiteral("aws ec2 describe-instances --profile dev --region eu-west-1 "
                           "--output json");
        shown.state->history().record(entry(command));
        const QRect row = shown.view.list()->visualRect(shown.model()->index(0, 0));
        QTest::mouseClick(shown.view.list()->viewport(), Qt::LeftButton, {}, row.center());
        auto* text = shown.view.list()->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QTRY_VERIFY(text->isVisible());
        QVERIFY(text->isReadOnly());
        // The trailing profile, region and output options of this app-style call are cut, leaving
        // only the service and operation.
        QCOMPARE(text->toPlainText(), QStringLiteral("ec2 describe-instances"));
        QCOMPARE(text->toolTip(), command);
        // Opening it changed nothing.
        QCOMPARE(shown.state->history().entries().first().command, command);
    }

    // A row reached by Tab shows a ring; a row opened by a click does not, nor one left behind.
    void onlyKeyboardFocusRingsTheCurrentRow() {
        ViewHarness harness;
        Shown shown(harness);
        shown.state->history().record(entry(numbered(1)));
        shown.state->history().record(entry(numbered(2)));
        // The window must be active for focus changes, and so the ring, to take effect.
        QVERIFY(QTest::qWaitForWindowActive(&shown.view));
        QListView* list = shown.view.list();
        // The ring colour is the palette's Highlight; ringed() grabs the viewport and samples
        // pixel x = 1 at the current row's vertical centre.
        const QColor ring = list->palette().color(QPalette::Highlight);
        const auto ringed = [&] {
            const QRect row = list->visualRect(list->currentIndex());
            return row.isValid() &&
                   list->viewport()->grab().toImage().pixelColor(1, row.center().y()) == ring;
        };

        // Focus given with a Tab reason must set a current row and draw the ring.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->currentIndex().isValid());
        QTRY_VERIFY(ringed());

        // The open command holds the focus inside the list.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // Taking the focus away from whatever widget holds it must remove the ring.
        focused->clearFocus();
        QTRY_VERIFY(!ringed());

        const QRect second = list->visualRect(shown.model()->index(1, 0));
        // A mouse click moves the current row to 1 without drawing a ring.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_COMPARE(list->currentIndex().row(), 1);
        QVERIFY(!ringed());
    }
};

QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
