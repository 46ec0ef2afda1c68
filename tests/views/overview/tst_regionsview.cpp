/*
 * Checks how the overview panel handles regions: the wording of the other-regions line and of
 * per-region error lines, and a live ResourcesView driven by a fake AWS CLI that knows three
 * regions. Fixture answers each command, gives ec2 and rds one reply per region, builds the
 * AppState and the view, and signs in before any test body runs. Each view test switches the state
 * between one region and all regions, waits until every live kind's section has loaded, and then
 * reads the rows' regions and the state of the other-regions, error and progress lines.
 */
#include "models/AppState.h"
#include "support/AwaitTask.h"
#include "support/RegionAnswers.h"
#include "support/ViewHarness.h"
#include "views/overview/GroupSectionView.h"
#include "views/overview/OtherRegionsLine.h"
#include "views/overview/RegionErrorLines.h"
#include "views/overview/RegionProgressLine.h"
#include "views/overview/ResourceListModel.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/ResourcesView.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using test::answerByRegion;
using test::regionAnswer;
using view::shows;

// QTest data columns can only hold these types once they are registered with the meta-type system.
Q_DECLARE_METATYPE(AppState::OtherRegions)
Q_DECLARE_METATYPE(RegionErrorLines::Line)

using RegionErrors = QMap<QString, QString>;

namespace {

// Reply to sts get-caller-identity, read during bootstrap.
const QByteArray identity =
    R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/me"})";

// Three regions, so the all-regions view expects rows from each of them.
const QByteArray threeRegions =
    R"({"Regions":[{"RegionName":"us-east-1"},{"RegionName":"eu-west-1"},)"
    R"({"RegionName":"ap-south-1"}]})";

// Builds a describe-instances reply with one instance per entry of states, all in one reservation.
// Ids are i-, the prefix and the index, so running, running with prefix east gives i-east0 and
// i-east1, joined by commas with none trailing.
QByteArray instances(const QList<QByteArray>& states, const QByteArray& prefix) {
    QByteArray list;
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (i > 0)
            list += ',';
        list += R"({"InstanceId":"i-)" + prefix + QByteArray::number(i) + R"(","State":{"Name":")" +
                states[i] + R"("}})";
    }
    return R"({"Reservations":[{"Instances":[)" + list + "]}]}";
}

// Error output of a failing region; the error line is expected to show it after "EC2 in
// ap-south-1: ", without the newline appended where it is used.
const QByteArray denied = "An error occurred (AuthFailure) when calling the DescribeInstances "
                          "operation: AWS was not able to validate the provided access credentials";

// An Overview over three regions: us-east-1 runs two instances and a database, ap-south-1 one
// instance, eu-west-1 (the profile's) only a stopped one.
struct Fixture {
    Fixture() {
        // The profile's region, eu-west-1, is the only one shown until all regions are turned on.
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(u"sts-get-caller-identity"_s, identity);
        harness.aws.answer(u"ce-get-cost-and-usage"_s, R"({"ResultsByTime":[]})");
        harness.aws.answer(u"ec2-describe-regions"_s, threeRegions);
        harness.aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
        harness.aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers":[]})");
        // From here each region gets its own describe-instances reply. With eu-west-1 shown alone,
        // the others add up to 3 running instances and 1 database in 2 regions, the text the
        // other-regions test expects.
        answerByRegion(u"ec2-describe-instances"_s);
        regionAnswer(u"ec2-describe-instances"_s, u"us-east-1"_s,
                     instances({"running", "running"}, "east"));
        regionAnswer(u"ec2-describe-instances"_s, u"ap-south-1"_s, instances({"running"}, "south"));
        regionAnswer(u"ec2-describe-instances"_s, u"eu-west-1"_s, instances({"stopped"}, "west"));
        // Each region gets a database reply, an empty list for two of them.
        answerByRegion(u"rds-describe-db-instances"_s);
        for (const QString& region : {u"eu-west-1"_s, u"ap-south-1"_s})
            regionAnswer(u"rds-describe-db-instances"_s, region, R"({"DBInstances":[]})");
        regionAnswer(
            u"rds-describe-db-instances"_s, u"us-east-1"_s,
            R"({"DBInstances":[{"DBInstanceIdentifier":"orders","DBInstanceStatus":"available"}]})");
        state = harness.makeState();
        view = std::make_unique<ResourcesView>(*state);
        // Tall enough for every section's rows; showing the view makes isVisible meaningful in the
        // tests.
        view->resize(400, 900);
        view->show();
        // A failed QVERIFY here only leaves the constructor and records the failure.
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
    }

    // The view holds a reference to the state, so it is destroyed first; outstanding runs are then
    // drained before the harness member goes.
    ~Fixture() {
        view.reset();
        state.reset();
        test::drainRuns();
    }

    // True only once every live kind has loaded and none is loading again, which lets QTRY_VERIFY
    // wait out the reloads a region switch starts.
    [[nodiscard]] bool liveKindsLoaded() const {
        for (const ServiceKind kind : ResourcesView::liveKinds) {
            const SectionState section = state->section(kind);
            if (!section.loaded || section.isLoading)
                return false;
        }
        return true;
    }

    // First group section of the given group among the view's descendants, or null when there is
    // none.
    [[nodiscard]] GroupSectionView* group(ServiceGroup which) const {
        for (auto* section : view->findChildren<GroupSectionView*>())
            if (section->group() == which)
                return section;
        return nullptr;
    }

    // Region of every row of the kind, across all its lists and in model order. In single-region
    // mode rows carry an empty region, so the one stopped eu-west-1 row reads as one empty string.
    [[nodiscard]] QStringList rowRegions(ServiceKind kind) const {
        QStringList regions;
        for (auto* list : view->findChildren<ResourceListView*>()) {
            if (list->kind() != kind)
                continue;
            const auto* model = list->model();
            for (int row = 0; row < model->rowCount(); ++row)
                regions << model->index(row, 0)
                               .data(ResourceListModel::ResourceRole)
                               .value<Resource>()
                               .region;
        }
        return regions;
    }

    ViewHarness harness;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ResourcesView> view;
};

} // namespace

