// Tunnels kept alive: a fake plug-in that really forwards to a local echo server stands in for
// the remote port, so bytes flow through each tunnel, across drops and reconnects.
#include "core/LocalPorts.h"
#include "models/Tunnel.h"
#include "models/TunnelList.h"
#include "support/FakeAws.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using Phase = Tunnel::Phase;

namespace {

// Echoes whatever each connection sends.
class EchoServer {
public:
    EchoServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket] { socket->write(socket->readAll()); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    [[nodiscard]] int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Sends text through the local port and returns what comes back.
QByteArray roundTrip(int port, const QByteArray& text) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(text);
    QByteArray echoed;
    QDeadlineTimer deadline(5000);
    while (echoed.size() < text.size() && !deadline.hasExpired()) {
        QTest::qWait(10);
        echoed += socket.readAll();
    }
    return echoed;
}

struct Fixture {
    FakeAws aws;
    EchoServer echo;
    std::shared_ptr<QStringList> history = std::make_shared<QStringList>();
    int localPort = *LocalPorts::offer(15432);

    Fixture() {
        qputenv("FAKE_REMOTE_PORT", QByteArray::number(echo.port()));
        qputenv("FAKE_FORWARDER_PID", pidFile().toLocal8Bit());
    }
    ~Fixture() {
        qunsetenv("FAKE_REMOTE_PORT");
        qunsetenv("FAKE_FORWARDER_PID");
    }
    [[nodiscard]] QString answers() const { return qEnvironmentVariable("FAKE_AWS_ANSWERS"); }
    [[nodiscard]] QString pidFile() const { return answers() + u"/forwarder.pid"_s; }
    // Every start-session runs the forwarder.
    void forwarding() const {
        QFile script(answers() + u"/ssm-start-session.sh"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("exec '" TUNNEL_FORWARDER "' \"$@\"\n");
    }
    [[nodiscard]] Runner runner() const {
        return Runner{FakeAws::executable(), [history = history](const HistoryEntry& entry) {
                          *history << entry.command;
                      }};
    }
    [[nodiscard]] TunnelDefinition definition() const {
        return TunnelDefinition{
            u"orders-db via bastion-1"_s,
            u"dev"_s,
            u"eu-west-1"_s,
            TunnelTarget{u"i-0abc"_s, u"orders.cluster.rds.amazonaws.com"_s, 5432},
            localPort,
            false,
            std::nullopt};
    }
    [[nodiscard]] pid_t forwarderPid() const {
        QFile file(pidFile());
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }
    [[nodiscard]] QStringList terminations() const {
        QStringList ids;
        for (const QStringList& call : aws.calls())
            if (call.mid(0, 2) == QStringList{u"ssm"_s, u"terminate-session"_s})
                ids << call.value(call.indexOf(u"--session-id"_s) + 1);
        return ids;
    }
};

bool alive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

} // namespace

class TestTunnel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Bytes flow; a plug-in killed from outside is a drop, announced once, reconnected at
    // once, announced back; stopping ends the remote session and leaves no process.
    void forwardsAndReconnects() {
        Fixture f;
        f.forwarding();
        Tunnel tunnel(f.definition(), f.runner());
        QSignalSpy dropped(&tunnel, &Tunnel::dropped);
        QSignalSpy restored(&tunnel, &Tunnel::restored);
        tunnel.start();
        QCOMPARE(tunnel.phase(), Phase::starting);
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.phase(), Phase::open, 10000);
        QCOMPARE(tunnel.sessionId(), u"tunnel-0a1b2c3d"_s);
        QCOMPARE(roundTrip(f.localPort, "select 1;"), QByteArray("select 1;"));

        const pid_t first = f.forwarderPid();
        QVERIFY(alive(first));
        QFile::remove(f.pidFile());
        QVERIFY(::kill(first, SIGKILL) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.phase(), Phase::open, 10000);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(tunnel.attempt(), 0);
        QCOMPARE(roundTrip(f.localPort, "select 2;"), QByteArray("select 2;"));
        // The dropped session is ended on the service's side as well.
        QTRY_COMPARE(f.terminations(), QStringList{u"tunnel-0a1b2c3d"_s});

