/*
 * Tests AppState's spend loading: the month report, the daily history panel, and how both behave
 * around refreshes, failures and profile switches. Fixture signs in against a fake tool with a
 * clock the test can move, and expands no sections, so every later tool call it counts is a Cost
 * Explorer request. requests() tells month and history requests apart by their --granularity
 * argument. settleCosts and settleHistory poll until loading ends, since refreshCosts,
 * toggleCostHistory and loadCostHistory are called without awaiting.
 */
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A reply with the UserId, Account and Arn fields that the identity check decodes successfully.
const QByteArray identity =
    R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";

// One month or day of spend on one service.
QByteArray spend(const QByteArray& start, const QByteArray& amount) {
    // Builds a one-period, one-service Cost Explorer reply. start and amount are pasted in raw
    // without escaping.
    return R"({"ResultsByTime":[{"TimePeriod":{"Start":")" + start +
           R"("},"Groups":[{"Keys":["Amazon Simple Storage Service"],)"
           R"("Metrics":{"UnblendedCost":{"Amount":")" +
           amount + R"(","Unit":"USD"}}}]}]})";
}

// Members are built in declaration order (harness, then clock, then state), so the constructor can
// use harness and clock. They are destroyed in reverse, so state goes first, before the harness it
// was built from.
class Fixture {
public:
    Fixture() {
        harness.writeConfig("[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity);
        // No section is expanded: only spend reaches the tool after the sign-in.
        harness.settings->setValue(QStringLiteral("expandedSections"), QStringList{});
        answerMonths("12.5");
        auto services = harness.services();
        // The lambda holds its own copy of the shared_ptr, so tests move time by writing *clock
        // and the state reads the new value on its next call.
        services.now = [clock = clock] { return *clock; };
        state = std::make_unique<AppState>(services);
    }

    // A zero exit code answers with a month of spend; any other code answers with empty output and
    // err. Registering the key again replaces the earlier reply, which the failure test relies on
    // to switch between outcomes.
    void answerMonths(const QByteArray& amount, int exitCode = 0, const QByteArray& err = {},
                      double delay = 0) const {
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"),
                           exitCode == 0 ? spend("2026-03-01", amount) : QByteArray(), exitCode,
                           err, delay);
    }

    void signIn() {
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
    }

    // Cost Explorer requests so far of one granularity ("MONTHLY" or "DAILY").
    [[nodiscard]] qsizetype requests(const QString& granularity) const {
        qsizetype count = 0;
        // Each call counts once if its first argument is ce and the value after --granularity
        // matches. value() returns an empty string when the flag is last, and the bool adds as 0
        // or 1.
        for (const QStringList& call : harness.aws.calls()) {
            const auto at = call.indexOf(QStringLiteral("--granularity"));
            count += call.first() == u"ce" && at >= 0 && call.value(at + 1) == granularity;
        }
        return count;
    }
    [[nodiscard]] qsizetype monthly() const { return requests(QStringLiteral("MONTHLY")); }
    [[nodiscard]] qsizetype daily() const { return requests(QStringLiteral("DAILY")); }

    // Polls for up to 10 s.
    void settleCosts() const { QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingCosts(), 10000); }
    void settleHistory() const { QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingCostHistory(), 10000); }

    AppStateHarness harness;
    // Shared with the now lambda, so both see the same instant.
    std::shared_ptr<QDateTime> clock =
        std::make_shared<QDateTime>(QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC));
    std::unique_ptr<AppState> state;
};

} // namespace

