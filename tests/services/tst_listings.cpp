// The read-only services: load balancers, Lambda functions and S3 buckets.
#include "core/Error.h"
#include "services/ELB.h"
#include "services/Lambda.h"
#include "services/ProviderHarness.h"
#include "services/S3.h"
#include "support/AwaitTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using test::withAccount;

// Registers ServiceKind as a metatype so that addColumn and QFETCH can carry it in data rows.
Q_DECLARE_METATYPE(ServiceKind)

namespace {

// Collects row names in row order, so that a single comparison checks ordering.
QStringList names(const QList<Resource>& rows) {
    QStringList names;
    for (const Resource& row : rows)
        names << row.name;
    return names;
}

} // namespace

class TestListings final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Status is running only for the exact code "active" and failed only for "failed"; every other
    // code, and a missing or null State, is transitioning. The status text is the code as given,
    // or "unknown" without one. The detail is Type and Scheme joined by a dot, with missing pieces
    // dropped.
    void loadBalancerMapping_data() {
        QTest::addColumn<QByteArray>("loadBalancer");
        QTest::addColumn<ResourceStatus>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("detail");
        // The fragment is spliced right after LoadBalancerName, so it must start with a comma.
        const auto json = [](const char* extra) {
            return QStringLiteral(
                       R"({"LoadBalancerArn": "arn:aws:elasticloadbalancing:us-west-2:123456789012:loadbalancer/app/my-load-balancer/50dc6c495c0c9188",
                "LoadBalancerName": "my-load-balancer"%1})")
                .arg(QString::fromUtf8(extra))
                .toUtf8();
        };
        QTest::newRow("active") << json(R"(, "Type": "application", "Scheme": "internet-facing",
                       "State": {"Code": "active"})")
                                << ResourceStatus::running << QStringLiteral("active")
                                << QStringLiteral("application \u00B7 internet-facing");
        // The State Reason appears in neither the status text nor the detail.
        QTest::newRow("failed") << json(R"(, "Type": "network", "Scheme": "internal",
                                           "State": {"Code": "failed", "Reason": "no subnets"})")
                                << ResourceStatus::failed << QStringLiteral("failed")
                                << QStringLiteral("network \u00B7 internal");
        QTest::newRow("impaired") << json(R"(, "Type": "application", "Scheme": "internal",
                                             "State": {"Code": "active_impaired"})")
                                  << ResourceStatus::transitioning
                                  << QStringLiteral("active_impaired")
                                  << QStringLiteral("application \u00B7 internal");
        QTest::newRow("provisioning")
            << json(R"(, "Type": "network", "State": {"Code": "provisioning"})")
            << ResourceStatus::transitioning << QStringLiteral("provisioning")
            << QStringLiteral("network");
        QTest::newRow("gateway without a scheme")
            << json(R"(, "Type": "gateway", "State": {"Code": "active"})")
            << ResourceStatus::running << QStringLiteral("active") << QStringLiteral("gateway");
        QTest::newRow("no state") << json(R"(, "Scheme": "internal")")
                                  << ResourceStatus::transitioning << QStringLiteral("unknown")
                                  << QStringLiteral("internal");
        // A null State counts the same as a missing one. With no Type and no Scheme, the detail is
        // empty.
        QTest::newRow("null state, no type or scheme")
            << json(R"(, "State": null)") << ResourceStatus::transitioning
            << QStringLiteral("unknown") << QString();
        // "Active" is not "active", so the status is transitioning, and the text keeps the capital
        // letter.
        QTest::newRow("codes are exact text")
            << json(R"(, "State": {"Code": "Active"})") << ResourceStatus::transitioning
            << QStringLiteral("Active") << QString();
    }
    // Load balancers map to rows with no actions and no scope, so nothing can be performed on
    // them.
    void loadBalancerMapping() {
        QFETCH(QByteArray, loadBalancer);
        QFETCH(ResourceStatus, status);
        QFETCH(QString, statusText);
        QFETCH(QString, detail);
        const Resource row = test::mapped<ELBProvider, ELBProvider::LoadBalancer>(loadBalancer);
        QVERIFY(row.id.startsWith(u"arn:aws:elasticloadbalancing:"));
        QCOMPARE(row.name, QStringLiteral("my-load-balancer"));
        QCOMPARE(row.status, status);
        QCOMPARE(row.statusText, statusText);
        QCOMPARE(row.detail, detail);
        QVERIFY(row.actions.isEmpty());
        QVERIFY(!row.scope);
    }

    // Load balancers keep the order of the tool's answer and are not sorted.
    void listsLoadBalancersInTheToolsOrder() {
        test::Account account;
        account.answerFixture(QStringLiteral("elbv2-describe-load-balancers"),
                              QStringLiteral("elb/describe-load-balancers.json"));
        auto provider = makeProvider(ServiceKind::elb, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        // Only the first call is pinned, because the tag runs follow it.
        QCOMPARE(account.aws.calls().first(),
                 withAccount({QStringLiteral("elbv2"), QStringLiteral("describe-load-balancers")}));
        QCOMPARE(names(rows), (QStringList{QStringLiteral("my-load-balancer"),
                                           QStringLiteral("my-network-load-balancer"),
                                           QStringLiteral("my-gateway-load-balancer"),
                                           QStringLiteral("my-internal-alb")}));
        QCOMPARE(rows[2].detail, QStringLiteral("gateway"));
        QCOMPARE(rows[3].statusText, QStringLiteral("unknown"));
    }

    void loadBalancerTagsComeInRunsOfTwenty() {
        test::Account account;
        QJsonArray balancers;
        // Builds 45 minimal balancers, "arn:lb/0" to "arn:lb/44", so the tags have to be split
        // across runs.
        for (int i = 0; i < 45; ++i)
            balancers.append(QJsonObject{{u"LoadBalancerArn"_s, u"arn:lb/%1"_s.arg(i)},
                                         {u"LoadBalancerName"_s, u"lb-%1"_s.arg(i)}});
        account.aws.answer(u"elbv2-describe-load-balancers"_s,
                           QJsonDocument(QJsonObject{{u"LoadBalancers"_s, balancers}}).toJson());
        // One answer for every run: it names load balancers of the first and the last run.
        account.aws.answer(u"elbv2-describe-tags"_s, R"({"TagDescriptions": [
            {"ResourceArn": "arn:lb/3", "Tags": [{"Key": "env", "Value": "prod"}]},
            {"ResourceArn": "arn:lb/44", "Tags": [{"Key": "", "Value": "東京"}]},
            {"ResourceArn": "arn:lb/unknown", "Tags": [{"Key": "x", "Value": "y"}]}]})");
        auto provider = makeProvider(ServiceKind::elb, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));

        // Counts the ARNs in each describe-tags run as the arguments between "--resource-arns" and
        // "--profile". For example, with "--resource-arns" at index 2 and "--profile" at 23, the
        // count is 23 - 2 - 1 = 20.
        QList<qsizetype> asked;
        for (const QStringList& call : account.aws.calls())
            if (call.value(1) == u"describe-tags"_s)
                asked << call.indexOf(u"--profile"_s) - call.indexOf(u"--resource-arns"_s) - 1;
        // 45 ARNs in runs of at most twenty give 20, 20 and 5.
        QCOMPARE(asked, (QList<qsizetype>{20, 20, 5}));
        QCOMPARE(rows.size(), 45);
        QCOMPARE(rows[3].tags, (QList<Resource::Tag>{{u"env"_s, u"prod"_s}}));
        // arn:lb/44 is in the last run and still gets its tag. An empty key stays empty, and the
        // non-ASCII value survives unchanged.
        QCOMPARE(rows[44].tags, (QList<Resource::Tag>{{QString(), u"東京"_s}}));
        QVERIFY(rows[0].tags.isEmpty());
    }

    // Tags are optional: a describe-tags run refused with exit code 254 does not fail the listing,
    // and every row is left untagged.
    void aRefusedTagsRunKeepsTheLoadBalancers() {
        test::Account account;
        account.answerFixture(u"elbv2-describe-load-balancers"_s,
                              u"elb/describe-load-balancers.json"_s);
        account.aws.answer(u"elbv2-describe-tags"_s, {}, 254,
                           "An error occurred (AccessDenied) when calling the DescribeTags "
                           "operation: not authorized\n");
        auto provider = makeProvider(ServiceKind::elb, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        QCOMPARE(rows.size(), 4);
        QVERIFY(std::ranges::all_of(rows, [](const Resource& row) { return row.tags.isEmpty(); }));
    }

    // With no load balancers the provider makes no describe-tags run at all.
    void noLoadBalancersAskNoTags() {
        test::Account account;
        account.aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers": []})");
        auto provider = makeProvider(ServiceKind::elb, account.context());
        QVERIFY(test::awaitTask(provider->list({})).isEmpty());
        QCOMPARE(account.aws.calls().size(), 1);
    }

    // Lambda tags come from a single tagging-API run filtered to lambda:function. They are matched
    // to functions by the name in the ARN, so the qualified "ingest:live" ARN still tags "ingest",
    // and "gone" matches nothing.
    void functionTagsComeFromOneTaggingRun() {
        test::Account account;
        account.aws.answer(u"lambda-list-functions"_s, R"({"Functions": [
            {"FunctionName": "resize"}, {"FunctionName": "ingest"}, {"FunctionName": "bare"}]})");
        account.aws.answer(u"resourcegroupstaggingapi-get-resources"_s,
                           R"({"ResourceTagMappingList": [
            {"ResourceARN": "arn:aws:lambda:eu-west-1:1:function:resize",
             "Tags": [{"Key": "team", "Value": "media"}]},
            {"ResourceARN": "arn:aws:lambda:eu-west-1:1:function:ingest:live",
             "Tags": [{"Key": "env", "Value": ""}]},
            {"ResourceARN": "arn:aws:lambda:eu-west-1:1:function:gone",
             "Tags": [{"Key": "x", "Value": "y"}]}]})");
        auto provider = makeProvider(ServiceKind::lambda, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        QCOMPARE(account.aws.calls(),
                 (QList<QStringList>{
                     withAccount({u"lambda"_s, u"list-functions"_s}),
                     withAccount({u"resourcegroupstaggingapi"_s, u"get-resources"_s,
                                  u"--resource-type-filters"_s, u"lambda:function"_s})}));
        QCOMPARE(names(rows), (QStringList{u"bare"_s, u"ingest"_s, u"resize"_s}));
        QVERIFY(rows[0].tags.isEmpty());
        QCOMPARE(rows[1].tags, (QList<Resource::Tag>{{u"env"_s, QString()}}));
        QCOMPARE(rows[2].tags, (QList<Resource::Tag>{{u"team"_s, u"media"_s}}));
    }

    // As with load balancers, a refused tagging run leaves the function rows in place, just
    // untagged.
    void aRefusedTaggingRunKeepsTheFunctions() {
        test::Account account;
        account.answerFixture(u"lambda-list-functions"_s, u"lambda/list-functions.json"_s);
        account.aws.answer(u"resourcegroupstaggingapi-get-resources"_s, {}, 254,
                           "An error occurred (AccessDeniedException) when calling the "
                           "GetResources operation: not authorized\n");
        auto provider = makeProvider(ServiceKind::lambda, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        QVERIFY(!rows.isEmpty());
        QVERIFY(std::ranges::all_of(rows, [](const Resource& row) { return row.tags.isEmpty(); }));
    }

    // The detail is the runtime and "<MemorySize> MB" joined by a dot, with either piece dropped
    // when absent. LastModified and PackageType are not shown.
    void functionMapping_data() {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("detail");
        QTest::newRow("runtime and memory")
            << QByteArray(R"({"FunctionName": "fn", "Runtime": "nodejs20.x", "MemorySize": 128,
                "LastModified": "2019-09-23T18:32:33.857+0000"})")
            << QStringLiteral("nodejs20.x \u00B7 128 MB");
        QTest::newRow("container image")
            << QByteArray(R"({"FunctionName": "fn", "PackageType": "Image", "MemorySize": 512})")
            << QStringLiteral("512 MB");
        QTest::newRow("runtime only")
            << QByteArray(R"({"FunctionName": "fn", "Runtime": "python3.12"})")
            << QStringLiteral("python3.12");
        QTest::newRow("neither") << QByteArray(R"({"FunctionName": "fn"})") << QString();
        // The memory size is printed as a plain integer in MB, with no unit conversion and no
        // digit grouping.
        QTest::newRow("large memory")
            << QByteArray(R"({"FunctionName": "fn", "MemorySize": 10240})")
            << QStringLiteral("10240 MB");
    }
    // FunctionName serves as both id and name. Functions have a neutral status, the fixed text
    // "function", no actions and no scope.
    void functionMapping() {
        QFETCH(QByteArray, function);
        QFETCH(QString, detail);
        const Resource row = test::mapped<LambdaProvider, LambdaProvider::Function>(function);
        QCOMPARE(row.id, QStringLiteral("fn"));
        QCOMPARE(row.name, QStringLiteral("fn"));
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.status, ResourceStatus::neutral);
        QCOMPARE(row.statusText, QStringLiteral("function"));
        QVERIFY(row.actions.isEmpty());
        QVERIFY(!row.scope);
    }

    // The sort compares case-sensitively, so upper case comes first, and it is stable. The two
    // "Alpha" rows are told apart by their runtime, which ends up in the detail.
    void functionsSortByNameCaseSensitively() {
        LambdaProvider::Response response;
        for (const char* name : {"beta", "Alpha", "alpha", "Beta"})
            response.functions << LambdaProvider::Function{QString::fromUtf8(name), {}, {}, {}};
        // functions[1] is the first "Alpha". The second "Alpha" is appended last with the runtime
        // "second".
        response.functions[1].runtime = QStringLiteral("first");
        response.functions << LambdaProvider::Function{
            QStringLiteral("Alpha"), QStringLiteral("second"), {}, {}};
        // resources() is called statically on a hand-built response, so no run takes place.
        const QList<Resource> rows = LambdaProvider::resources(response);
        QCOMPARE(names(rows), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha"),
                                           QStringLiteral("Beta"), QStringLiteral("alpha"),
                                           QStringLiteral("beta")}));
        // Equal names keep the tool's order.
        QCOMPARE(rows[0].detail, QStringLiteral("first"));
        QCOMPARE(rows[1].detail, QStringLiteral("second"));
    }

    void listsFunctions() {
        test::Account account;
        account.answerFixture(QStringLiteral("lambda-list-functions"),
                              QStringLiteral("lambda/list-functions.json"));
        auto provider = makeProvider(ServiceKind::lambda, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        QCOMPARE(account.aws.calls().first(),
                 withAccount({QStringLiteral("lambda"), QStringLiteral("list-functions")}));
        QCOMPARE(names(rows),
                 (QStringList{QStringLiteral("Backfill"), QStringLiteral("helloworld"),
                              QStringLiteral("image-resizer"), QStringLiteral("my-function"),
                              QStringLiteral("my-python-function")}));
        // rows[2] is image-resizer, which has only a memory size.
        QCOMPARE(rows[2].detail, QStringLiteral("512 MB"));
        QCOMPARE(rows[4].detail, QStringLiteral("python3.7 \u00B7 128 MB"));
    }

    // The detail is "created " followed by the first ten characters of CreationDate, or the whole
    // value when it is shorter. A missing date gives an empty detail.
    void bucketMapping_data() {
        QTest::addColumn<QByteArray>("bucket");
        QTest::addColumn<QString>("detail");
        QTest::newRow("timestamp")
            << QByteArray(R"({"Name": "b", "CreationDate": "2023-04-05T10:11:12+00:00"})")
            << QStringLiteral("created 2023-04-05");
        QTest::newRow("date only") << QByteArray(R"({"Name": "b", "CreationDate": "2023-04-05"})")
                                   << QStringLiteral("created 2023-04-05");
        QTest::newRow("shorter than a date is used whole")
            << QByteArray(R"({"Name": "b", "CreationDate": "2023-04"})")
            << QStringLiteral("created 2023-04");
        QTest::newRow("no creation date") << QByteArray(R"({"Name": "b"})") << QString();
    }
    // Buckets map like functions: the name as id and name, a neutral status, the text "bucket", no
    // actions and no scope.
    void bucketMapping() {
        QFETCH(QByteArray, bucket);
        QFETCH(QString, detail);
        const Resource row = test::mapped<S3Provider, S3Provider::Bucket>(bucket);
        QCOMPARE(row.id, QStringLiteral("b"));
        QCOMPARE(row.name, QStringLiteral("b"));
        QCOMPARE(row.detail, detail);
        QCOMPARE(row.status, ResourceStatus::neutral);
        QCOMPARE(row.statusText, QStringLiteral("bucket"));
        QVERIFY(row.actions.isEmpty());
        QVERIFY(!row.scope);
    }

    // Buckets keep the tool's order. A missing Buckets key gives an empty list rather than a
    // decoding error.
    void bucketListings_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("in the tool's order")
            << test::fixture(QStringLiteral("s3/list-buckets.json"))
            << QStringList{QStringLiteral("my-bucket"), QStringLiteral("amzn-s3-demo-bucket"),
                           QStringLiteral("my-logs")};
        QTest::newRow("no bucket key")
            << test::fixture(QStringLiteral("s3/list-buckets-none.json")) << QStringList();
        QTest::newRow("empty list")
            << QByteArray(R"({"Buckets": [], "Owner": {"ID": "7009"}})") << QStringList();
    }
    // Each case is a single list-buckets run with no follow-up, so both the fake and the history
    // hold exactly one entry.
    void bucketListings() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, names);
        test::Account account;
        account.aws.answer(QStringLiteral("s3api-list-buckets"), answer);
        auto provider = makeProvider(ServiceKind::s3, account.context());
        const QList<Resource> rows = test::awaitTask(provider->list({}));
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{
                     withAccount({QStringLiteral("s3api"), QStringLiteral("list-buckets")})});
        QCOMPARE(account.entries.size(), 1);
        // The qualifier is needed because the local QStringList called names hides the helper
        // function.
        QCOMPARE(::names(rows), names);
    }

    // Decoding errors name their JSON path: an array index in brackets, then the field after a
    // dot, ending in "missing" or a type mismatch.
    void undecodableAnswersFail_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("answerName");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("bucket without a name")
            << ServiceKind::s3 << QStringLiteral("s3api-list-buckets")
            << test::fixture(QStringLiteral("s3/list-buckets-unnamed.json"))
            << QStringLiteral("Buckets[1]: missing \"Name\"");
        QTest::newRow("function without a name")
            << ServiceKind::lambda << QStringLiteral("lambda-list-functions")
            << QByteArray(R"({"Functions": [{"Runtime": "python3.7"}]})")
            << QStringLiteral("Functions[0]: missing \"FunctionName\"");
        QTest::newRow("memory size as text")
            << ServiceKind::lambda << QStringLiteral("lambda-list-functions")
            << QByteArray(R"({"Functions": [{"FunctionName": "fn", "MemorySize": "128"}]})")
            << QStringLiteral("Functions[0].MemorySize: expected a number");
        // Unlike Buckets for S3, a missing top-level Functions key is an error.
        QTest::newRow("no function list")
            << ServiceKind::lambda << QStringLiteral("lambda-list-functions")
            << QByteArray(R"({"NextMarker": "x"})") << QStringLiteral("missing \"Functions\"");
        // A State without Code fails, whereas a State that is absent or null maps to "unknown".
        QTest::newRow("state without a code")
            << ServiceKind::elb << QStringLiteral("elbv2-describe-load-balancers")
            << QByteArray(R"({"LoadBalancers": [{"LoadBalancerArn": "arn",
                "LoadBalancerName": "lb", "State": {"Reason": "x"}}]})")
            << QStringLiteral("LoadBalancers[0].State: missing \"Code\"");
    }
    // A failed decode throws DecodingError. The only history entry is the run, which exited 0, so
    // no tag run follows a failed decode.
    void undecodableAnswersFail() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, answerName);
        QFETCH(QByteArray, answer);
        QFETCH(QString, description);
        test::Account account;
        account.aws.answer(answerName, answer);
        auto provider = makeProvider(kind, account.context());
        try {
            test::awaitTask(provider->list({}));
            QFAIL("expected the listing to fail");
        } catch (const DecodingError& error) {
            QCOMPARE(error.description(), description);
        }
        QCOMPARE(account.entries.size(), 1);
        QCOMPARE(account.entries.first().exitCode, 0);
    }

    void toolFailuresCarryTheToolsMessage_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("answerName");
        QTest::newRow("load balancers")
            << ServiceKind::elb << QStringLiteral("elbv2-describe-load-balancers");
        QTest::newRow("functions")
            << ServiceKind::lambda << QStringLiteral("lambda-list-functions");
        QTest::newRow("buckets") << ServiceKind::s3 << QStringLiteral("s3api-list-buckets");
    }
    // Exit code 255 with stderr wrapped in newlines. The CLIError description comes back trimmed
    // on both ends.
    void toolFailuresCarryTheToolsMessage() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, answerName);
        test::Account account;
        account.aws.answer(answerName, {}, 255, "\nThe config profile (dev) could not be found\n");
        auto provider = makeProvider(kind, account.context());
        try {
            test::awaitTask(provider->list({}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            QCOMPARE(error.description(),
                     QStringLiteral("The config profile (dev) could not be found"));
        }
        QCOMPARE(account.entries.first().exitCode, 255);
    }

    // One row per read-only kind, named by rawValue.
    void actionsRunNothing_data() {
        QTest::addColumn<ServiceKind>("kind");
        for (const ServiceKind kind : {ServiceKind::elb, ServiceKind::lambda, ServiceKind::s3})
            QTest::newRow(qPrintable(rawValue(kind))) << kind;
    }
    // Every action is accepted by these providers and completes without running anything or
    // writing history.
    void actionsRunNothing() {
        QFETCH(ServiceKind, kind);
        test::Account account;
        auto provider = makeProvider(kind, account.context());
        Resource row;
        row.id = row.name = QStringLiteral("anything");
        for (const ResourceAction action : allResourceActions)
            test::awaitTask(provider->perform(action, row, {}));
        QVERIFY(account.aws.calls().isEmpty());
        QVERIFY(account.entries.isEmpty());
    }
};

// Runs the test object under a console application, with no GUI.
QTEST_GUILESS_MAIN(TestListings)
#include "tst_listings.moc"
