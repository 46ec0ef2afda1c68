/*
 * Tests SettleNotifier, which turns an ActionOutcome into a Notice of title, body and failed flag
 * through describe, and emits notice once an action run through AppState has settled, but only
 * while its panel-open callback answers false. Fixture builds a signed-in AppState on
 * AppStateHarness, whose fake aws answers are keyed by command name, and swaps the sleep service
 * for noWait so the waits after an action pass at once. The Fixture constructor bootstraps and
 * waits until the EC2 section lists one stopped instance, web-prod-1, which start() then acts on.
 * cleanup drains leftover runs after each test so none spills into the next.
 */
#include "models/AppState.h"
#include "models/SettleNotifier.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Reply to the caller-identity command; the Fixture checks that bootstrap reaches signedIn with
// it.
const QByteArray identity =
    R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";

// One instance i-1, named web-prod-1 through its Name tag, in the given state such as "stopped",
// "pending" or "running".
QByteArray instances(const QByteArray& state) {
    return R"({"Reservations":[{"Instances":[{"InstanceId":"i-1","InstanceType":"t3.micro",)"
           R"("State":{"Name":")" +
           state + R"("},"Tags":[{"Key":"Name","Value":"web-prod-1"}]}]}]})";
}

// Stands in for services.sleep: it ignores the duration and stop token and finishes at once, so
// settle polling takes no real time.
QCoro::Task<> noWait(std::chrono::milliseconds, std::stop_token) {
    co_return;
}

// Only id, name and both status fields are set; every other field keeps its default.
Resource resource(QString name, ResourceStatus status, QString statusText) {
    Resource listed;
    listed.id = QStringLiteral("id-1");
    listed.name = std::move(name);
    listed.status = status;
    listed.statusText = std::move(statusText);
    return listed;
}

// A signed-in profile whose waits after an action pass at once, and a panel the test opens.
class Fixture {
public:
    // Config and answers must be in place before AppState is built and bootstrapped, and the
    // notifier is made before bootstrap so it sees everything that follows.
    Fixture() {
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity);
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"), R"({"ResultsByTime":[]})");
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("stopped"));
        auto services = harness.services();
        services.sleep = noWait;
        state = std::make_unique<AppState>(services);
        // The lambda holds its own copy of the shared pointer, so a test that sets *panelOpen
        // later changes what the notifier reads.
        notifier = std::make_unique<SettleNotifier>(*state, [open = panelOpen] { return *open; });
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
        // Loading finishes asynchronously after bootstrap, so QTRY_VERIFY spins the event loop
        // until the section is loaded.
        QTRY_VERIFY(state->section(ServiceKind::ec2).loaded);
    }

    // Awaits the whole perform, including its settle waits, so any notice has been emitted when it
    // returns.
    void start() {
        const Resource listed = state->section(ServiceKind::ec2).resources.value(0);
        QCOMPARE(listed.name, QStringLiteral("web-prod-1"));
        test::awaitTask(state->perform(ResourceAction::start, listed, ServiceKind::ec2));
    }

    AppStateHarness harness;
    std::shared_ptr<bool> panelOpen = std::make_shared<bool>(false);
    // Declared before notifier: members are destroyed in reverse order, so the notifier, which
    // holds a reference to *state, goes first.
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettleNotifier> notifier;
};

} // namespace

