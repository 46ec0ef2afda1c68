/*
 * Qt tests for the shared resource model. They cover the mappings between service kinds, groups
 * and actions and their raw strings, titles and symbols. They check how a Resource words its
 * prompt and chooses how much confirmation an action needs, how equality and hashing cover every
 * field, how detailLine joins its parts, and which adapter makeProvider builds for each kind.
 * Three fixtures feed the rows: a plain instance, an Aurora cluster member copied from it, and an
 * ECS service copied from it, so a case can differ in the scope alone. Most slots are data-driven,
 * with each _data slot supplying the rows for the slot of the same name.
 */
#include "core/Resource.h"
#include "services/EC2.h"
#include "services/ECS.h"
#include "services/ELB.h"
#include "services/Lambda.h"
#include "services/ProviderHarness.h"
#include "services/RDS.h"
#include "services/ResourceProviders.h"
#include "services/S3.h"

#include <QSet>
#include <QTest>

// These declarations let QTest store the enum, optional and Confirmation types in data columns.
Q_DECLARE_METATYPE(ServiceKind)
Q_DECLARE_METATYPE(ServiceGroup)
Q_DECLARE_METATYPE(std::optional<ServiceKind>)
Q_DECLARE_METATYPE(Confirmation)

namespace {

// Baseline row: a running instance that offers stop and reboot, with no scope and no tags. The
// other fixtures start from a copy of it.
Resource web1() {
    return Resource{
        .id = QStringLiteral("i-0598c7d356eba48d7"),
        .name = QStringLiteral("web-1"),
        .detail = QStringLiteral("i-0598c7d356eba48d7 \u00B7 t3.micro"),
        .status = ResourceStatus::running,
        .statusText = QStringLiteral("running"),
        .actions = {ResourceAction::stop, ResourceAction::reboot},
        .scope = std::nullopt,
        .tags = {},
    };
}

// Same row with a new id and name and an Aurora cluster scope, so cases that name the cluster can
// be told apart from cases that name the member.
Resource auroraMember() {
    Resource member = web1();
    member.id = member.name = QStringLiteral("orders-db-instance-1");
    member.scope = Resource::Scope::auroraCluster(QStringLiteral("orders-db"));
    return member;
}

// Same row given an ECS cluster scope, so the tests can show that a scope alone does not make a
// row act like an Aurora member.
Resource ecsService() {
    Resource service = web1();
    service.id = QStringLiteral("arn:aws:ecs:us-west-2:123456789012:service/MyCluster/api");
    service.name = QStringLiteral("api");
    service.scope = Resource::Scope::ecsCluster(
        QStringLiteral("arn:aws:ecs:us-west-2:123456789012:cluster/MyCluster"));
    return service;
}

// The factory made a Provider holding the context it was given.
template <class Provider>
bool madeAs(ServiceKind kind) {
    // Profile and region are set to distinct values so they can be read back from the adapter; the
    // Runner is default-built because nothing is run.
    const AWSContext context{Runner{}, QStringLiteral("dev"), QStringLiteral("eu-west-1")};
    const std::unique_ptr<ResourceProvider> provider = makeProvider(kind, context);
    // dynamic_cast yields null when makeProvider built some other adapter type, so a wrong mapping
    // fails here.
    const auto* adapter = dynamic_cast<const Provider*>(provider.get());
    // Reading profile and region back through aws() shows the context reached the adapter, not
    // only that the type matched.
    return adapter && adapter->aws().profile == context.profile &&
           adapter->aws().region == context.region;
}

} // namespace

