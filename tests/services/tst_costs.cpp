/*
 * Tests for Costs: the UTC month and day windows derived from an instant, the exact Cost Explorer
 * argument list, decoding of CostResponse pages, and paging over NextPageToken against a fake
 * tool. The fake answers the first call under the plain query name and each later call under that
 * name plus "+" and the token it sent, and it records every call's arguments and every
 * termination. The tests then cover a failing page, a query cancelled through a stop token, and
 * the costReport and costHistory queries traced from the pages they fetch to the figures they
 * produce.
 */
#include "core/Error.h"
#include "services/CostHistory.h"
#include "services/CostReport.h"
#include "services/Costs.h"
#include "support/AwaitTask.h"
#include "support/CostPages.h"
#include "support/FakeAws.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

// The fake's answer name for a query's first call; each later page is registered as this name, "+"
// and the token that call sends.
const QString query = QStringLiteral("ce-get-cost-and-usage");

// A fake tool and a context for profile "dev" in a region Cost Explorer does not live in.
struct Account {
    FakeAws aws;
    int records = 0;

    [[nodiscard]] AWSContext context() {
        return {Runner{FakeAws::executable(), [this](const HistoryEntry&) { ++records; }},
                QStringLiteral("dev"), QStringLiteral("eu-west-1")};
    }
};

// What every call must end with: the profile, always us-east-1, JSON.
QStringList withAccount(QStringList arguments) {
    arguments << QStringLiteral("--profile") << QStringLiteral("dev") << QStringLiteral("--region")
              << QStringLiteral("us-east-1") << QStringLiteral("--output")
              << QStringLiteral("json");
    return arguments;
}

// The token goes after the query's own arguments and before the account options that withAccount
// adds around it.
QStringList withToken(QStringList arguments, const QString& token) {
    arguments << QStringLiteral("--next-page-token") << token;
    return arguments;
}

QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(SKYLET_FIXTURES "/ce/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A page with one result on the given day and NextPageToken written as marked: "-" leaves the
// key out, "null" is JSON null, anything else is the token text ("" included).
QByteArray markedPage(const QString& start, const QString& token) {
    QByteArray page =
        test::costPage({{start, {test::line(QStringLiteral("AWS Lambda"), QStringLiteral("1"))}}});
    if (token == u"-")
        return page;
    const QByteArray value = token == u"null" ? QByteArray("null") : '"' + token.toUtf8() + '"';
    // The key is put right after the first '{', which makes it the first member of the top-level
    // object, so a trailing comma keeps the rest valid; the token "p2" becomes "NextPageToken":
    // "p2",.
    page.insert(page.indexOf('{') + 1, "\"NextPageToken\": " + value + ",");
    return page;
}

} // namespace

class TestCosts final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windows_data();
    void windows();
    void arguments_data();
    void arguments();
    void decodesTheToolsOutput();
    void rejectsPagesOfAnotherShape_data();
    void rejectsPagesOfAnotherShape();
    void acceptsSparsePages_data();
    void acceptsSparsePages();
    void paging_data();
    void paging();
    void failedPageEndsTheQuery_data();
    void failedPageEndsTheQuery();
    void cancellingStopsPaging();
    void reportQuery();
    void historyQuery();
};

