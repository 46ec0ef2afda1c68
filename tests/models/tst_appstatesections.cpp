/*
 * Tests AppState's per-section loading and its actions in a single region. Expanded sections load
 * side by side after sign-in, a failed load keeps the last list, a load for a profile that was
 * left is dropped and its run stopped, and toggling a group loads only the kinds that have not yet
 * loaded. Start, stop and reboot are followed by reloads on a growing wait schedule until the
 * resource settles, disappears or runs out of waits. The Fixture replaces sleep with recordWait,
 * which logs each requested duration in a shared Waits record and can run onWait so a test can
 * change the canned answer between reloads; tests count recorded aws calls to tell how many
 * listings or actions ran.
 */
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Reply for sts-get-caller-identity, so that bootstrap ends signed in.
const QByteArray identity =
    R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";

// One instance with id i-1 and the given state and Name tag; both values are spliced into the JSON
// unescaped.
QByteArray instances(const QByteArray& state, const QByteArray& name = "web-1") {
    return R"({"Reservations":[{"Instances":[{"InstanceId":"i-1","InstanceType":"t3.micro",)"
           R"("State":{"Name":")" +
           state + R"("},"Tags":[{"Key":"Name","Value":")" + name + R"("}]}]}]})";
}

const QByteArray noInstances = R"({"Reservations":[]})";

// The waits an action asked for, answered at once; `onWait` lets a test change the world
// before the reload that follows.
struct Waits {
    // Durations in the order AppState asked for them.
    std::vector<std::chrono::milliseconds> taken;
    std::function<void()> onWait;
};

// Records the duration, runs onWait if one is set, then completes without any real delay; the
// Waits record is shared, so it lives as long as any of its holders.
QCoro::Task<> recordWait(std::shared_ptr<Waits> waits, std::chrono::milliseconds duration) {
    waits->taken.push_back(duration);
    if (waits->onWait)
        waits->onWait();
    co_return;
}

class Fixture {
public:
    // Writes each expanded kind under its raw name into expandedSections, so only those sections
    // load at sign-in.
    explicit Fixture(QSet<ServiceKind> expanded = {ServiceKind::ec2}) {
        QStringList raws;
        for (const ServiceKind kind : expanded)
            raws << rawValue(kind);
        harness.settings->setValue(QStringLiteral("expandedSections"), raws);
        harness.writeConfig("[default]\nregion = eu-west-1\n[profile dev]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity);
        // Spend is not what these tests look at; keep it quiet.
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"), R"({"ResultsByTime":[]})");
        auto services = harness.services();
        // The lambda holds its own copy of the shared pointer, so every wait AppState takes goes
        // through recordWait into this fixture's record.
        services.sleep = [waits = waits](std::chrono::milliseconds duration, std::stop_token) {
            return recordWait(waits, duration);
        };
        state = std::make_unique<AppState>(services);
    }

    void signIn() {
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
    }

    // Number of recorded calls whose first two words are service and command.
    [[nodiscard]] qsizetype callsOf(const QString& service, const QString& command) const {
        qsizetype count = 0;
        for (const QStringList& call : harness.aws.calls())
            count += call.mid(0, 2) == QStringList{service, command};
        return count;
    }

    [[nodiscard]] qsizetype listings() const {
        return callsOf(QStringLiteral("ec2"), QStringLiteral("describe-instances"));
    }

    AppStateHarness harness;
    std::shared_ptr<Waits> waits = std::make_shared<Waits>();
    std::unique_ptr<AppState> state;
};

// First row of the section, or a default Resource when the section has no rows.
Resource listed(const AppState& state, ServiceKind kind = ServiceKind::ec2) {
    const auto resources = state.section(kind).resources;
    return resources.isEmpty() ? Resource{} : resources.first();
}

} // namespace

