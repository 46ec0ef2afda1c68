/*
 * Table-driven checks of CostReport, which is built from decoded monthly cost pages and an
 * instant. Each row of build_data gives the instant, the pages and the expected currency, this
 * month's and last month's totals, the total over the whole window, the first month with non-zero
 * spend, and the service rows. build decodes the pages, builds the report and compares each field,
 * turning services into "name | this month | last month" strings.
 */
#include "services/CostReport.h"
#include "support/CostPages.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using test::line;

namespace {

const QString ec2 = u"Amazon Elastic Compute Cloud - Compute"_s;
const QString s3 = u"Amazon Simple Storage Service"_s;
const QString route53 = u"Amazon Route 53"_s;
const QString lambda = u"AWS Lambda"_s;
const QString tax = u"Tax"_s;

// Most rows are built for the middle of January 2026: this month is January, last month is
// December 2025, and the window starts in February 2025.
const QDateTime midJanuary = test::utc(2026, 1, 15, 10);

QByteArray page(const QList<test::CostPeriod>& periods) {
    return test::costPage(periods, {}, true);
}

// A row as "name | this month | last month", amounts in their plain form.
QStringList rows(const QList<CostReport::Service>& services) {
    QStringList out;
    for (const CostReport::Service& service : services)
        out << service.name + u" | "_s + service.thisMonth.toString() + u" | "_s +
                   service.lastMonth.toString();
    return out;
}

} // namespace

class TestCostReport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void build_data();
    void build();
};