// In every row the month window starts on the first of the month eleven months before this one,
// and both windows end on the UTC midnight after today. The day window starts 14 days before
// today, so mid-January gives 1 January to 16 January.
void TestCosts::windows_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("monthStart");
    QTest::addColumn<QDate>("monthEnd");
    QTest::addColumn<QDate>("thisMonth");
    QTest::addColumn<QDate>("lastMonth");
    QTest::addColumn<QDate>("dayStart");
    QTest::addColumn<QDate>("dayEnd");
    QTest::addColumn<QDate>("today");

    QTest::newRow("mid-January, the year before in both windows")
        << test::utc(2026, 1, 15, 10) << QDate(2025, 2, 1) << QDate(2026, 1, 16)
        << QDate(2026, 1, 1) << QDate(2025, 12, 1) << QDate(2026, 1, 1) << QDate(2026, 1, 16)
        << QDate(2026, 1, 15);
    QTest::newRow("first day of a month")
        << test::utc(2026, 3, 1) << QDate(2025, 4, 1) << QDate(2026, 3, 2) << QDate(2026, 3, 1)
        << QDate(2026, 2, 1) << QDate(2026, 2, 15) << QDate(2026, 3, 2) << QDate(2026, 3, 1);
    // One millisecond before the new year, both ends roll over to 1 January 2026, and the day
    // window starts on 17 December.
    QTest::newRow("last moment of a year")
        << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC) << QDate(2025, 1, 1)
        << QDate(2026, 1, 1) << QDate(2025, 12, 1) << QDate(2025, 11, 1) << QDate(2025, 12, 17)
        << QDate(2026, 1, 1) << QDate(2025, 12, 31);
    // On 29 February 2024 the ends are 1 March, and 14 days back is 15 February.
    QTest::newRow("leap day") << test::utc(2024, 2, 29, 12) << QDate(2023, 3, 1)
                              << QDate(2024, 3, 1) << QDate(2024, 2, 1) << QDate(2024, 1, 1)
                              << QDate(2024, 2, 15) << QDate(2024, 3, 1) << QDate(2024, 2, 29);
    // 23:30 on the 14th in New York is already the 15th in UTC.
    QTest::newRow("23:30 behind UTC")
        << QDateTime(QDate(2026, 1, 14), QTime(23, 30), QTimeZone("America/New_York"))
        << QDate(2025, 2, 1) << QDate(2026, 1, 16) << QDate(2026, 1, 1) << QDate(2025, 12, 1)
        << QDate(2026, 1, 1) << QDate(2026, 1, 16) << QDate(2026, 1, 15);
    // 00:30 on 1 February in Berlin is still January in UTC.
    QTest::newRow("new local month ahead of UTC")
        << QDateTime(QDate(2026, 2, 1), QTime(0, 30), QTimeZone("Europe/Berlin"))
        << QDate(2025, 2, 1) << QDate(2026, 2, 1) << QDate(2026, 1, 1) << QDate(2025, 12, 1)
        << QDate(2026, 1, 17) << QDate(2026, 2, 1) << QDate(2026, 1, 31);
}

void TestCosts::windows() {
    QFETCH(QDateTime, now);
    QFETCH(QDate, monthStart);
    QFETCH(QDate, monthEnd);
    QFETCH(QDate, thisMonth);
    QFETCH(QDate, lastMonth);
    QFETCH(QDate, dayStart);
    QFETCH(QDate, dayEnd);
    QFETCH(QDate, today);

    // Every bound is a UTC midnight, and each window is compared as a whole struct.
    const auto midnight = [](QDate day) { return day.startOfDay(Qt::UTC); };
    QCOMPARE(Costs::monthWindow(now),
             (Costs::MonthWindow{midnight(monthStart), midnight(monthEnd), midnight(thisMonth),
                                 midnight(lastMonth)}));
    QCOMPARE(Costs::dayWindow(now),
             (Costs::DayWindow{midnight(dayStart), midnight(dayEnd), midnight(today)}));
}

void TestCosts::arguments_data() {
    QTest::addColumn<bool>("monthly");
    QTest::addColumn<QString>("timePeriod");
    QTest::addColumn<QString>("granularity");

    // End is the day after today, so for 15 January the period text reads End=2026-01-16.
    QTest::newRow("month query") << true << QStringLiteral("Start=2025-02-01,End=2026-01-16")
                                 << QStringLiteral("MONTHLY");
    QTest::newRow("daily query") << false << QStringLiteral("Start=2026-01-01,End=2026-01-16")
                                 << QStringLiteral("DAILY");
}

void TestCosts::arguments() {
    QFETCH(bool, monthly);
    QFETCH(QString, timePeriod);
    QFETCH(QString, granularity);

    const QDateTime now = test::utc(2026, 1, 15, 10);
    const QStringList arguments =
        monthly ? Costs::arguments(Costs::monthWindow(now).start, Costs::monthWindow(now).end,
                                   Costs::Granularity::monthly)
                : Costs::arguments(Costs::dayWindow(now).start, Costs::dayWindow(now).end,
                                   Costs::Granularity::daily);
    // One group-by on the SERVICE dimension with UnblendedCost, and a filter that leaves out the
    // Credit and Refund record types; profile, region and output are not in this list, since the
    // calls add them after it.
    QCOMPARE(arguments,
             (QStringList{QStringLiteral("ce"), QStringLiteral("get-cost-and-usage"),
                          QStringLiteral("--time-period"), timePeriod,
                          QStringLiteral("--granularity"), granularity, QStringLiteral("--metrics"),
                          QStringLiteral("UnblendedCost"), QStringLiteral("--group-by"),
                          QStringLiteral("Type=DIMENSION,Key=SERVICE"), QStringLiteral("--filter"),
                          QStringLiteral(R"({"Not":{"Dimensions":{"Key":"RECORD_TYPE",)"
                                         R"("Values":["Credit","Refund"]}}})")}));
}