class TestAppStateSections final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // Three expanded kinds must all be loading together right after sign-in, and each must later
    // finish without error.
    void expandedKindsLoadSideBySideAfterSignIn() {
        Fixture fixture({ServiceKind::ec2, ServiceKind::ecs, ServiceKind::elb});
        // Each answer is delayed by 0.6, so all three are still in flight when the checks run just
        // after sign-in.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), noInstances, 0, {},
                                   0.6);
        fixture.harness.aws.answer(QStringLiteral("ecs-list-clusters"), R"({"clusterArns":[]})", 0,
                                   {}, 0.6);
        fixture.harness.aws.answer(QStringLiteral("elbv2-describe-load-balancers"),
                                   R"({"LoadBalancers":[]})", 0, {}, 0.6);
        fixture.signIn();

        const QList<ServiceKind> compute{ServiceKind::ec2, ServiceKind::ecs, ServiceKind::elb};
        // All three are in flight at once, not one after the other.
        for (const ServiceKind kind : compute)
            QVERIFY(fixture.state->section(kind).isLoading);
        // RDS is not expanded, so no section exists for it.
        QVERIFY(!fixture.state->sections().contains(ServiceKind::rds));
        for (const ServiceKind kind : compute)
            QTRY_VERIFY_WITH_TIMEOUT(fixture.state->section(kind).loaded, 10000);
        for (const ServiceKind kind : compute) {
            QVERIFY(!fixture.state->section(kind).isLoading);
            QCOMPARE(fixture.state->section(kind).error, std::nullopt);
        }
    }

    // A refresh that fails keeps the rows from the last successful load and reports the error next
    // to them.
    void aFailedLoadKeepsTheLastList() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);

        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), {}, 254,
                                   "An error occurred (UnauthorizedOperation)\n");
        test::awaitTask(fixture.state->refresh(ServiceKind::ec2));
        const SectionState section = fixture.state->section(ServiceKind::ec2);
        QCOMPARE(section.resources.size(), 1);
        // The tool's stderr with its trailing newline removed.
        QCOMPARE(section.error, QStringLiteral("An error occurred (UnauthorizedOperation)"));
        QVERIFY(section.loaded);
    }

    // A slow listing for default that is still running when the user switches to dev is cleared at
    // once and its run terminated.
    void aListForALeftProfileIsDropped() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        // Only the list may be running when the profile changes.
        QTRY_VERIFY(!fixture.state->isLoadingCosts());

        // A slow list for "default", then the user switches to "dev", whose list is empty.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances@default"),
                                   instances("stopped"), 0, {}, 1.5);
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances@dev"), noInstances);
        auto slow = fixture.state->refresh(ServiceKind::ec2);
        // Two listings: the one from sign-in and the slow one now running.
        QTRY_COMPARE(fixture.listings(), 2); // the tool is running
        QSignalSpy changed(fixture.state.get(), &AppState::sectionChanged);
        test::awaitTask(fixture.state->selectProfile(QStringLiteral("dev")));
        // Dropped at once, so nothing of "default" shows under "dev".
        QCOMPARE(changed.first().first().value<ServiceKind>(), ServiceKind::ec2);
        // The slow refresh still completes, even though its run was stopped.
        test::awaitTask(std::move(slow));
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QVERIFY(fixture.state->section(ServiceKind::ec2).resources.isEmpty());
        // The left profile's run was stopped rather than left to finish.
        QTRY_COMPARE(fixture.harness.aws.terminations(), 1);
    }

    // After a failed sign-in, refresh, perform and toggle all ask the tool nothing and create no
    // section.
    void nothingIsAskedWithoutASignIn() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255,
                                   "Token expired\n");
        test::awaitTask(fixture.state->bootstrap());
        QVERIFY(fixture.state->auth().is(AuthState::Kind::failed));

        // A hand-made row that was never listed, only there to give perform something to act on.
        Resource instance;
        instance.id = QStringLiteral("i-1");
        test::awaitTask(fixture.state->refresh(ServiceKind::ec2));
        test::awaitTask(fixture.state->perform(ResourceAction::stop, instance, ServiceKind::ec2));
        fixture.state->toggle(ServiceGroup::storage);
        QVERIFY(fixture.state->sections().isEmpty());
        // Only one call, the identity check from bootstrap.
        QCOMPARE(fixture.harness.aws.calls().size(), 1); // the sign-in check alone
    }

    // Starting with nothing expanded, opening the storage group loads S3 and Lambda once, and
    // closing or reopening it loads nothing more, even over S3's failed load.
    void togglingLoadsOnlyWhatHasNotLoaded() {
        Fixture fixture(QSet<ServiceKind>{});
        fixture.harness.aws.answer(QStringLiteral("s3api-list-buckets"), {}, 254, "Denied\n");
        fixture.harness.aws.answer(QStringLiteral("lambda-list-functions"), R"({"Functions":[]})");
        fixture.signIn();
        QVERIFY(fixture.state->sections().isEmpty());
        QVERIFY(!fixture.state->isExpanded(ServiceGroup::storage));

        fixture.state->toggle(ServiceGroup::storage);
        QVERIFY(fixture.state->isExpanded(ServiceGroup::storage));
        // The saved setting now names both kinds that belong to the storage group.
        QCOMPARE(fixture.harness.settings->value(QStringLiteral("expandedSections")).toStringList(),
                 (QStringList{QStringLiteral("lambda"), QStringLiteral("s3")}));
        QTRY_VERIFY(fixture.state->section(ServiceKind::s3).loaded &&
                    fixture.state->section(ServiceKind::lambda).loaded);
        QCOMPARE(fixture.state->section(ServiceKind::s3).error, QStringLiteral("Denied"));
        // Baseline for proving that closing and reopening starts no calls.
        const auto callsBefore = fixture.harness.aws.calls().size();

        // Closing keeps what was loaded; reopening, even over a failed load, loads nothing.
        fixture.state->toggle(ServiceGroup::storage);
        QVERIFY(!fixture.state->isExpanded(ServiceGroup::storage));
        QVERIFY(fixture.state->section(ServiceKind::s3).loaded);
        fixture.state->toggle(ServiceGroup::storage);
        // Leaves time for a load to start if reopening were to begin one.
        QTest::qWait(100);
        QCOMPARE(fixture.harness.aws.calls().size(), callsBefore);
    }

    // After a start, AppState reloads at once and again after each wait, stopping when the
    // instance reports running.
    void startIsFollowedUntilTheInstanceSettles() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("stopped"));
        // The start call takes 0.5, so the action is still in flight when actionsInFlight is
        // checked.
        fixture.harness.aws.answer(QStringLiteral("ec2-start-instances"), "{}", 0, {}, 0.5);
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        const Resource instance = listed(*fixture.state);
        const auto listingsBefore = fixture.listings();

        // Pending after the start; running once the third wait is over.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("pending"));
        // The third wait switches the answer to running, so the reload after it is the one that
        // settles.
        fixture.waits->onWait = [&fixture] {
            if (fixture.waits->taken.size() == 3)
                fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"),
                                           instances("running"));
        };
        // The task is kept rather than awaited, so the busy state can be checked while the call is
        // still running.
        auto action = fixture.state->perform(ResourceAction::start, instance, ServiceKind::ec2);
        // Busy while the service is asked, not before the action was even sent.
        QCOMPARE(fixture.state->section(ServiceKind::ec2).actionsInFlight,
                 QSet<QString>{QStringLiteral("i-1")});
        test::awaitTask(std::move(action));

        QVERIFY(fixture.state->section(ServiceKind::ec2).actionsInFlight.isEmpty());
        QCOMPARE(fixture.callsOf(QStringLiteral("ec2"), QStringLiteral("start-instances")), 1);
        // Waits of 5, 10 and 15 seconds, the third being the last because the reload after it
        // shows running.
        const std::vector<std::chrono::milliseconds> expected{5s, 10s, 15s};
        QCOMPARE(fixture.waits->taken, expected);
        // The immediate reload and one after each wait.
        QCOMPARE(fixture.listings() - listingsBefore, 4);
        QCOMPARE(fixture.state->status(QStringLiteral("i-1"), ServiceKind::ec2),
                 ResourceStatus::running);
    }

    // An instance that stays in stopping is followed for eight waits, 5, 10 and 15 seconds and
    // then 30 seconds five times, after which following ends.
    void followingStopsAfterEightWaits() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("stopping"));
        fixture.harness.aws.answer(QStringLiteral("ec2-stop-instances"), "{}");
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        const auto listingsBefore = fixture.listings();

        test::awaitTask(
            fixture.state->perform(ResourceAction::stop, listed(*fixture.state), ServiceKind::ec2));
        const std::vector<std::chrono::milliseconds> expected{5s,  10s, 15s, 30s,
                                                              30s, 30s, 30s, 30s};
        QCOMPARE(fixture.waits->taken, expected);
        // Nine listings: the immediate reload and one after each of the eight waits.
        QCOMPARE(fixture.listings() - listingsBefore, 9);
    }

    // When the instance disappears from the listing, following ends after the first wait.
    void aVanishedResourceEndsTheFollowing() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.harness.aws.answer(QStringLiteral("ec2-reboot-instances"), "{}");
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);

        // From the action onward every listing comes back empty.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), noInstances);
        test::awaitTask(fixture.state->perform(ResourceAction::reboot, listed(*fixture.state),
                                               ServiceKind::ec2));
        // The first wait always happens; the instance is gone after it.
        QCOMPARE(fixture.waits->taken.size(), size_t(1));
        // With no row for i-1 left, its status is empty.
        QCOMPARE(fixture.state->status(QStringLiteral("i-1"), ServiceKind::ec2), std::nullopt);
    }

    // A stop that the tool refuses shows the tool's message after one reload, with no waits and
    // the row still present.
    void aRejectedActionShowsTheToolsMessageAfterTheReload() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.harness.aws.answer(
            QStringLiteral("ec2-stop-instances"), {}, 254,
            "An error occurred (UnsupportedOperation): The instance is not in a state from which "
            "it can be stopped.\n");
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        const auto listingsBefore = fixture.listings();

        test::awaitTask(
            fixture.state->perform(ResourceAction::stop, listed(*fixture.state), ServiceKind::ec2));
        const SectionState section = fixture.state->section(ServiceKind::ec2);
        QCOMPARE(section.error, QStringLiteral("An error occurred (UnsupportedOperation): The "
                                               "instance is not in a state from which it can be "
                                               "stopped."));
        QVERIFY(section.actionsInFlight.isEmpty());
        QCOMPARE(section.resources.size(), 1);
        // One reload only; a refused action is not followed.
        QCOMPARE(fixture.listings() - listingsBefore, 1);
        QVERIFY(fixture.waits->taken.empty());
    }

    // Three rows pair a profile switch or a region change with a failed stop, and a profile switch
    // with an accepted stop.
    void anActionOutlivedBySwitchingLeavesTheNewContextAlone_data() {
        QTest::addColumn<bool>("switchProfile");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("failed stop, other profile") << true << 254;
        QTest::newRow("failed stop, other region") << false << 254;
        QTest::newRow("accepted stop, other profile") << true << 0;
    }
    void anActionOutlivedBySwitchingLeavesTheNewContextAlone() {
        QFETCH(bool, switchProfile);
        QFETCH(int, exitCode);
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        // An accepted stop returns an empty StoppingInstances reply; a refused one has empty
        // stdout, the given exit code and "Denied" on stderr. Both take 0.6, so the switch lands
        // while the call is running.
        fixture.harness.aws.answer(QStringLiteral("ec2-stop-instances"),
                                   exitCode == 0 ? QByteArray(R"({"StoppingInstances":[]})") : "",
                                   exitCode, exitCode == 0 ? "" : "Denied\n", 0.6);
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        QTRY_VERIFY(!fixture.state->isLoadingCosts());

        auto action =
            fixture.state->perform(ResourceAction::stop, listed(*fixture.state), ServiceKind::ec2);
        // Waits until the stop call has been recorded, so the switch comes after the action was
        // sent.
        QTRY_COMPARE(fixture.callsOf(QStringLiteral("ec2"), QStringLiteral("stop-instances")), 1);
        if (switchProfile) {
            test::awaitTask(fixture.state->selectProfile(QStringLiteral("dev")));
        } else {
            // The profile's region changes under it, as a refresh after editing the files sees.
            fixture.harness.writeConfig("[default]\nregion = us-west-2\n");
            test::awaitTask(fixture.state->refreshAll());
        }
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        // Baseline of listings once the new context has loaded.
        const qsizetype listingsAfterSwitch = fixture.listings();
        test::awaitTask(std::move(action));
        // Lets any follow-up that the old action might start run and be recorded before the
        // checks.
        test::drainRuns();

        const SectionState section = fixture.state->section(ServiceKind::ec2);
        // The old action's failure does not show as the new context's error.
        QCOMPARE(section.error, std::nullopt);
        QVERIFY(section.actionsInFlight.isEmpty());
        QCOMPARE(section.resources.size(), 1);
        // No reload and no wait followed the action in the new context.
        QCOMPARE(fixture.listings(), listingsAfterSwitch);
        QVERIFY(fixture.waits->taken.empty());
    }

    // Going from default to dev and straight back to default while default's first listing is
    // still running ends that listing, and only the new one is shown.
    void aLoadCancelledByASwitchLeavesNoTrace() {
        Fixture fixture;
        // Default's first listing returns running web-1 after 1.0, while every other listing
        // returns stopped web-2 after 1.5.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances@default#1"),
                                   instances("running"), 0, {}, 1.0);
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"),
                                   instances("stopped", "web-2"), 0, {}, 1.5);
        fixture.signIn();
        QTRY_COMPARE(fixture.listings(), 1);
        // A, B and quickly back to A while A's first list is still on its way.
        test::awaitTask(fixture.state->selectProfile(QStringLiteral("dev")));
        test::awaitTask(fixture.state->selectProfile(QStringLiteral("default")));
        // At least one run was terminated by the switches.
        QTRY_VERIFY(fixture.harness.aws.terminations() >= 1);
        // Wait long enough that the first listing would have answered, to show that its result is
        // not applied.
        QTest::qWait(300);
        // The first list has ended; the new one is still on its way and alone in view.
        SectionState loading = fixture.state->section(ServiceKind::ec2);
        QCOMPARE(loading.error, std::nullopt);
        QVERIFY(loading.isLoading);
        QVERIFY(!loading.loaded);

        QTRY_VERIFY_WITH_TIMEOUT(fixture.state->section(ServiceKind::ec2).loaded, 10000);
        const SectionState section = fixture.state->section(ServiceKind::ec2);
        QCOMPARE(section.error, std::nullopt);
        QVERIFY(!section.isLoading);
        // web-2 shows that the rows come from the new listing and not the first one.
        QCOMPARE(listed(*fixture.state).name, QStringLiteral("web-2"));
    }

    // Ten refreshes of one kind, all started before any is awaited, share a single listing, and a
    // refresh of another kind runs on its own.
    void aRepeatedRefreshJoinsTheRunningLoad() {
        Fixture fixture;
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"),
                                   0, {}, 0.4);
        fixture.signIn();
        QTRY_VERIFY(fixture.state->section(ServiceKind::ec2).loaded);
        const qsizetype before = fixture.listings();
        std::vector<QCoro::Task<>> clicks;
        for (int click = 0; click < 10; ++click)
            clicks.push_back(fixture.state->refresh(ServiceKind::ec2));
        for (auto& click : clicks)
            test::awaitTask(std::move(click));
        // One listing and no terminations: the later refreshes joined the running load instead of
        // restarting it.
        QCOMPARE(fixture.listings() - before, 1);
        QCOMPARE(fixture.harness.aws.terminations(), 0);
        // Another kind is not joined to it.
        test::awaitTask(fixture.state->refresh(ServiceKind::rds));
        QCOMPARE(fixture.callsOf(QStringLiteral("rds"), QStringLiteral("describe-db-instances")),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestAppStateSections)
#include "tst_appstatesections.moc"
