/*
 * Tests how AppState lists resources across every enabled region. It covers parsing the region
 * list, running one listing per region with at most two running at once, keeping a failed region's
 * error beside the other regions' rows, falling back to the profile's region when the list itself
 * fails, and ending all regional work when the profile changes. Each scenario builds a Fixture,
 * which gives the harness's fake aws tool canned answers, signs in through bootstrap and then
 * turns on all regions. Assertions read the recorded command lines back through callsOf and
 * regionsAsked, and cleanup drains leftover runs so one test's tasks cannot reach the next.
 */
#include "models/AppState.h"
#include "services/ResourceProviders.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"
#include "support/RegionAnswers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using test::answerByRegion;
using test::regionAnswer;

namespace {

// Reply for sts-get-caller-identity, so that bootstrap ends signed in.
const QByteArray identity =
    R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";

// All three regions need no opt-in, so Regions::enabled keeps them all; sorted, they read
// ap-south-1, eu-west-1, us-east-1, which is the order the tests compare against.
const QByteArray threeRegions =
    R"({"Regions":[{"RegionName":"us-east-1","OptInStatus":"opt-in-not-required"},)"
    R"({"RegionName":"eu-west-1","OptInStatus":"opt-in-not-required"},)"
    R"({"RegionName":"ap-south-1","OptInStatus":"opt-in-not-required"}]})";

// Builds a describe-instances reply holding one reservation with a single instance, its state name
// and a Name tag. The arguments are spliced into the JSON unescaped, so they must not contain
// quotes.
QByteArray instance(const QByteArray& id, const QByteArray& state, const QByteArray& name) {
    return R"({"Reservations":[{"Instances":[{"InstanceId":")" + id + R"(","State":{"Name":")" +
           state + R"("},"Tags":[{"Key":"Name","Value":")" + name + R"("}]}]}]})";
}

// Denial text the ap-south-1 listing writes to stderr. The region's recorded error is expected to
// equal it exactly, without the newline appended when the answer is set up.
const QByteArray denied = "An error occurred (AuthFailure) when calling the DescribeInstances "
                          "operation: AWS was not able to validate the provided access "
                          "credentials";

// Returns the word after option in one recorded command line, or an empty string when the option
// is missing or is the last word; for example, with "--region" and
// {"ec2","describe-instances","--region","eu-west-1"} the result is "eu-west-1".
QString argumentAfter(const QStringList& call, const QString& option) {
    const qsizetype at = call.indexOf(option);
    return at >= 0 && at + 1 < call.size() ? call[at + 1] : QString();
}

// One AppState wired to the harness. Only the EC2 section is expanded, both profiles sit in
// eu-west-1, and sign-in, an empty cost report and three regions are all answered; the services
// are adjusted before the AppState is made from them.
class Fixture {
public:
    Fixture() {
        // Only EC2 starts expanded, so sign-in loads that one section and the describe-instances
        // calls counted belong to it.
        harness.settings->setValue(u"expandedSections"_s, QStringList{u"ec2"_s});
        harness.writeConfig("[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-west-1\n");
        harness.aws.answer(u"sts-get-caller-identity"_s, identity);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, R"({"ResultsByTime":[]})");
        harness.aws.answer(u"ec2-describe-regions"_s, threeRegions);
        auto services = harness.services();
        // Caps the regional runs at two; the profile-switch test relies on the third region having
        // to wait for a turn.
        services.regionRuns = 2;
        // Every wait AppState asks for completes at once, so the tests never sleep for real.
        services.sleep = [](std::chrono::milliseconds, std::stop_token) { return noWait(); };
        state = std::make_unique<AppState>(services);
    }

    // Awaits bootstrap and checks the result; a failed QVERIFY here returns from signIn only, not
    // from the calling test.
    void signIn() {
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
    }

    // Three regions, ap-south-1 refusing the listing.
    void answerThreeRegions() {
        // From here on, each region set below gets its own reply to describe-instances.
        answerByRegion(u"ec2-describe-instances"_s);
        regionAnswer(u"ec2-describe-instances"_s, u"us-east-1"_s,
                     instance("i-east", "running", "east-web"));
        regionAnswer(u"ec2-describe-instances"_s, u"eu-west-1"_s,
                     instance("i-west", "stopped", "west-batch"));
        // ap-south-1 answers with empty stdout, exit code 255 and the denial on stderr.
        regionAnswer(u"ec2-describe-instances"_s, u"ap-south-1"_s, {}, 255, denied + '\n');
    }

    // Keeps the recorded calls whose first two words are service and command, in the order they
    // were recorded.
    [[nodiscard]] QList<QStringList> callsOf(const QString& service, const QString& command) const {
        QList<QStringList> calls = harness.aws.calls();
        calls.removeIf([&](const QStringList& call) {
            return call.mid(0, 2) != QStringList{service, command};
        });
        return calls;
    }

    // Collects the --region value of each matching call and sorts them, so the result does not
    // depend on which region's run started first; a call without --region adds an empty string.
    [[nodiscard]] QStringList regionsAsked(const QString& service, const QString& command) const {
        QStringList regions;
        for (const QStringList& call : callsOf(service, command))
            regions << argumentAfter(call, u"--region"_s);
        regions.sort();
        return regions;
    }

    AppStateHarness harness;
    std::unique_ptr<AppState> state;

