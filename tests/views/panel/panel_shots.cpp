// Not a test: draws the whole panel over the fake tool, with content in every tab, and saves one
// picture per tab, so its look can be checked by eye in a light and a dark palette.
//   panel_shots OUTPUT_PREFIX [dark]
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "models/AppState.h"
#include "support/CostPages.h"
#include "support/ViewHarness.h"
#include "views/overview/ResourceListView.h"
#include "views/panel/PopoverView.h"
#include "views/runner/HistoryView.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// Sets the disabled text colours and the roles menus, tooltips and buttons draw with, besides
// window and text, so no light colour from the platform palette shows through in dark shots;
// Fusion is the style chosen to go with it.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Mid, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return palette;
}

// One reservation with three instances in different states; the third has no Name tag, so the list
// also shows a row without a name.
QByteArray instances() {
    return R"({"Reservations":[{"Instances":[
 {"InstanceId":"i-0a1b2c3d4e5f60718","InstanceType":"t3.micro","State":{"Name":"running"},
  "Tags":[{"Key":"Name","Value":"my_service_gateway"}]},
 {"InstanceId":"i-0b1b2c3d4e5f60719","InstanceType":"t3.large","State":{"Name":"stopped"},
  "Tags":[{"Key":"Name","Value":"jumpy_query_engine"}]},
 {"InstanceId":"i-0c1b2c3d4e5f60720","InstanceType":"m5.xlarge","State":{"Name":"pending"}}
]}]})";
}

// The month report: this month is 10.00 compute plus 3.10 tax, last month 8.00 plus 2.00, so the
// header has a total and last month's figure to show.
QByteArray months() {
    using test::line;
    return test::costPage({{u"2025-12-01"_s,
                            {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"8.00"_s),
                             line(u"Amazon Simple Storage Service"_s, u"2.00"_s)}},
                           {u"2026-01-01"_s,
                            {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"10.00"_s),
                             line(u"Tax"_s, u"3.10"_s)}}},
                          {}, true);
}

QByteArray days(const QDate& today) {
    using test::line;
    QList<test::CostPeriod> periods;
    for (int back = 14; back >= 1; --back) {
        const QString compute = back < 7 ? u"1.50"_s : u"1.00"_s;
        periods.push_back({today.addDays(-back).toString(Qt::ISODate),
                           {line(u"Amazon Elastic Compute Cloud - Compute"_s, compute),
                            line(u"Amazon Simple Storage Service"_s, u"0.30"_s)}});
    }
    periods.push_back({today.toString(Qt::ISODate),
                       {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"0.75"_s)}});
    return test::costPage(periods);
}

// A finished run secondsAgo before now, with a new id each call so entries never clash; every
// entry lasts 0.4 s.
HistoryEntry entry(const QString& command, int exitCode, int secondsAgo) {
    HistoryEntry result;
    result.id = QUuid::createUuid();
    result.date = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    result.command = command;
    result.exitCode = exitCode;
    result.duration = 0.4;
    return result;
}

