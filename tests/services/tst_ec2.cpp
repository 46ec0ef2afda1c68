/*
 * Qt Test suite for the EC2 provider, covering how one decoded instance maps to a Resource, how a
 * listing runs through a scripted `aws` tool, and how failures and actions behave. Each `_data`
 * slot builds a table of rows, and the matching slot reads one row at a time through QFETCH. The
 * listing and action tests use a `test::Account`, which answers tool calls by key and records the
 * calls made, the command history and the exit codes, so each test can check both the result and
 * what was run.
 */
#include "core/Error.h"
#include "services/EC2.h"
#include "services/ProviderHarness.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using test::withAccount;

// Every private slot runs as a test case, and each `_data` slot feeds the slot with the same name
// minus the suffix.
class TestEC2 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds one instance object as raw JSON, plus the name, detail, status and action
    // list that `EC2Provider::resource` is expected to produce from it.
    void mapping_data() {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<ResourceStatus>("status");
        QTest::addColumn<QList<ResourceAction>>("actions");
        // Shared expectations: only running instances offer stop and reboot, and states with
        // nothing to act on expect an empty list.
        const QList<ResourceAction> none;
        const QList<ResourceAction> stopReboot{ResourceAction::stop, ResourceAction::reboot};

        QTest::newRow("running, public address wins")
            << QByteArray(R"({"InstanceId": "i-1", "InstanceType": "t3.micro",
                "State": {"Code": 16, "Name": "running"}, "Tags": [{"Key": "Name", "Value": "web-1"}],
                "PublicIpAddress": "54.210.1.9", "PrivateIpAddress": "10.0.0.157"})")
            << QStringLiteral("web-1") << QStringLiteral("i-1 \u00B7 t3.micro \u00B7 54.210.1.9")
            << ResourceStatus::running << stopReboot;
        // Without a Name tag the name falls back to the instance id, and the private address fills
        // in the address part.
        QTest::newRow("stopped, private address only")
            << QByteArray(R"({"InstanceId": "i-2", "InstanceType": "t3.small",
                "State": {"Name": "stopped"}, "PrivateIpAddress": "10.0.1.24"})")
            << QStringLiteral("i-2") << QStringLiteral("i-2 \u00B7 t3.small \u00B7 10.0.1.24")
            << ResourceStatus::stopped << QList{ResourceAction::start};
        // A missing address drops its segment instead of leaving a trailing separator, and
        // terminated maps to failed with no actions.
        QTest::newRow("no address at all")
            << QByteArray(R"({"InstanceId": "i-3", "InstanceType": "t2.micro",
                "State": {"Name": "terminated"}})")
            << QStringLiteral("i-3") << QStringLiteral("i-3 \u00B7 t2.micro")
            << ResourceStatus::failed << none;
        QTest::newRow("no instance type")
            << QByteArray(R"({"InstanceId": "i-4", "State": {"Name": "shutting-down"},
                "PrivateIpAddress": "10.0.0.8"})")
            << QStringLiteral("i-4") << QStringLiteral("i-4 \u00B7 10.0.0.8")
            << ResourceStatus::failed << none;
        QTest::newRow("pending") << QByteArray(
                                        R"({"InstanceId": "i-5", "State": {"Name": "pending"}})")
                                 << QStringLiteral("i-5") << QStringLiteral("i-5")
                                 << ResourceStatus::transitioning << none;
        QTest::newRow("stopping") << QByteArray(
                                         R"({"InstanceId": "i-6", "State": {"Name": "stopping"}})")
                                  << QStringLiteral("i-6") << QStringLiteral("i-6")
                                  << ResourceStatus::transitioning << none;
        // State names are matched as exact text, so "Running" with a capital R is expected as
        // transitioning, not running.
        QTest::newRow("state names are exact text")
            << QByteArray(R"({"InstanceId": "i-7", "State": {"Name": "Running"}})")
            << QStringLiteral("i-7") << QStringLiteral("i-7") << ResourceStatus::transitioning
            << none;
        // Spaces and tabs come off both ends, but the inner space stays: " \t web 1\t " becomes
        // "web 1".
        QTest::newRow("name tag trimmed of blanks and tabs")
            << QByteArray(R"({"InstanceId": "i-8", "State": {"Name": "running"},
                "Tags": [{"Key": "Name", "Value": " \t web 1\t "}]})")
            << QStringLiteral("web 1") << QStringLiteral("i-8") << ResourceStatus::running
            << stopReboot;
        // A blank first Name tag falls back to the id rather than to the later "later" tag, so
        // only the first Name tag is ever consulted.
        QTest::newRow("a name of blanks falls back to the id")
            << QByteArray(R"({"InstanceId": "i-9", "State": {"Name": "running"},
                "Tags": [{"Key": "Name", "Value": "   "}, {"Key": "Name", "Value": "later"}]})")
            << QStringLiteral("i-9") << QStringLiteral("i-9") << ResourceStatus::running
            << stopReboot;
        QTest::newRow("only the first Name tag counts")
            << QByteArray(R"({"InstanceId": "i-10", "State": {"Name": "running"},
                "Tags": [{"Key": "Owner", "Value": "ops"}, {"Key": "Name", "Value": "first"},
                         {"Key": "Name", "Value": "second"}]})")
            << QStringLiteral("first") << QStringLiteral("i-10") << ResourceStatus::running
            << stopReboot;
        // Tag keys are compared case-sensitively, so a "name" key is not used as the name.
        QTest::newRow("the tag key is case-sensitive")
            << QByteArray(R"({"InstanceId": "i-11", "State": {"Name": "running"},
                "Tags": [{"Key": "name", "Value": "lower"}]})")
            << QStringLiteral("i-11") << QStringLiteral("i-11") << ResourceStatus::running
            << stopReboot;
        QTest::newRow("empty tag list")
            << QByteArray(R"({"InstanceId": "i-12", "State": {"Name": "running"}, "Tags": []})")
            << QStringLiteral("i-12") << QStringLiteral("i-12") << ResourceStatus::running
            << stopReboot;
        // A line break is not trimmed: it is part of what the user typed into the tag.
        QTest::newRow("only blanks and tabs are trimmed")
            << QByteArray(R"({"InstanceId": "i-13", "State": {"Name": "running"},
                "Tags": [{"Key": "Name", "Value": "web\n"}]})")
            << QStringLiteral("web\n") << QStringLiteral("i-13") << ResourceStatus::running
            << stopReboot;
    }
    void mapping() {
        QFETCH(QByteArray, instance);
        QFETCH(QString, name);
        QFETCH(QString, detail);
        QFETCH(ResourceStatus, status);
        QFETCH(QList<ResourceAction>, actions);
        // The row's raw JSON is decoded into the provider's Instance type first, so each
        // expectation goes through the real decoder as well as the mapping.
        const auto decoded = JSON::decode<EC2Provider::Instance>(instance);
        const Resource resource = EC2Provider::resource(decoded);
        QCOMPARE(resource.id, decoded.instanceId);
        QCOMPARE(resource.name, name);
        QCOMPARE(resource.detail, detail);
        QCOMPARE(resource.status, status);
        // The status text keeps the raw state name even when the status enum is coarser, for
        // example "shutting-down" mapped to failed.
        QCOMPARE(resource.statusText, decoded.state.name);
        QCOMPARE(resource.actions, actions);
        // EC2 resources are expected to carry no scope.
        QVERIFY(!resource.scope);
    }

    // Each row is a JSON fragment spliced into a minimal instance, with the tag list the resource
    // should expose unchanged: no trimming, reordering or escaping.
    void tagsAreKeptAsTheToolGivesThem_data() {
        QTest::addColumn<QByteArray>("tags");
        QTest::addColumn<QList<Resource::Tag>>("expected");
        using Tags = QList<Resource::Tag>;
        // An empty fragment means no Tags key at all, which must give the same empty list as an
        // explicit `[]`.
        QTest::newRow("none") << QByteArray() << Tags{};
        QTest::newRow("empty list") << QByteArray(R"(, "Tags": [])") << Tags{};
        QTest::newRow("in order, Name included")
            << QByteArray(R"(, "Tags": [{"Key": "Name", "Value": " web "},
                                        {"Key": "env", "Value": "prod"}])")
            << Tags{{u"Name"_s, u" web "_s}, {u"env"_s, u"prod"_s}};
        // Empty JSON strings are compared against QString(); QString equality treats null and
        // empty alike, so either decoding passes.
        QTest::newRow("empty key and value")
            << QByteArray(R"(, "Tags": [{"Key": "", "Value": "x"}, {"Key": "flag", "Value": ""}])")
            << Tags{{QString(), u"x"_s}, {u"flag"_s, QString()}};
        QTest::newRow("unicode") << QByteArray(
                                        R"(, "Tags": [{"Key": "チーム", "Value": "東京 🚀 café"}])")
                                 << Tags{{u"チーム"_s, u"東京 🚀 café"_s}};
        QTest::newRow("markup is text")
            << QByteArray(R"(, "Tags": [{"Key": "<b>", "Value": "<i>x</i>"}])")
            << Tags{{u"<b>"_s, u"<i>x</i>"_s}};
    }
    void tagsAreKeptAsTheToolGivesThem() {
        QFETCH(QByteArray, tags);
        QFETCH(QList<Resource::Tag>, expected);
        // The fragment starts with its own comma, so appending it before the closing brace gives
        // valid JSON whether or not it is empty.
        const auto decoded = JSON::decode<EC2Provider::Instance>(
            R"({"InstanceId": "i-1", "State": {"Name": "running"})" + tags + "}");
        QCOMPARE(EC2Provider::resource(decoded).tags, expected);
    }

    // Lists through the factory with a fixture answer, then checks the tool call, the history line
    // and the flattened order of the rows.
    void listsEveryInstanceInTheToolsOrder() {
        test::Account account;
        account.answerFixture(QStringLiteral("ec2-describe-instances"),
                              QStringLiteral("ec2/describe-instances-mixed.json"));
        auto provider = makeProvider(ServiceKind::ec2, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));

        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{
                     withAccount({QStringLiteral("ec2"), QStringLiteral("describe-instances")})});
        // The history keeps the full command line, including the profile, region and output flags
        // from the account's context.
        QCOMPARE(account.historyCommands(),
                 QStringList{QStringLiteral("aws ec2 describe-instances --profile dev --region "
                                            "eu-west-1 --output json")});
        // A successful call is still recorded in the history, with exit code 0.
        QCOMPARE(account.entries.first().exitCode, 0);

        QStringList names;
        QStringList states;
        for (const Resource& row : rows) {
            names << row.name;
            states << row.statusText;
        }
        // Two reservations of two and three instances, flattened in order.
        QCOMPARE(names, (QStringList{QStringLiteral("web-1"), QStringLiteral("reports"),
                                     QStringLiteral("i-0fedcba9876543210"),
                                     QStringLiteral("i-0abcdef1234567890"),
                                     QStringLiteral("i-0c1d2e3f4a5b6c7d8")}));
        QCOMPARE(states, (QStringList{QStringLiteral("running"), QStringLiteral("stopped"),
                                      QStringLiteral("pending"), QStringLiteral("terminated"),
                                      QStringLiteral("stopping")}));
        // The first row is named "web-1" by its tag, while its detail still starts with the
        // instance id.
        QCOMPARE(rows.first().detail,
                 QStringLiteral("i-0598c7d356eba48d7 \u00B7 t3.micro \u00B7 34.253.223.13"));
        // Row 3 is the terminated instance, which has no address, so its detail has only two
        // parts.
        QCOMPARE(rows[3].detail, QStringLiteral("i-0abcdef1234567890 \u00B7 t2.micro"));
    }

    void failuresFailTheWholeListing_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("description");
        // A single instance without State fails the whole listing, and the message gives the JSON
        // path to the bad element.
        QTest::newRow("a required key missing")
            << test::fixture(QStringLiteral("ec2/describe-instances-missing-state.json")) << 0
            << QByteArray() << QStringLiteral("Reservations[0].Instances[1]: missing \"State\"");
        // An empty description tells the test to check only the message prefix, because the
        // parser's wording after it can vary.
        QTest::newRow("not JSON") << QByteArray("<html>Service Unavailable</html>") << 0
                                  << QByteArray() << QString();
        // Exit code 255 with a stderr wrapped in newlines is expected to surface as the trimmed
        // stderr text.
        QTest::newRow("expired sign-in")
            << QByteArray() << 255
            << QByteArray("\nError when retrieving token from sso: Token has expired and "
                          "refresh failed\n")
            << QStringLiteral("Error when retrieving token from sso: Token has expired and "
                              "refresh failed");
    }
    void failuresFailTheWholeListing() {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        QFETCH(QString, description);
        test::Account account;
        // The scripted answer supplies stdout, exit code and stderr in that order for the
        // describe-instances key.
        account.aws.answer(QStringLiteral("ec2-describe-instances"), out, exitCode, err);
        EC2Provider provider(account.context());
        try {
            test::awaitTask(provider.list({}));
            QFAIL("expected the listing to fail");
        } catch (const Error& error) {
            if (description.isEmpty())
                QVERIFY2(error.description().startsWith(u"The answer is not valid JSON"),
                         qPrintable(error.description()));
            else
                QCOMPARE(error.description(), description);
        }
        // Exactly one history entry is written even when the listing fails, and it records the
        // tool's own exit code.
        QCOMPARE(account.entries.size(), 1);
        QCOMPARE(account.entries.first().exitCode, exitCode);
    }

    // Each action maps to its own EC2 subcommand name.
    void actions_data() {
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QString>("command");
        QTest::newRow("start") << ResourceAction::start << QStringLiteral("start-instances");
        QTest::newRow("stop") << ResourceAction::stop << QStringLiteral("stop-instances");
        QTest::newRow("reboot") << ResourceAction::reboot << QStringLiteral("reboot-instances");
    }
    void actions() {
        QFETCH(ResourceAction, action);
        QFETCH(QString, command);
        test::Account account;
        auto provider = makeProvider(ServiceKind::ec2, account.context());
        Resource instance;
        instance.id = QStringLiteral("i-0598c7d356eba48d7");
        instance.name = QStringLiteral("web-1");
        test::awaitTask(provider->perform(action, instance, {}));
        // An action is a single call with only the subcommand and `--instance-ids`; the resource
        // name is not passed to the tool.
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{withAccount({QStringLiteral("ec2"), command,
                                                 QStringLiteral("--instance-ids"), instance.id})});
        QCOMPARE(account.entries.size(), 1);
    }

    void rejectedActionFailsWithTheToolsMessage() {
        test::Account account;
        const QByteArray message = "An error occurred (IncorrectInstanceState) when calling the "
                                   "StopInstances operation: This instance is not in a state "
                                   "from which it can be stopped.";
        // Exit code 254 with the message and a trailing newline, as the tool prints it.
        account.aws.answer(QStringLiteral("ec2-stop-instances"), {}, 254, message + '\n');
        EC2Provider provider(account.context());
        Resource instance;
        instance.id = QStringLiteral("i-0598c7d356eba48d7");
        try {
            test::awaitTask(provider.perform(ResourceAction::stop, instance, {}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            // The description must equal the message without its trailing newline.
            QCOMPARE(error.description(), QString::fromUtf8(message));
        }
        // The failed action is still logged, with exit code 254.
        QCOMPARE(account.entries.last().exitCode, 254);
    }

    // The task holds its own copy of the context: dropping the provider mid-run is safe.
    void providerMayGoAwayWhileListing() {
        // The answer returns the five-instance fixture; the extra 0.2 argument is passed to the
        // harness as given.
        test::Account account;
        account.aws.answer(QStringLiteral("ec2-describe-instances"),
                           test::fixture(QStringLiteral("ec2/describe-instances-mixed.json")), 0,
                           {}, 0.2);
        auto provider = makeProvider(ServiceKind::ec2, account.context());
        auto listing = provider->list({});
        // The provider is destroyed after the task has started but before it is awaited.
        provider.reset();
        // The task still completes and yields all five fixture rows even though the provider is
        // gone.
        QCOMPARE(test::awaitTask(std::move(listing)).size(), 5);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication and runs the test object, and the .moc include
// provides the meta-object that Q_OBJECT needs for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestEC2)
#include "tst_ec2.moc"