void TestCosts::decodesTheToolsOutput() {
    const auto page =
        JSON::decode<CostResponse>(fixture(QStringLiteral("get-cost-and-usage.json")));
    // An absent NextPageToken decodes as nullopt, the same as an explicit null.
    QCOMPARE(page.nextPageToken, std::nullopt);
    QCOMPARE(page.resultsByTime.size(), 2);
    const CostResponse::Result& december = page.resultsByTime.first();
    QCOMPARE(december.timePeriod.start, QStringLiteral("2025-12-01"));
    QCOMPARE(december.groups.size(), 3);
    // Amounts stay the tool's text, every digit of it.
    QCOMPARE(december.groups.first(),
             (CostResponse::Group{{QStringLiteral("Amazon Elastic Compute Cloud - Compute")},
                                  {{QStringLiteral("40.3543773134"), QStringLiteral("USD")}}}));
    QCOMPARE(page.resultsByTime.last().groups.last().metrics.unblendedCost.amount,
             QStringLiteral("0.0000001234"));

    // The tool's documented example asks for more metrics and groups by two keys.
    const auto example =
        JSON::decode<CostResponse>(fixture(QStringLiteral("get-cost-and-usage-example.json")));
    QCOMPARE(example.resultsByTime.size(), 1);
    QCOMPARE(example.resultsByTime.first().groups.size(), 2);
    QCOMPARE(example.resultsByTime.first().groups.first(),
             (CostResponse::Group{
                 {QStringLiteral("Amazon Simple Storage Service"), QStringLiteral("Environment$")},
                 {{QStringLiteral("40.3543773134"), QStringLiteral("USD")}}}));
}

// Every row is missing a required part or has one of the wrong type: ResultsByTime, a period's
// TimePeriod.Start, Groups, each group's Keys, an UnblendedCost with a string Amount and a Unit. A
// NextPageToken that is neither a string nor null, and text that is not JSON, fail too.
void TestCosts::rejectsPagesOfAnotherShape_data() {
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("no ResultsByTime") << QByteArray(R"({"NextPageToken":"a"})");
    QTest::newRow("ResultsByTime null") << QByteArray(R"({"ResultsByTime":null})");
    QTest::newRow("no TimePeriod") << QByteArray(R"({"ResultsByTime":[{"Groups":[]}]})");
    QTest::newRow("no Start") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"End":"2026-01-02"},"Groups":[]}]})");
    QTest::newRow("no Groups") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"}}]})");
    QTest::newRow("no Keys") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"},"Groups":[)"
        R"({"Metrics":{"UnblendedCost":{"Amount":"1","Unit":"USD"}}}]}]})");
    QTest::newRow("another metric only") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"},"Groups":[)"
        R"({"Keys":["S3"],"Metrics":{"BlendedCost":{"Amount":"1","Unit":"USD"}}}]}]})");
    QTest::newRow("Amount as a number") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"},"Groups":[)"
        R"({"Keys":["S3"],"Metrics":{"UnblendedCost":{"Amount":1.5,"Unit":"USD"}}}]}]})");
    QTest::newRow("no Unit") << QByteArray(
        R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"},"Groups":[)"
        R"({"Keys":["S3"],"Metrics":{"UnblendedCost":{"Amount":"1"}}}]}]})");
    QTest::newRow("token as a number") << QByteArray(R"({"ResultsByTime":[],"NextPageToken":5})");
    QTest::newRow("not JSON") << QByteArray("Cost Explorer is busy");
}

void TestCosts::rejectsPagesOfAnotherShape() {
    QFETCH(QByteArray, json);

    QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::decode<CostResponse>(json));
}

