/*
 * Tests the spend history panel in two ways. Panel puts a CostHistoryView over a real AppState
 * whose clock is fixed at 10:00 UTC on 15 January 2026, with the fake aws answering the sign-in
 * check and the cost query; open() signs in and opens the panel, and the tests then follow its
 * loading, error, refresh and back states. ShownBody skips the network and state: it draws a
 * HistoryBody straight from a CostHistory built from made-up cost pages, so the summary, movers,
 * day rows, chart and note can be checked against worked sums. The helpers find rows by object
 * name sorted from top to bottom, and read a label's colour, its spoken name and whether it has an
 * arrow. NumericLocale switches the C number format so that figures are also checked where the
 * decimal sign is a comma.
 */
#include "models/AppState.h"
#include "platform/Typography.h"
#include "services/CostHistory.h"
#include "support/CostPages.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/spend/CostHistoryView.h"
#include "views/spend/HistoryBody.h"
#include "views/spend/SpendChart.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

#include <unicode/locid.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;
using test::line;
using view::shows;

namespace {

const QString ec2 = u"Amazon Elastic Compute Cloud - Compute"_s;
const QString s3 = u"Amazon Simple Storage Service"_s;
const QString rds = u"Amazon Relational Database Service"_s;
const QString lambda = u"AWS Lambda"_s;
const QString tax = u"Tax"_s;

// Mid-morning of 15 January 2026: the complete days are 1 to 14 January (the previous week 1
// to 7, the recent week 8 to 14) and the 15th is today.
const QDateTime midJanuary = test::utc(2026, 1, 15, 10);

// ISO date string of a January 2026 day, for example 3 becomes "2026-01-03", used as the start of
// a cost period.
QString january(int day) {
    return QDate(2026, 1, day).toString(Qt::ISODate);
}

// Two weeks of an account: compute grows in the second week with a dip on the 12th, storage
// shrinks, a database appears, Lambda holds steady, tax lands on the 14th, and today has begun.
QByteArray twoWeeks() {
    // Worked totals: days 1 to 7 are 1.00 + 0.50 + 0.20 = 1.70; days 8 to 14 are 1.50 + 0.30 +
    // 0.20 + 0.40 = 2.40, except the 12th at 2.10 and the 14th at 2.90 with tax; the recent week
    // therefore totals 17.00.
    QList<test::CostPeriod> periods;
    for (int day = 1; day <= 14; ++day) {
        const bool recent = day >= 8;
        const QString compute = day == 12 ? u"1.20"_s : recent ? u"1.50"_s : u"1.00"_s;
        QList<test::CostLine> lines{line(ec2, compute), line(s3, recent ? u"0.30"_s : u"0.50"_s),
                                    line(lambda, u"0.20"_s)};
        if (recent)
            lines << line(rds, u"0.40"_s);
        if (day == 14)
            lines << line(tax, u"0.50"_s);
        periods.push_back({january(day), lines});
    }
    // Today's period holds only compute, 0.75, which appears as the partial "Today so far" and not
    // as a complete day.
    periods.push_back({january(15), {line(ec2, u"0.75"_s)}});
    return test::costPage(periods);
}

CostHistory historyOf(const QList<test::CostPeriod>& periods) {
    // One page built from periods, read at midJanuary, so day 3 falls in the previous week and day
    // 10 in the recent one.
    return CostHistory(test::decodePages({test::costPage(periods)}), midJanuary);
}

const QByteArray identity =
    R"({"UserId":"AIDAEXAMPLE","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/ops"})";

// The panel at the size the popover gives it, over a real state whose clock stands at
// midJanuary.
struct Panel {
    explicit Panel(const ViewHarness& harness)
        : state(std::make_unique<AppState>(clockAt(harness.services()))), view(*state) {
        // The panel's size inside the popover; ShownBody's 372 is the matching inner width.
        view.resize(400, 420);
        view.show();
    }

    // Takes the services by value and replaces only now, so every other service from the harness
    // stays as it is.
    static AppState::Services clockAt(AppState::Services services) {
        services.now = [] { return midJanuary; };
        return services;
    }

    // Signs in and opens the panel, as the header's spend button does.
    void open() {
        state->bootstrap();
        // Waits for the answer to the identity call before toggling, because without a sign-in the
        // panel shows its sign-in prompt and does not load.
        QTRY_VERIFY_WITH_TIMEOUT(state->auth().is(AuthState::Kind::signedIn), 20000);
        state->toggleCostHistory();
        QVERIFY(state->costHistoryOpen());
    }

