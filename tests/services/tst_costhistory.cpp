/*
 * Table-driven checks of CostHistory, which is built from decoded daily cost pages and a fixed
 * instant. Each row of build_data gives pages and the expected currency, days with spend, today's
 * total, the two weekly totals, the movers and the change percentage, and build decodes the pages,
 * builds the history and compares every field. The second test places one amount on each day
 * around several instants to show which UTC days fill the 14-day window and in which order. The
 * helpers flatten days and movers into strings so QCOMPARE failures show readable rows.
 */
#include "services/CostHistory.h"
#include "support/CostPages.h"

#include <QTest>
#include <QTimeZone>
#include <QVariant>

using namespace Qt::StringLiterals;
using test::line;

namespace {

// Service names as they appear in group keys; Tax is kept apart from the movers in the
// expectations below.
const QString ec2 = u"Amazon Elastic Compute Cloud - Compute"_s;
const QString s3 = u"Amazon Simple Storage Service"_s;
const QString lambda = u"AWS Lambda"_s;
const QString tax = u"Tax"_s;

// For the middle of 15 January 2026 the complete days are 1 to 14 January: the previous week
// is 1 to 7, the recent week 8 to 14, and the 15th is today.
const QDateTime midJanuary = test::utc(2026, 1, 15, 10);

QByteArray page(const QList<test::CostPeriod>& periods) {
    return test::costPage(periods);
}

// A service's spend spread evenly over a week, one line per day, so weekly sums are exercised.
QList<test::CostPeriod> week(int firstDay, const QString& service, const QString& perDay) {
    QList<test::CostPeriod> periods;
    for (int day = firstDay; day < firstDay + 7; ++day)
        periods.push_back({QDate(2026, 1, day).toString(Qt::ISODate), {line(service, perDay)}});
    return periods;
}

// Only the days with spend, as "yyyy-mm-dd=total".
QStringList spendDays(const QList<CostHistory::Day>& days) {
    QStringList out;
    for (const CostHistory::Day& day : days) {
        // Zero days are left out, so a row lists only days with spend even though all 14 days are
        // always present.
        if (!day.total.isZero())
            out << day.date.date().toString(Qt::ISODate) + u'=' + day.total.toString();
    }
    return out;
}

// Each mover becomes "name | recent | previous" in the amounts' plain form.
QStringList moverRows(const QList<CostHistory::Mover>& movers) {
    QStringList out;
    for (const CostHistory::Mover& mover : movers)
        out << mover.name + u" | "_s + mover.recent.toString() + u" | "_s +
                   mover.previous.toString();
    return out;
}

} // namespace

class TestCostHistory final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void build_data();
    void build();
    void daysAreTheUtcDaysBeforeToday_data();
    void daysAreTheUtcDaysBeforeToday();
};