// Extra members such as Total and Estimated are ignored, End may be absent, and an empty Keys list
// or Groups list is still accepted.
void TestCosts::acceptsSparsePages_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("results");

    QTest::newRow("no results") << QByteArray(R"({"ResultsByTime":[]})") << 0;
    QTest::newRow("null token") << QByteArray(R"({"ResultsByTime":[],"NextPageToken":null})") << 0;
    QTest::newRow("period without groups")
        << QByteArray(
               R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01","End":"2026-01-02"},)"
               R"("Total":{},"Groups":[],"Estimated":true}]})")
        << 1;
    QTest::newRow("group without keys")
        << QByteArray(R"({"ResultsByTime":[{"TimePeriod":{"Start":"2026-01-01"},"Groups":[)"
                      R"({"Keys":[],"Metrics":{"UnblendedCost":{"Amount":"1","Unit":"USD"}}}]}]})")
        << 1;
}

void TestCosts::acceptsSparsePages() {
    QFETCH(QByteArray, json);
    QFETCH(int, results);

    const auto page = JSON::decode<CostResponse>(json);
    QCOMPARE(page.resultsByTime.size(), results);
    QCOMPARE(page.nextPageToken, std::nullopt);
}

void TestCosts::paging_data() {
    // The NextPageToken of the page each call gets, in call order (marked as markedPage takes
    // it), and the tokens the second and later calls must send.
    QTest::addColumn<QStringList>("nextTokens");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("one page") << QStringList{QStringLiteral("-")} << QStringList{};
    QTest::newRow("null token ends") << QStringList{QStringLiteral("null")} << QStringList{};
    QTest::newRow("three pages") << QStringList{QStringLiteral("p2"), QStringLiteral("p3"),
                                                QStringLiteral("-")}
                                 << QStringList{QStringLiteral("p2"), QStringLiteral("p3")};
    QTest::newRow("last page with a null token")
        << QStringList{QStringLiteral("p2"), QStringLiteral("null")}
        << QStringList{QStringLiteral("p2")};
    QTest::newRow("token with characters a shell would mind")
        << QStringList{QStringLiteral("AAE=+x y&z"), QStringLiteral("-")}
        << QStringList{QStringLiteral("AAE=+x y&z")};
    // Each request is billed: a token that leads nowhere new must not page forever.
    QTest::newRow("empty token ends") << QStringList{QString()} << QStringList{};
    // The same token coming back ends paging after one call with it, and a token seen earlier in
    // the run ends it as well.
    QTest::newRow("same token again ends") << QStringList{QStringLiteral("a"), QStringLiteral("a")}
                                           << QStringList{QStringLiteral("a")};
    QTest::newRow("earlier token again ends")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestCosts::paging() {
    QFETCH(QStringList, nextTokens);
    QFETCH(QStringList, sent);

    Account account;
    // Page i (from 0) is the answer to the call that sends sent[i - 1]; its one result starts
    // on day i + 1, so the order of the pages shows.
    const auto startOf = [](qsizetype i) {
        return QDate(2026, 1, int(i) + 1).toString(Qt::ISODate);
    };
    // Each row has one more page than tokens sent, so sent[i - 1] exists for every i above zero.
    for (qsizetype i = 0; i < nextTokens.size(); ++i) {
        const QString name = i == 0 ? query : query + u'+' + sent[i - 1];
        account.aws.answer(name, markedPage(startOf(i), nextTokens[i]));
    }

    const QStringList arguments =
        Costs::arguments(test::utc(2026, 1, 1), test::utc(2026, 1, 16), Costs::Granularity::daily);
    const QList<CostResponse> pages =
        test::awaitTask(Costs::fetchPages(account.context(), arguments));

    // The first call carries no token, and each later call adds exactly the token from the page
    // before it.
    QList<QStringList> expected{withAccount(arguments)};
    for (const QString& token : sent)
        expected << withAccount(withToken(arguments, token));
    QCOMPARE(account.aws.calls(), expected);
    // Each call to the tool leaves one history record.
    QCOMPARE(account.records, expected.size());
    QCOMPARE(pages.size(), expected.size());
    // Pages come back in call order, which the start day of each page's single result shows.
    for (qsizetype i = 0; i < pages.size(); ++i)
        QCOMPARE(pages[i].resultsByTime.first().timePeriod.start, startOf(i));
}

void TestCosts::failedPageEndsTheQuery_data() {
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<QString>("error"); // the description, or empty for a decoding error

    // The tool exits with 254, and the error's description is its standard error with the
    // surrounding newlines removed.
    QTest::newRow("tool fails")
        << QByteArray() << 254
        << QByteArray("\nAn error occurred (AccessDeniedException) when calling the "
                      "GetCostAndUsage operation: User is not authorized\n")
        << QStringLiteral("An error occurred (AccessDeniedException) when calling the "
                          "GetCostAndUsage operation: User is not authorized");
    // With exit code 0 but output that is not a page, the query fails with a DecodingError
    // instead.
    QTest::newRow("page of another shape") << QByteArray("{}") << 0 << QByteArray() << QString();
    QTest::newRow("not JSON") << QByteArray("<html>") << 0 << QByteArray() << QString();
}

void TestCosts::failedPageEndsTheQuery() {
    QFETCH(QByteArray, out);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    QFETCH(QString, error);

    Account account;
    account.aws.answer(query, markedPage(QStringLiteral("2026-01-01"), QStringLiteral("p2")));
    account.aws.answer(query + QStringLiteral("+p2"), out, exitCode, err);

    const QStringList arguments =
        Costs::arguments(test::utc(2026, 1, 1), test::utc(2026, 1, 16), Costs::Granularity::daily);
    // A CLIError must carry the expected description, and a DecodingError is accepted only for the
    // rows with an empty description; if nothing is thrown the test fails.
    try {
        test::awaitTask(Costs::fetchPages(account.context(), arguments));
        QFAIL("expected the query to fail");
    } catch (const CLIError& failure) {
        QCOMPARE(failure.description(), error);
    } catch (const DecodingError&) {
        QVERIFY2(error.isEmpty(), "expected a CLIError");
    }
    // The first page succeeded and led to "p2", so exactly two calls were made before the failure
    // ended the query.
    QCOMPARE(account.aws.calls(),
             (QList<QStringList>{withAccount(arguments),
                                 withAccount(withToken(arguments, QStringLiteral("p2")))}));
}

void TestCosts::cancellingStopsPaging() {
    Account account;
    // A slow first page that would lead to a second.
    account.aws.answer(query, markedPage(QStringLiteral("2026-01-01"), QStringLiteral("p2")), 0, {},
                       30);
    account.aws.answer(query + QStringLiteral("+p2"),
                       markedPage(QStringLiteral("2026-01-02"), QStringLiteral("-")));

    std::stop_source stop;
    // Cancel once the first run is under way.
    QTimer poll;
    // The timer checks every 10 ms and requests a stop as soon as the fake has recorded the first
    // call, which is while that call is still running.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!account.aws.calls().isEmpty())
            stop.request_stop();
    });
    poll.start(10);

    const QStringList arguments =
        Costs::arguments(test::utc(2026, 1, 1), test::utc(2026, 1, 16), Costs::Granularity::daily);
    // The stopped tool's exit is the error the query ends with; no later page is asked for.
    QVERIFY_THROWS_EXCEPTION(
        Error, test::awaitTask(Costs::fetchPages(account.context(), arguments, stop.get_token())));
    // Only the first call was made, although its page would have led to "p2".
    QCOMPARE(account.aws.calls(), QList<QStringList>{withAccount(arguments)});
    // The fake counts one termination of the stopped tool; the count is polled for up to ten
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(account.aws.terminations(), 1, 10000);
}

