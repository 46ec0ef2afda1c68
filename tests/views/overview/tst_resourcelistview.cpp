/*
 * Checks the overview's resource list: its rows, the confirmation a row asks for before an action,
 * context menus, double-click windows, tool tips, keyboard use and the change signals of its
 * model. Rows signs a default profile in eu-west-1 in against fake AWS answers, loads one kind's
 * section into a ResourceListView and records every window the list asks to open. Its helpers find
 * a row through the model by its shown name, rebuild the delegate's layout to learn where a row's
 * parts and buttons are drawn, then click there, find the visible ConfirmRow or QMenu, or look for
 * a CLI call among those made. The model and ConfirmRow are also driven alone, without any
 * signed-in state.
 */
#include "models/AppState.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/overview/ConfirmRow.h"
#include "views/overview/ResourceListModel.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/ResourceRowDelegate.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <optional>
#include <variant>

namespace {

// Three instances in one reservation: web-1 (i-0web) running with a private address, batch
// (i-0batch) stopped, and api-2 (i-0api) running; tests look rows up by these names.
const QByteArray instances = R"({"Reservations":[{"Instances":[
    {"InstanceId":"i-0web","InstanceType":"t3.micro","State":{"Name":"running"},
     "PrivateIpAddress":"10.0.0.7","Tags":[{"Key":"Name","Value":"web-1"}]},
    {"InstanceId":"i-0batch","InstanceType":"t3.large","State":{"Name":"stopped"},
     "Tags":[{"Key":"Name","Value":"batch"}]},
    {"InstanceId":"i-0api","InstanceType":"t3.small","State":{"Name":"running"},
     "Tags":[{"Key":"Name","Value":"api-2"}]}]}]})";

// One cluster with one service, api, whose description points back at that cluster; together these
// replies make the single ECS row named api.
const QByteArray clusters =
    R"({"clusterArns":["arn:aws:ecs:eu-west-1:123456789012:cluster/main"]})";
const QByteArray services =
    R"({"serviceArns":["arn:aws:ecs:eu-west-1:123456789012:service/main/api"]})";
const QByteArray serviceDescriptions = R"({"services":[
    {"serviceArn":"arn:aws:ecs:eu-west-1:123456789012:service/main/api","serviceName":"api",
     "clusterArn":"arn:aws:ecs:eu-west-1:123456789012:cluster/main","status":"ACTIVE",
     "desiredCount":2,"runningCount":2,"pendingCount":0,"launchType":"FARGATE"}]})";

