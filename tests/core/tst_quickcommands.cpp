/*
 * Checks the catalogue from QuickCommand::all for a given moment: title order and which entries
 * are security ones, that each command splits into runner-ready arguments, that only the cost
 * entry changes with the date, and which month-to-date period that entry requests. The helpers
 * find the cost entry by title and pull out its --time-period value with shellSplit. Both return
 * an empty string when the entry or option is missing, so a failed lookup shows up as a mismatch,
 * not a crash.
 */
#include "core/QuickCommands.h"
#include "core/ShellSplit.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

namespace {

// A fixed mid-month moment in UTC keeps the expected period stable: the cost entry built from it
// should run from 2024-05-01 up to 2024-05-18.
const QDateTime someDay(QDate(2024, 5, 17), QTime(9, 30), QTimeZone::utc());

QString costCommand(const QDateTime& now) {
    for (const QuickCommand& entry : QuickCommand::all(now))
        if (entry.title == QStringLiteral("Cost this month"))
            return entry.command;
    return {};
}

// The value of Start=…,End=… in the cost command's --time-period.
QString timePeriod(const QString& command) {
    const QStringList arguments = shellSplit(command);
    const qsizetype option = arguments.indexOf(QStringLiteral("--time-period"));
    // Checking option + 1 against the size keeps a trailing --time-period with no value from
    // indexing past the end.
    return option >= 0 && option + 1 < arguments.size() ? arguments[option + 1] : QString();
}

} // namespace

class TestQuickCommands final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogueOrderAndGroups() {
        const QList<QuickCommand> all = QuickCommand::all(someDay);
        QStringList titles;
        QStringList security;
        for (const QuickCommand& entry : all) {
            titles << entry.title;
            if (entry.isSecurity)
                security << entry.title;
        }
        // The panel shows each group in catalogue order, status and cost first.
        QCOMPARE(
            titles,
            (QStringList{QStringLiteral("Who am I"), QStringLiteral("Running servers"),
                         QStringLiteral("Databases"), QStringLiteral("Container clusters"),
                         QStringLiteral("Load balancers"), QStringLiteral("Buckets"),
                         QStringLiteral("Functions"), QStringLiteral("Cost this month"),
                         QStringLiteral("Open firewall rules"), QStringLiteral("Unencrypted disks"),
                         QStringLiteral("IAM users"), QStringLiteral("MFA devices"),
                         QStringLiteral("Secrets"), QStringLiteral("Recent sign-ins")}));
        // Titles from index 8 on are exactly the security entries, so all six come after every
        // other entry and none sits earlier.
        QCOMPARE(security, titles.mid(8));
        // A set drops duplicates, so equal sizes mean no two entries share a title.
        QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
    }

    // Each entry must survive the runner's tokeniser as intended: a service and an operation,
    // no profile (the runner adds the selected one), no region except Cost Explorer's, and every
    // --query expression one argument without its grouping quotes.
    void commandsAreReadyForTheRunner() {
        for (const QuickCommand& entry : QuickCommand::all(someDay)) {
            const QStringList arguments = shellSplit(entry.command);
            QVERIFY2(arguments.size() >= 2, qPrintable(entry.title));
            QVERIFY2(!arguments[0].startsWith(u'-') && !arguments[1].startsWith(u'-'),
                     qPrintable(entry.title));
            QVERIFY2(arguments[0] != QStringLiteral("aws"), qPrintable(entry.title));
            QVERIFY2(!entry.command.contains(QStringLiteral("--profile")), qPrintable(entry.title));
            const bool isCost = entry.title == QStringLiteral("Cost this month");
            // Only the cost entry may carry --region; any other entry with one, or a cost entry
            // without one, fails here.
            QCOMPARE(arguments.contains(QStringLiteral("--region")), isCost);
            const qsizetype query = arguments.indexOf(QStringLiteral("--query"));
            if (query >= 0) {
                QVERIFY2(query + 1 < arguments.size(), qPrintable(entry.title));
                const QString& expression = arguments[query + 1];
                // A quote or space left after splitting would show the expression was not read as
                // a single unquoted token.
                QVERIFY2(!expression.contains(u'"') && !expression.contains(u' '),
                         qPrintable(expression));
                QVERIFY2(expression.endsWith(u']'), qPrintable(expression));
            }
            QVERIFY2(!entry.help.isEmpty() && !entry.symbol.isEmpty(), qPrintable(entry.title));
        }
    }

    // Only the cost entry follows the date.
    void onlyCostDependsOnTheDate() {
        const QList<QuickCommand> may = QuickCommand::all(someDay);
        // Moving the clock one month on, to 2024-06-17, should change the cost entry's period and
        // nothing else.
        const QList<QuickCommand> june = QuickCommand::all(someDay.addMonths(1));
        QCOMPARE(may.size(), june.size());
        for (qsizetype i = 0; i < may.size(); ++i)
            QCOMPARE(may[i] == june[i], may[i].title != QStringLiteral("Cost this month"));
    }

    void costPeriod_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("period");
        // Other zones are converted first: 01:30 in Berlin on 1 April is 23:30 UTC on 31 March,
        // and 21:00 in New York on 30 April is 01:00 UTC on 1 May.
        const QTimeZone utc = QTimeZone::utc();
        // End is the day after the UTC date and Start the first of that UTC month, so 17 May gives
        // 05-01 to 05-18.
        QTest::newRow("mid-month") << someDay << QStringLiteral("Start=2024-05-01,End=2024-05-18");
        QTest::newRow("first day covers that day")
            << QDateTime(QDate(2024, 3, 1), QTime(0, 0), utc)
            << QStringLiteral("Start=2024-03-01,End=2024-03-02");
        // 2024 is a leap year, so 29 February is the last day and End rolls over to 1 March.
        QTest::newRow("last day ends on the next month")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), utc)
            << QStringLiteral("Start=2024-02-01,End=2024-03-01");
        QTest::newRow("last day of the year") << QDateTime(QDate(2024, 12, 31), QTime(12, 0), utc)
                                              << QStringLiteral("Start=2024-12-01,End=2025-01-01");
        // Already the 1st in Berlin, still the last day of the month in UTC.
        QTest::newRow("local first, UTC last")
            << QDateTime(QDate(2024, 4, 1), QTime(1, 30), QTimeZone("Europe/Berlin"))
            << QStringLiteral("Start=2024-03-01,End=2024-04-01");
        // Still the last day in New York, already the 1st in UTC.
        QTest::newRow("local last, UTC first")
            << QDateTime(QDate(2024, 4, 30), QTime(21, 0), QTimeZone("America/New_York"))
            << QStringLiteral("Start=2024-05-01,End=2024-05-02");
    }
    void costPeriod() {
        QFETCH(QDateTime, now);
        QFETCH(QString, period);
        const QString command = costCommand(now);
        // The period is compared exactly, and the fixed text around it pins the operation, the
        // output format and the us-east-1 region.
        QCOMPARE(timePeriod(command), period);
        QVERIFY(command.startsWith(QStringLiteral("ce get-cost-and-usage --time-period ")));
        QVERIFY(command.endsWith(QStringLiteral(" --output table --region us-east-1")));
    }
};

QTEST_GUILESS_MAIN(TestQuickCommands)
#include "tst_quickcommands.moc"