class TestRegionsView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each OtherRegions value is read as running instances, databases and other regions, as the
    // expected texts show. A value of nothing yields no text, counts of one take the singular, and
    // databases are called running only when no instances are mentioned.
    void otherRegionsAreWordedForTheirCounts_data() {
        QTest::addColumn<AppState::OtherRegions>("others");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing elsewhere") << AppState::OtherRegions{} << QString();
        QTest::newRow("one of each")
            << AppState::OtherRegions{1, 0, 1} << u"1 running instance in 1 other region"_s;
        QTest::newRow("instances")
            << AppState::OtherRegions{3, 0, 2} << u"3 running instances in 2 other regions"_s;
        QTest::newRow("instances and a database")
            << AppState::OtherRegions{3, 1, 2}
            << u"3 running instances and 1 database in 2 other regions"_s;
        QTest::newRow("databases alone")
            << AppState::OtherRegions{0, 2, 1} << u"2 running databases in 1 other region"_s;
        QTest::newRow("one database alone")
            << AppState::OtherRegions{0, 1, 1} << u"1 running database in 1 other region"_s;
    }

    void otherRegionsAreWordedForTheirCounts() {
        QFETCH(AppState::OtherRegions, others);
        QFETCH(QString, text);
        QCOMPARE(OtherRegionsLine::describe(others), text);
    }

    // Regions with the same error text share one line, listed in map order with "and" before the
    // last. Past three regions the rest are counted, so five regions read a-1, b-1, c-1 and 2 more
    // regions, while the line still keeps all five.
    void regionErrorsAreJoinedByText_data() {
        QTest::addColumn<RegionErrors>("errors");
        QTest::addColumn<QList<RegionErrorLines::Line>>("lines");
        QTest::newRow("one region")
            << RegionErrors{{u"ap-south-1"_s, u"Denied"_s}}
            << QList<RegionErrorLines::Line>{{u"EC2 in ap-south-1: Denied"_s, {u"ap-south-1"_s}}};
        QTest::newRow("same text, one line")
            << RegionErrors{{u"ap-south-1"_s, u"Denied"_s},
                            {u"eu-west-1"_s, u"Timeout"_s},
                            {u"me-south-1"_s, u"Denied"_s}}
            << QList<RegionErrorLines::Line>{{u"EC2 in ap-south-1 and me-south-1: Denied"_s,
                                              {u"ap-south-1"_s, u"me-south-1"_s}},
                                             {u"EC2 in eu-west-1: Timeout"_s, {u"eu-west-1"_s}}};
        QTest::newRow("many regions")
            << RegionErrors{{u"a-1"_s, u"X"_s},
                            {u"b-1"_s, u"X"_s},
                            {u"c-1"_s, u"X"_s},
                            {u"d-1"_s, u"X"_s},
                            {u"e-1"_s, u"X"_s}}
            << QList<RegionErrorLines::Line>{{u"EC2 in a-1, b-1, c-1 and 2 more regions: X"_s,
                                              {u"a-1"_s, u"b-1"_s, u"c-1"_s, u"d-1"_s, u"e-1"_s}}};
    }

    void regionErrorsAreJoinedByText() {
        QFETCH(RegionErrors, errors);
        QFETCH(QList<RegionErrorLines::Line>, lines);
        QCOMPARE(RegionErrorLines::lines(u"EC2"_s, errors), lines);
    }

    void theLineOfOtherRegionsShowsWhatRunsThereAndOpensThem() {
        Fixture fixture;
        auto* line = fixture.view->otherRegionsLine();
        // Nothing is known of other regions until they have been loaded once.
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QVERIFY(line->isHidden());

        // With all regions on, the four instances appear in region order, both us-east-1 rows
        // last.
        fixture.state->setAllRegions(true);
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2),
                 (QStringList{u"ap-south-1"_s, u"eu-west-1"_s, u"us-east-1"_s, u"us-east-1"_s}));
        QVERIFY(line->isHidden()); // every region is on screen already

        // Back to one region, the line counts what runs in the two regions no longer on screen.
        fixture.state->setAllRegions(false);
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), u"3 running instances and 1 database in 2 other regions"_s);
        // The single region's rows carry no region.
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2), QStringList{QString()});

        // Clicking the line turns all regions on and hides it at once, before the reload has
        // finished.
        QTest::mouseClick(line, Qt::LeftButton);
        QVERIFY(fixture.state->allRegions());
        QVERIFY(line->isHidden());
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2).size(), 4);
    }

    void aFailingRegionShowsItsLineAndRetries() {
        Fixture fixture;
        // ap-south-1's describe-instances now exits with 255 and writes the denial to its error
        // output.
        regionAnswer(u"ec2-describe-instances"_s, u"ap-south-1"_s, {}, 255, denied + '\n');
        fixture.state->setAllRegions(true);
        auto* progress = fixture.view->findChild<RegionProgressLine*>();
        QVERIFY(progress);
        QTRY_VERIFY(fixture.liveKindsLoaded());
        // The progress line hides once loading ends even though one region failed; the failure
        // shows in the compute group's error lines.
        QVERIFY(progress->isHidden());

        auto* errors = fixture.group(ServiceGroup::compute)->regionErrors(ServiceKind::ec2);
        QVERIFY(errors->isVisible());
        QCOMPARE(errors->shownLines().size(), 1);
        QCOMPARE(errors->shownLines().first().text,
                 u"EC2 in ap-south-1: "_s + QString::fromUtf8(denied));
        // The other regions' rows are all there.
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2),
                 (QStringList{u"eu-west-1"_s, u"us-east-1"_s, u"us-east-1"_s}));

        // ap-south-1 gets a working reply before the retry, so its row joins the others.
        regionAnswer(u"ec2-describe-instances"_s, u"ap-south-1"_s, instances({"running"}, "s"));
        QTest::mouseClick(errors->retryButton(0), Qt::LeftButton);
        QTRY_VERIFY(errors->isHidden());
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2),
                 (QStringList{u"ap-south-1"_s, u"eu-west-1"_s, u"us-east-1"_s, u"us-east-1"_s}));
    }

    void progressAndAFailedRegionListAreShown() {
        Fixture fixture;
        // Listing regions fails with exit code 254, so only the profile's region is known.
        fixture.harness.aws.answer(u"ec2-describe-regions"_s, {}, 254, "Denied\n");
        // Slow enough to be seen loading.
        fixture.harness.aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})", 0, {}, 0.8);
        fixture.state->setAllRegions(true);
        auto* progress = fixture.view->findChild<RegionProgressLine*>();
        // Progress counts regions loaded out of those known, which is one while the region list
        // has failed.
        QTRY_COMPARE(progress->progressText(), u"Loaded 0 of 1 region"_s);
        QVERIFY(progress->isVisible());
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QCOMPARE(progress->progressText(), QString());
        QCOMPARE(progress->errorText(),
                 u"Couldn't list the regions, so only eu-west-1 is shown: Denied"_s);
        QVERIFY(progress->retryButton()->isVisible());

        // Both answers are restored, the cluster list without its delay, before the region list is
        // retried.
        fixture.harness.aws.answer(u"ec2-describe-regions"_s, threeRegions);
        fixture.harness.aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
        QTest::mouseClick(progress->retryButton(), Qt::LeftButton);
        // The retry fetches the region list again and then loads the sections for all three
        // regions.
        QTRY_COMPARE(fixture.state->regions().size(), 3);
        QTRY_VERIFY(fixture.liveKindsLoaded());
        QVERIFY(progress->isHidden());
        QCOMPARE(fixture.rowRegions(ServiceKind::ec2).size(), 4);
    }
};

QTEST_MAIN(TestRegionsView)
#include "tst_regionsview.moc"