class TestSettleNotifier final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // Settled rows give "<name> is <status>" with the service label as body; failures give
    // "Couldn't <verb> <name>" with the error text as body and failed set.
    void describe_data() {
        QTest::addColumn<ActionOutcome>("outcome");
        QTest::addColumn<SettleNotifier::Notice>("notice");

        QTest::newRow("running") << ActionOutcome{ServiceKind::ec2, ResourceAction::start,
                                                  QStringLiteral("web-prod-1"),
                                                  resource(QStringLiteral("web-prod-1"),
                                                           ResourceStatus::running,
                                                           QStringLiteral("running")),
                                                  std::nullopt}
                                 << SettleNotifier::Notice{QStringLiteral("web-prod-1 is running"),
                                                           QStringLiteral("EC2"), false};
        QTest::newRow("stopped database")
            << ActionOutcome{ServiceKind::rds, ResourceAction::stop, QStringLiteral("orders-db"),
                             resource(QStringLiteral("orders-db"), ResourceStatus::stopped,
                                      QStringLiteral("stopped")),
                             std::nullopt}
            << SettleNotifier::Notice{QStringLiteral("orders-db is stopped"), QStringLiteral("RDS"),
                                      false};
        // The waits ran out while it was still changing.
        QTest::newRow("still changing")
            << ActionOutcome{ServiceKind::rds, ResourceAction::start, QStringLiteral("orders-db"),
                             resource(QStringLiteral("orders-db"), ResourceStatus::transitioning,
                                      QStringLiteral("starting")),
                             std::nullopt}
            << SettleNotifier::Notice{QStringLiteral("orders-db is still starting"),
                                      QStringLiteral("RDS"), false};
        // Without a resource the title says the resource is no longer listed.
        QTest::newRow("gone") << ActionOutcome{ServiceKind::ec2, ResourceAction::stop,
                                               QStringLiteral("web-prod-1"), std::nullopt,
                                               std::nullopt}
                              << SettleNotifier::Notice{
                                     QStringLiteral("web-prod-1 is no longer listed"),
                                     QStringLiteral("EC2"), false};
        // An error wins even though a running resource came back.
        QTest::newRow("failed")
            << ActionOutcome{ServiceKind::rds, ResourceAction::stop, QStringLiteral("orders-db"),
                             resource(QStringLiteral("orders-db"), ResourceStatus::running,
                                      QStringLiteral("available")),
                             QStringLiteral("An error occurred (InvalidDBInstanceState)")}
            << SettleNotifier::Notice{QStringLiteral("Couldn't stop orders-db"),
                                      QStringLiteral("An error occurred (InvalidDBInstanceState)"),
                                      true};
        // The reboot action is worded as "restart".
        QTest::newRow("failed restart")
            << ActionOutcome{ServiceKind::ec2, ResourceAction::reboot, QStringLiteral("web-prod-1"),
                             std::nullopt, QStringLiteral("denied")}
            << SettleNotifier::Notice{QStringLiteral("Couldn't restart web-prod-1"),
                                      QStringLiteral("denied"), true};
    }
    void describe() {
        QFETCH(ActionOutcome, outcome);
        QFETCH(SettleNotifier::Notice, notice);
        QCOMPARE(SettleNotifier::describe(outcome), notice);
    }

    // The numbered answers script stopped, pending twice, then running across the reloads; all of
    // them together must still produce exactly one notice, naming the final state.
    void oneNoticePerActionWhileThePanelIsClosed() {
        Fixture fixture;
        QSignalSpy notices(fixture.notifier.get(), &SettleNotifier::notice);
        // An empty JSON object is enough for the start command to succeed.
        fixture.harness.aws.answer(QStringLiteral("ec2-start-instances"), R"({})");
        // Changing after the first reload, running after the second: reloads follow in between.
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances#1"),
                                   instances("stopped"));
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances#2"),
                                   instances("pending"));
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances#3"),
                                   instances("pending"));
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances#4"),
                                   instances("running"));
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.start();
        QCOMPARE(notices.count(), 1);
        const auto notice = notices.first().first().value<SettleNotifier::Notice>();
        QCOMPARE(notice.title, QStringLiteral("web-prod-1 is running"));
        QVERIFY(!notice.failed);
    }

    // With the panel open the same kind of action, started and settled to running, emits nothing.
    void nothingWhileThePanelIsOpen() {
        Fixture fixture;
        *fixture.panelOpen = true;
        QSignalSpy notices(fixture.notifier.get(), &SettleNotifier::notice);
        fixture.harness.aws.answer(QStringLiteral("ec2-start-instances"), R"({})");
        fixture.harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances("running"));
        fixture.start();
        QCOMPARE(notices.count(), 0);
    }

    void aFailedActionTellsTheToolsError() {
        Fixture fixture;
        QSignalSpy notices(fixture.notifier.get(), &SettleNotifier::notice);
        // The start command fails with a non-zero exit code and error text on the error stream;
        // the notice body must carry the error code.
        fixture.harness.aws.answer(
            QStringLiteral("ec2-start-instances"), {}, 254,
            "\nAn error occurred (UnauthorizedOperation) when calling the StartInstances "
            "operation: You are not authorized to perform this operation.\n");
        fixture.start();
        QCOMPARE(notices.count(), 1);
        const auto notice = notices.first().first().value<SettleNotifier::Notice>();
        QCOMPARE(notice.title, QStringLiteral("Couldn't start web-prod-1"));
        QVERIFY2(notice.body.contains(u"UnauthorizedOperation"), qPrintable(notice.body));
        QVERIFY(notice.failed);
    }

    // The action is started but not awaited, and the profile switches to dev before it finishes;
    // its outcome belongs to an account no longer selected and raises no notice.
    void anActionWhoseAccountWasLeftTellsNothing() {
        Fixture fixture;
        QSignalSpy notices(fixture.notifier.get(), &SettleNotifier::notice);
        // Adds the dev profile so reloadProfiles can find it and selectProfile can switch to it.
        fixture.harness.writeConfig("[default]\nregion = eu-west-1\n[profile dev]\n");
        fixture.harness.aws.answer(QStringLiteral("ec2-start-instances"), R"({})", 0, {}, 0.5);
        const Resource listed = fixture.state->section(ServiceKind::ec2).resources.value(0);
        // The task is held here and awaited only after the profile switch.
        auto action = fixture.state->perform(ResourceAction::start, listed, ServiceKind::ec2);
        test::awaitTask(fixture.state->reloadProfiles());
        test::awaitTask(fixture.state->selectProfile(QStringLiteral("dev")));
        test::awaitTask(std::move(action));
        QCOMPARE(notices.count(), 0);
    }
};

// Runs with a QCoreApplication; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestSettleNotifier)
#include "tst_settlenotifier.moc"
