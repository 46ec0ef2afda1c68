/*
 * Drives the Overview (ResourcesView) end to end against a fake AWS command line. Each test tells
 * the fake what to answer for each "service-operation", builds a real AppState through the
 * Overview fixture and starts it. It then checks the widgets, the state and the calls the fake
 * recorded. The helpers in the anonymous namespace build describe-instances JSON, find child
 * widgets by kind and count recorded calls by service and operation. The fixture owns the state
 * and the view: start waits for the sign-in check, the first live loads and the costs, and its
 * destructor pumps events so that ended loads can release their waiting coroutines.
 */
#include "core/Formatting.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/CostPages.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/common/SectionErrorLine.h"
#include "views/common/StatusDot.h"
#include "views/overview/ActiveServicesSection.h"
#include "views/overview/GroupSectionView.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/ResourcesView.h"
#include "views/overview/SearchField.h"
#include "views/overview/SectionHeader.h"
#include "views/overview/ServiceCostRow.h"
#include "views/overview/SummaryStrip.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <unicode/locid.h>

#include <algorithm>
#include <memory>

// QTest data columns and QFETCH need these types registered with the meta-type system; without it
// the _data functions below would not compile.
Q_DECLARE_METATYPE(ServiceGroup)
Q_DECLARE_METATYPE(ResourceStatus)
Q_DECLARE_METATYPE(std::optional<int>)

using namespace Qt::StringLiterals;
using Typography::Tone;
using view::shows;
using view::visibleTexts;

namespace {

// A load that has just ended resumes whoever awaits it from the event loop; let that happen
// before the state goes, or the waiting coroutine is never freed.
void finishEndedLoads() {
    QCoreApplication::processEvents();
}

// Service names as they appear in cost page lines; the spend row shows them as its name. The EC2
// name is the one whose row takes its state from the EC2 listing, and the S3 name stands for a
// service with no live state.
const QString ec2Service = u"Amazon Elastic Compute Cloud - Compute"_s;
const QString s3Service = u"Amazon Simple Storage Service"_s;

// Mid-January 2026, so this month is January and last month December.
const QDateTime midJanuary = test::utc(2026, 1, 15, 10);

// Reads a file under SKYLET_FIXTURES. qFatal ends the whole run when the file is missing, so a
// test never goes on with empty data. Because signedIn calls this during static initialisation, a
// missing identity fixture stops the binary before any test runs.
QByteArray fixture(const QString& path) {
    QFile file(QStringLiteral(SKYLET_FIXTURES "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(path));
    return file.readAll();
}

// "ec2 describe-instances" for instances in the given states, named after their position.
QByteArray instances(const QStringList& states) {
    // Each state becomes one t3.micro instance whose id is its index padded to 17 digits, so index
    // 1 gives "i-00000000000000001". theKeyboardWalksTheMatchesAndActsOnThem looks for that id in
    // the start-instances call.
    QJsonArray list;
    for (qsizetype i = 0; i < states.size(); ++i)
        list.append(QJsonObject{
            {u"InstanceId"_s, u"i-%1"_s.arg(i, 17, 10, QLatin1Char('0'))},
            {u"InstanceType"_s, u"t3.micro"_s},
            {u"State"_s, QJsonObject{{u"Name"_s, states[i]}}},
        });
    // With no states the reply has no reservation at all, rather than one reservation with an
    // empty Instances array.
    const QJsonArray reservations =
        list.isEmpty() ? QJsonArray{} : QJsonArray{QJsonObject{{u"Instances"_s, list}}};
    return QJsonDocument(QJsonObject{{u"Reservations"_s, reservations}}).toJson();
}

// "ec2 describe-instances" for named instances, as (name, state) pairs.
QByteArray namedInstances(const QList<std::pair<QString, QString>>& named) {
    // Same id scheme as instances, plus a Name tag. The Name value is what rowName and currentName
    // later read as the row's display text. Even an empty input yields one reservation.
    QJsonArray list;
    for (qsizetype i = 0; i < named.size(); ++i)
        list.append(QJsonObject{
            {u"InstanceId"_s, u"i-%1"_s.arg(i, 17, 10, QLatin1Char('0'))},
            {u"InstanceType"_s, u"t3.micro"_s},
            {u"State"_s, QJsonObject{{u"Name"_s, named[i].second}}},
            {u"Tags"_s,
             QJsonArray{QJsonObject{{u"Key"_s, u"Name"_s}, {u"Value"_s, named[i].first}}}},
        });
    return QJsonDocument(
               QJsonObject{{u"Reservations"_s, QJsonArray{QJsonObject{{u"Instances"_s, list}}}}})
        .toJson();
}

// Three instances and one database, for the search.
void answerForSearch(const FakeAws& aws) {
    // The accent in Wéb-2 lets a search for "web" show that matching ignores accents and case. Two
    // running instances and one stopped instance give the status words something to separate.
    aws.answer(u"ec2-describe-instances"_s, namedInstances({{u"web-1"_s, u"running"_s},
                                                            {u"Wéb-2"_s, u"stopped"_s},
                                                            {u"db-proxy"_s, u"running"_s}}));
    // A single database whose engine, postgres, appears in no EC2 answer, so a search for it
    // matches only the database group.
    aws.answer(u"rds-describe-db-instances"_s,
               R"({"DBInstances":[{"DBInstanceIdentifier":"orders","DBInstanceStatus":"available",
                   "Engine":"postgres"}]})");
    // ECS and load balancers answer empty, so the compute group's count comes from EC2 alone.
    aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
    aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers":[]})");
}

// Returns the first list of the given kind, or nullptr. Callers use the result without checking,
// so each call assumes the kind has a list under the view.
ResourceListView* listOf(const ResourcesView& view, ServiceKind kind) {
    for (auto* list : view.findChildren<ResourceListView*>())
        if (list->kind() == kind)
            return list;
    return nullptr;
}

// Reads through the model the list shows. With a search active, row 0 is therefore the first
// match, not the first loaded resource.
QString rowName(const ResourceListView* list, int row) {
    return list->model()->index(row, 0).data(Qt::DisplayRole).toString();
}

// Display text of the list's current index, which keyboard navigation moves.
QString currentName(const ResourceListView* list) {
    return list->currentIndex().data(Qt::DisplayRole).toString();
}

// Used both as the stderr the fake prints and, after a "KIND: " prefix, as the text expected on an
// error line.
const QString denied = u"An error occurred (AccessDeniedException) when calling the "
                       "ListClusters operation: User is not authorized"_s;

// Answers for the four kinds the Overview loads by itself, each with nothing in it.
void answerEmpty(const FakeAws& aws) {
    // Zero instances: instances({}) yields an empty Reservations array.
    aws.answer(u"ec2-describe-instances"_s, instances({}));
    aws.answer(u"rds-describe-db-instances"_s, R"({"DBInstances":[]})");
    aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
    aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers":[]})");
}

