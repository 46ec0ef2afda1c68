/*
 * Tests the ECS provider in two layers: the static mapping of a decoded service into a Resource
 * row, and the listing and action runs made through the fake aws tool held by test::Account. A
 * listing runs list-clusters, then for each cluster in turn list-services followed by
 * describe-services on slices of at most ten service ARNs, and the rows from all clusters are
 * sorted together by name. Every run is checked twice: in account.aws.calls(), the argument lists
 * the fake received, and in account.entries, the history entries. The tests also cover failures,
 * cancellation between runs and the provider being destroyed while a listing is still going.
 * Actions become a single update-service run whose cluster comes from the row's scope.
 */
#include "core/Error.h"
#include "services/ECS.h"
#include "services/ProviderHarness.h"
#include "support/AwaitTask.h"

#include <QTest>

using test::withAccount;

namespace {

// The expected call sequences below list clusterA before clusterB, so they rely on
// ecs/list-clusters.json naming them in that order.
const QString clusterA = QStringLiteral("arn:aws:ecs:us-west-2:123456789012:cluster/MyCluster");
const QString clusterB = QStringLiteral("arn:aws:ecs:us-west-2:123456789012:cluster/default");

// Builds the argument list expected for one list-services run. withAccount appends the account
// options, which the recorded command below shows ending in "--profile dev --region eu-west-1
// --output json".
QStringList listServices(const QString& cluster) {
    return withAccount({QStringLiteral("ecs"), QStringLiteral("list-services"),
                        QStringLiteral("--cluster"), cluster});
}

// Builds the argument list expected for one describe-services run. The service ARNs follow
// "--services" as separate arguments, and calls are compared as whole lists, so both order and
// slice content must match exactly.
QStringList describeServices(const QString& cluster, const QStringList& services) {
    return withAccount(QStringList{QStringLiteral("ecs"), QStringLiteral("describe-services"),
                                   QStringLiteral("--cluster"), cluster,
                                   QStringLiteral("--include"), QStringLiteral("TAGS"),
                                   QStringLiteral("--services")} +
                       services);
}

// Collects row names in row order, so that a single comparison checks the sort order.
QStringList names(const QList<Resource>& rows) {
    QStringList names;
    for (const Resource& row : rows)
        names << row.name;
    return names;
}

// Builds a minimal ACTIVE service with counts left at their defaults. For "api" on clusterB the
// ARN becomes ".../cluster/default/api", which keeps the two "api" services distinguishable by
// ARN.
ECSProvider::Service service(const char* name, const QString& cluster) {
    ECSProvider::Service service;
    service.serviceName = QString::fromUtf8(name);
    service.clusterArn = cluster;
    service.serviceArn = cluster + u'/' + service.serviceName;
    service.status = QStringLiteral("ACTIVE");
    return service;
}

// Builds a row for the action tests. The scope carries the cluster, because perform takes the
// --cluster value from there, and row.id is passed as --service.
Resource ecsService(QString cluster) {
    Resource row;
    row.id = QStringLiteral("arn:aws:ecs:us-west-2:123456789012:service/MyCluster/MyService");
    row.name = QStringLiteral("MyService");
    row.scope = Resource::Scope::ecsCluster(std::move(cluster));
    return row;
}

} // namespace