// December arrives on both pages: 40 for EC2 plus 4 of Tax on the first, and 0.35 more for EC2 on
// the second.
void TestCosts::reportQuery() {
    Account account;
    account.aws.answer(
        query,
        test::costPage({{QStringLiteral("2025-12-01"),
                         {test::line(QStringLiteral("Amazon Elastic Compute Cloud - Compute"),
                                     QStringLiteral("40")),
                          test::line(QStringLiteral("Tax"), QStringLiteral("4"))}}},
                       QStringLiteral("t2"), true));
    // Cost Explorer split December over two pages.
    account.aws.answer(
        query + QStringLiteral("+t2"),
        test::costPage({{QStringLiteral("2025-12-01"),
                         {test::line(QStringLiteral("Amazon Elastic Compute Cloud - Compute"),
                                     QStringLiteral("0.35"))}},
                        {QStringLiteral("2026-01-01"),
                         {test::line(QStringLiteral("Amazon Elastic Compute Cloud - Compute"),
                                     QStringLiteral("19.5")),
                          test::line(QStringLiteral("Amazon Simple Storage Service"),
                                     QStringLiteral("0.5"))}}},
                       {}, true));

    // Late evening of the 14th in New York: the query is for the UTC day, the 15th.
    const QDateTime now(QDate(2026, 1, 14), QTime(23, 30), QTimeZone("America/New_York"));
    // 23:30 in New York is 04:30 on 15 January in UTC, so the month window runs from February 2025
    // to 16 January 2026.
    const CostReport report = test::awaitTask(costReport(account.context(), now));

    const QStringList arguments = Costs::arguments(test::utc(2025, 2, 1), test::utc(2026, 1, 16),
                                                   Costs::Granularity::monthly);
    QCOMPARE(arguments[3], QStringLiteral("Start=2025-02-01,End=2026-01-16"));
    QCOMPARE(account.aws.calls(),
             (QList<QStringList>{withAccount(arguments),
                                 withAccount(withToken(arguments, QStringLiteral("t2")))}));
    QCOMPARE(report.thisMonth.toString(), QStringLiteral("20"));
    // Last month is 40 + 4 + 0.35 = 44.35 and this month 19.5 + 0.5 = 20, which make a total of
    // 64.35; December is the first month with spend.
    QCOMPARE(report.lastMonth.toString(), QStringLiteral("44.35"));
    QCOMPARE(report.total.toString(), QStringLiteral("64.35"));
    QCOMPARE(report.since, test::utc(2025, 12, 1));
    QCOMPARE(report.fetched, now);
    // Tax is left out of the rows, so EC2's last month is 40.35 without it, and S3 has nothing in
    // December.
    QCOMPARE(report.services,
             (QList<CostReport::Service>{
                 {QStringLiteral("Amazon Elastic Compute Cloud - Compute"), Decimal(u"19.5"),
                  Decimal(u"40.35")},
                 {QStringLiteral("Amazon Simple Storage Service"), Decimal(u"0.5"), Decimal()}}));
}