void TestCostReport::build_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArrayList>("pages");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("thisMonth");
    QTest::addColumn<QString>("lastMonth");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QStringList>("services");

    // With nothing to go on, the currency is USD and the start month is this month, 1 January
    // 2026.
    QTest::newRow("no pages") << midJanuary << QByteArrayList{} << u"USD"_s << u"0"_s << u"0"_s
                              << u"0"_s << QDate(2026, 1, 1) << QStringList{};
    // Periods without groups leave every total zero, and the start month stays this month.
    QTest::newRow("periods without groups")
        << midJanuary << QByteArrayList{page({{u"2026-01-01"_s, {}}, {u"2025-12-01"_s, {}}})}
        << u"USD"_s << u"0"_s << u"0"_s << u"0"_s << QDate(2026, 1, 1) << QStringList{};
    // Tax adds 3.10 to January and 1 to December, so December has spend and becomes the start
    // month, but Tax never becomes a service row.
    QTest::newRow("tax counts in the totals but is no row")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s, {line(tax, u"3.10"_s), line(ec2, u"10.00"_s)}},
                                {u"2025-12-01"_s, {line(tax, u"1"_s)}}})}
        << u"USD"_s << u"13.1"_s << u"1"_s << u"14.1"_s << QDate(2025, 12, 1)
        << QStringList{ec2 + u" | 10 | 0"_s};
    // Rows are sorted by this month, largest first. Route 53 and S3 tie at 5 and 1 and so fall to
    // name order, and the two services with nothing this month follow, ordered by last month (5,
    // then 2). The totals are 17 and 9, which make 26.
    QTest::newRow("ordering")
        << midJanuary
        << QByteArrayList{page(
               {{u"2026-01-01"_s,
                 {line(s3, u"5"_s), line(u"Amazon CloudWatch"_s, u"7"_s), line(route53, u"5"_s)}},
                {u"2025-12-01"_s,
                 {line(lambda, u"2"_s), line(s3, u"1"_s), line(ec2, u"5"_s),
                  line(route53, u"1"_s)}}})}
        << u"USD"_s << u"17"_s << u"9"_s << u"26"_s << QDate(2025, 12, 1)
        << QStringList{u"Amazon CloudWatch | 7 | 0"_s, route53 + u" | 5 | 1"_s, s3 + u" | 5 | 1"_s,
                       ec2 + u" | 0 | 5"_s, lambda + u" | 0 | 2"_s};
    // When this month ties, the larger last month goes first, even though name order would put
    // Route 53 ahead.
    QTest::newRow("equal this month, more last month first")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s, {line(route53, u"5"_s), line(s3, u"5"_s)}},
                                {u"2025-12-01"_s, {line(route53, u"1"_s), line(s3, u"3"_s)}}})}
        << u"USD"_s << u"10"_s << u"4"_s << u"14"_s << QDate(2025, 12, 1)
        << QStringList{s3 + u" | 5 | 3"_s, route53 + u" | 5 | 1"_s};
    // A service whose only amount is zero still gets a row, but a zero month does not move the
    // start month.
    QTest::newRow("zero this month is still a row")
        << midJanuary << QByteArrayList{page({{u"2026-01-01"_s, {line(ec2, u"0"_s)}}})} << u"USD"_s
        << u"0"_s << u"0"_s << u"0"_s << QDate(2026, 1, 1) << QStringList{ec2 + u" | 0 | 0"_s};
    // Ten lines of 0.1 over two pages add up to exactly 1, which shows the sums are decimal, not
    // binary floating point.
    QTest::newRow("a tenth ten times is exactly one")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s, QList<test::CostLine>(5, line(ec2, u"0.1"_s))}}),
                          page({{u"2026-01-01"_s, QList<test::CostLine>(5, line(ec2, u"0.1"_s))}})}
        << u"USD"_s << u"1"_s << u"0"_s << u"1"_s << QDate(2026, 1, 1)
        << QStringList{ec2 + u" | 1 | 0"_s};
    // 0.0000001234 twice plus 1.5E-9 is 0.0000002483, so exponent notation is read as well.
    QTest::newRow("tiny amounts sum exactly")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s,
                                 {line(lambda, u"0.0000001234"_s), line(lambda, u"0.0000001234"_s),
                                  line(lambda, u"1.5E-9"_s)}}})}
        << u"USD"_s << u"0.0000002483"_s << u"0"_s << u"0.0000002483"_s << QDate(2026, 1, 1)
        << QStringList{lambda + u" | 0.0000002483 | 0"_s};
    // EC2's January spend adds up across pages to 1.25 + 2.75 = 4.
    QTest::newRow("a month split over pages adds up")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s, {line(ec2, u"1.25"_s)}}}),
                          page({{u"2026-01-01"_s, {line(ec2, u"2.75"_s), line(s3, u"1"_s)}}})}
        << u"USD"_s << u"5"_s << u"0"_s << u"5"_s << QDate(2026, 1, 1)
        << QStringList{ec2 + u" | 4 | 0"_s, s3 + u" | 1 | 0"_s};
    // June's zero-amount EUR line sets the currency, and the later USD amount of 2 is added
    // unconverted; June's zero does not make it the start month.
    QTest::newRow("first unit wins, even at zero")
        << midJanuary
        << QByteArrayList{page({{u"2025-06-01"_s, {line(ec2, u"0"_s, u"EUR"_s)}},
                                {u"2026-01-01"_s, {line(ec2, u"2"_s, u"USD"_s)}}})}
        << u"EUR"_s << u"2"_s << u"0"_s << u"2"_s << QDate(2026, 1, 1)
        << QStringList{ec2 + u" | 2 | 0"_s};
    // "n/a", "1,50" and an empty amount count as zero, but the services with them still get rows.
    // The two zero rows are in case-sensitive name order, which puts "AWS Lambda" before "Amazon
    // Elastic".
    QTest::newRow("unreadable amounts count as zero")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s,
                                 {line(ec2, u"n/a"_s), line(s3, u"1,50"_s), line(s3, u"2"_s),
                                  line(lambda, u""_s)}}})}
        << u"USD"_s << u"2"_s << u"0"_s << u"2"_s << QDate(2026, 1, 1)
        << QStringList{s3 + u" | 2 | 0"_s, lambda + u" | 0 | 0"_s, ec2 + u" | 0 | 0"_s};
    // A group with no keys becomes the single row named Other, with both months filled in.
    QTest::newRow("group without keys is Other")
        << midJanuary
        << QByteArrayList{page({{u"2026-01-01"_s, {test::CostLine{{}, u"4"_s}}},
                                {u"2025-12-01"_s, {test::CostLine{{}, u"1"_s}}}})}
        << u"USD"_s << u"4"_s << u"1"_s << u"5"_s << QDate(2025, 12, 1)
        << QStringList{u"Other | 4 | 1"_s};
    // March's 4 and June's S3 20 count only in the total, 0 + 4 + 20 + 1 = 25. February's zero is
    // skipped, so the start month is March, and S3 has no row because it has no spend this month
    // or last month.
    QTest::newRow("months between count only in the total")
        << midJanuary
        << QByteArrayList{page({{u"2025-02-01"_s, {line(ec2, u"0"_s)}},
                                {u"2025-03-01"_s, {line(ec2, u"4"_s)}},
                                {u"2025-06-01"_s, {line(s3, u"20"_s)}},
                                {u"2026-01-01"_s, {line(ec2, u"1"_s)}}})}
        << u"USD"_s << u"1"_s << u"0"_s << u"25"_s << QDate(2025, 3, 1)
        << QStringList{ec2 + u" | 1 | 0"_s};
    // A zero month is skipped, but a negative amount counts as spend, so May is the start month
    // and the total is −0.01; neither month is this month or last month, so there are no rows.
    QTest::newRow("since skips months of zero and below-zero is spend")
        << midJanuary
        << QByteArrayList{page({{u"2025-04-01"_s, {line(ec2, u"0.000"_s)}},
                                {u"2025-05-01"_s, {line(ec2, u"-0.01"_s)}}})}
        << u"USD"_s << u"0"_s << u"0"_s << u"-0.01"_s << QDate(2025, 5, 1) << QStringList{};
    // The earliest non-zero month is found across pages that arrive out of order.
    QTest::newRow("results in any order still find the earliest month")
        << midJanuary
        << QByteArrayList{page({{u"2025-09-01"_s, {line(ec2, u"1"_s)}}}),
                          page({{u"2025-04-01"_s, {line(ec2, u"1"_s)}}}),
                          page({{u"2025-07-01"_s, {line(ec2, u"1"_s)}}})}
        << u"USD"_s << u"0"_s << u"0"_s << u"3"_s << QDate(2025, 4, 1) << QStringList{};
    // A result the window cannot hold would make the total no longer the window's.
    QTest::newRow("results outside the window count nowhere")
        << midJanuary
        << QByteArrayList{page({{u"2025-01-01"_s, {line(ec2, u"100"_s, u"EUR"_s)}},
                                {u"2026-02-01"_s, {line(ec2, u"50"_s)}},
                                {u"January"_s, {line(ec2, u"7"_s)}},
                                {u"2026-01-01T00:00:00Z"_s, {line(ec2, u"9"_s)}},
                                {u"2026-01-01"_s, {line(s3, u"3"_s)}}})}
        << u"USD"_s << u"3"_s << u"0"_s << u"3"_s << QDate(2026, 1, 1)
        << QStringList{s3 + u" | 3 | 0"_s};
    // On 1 March the months are March and February; January is in the window as well, so it counts
    // in the total and is the start month.
    QTest::newRow("first day of a month")
        << test::utc(2026, 3, 1)
        << QByteArrayList{page({{u"2026-03-01"_s, {line(ec2, u"0.5"_s)}},
                                {u"2026-02-01"_s, {line(ec2, u"28"_s)}},
                                {u"2026-01-01"_s, {line(ec2, u"31"_s)}}})}
        << u"USD"_s << u"0.5"_s << u"28"_s << u"59.5"_s << QDate(2026, 1, 1)
        << QStringList{ec2 + u" | 0.5 | 28"_s};
    // 20:00 on 31 January in New York is 01:00 on 1 February in UTC, so February is this month.
    QTest::newRow("months follow UTC, not the local zone")
        << QDateTime(QDate(2026, 1, 31), QTime(20, 0), QTimeZone("America/New_York"))
        << QByteArrayList{page(
               {{u"2026-02-01"_s, {line(ec2, u"2"_s)}}, {u"2026-01-01"_s, {line(ec2, u"31"_s)}}})}
        << u"USD"_s << u"2"_s << u"31"_s << u"33"_s << QDate(2026, 1, 1)
        << QStringList{ec2 + u" | 2 | 31"_s};
}

void TestCostReport::build() {
    QFETCH(QDateTime, now);
    QFETCH(QByteArrayList, pages);
    QFETCH(QString, currency);
    QFETCH(QString, thisMonth);
    QFETCH(QString, lastMonth);
    QFETCH(QString, total);
    QFETCH(QDate, since);
    QFETCH(QStringList, services);

    const CostReport report(test::decodePages(pages), now);

    QCOMPARE(report.currency, currency);
    QCOMPARE(report.thisMonth.toString(), thisMonth);
    QCOMPARE(report.lastMonth.toString(), lastMonth);
    QCOMPARE(report.total.toString(), total);
    // The start month is compared as the UTC midnight of its first day.
    QCOMPARE(report.since, since.startOfDay(Qt::UTC));
    QCOMPARE(rows(report.services), services);
    QCOMPARE(report.fetched, now);
}

QTEST_APPLESS_MAIN(TestCostReport)
#include "tst_costreport.moc"
