// The panel's tunnel lines and the port dialog, as a user sees and drives them.
#include "core/InstallHint.h"
#include "core/LocalPorts.h"
#include "models/DatabaseTunnelPlan.h"
#include "models/TunnelList.h"
#include "support/FakeAws.h"
#include "views/common/StatusDot.h"
#include "views/tunnels/DatabaseTunnelDialog.h"
#include "views/tunnels/ForwardPortDialog.h"
#include "views/tunnels/TunnelListView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using Phase = Tunnel::Phase;

namespace {

// Each test gets its own fake command-line tool, a temporary home and an INI settings file inside
// it, so nothing leaks between tests. The member order matters: home is declared before settings,
// so its path exists when the settings initializer runs, and list is built only in the
// constructor, after settings.
struct Fixture {
    FakeAws aws;
    QTemporaryDir home;
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(home.filePath(u"s.ini"_s), QSettings::IniFormat);
    std::unique_ptr<TunnelList> list;

    // Saved tunnels, read back as at launch, so none runs yet.
    explicit Fixture(const QList<TunnelDefinition>& saved = {}) {
        {
            // The inner braces destroy the writer before the second TunnelList reads the same
            // settings, so the list sees only what was saved, as a fresh launch would.
            TunnelList writer(*settings, runner());
            for (const TunnelDefinition& definition : saved)
                writer.add(definition);
        }
        list = std::make_unique<TunnelList>(*settings, runner());
    }
    // Every TunnelList in these tests is built with this same runner, which points at the fake
    // tool, so a reread list behaves like the one under test.
    [[nodiscard]] static Runner runner() { return Runner{FakeAws::executable(), {}}; }
};

// Forwards local port 15432 to orders.example:5432 through instance i-0abc and carries a database
// login, so its line offers a client command; lines() expects "psql -h localhost -p 15432 -U admin
// orders" from it.
TunnelDefinition database() {
    return {u"orders-db via bastion-1"_s,
            u"dev"_s,
            u"eu-west-1"_s,
            TunnelTarget{u"i-0abc"_s, u"orders.example"_s, 5432},
            15432,
            false,
            DatabaseLogin{u"postgres"_s, u"admin"_s, u"orders"_s}};
}

// Canned database listing whose endpoint is orders.example:5432 in vpc-0a1b; databaseDialog()
// checks that the instance listing is filtered by that VPC id.
const QByteArray ordersDb =
    R"({"DBInstances":[{"DBInstanceIdentifier":"orders-db","Engine":"postgres",
        "MasterUsername":"admin","DBName":"orders","DBInstanceStatus":"available",
        "Endpoint":{"Address":"orders.example","Port":5432},
        "DBSubnetGroup":{"VpcId":"vpc-0a1b"}}]})";
// Both instances report Online, so either can carry a tunnel.
const QByteArray twoManaged =
    R"({"InstanceInformationList":[{"InstanceId":"i-1","PingStatus":"Online"},
        {"InstanceId":"i-3","PingStatus":"Online"}]})";
// Names the two managed instances; the dialog lists them as "name (id)", for example "app-3
// (i-3)".
const QByteArray twoInVpc = R"({"Reservations":[{"Instances":[
        {"InstanceId":"i-1","State":{"Name":"running"},"Tags":[{"Key":"Name","Value":"bastion-1"}]},
        {"InstanceId":"i-3","State":{"Name":"running"},"Tags":[{"Key":"Name","Value":"app-3"}]}]}]})";

// Identifies orders-db by name, profile and region, which are also the keys of the remembered
// routes in databaseDialog().
const DatabaseTunnelTarget ordersTarget{u"orders-db"_s, u"dev"_s, u"eu-west-1"_s};

// A plain port forward with no remote host and no database login, so its line shows no client
// command.
TunnelDefinition web() {
    return {u"bastion-1 port 8080"_s,
            u"dev"_s,
            u"eu-west-1"_s,
            TunnelTarget{u"i-0abc"_s, std::nullopt, 8080},
            18080,
            false,
            std::nullopt};
}

} // namespace