// Reads a file from the fixtures directory; a file that cannot be opened yields an empty answer
// instead of failing here.
QByteArray fixture(const QString& path) {
    QFile file(QStringLiteral(SKYLET_FIXTURES "/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns an optional window into one comparable string: empty for none, forward plus the instance's
// JSON for a port forward, tunnel plus database, profile and region for a database tunnel, and the
// target's own JSON otherwise. A tunnel to mydbinstancecf with profile default in eu-west-1 reads
// tunnel mydbinstancecf default eu-west-1.
QString windowJson(const std::optional<RowWindow>& window) {
    if (!window)
        return {};
    return QString::fromUtf8(std::visit(
        [](const auto& target) -> QByteArray {
            using Target = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<Target, ForwardPortTarget>)
                return "forward " + target.instance.toJson();
            else if constexpr (std::is_same_v<Target, DatabaseTunnelTarget>)
                return "tunnel " + QStringList{target.database, target.profile, target.region}
                                       .join(u' ')
                                       .toUtf8();
            else
                return target.toJson();
        },
        *window));
}

// Action texts in menu order; separators give empty strings, which is why expected menus hold
// QString() where a line divides them.
QStringList texts(const QMenu* menu) {
    QStringList result;
    for (const QAction* action : menu->actions())
        result << action->text(); // a separator has none
    return result;
}

// A signed-in default profile in eu-west-1 with one kind's section loaded into a list as wide
// as the panel.
struct Rows {
    // Every command the list may need is answered before the state exists. Window requests are
    // appended to opened, with the view as context so the connection ends with it.
    explicit Rows(ServiceKind kind) : kind(kind) {
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           fixture(QStringLiteral("get-caller-identity.json")));
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), instances);
        harness.aws.answer(QStringLiteral("ecs-list-clusters"), clusters);
        harness.aws.answer(QStringLiteral("ecs-list-services"), services);
        harness.aws.answer(QStringLiteral("ecs-describe-services"), serviceDescriptions);
        harness.aws.answer(QStringLiteral("elbv2-describe-load-balancers"),
                           fixture(QStringLiteral("elb/describe-load-balancers.json")));
        harness.aws.answer(QStringLiteral("s3api-list-buckets"),
                           fixture(QStringLiteral("s3/list-buckets.json")));
        harness.aws.answer(QStringLiteral("rds-describe-db-instances"),
                           fixture(QStringLiteral("rds/describe-db-instances-mixed.json")));
        state = harness.makeState();
        view = std::make_unique<ResourceListView>(*state, kind);
        QObject::connect(view.get(), &ResourceListView::openWindowRequested, view.get(),
                         [this](const RowWindow& window) { opened << window; });
    }

    // Signs in, loads the section and shows the list; check QTest::currentTestFailed after.
    void load() {
        // Bootstrap is not awaited here; view::settle waits on the state instead.
        state->bootstrap();
        view::settle(*state);
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
        // Expanded kinds load after the sign-in; the others load when asked.
        if (!state->expanded().contains(kind))
            test::awaitTask(state->refresh(kind));
        // Waits up to 20 seconds for the kind to have loaded and to be loading no more, then
        // requires at least one row so the lookups below find something.
        QTRY_VERIFY_WITH_TIMEOUT(state->section(kind).loaded && !state->section(kind).isLoading,
                                 20000);
        QVERIFY(!state->section(kind).resources.isEmpty());
        // Width 360 and the hinted height keep every row on screen, so each row's visual rect is a
        // real place to click.
        view->resize(360, view->sizeHint().height());
        view->show();
        // An active window gives its widgets keyboard focus, which the typing and key tests depend
        // on.
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

    [[nodiscard]] QAbstractItemModel& model() const { return *view->model(); }
    [[nodiscard]] ResourceRowDelegate& delegate() const {
        // The list draws its rows through a ResourceRowDelegate, whose layout tells where each
        // part of a row is.
        return *qobject_cast<ResourceRowDelegate*>(view->itemDelegate());
    }

    // First row whose display text is exactly the name, searched from row 0 of column 0; an
    // unknown name gives an invalid index.
    [[nodiscard]] QModelIndex row(const QString& name) const {
        const QModelIndexList found =
            model().match(model().index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    [[nodiscard]] Resource resource(const QString& name) const {
        return row(name).data(ResourceListModel::ResourceRole).value<Resource>();
    }

    // Asks the delegate for the row's layout in its visual rect, passing the row's busy flag and
    // whether this row is the one being confirmed, so the geometry matches what is painted.
    [[nodiscard]] ResourceRowDelegate::Layout layout(const QString& name) const {
        const QModelIndex index = row(name);
        return delegate().layout(view->visualRect(index), resource(name),
                                 index.data(ResourceListModel::BusyRole).toBool(), true,
                                 delegate().confirming() == index);
    }

    // Where the action's button of the named row is drawn while the pointer is on the row.
    [[nodiscard]] QPoint button(const QString& name, ResourceAction action) const {
        // When the layout has no such action, as on a busy row, the row's center is returned, so a
        // click lands on the row itself.
        const ResourceRowDelegate::Layout parts = layout(name);
        const qsizetype at = parts.actions.indexOf(action);
        return at < 0 ? view->visualRect(row(name)).center() : parts.buttons[at].center();
    }

    // The pointer is moved onto the point before the click, so the row is under the pointer as
    // button() assumes.
    void click(const QPoint& point) const {
        QTest::mouseMove(view->viewport(), point);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    }

    // The open confirmation, if one is showing.
    [[nodiscard]] ConfirmRow* question() const {
        // Only a visible ConfirmRow counts; a closed one may still be a child of the view.
        for (auto* row : view->findChildren<ConfirmRow*>())
            if (row->isVisible())
                return row;
        return nullptr;
    }

    // Sends a context-menu event at the row's center as a mouse would, then returns the menu left
    // showing among the view's children, or null if none opened.
    [[nodiscard]] QMenu* openMenu(const QString& name) const {
        const QPoint point = view->visualRect(row(name)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point,
                                view->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view->viewport(), &event);
        for (auto* menu : view->findChildren<QMenu*>())
            if (menu->isVisible())
                return menu;
        return nullptr;
    }

    // True if any recorded call starts with the given arguments; ec2 stop-instances matches a call
    // that goes on with its instance ids.
    [[nodiscard]] bool called(const QStringList& arguments) const {
        for (const QStringList& call : harness.aws.calls())
            if (call.mid(0, arguments.size()) == arguments)
                return true;
        return false;
    }

    ServiceKind kind;
    ViewHarness harness;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ResourceListView> view;
    QList<RowWindow> opened;
};

// "id:status" for each resource; status is r(unning), s(topped) or t(ransitioning).
QList<Resource> resources(const QStringList& rows) {
    QList<Resource> result;
    for (const QString& row : rows) {
        const QStringList parts = row.split(u':');
        // Without a colon the status is empty, and any letter other than r or s, so c alone or b:t
        // is transitioning; the name is the id in capitals.
        const QString status = parts.value(1);
        result << Resource{.id = parts[0],
                           .name = parts[0].toUpper(),
                           .detail = {},
                           .status = status == u"r"   ? ResourceStatus::running
                                     : status == u"s" ? ResourceStatus::stopped
                                                      : ResourceStatus::transitioning,
                           .statusText = {},
                           .actions = {},
                           .scope = std::nullopt,
                           .tags = {}};
    }
    return result;
}

// A loaded section built from id:status rows; busy lists the ids with an action in flight, which
// need not be among the rows.
SectionState section(const QStringList& rows, const QStringList& busy = {}) {
    SectionState state;
    state.resources = resources(rows);
    state.actionsInFlight = QSet<QString>(busy.begin(), busy.end());
    state.loaded = true;
    return state;
}

} // namespace

class TestResourceListView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Lets runs a test left going finish before the next test builds its own harness.
    void cleanup() { test::drainRuns(); }

    // Per row: the kind, the row's name, the action, the prompt, whether a name must be typed,
    // whether the confirm button starts enabled, and the leading arguments of the CLI call it must
    // lead to.
    void eachActionAsksAsItsKindRequires_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QString>("prompt"); // empty: runs at once
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("call");

        // Starting a stopped instance asks nothing; stopping or restarting one asks for its name;
        // stopping an ECS service only needs a click, so its button is ready at once.
        QTest::newRow("start an instance")
            << ServiceKind::ec2 << QStringLiteral("batch") << ResourceAction::start << QString()
            << false << false
            << QStringList{QStringLiteral("ec2"), QStringLiteral("start-instances"),
                           QStringLiteral("--instance-ids"), QStringLiteral("i-0batch")};
        QTest::newRow("stop an instance")
            << ServiceKind::ec2 << QStringLiteral("web-1") << ResourceAction::stop
            << QStringLiteral("Stop web-1? Type its name to confirm.") << true << false
            << QStringList{QStringLiteral("ec2"), QStringLiteral("stop-instances")};
        QTest::newRow("restart an instance")
            << ServiceKind::ec2 << QStringLiteral("web-1") << ResourceAction::reboot
            << QStringLiteral("Restart web-1? Type its name to confirm.") << true << false
            << QStringList{QStringLiteral("ec2"), QStringLiteral("reboot-instances")};
        QTest::newRow("stop a service")
            << ServiceKind::ecs << QStringLiteral("api") << ResourceAction::stop
            << QStringLiteral("Stop api?") << false << true
            << QStringList{QStringLiteral("ecs"), QStringLiteral("update-service")};
    }
    void eachActionAsksAsItsKindRequires() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, name);
        QFETCH(ResourceAction, action);
        QFETCH(QString, prompt);
        QFETCH(bool, field);
        QFETCH(bool, ready);
        QFETCH(QStringList, call);

        Rows rows(kind);
        rows.load();
        // QVERIFY in load only returns from load, so each test checks for a recorded failure
        // before going on.
        if (QTest::currentTestFailed())
            return;
        // The id is read before the click, for the in-flight check after it.
        const QString id = rows.resource(name).id;
        rows.click(rows.button(name, action));

        // An action that asks nothing is in flight right after the click and reaches the CLI.
        if (prompt.isEmpty()) {
            QVERIFY(!rows.question());
            QVERIFY(rows.state->section(kind).actionsInFlight.contains(id));
            QTRY_VERIFY_WITH_TIMEOUT(rows.called(call), 20000);
            return;
        }
        ConfirmRow* question = rows.question();
        QVERIFY(question);
        QCOMPARE(question->action(), action);
        QVERIFY2(view::shows(question, prompt),
                 qPrintable(view::visibleTexts(question).join(u'|')));
        QCOMPARE(question->findChild<QLineEdit*>() != nullptr, field);
        // The confirm button is titled with the action's verb, such as Stop for a stop.
        auto* confirm = view::titled<QPushButton>(question, verb(action));
        QVERIFY(confirm);
        QCOMPARE(confirm->isEnabled(), ready);
        // Nothing runs before the answer.
        QVERIFY(rows.state->section(kind).actionsInFlight.isEmpty());
        // Only a ready button is clicked; a question that needs the name is left open, as typing
        // is covered by onlyTheExactNameConfirms.
        if (ready) {
            QTest::mouseClick(confirm, Qt::LeftButton);
            QVERIFY(!rows.question());
            QTRY_VERIFY_WITH_TIMEOUT(rows.called(call), 20000);
        }
    }

    // Other case, a trailing blank and a prefix of the name are all refused; only web-1 exactly
    // runs the stop.
    void onlyTheExactNameConfirms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("runs");

        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("other case") << QStringLiteral("WEB-1") << false;
        QTest::newRow("trailing blank") << QStringLiteral("web-1 ") << false;
        QTest::newRow("a prefix") << QStringLiteral("web-") << false;
        QTest::newRow("the name") << QStringLiteral("web-1") << true;
    }
    void onlyTheExactNameConfirms() {
        QFETCH(QString, typed);
        QFETCH(bool, runs);

        Rows rows(ServiceKind::ec2);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        rows.click(rows.button(QStringLiteral("web-1"), ResourceAction::stop));
        ConfirmRow* question = rows.question();
        QVERIFY(question);
        auto* field = question->findChild<QLineEdit*>();
        // The field hints the name to type and already has focus, so typing lands in it without a
        // click.
        QCOMPARE(field->placeholderText(), QStringLiteral("web-1"));
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        QCOMPARE(view::titled<QPushButton>(question, QStringLiteral("Stop"))->isEnabled(), runs);

        // Return confirms only when the name matches; otherwise the question stays open with
        // nothing in flight.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(rows.state->section(ServiceKind::ec2)
                     .actionsInFlight.contains(QStringLiteral("i-0web")),
                 runs);
        QCOMPARE(rows.question() == nullptr, runs);
        // Return answered the question and went no further.
        QVERIFY(rows.opened.isEmpty());
        if (runs)
            QTRY_VERIFY_WITH_TIMEOUT(
                rows.called({QStringLiteral("ec2"), QStringLiteral("stop-instances"),
                             QStringLiteral("--instance-ids"), QStringLiteral("i-0web")}),
                20000);
    }

    // Opening a second question, on the same row or on another, replaces the first and drops what
    // was typed into it.
    void oneQuestionAtATime_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ResourceAction>("action");
        QTest::addColumn<QString>("prompt");

        QTest::newRow("another action of the row")
            << QStringLiteral("web-1") << ResourceAction::reboot
            << QStringLiteral("Restart web-1? Type its name to confirm.");
        QTest::newRow("another row") << QStringLiteral("api-2") << ResourceAction::stop
                                     << QStringLiteral("Stop api-2? Type its name to confirm.");
    }
    void oneQuestionAtATime() {
        QFETCH(QString, name);
        QFETCH(ResourceAction, action);
        QFETCH(QString, prompt);

        Rows rows(ServiceKind::ec2);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        rows.click(rows.button(QStringLiteral("web-1"), ResourceAction::stop));
        // Part of a name is left typed, so the new question can be seen to start empty.
        QTest::keyClicks(rows.question()->findChild<QLineEdit*>(), QStringLiteral("web"));

        rows.click(rows.button(name, action));
        ConfirmRow* question = rows.question();
        QVERIFY(question);
        QCOMPARE(question->action(), action);
        QVERIFY(view::shows(question, prompt));
        QCOMPARE(question->typed(), QString());
        // Counts visible questions; isVisible converts to 0 or 1.
        int shown = 0;
        for (const auto* row : rows.view->findChildren<ConfirmRow*>())
            shown += row->isVisible();
        QCOMPARE(shown, 1);
        // The question sits under its own row.
        QVERIFY(rows.view->visualRect(rows.row(name)).contains(question->geometry()));
    }

    // Each way a question closes: Escape in its field, the Cancel button, or the list being hidden
    // and shown again.
    void closingLeavesTheResourceAlone_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("Cancel") << QStringLiteral("cancel");
        QTest::newRow("list hidden") << QStringLiteral("hide");
    }
    void closingLeavesTheResourceAlone() {
        QFETCH(QString, how);

        Rows rows(ServiceKind::ec2);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        // With no question open the list is exactly three rows high, one per instance, and each
        // row spans the viewport's width.
        const int closedHeight = rows.view->sizeHint().height();
        QCOMPARE(closedHeight, 3 * rows.delegate().rowHeight());
        QCOMPARE(rows.view->visualRect(rows.row(QStringLiteral("web-1"))).width(),
                 rows.view->viewport()->width());

        rows.click(rows.button(QStringLiteral("web-1"), ResourceAction::stop));
        ConfirmRow* question = rows.question();
        QVERIFY(question);
        auto* field = question->findChild<QLineEdit*>();
        // The full name is typed, so closing is tested on a question that could confirm.
        QTest::keyClicks(field, QStringLiteral("web-1"));
        // An open question makes the list taller by more than half the question's height.
        QVERIFY(rows.view->sizeHint().height() > closedHeight + question->height() / 2);

        if (how == u"escape") {
            QTest::keyClick(field, Qt::Key_Escape);
        } else if (how == u"cancel") {
            QTest::mouseClick(view::titled<QPushButton>(question, QStringLiteral("Cancel")),
                              Qt::LeftButton);
        } else {
            // Hiding the list closes an open question; showing it again brings no question back.
            rows.view->hide();
            rows.view->show();
        }
        // Whichever way it closed, the list shrinks back, nothing is in flight and no stop was
        // called, though the typed name matched.
        QVERIFY(!rows.question());
        QCOMPARE(rows.view->sizeHint().height(), closedHeight);
        QVERIFY(rows.state->section(ServiceKind::ec2).actionsInFlight.isEmpty());
        QVERIFY(!rows.called({QStringLiteral("ec2"), QStringLiteral("stop-instances")}));
    }

    // A confirmed stop keeps its row busy: the row then draws a spinner and no buttons, a click on
    // the old Stop position asks nothing, the menu drops Stop and Restart, and the shell still
    // opens.
    void busyRowOffersNoActions() {
        Rows rows(ServiceKind::ec2);
        // Long enough to look at the row while the tool still works on the stop.
        rows.harness.aws.answer(QStringLiteral("ec2-stop-instances"), "{}", 0, {}, 30);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        const QString name = QStringLiteral("web-1");
        const QPoint stop = rows.button(name, ResourceAction::stop);
        rows.click(stop);
        QTest::keyClicks(rows.question()->findChild<QLineEdit*>(), name);
        QTest::keyClick(rows.question()->findChild<QLineEdit*>(), Qt::Key_Return);
        // Return on the matching name confirms; the test then waits until the model marks the row
        // busy.
        QTRY_VERIFY(rows.row(name).data(ResourceListModel::BusyRole).toBool());

        QVERIFY(rows.layout(name).buttons.isEmpty());
        QVERIFY(!rows.layout(name).spinner.isNull());
        // The old Stop position now falls on the row itself, so no question opens.
        rows.click(stop);
        QVERIFY(!rows.question());

        QMenu* menu = rows.openMenu(name);
        QVERIFY(menu);
        // Only the actions that change the instance are gone; one separator stays before the copy
        // items.
        QCOMPARE(texts(menu),
                 (QStringList{QStringLiteral("Open Shell"), QStringLiteral("Forward a Port…"),
                              QString(), QStringLiteral("Copy ID"), QStringLiteral("Copy Name")}));
        menu->close();

        // Its shell opens all the same.
        QTest::mouseDClick(rows.view->viewport(), Qt::LeftButton, {},
                           rows.layout(name).name.center());
        QCOMPARE(rows.opened.size(), 1);
        QVERIFY(std::holds_alternative<ShellTarget>(rows.opened.first()));
    }

    // Expected menu items per row in order, QString() standing for a separator, and the text Copy
    // ID must put on the clipboard; a load balancer's id is its ARN and its menu has only the copy
    // items.
    void contextMenuFollowsTheRow_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("id");

        const QStringList copies{QStringLiteral("Copy ID"), QStringLiteral("Copy Name")};
        QTest::newRow("running instance") << ServiceKind::ec2 << QStringLiteral("web-1")
                                          << QStringList{QStringLiteral("Open Shell"),
                                                         QStringLiteral("Forward a Port…"),
                                                         QString(),
                                                         QStringLiteral("Stop"),
                                                         QStringLiteral("Restart"),
                                                         QString()} +
                                                 copies
                                          << QStringLiteral("i-0web");
        QTest::newRow("stopped instance")
            << ServiceKind::ec2 << QStringLiteral("batch")
            << QStringList{QStringLiteral("Start"), QString()} + copies
            << QStringLiteral("i-0batch");
        QTest::newRow("bucket") << ServiceKind::s3 << QStringLiteral("my-bucket")
                                << QStringList{QStringLiteral("Browse"), QString()} + copies
                                << QStringLiteral("my-bucket");
        // Only an available database can be reached through a tunnel.
        QTest::newRow("available database")
            << ServiceKind::rds << QStringLiteral("mydbinstancecf")
            << QStringList{QStringLiteral("Open Tunnel…"), QString(), QStringLiteral("Stop"),
                           QStringLiteral("Restart"), QString()} +
                   copies
            << QStringLiteral("mydbinstancecf");
        QTest::newRow("stopped database")
            << ServiceKind::rds << QStringLiteral("mydbcluster-instance")
            << QStringList{QStringLiteral("Start"), QString()} + copies
            << QStringLiteral("mydbcluster-instance");
        QTest::newRow("load balancer")
            << ServiceKind::elb << QStringLiteral("my-load-balancer") << copies
            << QStringLiteral("arn:aws:elasticloadbalancing:us-west-2:123456789012:loadbalancer/"
                              "app/my-load-balancer/50dc6c495c0c9188");
    }
    void contextMenuFollowsTheRow() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(QString, id);

        Rows rows(kind);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        // A fresh menu is opened for each copy item; clearing the clipboard first keeps an earlier
        // copy from passing the check.
        for (const auto& [item, copied] : {std::pair{QStringLiteral("Copy ID"), id},
                                           std::pair{QStringLiteral("Copy Name"), name}}) {
            QMenu* menu = rows.openMenu(name);
            QVERIFY(menu);
            QCOMPARE(texts(menu), items);
            QGuiApplication::clipboard()->clear();
            // The index into texts is also the action's index, since texts lists every action,
            // separators included.
            menu->actions().at(texts(menu).indexOf(item))->trigger();
            menu->close();
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        }
    }

    // Open Tunnel… asks for a tunnel window to the database under the section's profile and
    // region.
    void databaseMenuAsksForATunnel() {
        Rows rows(ServiceKind::rds);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        QMenu* menu = rows.openMenu(QStringLiteral("mydbinstancecf"));
        QVERIFY(menu);
        menu->actions().at(texts(menu).indexOf(QStringLiteral("Open Tunnel…")))->trigger();
        menu->close();
        QCOMPARE(rows.opened.size(), 1);
        QCOMPARE(windowJson(rows.opened.first()),
                 QStringLiteral("tunnel mydbinstancecf default eu-west-1"));
    }

    // Per row: whether a question is opened first, and the window expected from a double-click on
    // the name and from the menu's first item when that is Open Shell or Browse; empty means no
    // window.
    void doubleClickOpensTheRowWindow_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("confirming");
        QTest::addColumn<QString>("byDoubleClick");
        QTest::addColumn<QString>("byMenu");

        const QString shell =
            windowJson(ShellTarget{QStringLiteral("i-0web"), QStringLiteral("web-1"),
                                   QStringLiteral("default"), QStringLiteral("eu-west-1")});
        const QString bucket = windowJson(BucketTarget{
            QStringLiteral("my-bucket"), QStringLiteral("default"), QStringLiteral("eu-west-1")});
        QTest::newRow("running instance")
            << ServiceKind::ec2 << QStringLiteral("web-1") << false << shell << shell;
        // While a question is open a double-click on the name opens nothing, yet the menu still
        // opens the shell.
        QTest::newRow("running instance, confirming")
            << ServiceKind::ec2 << QStringLiteral("web-1") << true << QString() << shell;
        // A stopped instance and an ECS service open no window either way.
        QTest::newRow("stopped instance")
            << ServiceKind::ec2 << QStringLiteral("batch") << false << QString() << QString();
        QTest::newRow("service") << ServiceKind::ecs << QStringLiteral("api") << false << QString()
                                 << QString();
        QTest::newRow("bucket") << ServiceKind::s3 << QStringLiteral("my-bucket") << false << bucket
                                << bucket;
    }
    void doubleClickOpensTheRowWindow() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, name);
        QFETCH(bool, confirming);
        QFETCH(QString, byDoubleClick);
        QFETCH(QString, byMenu);

        Rows rows(kind);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        // Opening the stop question first puts the row in its confirming layout.
        if (confirming) {
            rows.click(rows.button(name, ResourceAction::stop));
            QVERIFY(rows.question());
        }
        QTest::mouseDClick(rows.view->viewport(), Qt::LeftButton, {},
                           rows.layout(name).name.center());
        // takeFirst empties opened again, so the check after it proves the double-click asked for
        // at most one window.
        QCOMPARE(windowJson(rows.opened.isEmpty() ? std::nullopt
                                                  : std::optional(rows.opened.takeFirst())),
                 byDoubleClick);
        QVERIFY(rows.opened.isEmpty());

        QMenu* menu = rows.openMenu(name);
        QVERIFY(menu);
        const QStringList items = texts(menu);
        // Only Open Shell and Browse open a window from the menu; any other first item is left
        // untriggered.
        if (items.first() == u"Open Shell" || items.first() == u"Browse")
            menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(windowJson(rows.opened.isEmpty() ? std::nullopt
                                                  : std::optional(rows.opened.takeFirst())),
                 byMenu);
    }

    // Per row: the part the pointer is on, one of the name, the status dot or the restart button,
    // and the tip expected there.
    void toolTipsSayWhatIsUnderThePointer_data() {
        QTest::addColumn<ServiceKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("tip"); // empty: none

        // On an instance that opens a shell the tip gives the hint, then the tags, in rich text.
        QTest::newRow("running instance")
            << ServiceKind::ec2 << QStringLiteral("web-1") << QStringLiteral("name")
            << QStringLiteral(
                   "<qt>Double-click to open a shell<br><br><b>Tags</b><br>Name = web-1</qt>");
        QTest::newRow("its status dot") << ServiceKind::ec2 << QStringLiteral("web-1")
                                        << QStringLiteral("dot") << QStringLiteral("running");
        QTest::newRow("its restart button")
            << ServiceKind::ec2 << QStringLiteral("web-1") << QStringLiteral("restart")
            << QStringLiteral("Restart");
        // Nothing opens from it, yet its tags are listed.
        QTest::newRow("stopped instance")
            << ServiceKind::ec2 << QStringLiteral("batch") << QStringLiteral("name")
            << QStringLiteral("<qt><b>Tags</b><br>Name = batch</qt>");
        // A bucket's tip is only the hint, in plain text with no tags part.
        QTest::newRow("bucket") << ServiceKind::s3 << QStringLiteral("my-bucket")
                                << QStringLiteral("name")
                                << QStringLiteral("Double-click to browse");
    }
    void toolTipsSayWhatIsUnderThePointer() {
        QFETCH(ServiceKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, place);
        QFETCH(QString, tip);

        Rows rows(kind);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        // Any tip left from before is cleared so visibility reflects this event alone.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const ResourceRowDelegate::Layout parts = rows.layout(name);
        // The dot and the name come from the layout; restart uses the same button position a click
        // would.
        const QPoint point = place == u"dot"       ? parts.dot.center()
                             : place == u"restart" ? rows.button(name, ResourceAction::reboot)
                                                   : parts.name.center();
        // Sends the tool-tip event the viewport would get when the pointer rests at that point.
        QHelpEvent event(QEvent::ToolTip, point, rows.view->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(rows.view->viewport(), &event);
        QCOMPARE(QToolTip::isVisible(), !tip.isEmpty());
        if (!tip.isEmpty())
            QCOMPARE(QToolTip::text(), tip);
    }

    // Keys and values are escaped so markup in a tag shows as text, an empty key and value read no
    // key and empty in italics, and other characters pass unchanged; with no tags the tip is
    // empty.
    void theToolTipListsTagsAsText() {
        ResourceListModel model(ServiceKind::elb);
        SectionState section;
        section.resources = {Resource{.id = QStringLiteral("arn:lb/1"),
                                      .name = QStringLiteral("lb"),
                                      .detail = {},
                                      .status = ResourceStatus::running,
                                      .statusText = QStringLiteral("active"),
                                      .actions = {},
                                      .scope = std::nullopt,
                                      .tags = {{QStringLiteral("<b>"), QStringLiteral("<i>x</i>")},
                                               {QString(), QString()},
                                               {QStringLiteral("city"), QStringLiteral("東京")}}}};
        model.setSection(section);
        QCOMPARE(model.index(0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<qt><b>Tags</b><br>&lt;b&gt; = &lt;i&gt;x&lt;/i&gt;"
                                "<br><i>no key</i> = <i>empty</i><br>city = 東京</qt>"));
        section.resources.first().tags.clear();
        model.setSection(section);
        QVERIFY(model.index(0).data(Qt::ToolTipRole).toString().isEmpty());
    }

    // End then Home leaves the first row, web-1, current; Shift+F10 opens that row's menu, and
    // Return on the list opens its shell.
    void keyboardReachesTheRows() {
        Rows rows(ServiceKind::ec2);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        rows.view->setFocus();
        QTest::keyClick(rows.view.get(), Qt::Key_End);
        QTest::keyClick(rows.view.get(), Qt::Key_Home);
        QCOMPARE(rows.view->currentIndex(), rows.row(QStringLiteral("web-1")));

        QTest::keyClick(rows.view.get(), Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = nullptr;
        // The last visible menu among the view's children is taken.
        for (auto* shown : rows.view->findChildren<QMenu*>())
            if (shown->isVisible())
                menu = shown;
        QVERIFY(menu);
        // The first five items are checked, so index 3 below is Stop, after the shell, port and
        // separator items.
        QCOMPARE(texts(menu).mid(0, 5),
                 (QStringList{QStringLiteral("Open Shell"), QStringLiteral("Forward a Port…"),
                              QString(), QStringLiteral("Stop"), QStringLiteral("Restart")}));
        // The menu's action asks the same question a click on the button does.
        menu->actions().at(3)->trigger();
        menu->close();
        QVERIFY(rows.question());
        QCOMPARE(rows.question()->action(), ResourceAction::stop);
        QTest::keyClick(rows.question()->findChild<QLineEdit*>(), Qt::Key_Escape);
        QVERIFY(!rows.question());

        // With the question gone, Return on the list opens the current row's window, a shell for
        // web-1.
        QTest::keyClick(rows.view.get(), Qt::Key_Return);
        QCOMPARE(rows.opened.size(), 1);
        QVERIFY(std::holds_alternative<ShellTarget>(rows.opened.first()));
    }

    // Reloading with only batch's state changed must update that row alone: one dataChanged on its
    // row and no reset, insert or remove, while the model tester checks the model stays consistent
    // throughout.
    void reloadRepaintsOnlyTheRowThatChanged() {
        Rows rows(ServiceKind::ec2);
        rows.load();
        if (QTest::currentTestFailed())
            return;
        QAbstractItemModelTester tester(&rows.model());
        QSignalSpy changed(&rows.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&rows.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&rows.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows.model(), &QAbstractItemModel::rowsRemoved);

        QByteArray pending = instances;
        // Only batch is stopped in the reply, so only its state becomes pending, which the list
        // shows as transitioning.
        pending.replace(R"("Name":"stopped")", R"("Name":"pending")");
        rows.harness.aws.answer(QStringLiteral("ec2-describe-instances"), pending);
        test::awaitTask(rows.state->refresh(ServiceKind::ec2));

        QCOMPARE(changed.size(), 1);
        const int batch = rows.row(QStringLiteral("batch")).row();
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), batch);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), batch);
        QCOMPARE(rows.resource(QStringLiteral("batch")).status, ResourceStatus::transitioning);
        QCOMPARE(reset.size() + inserted.size() + removed.size(), 0);
    }

    // before and after are id:status rows, busy the in-flight ids, and told the signals expected,
    // in order, as the kind followed by first-last rows.
    void modelTellsOnlyWhatChanged_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("busy");
        QTest::addColumn<QStringList>("told");

        const QStringList abc{QStringLiteral("a:r"), QStringLiteral("b:s"), QStringLiteral("c:r")};
        QTest::newRow("nothing changed") << abc << abc << QStringList() << QStringList();
        QTest::newRow("one status")
            << abc
            << QStringList{QStringLiteral("a:r"), QStringLiteral("b:t"), QStringLiteral("c:r")}
            << QStringList() << QStringList{QStringLiteral("changed 1-1")};
        // A busy id marks its row changed just as a new status does; a busy id not in the list
        // changes nothing.
        QTest::newRow("one busy") << abc << abc << QStringList{QStringLiteral("c")}
                                  << QStringList{QStringLiteral("changed 2-2")};
        QTest::newRow("busy elsewhere")
            << abc << abc << QStringList{QStringLiteral("gone")} << QStringList();
        // Only b goes, so there is one removal at row 1.
        QTest::newRow("one gone") << abc
                                  << QStringList{QStringLiteral("a:r"), QStringLiteral("c:r")}
                                  << QStringList() << QStringList{QStringLiteral("removed 1-1")};
        // x comes in at row 1, pushing b to row 2, where its status also changed from stopped to
        // running.
        QTest::newRow("one new, one changed")
            << QStringList{QStringLiteral("a:r"), QStringLiteral("b:s")}
            << QStringList{QStringLiteral("a:r"), QStringLiteral("x:r"), QStringLiteral("b:r")}
            << QStringList()
            << QStringList{QStringLiteral("inserted 1-1"), QStringLiteral("changed 2-2")};
        // a and c are both replaced. The expected removals take row 2 before row 0, so row 0 is
        // still row 0 when it goes; x and y are then inserted at 0 and 2 around the kept b.
        QTest::newRow("ends swapped")
            << abc
            << QStringList{QStringLiteral("x:r"), QStringLiteral("b:s"), QStringLiteral("y:r")}
            << QStringList()
            << QStringList{QStringLiteral("removed 2-2"), QStringLiteral("removed 0-0"),
                           QStringLiteral("inserted 0-0"), QStringLiteral("inserted 2-2")};
        // Clearing the list is a single removal of rows 0 to 2.
        QTest::newRow("emptied") << abc << QStringList() << QStringList()
                                 << QStringList{QStringLiteral("removed 0-2")};
        // The same ids in another order, and the same id twice, are both reported as a reset.
        QTest::newRow("reordered")
            << abc
            << QStringList{QStringLiteral("b:s"), QStringLiteral("a:r"), QStringLiteral("c:r")}
            << QStringList() << QStringList{QStringLiteral("reset")};
        QTest::newRow("twice the same id")
            << abc << QStringList{QStringLiteral("a:r"), QStringLiteral("a:s")} << QStringList()
            << QStringList{QStringLiteral("reset")};
    }
    void modelTellsOnlyWhatChanged() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, busy);
        QFETCH(QStringList, told);

        ResourceListModel model(ServiceKind::ec2);
        QAbstractItemModelTester tester(&model);
        // The first section is set before the log is connected, so only the update is recorded.
        model.setSection(section(before));
        QStringList log;
        // note returns a slot for a row signal that logs the signal's name and the first and last
        // rows it covers.
        const auto note = [&log](const char* what) {
            return [&log, what](const QModelIndex&, int first, int last) {
                log << QString::fromLatin1(what) + u' ' + QString::number(first) + u'-' +
                           QString::number(last);
            };
        };
        connect(&model, &QAbstractItemModel::rowsInserted, this, note("inserted"));
        connect(&model, &QAbstractItemModel::rowsRemoved, this, note("removed"));
        connect(&model, &QAbstractItemModel::modelReset, this,
                [&log] { log << QStringLiteral("reset"); });
        // Only the rows of the changed range are logged, not its roles.
        connect(&model, &QAbstractItemModel::dataChanged, this,
                [&log](const QModelIndex& first, const QModelIndex& last) {
                    log << QStringLiteral("changed ") + QString::number(first.row()) + u'-' +
                               QString::number(last.row());
                });

        const SectionState next = section(after, busy);
        model.setSection(next);
        QCOMPARE(log, told);
        QCOMPARE(model.rowCount(), int(next.resources.size()));
        // After the update every row holds the new resource and is busy exactly when its id is in
        // flight.
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.resource(row), next.resources[row]);
            QCOMPARE(model.index(row).data(ResourceListModel::BusyRole).toBool(),
                     busy.contains(next.resources[row].id));
        }
    }

    // Per row: whether a name must be typed, the name and the text typed, the gesture used,
    // whether Stop is enabled after typing, and which signal the gesture must emit.
    void confirmRowAnswers_data() {
        QTest::addColumn<bool>("typeName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("answer"); // confirm, cancel or nothing

        // An empty name can never be confirmed, not even by typing a blank.
        QTest::newRow("empty name, nothing typed")
            << true << QString() << QString() << QStringLiteral("return") << false << QString();
        QTest::newRow("empty name, a blank typed")
            << true << QString() << QStringLiteral(" ") << QStringLiteral("return") << false
            << QString();
        QTest::newRow("name typed, Return")
            << true << QStringLiteral("orders-db") << QStringLiteral("orders-db")
            << QStringLiteral("return") << true << QStringLiteral("confirm");
        // Escape cancels even when the typed name would confirm.
        QTest::newRow("name typed, Escape")
            << true << QStringLiteral("orders-db") << QStringLiteral("orders-db")
            << QStringLiteral("escape") << true << QStringLiteral("cancel");
        // A click-only question is ready at once, and both Escape and Cancel cancel it.
        QTest::newRow("click, button")
            << false << QString() << QString() << QStringLiteral("button") << true
            << QStringLiteral("confirm");
        QTest::newRow("click, Escape")
            << false << QString() << QString() << QStringLiteral("escape") << true
            << QStringLiteral("cancel");
        QTest::newRow("click, Cancel")
            << false << QString() << QString() << QStringLiteral("cancel") << true
            << QStringLiteral("cancel");
    }
    void confirmRowAnswers() {
        QFETCH(bool, typeName);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, gesture);
        QFETCH(bool, enabled);
        QFETCH(QString, answer);

        // typeName adds a field whose text must match the name; click asks for the button alone.
        ConfirmRow row(ResourceAction::stop, QStringLiteral("Stop cluster orders-db?"),
                       typeName ? Confirmation::typeName(name) : Confirmation::click());
        row.resize(360, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QSignalSpy confirmed(&row, &ConfirmRow::onConfirm);
        QSignalSpy cancelled(&row, &ConfirmRow::onCancel);
        auto* field = row.findChild<QLineEdit*>();
        QCOMPARE(field != nullptr, typeName);
        if (field)
            QTest::keyClicks(field, typed);
        auto* confirm = view::titled<QPushButton>(&row, QStringLiteral("Stop"));
        QCOMPARE(confirm->isEnabled(), enabled);
        // confirmed() agrees with the Stop button being enabled.
        QCOMPARE(row.confirmed(), enabled);

        // Keys go to the name field when there is one, otherwise to the Cancel button.
        QWidget* focus = field ? static_cast<QWidget*>(field)
                               : view::titled<QPushButton>(&row, QStringLiteral("Cancel"));
        if (gesture == u"return")
            QTest::keyClick(focus, Qt::Key_Return);
        else if (gesture == u"escape")
            QTest::keyClick(focus, Qt::Key_Escape);
        else if (gesture == u"button")
            QTest::mouseClick(confirm, Qt::LeftButton);
        else
            QTest::mouseClick(view::titled<QPushButton>(&row, QStringLiteral("Cancel")),
                              Qt::LeftButton);
        // Exactly one signal of the expected kind fires and none of the other; an empty answer
        // expects neither.
        QCOMPARE(confirmed.size(), answer == u"confirm" ? 1 : 0);
        QCOMPARE(cancelled.size(), answer == u"cancel" ? 1 : 0);
    }
};

QTEST_MAIN(TestResourceListView)
#include "tst_resourcelistview.moc"