private:
    static QCoro::Task<> noWait() { co_return; }
};

// Region of each row in the order the section stores it; this is left unsorted so the tests see
// AppState's own row order.
QStringList regionsOf(const SectionState& section) {
    QStringList regions;
    for (const Resource& resource : section.resources)
        regions << resource.region;
    return regions;
}

} // namespace

class TestAppStateRegions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Finishes any runs left over from the test that just ended.
    void cleanup() { test::drainRuns(); }

    // Rows check that duplicates collapse and the output is sorted, that a region without
    // OptInStatus or with "opted-in" is kept while "not-opted-in" is dropped, and that only a
    // lowercase, dash-separated name survives: a leading dash, uppercase letters, an empty name
    // and spaces are all refused.
    void enabledRegionsAreReadSafely_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("regions");
        QTest::newRow("sorted, each once")
            << QByteArray(R"({"Regions":[{"RegionName":"us-east-1"},{"RegionName":"eu-west-1"},)"
                          R"({"RegionName":"us-east-1"}]})")
            << QStringList{u"eu-west-1"_s, u"us-east-1"_s};
        QTest::newRow("opted in kept, not opted in dropped")
            << QByteArray(R"({"Regions":[{"RegionName":"me-south-1","OptInStatus":"opted-in"},)"
                          R"({"RegionName":"af-south-1","OptInStatus":"not-opted-in"}]})")
            << QStringList{u"me-south-1"_s};
        QTest::newRow("names that could be options or more are refused")
            << QByteArray(R"({"Regions":[{"RegionName":"--endpoint-url=http://x"},)"
                          R"({"RegionName":"US-EAST-1"},{"RegionName":""},)"
                          R"({"RegionName":"eu west 1"},{"RegionName":"us-gov-west-1"}]})")
            << QStringList{u"us-gov-west-1"_s};
        QTest::newRow("none") << QByteArray(R"({"Regions":[]})") << QStringList{};
    }

    void enabledRegionsAreReadSafely() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, regions);
        QCOMPARE(Regions::enabled(answer), regions);
    }

    // Each of these replies must throw Error rather than produce a list: a body that is not JSON,
    // Regions that is not an array, and a region with no RegionName.
    void anotherShapeIsAnError_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("no list") << QByteArray(R"({"Regions":3})");
        QTest::newRow("a region without a name") << QByteArray(R"({"Regions":[{}]})");
    }

    void anotherShapeIsAnError() {
        QFETCH(QByteArray, answer);
        QVERIFY_THROWS_EXCEPTION(Error, Regions::enabled(answer));
    }

    // The three regions load side by side, ap-south-1 fails, and a later retry of that region
    // alone fills in its row.
    void everyRegionLoadsAndAFailingOneKeepsItsOwnError() {
        Fixture fixture;
        fixture.answerThreeRegions();
        fixture.signIn();
        // Turning on all regions starts the regional loads; loaded becomes true only after every
        // region has answered, which is why QTRY is used.
        fixture.state->setAllRegions(true);
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);

        QCOMPARE(fixture.state->regions(),
                 (QStringList{u"ap-south-1"_s, u"eu-west-1"_s, u"us-east-1"_s}));
        QCOMPARE(fixture.state->regionsError(), std::nullopt);
        // One listing per region, each asking its own region.
        QCOMPARE(fixture.regionsAsked(u"ec2"_s, u"describe-instances"_s),
                 (QStringList{u"ap-south-1"_s, u"eu-west-1"_s, u"us-east-1"_s}));
        const SectionState section = fixture.state->section(ServiceKind::ec2);
        // Rows go by region and carry it; the failed region hides none of the others.
        QCOMPARE(regionsOf(section), (QStringList{u"eu-west-1"_s, u"us-east-1"_s}));
        QCOMPARE(section.resources[0].id, u"i-west"_s);
        QCOMPARE(section.resources[1].id, u"i-east"_s);
        // A single region's failure leaves the section's own error empty and is recorded in
        // regionErrors under that region, with the trailing newline removed.
        QCOMPARE(section.error, std::nullopt);
        QCOMPARE(section.regionErrors,
                 (QMap<QString, QString>{{u"ap-south-1"_s, QString::fromUtf8(denied)}}));
        // The failed region still counts as loaded, giving 3 of 3 and no load in progress.
        const AppState::RegionProgress progress = fixture.state->regionProgress();
        QCOMPARE(progress.loaded, 3);
        QCOMPARE(progress.total, 3);
        QVERIFY(!progress.loading);

        // Retry of the failed region asks it alone and keeps the others' rows.
        regionAnswer(u"ec2-describe-instances"_s, u"ap-south-1"_s,
                     instance("i-south", "running", "south-api"));
        // Counts the calls first so the retry's calls can be told apart from the earlier ones.
        const auto before = fixture.callsOf(u"ec2"_s, u"describe-instances"_s).size();
        test::awaitTask(fixture.state->refreshRegion(ServiceKind::ec2, u"ap-south-1"_s));
        const auto calls = fixture.callsOf(u"ec2"_s, u"describe-instances"_s);
        QCOMPARE(calls.size(), before + 1);
        QCOMPARE(argumentAfter(calls.last(), u"--region"_s), u"ap-south-1"_s);
        const SectionState retried = fixture.state->section(ServiceKind::ec2);
        // ap-south-1 now sorts first, and the rows of the other two regions are still there.
        QCOMPARE(regionsOf(retried),
                 (QStringList{u"ap-south-1"_s, u"eu-west-1"_s, u"us-east-1"_s}));
        QVERIFY(retried.regionErrors.isEmpty());
    }

    // When describe-regions fails, AppState shows only the profile's region together with an
    // explanation, and a retry of the list restores all regions.
    void aFailedRegionListFallsBackToTheProfilesRegion() {
        Fixture fixture;
        // The region list fails with exit code 254 and an UnauthorizedOperation message on stderr.
        fixture.harness.aws.answer(u"ec2-describe-regions"_s, {}, 254,
                                   "An error occurred (UnauthorizedOperation)\n");
        fixture.answerThreeRegions();
        fixture.signIn();
        fixture.state->setAllRegions(true);
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);

        QCOMPARE(fixture.state->regions(), QStringList{u"eu-west-1"_s});
        // The explanation names the fallback region and ends with the tool's stderr, its newline
        // removed.
        QCOMPARE(fixture.state->regionsError(),
                 u"Couldn't list the regions, so only eu-west-1 is shown: An error occurred "
                 u"(UnauthorizedOperation)"_s);
        QCOMPARE(fixture.regionsAsked(u"ec2"_s, u"describe-instances"_s),
                 QStringList{u"eu-west-1"_s});
        QCOMPARE(regionsOf(fixture.state->section(ServiceKind::ec2)), QStringList{u"eu-west-1"_s});

        // Retry lists again, and a list that now answers shows every region.
        fixture.harness.aws.answer(u"ec2-describe-regions"_s, threeRegions);
        // retryRegions asks for the list again asynchronously, so the result is awaited with QTRY.
        fixture.state->retryRegions();
        QTRY_COMPARE(fixture.state->regions().size(), 3);
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QCOMPARE(fixture.state->regionsError(), std::nullopt);
        // ap-south-1 still answers with the denial set by answerThreeRegions, so only two regions
        // produce rows.
        QCOMPARE(regionsOf(fixture.state->section(ServiceKind::ec2)),
                 (QStringList{u"eu-west-1"_s, u"us-east-1"_s}));
    }

    // Changing profile while regional runs are going stops the running ones, keeps the waiting one
    // from starting, and shows nothing of them under the new profile.
    void switchingProfileEndsEveryRegionsLoad() {
        Fixture fixture;
        fixture.signIn();
        // Waits for the first single-region load and for costs to finish, so the only runs still
        // going are the regional ones started below.
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QTRY_VERIFY(!fixture.state->isLoadingCosts());
        // Slow in every region: two run (the limit), one waits for a turn.
        fixture.harness.aws.answer(u"ec2-describe-instances"_s,
                                   instance("i-slow", "running", "slow"), 0, {}, 5);
        fixture.state->setAllRegions(true);
        // Three calls: the earlier single-region listing plus the two regions allowed to run.
        QTRY_COMPARE(fixture.callsOf(u"ec2"_s, u"describe-instances"_s).size(), 3);
        // Gives the third region time to start if the limit were not held.
        QTest::qWait(200);
        // One earlier single-region listing, and only two of the three regions started.
        QCOMPARE(fixture.callsOf(u"ec2"_s, u"describe-instances"_s).size(), 3);
        QVERIFY(fixture.state->regionProgress().loading);

        // dev's listing comes back empty, so any row shown afterwards would have come from
        // default.
        fixture.harness.aws.answer(u"ec2-describe-instances@dev"_s, R"({"Reservations":[]})");
        test::awaitTask(fixture.state->selectProfile(u"dev"_s));
        // Both runs were stopped, the waiting one never started, and nothing of them shows.
        QTRY_COMPARE(fixture.harness.aws.terminations(), 2);
        QVERIFY(!fixture.state->allRegions()); // chosen for "default" only
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QVERIFY(fixture.state->section(ServiceKind::ec2).resources.isEmpty());
        QVERIFY(!fixture.state->regionProgress().loading);
        QVERIFY(fixture.state->regions().isEmpty());
        // After a further wait, default still has exactly three listings, so the region that was
        // waiting never ran.
        QTest::qWait(300);
        qsizetype forDefault = 0;
        for (const QStringList& call : fixture.callsOf(u"ec2"_s, u"describe-instances"_s))
            forDefault += argumentAfter(call, u"--profile"_s) == u"default";
        QCOMPARE(forDefault, 3);
    }

    // An action on a row taken from one region is sent to that region, and the reloads after it
    // ask only that region.
    void anActionGoesToItsRowsRegion() {
        Fixture fixture;
        fixture.answerThreeRegions();
        fixture.signIn();
        fixture.state->setAllRegions(true);
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        // The last row belongs to us-east-1, because rows are grouped by region in sorted order.
        const Resource east = fixture.state->section(ServiceKind::ec2).resources.last();
        QCOMPARE(east.region, u"us-east-1"_s);

        // Stopped there, and the reloads that follow ask that region alone.
        regionAnswer(u"ec2-describe-instances"_s, u"us-east-1"_s,
                     instance("i-east", "stopped", "east-web"));
        const auto before = fixture.callsOf(u"ec2"_s, u"describe-instances"_s).size();
        // Watches for the single actionSettled signal that reports the action's outcome.
        QSignalSpy settled(fixture.state.get(), &AppState::actionSettled);
        test::awaitTask(fixture.state->perform(ResourceAction::stop, east, ServiceKind::ec2));

        const auto stops = fixture.callsOf(u"ec2"_s, u"stop-instances"_s);
        QCOMPARE(stops.size(), 1);
        QCOMPARE(argumentAfter(stops.first(), u"--instance-ids"_s), u"i-east"_s);
        QCOMPARE(argumentAfter(stops.first(), u"--region"_s), u"us-east-1"_s);
        // Only the listings made after the action, which are the reloads it caused.
        const auto reloads = fixture.callsOf(u"ec2"_s, u"describe-instances"_s).mid(before);
        QVERIFY(!reloads.isEmpty());
        for (const QStringList& call : reloads)
            QCOMPARE(argumentAfter(call, u"--region"_s), u"us-east-1"_s);
        QCOMPARE(settled.size(), 1);
        // The outcome carries the reloaded row, now stopped and still tagged with its region.
        const auto outcome = settled.first().first().value<ActionOutcome>();
        QVERIFY(outcome.resource);
        QCOMPARE(outcome.resource->status, ResourceStatus::stopped);
        QCOMPARE(outcome.resource->region, u"us-east-1"_s);
        QVERIFY(fixture.state->section(ServiceKind::ec2).actionsInFlight.isEmpty());
    }

    // The same database identifier returned by three regions gives three separate rows.
    void sameIdsInTwoRegionsStayApart() {
        Fixture fixture;
        fixture.signIn();
        // A database name is unique within a region only.
        fixture.harness.aws.answer(
            u"rds-describe-db-instances"_s,
            R"({"DBInstances":[{"DBInstanceIdentifier":"orders","DBInstanceStatus":"available"}]})");
        fixture.state->setAllRegions(true);
        test::awaitTask(fixture.state->refresh(ServiceKind::rds));
        const SectionState section = fixture.state->section(ServiceKind::rds);
        QCOMPARE(section.resources.size(), 3);
        QSet<QString> keys;
        for (const Resource& resource : section.resources)
            keys.insert(resource.key());
        // Three distinct keys, so a row's key differs by region even when the id is the same.
        QCOMPARE(keys.size(), 3);
        // The status lookup by key finds the second row, and "available" reads as running.
        QCOMPARE(fixture.state->status(section.resources[1].key(), ServiceKind::rds),
                 ResourceStatus::running);
    }

    // The all-regions choice is stored and read back by a new AppState built from the same
    // harness, and setting the same value twice signals only once.
    void theChoiceIsKeptPerProfile() {
        AppStateHarness harness;
        harness.writeConfig("[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-west-1\n");
        {
            AppState state(harness.services());
            QSignalSpy changed(&state, &AppState::allRegionsChanged);
            state.setAllRegions(true);
            QVERIFY(state.allRegions());
            QCOMPARE(changed.size(), 1);
            // Setting a value that is already set emits no allRegionsChanged.
            state.setAllRegions(true);
            QCOMPARE(changed.size(), 1);
        }
        // A fresh AppState on the same settings starts with all regions on.
        AppState again(harness.services());
        QVERIFY(again.allRegions());
        QCOMPARE(harness.aws.calls().size(), 0); // nothing runs before start-up
    }

    // After all regions have loaded and the user goes back to one region, AppState keeps totals
    // for what the other regions hold.
    void otherRegionsCountWhatRunsElsewhere() {
        Fixture fixture;
        fixture.answerThreeRegions();
        answerByRegion(u"rds-describe-db-instances"_s);
        const QByteArray none = R"({"DBInstances":[]})";
        regionAnswer(u"rds-describe-db-instances"_s, u"eu-west-1"_s, none);
        regionAnswer(u"rds-describe-db-instances"_s, u"ap-south-1"_s, none);
        regionAnswer(
            u"rds-describe-db-instances"_s, u"us-east-1"_s,
            R"({"DBInstances":[{"DBInstanceIdentifier":"a","DBInstanceStatus":"available"},)"
            R"({"DBInstanceIdentifier":"b","DBInstanceStatus":"stopped"}]})");
        fixture.signIn();
        // Before all regions have been loaded there is nothing from other regions to count.
        QCOMPARE(fixture.state->otherRegions(), AppState::OtherRegions{});
        fixture.state->setAllRegions(true);
        // Loads RDS across all regions as well, so the totals can include databases.
        test::awaitTask(fixture.state->refresh(ServiceKind::rds));
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);

        // Back in eu-west-1 alone: us-east-1 holds one running instance and one database; the
        // stopped instance of eu-west-1 is here anyway.
        QSignalSpy changed(fixture.state.get(), &AppState::otherRegionsChanged);
        fixture.state->setAllRegions(false);
        // Totals built from the rows loaded across all regions, compared in the struct's own field
        // order.
        const AppState::OtherRegions expected{1, 1, 1};
        QCOMPARE(fixture.state->otherRegions(), expected);
        // The single region's own loads do not count.
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QCOMPARE(fixture.state->otherRegions(), expected);
        // No otherRegionsChanged was seen at any point after the spy was made.
        QCOMPARE(changed.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppStateRegions)
#include "tst_appstateregions.moc"