// Each private slot drives a real widget against a TunnelList whose commands go to FakeAws, so no
// network or real tool is involved.
class TestTunnelViews final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines() {
        Fixture f({database(), web()});
        TunnelListView view(*f.list);
        // The view must be shown, because isVisible() on a child is false while its window is
        // hidden, and the client and sign-in checks rely on it.
        view.resize(360, 400);
        view.show();
        QCOMPARE(view.lines().size(), 2);
        const TunnelListView::Line& db = view.lines().at(0);
        QCOMPARE(db.name->text(), u"orders-db via bastion-1"_s);
        QCOMPARE(db.state->text(), u"Stopped"_s);
        QCOMPARE(db.address->text(), u"localhost:15432"_s);
        QVERIFY(db.client->isVisible());
        QCOMPARE(db.client->text(), u"psql -h localhost -p 15432 -U admin orders"_s);
        // The web tunnel has no database login, so its client command stays hidden.
        QVERIFY(!view.lines().at(1).client->isVisible());
        QVERIFY(!db.signIn->isVisible());
        db.copyClient->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), db.client->text());
        view.lines().at(1).copyAddress->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"localhost:18080"_s);

        // Start: the state follows the tunnel, failing here with the tool's words.
        f.aws.answer(u"ssm-start-session"_s, {}, 254, "An error occurred (TargetNotConnected)");
        // Before any start, the toggle offers Start. The click only sets the phase to starting;
        // the failure arrives later through the event loop, hence the QTRY_ wait below.
        QCOMPARE(db.toggle->text(), u"Start"_s);
        db.toggle->click();
        QCOMPARE(f.list->tunnels().at(0)->phase(), Phase::starting);
        QTRY_COMPARE(view.lines().at(0).state->text(),
                     u"Failed: An error occurred (TargetNotConnected)"_s);
        QCOMPARE(view.lines().at(0).dot->status(), ResourceStatus::failed);

        // Remove is an action, so it is triggered rather than clicked. Removing the second line
        // leaves the database line in first place.
        view.lines().at(1).remove->trigger();
        QCOMPARE(f.list->tunnels().size(), 1);
        QCOMPARE(view.lines().size(), 1);
        view.lines().at(0).remove->trigger();
        // Removing the last tunnel hides the whole view rather than leaving an empty panel.
        QVERIFY(view.isHidden()); // nothing to show
    }

    // The menu moves a tunnel within the saved order, which the next launch reads back; the
    // ends of the list cannot move further.
    void reorder() {
        Fixture f({database(), web()});
        TunnelListView view(*f.list);
        view.show();
        // The first line cannot move up and the last cannot move down.
        QVERIFY(!view.lines().at(0).moveUp->isEnabled());
        QVERIFY(!view.lines().at(1).moveDown->isEnabled());
        view.lines().at(0).moveDown->trigger();
        QCOMPARE(view.lines().at(0).name->text(), web().name);
        QCOMPARE(view.lines().at(1).name->text(), database().name);
        QVERIFY(view.lines().at(1).moveUp->isEnabled());
        // A second list reading the same settings shows that the swap was saved, not just drawn.
        const TunnelList reread(*f.settings, Fixture::runner());
        QCOMPARE(reread.tunnels().at(0)->definition(), web());
        QCOMPARE(reread.tunnels().at(1)->definition(), database());
    }

    // Without the plug-in the line says so and offers the install line for this system.
    void pluginMissing() {
        Fixture f({web()});
        // A fake os-release file saying ID=debian is passed to the view, so the install hint is
        // the Debian one, independent of the machine running the test.
        const QString osRelease = f.home.filePath(u"os-release"_s);
        QFile file(osRelease);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID=debian\n");
        file.close();
        TunnelListView view(*f.list, osRelease);
        view.show();
        const TunnelListView::Line& line = view.lines().at(0);
        QVERIFY(!line.install->isVisible());
        f.aws.answer(u"ssm-start-session"_s, {}, 255,
                     "SessionManagerPlugin is not found. Please refer to SessionManager "
                     "Documentation here: http://docs.aws.amazon.com/console/systems-manager/"
                     "session-manager-plugin-not-found");
        line.toggle->click();
        // The missing-plugin failure arrives asynchronously. Only then does the install line
        // appear, with the tool's long message replaced by a short sentence.
        QTRY_VERIFY(view.lines().at(0).install->isVisible());
        QCOMPARE(view.lines().at(0).state->text(),
                 u"Failed: Amazon’s session-manager-plugin is not installed."_s);
        // The expected command comes from InstallHint itself, so the test follows any change to
        // the hint text.
        const QString command = InstallHint::sessionManagerPlugin(InstallHint::Family::debian);
        QCOMPARE(view.lines().at(0).install->text(), command);
        view.lines().at(0).copyInstall->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), command);
    }

    // Editing starts from what the tunnel has; its own port does not count as taken, another
    // tunnel's does; Save changes the saved tunnel.
    void editDialog() {
        Fixture f({database(), web()});
        // The web tunnel is second in saved order, so index 1.
        Tunnel& tunnel = *f.list->tunnels().at(1);
        ForwardPortDialog dialog(*f.list, tunnel);
        QCOMPARE(dialog.nameField()->text(), web().name);
        QCOMPARE(dialog.localPort()->value(), 18080);
        QCOMPARE(dialog.remotePort()->value(), 8080);
        QVERIFY(dialog.forwardButton()->isEnabled());
        QCOMPARE(dialog.forwardButton()->text(), u"Save"_s);
        // Port 15432 belongs to the database tunnel, so Save is disabled and the problem names
        // that tunnel. The tunnel's own 18080 would not count as taken.
        dialog.localPort()->setValue(15432);
        QVERIFY(!dialog.forwardButton()->isEnabled());
        QCOMPARE(dialog.problemLabel()->text(),
                 u"“orders-db via bastion-1” already uses local port 15432."_s);
        // A port that LocalPorts offers for 23457 is used, so the test does not depend on a fixed
        // port being free on the machine.
        const int free = *LocalPorts::offer(23457);
        dialog.localPort()->setValue(free);
        // keyClicks types after the existing name, so the result is the old name plus " (web)".
        QTest::keyClicks(dialog.nameField(), u" (web)"_s);
        QVERIFY(dialog.forwardButton()->isEnabled());
        // The dialog only builds the definition; TunnelList::edit applies it, and the reread below
        // shows that it was saved.
        QVERIFY(f.list->edit(&tunnel, dialog.definition()));
        QCOMPARE(tunnel.definition().localPort, free);
        QCOMPARE(tunnel.definition().name, web().name + u" (web)"_s);
        QCOMPARE(tunnel.definition().target, web().target);
        const TunnelList reread(*f.settings, Fixture::runner());
        QCOMPARE(reread.tunnels().at(1)->definition().localPort, free);

        // A database's port is its own.
        const ForwardPortDialog databaseEdit(*f.list, *f.list->tunnels().at(0));
        // A database tunnel's remote port comes from its endpoint, so it cannot be edited.
        // Unchanged, the dialog hands back exactly the saved definition.
        QVERIFY(!databaseEdit.remotePort()->isEnabled());
        QCOMPARE(databaseEdit.definition(), database());
    }

    void stateTexts() {
        Fixture f({web()});
        Tunnel& tunnel = *f.list->tunnels().first();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // stateText takes the current time as an argument, so countdown texts can be checked
        // without waiting.
        QCOMPARE(TunnelListView::stateText(tunnel, now), u"Stopped"_s);
        // Every start now fails with a connection reset, which the tunnel retries rather than
        // giving up on.
        f.aws.answer(u"ssm-start-session"_s, {}, 255, "Connection reset by peer");
        tunnel.start();
        QCOMPARE(TunnelListView::stateText(tunnel, now), u"Starting…"_s);
        // The second retry waits a second.
        QTRY_COMPARE(tunnel.attempt(), 2);
        // Asking one second before the retry time gives a countdown of exactly 1 s.
        QCOMPARE(TunnelListView::stateText(tunnel, tunnel.retryAt().addSecs(-1)),
                 u"Reconnecting in 1 s (attempt 2)"_s);
        // Stopping ends the retry cycle so it does not outlive the test.
        tunnel.stop();
    }

    // The local port follows the remote one while it is free; a taken one names its holder and
    // Forward waits; so does a port another tunnel has.
    void dialog() {
        Fixture f({web()});
        // Listening occupies a real local port, so the dialog sees it as taken by this process.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        TunnelDefinition base = web();
        base.name = u"bastion-1"_s;
        // Remote port 0 makes setting the held port below a real change that the local port reacts
        // to.
        base.target.remotePort = 0;
        ForwardPortDialog dialog(*f.list, base);
        // The local port would follow the remote one, but that port is held, so it falls back to a
        // port at or above LocalPorts::fallbackStart. The name follows the remote port.
        dialog.remotePort()->setValue(holder.serverPort());
        QVERIFY(dialog.localPort()->value() >= LocalPorts::fallbackStart);
        QVERIFY(dialog.forwardButton()->isEnabled());
        QCOMPARE(dialog.nameField()->text(), u"bastion-1 port %1"_s.arg(holder.serverPort()));

        dialog.localPort()->setValue(holder.serverPort());
        QVERIFY(!dialog.forwardButton()->isEnabled());
        // The message names the holding process. Only a prefix of this test binary's name is
        // matched, with the full text printed on failure.
        QVERIFY2(dialog.problemLabel()->text().startsWith(
                     u"Port %1 is in use by tst_tunnelview"_s.arg(holder.serverPort())),
                 qPrintable(dialog.problemLabel()->text()));
        // Port 80 is refused as a privileged port.
        dialog.localPort()->setValue(80);
        QVERIFY(dialog.problemLabel()->text().startsWith(u"Ports below 1024"_s));
        // 18080 is the saved web tunnel's port, so that tunnel is named as its holder.
        dialog.localPort()->setValue(18080);
        QCOMPARE(dialog.problemLabel()->text(),
                 u"“bastion-1 port 8080” already uses local port 18080."_s);
        const int free = *LocalPorts::offer(23456);
        dialog.localPort()->setValue(free);
        QVERIFY(dialog.forwardButton()->isEnabled());
        // Once chosen, the local port stays when the remote one changes.
        dialog.remotePort()->setValue(9090);
        QCOMPARE(dialog.localPort()->value(), free);
        // The definition keeps the base's instance and takes the new remote port; the name tracks
        // that port.
        QCOMPARE(dialog.definition().target.remotePort, 9090);
        QCOMPARE(dialog.definition().target.instanceId, u"i-0abc"_s);
        QCOMPARE(dialog.definition().name, u"bastion-1 port 9090"_s);
    }

    // The instances of the database's network are found, last time's choice offered first; the
    // tunnel goes to the database's endpoint through the chosen one, which is remembered.
    void databaseDialog() {
        Fixture f;
        f.aws.answer(u"rds-describe-db-instances"_s, ordersDb);
        f.aws.answer(u"ssm-describe-instance-information"_s, twoManaged);
        f.aws.answer(u"ec2-describe-instances"_s, twoInVpc);
        // Routes are remembered per profile, region and database. orders-db last went through i-3,
        // so app-3 is preselected even though i-1 is listed first.
        f.list->setRoute(u"dev"_s, u"eu-west-1"_s, u"orders-db"_s, u"i-3"_s);
        f.list->setRoute(u"dev"_s, u"eu-west-1"_s, u"other-db"_s, u"i-1"_s);

        DatabaseTunnelDialog dialog(*f.list, ordersTarget);
        dialog.show();
        QCOMPARE(dialog.statusLabel()->text(),
                 u"Finding the instances in the database’s network…"_s);
        QVERIFY(!dialog.openButton()->isEnabled());
        QTRY_COMPARE(dialog.plan().phase(), DatabaseTunnelPlan::Phase::ready);
        QVERIFY(dialog.statusLabel()->isHidden());
        QCOMPARE(dialog.viaBox()->count(), 2);
        QCOMPARE(dialog.viaBox()->currentText(), u"app-3 (i-3)"_s);
        QCOMPARE(dialog.nameField()->text(), u"orders-db via app-3"_s);
        // The local port starts from what LocalPorts offers for the database's own port, 5432.
        QCOMPARE(dialog.localPort()->value(), *LocalPorts::offer(5432));
        QVERIFY(dialog.openButton()->isEnabled());
        // The other instance's listing is limited to the database's network.
        QVERIFY(std::ranges::any_of(f.aws.calls(), [](const QStringList& call) {
            return call.contains(u"Name=vpc-id,Values=vpc-0a1b"_s);
        }));

        // Index 1 is bastion-1, since the remembered instance sits first; the name follows the
        // choice.
        dialog.viaBox()->setCurrentIndex(1);
        QCOMPARE(dialog.nameField()->text(), u"orders-db via bastion-1"_s);
        const std::optional<TunnelDefinition> tunnel = dialog.definition();
        QVERIFY(tunnel);
        QCOMPARE(tunnel->target, (TunnelTarget{u"i-1"_s, u"orders.example"_s, 5432}));
        QCOMPARE(tunnel->database, (DatabaseLogin{u"postgres"_s, u"admin"_s, u"orders"_s}));
        QCOMPARE(tunnel->profile, u"dev"_s);
        // Open accepts the dialog and saves the new route for orders-db only. The other-db route
        // stays at i-1, and the prod profile has none.
        dialog.openButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.list->route(u"dev"_s, u"eu-west-1"_s, u"orders-db"_s), u"i-1"_s);
        QCOMPARE(f.list->route(u"dev"_s, u"eu-west-1"_s, u"other-db"_s), u"i-1"_s);
        QCOMPARE(f.list->route(u"prod"_s, u"eu-west-1"_s, u"orders-db"_s), std::nullopt);
    }

    // Nothing to go through, a database not reachable yet, or the tool failing: the dialog says
    // why, offers Retry and nothing to open; Retry finds what has changed since.
    void databaseDialogExplains_data() {
        // Each row gives the database answer, the managed-instance answer, the database call's
        // exit code and the start of the expected message.
        QTest::addColumn<QByteArray>("database");
        QTest::addColumn<QByteArray>("managed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no managed instance")
            << ordersDb << QByteArray(R"({"InstanceInformationList":[]})") << 0
            << u"No instance can carry a tunnel to orders-db. It needs a running EC2 instance in "
               u"vpc-0a1b that Session Manager manages"_s;
        // A database without an endpoint cannot be reached yet.
        QTest::newRow("being created")
            << QByteArray(R"({"DBInstances":[{"DBInstanceIdentifier":"orders-db"}]})") << twoManaged
            << 0 << u"orders-db has no address yet."_s;
        // Empty output with exit code 254 stands for a failing tool; the message comes from its
        // error text.
        QTest::newRow("access denied")
            << QByteArray() << twoManaged << 254
            << u"An error occurred (AccessDenied) when calling DescribeDBInstances"_s;
    }
    void databaseDialogExplains() {
        QFETCH(QByteArray, database);
        QFETCH(QByteArray, managed);
        QFETCH(int, exitCode);
        QFETCH(QString, problem);
        Fixture f;
        // Error text is supplied only for a nonzero exit, so the successful rows fail on content
        // rather than on the tool.
        f.aws.answer(u"rds-describe-db-instances"_s, database, exitCode,
                     exitCode == 0 ? QByteArray()
                                   : QByteArray("An error occurred (AccessDenied) when calling "
                                                "DescribeDBInstances: not allowed"));
        f.aws.answer(u"ssm-describe-instance-information"_s, managed);
        f.aws.answer(u"ec2-describe-instances"_s, twoInVpc);
        DatabaseTunnelDialog dialog(*f.list, ordersTarget);
        dialog.show();
        QTRY_COMPARE(dialog.plan().phase(), DatabaseTunnelPlan::Phase::failed);
        QVERIFY2(dialog.statusLabel()->text().startsWith(problem),
                 qPrintable(dialog.statusLabel()->text()));
        QVERIFY(dialog.retryButton()->isVisible());
        // With nothing found, no choice of instance is shown and no definition is produced.
        QVERIFY(!dialog.viaBox()->isVisible());
        QVERIFY(!dialog.openButton()->isEnabled());
        QCOMPARE(dialog.definition(), std::nullopt);

        // Fixing the answers before Retry shows that Retry asks again rather than reusing the
        // failed results. The instance listing answer is left as it was.
        f.aws.answer(u"rds-describe-db-instances"_s, ordersDb);
        f.aws.answer(u"ssm-describe-instance-information"_s, twoManaged);
        dialog.retryButton()->click();
        QTRY_COMPARE(dialog.plan().phase(), DatabaseTunnelPlan::Phase::ready);
        QVERIFY(dialog.openButton()->isEnabled());
        QVERIFY(dialog.retryButton()->isHidden());
    }
};

// Builds the test executable, running each private slot and, for databaseDialogExplains, once per
// row of its _data table.
QTEST_MAIN(TestTunnelViews)
#include "tst_tunnelviews.moc"