class TestAppStateCosts final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // At costReuseAge minus one second, two full refreshes reuse the report; one more second
    // reaches the age and a new month request follows. A report is therefore reused only while it
    // is younger than costReuseAge.
    void theMonthIsFetchedOnceInSixHours() {
        Fixture fixture;
        fixture.signIn();
        fixture.settleCosts();
        QCOMPARE(fixture.monthly(), 1);
        QVERIFY(fixture.state->costs());
        QCOMPARE(fixture.state->costs()->thisMonth, *Decimal::parse(QStringLiteral("12.5")));

        // Two full refreshes just under six hours later reuse the report.
        *fixture.clock = fixture.clock->addSecs(AppState::costReuseAge.count() - 1);
        test::awaitTask(fixture.state->refreshAll());
        test::awaitTask(fixture.state->refreshAll());
        fixture.settleCosts();
        QCOMPARE(fixture.monthly(), 1);

        // At six hours it is old enough to ask again.
        *fixture.clock = fixture.clock->addSecs(1);
        test::awaitTask(fixture.state->refreshAll());
        fixture.settleCosts();
        QCOMPARE(fixture.monthly(), 2);
    }

    // The month request is held for 0.5 s, so loading is still true right after sign-in. Both
    // forced refreshes made during it join that run, but a forced refresh after it finishes asks
    // again even though the report is fresh.
    void aForcedRefreshWhileOneRunsStartsNothing() {
        Fixture fixture;
        fixture.answerMonths("1", 0, {}, 0.5);
        fixture.signIn();
        QVERIFY(fixture.state->isLoadingCosts());
        fixture.state->refreshCosts(true);
        fixture.state->refreshCosts(true);
        fixture.settleCosts();
        QCOMPARE(fixture.monthly(), 1);

        // Once it is back, forcing asks again despite the fresh report.
        fixture.state->refreshCosts(true);
        fixture.settleCosts();
        QCOMPARE(fixture.monthly(), 2);
    }

    // A failed refresh keeps the previous report and sets the trimmed stderr as the error; the
    // next success clears the error and replaces the figures.
    void aFailureKeepsTheFiguresUntilTheNextSuccess() {
        Fixture fixture;
        fixture.signIn();
        fixture.settleCosts();
        const auto report = fixture.state->costs();
        QVERIFY(report);

        fixture.answerMonths({}, 254, "An error occurred (AccessDeniedException)\n");
        fixture.state->refreshCosts(true);
        fixture.settleCosts();
        QCOMPARE(fixture.state->costs(), report);
        QCOMPARE(fixture.state->costsError(),
                 QStringLiteral("An error occurred (AccessDeniedException)"));

        fixture.answerMonths("20");
        fixture.state->refreshCosts(true);
        fixture.settleCosts();
        QCOMPARE(fixture.state->costsError(), std::nullopt);
        QCOMPARE(fixture.state->costs()->thisMonth, *Decimal::parse(QStringLiteral("20")));
    }

    // Opening the panel loads the daily history once, and closing and reopening it reuses that
    // data without another request. The open flag is signalled for each of the three toggles. Only
    // loadCostHistory(true) forces a second daily request.
    void theHistoryIsFetchedOnceForReopenedPanels() {
        Fixture fixture;
        fixture.signIn();
        fixture.settleCosts();
        QSignalSpy opened(fixture.state.get(), &AppState::costHistoryOpenChanged);

        fixture.state->toggleCostHistory();
        QVERIFY(fixture.state->costHistoryOpen());
        fixture.settleHistory();
        QVERIFY(fixture.state->costHistory());
        fixture.state->toggleCostHistory();
        QVERIFY(!fixture.state->costHistoryOpen());
        // Closing keeps the data.
        QVERIFY(fixture.state->costHistory());
        fixture.state->toggleCostHistory();
        fixture.settleHistory();
        QCOMPARE(opened.count(), 3);
        QCOMPARE(fixture.daily(), 1);

        fixture.state->loadCostHistory(true);
        fixture.settleHistory();
        QCOMPARE(fixture.daily(), 2);
    }

    // default's history request is held for 1.5 s, while every dev spend request fails. QTRY waits
    // until the history request has been recorded. The switch then happens while it runs, so the
    // run must be ended and the panel left open with neither data nor error from it.
    void aProfileSwitchDropsSpendInFlight() {
        Fixture fixture;
        fixture.signIn();
        fixture.settleCosts();
        QVERIFY(fixture.state->costs());

        fixture.harness.aws.answer(QStringLiteral("ce-get-cost-and-usage@default"),
                                   spend("2026-03-14", "3"), 0, {}, 1.5);
        fixture.harness.aws.answer(QStringLiteral("ce-get-cost-and-usage@dev"), {}, 254,
                                   "An error occurred (AccessDeniedException)\n");
        fixture.state->toggleCostHistory();
        QTRY_COMPARE(fixture.daily(), 1); // the tool is running
        test::awaitTask(fixture.state->selectProfile(QStringLiteral("dev")));

        // The request for "default" was stopped; nothing of it is shown for "dev".
        QTRY_COMPARE(fixture.harness.aws.terminations(), 1);
        QVERIFY(fixture.state->costHistoryOpen());
        QCOMPARE(fixture.state->costHistory(), std::nullopt);
        QCOMPARE(fixture.state->costHistoryError(), std::nullopt);
        // dev's own month report failed; default's figures went with the switch.
        fixture.settleCosts();
        QCOMPARE(fixture.state->costs(), std::nullopt);
        QCOMPARE(fixture.state->costsError(),
                 QStringLiteral("An error occurred (AccessDeniedException)"));
    }

    // After a failed sign-in, neither a forced refresh nor opening the panel starts a load or a
    // request, though the panel still opens.
    void nothingIsAskedWithoutASignIn() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255,
                                   "Token expired\n");
        test::awaitTask(fixture.state->bootstrap());
        fixture.state->refreshCosts(true);
        fixture.state->toggleCostHistory();
        QVERIFY(fixture.state->costHistoryOpen());
        QVERIFY(!fixture.state->isLoadingCosts() && !fixture.state->isLoadingCostHistory());
        QCOMPARE(fixture.monthly() + fixture.daily(), 0);
    }
};

// Same GUI-less test entry point as above, for the cost tests.
QTEST_GUILESS_MAIN(TestAppStateCosts)
#include "tst_appstatecosts.moc"
