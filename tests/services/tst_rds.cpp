/*
 * Tests the RDS provider in two ways. The static RDSProvider::resource turns one decoded
 * DBInstance into a Resource row with its status, allowed actions, detail text, Aurora cluster
 * scope and tags. Other tests drive the provider through a test::Account, whose aws member answers
 * canned CLI output and records each call. Listing and actions return tasks that test::awaitTask
 * runs to completion and rethrows from. Each test that runs one command then expects exactly one
 * logged entry in account.entries. The database helper builds bare rows for the action tests,
 * optionally placed in an Aurora cluster.
 */
#include "core/Error.h"
#include "services/ProviderHarness.h"
#include "services/RDS.h"
#include "support/AwaitTask.h"

#include <QTest>

using test::withAccount;

namespace {

// Sets id and name to the same text; given a cluster, the row gets that Aurora cluster's scope,
// which makes start and stop act on the cluster.
Resource database(const char* id, std::optional<QString> cluster = std::nullopt) {
    Resource row;
    row.id = row.name = QString::fromUtf8(id);
    if (cluster)
        row.scope = Resource::Scope::auroraCluster(*cluster);
    return row;
}

} // namespace

class TestRDS final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapping_data() {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<ResourceStatus>("status");
        QTest::addColumn<QList<ResourceAction>>("actions");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<std::optional<Resource::Scope>>("scope");
        const QList<ResourceAction> none;
        const QList<ResourceAction> stopReboot{ResourceAction::stop, ResourceAction::reboot};
        const QList<ResourceAction> start{ResourceAction::start};
        // An empty scope marks an instance that belongs to no cluster.
        const std::optional<Resource::Scope> alone;
        // Builds one instance object named reports-1 with the given status; extra is spliced in as
        // more fields and must begin with its own comma.
        const auto json = [](const char* status, const char* extra) {
            return QStringLiteral(R"({"DBInstanceIdentifier": "reports-1",
                "DBInstanceStatus": "%1"%2})")
                .arg(QString::fromUtf8(status), QString::fromUtf8(extra))
                .toUtf8();
        };
        const char* postgres = R"(, "Engine": "postgres", "DBInstanceClass": "db.t4g.micro")";
        const char* member = R"(, "Engine": "aurora-postgresql", "DBInstanceClass": "db.r6g.large",
            "DBClusterIdentifier": "orders-db")";
        const auto orders =
            std::optional(Resource::Scope::auroraCluster(QStringLiteral("orders-db")));

        // Available maps to running with stop and reboot; the detail joins engine and class with a
        // middle dot.
        QTest::newRow("available")
            << json("available", postgres) << ResourceStatus::running << stopReboot
            << QStringLiteral("postgres \u00B7 db.t4g.micro") << alone;
        // A stopped instance offers only start.
        QTest::newRow("stopped") << json("stopped", postgres) << ResourceStatus::stopped << start
                                 << QStringLiteral("postgres \u00B7 db.t4g.micro") << alone;
        // A cluster member's detail ends with its cluster, and its scope is that cluster.
        QTest::newRow("available Aurora member")
            << json("available", member) << ResourceStatus::running << stopReboot
            << QStringLiteral("aurora-postgresql \u00B7 db.r6g.large \u00B7 cluster orders-db")
            << orders;
        QTest::newRow("stopped Aurora member")
            << json("stopped", member) << ResourceStatus::stopped << start
            << QStringLiteral("aurora-postgresql \u00B7 db.r6g.large \u00B7 cluster orders-db")
            << orders;
        // The detail holds only the parts present, so a cluster id alone still shows.
        QTest::newRow("in a cluster, no engine or class")
            << json("available", R"(, "DBClusterIdentifier": "orders-db")")
            << ResourceStatus::running << stopReboot << QStringLiteral("cluster orders-db")
            << orders;
        // Without engine, class or cluster the detail is empty and there is no scope.
        QTest::newRow("nothing to detail")
            << json("available", "") << ResourceStatus::running << stopReboot << QString() << alone;
        // Each of these statuses maps to failed, with no actions offered.
        for (const char* failure :
             {"failed", "storage-full", "incompatible-parameters", "incompatible-restore",
              "inaccessible-encryption-credentials", "restore-error"}) {
            QTest::newRow(failure) << json(failure, postgres) << ResourceStatus::failed << none
                                   << QStringLiteral("postgres \u00B7 db.t4g.micro") << alone;
        }
        // Busy states map to transitioning with no actions; the capitalised Available lands here
        // too, so matching is exact-case.
        for (const char* changing : {"creating", "starting", "stopping", "rebooting", "modifying",
                                     "backing-up", "maintenance", "Available"}) {
            QTest::newRow(changing)
                << json(changing, postgres) << ResourceStatus::transitioning << none
                << QStringLiteral("postgres \u00B7 db.t4g.micro") << alone;
        }
    }
    void mapping() {
        QFETCH(QByteArray, instance);
        QFETCH(ResourceStatus, status);
        QFETCH(QList<ResourceAction>, actions);
        QFETCH(QString, detail);
        QFETCH(std::optional<Resource::Scope>, scope);
        const auto decoded = JSON::decode<RDSProvider::DBInstance>(instance);
        const Resource row = RDSProvider::resource(decoded);
        QCOMPARE(row.id, QStringLiteral("reports-1"));
        QCOMPARE(row.name, QStringLiteral("reports-1"));
        QCOMPARE(row.status, status);
        // statusText keeps the raw status from RDS, capitalisation included.
        QCOMPARE(row.statusText, decoded.dbInstanceStatus);
        QCOMPARE(row.actions, actions);
        QCOMPARE(row.detail, detail);
        QVERIFY(row.scope == scope);
    }

    // One describe-db-instances call lists every instance, and the rows keep the order the tool
    // returned them in.
    void listsInstancesInTheToolsOrder() {
        test::Account account;
        account.answerFixture(QStringLiteral("rds-describe-db-instances"),
                              QStringLiteral("rds/describe-db-instances-mixed.json"));
        auto provider = makeProvider(ServiceKind::rds, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        // The expected call is wrapped by withAccount, as in the actions test.
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{withAccount(
                     {QStringLiteral("rds"), QStringLiteral("describe-db-instances")})});
        // One CLI call leaves exactly one log entry.
        QCOMPARE(account.entries.size(), 1);

        QStringList ids;
        for (const Resource& row : rows)
            ids << row.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("mydbinstancecf"),
                                   QStringLiteral("orders-db-instance-1"),
                                   QStringLiteral("orders-db-instance-2"),
                                   QStringLiteral("mydbcluster-instance"),
                                   QStringLiteral("reports-1"), QStringLiteral("test-instance")}));
        // The second row is an Aurora member, so stopping it asks about its cluster and the
        // confirmation makes the user type the cluster's name.
        QCOMPARE(rows[1].auroraCluster(), std::optional(QStringLiteral("orders-db")));
        QCOMPARE(rows[1].prompt(ResourceAction::stop), QStringLiteral("Stop cluster orders-db?"));
        QCOMPARE(rows[1].confirmation(ResourceAction::stop, ServiceKind::rds),
                 Confirmation::typeName(QStringLiteral("orders-db")));
        // The fourth row is stopped and offers only start; the fifth failed with storage-full; the
        // last is still changing.
        QCOMPARE(rows[3].actions, QList{ResourceAction::start});
        QCOMPARE(rows[4].status, ResourceStatus::failed);
        QCOMPARE(rows[4].statusText, QStringLiteral("storage-full"));
        QCOMPARE(rows[5].status, ResourceStatus::transitioning);
    }

    void failuresFailTheWholeListing_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("description");
        // A single bad instance fails the whole listing instead of dropping that row, and the
        // error names its place as DBInstances[1].
        QTest::newRow("status missing")
            << QByteArray(R"({"DBInstances": [{"DBInstanceIdentifier": "a",
                "DBInstanceStatus": "available"}, {"DBInstanceIdentifier": "b"}]})")
            << 0 << QStringLiteral("DBInstances[1]: missing \"DBInstanceStatus\"");
        QTest::newRow("instances are not a list")
            << QByteArray(R"({"DBInstances": {"DBInstanceIdentifier": "a"}})") << 0
            << QStringLiteral("DBInstances: expected an array");
        // A non-zero exit makes the tool's stderr the error's description.
        QTest::newRow("no permission")
            << QByteArray() << 254
            << QStringLiteral("An error occurred (AccessDenied) when calling the "
                              "DescribeDBInstances operation: not authorized");
    }
    void failuresFailTheWholeListing() {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QString, description);
        test::Account account;
        // Stderr is given only for a failing exit; zero-exit rows leave it empty, so their error
        // comes from decoding the output.
        account.aws.answer(QStringLiteral("rds-describe-db-instances"), out, exitCode,
                           exitCode ? description.toUtf8() : QByteArray());
        RDSProvider provider(account.context());
        try {
            test::awaitTask(provider.list({}));
            // Reached only if the listing succeeded.
            QFAIL("expected the listing to fail");
        } catch (const Error& error) {
            QCOMPARE(error.description(), description);
        }
    }

    void actions_data() {
        QTest::addColumn<Resource>("resource");
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QStringList>("arguments");
        // Builds the four words of an rds command: operation, identifier option and id.
        const auto rds = [](const char* operation, const char* option, const char* id) {
            return QStringList{QStringLiteral("rds"), QString::fromUtf8(operation),
                               QString::fromUtf8(option), QString::fromUtf8(id)};
        };
        const Resource single = database("reports-1");
        const Resource member = database("orders-db-instance-1", QStringLiteral("orders-db"));
        QTest::newRow("start an instance")
            << single << ResourceAction::start
            << rds("start-db-instance", "--db-instance-identifier", "reports-1");
        QTest::newRow("stop an instance")
            << single << ResourceAction::stop
            << rds("stop-db-instance", "--db-instance-identifier", "reports-1");
        QTest::newRow("restart an instance")
            << single << ResourceAction::reboot
            << rds("reboot-db-instance", "--db-instance-identifier", "reports-1");
        // Start and stop on an Aurora member go to its cluster with --db-cluster-identifier.
        QTest::newRow("start an Aurora member starts its cluster")
            << member << ResourceAction::start
            << rds("start-db-cluster", "--db-cluster-identifier", "orders-db");
        QTest::newRow("stop an Aurora member stops its cluster")
            << member << ResourceAction::stop
            << rds("stop-db-cluster", "--db-cluster-identifier", "orders-db");
        // Reboot acts on the member alone, by its instance identifier.
        QTest::newRow("restart an Aurora member restarts only it")
            << member << ResourceAction::reboot
            << rds("reboot-db-instance", "--db-instance-identifier", "orders-db-instance-1");
    }
    void actions() {
        QFETCH(Resource, resource);
        QFETCH(ResourceAction, action);
        QFETCH(QStringList, arguments);
        test::Account account;
        auto provider = makeProvider(ServiceKind::rds, account.context());
        test::awaitTask(provider->perform(action, resource, {}));
        // Exactly one CLI call is made for each action.
        QCOMPARE(account.aws.calls(), QList<QStringList>{withAccount(arguments)});
        QCOMPARE(account.entries.size(), 1);
    }

    void rejectedActionFailsWithTheToolsMessage() {
        test::Account account;
        const QString message = QStringLiteral(
            "An error occurred (InvalidDBClusterStateFault) when calling the StopDBCluster "
            "operation: DbCluster orders-db is in stopped state.");
        // Stopping a member runs stop-db-cluster, so the refusal is scripted under that command.
        account.aws.answer(QStringLiteral("rds-stop-db-cluster"), {}, 254, message.toUtf8());
        RDSProvider provider(account.context());
        try {
            test::awaitTask(provider.perform(
                ResourceAction::stop, database("orders-db-instance-1", QStringLiteral("orders-db")),
                {}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            // The CLIError carries the tool's stderr unchanged as its description.
            QCOMPARE(error.description(), message);
        }
        // The log entry keeps the failing exit code.
        QCOMPARE(account.entries.first().exitCode, 254);
    }

    void tagsComeFromTheListing() {
        const auto tagged = JSON::decode<RDSProvider::DBInstance>(QByteArray(R"({
            "DBInstanceIdentifier": "orders", "DBInstanceStatus": "available",
            "TagList": [{"Key": "env", "Value": "prod"}, {"Key": "", "Value": ""}]})"));
        // Every TagList entry is kept in order, even one with an empty key and value.
        QCOMPARE(RDSProvider::resource(tagged).tags,
                 (QList<Resource::Tag>{{QStringLiteral("env"), QStringLiteral("prod")},
                                       {QString(), QString()}}));
        const auto untagged = JSON::decode<RDSProvider::DBInstance>(
            QByteArray(R"({"DBInstanceIdentifier": "orders", "DBInstanceStatus": "available"})"));
        // A missing TagList gives no tags.
        QVERIFY(RDSProvider::resource(untagged).tags.isEmpty());
    }
};

// Runs the test slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestRDS)
#include "tst_rds.moc"