class TestECS final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a service answer and the mapping expected from it. Across the rows, status is
    // running only for exactly "ACTIVE" with desired equal to running and nothing pending. It is
    // stopped for "ACTIVE" with desired and running both zero. Every other case is transitioning.
    // Actions are start when desiredCount is zero and stop plus reboot otherwise, whatever the
    // status.
    void mapping_data() {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<ResourceStatus>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QList<ResourceAction>>("actions");
        QTest::addColumn<QString>("detail");
        const QList<ResourceAction> start{ResourceAction::start};
        const QList<ResourceAction> stopReboot{ResourceAction::stop, ResourceAction::reboot};
        // The extra fragment is spliced in raw after pendingCount, so it must begin with a comma,
        // as fargate does.
        const auto json = [](const char* status, int desired, int running, int pending,
                             const char* extra = "") {
            return QStringLiteral(
                       R"({"serviceArn": "arn:aws:ecs:us-west-2:123456789012:service/prod/api",
                "serviceName": "api", "clusterArn": "arn:aws:ecs:us-west-2:123456789012:cluster/prod",
                "status": "%1", "desiredCount": %2, "runningCount": %3, "pendingCount": %4%5})")
                .arg(QString::fromUtf8(status))
                .arg(desired)
                .arg(running)
                .arg(pending)
                .arg(QString::fromUtf8(extra))
                .toUtf8();
        };
        const char* fargate = R"(, "launchType": "FARGATE")";

        QTest::newRow("steady") << json("ACTIVE", 2, 2, 0, fargate) << ResourceStatus::running
                                << QStringLiteral("active") << stopReboot
                                << QStringLiteral("prod \u00B7 FARGATE \u00B7 2/2 running");
        QTest::newRow("scaled to zero")
            << json("ACTIVE", 0, 0, 0, fargate) << ResourceStatus::stopped
            << QStringLiteral("active") << start
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 0/0 running");
        // A pending task does not matter once desired and running are both zero: 0/0/1 still maps
        // to stopped.
        QTest::newRow("zero with a task still pending is stopped")
            << json("ACTIVE", 0, 0, 1, fargate) << ResourceStatus::stopped
            << QStringLiteral("active") << start
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 0/0 running");
        // The detail shows running before desired, so running 1 with desired 0 reads "1/0". The
        // action is start because desired is zero, although a task still runs.
        QTest::newRow("scaling in")
            << json("ACTIVE", 0, 1, 0, fargate) << ResourceStatus::transitioning
            << QStringLiteral("active") << start
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 1/0 running");
        QTest::newRow("scaling out")
            << json("ACTIVE", 3, 2, 1, fargate) << ResourceStatus::transitioning
            << QStringLiteral("active") << stopReboot
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 2/3 running");
        // Running equals desired here, but one pending task keeps the status transitioning.
        QTest::newRow("all running but one pending")
            << json("ACTIVE", 2, 2, 1, fargate) << ResourceStatus::transitioning
            << QStringLiteral("active") << stopReboot
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 2/2 running");
        QTest::newRow("draining") << json("DRAINING", 1, 1, 0, fargate)
                                  << ResourceStatus::transitioning << QStringLiteral("draining")
                                  << stopReboot
                                  << QStringLiteral("prod \u00B7 FARGATE \u00B7 1/1 running");
        // Only an ACTIVE status can be stopped. INACTIVE at zero counts is transitioning, yet its
        // action is still start.
        QTest::newRow("inactive at zero")
            << json("INACTIVE", 0, 0, 0, fargate) << ResourceStatus::transitioning
            << QStringLiteral("inactive") << start
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 0/0 running");
        // The status comparison is case-sensitive, so "Active" is not running. The status text is
        // lower-cased all the same.
        QTest::newRow("status is exact text")
            << json("Active", 1, 1, 0, fargate) << ResourceStatus::transitioning
            << QStringLiteral("active") << stopReboot
            << QStringLiteral("prod \u00B7 FARGATE \u00B7 1/1 running");
        // Without launchType the middle piece is dropped entirely, and the capacity-provider
        // strategy is not shown in its place.
        QTest::newRow("capacity-provider strategy, no launch type")
            << json("ACTIVE", 1, 1, 0,
                    R"(, "capacityProviderStrategy": [{"capacityProvider": "FARGATE_SPOT",
                       "weight": 1, "base": 0}])")
            << ResourceStatus::running << QStringLiteral("active") << stopReboot
            << QStringLiteral("prod \u00B7 1/1 running");
    }
    // test::mapped decodes the JSON and maps it. id comes from serviceArn, name from serviceName,
    // and the cluster scope from the full clusterArn rather than its short name.
    void mapping() {
        QFETCH(QByteArray, service);
        QFETCH(ResourceStatus, status);
        QFETCH(QString, statusText);
        QFETCH(QList<ResourceAction>, actions);
        QFETCH(QString, detail);
        const Resource row = test::mapped<ECSProvider, ECSProvider::Service>(service);
        QCOMPARE(row.id, QStringLiteral("arn:aws:ecs:us-west-2:123456789012:service/prod/api"));
        QCOMPARE(row.name, QStringLiteral("api"));
        QCOMPARE(row.status, status);
        QCOMPARE(row.statusText, statusText);
        QCOMPARE(row.actions, actions);
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.ecsCluster(),
                 std::optional(QStringLiteral("arn:aws:ecs:us-west-2:123456789012:cluster/prod")));
    }

    // Only the detail shows the short cluster name: the text after the last slash, or the whole
    // string when there is no slash.
    void clusterNameIsTheLastPieceOfTheArn_data() {
        QTest::addColumn<QString>("clusterArn");
        QTest::addColumn<QString>("detail");
        QTest::newRow("usual") << QStringLiteral("arn:aws:ecs:eu-west-1:1:cluster/prod")
                               << QStringLiteral("prod \u00B7 1/1 running");
        // The trailing slash leaves an empty last piece, which is skipped, so the name is still
        // "prod".
        QTest::newRow("trailing slash") << QStringLiteral("arn:aws:ecs:eu-west-1:1:cluster/prod/")
                                        << QStringLiteral("prod \u00B7 1/1 running");
        QTest::newRow("no slash") << QStringLiteral("prod")
                                  << QStringLiteral("prod \u00B7 1/1 running");
    }
    // The helper sets no launchType, so the detail has only two pieces. Setting both counts to 1
    // gives "1/1 running".
    void clusterNameIsTheLastPieceOfTheArn() {
        QFETCH(QString, clusterArn);
        QFETCH(QString, detail);
        ECSProvider::Service one = service("api", clusterArn);
        one.desiredCount = one.runningCount = 1;
        QCOMPARE(ECSProvider::resource(one).detail, detail);
    }

    // Upper case sorts first, and equal names keep the order their clusters were listed in.
    void sortsByNameAcrossClustersStably() {
        // Input order is api on clusterB, then worker, Web and api on clusterA. This checks
        // case-sensitive ordering and stability in one sort.
        const QList<Resource> rows = ECSProvider::resources({
            service("api", clusterB),
            service("worker", clusterA),
            service("Web", clusterA),
            service("api", clusterA),
        });
        QCOMPARE(names(rows), (QStringList{QStringLiteral("Web"), QStringLiteral("api"),
                                           QStringLiteral("api"), QStringLiteral("worker")}));
        // The two "api" rows keep their input order: the clusterB one came first and stays first.
        QCOMPARE(rows[1].ecsCluster(), std::optional(clusterB));
        QCOMPARE(rows[2].ecsCluster(), std::optional(clusterA));
    }

    // With an empty cluster list the provider stops after list-clusters and runs nothing else.
    void noClustersRunsOnlyTheClusterList() {
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters-empty.json"));
        auto provider = makeProvider(ServiceKind::ecs, account.context());
        // {} is a default stop token, which never requests a stop.
        QVERIFY(test::awaitTask(provider->list({})).isEmpty());
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{
                     withAccount({QStringLiteral("ecs"), QStringLiteral("list-clusters")})});
    }

    // The fake tool answers every cluster with the same service list, so each cluster's
    // services come back once per cluster; what matters here is the sequence of runs.
    void listsClustersOneAfterAnother() {
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters.json"));
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services.json"));
        account.answerFixture(QStringLiteral("ecs-describe-services"),
                              QStringLiteral("ecs/describe-services-mixed.json"));
        auto provider = makeProvider(ServiceKind::ecs, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));

        // Decodes the same fixture the fake returns, so the expected describe arguments follow
        // whatever ARNs the fixture holds.
        const QStringList services = JSON::decode<ECSProvider::ServiceList>(
                                         test::fixture(QStringLiteral("ecs/list-services.json")))
                                         .serviceArns;
        // The sequence shows that one cluster is finished, listed and then described, before the
        // next cluster's list-services starts.
        QCOMPARE(account.aws.calls(),
                 (QList<QStringList>{
                     withAccount({QStringLiteral("ecs"), QStringLiteral("list-clusters")}),
                     listServices(clusterA), describeServices(clusterA, services),
                     listServices(clusterB), describeServices(clusterB, services)}));
        // Every run is in the history, the direct describe runs included.
        QCOMPARE(account.entries.size(), 5);
        // entries[2] is clusterA's describe run. The command is "aws" followed by the arguments
        // joined by spaces, with the account options last.
        QCOMPARE(account.entries[2].command,
                 QString(u"aws ecs describe-services --cluster " + clusterA +
                         u" --include TAGS --services " + services.join(u' ') +
                         u" --profile dev --region eu-west-1 --output json"));
        QCOMPARE(account.entries[2].exitCode, 0);

        // There are four services per describe answer and two clusters, so eight rows. Duplicates
        // sit next to each other after the name sort.
        QCOMPARE(
            names(rows),
            (QStringList{QStringLiteral("MyService"), QStringLiteral("MyService"),
                         QStringLiteral("ecs-simple-service"), QStringLiteral("ecs-simple-service"),
                         QStringLiteral("legacy-api"), QStringLiteral("legacy-api"),
                         QStringLiteral("worker"), QStringLiteral("worker")}));
        // The first MyService row comes from the fixture's service with running 2 and desired 3,
        // so it is transitioning.
        const Resource& scaling = rows.first();
        QCOMPARE(scaling.status, ResourceStatus::transitioning);
        QCOMPARE(scaling.detail, QStringLiteral("MyCluster \u00B7 FARGATE \u00B7 2/3 running"));
        // rows[4] is the first legacy-api row. Its DRAINING status lower-cases to "draining", and
        // it offers only start.
        const Resource& draining = rows[4];
        QCOMPARE(draining.statusText, QStringLiteral("draining"));
        QCOMPARE(draining.actions, QList{ResourceAction::start});
    }

    void describesAtMostTenServicesPerRun() {
        test::Account account;
        // The clusters answer is written inline with clusterA only, so all describe runs below
        // belong to one cluster.
        account.aws.answer(QStringLiteral("ecs-list-clusters"),
                           "{\"clusterArns\": [\"" + clusterA.toUtf8() + "\"]}");
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services-23.json"));
        account.answerFixture(QStringLiteral("ecs-describe-services"),
                              QStringLiteral("ecs/describe-services-mixed.json"));
        ECSProvider provider(account.context());
        const QList<Resource> rows = test::awaitTask(provider.list({}));

        const QStringList arns = JSON::decode<ECSProvider::ServiceList>(
                                     test::fixture(QStringLiteral("ecs/list-services-23.json")))
                                     .serviceArns;
        QCOMPARE(arns.size(), 23);
        const QList<QStringList> calls = account.aws.calls();
        // The five calls are one list-clusters, one list-services and three describe runs for 23
        // ARNs in slices of 10, 10 and 3.
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[2], describeServices(clusterA, arns.mid(0, 10)));
        QCOMPARE(calls[3], describeServices(clusterA, arns.mid(10, 10)));
        // mid(20) with no length takes the remaining three ARNs, indices 20 to 22.
        QCOMPARE(calls[4], describeServices(clusterA, arns.mid(20)));
        // Each slice's answer is kept: three answers of four services.
        QCOMPARE(rows.size(), 12);
    }

    void emptyClusterIsNotDescribed() {
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters.json"));
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services-empty.json"));
        ECSProvider provider(account.context());
        // Calls services() directly, so no list-clusters run takes place. Since list-services
        // returns no ARNs, describe-services is never run.
        QVERIFY(test::awaitTask(provider.services(clusterA, {})).isEmpty());
        QCOMPARE(account.aws.calls(), QList<QStringList>{listServices(clusterA)});
    }

    // Each row names the fake answer that fails, its stdout, its exit code and the error
    // description expected. An empty description means only a JSON parse-error prefix is checked.
    void anyFailedRunFailsTheWholeListing_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("description");
        QTest::newRow("cluster list refused")
            << QStringLiteral("ecs-list-clusters") << QByteArray() << 254
            << QStringLiteral("An error occurred (AccessDeniedException)");
        QTest::newRow("service list refused")
            << QStringLiteral("ecs-list-services") << QByteArray() << 254
            << QStringLiteral("An error occurred (AccessDeniedException)");
        QTest::newRow("describe refused")
            << QStringLiteral("ecs-describe-services") << QByteArray() << 254
            << QStringLiteral("An error occurred (AccessDeniedException)");
        // Exit code 1 with empty stderr yields the generic description "aws failed".
        QTest::newRow("describe says nothing") << QStringLiteral("ecs-describe-services")
                                               << QByteArray() << 1 << QStringLiteral("aws failed");
        // Exit code 0 but a missing field gives a decoding error whose description carries the
        // JSON path, here services[0].
        QTest::newRow("describe answer lacks a count")
            << QStringLiteral("ecs-describe-services")
            << test::fixture(QStringLiteral("ecs/describe-services-missing-count.json")) << 0
            << QStringLiteral("services[0]: missing \"runningCount\"");
        QTest::newRow("service list is not JSON")
            << QStringLiteral("ecs-list-services") << QByteArray("{\"serviceArns\": [") << 0
            << QString();
    }
    void anyFailedRunFailsTheWholeListing() {
        QFETCH(QString, failing);
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QString, description);
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters.json"));
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services.json"));
        account.answerFixture(QStringLiteral("ecs-describe-services"),
                              QStringLiteral("ecs/describe-services-mixed.json"));
        // Only the 254 rows get stderr: the description plus a newline. The expected description
        // lacks that trailing newline.
        const QByteArray err = exitCode == 254 ? description.toUtf8() + "\n" : QByteArray();
        // This answer replaces the fixture registered above under the same name, so only that one
        // run fails.
        account.aws.answer(failing, out, exitCode, err);
        ECSProvider provider(account.context());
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
        // Nothing runs after the failure, and the failed run is in the history.
        const QString failedCommand =
            u"aws " + failing.section(u'-', 0, 0) + u' ' + failing.section(u'-', 1);
        QVERIFY(account.entries.last().command.startsWith(failedCommand));
        QCOMPARE(account.entries.last().exitCode, exitCode);
        // Equal counts mean the history holds no entry beyond the calls made, and with the last
        // entry being the failed run, nothing ran after it.
        QCOMPARE(account.aws.calls().size(), account.entries.size());
    }

    // A stop request between two runs keeps the next one from starting; the describe run that
    // never started is still recorded, as -1.
    void cancelledBeforeDescribeIsRecordedAsMinusOne() {
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters.json"));
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services.json"));
        std::stop_source stop;
        // afterRecord fires after each history entry is written. Requesting the stop right after
        // list-services is recorded puts the request between that run and the describe run.
        account.afterRecord = [&stop](const HistoryEntry& entry) {
            if (entry.command.startsWith(u"aws ecs list-services"))
                stop.request_stop();
        };
        ECSProvider provider(account.context());
        QVERIFY_THROWS_EXCEPTION(CancelledError, test::awaitTask(provider.list(stop.get_token())));
        // Only list-clusters and clusterA's list-services reach the fake tool.
        QCOMPARE(account.aws.calls().size(), 2);
        // The third entry is the describe run that was never started. Its exit code of -1 marks it
        // as cancelled.
        QCOMPARE(account.entries.size(), 3);
        QVERIFY(account.entries[2].command.startsWith(
            QString(u"aws ecs describe-services --cluster " + clusterA)));
        QCOMPARE(account.entries[2].exitCode, -1);
    }

    // Several runs in sequence, each after a suspension, with the provider gone after the first.
    void providerMayGoAwayWhileListing() {
        test::Account account;
        account.answerFixture(QStringLiteral("ecs-list-clusters"),
                              QStringLiteral("ecs/list-clusters.json"));
        account.answerFixture(QStringLiteral("ecs-list-services"),
                              QStringLiteral("ecs/list-services.json"));
        // describe-services gets an explicit answer with extra trailing arguments, empty stderr
        // and 0.1, in place of answerFixture.
        account.aws.answer(QStringLiteral("ecs-describe-services"),
                           test::fixture(QStringLiteral("ecs/describe-services-mixed.json")), 0, {},
                           0.1);
        auto provider = makeProvider(ServiceKind::ecs, account.context());
        // The task is created before the provider is released, and reset() then drops the
        // provider.
        auto listing = provider->list({});
        provider.reset();
        // The listing still completes: eight rows from two clusters and all five runs recorded.
        QCOMPARE(test::awaitTask(std::move(listing)).size(), 8);
        QCOMPARE(account.entries.size(), 5);
    }

    // start sets the desired count to 1 and stop sets it to 0. reboot keeps the count and forces a
    // new deployment.
    void actions_data() {
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QStringList>("change");
        QTest::newRow("start scales to one")
            << ResourceAction::start
            << QStringList{QStringLiteral("--desired-count"), QStringLiteral("1")};
        QTest::newRow("stop scales to zero")
            << ResourceAction::stop
            << QStringList{QStringLiteral("--desired-count"), QStringLiteral("0")};
        QTest::newRow("restart deploys afresh")
            << ResourceAction::reboot << QStringList{QStringLiteral("--force-new-deployment")};
    }
    // Each action is one update-service run. Its arguments are the cluster from the scope, the
    // service as the full row ARN, then the action's change.
    void actions() {
        QFETCH(ResourceAction, action);
        QFETCH(QStringList, change);
        test::Account account;
        auto provider = makeProvider(ServiceKind::ecs, account.context());
        const Resource row = ecsService(clusterA);
        test::awaitTask(provider->perform(action, row, {}));
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{withAccount(QStringList{QStringLiteral("ecs"),
                                                            QStringLiteral("update-service"),
                                                            QStringLiteral("--cluster"), clusterA,
                                                            QStringLiteral("--service"), row.id} +
                                                change)});
        QCOMPARE(account.entries.size(), 1);
    }

    // A scope of another kind, or none at all, throws CLIError before any run. So neither the fake
    // nor the history sees anything.
    void actionWithoutAClusterFailsAndRunsNothing() {
        test::Account account;
        ECSProvider provider(account.context());
        Resource row = ecsService(clusterA);
        row.scope = Resource::Scope::auroraCluster(QStringLiteral("orders-db"));
        QVERIFY_THROWS_EXCEPTION(CLIError,
                                 test::awaitTask(provider.perform(ResourceAction::stop, row, {})));
        row.scope.reset();
        QVERIFY_THROWS_EXCEPTION(
            CLIError, test::awaitTask(provider.perform(ResourceAction::reboot, row, {})));
        QVERIFY(account.aws.calls().isEmpty());
        QVERIFY(account.entries.isEmpty());
    }

    void rejectedActionFailsWithTheToolsMessage() {
        test::Account account;
        const QByteArray message = "An error occurred (ServiceNotActiveException) when calling "
                                   "the UpdateService operation: Service was not ACTIVE.";
        // Empty stdout, exit code 254 and the message plus a newline on stderr.
        account.aws.answer(QStringLiteral("ecs-update-service"), {}, 254, message + '\n');
        ECSProvider provider(account.context());
        try {
            test::awaitTask(provider.perform(ResourceAction::start, ecsService(clusterA), {}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            // The CLIError description is the tool's stderr without the trailing newline.
            QCOMPARE(error.description(), QString::fromUtf8(message));
        }
        QCOMPARE(account.entries.size(), 1);
        QCOMPARE(account.entries.first().exitCode, 254);
    }

    // Tags come from the describe answer, which the listing requests with "--include TAGS". They
    // keep their order, and an empty value compares equal to an empty QString.
    void tagsComeWithTheDescription() {
        const auto service = JSON::decode<ECSProvider::Service>(QByteArray(R"({
            "serviceArn": "arn:aws:ecs:eu-west-1:1:service/a/api", "serviceName": "api",
            "clusterArn": "arn:aws:ecs:eu-west-1:1:cluster/a", "status": "ACTIVE",
            "desiredCount": 1, "runningCount": 1, "pendingCount": 0,
            "tags": [{"key": "team", "value": "payments"}, {"key": "empty", "value": ""}]})"));
        QCOMPARE(ECSProvider::resource(service).tags,
                 (QList<Resource::Tag>{{QStringLiteral("team"), QStringLiteral("payments")},
                                       {QStringLiteral("empty"), QString()}}));
        // A service without a "tags" key still decodes and maps to no tags.
        const auto untagged = JSON::decode<ECSProvider::Service>(QByteArray(R"({
            "serviceArn": "s", "serviceName": "s", "clusterArn": "c", "status": "ACTIVE",
            "desiredCount": 1, "runningCount": 1, "pendingCount": 0})"));
        QVERIFY(ECSProvider::resource(untagged).tags.isEmpty());
    }
};

// Runs the test object under a console application, with no GUI.
QTEST_GUILESS_MAIN(TestECS)
#include "tst_ecs.moc"