void TestCostHistory::build_data() {
    QTest::addColumn<QByteArrayList>("pages");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("days"); // days with spend
    QTest::addColumn<QString>("today");    // "-" when absent
    QTest::addColumn<QString>("recent");   // recentTotal
    QTest::addColumn<QString>("previous"); // previousTotal
    QTest::addColumn<QStringList>("movers");
    QTest::addColumn<QVariant>("percent"); // null when absent

    // With no pages at all the currency falls back to USD, every total is zero, today is absent
    // and there is no percentage.
    QTest::newRow("no pages") << QByteArrayList{} << u"USD"_s << QStringList{} << u"-"_s << u"0"_s
                              << u"0"_s << QStringList{} << QVariant();
    // Results for the 3rd and the 15th with no groups add nothing; today stays absent, whereas a
    // result for the 15th with zero-amount lines makes it present.
    QTest::newRow("results without groups")
        << QByteArrayList{page({{u"2026-01-03"_s, {}}, {u"2026-01-15"_s, {}}})} << u"USD"_s
        << QStringList{} << u"-"_s << u"0"_s << u"0"_s << QStringList{} << QVariant();
    // Tax on the 3rd (0.50) is the previous week and, with EC2 on the 10th, the recent week is
    // 2.20; the percentage is (2.2 - 0.5) / 0.5 * 100 = 340, yet only EC2 moves.
    QTest::newRow("tax counts in days and weeks but never moves")
        << QByteArrayList{page({{u"2026-01-03"_s, {line(tax, u"0.50"_s)}},
                                {u"2026-01-10"_s, {line(ec2, u"2.00"_s), line(tax, u"0.20"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-03=0.5"_s, u"2026-01-10=2.2"_s} << u"-"_s << u"2.2"_s
        << u"0.5"_s << QStringList{ec2 + u" | 2 | 0"_s} << QVariant(340.0);
    // The 15th is today and not a complete day, so its 5 shows only in today; both weeks stay zero
    // and no percentage exists.
    QTest::newRow("spend only today")
        << QByteArrayList{page({{u"2026-01-15"_s, {line(ec2, u"5"_s)}}})} << u"USD"_s
        << QStringList{} << u"5"_s << u"0"_s << u"0"_s << QStringList{} << QVariant();
    QTest::newRow("today with zero amounts is present")
        << QByteArrayList{page({{u"2026-01-15"_s, {line(ec2, u"0"_s), line(tax, u"0.00"_s)}}})}
        << u"USD"_s << QStringList{} << u"0"_s << u"0"_s << u"0"_s << QStringList{} << QVariant();
    // The 14th adds up across two pages to 1.25 + 0.75 + 1 = 3, and today adds up across two pages
    // to 0.1 + 0.2 = 0.3; with nothing in the previous week there is no percentage.
    QTest::newRow("a day split over pages adds up")
        << QByteArrayList{page({{u"2026-01-14"_s, {line(ec2, u"1.25"_s)}}}),
                          page({{u"2026-01-14"_s, {line(ec2, u"0.75"_s), line(s3, u"1"_s)}},
                                {u"2026-01-15"_s, {line(ec2, u"0.1"_s)}}}),
                          page({{u"2026-01-15"_s, {line(ec2, u"0.2"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-14=3"_s} << u"0.3"_s << u"3"_s << u"0"_s
        << QStringList{ec2 + u" | 2 | 0"_s, s3 + u" | 1 | 0"_s} << QVariant();
    // EC2 is 7 × 1.40 = 9.8 in the previous week and 7 × 1.60 = 11.2 in the recent one, and S3
    // adds 7 × 0.0000001234 to the previous total; S3 is no mover because its change is far below
    // half a cent, yet it still counts in the percentage.
    QTest::newRow("week over week")
        << QByteArrayList{page(week(1, ec2, u"1.40"_s) + week(8, ec2, u"1.60"_s) +
                               week(1, s3, u"0.0000001234"_s))}
        << u"USD"_s << QStringList{u"2026-01-01=1.4000001234"_s, u"2026-01-02=1.4000001234"_s,
                                   u"2026-01-03=1.4000001234"_s, u"2026-01-04=1.4000001234"_s,
                                   u"2026-01-05=1.4000001234"_s, u"2026-01-06=1.4000001234"_s,
                                   u"2026-01-07=1.4000001234"_s, u"2026-01-08=1.6"_s,
                                   u"2026-01-09=1.6"_s,          u"2026-01-10=1.6"_s,
                                   u"2026-01-11=1.6"_s,          u"2026-01-12=1.6"_s,
                                   u"2026-01-13=1.6"_s,          u"2026-01-14=1.6"_s}
        << u"-"_s << u"11.2"_s << u"9.8000008638"_s << QStringList{ec2 + u" | 11.2 | 9.8"_s}
        << QVariant((11.2 - 9.8000008638) / 9.8000008638 * 100);
    // Exact decimal amounts give exactly 20 from (12 - 10) / 10 * 100.
    QTest::newRow("ten to twelve is twenty percent")
        << QByteArrayList{page({{u"2026-01-02"_s, {line(ec2, u"10.00"_s)}},
                                {u"2026-01-09"_s, {line(ec2, u"12.00"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-02=10"_s, u"2026-01-09=12"_s} << u"-"_s << u"12"_s
        << u"10"_s << QStringList{ec2 + u" | 12 | 10"_s} << QVariant(20.0);
    // A zero previous week leaves the percentage empty instead of dividing by zero.
    QTest::newRow("no percentage after a week of nothing")
        << QByteArrayList{page({{u"2026-01-09"_s, {line(ec2, u"12.00"_s)}}})} << u"USD"_s
        << QStringList{u"2026-01-09=12"_s} << u"-"_s << u"12"_s << u"0"_s
        << QStringList{ec2 + u" | 12 | 0"_s} << QVariant();
    // Changes are A +0.004, B +0.006, C +0.005 and D −0.0049. A and D fall below half a cent by
    // size and are dropped, C's exact half cent is kept, and B's larger change comes first.
    QTest::newRow("half a cent is the threshold")
        << QByteArrayList{page(
               {{u"2026-01-02"_s,
                 {line(u"A"_s, u"0.004"_s), line(u"C"_s, u"0.001"_s), line(u"D"_s, u"0.010"_s)}},
                {u"2026-01-09"_s,
                 {line(u"A"_s, u"0.008"_s), line(u"B"_s, u"0.006"_s), line(u"C"_s, u"0.006"_s),
                  line(u"D"_s, u"0.0051"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-02=0.015"_s, u"2026-01-09=0.0251"_s} << u"-"_s
        << u"0.0251"_s << u"0.015"_s << QStringList{u"B | 0.006 | 0"_s, u"C | 0.006 | 0.001"_s}
        << QVariant((0.0251 - 0.015) / 0.015 * 100);
    // EC2 +1.5 and S3 −1.5 tie in size and so come in name order; Lambda's −1 is smaller and last.
    // The totals go from 4 to 3, which is −25 percent.
    QTest::newRow("equal changes up and down ordered by name")
        << QByteArrayList{page({{u"2026-01-02"_s, {line(s3, u"3.00"_s), line(lambda, u"1"_s)}},
                                {u"2026-01-09"_s, {line(s3, u"1.50"_s), line(ec2, u"1.50"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-02=4"_s, u"2026-01-09=3"_s} << u"-"_s << u"3"_s
        << u"4"_s
        << QStringList{ec2 + u" | 1.5 | 0"_s, s3 + u" | 1.5 | 3"_s, lambda + u" | 0 | 1"_s}
        << QVariant(-25.0);
    // The seven changes run from 7 down to 1 in size; S2 and S1 are cut because only the five
    // largest are kept, increases and decreases alike.
    QTest::newRow("only the five biggest changes")
        << QByteArrayList{page(
               {{u"2026-01-03"_s,
                 {line(u"S1"_s, u"1"_s), line(u"S2"_s, u"2"_s), line(u"S3"_s, u"3"_s),
                  line(u"S4"_s, u"4"_s)}},
                {u"2026-01-12"_s,
                 {line(u"S5"_s, u"5"_s), line(u"S6"_s, u"6"_s), line(u"S7"_s, u"7"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-03=10"_s, u"2026-01-12=18"_s} << u"-"_s << u"18"_s
        << u"10"_s
        << QStringList{u"S7 | 7 | 0"_s, u"S6 | 6 | 0"_s, u"S5 | 5 | 0"_s, u"S4 | 0 | 4"_s,
                       u"S3 | 0 | 3"_s}
        << QVariant(80.0);
    // The first page's EUR is kept although its amount is zero, and the later USD amount still
    // counts, unconverted, on the 6th.
    QTest::newRow("first unit wins")
        << QByteArrayList{page({{u"2026-01-05"_s, {line(ec2, u"0"_s, u"EUR"_s)}}}),
                          page({{u"2026-01-06"_s, {line(ec2, u"1"_s, u"USD"_s)}}})}
        << u"EUR"_s << QStringList{u"2026-01-06=1"_s} << u"-"_s << u"0"_s << u"1"_s
        << QStringList{ec2 + u" | 0 | 1"_s} << QVariant(-100.0);
    // "n/a" and the comma-decimal "1,5" both count as zero, which leaves only S3's 2 on the 9th.
    QTest::newRow("unreadable amounts count as zero")
        << QByteArrayList{page(
               {{u"2026-01-09"_s, {line(ec2, u"n/a"_s), line(s3, u"2"_s), line(s3, u"1,5"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-09=2"_s} << u"-"_s << u"2"_s << u"0"_s
        << QStringList{s3 + u" | 2 | 0"_s} << QVariant();
    // A group whose key list is empty is reported under the name Other.
    QTest::newRow("group without keys is Other")
        << QByteArrayList{page({{u"2026-01-09"_s, {test::CostLine{{}, u"0.75"_s}}}})} << u"USD"_s
        << QStringList{u"2026-01-09=0.75"_s} << u"-"_s << u"0.75"_s << u"0"_s
        << QStringList{u"Other | 0.75 | 0"_s} << QVariant();
    // The 31 December result lies before the window and the 16th after today, so neither counts
    // and the EUR on the earlier one is never taken. "15 Jan", the timestamp form and the
    // impossible 30 February are not plain ISO dates, so they count nowhere either, and today
    // stays absent.
    QTest::newRow("results outside the window count nowhere")
        << QByteArrayList{page({{u"2025-12-31"_s, {line(ec2, u"100"_s, u"EUR"_s)}},
                                {u"2026-01-16"_s, {line(ec2, u"50"_s)}},
                                {u"15 Jan"_s, {line(ec2, u"7"_s)}},
                                {u"2026-01-15T00:00:00Z"_s, {line(ec2, u"9"_s)}},
                                {u"2026-02-30"_s, {line(ec2, u"9"_s)}},
                                {u"2026-01-01"_s, {line(s3, u"3"_s)}}})}
        << u"USD"_s << QStringList{u"2026-01-01=3"_s} << u"-"_s << u"0"_s << u"3"_s
        << QStringList{s3 + u" | 0 | 3"_s} << QVariant(-100.0);
}

// Every row is built at midJanuary, so the window is always 1 to 14 January with the 15th as
// today.
void TestCostHistory::build() {
    QFETCH(QByteArrayList, pages);
    QFETCH(QString, currency);
    QFETCH(QStringList, days);
    QFETCH(QString, today);
    QFETCH(QString, recent);
    QFETCH(QString, previous);
    QFETCH(QStringList, movers);
    QFETCH(QVariant, percent);

    const CostHistory history(test::decodePages(pages), midJanuary);

    QCOMPARE(history.currency, currency);
    // The day list always has exactly 14 entries, whatever the pages hold.
    QCOMPARE(history.days.size(), 14);
    QCOMPARE(spendDays(history.days), days);
    if (today == u"-") {
        QCOMPARE(history.today, std::nullopt);
    } else {
        QVERIFY(history.today);
        // Today's date is the UTC midnight that starts the 15th.
        QCOMPARE(history.today->date, test::utc(2026, 1, 15));
        QCOMPARE(history.today->total.toString(), today);
    }
    QCOMPARE(history.recentTotal.toString(), recent);
    QCOMPARE(history.previousTotal.toString(), previous);
    QCOMPARE(moverRows(history.movers), movers);
    // Presence is compared first so that the value is read only when both sides have one; the
    // expected doubles use the same formula, and QCOMPARE on doubles is a fuzzy comparison.
    QCOMPARE(history.changePercent().has_value(), percent.isValid());
    if (percent.isValid())
        QCOMPARE(*history.changePercent(), percent.toDouble());
    // fetched is the instant the history was built for, returned unchanged.
    QCOMPARE(history.fetched, midJanuary);
}

// Each row pairs an instant with the UTC date it falls on, which is the day the window ends
// before.
void TestCostHistory::daysAreTheUtcDaysBeforeToday_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("today");

    QTest::newRow("mid-January") << midJanuary << QDate(2026, 1, 15);
    // 23:30 on the 14th in New York is the 15th in UTC.
    QTest::newRow("23:30 behind UTC")
        << QDateTime(QDate(2026, 1, 14), QTime(23, 30), QTimeZone("America/New_York"))
        << QDate(2026, 1, 15);
    // The 14 days before 5 March 2024 run from 20 February to 4 March, across the 29th.
    QTest::newRow("across a leap day") << test::utc(2024, 3, 5) << QDate(2024, 3, 5);
    // 23:59 UTC on 3 January puts the window at 20 December 2025 to 2 January 2026.
    QTest::newRow("across the new year") << test::utc(2026, 1, 3, 23, 59) << QDate(2026, 1, 3);
}

void TestCostHistory::daysAreTheUtcDaysBeforeToday() {
    QFETCH(QDateTime, now);
    QFETCH(QDate, today);

    // One line on every day of the window, each day's amount its distance from today.
    QList<test::CostPeriod> periods;
    // back runs from 0 (today) to 15, one past the window, so the test also shows that the 15th
    // day back is left out.
    for (int back = 0; back <= 15; ++back)
        periods.push_back(
            {today.addDays(-back).toString(Qt::ISODate), {line(ec2, QString::number(back))}});
    const CostHistory history(test::decodePages({page(periods)}), now);

    QCOMPARE(history.days.size(), 14);
    for (int i = 0; i < 14; ++i) {
        // Days run oldest first: index 0 is 14 days back and index 13 is yesterday.
        const int back = 14 - i;
        QCOMPARE(history.days[i].date, today.addDays(-back).startOfDay(Qt::UTC));
        QCOMPARE(history.days[i].total.toString(), QString::number(back));
    }
    // Today's line has the amount "0", so today is present with a zero total that equals
    // Decimal().
    QCOMPARE(history.today, (CostHistory::Day{today.startOfDay(Qt::UTC), Decimal()}));
    // 14 + ... + 8 and 7 + ... + 1; the 15th day back is outside the window.
    QCOMPARE(history.previousTotal.toString(), u"77"_s);
    QCOMPARE(history.recentTotal.toString(), u"28"_s);
}

QTEST_APPLESS_MAIN(TestCostHistory)
#include "tst_costhistory.moc"