    [[nodiscard]] QAbstractButton* refresh() const {
        // Found by accessible name, not by position or type; returns nullptr if no button has that
        // name.
        for (auto* button : view.findChildren<QAbstractButton*>())
            if (button->accessibleName() == u"Refresh spend history")
                return button;
        return nullptr;
    }

    // The progress mark of the title bar, not the one beside "Loading…".
    [[nodiscard]] bool titleSpinning() const {
        // The spinner next to "Loading…" sits inside the scroll area, so only a visible spinner
        // outside it counts as the title-bar one; the scroll area is expected to exist.
        const auto* scroll = view.findChild<QScrollArea*>();
        for (const auto* spinner : view.findChildren<Spinner*>())
            if (!scroll->isAncestorOf(spinner) && spinner->isVisible())
                return true;
        return false;
    }

    std::unique_ptr<AppState> state;
    CostHistoryView view;
};

qsizetype costCalls(const ViewHarness& harness) {
    qsizetype count = 0;
    for (const QStringList& call : harness.aws.calls())
        count += call.mid(0, 2) == QStringList{u"ce"_s, u"get-cost-and-usage"_s};
    return count;
}

// The rows of one kind ("day", "mover", "today") top to bottom.
QList<QWidget*> rows(const QWidget* root, const QString& name) {
    // findChildren filters by object name, so "day", "mover" and "today" are names the body gives
    // its rows.
    QList<QWidget*> found = root->findChildren<QWidget*>(name);
    // Sorted by each row's top edge in root coordinates; the stable sort keeps findChildren order
    // for rows at the same height.
    std::ranges::stable_sort(found, {},
                             [root](const QWidget* row) { return row->mapTo(root, QPoint()).y(); });
    return found;
}

// The highest label showing text: the same amount may also stand in the day list.
const QLabel* topmost(const QWidget* root, const QString& text) {
    const QLabel* found = nullptr;
    for (const auto* label : root->findChildren<QLabel*>()) {
        // Keeps the label with the smallest y of all labels whose text matches exactly, or nullptr
        // if none match; needed because "$17.00"-style amounts can also appear lower down in the
        // day list.
        if (label->text() == text &&
            (!found || label->mapTo(root, QPoint()).y() < found->mapTo(root, QPoint()).y()))
            found = label;
    }
    return found;
}

// More spend is the news to notice, less is good news, no change is quiet.
QColor inkFor(HistoryBody::Change::Direction direction) {
    // The expected ink for each direction: orange for a rise, green for a fall, and the secondary
    // text colour for no change, which the none case reaches by breaking out of the switch.
    switch (direction) {
    case HistoryBody::Change::Direction::up:
        return Typography::orange();
    case HistoryBody::Change::Direction::down:
        return Typography::green();
    case HistoryBody::Change::Direction::none:
        break;
    }
    return Typography::textColor(Typography::Tone::secondary);
}

QColor inkOf(const QWidget* root, const QString& text) {
    const auto* shown = view::titled<QLabel>(root, text);
    // Returns an invalid QColor when no label shows the text, so the comparison fails instead of
    // reading through a null pointer.
    return shown ? shown->palette().color(QPalette::WindowText) : QColor();
}

// What a screen reader hears for the change mark showing text.
QString spokenAs(const QWidget* root, const QString& text) {
    const auto* shown = view::titled<QLabel>(root, text);
    // The spoken text belongs to the label's parent, the badge that holds the words and the arrow,
    // and not to the label itself.
    return shown ? shown->parentWidget()->accessibleName() : QString();
}

// Whether the mark showing text carries an arrow beside its words.
bool hasArrow(const QWidget* root, const QString& text) {
    const auto* shown = view::titled<QLabel>(root, text);
    if (!shown)
        return false;
    // Any label under the same parent that holds a pixmap counts as the arrow, so a badge without
    // a symbol shows only text labels.
    for (const auto* sibling : shown->parentWidget()->findChildren<QLabel*>())
        if (!sibling->pixmap().isNull())
            return true;
    return false;
}

// A body shown at the panel's inner width.
struct ShownBody {
    explicit ShownBody(CostHistory history) : body(std::move(history)) {
        // A fixed width makes elision and the right-aligned amount column come out the same as
        // inside the panel.
        body.setFixedWidth(372);
        body.show();
    }
    HistoryBody body;
};

// Switches the C library's number format for one test; Qt takes it from the environment at start,
// so a user with a German locale runs the app like this.
class NumericLocale {
public:
    // The old locale name is copied into a std::string before switching, because the pointer
    // setlocale returns may be overwritten by the next call.
    explicit NumericLocale(const char* name) : m_previous(std::setlocale(LC_NUMERIC, nullptr)) {
        // Records whether the switch worked, since setlocale returns null when the locale is not
        // installed; the test then fails with an explanation instead of checking under the wrong
        // locale.
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;
    // Restores the saved LC_NUMERIC even if the test failed partway through, so later tests run in
    // the usual format.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    [[nodiscard]] bool active() const noexcept { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace

class TestCostHistoryView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // Pins the reading language once for the whole run, so dates and amounts come out as "Wed, Jan
    // 14" and "$1,234.56".
    void initTestCase() { view::readAsUSEnglish(); }

    // Panel states

    void withoutSignInItAsksForOne() {
        ViewHarness harness;
        // The identity check fails with exit 255, so the state never becomes signed in and the
        // panel must not ask for costs at all.
        harness.aws.answer(u"sts-get-caller-identity"_s, {}, 255, "expired\n");
        Panel panel(harness);
        panel.state->bootstrap();
        view::settle(*panel.state);
        panel.state->toggleCostHistory();
        QVERIFY(shows(&panel.view, u"Sign in to see spend history"_s));
        QVERIFY(!shows(&panel.view, u"Loading…"_s));
        QVERIFY(!panel.view.body());
        QCOMPARE(costCalls(harness), 0);
        QVERIFY(shows(&panel.view, u"Spend, last 14 days"_s));
        // Refresh stays visible without a sign-in, which is the only way to try again from this
        // state.
        QVERIFY(panel.refresh()->isVisible());
    }

    void whileTheFirstLoadRunsItSaysLoading() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, identity);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, twoWeeks(), 0, {}, 30);
        Panel panel(harness);
        panel.open();
        QTRY_VERIFY(shows(&panel.view, u"Loading…"_s));
        // During the first load the title spinner takes the place of the refresh button.
        QVERIFY(panel.titleSpinning());
        QVERIFY(!panel.refresh()->isVisible());
        QVERIFY(!shows(&panel.view, u"Sign in to see spend history"_s));
        QVERIFY(!panel.view.body());
    }

    void aFailedFirstLoadShowsOnlyTheError() {
        const QString denied = u"An error occurred (AccessDeniedException) when calling the "
                               "GetCostAndUsage operation: User is not authorized"_s;
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, identity);
        // A failing cost query whose stderr begins and ends with a blank line; the error shown
        // must be just the message, with those line breaks trimmed.
        harness.aws.answer(u"ce-get-cost-and-usage"_s, {}, 254, "\n" + denied.toUtf8() + "\n");
        Panel panel(harness);
        panel.open();
        QTRY_VERIFY_WITH_TIMEOUT(panel.state->costHistoryError().has_value(), 20000);

        const auto* error = panel.view.findChild<ClampedLabel*>();
        QVERIFY(error->isVisible());
        QCOMPARE(error->fullText(), denied);
        // Selectable by mouse, so the whole error text can be copied out.
        QVERIFY(error->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(error->palette().color(QPalette::WindowText), Typography::orange());
        QVERIFY(!shows(&panel.view, u"Loading…"_s));
        QVERIFY(!shows(&panel.view, u"Sign in to see spend history"_s));
        QVERIFY(!panel.view.body());
        QVERIFY(panel.refresh()->isVisible());
    }

    void reloadingKeepsTheHistoryOnScreen() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, identity);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, twoWeeks());
        Panel panel(harness);
        panel.open();
        QTRY_VERIFY_WITH_TIMEOUT(panel.view.body() && panel.view.body()->isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.state->isLoadingCosts(), 20000);
        // 17.00 is the recent week of twoWeeks: six days at 2.40, the 12th at 2.10, and 0.50 more
        // on the 14th.
        QVERIFY(shows(&panel.view, u"$17.00"_s));
        QVERIFY(panel.refresh()->isVisible());
        QCOMPARE(panel.refresh()->toolTip(), u"Refresh. Cost Explorer bills $0.01 per request."_s);

        // The refresh asks again although the history is fresh, and shows progress meanwhile.
        const qsizetype before = costCalls(harness);
        // Replaces the cost answer with a throttling failure, so the refresh below fails.
        harness.aws.answer(u"ce-get-cost-and-usage"_s, {}, 254, "Throttled\n", 1);
        panel.refresh()->click();
        // The click starts loading at once, before the event loop runs, even though the history
        // just loaded is still fresh.
        QVERIFY(panel.state->isLoadingCostHistory());
        QVERIFY(panel.titleSpinning());
        QVERIFY(!panel.refresh()->isVisible());
        QVERIFY(shows(&panel.view, u"$17.00"_s));
        QVERIFY(!shows(&panel.view, u"Loading…"_s));

        // A failed reload puts its error above the history it leaves in place.
        QTRY_VERIFY_WITH_TIMEOUT(panel.state->costHistoryError().has_value(), 20000);
        // Exactly one more cost call: a refresh asks the service once and does not retry.
        QCOMPARE(costCalls(harness), before + 1);
        const auto* error = panel.view.findChild<ClampedLabel*>();
        QVERIFY(error->isVisible());
        QCOMPARE(error->fullText(), u"Throttled"_s);
        QVERIFY(panel.view.body()->isVisible());
        // The error sits above the body, compared by top edges in panel coordinates.
        QVERIFY(error->mapTo(&panel.view, QPoint()).y() <
                panel.view.body()->mapTo(&panel.view, QPoint()).y());
        QVERIFY(shows(&panel.view, u"$17.00"_s));
        QVERIFY(panel.refresh()->isVisible());
    }

    void backClosesThePanel_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Back") << false;
        QTest::newRow("Escape") << true;
    }
    void backClosesThePanel() {
        QFETCH(bool, byEscape);
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, {}, 255, "expired\n");
        Panel panel(harness);
        panel.state->bootstrap();
        view::settle(*panel.state);
        // Opened directly through the state, which works without a sign-in, so Back can be tried
        // on an open panel.
        panel.state->setCostHistoryOpen(true);

        auto* back = view::titled<QAbstractButton>(&panel.view, u"Back"_s);
        QVERIFY(back && back->isVisible());
        if (byEscape) {
            // Escape needs an active window, or the key event has nowhere to go.
            panel.view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&panel.view));
            QTest::keyClick(&panel.view, Qt::Key_Escape);
        } else {
            back->click();
        }
        // A shortcut presses the button visibly, so the click lands a moment later.
        QTRY_VERIFY(!panel.state->costHistoryOpen());
        // Going back from a closed panel leaves it closed.
        back->click();
        QVERIFY(!panel.state->costHistoryOpen());
    }

    // The drawing of one history

    void summaryComparesTheWeeks_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("recent");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("direction");

        using Direction = HistoryBody::Change::Direction;
        // Directions are stored as ints because the data table needs a registered type.
        const auto up = int(Direction::up);
        const auto down = int(Direction::down);
        const auto none = int(Direction::none);
        // 10.00 to 12.00 is a rise of 2.00, 2 / 10 = 20%.
        QTest::newRow("a fifth more") << u"10.00"_s << u"12.00"_s << u"$12.00"_s
                                      << u"Up $2.00 (20%) from the 7 days before"_s << up;
        // With nothing the week before there is no base, so the line gives only the amount and no
        // percent.
        QTest::newRow("nothing the week before")
            << u"0"_s << u"5.00"_s << u"$5.00"_s << u"Up $5.00 from the 7 days before"_s << up;
        // 0.10 to 1.20 is a rise of 1100%, and from 1000% up the percent is left out.
        QTest::newRow("eleven times as much")
            << u"0.10"_s << u"1.20"_s << u"$1.20"_s << u"Up $1.10 from the 7 days before"_s << up;
        QTest::newRow("just under a thousand percent")
            << u"1.00"_s << u"10.99"_s << u"$10.99"_s << u"Up $9.99 (999%) from the 7 days before"_s
            << up;
        // 1.00 to 11.00 is exactly 1000%, the first value whose percent is dropped, while 999%
        // just above still prints.
        QTest::newRow("a thousand percent") << u"1.00"_s << u"11.00"_s << u"$11.00"_s
                                            << u"Up $10.00 from the 7 days before"_s << up;
        // 1.80 / 8.00 = 22.5%, which rounds half up to 23.
        QTest::newRow("half a percent rounds up")
            << u"8.00"_s << u"9.80"_s << u"$9.80"_s << u"Up $1.80 (23%) from the 7 days before"_s
            << up;
        QTest::newRow("a quarter less") << u"10.00"_s << u"7.50"_s << u"$7.50"_s
                                        << u"Down $2.50 (25%) from the 7 days before"_s << down;
        // 1.25 / 10.00 = 12.5% down, which rounds away from zero to 13 rather than toward 12.
        QTest::newRow("a falling half percent rounds up by size")
            << u"10.00"_s << u"8.75"_s << u"$8.75"_s << u"Down $1.25 (13%) from the 7 days before"_s
            << down;
        QTest::newRow("everything stopped")
            << u"4.00"_s << u"0"_s << u"$0.00"_s << u"Down $4.00 (100%) from the 7 days before"_s
            << down;
        // A rise of 0.004 rounds to $0.00, so it counts as no change with no direction.
        QTest::newRow("less than half a cent")
            << u"10.000"_s << u"10.004"_s << u"$10.00"_s << u"Same as the 7 days before"_s << none;
        QTest::newRow("two empty weeks")
            << u"0"_s << u"0"_s << u"$0.00"_s << u"Same as the 7 days before"_s << none;
    }
    void summaryComparesTheWeeks() {
        QFETCH(QString, previous);
        QFETCH(QString, recent);
        QFETCH(QString, total);
        QFETCH(QString, line);
        QFETCH(int, direction);

        // Day 3 falls in the previous week and day 10 in the recent one, so each week holds a
        // single amount.
        ShownBody shown(historyOf(
            {{january(3), {test::line(ec2, previous)}}, {january(10), {test::line(ec2, recent)}}}));
        const HistoryBody::Change change = shown.body.changeLine();
        QCOMPARE(change.text, line);
        QCOMPARE(int(change.direction), direction);

        // The week's total leads, then the change in its colour, with an arrow unless flat.
        const QStringList texts = view::visibleTexts(&shown.body);
        // The first three visible texts, top to bottom, are the week's total, its caption and the
        // change line.
        QCOMPARE(texts.mid(0, 3), (QStringList{total, u"in the last 7 days"_s, line}));
        QCOMPARE(hasArrow(&shown.body, line),
                 direction != int(HistoryBody::Change::Direction::none));
        QCOMPARE(inkOf(&shown.body, line), inkFor(HistoryBody::Change::Direction(direction)));
        // The total is the largest text of the panel.
        const QLabel* first = topmost(&shown.body, total);
        QCOMPARE(first->font().pixelSize(),
                 Typography::font(Typography::TextStyle::title2).pixelSize());
        QCOMPARE(first->font().weight(), QFont::DemiBold);
    }

    void deltaBadges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("spoken");

        // The badge shows the size without a sign; the direction goes into the arrow symbol and
        // the spoken word.
        QTest::newRow("rise") << u"3.5"_s << u"$3.50"_s << u"arrow.up"_s << u"up $3.50"_s;
        QTest::newRow("fall") << u"-1.25"_s << u"$1.25"_s << u"arrow.down"_s << u"down $1.25"_s;
        QTest::newRow("none") << u"0"_s << u"no change"_s << QString() << u"no change"_s;
        // 0.0049 and -0.004 both round to $0.00 and so read as "no change" with no symbol.
        QTest::newRow("under half a cent up")
            << u"0.0049"_s << u"no change"_s << QString() << u"no change"_s;
        QTest::newRow("under half a cent down")
            << u"-0.004"_s << u"no change"_s << QString() << u"no change"_s;
        // 0.0123 rounds to $0.01, which is still a rise and gets an arrow.
        QTest::newRow("an odd fraction of a cent")
            << u"0.0123"_s << u"$0.01"_s << u"arrow.up"_s << u"up $0.01"_s;
    }
    void deltaBadges() {
        QFETCH(QString, change);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(QString, spoken);
        // An empty history is enough, since delta works only on the Decimal it is given.
        const HistoryBody body(historyOf({}));
        const HistoryBody::Change badge = body.delta(Decimal(change));
        QCOMPARE(badge.text, text);
        QCOMPARE(badge.symbol, symbol);
        QCOMPARE(badge.accessibleLabel, spoken);
    }

    void moversListWhatChanged() {
        ShownBody shown(CostHistory(test::decodePages({twoWeeks()}), midJanuary));
        QVERIFY(shows(&shown.body, u"What changed"_s));
        const QList<QWidget*> movers = rows(&shown.body, u"mover"_s);
        // Three movers ranked by size of change: compute 10.20 - 7.00 = 3.20, database 2.80 -
        // 0.00, storage 2.10 - 3.50 = -1.40; Lambda at 1.40 both weeks is left out.
        QCOMPARE(movers.size(), 3);
        QCOMPARE(view::visibleTexts(movers[0]),
                 (QStringList{ec2, u"$10.20 this week, $7.00 before"_s, u"$3.20"_s}));
        QCOMPARE(view::visibleTexts(movers[1]),
                 (QStringList{rds, u"$2.80 this week, $0.00 before"_s, u"$2.80"_s}));
        QCOMPARE(view::visibleTexts(movers[2]),
                 (QStringList{s3, u"$2.10 this week, $3.50 before"_s, u"$1.40"_s}));

        QCOMPARE(spokenAs(movers[0], u"$3.20"_s), u"up $3.20"_s);
        QCOMPARE(inkOf(movers[0], u"$3.20"_s), Typography::orange());
        QVERIFY(hasArrow(movers[0], u"$3.20"_s));
        QCOMPARE(spokenAs(movers[2], u"$1.40"_s), u"down $1.40"_s);
        QCOMPARE(inkOf(movers[2], u"$1.40"_s), Typography::green());
        // Every name carries itself in full as its tooltip.
        QCOMPARE(view::titled<ElidedLabel>(movers[0], ec2)->toolTip(), ec2);
        // Lambda cost the same both weeks and tax never moves.
        QVERIFY(!shows(&shown.body, lambda));
        QVERIFY(!shows(&shown.body, tax));
    }

    void aLongServiceNameGivesUpItsTail() {
        const QString name = u"Amazon Elastic Container Service for Kubernetes Extended Support "
                             "Charges Across Every Region"_s;
        // Only one recent-week amount, so the single mover row has to fit the long name beside
        // "$1,234.56".
        ShownBody shown(historyOf({{january(10), {line(name, u"1234.56"_s)}}}));
        const QList<QWidget*> movers = rows(&shown.body, u"mover"_s);
        QCOMPARE(movers.size(), 1);
        const auto labels = movers[0]->findChildren<ElidedLabel*>();
        const auto nameLabel = std::ranges::find_if(
            labels, [&name](const ElidedLabel* label) { return label->toolTip() == name; });
        QVERIFY(nameLabel != labels.end());
        const QString drawn = (*nameLabel)->displayedText();
        // The drawn text ends with an ellipsis (U+2026) and is the start of the full name, so
        // elision cuts only the tail.
        QVERIFY(drawn.endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(drawn.chopped(1)));
        // The badge keeps its room and the row stays inside the panel.
        QVERIFY(shows(movers[0], u"$1,234.56"_s));
        QVERIFY(movers[0]->width() <= shown.body.width());
        QCOMPARE(shown.body.width(), 372);
    }

    void noMoversNoHeading() {
        // 1.004 to 1.00 is a fall of 0.004, under half a cent, so there are no movers and no
        // heading, though the day list remains.
        ShownBody shown(historyOf(
            {{january(3), {line(ec2, u"1.004"_s)}}, {january(10), {line(ec2, u"1.00"_s)}}}));
        QVERIFY(!shows(&shown.body, u"What changed"_s));
        QVERIFY(rows(&shown.body, u"mover"_s).isEmpty());
        QVERIFY(shows(&shown.body, u"Day by day"_s));
    }

    void daysRunNewestFirst() {
        ShownBody shown(CostHistory(test::decodePages({twoWeeks()}), midJanuary));
        const QList<QWidget*> days = rows(&shown.body, u"day"_s);
        // One row for each complete day, 1 to 14; today is a separate row.
        QCOMPARE(days.size(), 14);
        // Each day's change is against the day before: 2.90 - 2.40 = 0.50 on the 14th, 2.40 - 2.10
        // = 0.30 on the 13th, 2.10 - 2.40 = -0.30 on the 12th, 2.40 - 1.70 = 0.70 on the 8th;
        // equal days show "no change".
        const QList<QStringList> expected{{u"Wed, Jan 14"_s, u"$0.50"_s, u"$2.90"_s},
                                          {u"Tue, Jan 13"_s, u"$0.30"_s, u"$2.40"_s},
                                          {u"Mon, Jan 12"_s, u"$0.30"_s, u"$2.10"_s},
                                          {u"Sun, Jan 11"_s, u"no change"_s, u"$2.40"_s},
                                          {u"Sat, Jan 10"_s, u"no change"_s, u"$2.40"_s},
                                          {u"Fri, Jan 9"_s, u"no change"_s, u"$2.40"_s},
                                          {u"Thu, Jan 8"_s, u"$0.70"_s, u"$2.40"_s},
                                          {u"Wed, Jan 7"_s, u"no change"_s, u"$1.70"_s},
                                          {u"Tue, Jan 6"_s, u"no change"_s, u"$1.70"_s},
                                          {u"Mon, Jan 5"_s, u"no change"_s, u"$1.70"_s},
                                          {u"Sun, Jan 4"_s, u"no change"_s, u"$1.70"_s},
                                          {u"Sat, Jan 3"_s, u"no change"_s, u"$1.70"_s},
                                          {u"Fri, Jan 2"_s, u"no change"_s, u"$1.70"_s},
                                          // The oldest day has nothing to compare with.
                                          {u"Thu, Jan 1"_s, u"$1.70"_s}};
        for (qsizetype i = 0; i < days.size(); ++i)
            QCOMPARE(view::visibleTexts(days[i]), expected[i]);
        QCOMPARE(spokenAs(days[0], u"$0.50"_s), u"up $0.50"_s);
        QCOMPARE(spokenAs(days[2], u"$0.30"_s), u"down $0.30"_s);
        QCOMPARE(inkOf(days[2], u"$0.30"_s), Typography::green());
        QVERIFY(!hasArrow(days[3], u"no change"_s));

        // Today's partial total comes first, set apart in the secondary colour.
        const QList<QWidget*> today = rows(&shown.body, u"today"_s);
        QCOMPARE(today.size(), 1);
        QCOMPARE(view::visibleTexts(today[0]), (QStringList{u"Today so far"_s, u"$0.75"_s}));
        QVERIFY(today[0]->mapTo(&shown.body, QPoint()).y() <
                days[0]->mapTo(&shown.body, QPoint()).y());
        QCOMPARE(inkOf(today[0], u"$0.75"_s), Typography::textColor(Typography::Tone::secondary));

        // Amounts line up on the right in one column.
        const auto rightEdge = [&shown](const QWidget* row, const QString& text) {
            const auto* label = view::titled<QLabel>(row, text);
            return label->mapTo(&shown.body, QPoint(label->width(), 0)).x();
        };
        QCOMPARE(rightEdge(days[0], u"$2.90"_s), rightEdge(days[13], u"$1.70"_s));
        QCOMPARE(rightEdge(days[0], u"$2.90"_s), rightEdge(today[0], u"$0.75"_s));
    }

    void chartDrawsEveryDay_data() {
        QTest::addColumn<bool>("withToday");
        QTest::newRow("today has begun") << true;
        QTest::newRow("nothing for today yet") << false;
    }
    void chartDrawsEveryDay() {
        QFETCH(bool, withToday);
        // Only the first and last days carry cost; the twelve in between must still get zero bars.
        QList<test::CostPeriod> periods{{january(1), {line(ec2, u"1.25"_s)}},
                                        {january(14), {line(ec2, u"3.5"_s)}}};
        if (withToday)
            periods.push_back({january(15), {line(ec2, u"0.75"_s)}});
        ShownBody shown(historyOf(periods));

        const auto* chart = shown.body.findChild<SpendChart*>();
        QVERIFY(chart && chart->isVisible());
        QCOMPARE(chart->height(), 120);
        QCOMPARE(chart->accessibleName(), u"Daily spend for the last 14 days"_s);

        QStringList labels;
        for (int day = 1; day <= 14; ++day)
            labels << QString::number(day);
        // Expected values: 14 zeros with 1.25 first and 3.5 last, plus 0.75 under "Now" when today
        // has begun.
        QList<double> values(14, 0.0);
        values.first() = 1.25;
        values.last() = 3.5;
        if (withToday) {
            labels << u"Now"_s;
            values << 0.75;
        }
        QCOMPARE(chart->labels(), labels);
        QCOMPARE(chart->values(), values);
        // At the panel's width every day keeps its label, two-digit days and "Now" included.
        QTRY_COMPARE(chart->shownLabels(), labels);

        const QColor accent = chart->palette().color(QPalette::Highlight);
        QCOMPARE(chart->barColor(0), accent);
        QCOMPARE(chart->barColor(13), accent);
        if (withToday) {
            const QColor now = chart->barColor(14);
            QCOMPARE(now.rgb(), accent.rgb());
            // Today's bar has the accent's colour at about 35% opacity, which marks it as partial.
            QVERIFY(qAbs(now.alphaF() - 0.35) < 0.01);
        }
        QCOMPARE(shows(&shown.body, u"Today so far"_s), withToday);
    }

    void figuresHoldWhereTheDecimalSignIsAComma() {
        const NumericLocale german("de_DE.UTF-8");
        QVERIFY2(german.active(),
                 "the de_DE.UTF-8 locale is missing; the build compiles it into LOCPATH");
        // Confirms the C library really uses ',' now, so the checks below run under a comma
        // decimal sign.
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));

        // Under a unit, so a reading that stops at the "." sees no change at all.
        ShownBody shown(historyOf(
            {{january(3), {line(ec2, u"0.40"_s)}}, {january(10), {line(ec2, u"0.90"_s)}}}));
        // 0.40 to 0.90 is a rise of 0.50, 0.50 / 0.40 = 125%.
        QCOMPARE(shown.body.changeLine().text, u"Up $0.50 (125%) from the 7 days before"_s);
        QCOMPARE(shown.body.delta(Decimal(u"0.40"_s)).text, u"$0.40"_s);
        const auto* chart = shown.body.findChild<SpendChart*>();
        QVERIFY(chart);
        // mid(2, 8) takes indices 2 to 9, which are days 3 to 10: 0.4 on day 3, 0.9 on day 10,
        // zeros between.
        QCOMPARE(chart->values().mid(2, 8), (QList<double>{0.4, 0, 0, 0, 0, 0, 0, 0.9}));

        // 4.5 % rounds to 5, not to the 4 of a cut-off "4".
        ShownBody small(historyOf(
            {{january(3), {line(ec2, u"10.00"_s)}}, {january(10), {line(ec2, u"10.45"_s)}}}));
        // 0.45 / 10.00 = 4.5%, which must round to 5 and show the full 10.45 in the chart.
        QCOMPARE(small.body.changeLine().text, u"Up $0.45 (5%) from the 7 days before"_s);
        QCOMPARE(small.body.findChild<SpendChart*>()->values().at(9), 10.45);
    }

    void aNarrowChartThinsItsLabelsFromTheLeft() {
        QList<test::CostPeriod> periods;
        // Days 1 to 15 at the clock's date, so the 15th is today and its label is "Now".
        for (int day = 1; day <= 15; ++day)
            periods.push_back({january(day), {line(ec2, QString::number(day))}});
        SpendChart chart(historyOf(periods));
        // 140 pixels is too narrow for 15 labels, so some must be dropped, while "Now" stays last.
        chart.resize(140, SpendChart::chartHeight);
        chart.show();
        QTRY_VERIFY(!chart.shownLabels().isEmpty() && chart.shownLabels().size() < 15);
        const QStringList shown = chart.shownLabels();
        QCOMPARE(shown.last(), u"Now"_s);
        QVERIFY(shown.size() > 1);
        // What is left keeps its order: labels are skipped, never moved.
        qsizetype at = 0;
        for (const QString& label : shown) {
            // Each label is searched from where the previous one was found, so a label placed out
            // of order gives -1.
            at = chart.labels().indexOf(label, at);
            QVERIFY2(at >= 0, qPrintable(label));
        }
    }

    void chartLabelsNameTheUtcDay() {
        // 1 March at midnight UTC is still 28 February west of UTC; the bar says 1.
        QCOMPARE(SpendChart::dayLabel(test::utc(2026, 3, 1)), u"1"_s);
        QCOMPARE(SpendChart::dayLabel(
                     test::utc(2026, 3, 1)
                         .toTimeZone(QTimeZone(QByteArrayLiteral("America/Los_Angeles")))),
                 u"1"_s);
        // dayName also reads the UTC date: midnight UTC on 5 January, a Monday, is still the 4th
        // in Los Angeles but is named "Mon, Jan 5".
        QCOMPARE(HistoryBody::dayName(
                     test::utc(2026, 1, 5)
                         .toTimeZone(QTimeZone(QByteArrayLiteral("America/Los_Angeles")))),
                 u"Mon, Jan 5"_s);
    }

    void theNoteClosesTheBody() {
        ShownBody shown(historyOf({}));
        const QString note =
            u"From Cost Explorer, which updates a few times a day, so the latest day can still "
            "grow. Days are UTC and amounts are before credits and refunds. Opening this costs "
            "$0.01, then it is reused for 6 hours."_s;
        // The note is always the last visible text of the body, even with no costs.
        QCOMPARE(view::visibleTexts(&shown.body).last(), note);
        // An empty fortnight still has its 14 days and its chart.
        QCOMPARE(rows(&shown.body, u"day"_s).size(), 14);
        QVERIFY(shown.body.findChild<SpendChart*>());
        // Without a today period there is no "Today so far" row.
        QVERIFY(!shows(&shown.body, u"Today so far"_s));
    }
};

QTEST_MAIN(TestCostHistoryView)
#include "tst_costhistoryview.moc"