// grab renders the panel as it is now; save picks PNG from the path's suffix, and the path is
// printed so the caller can find each picture.
void save(QWidget& panel, const QString& path) {
    panel.grab().save(path);
    qInfo("%s", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Without an argument the pictures go under a default prefix; "dark" may follow in any
    // position, since it is looked for among all arguments.
    const QString prefix = arguments.value(1, u"/tmp/look"_s);
    if (arguments.contains(u"dark"_s)) {
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
        QApplication::setPalette(darkPalette());
    }

    ViewHarness harness;
    harness.writeConfig("[default]\nregion = eu-west-1\n");
    // ec2 is stored as expanded, so the overview opens with the instance list showing.
    harness.settings->setValue(u"expandedSections"_s, QStringList{u"ec2"_s});
    // Each expected aws call gets a canned answer; the other services answer with empty lists so
    // their sections settle rather than wait.
    harness.aws.answer(
        u"sts-get-caller-identity"_s,
        R"({"UserId":"AIDA","Account":"123456789012","Arn":"arn:aws:iam::123456789012:user/ops"})");
    harness.aws.answer(u"ec2-describe-instances"_s, instances());
    harness.aws.answer(u"rds-describe-db-instances"_s, R"({"DBInstances":[]})");
    harness.aws.answer(u"ecs-list-clusters"_s, R"({"clusterArns":[]})");
    harness.aws.answer(u"elbv2-describe-load-balancers"_s, R"({"LoadBalancers":[]})");
    // The numbered keys give the cost query the month report and then the daily page; the plain
    // key answers any other cost query with the month report.
    harness.aws.answer(u"ce-get-cost-and-usage#1"_s, months());
    harness.aws.answer(u"ce-get-cost-and-usage#2"_s, days(QDateTime::currentDateTimeUtc().date()));
    harness.aws.answer(u"ce-get-cost-and-usage"_s, months());

    const auto state = harness.makeState();
    // Three runs aged a few seconds, about a minute and over an hour, one of them failed with exit
    // code 1, so the history shows both outcomes.
    state->history().record(entry(u"aws my_service do_thing_now --x_y_z"_s, 0, 5));
    state->history().record(
        entry(u"aws configure get aws_secret_access_key --profile qa_ops"_s, 1, 70));
    state->history().record(
        entry(u"aws ec2 describe-instances --profile default --region eu-west-1 --output json"_s, 0,
              4000));
    // The command the run tab starts below.
    state->setRunnerCommand(u"sts get-caller-identity"_s);

    PopoverView panel(*state);
    panel.show();
    (void)QTest::qWaitFor([&] { return state->auth().is(AuthState::Kind::signedIn); }, 20000);
    (void)QTest::qWaitFor([&] { return state->costs().has_value(); }, 20000);
    // The waits' results are ignored, so a slow start still yields pictures, of whatever state was
    // reached; the extra pause lets the remaining lists load.
    QTest::qWait(1500);
    save(panel, prefix + u"-overview.png"_s);
    // The keyboard on the first row's first action, as Tab and the right arrow leave it.
    for (auto* list : panel.findChildren<ResourceListView*>()) {
        if (list->kind() != ServiceKind::ec2)
            continue;
        // Focus only takes in an active window, so the panel is made active before the list takes
        // focus.
        QApplication::setActiveWindow(&panel);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Right);
    }
    QTest::qWait(200);
    save(panel, prefix + u"-focus.png"_s);

    // The tab buttons are told apart from other checkable tool buttons by sitting two levels below
    // the panel.
    QList<QToolButton*> tabs;
    for (auto* button : panel.findChildren<QToolButton*>())
        if (button->isCheckable() && button->parentWidget()->parentWidget() == &panel)
            tabs << button;
    // Sorting by x puts the tabs left to right, so indexes 0, 1 and 2 are the overview, run and
    // history tabs as used below.
    std::ranges::stable_sort(tabs, {}, [](const QWidget* button) { return button->x(); });
    tabs[1]->click();
    // Runs the command set earlier and waits until it has ended with output to show.
    state->startRun();
    (void)QTest::qWaitFor([&] { return !state->isRunningCommand() && state->runnerOutput(); },
                          20000);
    QTest::qWait(300);
    save(panel, prefix + u"-run.png"_s);
    tabs[2]->click();
    QTest::qWait(300);
    save(panel, prefix + u"-history.png"_s);
    // The keyboard on the newest recorded command.
    if (auto* history = panel.findChild<HistoryView*>()) {
        QApplication::setActiveWindow(&panel);
        history->list()->setFocus(Qt::TabFocusReason);
    }
    QTest::qWait(200);
    save(panel, prefix + u"-history-focus.png"_s);
    // Back on the first tab, the cost history is opened and its daily page waited for.
    tabs[0]->click();
    state->toggleCostHistory();
    (void)QTest::qWaitFor([&] { return state->costHistory().has_value(); }, 20000);
    QTest::qWait(500);
    save(panel, prefix + u"-spend.png"_s);
    // With "hold" the window stays open for a look by hand instead of exiting.
    if (arguments.contains(u"hold"_s))
        return app.exec();
    test::drainRuns();
    return 0;
}