// Stores every kind's raw value under "expandedSections" so every group starts open. Tests call it
// before building the Overview, which reads these settings.
void expandAll(const ViewHarness& harness) {
    QStringList all;
    for (const ServiceKind kind : allServiceKinds)
        all << rawValue(kind);
    harness.settings->setValue(u"expandedSections"_s, all);
}

qsizetype callsTo(const FakeAws& aws, const QString& service, const QString& operation) {
    // Counts recorded calls whose first two arguments are the service and the operation. For
    // example, {"ec2", "describe-instances", ...} matches ("ec2", "describe-instances"). mid(0, 2)
    // of a shorter call has fewer elements, so that call never matches.
    const QStringList wanted{service, operation};
    return std::ranges::count_if(aws.calls(),
                                 [&](const QStringList& call) { return call.mid(0, 2) == wanted; });
}

// The Overview at the size the popover gives it, over a real state in eu-west-1 whose clock
// stands at midJanuary.
struct Overview {
    // state is declared before view, so it is built first and outlives the view that refers to it.
    // tool defaults to the fake's executable; std::nullopt makes the state run as if no AWS CLI
    // were installed.
    explicit Overview(const ViewHarness& harness,
                      std::optional<QString> tool = FakeAws::executable())
        : state(std::make_unique<AppState>(clockAt(harness.services(std::move(tool)))))
        , view(*state) {
        // Showing the view matters: aHiddenOverviewLoadsWhenFirstShown shows that the Overview's
        // own loads wait until it is first shown.
        view.resize(400, 480);
        view.show();
    }
    Overview(const Overview&) = delete;
    Overview& operator=(const Overview&) = delete;
    // The destructor body runs before the members go, so events are pumped while both the view and
    // the state still exist; then the view is destroyed, then the state.
    ~Overview() { finishEndedLoads(); }

    // A fixed clock makes the current month January 2026 and the previous month December 2025.
    // That fixes which cost page period counts as "this month" in the spend tests.
    static AppState::Services clockAt(AppState::Services services) {
        services.now = [] { return midJanuary; };
        return services;
    }

    // Starts the app and waits for the sign-in check and, when signed in, the first loads.
    void start() const {
        // bootstrap starts the sign-in check; settle waits for the state to finish it.
        state->bootstrap();
        view::settle(*state);
        // When not signed in, nothing is loaded. Returning here avoids waiting out 20-second
        // timeouts that could only fail.
        if (!state->auth().is(AuthState::Kind::signedIn))
            return;
        // liveKinds are the kinds the Overview loads by itself. A failed load also ends with
        // loaded set, so this waits through errors too.
        for (const ServiceKind kind : ResourcesView::liveKinds)
            QTRY_VERIFY_WITH_TIMEOUT(state->section(kind).loaded, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingCosts(), 20000);
    }

    // nullptr when no section has that group. Tests use the result without checking.
    [[nodiscard]] GroupSectionView* group(ServiceGroup group) const {
        for (auto* section : view.findChildren<GroupSectionView*>())
            if (section->group() == group)
                return section;
        return nullptr;
    }
    [[nodiscard]] ActiveServicesSection* spend() const {
        return view.findChild<ActiveServicesSection*>();
    }
    [[nodiscard]] SummaryStrip* strip() const { return view.findChild<SummaryStrip*>(); }
    // Only visible rows are collected, so the list matches what the user sees rather than every
    // ServiceCostRow child.
    [[nodiscard]] QList<ServiceCostRow*> costRows() const {
        QList<ServiceCostRow*> rows;
        for (auto* row : view.findChildren<ServiceCostRow*>())
            if (row->isVisible())
                rows << row;
        return rows;
    }
    [[nodiscard]] QStringList visibleErrors() const {
        QStringList errors;
        for (const auto* line : view.findChildren<SectionErrorLine*>())
            if (line->isVisible())
                errors << line->text();
        return errors;
    }
    // Keeps findChildren order. headersToggleAndRefreshTheirGroup compares the result with an
    // ordered list, compute first and then the spend header.
    [[nodiscard]] QList<SectionHeader*> refreshable() const {
        QList<SectionHeader*> headers;
        for (auto* header : view.findChildren<SectionHeader*>())
            if (header->refreshButton()->isVisible())
                headers << header;
        return headers;
    }

    std::unique_ptr<AppState> state;
    ResourcesView view;
};

// Read during static initialisation, before QTEST_MAIN builds the application; fixture only needs
// QFile for this.
const QByteArray signedIn = fixture(u"get-caller-identity.json"_s);

} // namespace