        const pid_t second = f.forwarderPid();
        QVERIFY(alive(second) && second != first);
        tunnel.stop();
        QCOMPARE(tunnel.phase(), Phase::stopped);
        QTRY_VERIFY(!alive(second));
        QTRY_COMPARE(f.terminations().size(), 2);
        // Every run and every termination is in the history.
        QTRY_COMPARE(f.history->filter(u"ssm start-session"_s).size(), 2);
        QTRY_COMPARE(f.history->filter(u"ssm terminate-session"_s).size(), 2);
        QCOMPARE(dropped.size(), 1);
    }

    // Ends no retry can mend fail at once, with the tool's reason; expired credentials ask for
    // a sign-in.
    void permanentEnds_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("reason"); // when not the tool's own words
        QTest::newRow("plug-in missing")
            << QByteArray("SessionManagerPlugin is not found. Please refer to SessionManager "
                          "Documentation here: http://docs.aws.amazon.com/console/"
                          "systems-manager/session-manager-plugin-not-found")
            << false << u"Amazon’s session-manager-plugin is not installed."_s;
        QTest::newRow("profile removed from the AWS files")
            << QByteArray("The config profile (old) could not be found") << false << QString();
        QTest::newRow("instance stopped")
            << QByteArray("An error occurred (TargetNotConnected) when calling the StartSession "
                          "operation: i-0abc is not connected.")
            << false << QString();
        QTest::newRow("access denied")
            << QByteArray("An error occurred (AccessDeniedException) when calling the "
                          "StartSession operation: not authorized")
            << false << QString();
        QTest::newRow("expired sso")
            << QByteArray("Error when retrieving token from sso: Token has expired and refresh "
                          "failed")
            << true << QString();
        QTest::newRow("expired keys")
            << QByteArray("An error occurred (ExpiredTokenException) when calling the "
                          "StartSession operation: The security token included in the request "
                          "is expired")
            << true << QString();
    }
    void permanentEnds() {
        QFETCH(QByteArray, message);
        QFETCH(bool, signIn);
        QFETCH(QString, reason);
        Fixture f;
        f.aws.answer(u"ssm-start-session"_s, {}, 254, message);
        Tunnel tunnel(f.definition(), f.runner());
        tunnel.start();
        QTRY_COMPARE(tunnel.phase(), Phase::failed);
        QCOMPARE(tunnel.reason(), reason.isEmpty() ? QString::fromUtf8(message) : reason);
        QCOMPARE(tunnel.needsSignIn(), signIn);
        QCOMPARE(tunnel.needsPlugin(), !reason.isEmpty());
        QTest::qWait(200); // a retry would start at once
        QCOMPARE(f.aws.calls().size(), 1);
        // Starting again is the user's call.
        tunnel.start();
        QCOMPARE(tunnel.phase(), Phase::starting);
        QTRY_COMPARE(tunnel.phase(), Phase::failed);
        QCOMPARE(f.aws.calls().size(), 2);
    }

    // Other ends retry with growing waits; the network coming back or a wake retries at once.
    void backoffAndReconnectNow() {
        Fixture f;
        f.aws.answer(u"ssm-start-session"_s, {}, 255, "Connection reset by peer");
        Tunnel tunnel(f.definition(), f.runner());
        tunnel.start();
        // The first retry is immediate, the second waits a second, the third two.
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.attempt(), 3, 10000);
        QCOMPARE(tunnel.phase(), Phase::reconnecting);
        QCOMPARE(tunnel.reason(), u"Connection reset by peer"_s);
        const qint64 wait = QDateTime::currentDateTimeUtc().secsTo(tunnel.retryAt());
        QVERIFY2(wait >= 1 && wait <= 2, qPrintable(QString::number(wait)));
        const qsizetype runs = f.aws.calls().size();
        tunnel.reconnectNow();
        QTRY_COMPARE(tunnel.attempt(), 4);
        QVERIFY(f.aws.calls().size() == runs + 1);
        tunnel.stop();
        QCOMPARE(tunnel.phase(), Phase::stopped);
        QTest::qWait(300);
        QCOMPARE(f.aws.calls().size(), runs + 1); // no retry after a stop
    }

    // A local port taken after the tunnel was saved fails it with the plug-in's words, and no
    // retry is made: only another port helps.
    void takenPortFails() {
        Fixture f;
        f.forwarding();
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(f.localPort)));
        Tunnel tunnel(f.definition(), f.runner());
        tunnel.start();
        QTRY_COMPARE_WITH_TIMEOUT(tunnel.phase(), Phase::failed, 10000);
        QVERIFY2(tunnel.reason().contains(u"address already in use"_s),
                 qPrintable(tunnel.reason()));
        QTest::qWait(200);
        QCOMPARE(std::ranges::count_if(
                     f.aws.calls(),
                     [](const QStringList& call) { return call.value(1) == u"start-session"_s; }),
                 1);
    }

    // A plug-in that prints nothing but noise, on both outputs, never counts as open; the
    // tunnel retries and keeps only the end of what it said.
    void garbageOutput() {
        Fixture f;
        QFile script(f.answers() + u"/ssm-start-session.sh"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("head -c 200000 /dev/urandom; head -c 200000 /dev/urandom >&2; "
                     "printf 'Waiting for connec'; printf '\\0tions...\\n'; exit 255\n");
        script.close();
        Tunnel tunnel(f.definition(), f.runner());
        bool everOpen = false;
        connect(&tunnel, &Tunnel::changed, this,
                [&] { everOpen = everOpen || tunnel.phase() == Phase::open; });
        tunnel.start();
        QTRY_VERIFY_WITH_TIMEOUT(tunnel.attempt() >= 2, 10000);
        QCOMPARE(tunnel.phase(), Phase::reconnecting);
        QVERIFY(!everOpen);
        QVERIFY(tunnel.reason().size() <= Tunnel::reasonTail + 1);
        QVERIFY(tunnel.reason().startsWith(u"…"_s));
        tunnel.stop();
    }

    // Five at once, each with bytes flowing; the list counts the open ones and, going as the
    // app quits, ends every session and plug-in.
    void severalAtOnce() {
        Fixture f;
        f.forwarding();
        QTemporaryDir home;
        auto settings =
            std::make_shared<QSettings>(home.filePath(u"s.ini"_s), QSettings::IniFormat);
        auto list = std::make_unique<TunnelList>(*settings, f.runner());
        QSignalSpy counted(list.get(), &TunnelList::openCountChanged);
        QList<int> ports;
        for (int i = 0; i < 5; ++i) {
            TunnelDefinition definition = f.definition();
            definition.name = u"t%1"_s.arg(i);
            definition.localPort = *LocalPorts::offer(20000 + i);
            QVERIFY(list->add(definition));
            ports << definition.localPort;
        }
        QTRY_COMPARE_WITH_TIMEOUT(list->openCount(), 5, 20000);
        QVERIFY(!counted.isEmpty());
        for (const int port : std::as_const(ports))
            QCOMPARE(roundTrip(port, "ping"), QByteArray("ping"));
        list.reset();
        QTRY_COMPARE(f.terminations().size(), 5);
        for (const int port : std::as_const(ports))
            QTRY_VERIFY(LocalPorts::isFree(port));
    }

    // Saved with their profile in the app's settings, in the user's order; a second tunnel on
    // one local port is refused with the reason.
    void savedList() {
        Fixture f;
        QTemporaryDir home;
        auto settings =
            std::make_shared<QSettings>(home.filePath(u"s.ini"_s), QSettings::IniFormat);
        TunnelDefinition db = f.definition();
        db.database = DatabaseLogin{u"postgres"_s, u"admin"_s, u"orders"_s};
        TunnelDefinition web{u"web on bastion-1"_s,
                             u"prod"_s,
                             u"us-east-1"_s,
                             TunnelTarget{u"i-0def"_s, std::nullopt, 8080},
                             18080,
                             true,
                             std::nullopt};
        TunnelDefinition third = web;
        third.name = u"third"_s;
        third.localPort = 18081;
        {
            TunnelList list(*settings, f.runner());
            Tunnel* first = list.add(db);
            QVERIFY(list.add(web));
            QVERIFY(list.add(third));
            TunnelDefinition clash = web;
            clash.name = u"clash"_s;
            QCOMPARE(list.conflict(clash), u"“web on bastion-1” already uses local port 18080."_s);
            QCOMPARE(list.add(clash), nullptr);
            list.move(0, 2);
            db.name = u"orders"_s;
            db.localPort = 15433;
            QVERIFY(list.edit(first, db));
            QVERIFY(!list.edit(first, clash));
            list.remove(list.tunnels().at(1)); // third
        }
        TunnelList again(*settings, f.runner());
        QCOMPARE(again.tunnels().size(), 2);
        QCOMPARE(again.tunnels().at(0)->definition(), web);
        QCOMPARE(again.tunnels().at(1)->definition(), db);
        // Nothing runs until launch, which starts only those marked to open at launch.
        QCOMPARE(again.tunnels().at(0)->phase(), Phase::stopped);
        again.launch();
        QVERIFY(again.tunnels().at(0)->phase() != Phase::stopped);
        QCOMPARE(again.tunnels().at(1)->phase(), Phase::stopped);
    }

    // Destroying a tunnel (as quitting does) ends its remote session and its plug-in.
    void destroyedEndsEverything() {
        Fixture f;
        f.forwarding();
        pid_t pid = 0;
        {
            Tunnel tunnel(f.definition(), f.runner());
            tunnel.start();
            QTRY_COMPARE_WITH_TIMEOUT(tunnel.phase(), Phase::open, 10000);
            pid = f.forwarderPid();
        }
        QTRY_VERIFY(!alive(pid));
        QTRY_COMPARE(f.terminations(), QStringList{u"tunnel-0a1b2c3d"_s});
    }
};

QTEST_GUILESS_MAIN(TestTunnel)
#include "tst_tunnel.moc"