class TestResource final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceKinds_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<ServiceKind>>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<ServiceGroup>("group");
        // The raw text is both the row's name and the input to parse.
        const auto row = [](const char* raw, ServiceKind kind, const char* title,
                            ServiceGroup group) {
            QTest::newRow(raw) << QString::fromUtf8(raw) << std::optional(kind)
                               << QString::fromUtf8(title) << group;
        };
        row("ec2", ServiceKind::ec2, "EC2", ServiceGroup::compute);
        row("rds", ServiceKind::rds, "RDS", ServiceGroup::database);
        row("ecs", ServiceKind::ecs, "ECS", ServiceGroup::compute);
        row("elb", ServiceKind::elb, "Load balancers", ServiceGroup::compute);
        // Lambda is expected in the storage group, next to S3.
        row("lambda", ServiceKind::lambda, "Lambda", ServiceGroup::storage);
        row("s3", ServiceKind::s3, "S3", ServiceGroup::storage);
        // Parsing is case-sensitive, so "EC2" yields no kind. The empty title and default group
        // are never checked, because the slot returns before reaching them.
        QTest::newRow("capitals are another text")
            << QStringLiteral("EC2") << std::optional<ServiceKind>() << QString() << ServiceGroup{};
        QTest::newRow("empty") << QString() << std::optional<ServiceKind>() << QString()
                               << ServiceGroup{};
    }
    void serviceKinds() {
        QFETCH(QString, raw);
        QFETCH(std::optional<ServiceKind>, kind);
        QFETCH(QString, title);
        QFETCH(ServiceGroup, group);
        QCOMPARE(serviceKind(raw), kind);
        // Rows without a kind end here, since there is nothing to map back.
        if (!kind)
            return;
        // The raw value must round-trip to the exact text that was parsed.
        QCOMPARE(rawValue(*kind), raw);
        // The :: prefix reaches the free functions, which QFETCH's local variables of the same
        // names would otherwise hide.
        QCOMPARE(::title(*kind), title);
        QCOMPARE(::group(*kind), group);
    }

    void serviceGroups_data() {
        QTest::addColumn<ServiceGroup>("group");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QList<ServiceKind>>("kinds");
        // The expected kinds are compared as an ordered list, so each group's order of kinds is
        // fixed as well as its members.
        QTest::newRow("compute") << ServiceGroup::compute << QStringLiteral("compute")
                                 << QStringLiteral("Compute") << QStringLiteral("server.rack")
                                 << QList{ServiceKind::ec2, ServiceKind::ecs, ServiceKind::elb};
        QTest::newRow("database") << ServiceGroup::database << QStringLiteral("database")
                                  << QStringLiteral("Database")
                                  << QStringLiteral("cylinder.split.1x2")
                                  << QList{ServiceKind::rds};
        QTest::newRow("storage") << ServiceGroup::storage << QStringLiteral("storage")
                                 << QStringLiteral("Storage and functions")
                                 << QStringLiteral("archivebox")
                                 << QList{ServiceKind::s3, ServiceKind::lambda};
    }
    void serviceGroups() {
        QFETCH(ServiceGroup, group);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QList<ServiceKind>, kinds);
        QCOMPARE(rawValue(group), raw);
        QCOMPARE(serviceGroup(raw), std::optional(group));
        QCOMPARE(::title(group), title);
        QCOMPARE(::symbol(group), symbol);
        const auto listed = ::kinds(group);
        // kinds returns a range, which is copied into a QList so it can be compared with the
        // expected list in order.
        QCOMPARE(QList<ServiceKind>(listed.begin(), listed.end()), kinds);
    }

    // The popover walks groups to show kinds and asks kinds for their group: both must agree,
    // and every kind must be shown exactly once.
    void everyKindIsInItsOwnGroupOnce() {
        QList<ServiceKind> shown;
        // allServiceGroups is walked the same way the popover is, and each kind listed under a
        // group must report that group back.
        for (const ServiceGroup group : allServiceGroups) {
            for (const ServiceKind kind : kinds(group)) {
                QCOMPARE(::group(kind), group);
                shown << kind;
            }
        }
        // The count across groups must match allServiceKinds, and the set check below must not
        // shrink the list, so no kind is listed twice.
        QCOMPARE(shown.size(), qsizetype(allServiceKinds.size()));
        QCOMPARE(QSet<ServiceKind>(shown.begin(), shown.end()).size(), shown.size());
        // Group raw values are matched exactly, so the capitalised title does not parse.
        QCOMPARE(serviceGroup(u"Compute"), std::optional<ServiceGroup>());
    }

    void actions_data() {
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("verb");
        QTest::newRow("start") << ResourceAction::start << QStringLiteral("start")
                               << QStringLiteral("Start");
        QTest::newRow("stop") << ResourceAction::stop << QStringLiteral("stop")
                              << QStringLiteral("Stop");
        // reboot keeps "reboot" as its raw value but is shown to the user as "Restart".
        QTest::newRow("reboot is shown as Restart")
            << ResourceAction::reboot << QStringLiteral("reboot") << QStringLiteral("Restart");
    }
    void actions() {
        QFETCH(ResourceAction, action);
        QFETCH(QString, raw);
        QFETCH(QString, verb);
        QCOMPARE(rawValue(action), raw);
        QCOMPARE(resourceAction(raw), std::optional(action));
        QCOMPARE(::verb(action), verb);
        // Raw values are matched exactly; the capitalised verb is not one.
        QCOMPARE(resourceAction(verb), std::optional<ResourceAction>());
    }

    void prompt_data() {
        QTest::addColumn<Resource>("resource");
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("restart names the resource")
            << web1() << ResourceAction::reboot << QStringLiteral("Restart web-1?");
        QTest::newRow("stop names the resource")
            << web1() << ResourceAction::stop << QStringLiteral("Stop web-1?");
        // Start and stop of an Aurora member are expected to act on its cluster, so the prompt
        // names "orders-db" rather than the member.
        QTest::newRow("start of an Aurora member names the cluster")
            << auroraMember() << ResourceAction::start
            << QStringLiteral("Start cluster orders-db?");
        QTest::newRow("stop of an Aurora member names the cluster")
            << auroraMember() << ResourceAction::stop << QStringLiteral("Stop cluster orders-db?");
        // Restart still names the member itself.
        QTest::newRow("restart of an Aurora member names the member")
            << auroraMember() << ResourceAction::reboot
            << QStringLiteral("Restart orders-db-instance-1?");
        // The ECS scope holds a cluster ARN, but only an Aurora scope changes the wording, so the
        // service's own name appears.
        QTest::newRow("an ECS scope is no cluster to name")
            << ecsService() << ResourceAction::stop << QStringLiteral("Stop api?");
    }
    void prompt() {
        QFETCH(Resource, resource);
        QFETCH(ResourceAction, action);
        QFETCH(QString, prompt);
        QCOMPARE(resource.prompt(action), prompt);
    }

    void confirmation_data() {
        QTest::addColumn<Resource>("resource");
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<Confirmation>("confirmation");
        // Shorthand for a confirmation that requires the given name to be typed.
        const auto typeName = [](const char* name) {
            return Confirmation::typeName(QString::fromUtf8(name));
        };
        // Every start row expects none, whatever the kind or scope.
        QTest::newRow("start of an instance runs at once")
            << web1() << ResourceAction::start << ServiceKind::ec2 << Confirmation::none();
        QTest::newRow("start of an Aurora member runs at once")
            << auroraMember() << ResourceAction::start << ServiceKind::rds << Confirmation::none();
        // Stop and restart of instances and databases require a typed name, chosen by the same
        // rule as the prompt: the cluster for an Aurora stop, the member for a restart.
        QTest::newRow("stop of an instance asks for its name")
            << web1() << ResourceAction::stop << ServiceKind::ec2 << typeName("web-1");
        QTest::newRow("restart of an instance asks for its name")
            << web1() << ResourceAction::reboot << ServiceKind::ec2 << typeName("web-1");
        QTest::newRow("stop of an Aurora member asks for the cluster")
            << auroraMember() << ResourceAction::stop << ServiceKind::rds << typeName("orders-db");
        QTest::newRow("restart of an Aurora member asks for the member")
            << auroraMember() << ResourceAction::reboot << ServiceKind::rds
            << typeName("orders-db-instance-1");
        QTest::newRow("stop of a database asks for its name")
            << web1() << ResourceAction::stop << ServiceKind::rds << typeName("web-1");
        // For an ECS service, stop and restart need only one click.
        QTest::newRow("restart of an ECS service is one click")
            << ecsService() << ResourceAction::reboot << ServiceKind::ecs << Confirmation::click();
        QTest::newRow("stop of an ECS service is one click")
            << ecsService() << ResourceAction::stop << ServiceKind::ecs << Confirmation::click();
        QTest::newRow("start of an ECS service runs at once")
            << ecsService() << ResourceAction::start << ServiceKind::ecs << Confirmation::none();
        // The kind decides, not the row's shape.
        QTest::newRow("an Aurora-scoped row of another kind is one click")
            << auroraMember() << ResourceAction::stop << ServiceKind::lambda
            << Confirmation::click();
    }
    void confirmation() {
        QFETCH(Resource, resource);
        QFETCH(ResourceAction, action);
        QFETCH(ServiceKind, kind);
        QFETCH(Confirmation, confirmation);
        // The kind is passed in beside the resource, and as the last row shows, it outweighs the
        // resource's scope.
        QCOMPARE(resource.confirmation(action, kind), confirmation);
    }

    void confirmationAccepts_data() {
        QTest::addColumn<Confirmation>("confirmation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepts");
        // One typed-name confirmation is shared by the rows, so each row varies only the typed
        // text.
        const Confirmation name = Confirmation::typeName(QStringLiteral("orders-db"));
        QTest::newRow("exact name") << name << QStringLiteral("orders-db") << true;
        // Matching is exact: no trimming, no case folding and no prefix match.
        QTest::newRow("trailing blank") << name << QStringLiteral("orders-db ") << false;
        QTest::newRow("other case") << name << QStringLiteral("Orders-db") << false;
        QTest::newRow("prefix") << name << QStringLiteral("orders") << false;
        QTest::newRow("nothing typed") << name << QString() << false;
        // An empty expected name must not be satisfied by empty input, or an unnamed resource
        // would pass without being confirmed.
        QTest::newRow("an empty name never confirms")
            << Confirmation::typeName(QString()) << QString() << false;
        // Click and none accept anything, including nothing typed.
        QTest::newRow("click needs no text") << Confirmation::click() << QString() << true;
        QTest::newRow("none needs no text") << Confirmation::none() << QString() << true;
    }
    void confirmationAccepts() {
        QFETCH(Confirmation, confirmation);
        QFETCH(QString, typed);
        QFETCH(bool, accepts);
        QCOMPARE(confirmation.accepts(typed), accepts);
    }

    void equalityCoversEveryField_data() {
        QTest::addColumn<Resource>("resource");
        QTest::addColumn<Resource>("other");
        const Resource base = ecsService();
        // changed copies base and applies one edit, so each row differs from base in exactly one
        // field.
        const auto changed = [&base](auto change) {
            Resource other = base;
            change(other);
            return other;
        };
        QTest::newRow("id") << base << changed([](Resource& r) { r.id += u'x'; });
        QTest::newRow("name") << base
                              << changed([](Resource& r) { r.name = QStringLiteral("web"); });
        QTest::newRow("detail") << base << changed([](Resource& r) { r.detail.clear(); });
        QTest::newRow("status") << base
                                << changed([](Resource& r) { r.status = ResourceStatus::failed; });
        QTest::newRow("status text")
            << base << changed([](Resource& r) { r.statusText = QStringLiteral("Running"); });
        QTest::newRow("only the actions")
            << base << changed([](Resource& r) { r.actions = {ResourceAction::stop}; });
        // The same actions in another order must count as a different resource, so the list is
        // compared in order.
        QTest::newRow("action order") << base << changed([](Resource& r) {
            r.actions = {ResourceAction::reboot, ResourceAction::stop};
        });
        QTest::newRow("scope absent") << base << changed([](Resource& r) { r.scope.reset(); });
        QTest::newRow("scope value")
            << base << changed([](Resource& r) { r.scope->value += u'x'; });
        // The scope value is kept while its kind switches from ECS cluster to Aurora cluster, so
        // equality and hashing must include the scope's kind.
        QTest::newRow("only the scope kind") << base << changed([](Resource& r) {
            r.scope = Resource::Scope::auroraCluster(r.scope->value);
        });
    }
    void equalityCoversEveryField() {
        QFETCH(Resource, resource);
        QFETCH(Resource, other);
        const Resource copy = resource;
        QCOMPARE(copy, resource);
        // Hashes are taken with a fixed seed of 7, and equal resources must hash alike.
        QCOMPARE(qHash(copy, 7), qHash(resource, 7));
        QVERIFY(other != resource);
        // Each changed field must also change the hash, so no field is left out of qHash.
        QVERIFY(qHash(other, 7) != qHash(resource, 7));
        // resource and copy fold into one set entry and other stays apart, which gives 2.
        QCOMPARE((QSet<Resource>{resource, copy, other}.size()), 2);
    }

    void detailLine_data() {
        QTest::addColumn<std::optional<QString>>("first");
        QTest::addColumn<std::optional<QString>>("second");
        QTest::addColumn<std::optional<QString>>("third");
        QTest::addColumn<QString>("line");
        const std::optional<QString> none;
        // Wraps a C string in an optional to keep the rows short.
        const auto text = [](const char* s) { return std::optional(QString::fromUtf8(s)); };
        QTest::newRow("all present")
            << text("i-0abc12") << text("t3.micro") << text("54.210.1.9")
            << QStringLiteral("i-0abc12 \u00B7 t3.micro \u00B7 54.210.1.9");
        QTest::newRow("middle absent") << text("i-0abc12") << none << text("54.210.1.9")
                                       << QStringLiteral("i-0abc12 \u00B7 54.210.1.9");
        // An empty text counts as absent: no empty piece and no doubled separator.
        QTest::newRow("an empty text leaves no gap")
            << text("application") << text("") << text("internal")
            << QStringLiteral("application \u00B7 internal");
        // With nothing present, the expected line is empty.
        QTest::newRow("none present") << none << none << none << QString();
        QTest::newRow("one present") << none << none << text("512 MB") << QStringLiteral("512 MB");
    }
    void detailLine() {
        QFETCH(std::optional<QString>, first);
        QFETCH(std::optional<QString>, second);
        QFETCH(std::optional<QString>, third);
        QFETCH(QString, line);
        // The three parts go in as one braced list and are joined in order, with a middle dot
        // between the pieces that are present.
        QCOMPARE(::detailLine({first, second, third}), line);
    }

    void makeProviderPicksTheAdapterOfTheKind() {
        // Each kind must yield its own adapter class, and that adapter must carry the given
        // context.
        QVERIFY(madeAs<EC2Provider>(ServiceKind::ec2));
        QVERIFY(madeAs<RDSProvider>(ServiceKind::rds));
        QVERIFY(madeAs<ECSProvider>(ServiceKind::ecs));
        QVERIFY(madeAs<ELBProvider>(ServiceKind::elb));
        QVERIFY(madeAs<LambdaProvider>(ServiceKind::lambda));
        QVERIFY(madeAs<S3Provider>(ServiceKind::s3));
    }
};

QTEST_GUILESS_MAIN(TestResource)
#include "tst_resource.moc"