class TestResourcesView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, so work a test left running does not spill into the next one.
    void cleanup() { test::drainRuns(); }

    // Fixes number and money formatting, so texts such as "2 of 3" and the formatted amounts
    // compare as written.
    void initTestCase() { view::readAsUSEnglish(); }

    // Notes when nothing can load

    void signedOutEveryGroupAsksForASignIn() {
        ViewHarness harness;
        expandAll(harness);
        // Exit code 255 with an expired-token message makes the identity check report signed out.
        harness.aws.answer(u"sts-get-caller-identity"_s, {}, 255, "Token has expired\n");
        Overview overview(harness);
        overview.start();

        // Without a signed-in account the summary strip stays hidden, because there are no counts
        // to show.
        QVERIFY(!overview.strip()->isVisible());
        for (const QString& text :
             {u"Sign in to load Compute"_s, u"Sign in to load Database"_s,
              u"Sign in to load Storage and functions"_s, u"Sign in to load services"_s})
            QVERIFY2(shows(&overview.view, text), qPrintable(text));
        QVERIFY(!shows(&overview.view, u"Nothing here"_s));
        QVERIFY(overview.refreshable().isEmpty());
        // A header count of nullopt means "unknown", which is not the same as 0; signed out, no
        // group has a count.
        for (const ServiceGroup group : allServiceGroups)
            QCOMPARE(overview.group(group)->header()->count(), std::nullopt);
        // Nothing is asked of an account that is not signed in.
        QCOMPARE(overview.state->sections().size(), 0);
        // The one call is the sign-in check itself.
        QCOMPARE(harness.aws.calls().size(), 1);
    }

    void withoutTheToolEveryGroupSaysSo() {
        ViewHarness harness;
        expandAll(harness);
        // With no tool there is nothing to run, so no call is recorded at all (checked below).
        Overview overview(harness, std::nullopt);
        overview.start();

        const QStringList texts = visibleTexts(&overview.view);
        // Three groups say the CLI is missing. The lambda below checks that no group asks for a
        // sign-in; only the spend section's "Sign in to load services" is allowed.
        QCOMPARE(texts.count(u"AWS CLI not found"_s), 3);
        QVERIFY(!std::ranges::any_of(texts, [](const QString& text) {
            return text.startsWith(u"Sign in to load "_s) && text != u"Sign in to load services"_s;
        }));
        QVERIFY(overview.refreshable().isEmpty());
        QVERIFY(harness.aws.calls().isEmpty());
    }

    void aLoadedGroupShowsItsCountNoteAndErrors_data() {
        QTest::addColumn<ServiceGroup>("group");
        // Holds several names separated by spaces; the test function splits them and gives each
        // name a failing answer.
        QTest::addColumn<QString>("failing"); // "service-operation" answered with an error
        QTest::addColumn<QByteArray>("ec2");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("nothingHere");
        QTest::addColumn<QStringList>("errors");

        QTest::newRow("compute, all empty")
            << ServiceGroup::compute << QString() << instances({}) << 0 << true << QStringList{};
        // A failed kind suppresses "Nothing here", although the count is still 0, because the
        // group cannot tell that it is really empty.
        QTest::newRow("compute, ECS failed")
            << ServiceGroup::compute << u"ecs-list-clusters"_s << instances({}) << 0 << false
            << QStringList{u"ECS: "_s + denied};
        // Errors are listed in the kinds' order within the group: EC2 before ECS.
        QTest::newRow("compute, EC2 and ECS failed")
            << ServiceGroup::compute << u"ec2-describe-instances ecs-list-clusters"_s
            << instances({}) << 0 << false << QStringList{u"EC2: "_s + denied, u"ECS: "_s + denied};
        QTest::newRow("compute, two instances")
            << ServiceGroup::compute << QString() << instances({u"running"_s, u"stopped"_s}) << 2
            << false << QStringList{};
        QTest::newRow("database, empty")
            << ServiceGroup::database << QString() << instances({}) << 0 << true << QStringList{};
        QTest::newRow("database, failed")
            << ServiceGroup::database << u"rds-describe-db-instances"_s << instances({}) << 0
            << false << QStringList{u"RDS: "_s + denied};
    }
    // For each case, checks the group's header count and its visible digit, the "Nothing here"
    // note, the visible error lines, and which resource lists take up room.
    void aLoadedGroupShowsItsCountNoteAndErrors() {
        QFETCH(ServiceGroup, group);
        QFETCH(QString, failing);
        QFETCH(QByteArray, ec2);
        QFETCH(int, count);
        QFETCH(bool, nothingHere);
        QFETCH(QStringList, errors);

        ViewHarness harness;
        expandAll(harness);
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        // Set after answerEmpty, so this is the EC2 answer the case means.
        harness.aws.answer(u"ec2-describe-instances"_s, ec2);
        for (const QString& name : failing.split(u' ', Qt::SkipEmptyParts))
            harness.aws.answer(name, {}, 254, "\n" + denied.toUtf8() + "\n");
        Overview overview(harness);
        overview.start();

        GroupSectionView* section = overview.group(group);
        QCOMPARE(section->header()->count(), count);
        // The count is also shown as plain text in the section, so "0" must be visible even when
        // the group is empty.
        QVERIFY(shows(section, QString::number(count)));
        QCOMPARE(shows(section, u"Nothing here"_s), nothingHere);
        QStringList shownErrors;
        for (const auto* line : section->findChildren<SectionErrorLine*>())
            if (line->isVisible())
                shownErrors << line->text();
        QCOMPARE(shownErrors, errors);
        // Only the kinds with rows give their list room.
        for (const auto* list : section->findChildren<ResourceListView*>())
            QCOMPARE(list->isVisible(), !overview.state->section(list->kind()).resources.isEmpty());
    }

    void theErrorLineIsOrangeSelectableAndKeepsToFourLines() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        // The denied message repeated 12 times and joined by spaces, far longer than four lines at
        // 400 pixels wide.
        const QString longError = QString(denied + u' ').repeated(12).trimmed();
        harness.aws.answer(u"ec2-describe-instances"_s, {}, 254, longError.toUtf8());
        Overview overview(harness);
        overview.start();

        const auto* line = overview.group(ServiceGroup::compute)->findChild<SectionErrorLine*>();
        QVERIFY(line->isVisible());
        // text() keeps the full message even though the label shows only part of it.
        QCOMPARE(line->text(), u"EC2: "_s + longError);
        const auto* label = line->findChild<ClampedLabel*>();
        QCOMPARE(label->palette().color(QPalette::WindowText), Typography::orange());
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Clamped to four lines: three line breaks, with the last line cut and ending in U+2026,
        // the horizontal ellipsis.
        QCOMPARE(label->text().count(u'\n'), 3);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
    }

    void storageCountWaitsForBothKindsAndNeverLoadsByItself() {
        ViewHarness harness;
        expandAll(harness);
        // Opened groups load after the sign-in; keep storage closed to see what the Overview
        // itself loads.
        harness.settings->setValue(u"expandedSections"_s, QStringList{u"ec2"_s, u"rds"_s});
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        harness.aws.answer(u"s3api-list-buckets"_s, fixture(u"s3/list-buckets.json"_s));
        harness.aws.answer(u"lambda-list-functions"_s, fixture(u"lambda/list-functions.json"_s));
        Overview overview(harness);
        overview.start();

        SectionHeader* storage = overview.group(ServiceGroup::storage)->header();
        // Storage has no count of its own until both of its kinds are loaded, and the Overview
        // loads neither by itself.
        QCOMPARE(storage->count(), std::nullopt);
        QCOMPARE(callsTo(harness.aws, u"s3api"_s, u"list-buckets"_s), 0);
        QCOMPARE(callsTo(harness.aws, u"lambda"_s, u"list-functions"_s), 0);
        // Each of the four kinds loaded exactly once, although EC2 also loads for being open.
        QCOMPARE(callsTo(harness.aws, u"ec2"_s, u"describe-instances"_s), 1);
        QCOMPARE(callsTo(harness.aws, u"rds"_s, u"describe-db-instances"_s), 1);
        QCOMPARE(callsTo(harness.aws, u"ecs"_s, u"list-clusters"_s), 1);
        QCOMPARE(callsTo(harness.aws, u"elbv2"_s, u"describe-load-balancers"_s), 1);

        // With only S3 loaded, the storage count stays unknown rather than showing a partial
        // number.
        overview.state->refresh(ServiceKind::s3);
        QTRY_VERIFY_WITH_TIMEOUT(overview.state->section(ServiceKind::s3).loaded, 20000);
        QCOMPARE(storage->count(), std::nullopt);

        overview.state->refresh(ServiceKind::lambda);
        QTRY_VERIFY_WITH_TIMEOUT(overview.state->section(ServiceKind::lambda).loaded, 20000);
        // Once both are loaded, the header shows their sum. The check above ensures the fixtures
        // give at least one row, so a count of 0 could not pass by accident.
        const auto loaded = overview.state->section(ServiceKind::s3).resources.size() +
                            overview.state->section(ServiceKind::lambda).resources.size();
        QVERIFY(loaded > 0);
        QCOMPARE(storage->count(), int(loaded));
    }

    void aSignInLoadsWhatIsMissingForTheNewKey() {
        ViewHarness harness;
        // The launch finds the account signed out, so the state loads nothing and records only the
        // identity call.
        harness.aws.answer(u"sts-get-caller-identity"_s, {}, 255, "Token has expired\n");
        answerEmpty(harness.aws);
        Overview overview(harness);
        overview.start();
        QCOMPARE(callsTo(harness.aws, u"ec2"_s, u"describe-instances"_s), 0);

        // The same fake now answers the identity check as signed in; checkAuth runs the check
        // again and starts the loads that are missing.
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        overview.state->checkAuth();
        for (const ServiceKind kind : ResourcesView::liveKinds)
            QTRY_VERIFY_WITH_TIMEOUT(overview.state->section(kind).loaded, 20000);
        QCOMPARE(callsTo(harness.aws, u"rds"_s, u"describe-db-instances"_s), 1);
        QVERIFY(shows(&overview.view, u"Nothing here"_s));

        // The same account signed in again has everything loaded: no second load.
        overview.state->checkAuth();
        // Three identity calls in all: the launch, the first re-check and this one.
        QTRY_VERIFY_WITH_TIMEOUT(callsTo(harness.aws, u"sts"_s, u"get-caller-identity"_s) == 3,
                                 20000);
        // settle plus one pass of the event loop gives any load the check might start time to
        // reach the fake before calls are counted.
        view::settle(*overview.state);
        QCoreApplication::processEvents();
        QCOMPARE(callsTo(harness.aws, u"rds"_s, u"describe-db-instances"_s), 1);
        // The open EC2 group reloads after every check, as it always does.
        QTRY_VERIFY_WITH_TIMEOUT(!overview.state->section(ServiceKind::ec2).isLoading, 20000);
    }

    void aHiddenOverviewLoadsWhenFirstShown() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        // Built without the Overview fixture, so the view is never shown and nothing pumps events
        // on destruction.
        const auto state = harness.makeState();
        ResourcesView hidden(*state);
        state->bootstrap();
        view::settle(*state);
        // EC2 loads without the view being shown, because its group is open and open groups load
        // after the sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(state->section(ServiceKind::ec2).loaded, 20000);
        QCoreApplication::processEvents();
        // RDS belongs to the Overview's own loads, which have not started while the view is
        // hidden.
        QCOMPARE(state->section(ServiceKind::rds).loaded, false);

        hidden.show();
        QTRY_VERIFY_WITH_TIMEOUT(state->section(ServiceKind::rds).loaded, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingCosts(), 20000);
        // Every live load must end before the test returns; otherwise a load could outlive the
        // state it reports to.
        for (const ServiceKind kind : ResourcesView::liveKinds)
            QTRY_VERIFY_WITH_TIMEOUT(!state->section(kind).isLoading, 20000);
        finishEndedLoads();
    }

    // Headers

    void headersToggleAndRefreshTheirGroup() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();

        SectionHeader* compute = overview.group(ServiceGroup::compute)->header();
        SectionHeader* database = overview.group(ServiceGroup::database)->header();
        // With no expandedSections setting, compute starts open and database closed.
        QVERIFY(compute->isExpanded());
        QVERIFY(!database->isExpanded());
        // Only open sections offer a refresh, named after what they refresh.
        QCOMPARE(overview.refreshable(),
                 (QList<SectionHeader*>{compute, overview.spend()->header()}));
        QCOMPARE(compute->refreshButton()->toolTip(), u"Refresh Compute"_s);
        QCOMPARE(overview.spend()->header()->refreshButton()->toolTip(),
                 u"Refresh Spend by service"_s);

        // The refresh hides its button while the group loads, so a second click cannot start an
        // overlapping reload.
        compute->refreshButton()->click();
        QVERIFY(compute->isLoading());
        QVERIFY(!compute->refreshButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!compute->isLoading(), 20000);
        // Refreshing compute reloads only its three kinds, EC2, ECS and load balancers (two calls
        // each), while RDS still has one call from the launch.
        QCOMPARE(callsTo(harness.aws, u"ec2"_s, u"describe-instances"_s), 2);
        QCOMPARE(callsTo(harness.aws, u"ecs"_s, u"list-clusters"_s), 2);
        QCOMPARE(callsTo(harness.aws, u"elbv2"_s, u"describe-load-balancers"_s), 2);
        QCOMPARE(callsTo(harness.aws, u"rds"_s, u"describe-db-instances"_s), 1);

        // The spend refresh asks again although the report is fresh.
        QCOMPARE(callsTo(harness.aws, u"ce"_s, u"get-cost-and-usage"_s), 1);
        overview.spend()->header()->refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(callsTo(harness.aws, u"ce"_s, u"get-cost-and-usage"_s) == 2,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!overview.state->isLoadingCosts(), 20000);

        // A click anywhere on the row opens or closes the group.
        QTest::mouseClick(database, Qt::LeftButton, {}, QPoint(database->width() / 2, 5));
        // The open state lives in AppState, and the header follows it.
        QVERIFY(overview.state->isExpanded(ServiceGroup::database));
        QVERIFY(database->isExpanded());
        QVERIFY(shows(overview.group(ServiceGroup::database), u"Nothing here"_s));
        // Closing compute hides its "Nothing here" note and its refresh button, because only open
        // sections offer a refresh.
        QTest::mouseClick(compute, Qt::LeftButton);
        QVERIFY(!overview.state->isExpanded(ServiceGroup::compute));
        QVERIFY(!shows(overview.group(ServiceGroup::compute), u"Nothing here"_s));
        QVERIFY(!compute->refreshButton()->isVisible());
    }

    // Summary strip

    void theStripCountsTheFourLiveKinds_data() {
        QTest::addColumn<QByteArray>("ec2");
        QTest::addColumn<int>("ec2Exit");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("secondary");

        // Counts come from a fixture with mixed states. "changing" appears because it is not zero,
        // and no label here is in the secondary tone.
        QTest::newRow("mixed, with changing")
            << fixture(u"ec2/describe-instances-mixed.json"_s) << 0
            << QStringList{u"1 running"_s, u"1 stopped"_s, u"1 failed"_s, u"2 changing"_s}
            << QStringList{};
        // All settled: the changing item is absent, and the zero "0 failed" is drawn in the
        // secondary tone.
        QTest::newRow("settled, none failed")
            << instances({u"running"_s, u"running"_s, u"stopped"_s}) << 0
            << QStringList{u"2 running"_s, u"1 stopped"_s, u"0 failed"_s}
            << QStringList{u"0 failed"_s};
        // EC2 fails with exit 254, yet the strip still shows its counts, all zero and all
        // secondary, because a failed load counts as loaded.
        QTest::newRow("a failed load still counts as loaded")
            << QByteArray() << 254 << QStringList{u"0 running"_s, u"0 stopped"_s, u"0 failed"_s}
            << QStringList{u"0 running"_s, u"0 stopped"_s, u"0 failed"_s};
    }
    void theStripCountsTheFourLiveKinds() {
        QFETCH(QByteArray, ec2);
        QFETCH(int, ec2Exit);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, secondary);

        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        // Exit code and stderr apply only when ec2Exit is non-zero; the "throttled" text never
        // appears in the strip.
        harness.aws.answer(u"ec2-describe-instances"_s, ec2, ec2Exit, "throttled\n");
        Overview overview(harness);
        overview.start();

        SummaryStrip* strip = overview.strip();
        QVERIFY(strip->isVisible());
        QStringList texts;
        // Visible labels are taken in child order, which must match the order of shown; each
        // label's colour is checked against the tone for its text.
        for (const auto* label : strip->findChildren<QLabel*>())
            if (label->isVisible()) {
                texts << label->text();
                const Tone tone =
                    secondary.contains(label->text()) ? Tone::secondary : Tone::primary;
                QCOMPARE(label->palette().color(QPalette::WindowText), Typography::textColor(tone));
            }
        QCOMPARE(texts, shown);
        // The accessible name is the shown texts joined with ", ", as in "2 running, 1 stopped, 0
        // failed".
        QCOMPARE(strip->accessibleName(), shown.join(u", "_s));
    }

    void theChangingItemLastsOnlyWhileSomethingChanges() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        harness.aws.answer(u"ec2-describe-instances"_s, instances({u"running"_s}));
        Overview overview(harness);
        overview.start();
        // With one running instance nothing changes, so there is no changing item at all, not even
        // one reading "0 changing".
        QVERIFY(!shows(overview.strip(), u"0 changing"_s));

        // Changes in other kinds count too.
        harness.aws.answer(u"rds-describe-db-instances"_s,
                           fixture(u"rds/describe-db-instances-mixed.json"_s));
        overview.state->refresh(ServiceKind::rds);
        QTRY_VERIFY_WITH_TIMEOUT(shows(overview.strip(), u"1 changing"_s), 20000);
        // The running count now includes the fixture's running databases along with the one EC2
        // instance.
        QVERIFY(shows(overview.strip(), u"4 running"_s));

        // With RDS empty again, only the EC2 instance is left: "1 running" and no changing item of
        // any count.
        harness.aws.answer(u"rds-describe-db-instances"_s, R"({"DBInstances":[]})");
        overview.state->refresh(ServiceKind::rds);
        QTRY_VERIFY_WITH_TIMEOUT(shows(overview.strip(), u"1 running"_s), 20000);
        QVERIFY(!std::ranges::any_of(visibleTexts(overview.strip()), [](const QString& text) {
            return text.endsWith(u" changing"_s);
        }));
        QVERIFY(shows(overview.strip(), u"0 failed"_s));
    }

    // Spend by service

    void aSpendRowShowsTheServicesLiveState_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("states"); // of the EC2 instances
        QTest::addColumn<bool>("listFails");
        QTest::addColumn<QString>("lastMonth");
        QTest::addColumn<ResourceStatus>("dot");
        QTest::addColumn<QString>("detail"); // empty: no detail line at all

        // US-English money for 5 USD plus " last month", used where the row shows last month's
        // cost.
        const QString five = Format::money(Decimal(u"5"), u"USD"_s) + u" last month"_s;
        // The case names give the dot's order of precedence: running over changing, changing over
        // failed, failed over stopped.
        QTest::newRow("all stopped")
            << ec2Service << QStringList{u"stopped"_s, u"stopped"_s} << false << u"5"_s
            << ResourceStatus::stopped << five + u" · Stopped"_s;
        QTest::newRow("all stopped, nothing last month")
            << ec2Service << QStringList{u"stopped"_s} << false << u"0"_s << ResourceStatus::stopped
            << u"Stopped"_s;
        // With no instances, the detail names the region, which comes from the config written in
        // the test.
        QTest::newRow("none in the region") << ec2Service << QStringList{} << false << u"0"_s
                                            << ResourceStatus::neutral << u"None in eu-west-1"_s;
        QTest::newRow("running wins")
            << ec2Service << QStringList{u"stopped"_s, u"terminated"_s, u"pending"_s, u"running"_s}
            << false << u"0"_s << ResourceStatus::running << u"Running"_s;
        QTest::newRow("changing before failed")
            << ec2Service << QStringList{u"terminated"_s, u"stopping"_s, u"stopped"_s} << false
            << u"0"_s << ResourceStatus::transitioning << u"Changing"_s;
        QTest::newRow("failed before stopped")
            << ec2Service << QStringList{u"stopped"_s, u"shutting-down"_s} << false << u"0"_s
            << ResourceStatus::failed << u"Failed"_s;
        // When the listing fails, the dot is neutral and only last month's cost is shown as
        // detail.
        QTest::newRow("list failed") << ec2Service << QStringList{u"running"_s} << true << u"5"_s
                                     << ResourceStatus::neutral << five;
        QTest::newRow("service we do not list") << s3Service << QStringList{u"running"_s} << false
                                                << u"5"_s << ResourceStatus::neutral << five;
        // An unlisted service with nothing last month has no detail line at all; the empty string
        // means leave it out.
        QTest::newRow("service we do not list, nothing last month")
            << s3Service << QStringList{u"running"_s} << false << u"0"_s << ResourceStatus::neutral
            << QString();
    }
    // Each case has one cost row. The test checks the row's dot and its visible texts: the name,
    // the optional detail and this month's amount.
    void aSpendRowShowsTheServicesLiveState() {
        QFETCH(QString, service);
        QFETCH(QStringList, states);
        QFETCH(bool, listFails);
        QFETCH(QString, lastMonth);
        QFETCH(ResourceStatus, dot);
        QFETCH(QString, detail);

        ViewHarness harness;
        // Sets the region that "None in eu-west-1" names.
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        harness.aws.answer(u"ec2-describe-instances"_s, instances(states), listFails ? 254 : 0,
                           "throttled\n");
        // December holds lastMonth and January holds 12.5. With the clock in mid-January, the row
        // shows 12.5 as this month's amount.
        harness.aws.answer(u"ce-get-cost-and-usage"_s,
                           test::costPage({{u"2025-12-01"_s, {test::line(service, lastMonth)}},
                                           {u"2026-01-01"_s, {test::line(service, u"12.5"_s)}}},
                                          {}, true));
        Overview overview(harness);
        overview.start();

        const QList<ServiceCostRow*> rows = overview.costRows();
        QCOMPARE(rows.size(), 1);
        const ServiceCostRow* row = rows.first();
        QCOMPARE(row->findChild<StatusDot*>()->status(), dot);
        // The detail goes between the name and the amount. Both lists are sorted before comparing
        // so the check does not depend on child order.
        QStringList expected{service, Format::money(Decimal(u"12.5"), u"USD"_s)};
        if (!detail.isEmpty())
            expected.insert(1, detail);
        QStringList texts = visibleTexts(row);
        texts.sort();
        expected.sort();
        QCOMPARE(texts, expected);
        // The spend header counts the service rows, here one.
        QCOMPARE(overview.spend()->header()->count(), 1);
    }

    void aSpendRowFollowsItsKindAndNameTakesATooltip() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerEmpty(harness.aws);
        // One stopped instance, so the EC2 row starts as Stopped.
        harness.aws.answer(u"ec2-describe-instances"_s, instances({u"stopped"_s}));
        harness.aws.answer(
            u"ce-get-cost-and-usage"_s,
            test::costPage({{u"2026-01-01"_s,
                             {test::line(ec2Service, u"3"_s), test::line(s3Service, u"1"_s)}}},
                           {}, true));
        Overview overview(harness);
        overview.start();
        const QList<ServiceCostRow*> rows = overview.costRows();
        QCOMPARE(rows.size(), 2);
        // The first visible row is EC2's; its live state follows the EC2 listing.
        QCOMPARE(rows[0]->live(), (ServiceCostRow::Live{ResourceStatus::stopped, u"Stopped"_s}));

        // A pending instance joins the stopped one, and after the refresh the row turns to
        // Changing.
        harness.aws.answer(u"ec2-describe-instances"_s, instances({u"stopped"_s, u"pending"_s}));
        overview.state->refresh(ServiceKind::ec2);
        QTRY_COMPARE_WITH_TIMEOUT(
            rows[0]->live(), (ServiceCostRow::Live{ResourceStatus::transitioning, u"Changing"_s}),
            20000);
        // The S3 row has no live state, so live() is nullopt.
        QCOMPARE(rows[1]->live(), std::nullopt);

        // A name too long for the row is cut at its end and told in full by its tooltip.
        overview.view.resize(220, 480);
        QTRY_VERIFY(!shows(rows[0], ec2Service));
        // The first QLabel child is taken to be the name label.
        const auto* name = rows[0]->findChildren<QLabel*>().first();
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        // The visible text without its trailing ellipsis must be a prefix of the full name, and
        // the tooltip gives the full name.
        QVERIFY(ec2Service.startsWith(name->text().chopped(1)));
        QCOMPARE(name->toolTip(), ec2Service);
    }

    void theSpendSectionNotes_data() {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QByteArray>("costs");
        QTest::addColumn<int>("costsExit");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<std::optional<int>>("count");

        const QString throttled = u"An error occurred (ThrottlingException)"_s;
        // Signed out: the spend section asks for a sign-in and its count is unknown.
        QTest::newRow("signed out")
            << QByteArray() << QByteArray() << 0 << QStringList{u"Sign in to load services"_s}
            << QStringList{} << std::optional<int>();
        // A month with only a Tax line gives no service rows, so the note reads "No usage this
        // month or last month" and the count is 0.
        QTest::newRow("no usage") << signedIn
                                  << test::costPage(
                                         {{u"2026-01-01"_s, {test::line(u"Tax"_s, u"1"_s)}}}, {},
                                         true)
                                  << 0 << QStringList{u"No usage this month or last month"_s}
                                  << QStringList{} << std::optional(0);
        // A failed request shows its error line, not a note, and leaves the count unknown.
        QTest::newRow("request failed") << signedIn << QByteArray() << 254 << QStringList{}
                                        << QStringList{throttled} << std::optional<int>();
    }
    void theSpendSectionNotes() {
        QFETCH(QByteArray, identity);
        QFETCH(QByteArray, costs);
        QFETCH(int, costsExit);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, errors);
        QFETCH(std::optional<int>, count);

        ViewHarness harness;
        // An empty identity fixture means exit 255, which is a signed-out launch.
        harness.aws.answer(u"sts-get-caller-identity"_s, identity, identity.isEmpty() ? 255 : 0,
                           "expired\n");
        answerEmpty(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, costs, costsExit,
                           "\nAn error occurred (ThrottlingException)\n");
        Overview overview(harness);
        overview.start();

        ActiveServicesSection* spend = overview.spend();
        const QStringList all{u"Sign in to load services"_s,
                              u"No usage this month or last month"_s};
        for (const QString& note : all)
            QCOMPARE(shows(spend, note), shown.contains(note));
        QStringList shownErrors;
        for (const auto* line : spend->findChildren<SectionErrorLine*>())
            if (line->isVisible())
                shownErrors << line->text();
        QCOMPARE(shownErrors, errors);
        QCOMPARE(spend->header()->count(), count);
        QVERIFY(overview.costRows().isEmpty());
    }

    void spendOpenOrClosedIsRememberedAcrossLaunches() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, {}, 255, "expired\n");
        {
            Overview overview(harness);
            overview.start();
            SectionHeader* header = overview.spend()->header();
            QVERIFY(header->isExpanded());
            QVERIFY(shows(&overview.view, u"Sign in to load services"_s));
            QTest::mouseClick(header, Qt::LeftButton);
            QVERIFY(!header->isExpanded());
            QVERIFY(!shows(&overview.view, u"Sign in to load services"_s));
        }
        // sync writes the settings to disk, and a separate QSettings reads the file, showing that
        // the closed state was stored.
        harness.settings->sync();
        QCOMPARE(QSettings(harness.settings->fileName(), QSettings::IniFormat)
                     .value(ActiveServicesSection::expandedKey),
                 QVariant(false));

        // A new Overview over the same harness settings stands in for the next launch.
        Overview relaunched(harness);
        relaunched.start();
        SectionHeader* header = relaunched.spend()->header();
        QVERIFY(!header->isExpanded());
        QVERIFY(!shows(&relaunched.view, u"Sign in to load services"_s));
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(header->isExpanded());
        QVERIFY(shows(&relaunched.view, u"Sign in to load services"_s));
        // Opening the section again stores true under the same key.
        QCOMPARE(harness.settings->value(ActiveServicesSection::expandedKey), QVariant(true));
    }

    // Search

    void searchFiltersCountsFoldsAndClears() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();
        SearchField* field = overview.view.searchField();
        GroupSectionView* compute = overview.group(ServiceGroup::compute);
        GroupSectionView* database = overview.group(ServiceGroup::database);
        ResourceListView* ec2 = listOf(overview.view, ServiceKind::ec2);
        QVERIFY(!field->isVisible());
        QVERIFY(!database->header()->isExpanded());

        // Ctrl+F shows the hidden search field and gives it focus.
        QTest::keyClick(&overview.view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->isVisible());
        QVERIFY(field->hasFocus());

        // Without accents or case: "web" finds Wéb-2 too.
        QTest::keyClicks(field, u"WEB"_s);
        // "WEB" matches web-1 and Wéb-2 regardless of case or accent; the header reads "2 of 3",
        // shown of total.
        QCOMPARE(ec2->shownCount(), 2);
        QCOMPARE(compute->header()->countText(), u"2 of 3"_s);
        // A group with no match is hidden during the search.
        QVERIFY(database->isHidden());
        QVERIFY(!overview.view.noMatchesLabel()->isVisible());

        // Every word must match; the status word counts.
        QTest::keyClicks(field, u" running"_s);
        // Words combine with AND: "web running" leaves only web-1, because Wéb-2 is stopped and
        // db-proxy lacks "web".
        QCOMPARE(ec2->shownCount(), 1);
        QCOMPARE(rowName(ec2, 0), u"web-1"_s);
        QCOMPARE(compute->header()->countText(), u"1 of 3"_s);

        // A match in a closed group opens it for the search, not for good.
        field->setText(u"postgres"_s);
        // "postgres" matches only the RDS engine. The closed database group opens for the search,
        // but the state still records it as closed.
        QVERIFY(compute->isHidden());
        QVERIFY(!database->isHidden());
        QVERIFY(database->header()->isExpanded());
        QCOMPARE(database->header()->countText(), u"1 of 1"_s);
        QVERIFY(!overview.state->isExpanded(ServiceGroup::database));

        field->setText(u"nothing-like-this"_s);
        QVERIFY(compute->isHidden());
        QVERIFY(database->isHidden());
        QVERIFY(overview.view.noMatchesLabel()->isVisible());

        // Escape clears, and once empty closes, without closing anything around it.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->isVisible());
        QVERIFY(!compute->isHidden());
        QCOMPARE(compute->header()->countText(), u"3"_s);
        QCOMPARE(ec2->shownCount(), 3);
        QVERIFY(!database->header()->isExpanded());
        QVERIFY(!overview.view.noMatchesLabel()->isVisible());
        // A second Escape on the empty field hides it, while the Overview itself stays visible.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QVERIFY(overview.view.isVisible());
    }

    // Storage and functions load only when opened, but a search covers them too: the first
    // keystroke loads them, once.
    void searchLoadsWhatWasNeverOpened() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"s3api-list-buckets"_s, fixture(u"s3/list-buckets.json"_s));
        harness.aws.answer(u"lambda-list-functions"_s, fixture(u"lambda/list-functions.json"_s));
        Overview overview(harness);
        overview.start();
        GroupSectionView* storage = overview.group(ServiceGroup::storage);
        QCOMPARE(callsTo(harness.aws, u"s3api"_s, u"list-buckets"_s), 0);

        QTest::keyClick(&overview.view, Qt::Key_F, Qt::ControlModifier);
        // The first keystrokes trigger the S3 and Lambda loads.
        QTest::keyClicks(overview.view.searchField(), u"my-buck"_s);
        QTRY_VERIFY_WITH_TIMEOUT(overview.state->section(ServiceKind::s3).loaded &&
                                     overview.state->section(ServiceKind::lambda).loaded,
                                 20000);
        QTRY_VERIFY(!storage->isHidden());
        // One bucket in the S3 fixture matches "my-buck", and the storage group shows it.
        QCOMPARE(listOf(overview.view, ServiceKind::s3)->shownCount(), 1);
        QCOMPARE(callsTo(harness.aws, u"s3api"_s, u"list-buckets"_s), 1);
        QCOMPARE(callsTo(harness.aws, u"lambda"_s, u"list-functions"_s), 1);
        // Kinds that were already loaded are not reloaded for the search.
        QCOMPARE(callsTo(harness.aws, u"ec2"_s, u"describe-instances"_s), 1);
        QTest::keyClicks(overview.view.searchField(), u"et"_s);
        // More typing does not load S3 a second time.
        QCOMPARE(callsTo(harness.aws, u"s3api"_s, u"list-buckets"_s), 1);
    }

    void searchTakesNoMoreThanItsLongestText() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();
        overview.view.openSearch();
        SearchField* field = overview.view.searchField();
        // A 3006-character text is cut to SearchField::longest. The part that remains still holds
        // a run of dots that no row contains, so nothing matches.
        field->setText(u"web-1 "_s + QString(3000, u'.'));
        QCOMPARE(field->text().size(), SearchField::longest);
        QVERIFY(overview.view.noMatchesLabel()->isVisible());
        // Regex characters are taken literally, so this pattern matches no row.
        field->setText(u"(web|db).*"_s);
        QVERIFY(overview.view.noMatchesLabel()->isVisible());
    }

    void theKeyboardWalksTheMatchesAndActsOnThem() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        harness.aws.answer(u"ec2-start-instances"_s, "{}");
        Overview overview(harness);
        overview.start();
        overview.view.openSearch();
        SearchField* field = overview.view.searchField();
        ResourceListView* ec2 = listOf(overview.view, ServiceKind::ec2);
        ResourceListView* rds = listOf(overview.view, ServiceKind::rds);

        // "running" matches web-1 and db-proxy in EC2, and orders in RDS.
        QTest::keyClicks(field, u"running"_s);
        // Down from the field moves to the first match.
        QTest::keyClick(field, Qt::Key_Down);
        QVERIFY(ec2->hasFocus());
        QCOMPARE(currentName(ec2), u"web-1"_s);
        QTest::keyClick(ec2, Qt::Key_Down);
        QCOMPARE(currentName(ec2), u"db-proxy"_s);
        // From the last match of one section to the first of the next, past what is hidden.
        QTest::keyClick(ec2, Qt::Key_Down);
        QVERIFY(rds->hasFocus());
        QCOMPARE(currentName(rds), u"orders"_s);
        // Down on the last match overall keeps the focus where it is.
        QTest::keyClick(rds, Qt::Key_Down);
        QVERIFY(rds->hasFocus());
        QTest::keyClick(rds, Qt::Key_Up);
        QVERIFY(ec2->hasFocus());
        QCOMPARE(currentName(ec2), u"db-proxy"_s);
        // Two Ups from db-proxy pass web-1 and return to the field.
        QTest::keyClick(ec2, Qt::Key_Up);
        QTest::keyClick(ec2, Qt::Key_Up);
        QVERIFY(field->hasFocus());

        // A filtered row's action acts on that row's resource.
        field->setText(u"stopped"_s);
        // "stopped" leaves only Wéb-2, and Return moves focus to it as the current row.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(currentName(ec2), u"Wéb-2"_s);
        // Right focuses the row's first action, index 0, and Return runs it.
        QTest::keyClick(ec2, Qt::Key_Right);
        QCOMPARE(ec2->focusedAction(), 0);
        QTest::keyClick(ec2, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(callsTo(harness.aws, u"ec2"_s, u"start-instances"_s) == 1, 20000);
        const QList<QStringList> calls = harness.aws.calls();
        const auto start = std::ranges::find_if(
            calls, [](const QStringList& call) { return call.value(1) == u"start-instances"_s; });
        // Wéb-2 is the second named instance, index 1, so the call must carry
        // "i-00000000000000001", the id of the filtered row rather than of the first loaded row.
        QVERIFY(start->contains(u"i-00000000000000001"_s));
        // Waits for the action to finish so it does not run on into teardown.
        QTRY_VERIFY_WITH_TIMEOUT(
            overview.state->section(ServiceKind::ec2).actionsInFlight.isEmpty(), 20000);
    }

    void theSearchStaysThroughReloads() {
        ViewHarness harness;
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();
        overview.view.openSearch();
        QTest::keyClicks(overview.view.searchField(), u"web"_s);
        ResourceListView* ec2 = listOf(overview.view, ServiceKind::ec2);
        QCOMPARE(ec2->shownCount(), 2);

        // The reload adds web-3, which is pending, so "web" now matches three of four.
        harness.aws.answer(u"ec2-describe-instances"_s,
                           namedInstances({{u"web-1"_s, u"running"_s},
                                           {u"Wéb-2"_s, u"stopped"_s},
                                           {u"db-proxy"_s, u"running"_s},
                                           {u"web-3"_s, u"pending"_s}}));
        // Refreshing through the header reloads with the search still applied.
        overview.group(ServiceGroup::compute)->header()->refreshButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!overview.state->section(ServiceKind::ec2).isLoading, 20000);
        QCOMPARE(ec2->shownCount(), 3);
        QCOMPARE(ec2->totalCount(), 4);
        QCOMPARE(overview.group(ServiceGroup::compute)->header()->countText(), u"3 of 4"_s);
        QCOMPARE(overview.view.searchField()->text(), u"web"_s);

        // Another region: its sections load afresh, under the same search.
        harness.writeConfig("[default]\nregion = us-east-2\n");
        test::awaitTask(overview.state->refreshAll());
        QCOMPARE(overview.state->region(), u"us-east-2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(overview.state->section(ServiceKind::ec2).loaded &&
                                     !overview.state->section(ServiceKind::ec2).isLoading,
                                 20000);
        QCOMPARE(overview.view.searchField()->text(), u"web"_s);
        QCOMPARE(ec2->shownCount(), 3);
        QCOMPARE(overview.group(ServiceGroup::compute)->header()->countText(), u"3 of 4"_s);
    }

    void tagsFromTheListingAreSearchable_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        // key=value matches a tag only when the whole value is equal, so "env=pro" matches
        // nothing.
        QTest::newRow("key=value") << u"env=prod"_s << QStringList{u"api"_s};
        QTest::newRow("key=value is whole") << u"env=pro"_s << QStringList{};
        // key:prefix matches a value that starts with the prefix, and "env:" matches any instance
        // that has the key.
        QTest::newRow("key:prefix") << u"env:pro"_s << QStringList{u"api"_s};
        QTest::newRow("key:") << u"env:"_s << QStringList{u"api"_s, u"batch"_s};
        // A plain word finds "Tokyo 東京" regardless of case, and the Japanese word finds it as
        // well.
        QTest::newRow("plain word in a value") << u"tokyo"_s << QStringList{u"batch"_s};
        QTest::newRow("unicode value") << u"東京"_s << QStringList{u"batch"_s};
        // A tag with an empty key is matched with "=orphan".
        QTest::newRow("empty key") << u"=orphan"_s << QStringList{u"batch"_s};
    }
    void tagsFromTheListingAreSearchable() {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        // i-3 has no tags and no name, so no tag query can match it. Tag searches reach only i-1
        // (api) and i-2 (batch).
        harness.aws.answer(u"ec2-describe-instances"_s, R"({"Reservations": [{"Instances": [
            {"InstanceId": "i-1", "State": {"Name": "running"},
             "Tags": [{"Key": "Name", "Value": "api"}, {"Key": "env", "Value": "prod"}]},
            {"InstanceId": "i-2", "State": {"Name": "stopped"},
             "Tags": [{"Key": "Name", "Value": "batch"}, {"Key": "env", "Value": "staging"},
                      {"Key": "city", "Value": "Tokyo 東京"}, {"Key": "", "Value": "orphan"}]},
            {"InstanceId": "i-3", "State": {"Name": "running"}}]}]})");
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();
        overview.view.openSearch();
        overview.view.searchField()->setText(query);
        const ResourceListView* ec2 = listOf(overview.view, ServiceKind::ec2);
        QStringList shown;
        // Collects the names of the matching rows in their shown order.
        for (int row = 0; row < ec2->shownCount(); ++row)
            shown << rowName(ec2, row);
        QCOMPARE(shown, names);
    }

    void matchesAreMarkedInTheRows() {
        ViewHarness harness;
        harness.aws.answer(u"sts-get-caller-identity"_s, signedIn);
        answerForSearch(harness.aws);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, test::costPage({}, {}, true));
        Overview overview(harness);
        overview.start();
        overview.view.openSearch();
        ResourceListView* ec2 = listOf(overview.view, ServiceKind::ec2);
        SearchField* field = overview.view.searchField();

        // Both find the same rows; only the second names text that the rows show.
        field->setText(u"running"_s);
        // The list lays its rows out on the next turn of the event loop, as on screen.
        QCoreApplication::processEvents();
        // Grabs the viewport after the layout pass, to compare pixels with the marked version
        // below.
        const QImage unmarked = ec2->viewport()->grab().toImage();
        field->setText(u"running i-0"_s);
        QCOMPARE(ec2->shownCount(), 2);
        QCoreApplication::processEvents();
        const QImage marked = ec2->viewport()->grab().toImage();
        // Same size, so any difference comes from the marking and not from a change in layout.
        QCOMPARE(marked.size(), unmarked.size());
        QVERIFY(marked != unmarked);
        // The mark sits behind the text at the start of the rows.
        bool marksName = false;
        // Scans the left third and the top half of the viewport for a changed pixel, where the
        // mark behind the leading id text falls.
        for (int x = 0; x < marked.width() / 3 && !marksName; ++x)
            for (int y = 0; y < marked.height() / 2 && !marksName; ++y)
                marksName = marked.pixelColor(x, y) != unmarked.pixelColor(x, y);
        QVERIFY(marksName);
    }
};

// Creates the application object that widget tests need and runs each private slot as a test. The
// moc include supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestResourcesView)
#include "tst_resourcesview.moc"