void TestCosts::historyQuery() {
    Account account;
    account.aws.answer(
        query, test::costPage({{QStringLiteral("2026-01-14"),
                                {test::line(QStringLiteral("AWS Lambda"), QStringLiteral("2"))}}},
                              QStringLiteral("t2")));
    account.aws.answer(
        query + QStringLiteral("+t2"),
        test::costPage({{QStringLiteral("2026-01-14"),
                         {test::line(QStringLiteral("AWS Lambda"), QStringLiteral("1")),
                          test::line(QStringLiteral("Tax"), QStringLiteral("0.5"))}},
                        {QStringLiteral("2026-01-15"),
                         {test::line(QStringLiteral("AWS Lambda"), QStringLiteral("0.25"))}}}));

    const QDateTime now(QDate(2026, 1, 14), QTime(23, 30), QTimeZone("America/New_York"));
    // The same New York instant is 15 January in UTC, so the day window is 1 to 16 January and the
    // 15th is today.
    const CostHistory history = test::awaitTask(costHistory(account.context(), now));

    const QStringList arguments =
        Costs::arguments(test::utc(2026, 1, 1), test::utc(2026, 1, 16), Costs::Granularity::daily);
    QCOMPARE(arguments[3], QStringLiteral("Start=2026-01-01,End=2026-01-16"));
    QCOMPARE(account.aws.calls(),
             (QList<QStringList>{withAccount(arguments),
                                 withAccount(withToken(arguments, QStringLiteral("t2")))}));
    // The 14th adds up across pages to 2 + 1 + 0.5 of Tax = 3.5, which is the whole recent week;
    // the 15th's 0.25 is only today's.
    QCOMPARE(history.days.last(), (CostHistory::Day{test::utc(2026, 1, 14), Decimal(u"3.5")}));
    QCOMPARE(history.today, (CostHistory::Day{test::utc(2026, 1, 15), Decimal(u"0.25")}));
    QCOMPARE(history.recentTotal.toString(), QStringLiteral("3.5"));
    // Lambda moves from 0 to 3, and Tax, although it counts in the day's total, is no mover.
    QCOMPARE(history.movers,
             (QList<CostHistory::Mover>{{QStringLiteral("AWS Lambda"), Decimal(u"3"), Decimal()}}));
    QCOMPARE(history.fetched, now);
}

// A core application with an event loop is needed here, since the fake tool runs as a process and
// the cancel test uses a timer.
QTEST_GUILESS_MAIN(TestCosts)
#include "tst_costs.moc"
