// The panel's tunnel lines and the port dialog, as a user sees and drives them.
#include "core/LocalPorts.h"
#include "models/TunnelList.h"
#include "support/FakeAws.h"
#include "views/common/StatusDot.h"
#include "views/tunnels/ForwardPortDialog.h"
#include "views/tunnels/TunnelListView.h"

#include <QApplication>
#include <QClipboard>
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

struct Fixture {
    FakeAws aws;
    QTemporaryDir home;
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(home.filePath(u"s.ini"_s), QSettings::IniFormat);
    std::unique_ptr<TunnelList> list;

    // Saved tunnels, read back as at launch, so none runs yet.
    explicit Fixture(const QList<TunnelDefinition>& saved = {}) {
        {
            TunnelList writer(*settings, runner());
            for (const TunnelDefinition& definition : saved)
                writer.add(definition);
        }
        list = std::make_unique<TunnelList>(*settings, runner());
    }
    [[nodiscard]] static Runner runner() { return Runner{FakeAws::executable(), {}}; }
};

TunnelDefinition database() {
    return {u"orders-db via bastion-1"_s,
            u"dev"_s,
            u"eu-west-1"_s,
            TunnelTarget{u"i-0abc"_s, u"orders.example"_s, 5432},
            15432,
            false,
            DatabaseLogin{u"postgres"_s, u"admin"_s, u"orders"_s}};
}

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

class TestTunnelViews final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines() {
        Fixture f({database(), web()});
        TunnelListView view(*f.list);
        view.resize(360, 400);
        view.show();
        QCOMPARE(view.lines().size(), 2);
        const TunnelListView::Line& db = view.lines().at(0);
        QCOMPARE(db.name->text(), u"orders-db via bastion-1"_s);
        QCOMPARE(db.state->text(), u"Stopped"_s);
        QCOMPARE(db.address->text(), u"localhost:15432"_s);
        QVERIFY(db.client->isVisible());
        QCOMPARE(db.client->text(), u"psql -h localhost -p 15432 -U admin orders"_s);
        QVERIFY(!view.lines().at(1).client->isVisible());
        QVERIFY(!db.signIn->isVisible());
        db.copyClient->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), db.client->text());
        view.lines().at(1).copyAddress->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"localhost:18080"_s);

        // Start: the state follows the tunnel, failing here with the tool's words.
        f.aws.answer(u"ssm-start-session"_s, {}, 254, "An error occurred (TargetNotConnected)");
        QCOMPARE(db.toggle->text(), u"Start"_s);
        db.toggle->click();
        QCOMPARE(f.list->tunnels().at(0)->phase(), Phase::starting);
        QTRY_COMPARE(view.lines().at(0).state->text(),
                     u"Failed: An error occurred (TargetNotConnected)"_s);
        QCOMPARE(view.lines().at(0).dot->status(), ResourceStatus::failed);

        view.lines().at(1).remove->click();
        QCOMPARE(f.list->tunnels().size(), 1);
        QCOMPARE(view.lines().size(), 1);
        view.lines().at(0).remove->click();
        QVERIFY(view.isHidden()); // nothing to show
    }

    void stateTexts() {
        Fixture f({web()});
        Tunnel& tunnel = *f.list->tunnels().first();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(TunnelListView::stateText(tunnel, now), u"Stopped"_s);
        f.aws.answer(u"ssm-start-session"_s, {}, 255, "Connection reset by peer");
        tunnel.start();
        QCOMPARE(TunnelListView::stateText(tunnel, now), u"Starting…"_s);
        // The second retry waits a second.
        QTRY_COMPARE(tunnel.attempt(), 2);
        QCOMPARE(TunnelListView::stateText(tunnel, tunnel.retryAt().addSecs(-1)),
                 u"Reconnecting in 1 s (attempt 2)"_s);
        tunnel.stop();
    }

    // The local port follows the remote one while it is free; a taken one names its holder and
    // Forward waits; so does a port another tunnel has.
    void dialog() {
        Fixture f({web()});
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost));
        TunnelDefinition base = web();
        base.name = u"bastion-1"_s;
        base.target.remotePort = 0;
        ForwardPortDialog dialog(*f.list, base);
        dialog.remotePort()->setValue(holder.serverPort());
        QVERIFY(dialog.localPort()->value() >= LocalPorts::fallbackStart);
        QVERIFY(dialog.forwardButton()->isEnabled());
        QCOMPARE(dialog.nameField()->text(), u"bastion-1 port %1"_s.arg(holder.serverPort()));

        dialog.localPort()->setValue(holder.serverPort());
        QVERIFY(!dialog.forwardButton()->isEnabled());
        QVERIFY2(dialog.problemLabel()->text().startsWith(
                     u"Port %1 is in use by tst_tunnelview"_s.arg(holder.serverPort())),
                 qPrintable(dialog.problemLabel()->text()));
        dialog.localPort()->setValue(80);
        QVERIFY(dialog.problemLabel()->text().startsWith(u"Ports below 1024"_s));
        dialog.localPort()->setValue(18080);
        QCOMPARE(dialog.problemLabel()->text(),
                 u"“bastion-1 port 8080” already uses local port 18080."_s);
        const int free = *LocalPorts::offer(23456);
        dialog.localPort()->setValue(free);
        QVERIFY(dialog.forwardButton()->isEnabled());
        // Once chosen, the local port stays when the remote one changes.
        dialog.remotePort()->setValue(9090);
        QCOMPARE(dialog.localPort()->value(), free);
        QCOMPARE(dialog.definition().target.remotePort, 9090);
        QCOMPARE(dialog.definition().target.instanceId, u"i-0abc"_s);
        QCOMPARE(dialog.definition().name, u"bastion-1 port 9090"_s);
    }
};

QTEST_MAIN(TestTunnelViews)
#include "tst_tunnelviews.moc"
