/*
 * Drives FreedesktopNotifier against a fake org.freedesktop.Notifications server on a private
 * dbus-daemon. It checks the Notify arguments the notifier sends and the activated and undelivered
 * signals it reports back. initTestCase starts the daemon and a server thread. Each test exports a
 * new FakeServer in that thread with startServer and makes it emit signals through serverSays.
 * cleanup unregisters and deletes the server before the next test. The notifier uses a separate
 * named client connection, and tests read what the server recorded through its mutex-guarded list.
 */
#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;

// An org.freedesktop.Notifications server with actions and signals, answering from a thread of
// its own as another process would.
class FakeServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // One Notify call as the server received it, keeping only the fields the tests compare.
    struct Received {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeServer(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}

    // Returns a copy taken under the lock, because Notify appends in the server thread while the
    // test thread polls.
    QList<Received> received() const {
        const QMutexLocker lock(&m_mutex);
        return m_received;
    }

public Q_SLOTS:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int /*timeout*/) {
        const QMutexLocker lock(&m_mutex);
        m_received << Received{summary, body, actions, hints};
        // Ids start at 101 for the first notice and rise by one per call, which is why tests
        // address the first notice as 101.
        return uint(m_received.size()) + 100;
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList m_capabilities;
    mutable QMutex m_mutex;
    QList<Received> m_received;
};

// A warning notice with a button label and the tag "dev", which activations must hand back.
DesktopNotifier::Notice signInNotice() {
    return {u"Session ends soon"_s, u"The sign-in session of dev ends in 9 min."_s,
            DesktopNotifier::Urgency::warning, u"Sign In"_s, u"dev"_s};
}

} // namespace

class TestDesktopNotifier final : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    QThread m_serverThread;
    FakeServer* m_server = nullptr;

    // connectToBus with a name already in use returns the connection opened in initTestCase, so
    // server and client stay two separate peers on the bus.
    QDBusConnection serverBus() const {
        return QDBusConnection::connectToBus(m_address, u"server"_s);
    }
    QDBusConnection clientBus() const {
        return QDBusConnection::connectToBus(m_address, u"client"_s);
    }
    // Creates the server, moves it to the server thread and exports it from there. It blocks until
    // registration is finished, so the service exists before the test goes on.
    void startServer(QStringList capabilities) {
        m_server = new FakeServer(std::move(capabilities));
        m_server->moveToThread(&m_serverThread);
        bool registered = false;
        QMetaObject::invokeMethod(
            m_server,
            [this, &registered] {
                QDBusConnection bus = serverBus();
                registered = bus.registerObject(path, m_server,
                                                QDBusConnection::ExportAllSlots |
                                                    QDBusConnection::ExportAllSignals) &&
                             bus.registerService(service);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registered);
    }
    // Runs say in the server thread so the signals leave from the object's own thread, and blocks
    // until it has run.
    void serverSays(std::function<void(FakeServer&)> say) {
        QMetaObject::invokeMethod(
            m_server, [this, say = std::move(say)] { say(*m_server); },
            Qt::BlockingQueuedConnection);
    }

private Q_SLOTS:
    void initTestCase() {
        // A private bus: the tests must neither see nor disturb the desktop's notifications.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed (scripts/setup installs it)");
        // Reads the bus address that --print-address=1 writes as the first line on standard
        // output; each wait gives up after 10 s.
        while (!m_daemon.canReadLine())
            QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        QVERIFY(serverBus().isConnected());
        QVERIFY(clientBus().isConnected());
        m_serverThread.start();
    }
    void cleanupTestCase() {
        m_serverThread.quit();
        m_serverThread.wait();
        QDBusConnection::disconnectFromBus(u"server"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    void cleanup() {
        if (!m_server)
            return;
        // Unregistering and deleting happen in the server thread that owns the object; m_server is
        // null when a test started no server.
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                QDBusConnection bus = serverBus();
                bus.unregisterService(service);
                bus.unregisterObject(path);
                delete m_server;
            },
            Qt::BlockingQueuedConnection);
        m_server = nullptr;
    }

    // A click on the notice and its button both come back as its tag; other notices' actions,
    // and actions of a notice already closed, do not.
    void clickAndButtonComeBack() {
        startServer({u"actions"_s, u"body"_s});
        FreedesktopNotifier notifier(clientBus());
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        QSignalSpy undelivered(&notifier, &DesktopNotifier::undelivered);
        notifier.show(signInNotice());
        QTRY_COMPARE(m_server->received().size(), 1);
        const FakeServer::Received sent = m_server->received().constFirst();
        QCOMPARE(sent.summary, u"Session ends soon"_s);
        // Expects a default action and an activate action, each labelled with the notice's button
        // text.
        QCOMPARE(sent.actions,
                 (QStringList{u"default"_s, u"Sign In"_s, u"activate"_s, u"Sign In"_s}));
        // Warning urgency is sent as 1 in the urgency hint; the critical notice below is sent as
        // 2.
        QCOMPARE(sent.hints.value(u"urgency"_s).toInt(), 1);
        QCOMPARE(sent.hints.value(u"desktop-entry"_s).toString(), u"skylet"_s);

        // 101 is the id Notify returned for this first notice.
        serverSays([](FakeServer& server) { Q_EMIT server.ActionInvoked(101, u"default"_s); });
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(activated.last().at(0).toString(), u"dev"_s);
        serverSays([](FakeServer& server) { Q_EMIT server.ActionInvoked(101, u"activate"_s); });
        QTRY_COMPARE(activated.size(), 2);

        // The first signal names an unknown id, the second an unknown action, and the last comes
        // after the notice closed, so none of the four may raise activated.
        serverSays([](FakeServer& server) {
            Q_EMIT server.ActionInvoked(999, u"default"_s);
            Q_EMIT server.ActionInvoked(101, u"something-else"_s);
            Q_EMIT server.NotificationClosed(101, 2);
            Q_EMIT server.ActionInvoked(101, u"default"_s);
        });
        // A fixed wait rather than QTRY, because the test checks that nothing more arrives.
        QTest::qWait(200);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(undelivered.size(), 0);
    }

    void aNoticeWithoutTagOffersNothingToClick() {
        startServer({u"body"_s});
        FreedesktopNotifier notifier(clientBus());
        // With an empty button and tag, the notice must be sent with no actions at all.
        notifier.show({u"Couldn't stop orders-db"_s,
                       u"Access denied."_s,
                       DesktopNotifier::Urgency::critical,
                       {},
                       {}});
        QTRY_COMPARE(m_server->received().size(), 1);
        QCOMPARE(m_server->received().constFirst().actions, QStringList());
        QCOMPARE(m_server->received().constFirst().hints.value(u"urgency"_s).toInt(), 2);
    }

    // Names come from the user's files and the cloud; a server that reads markup must show
    // them as they are.
    void bodiesArePlainText_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sent");
        const QString plain = u"R&D <b>x</b> is \"running\""_s;
        // With body-markup advertised, the ampersand and angle brackets are escaped and the quotes
        // are left alone; without it the body goes out unchanged.
        QTest::newRow("markup") << QStringList{u"body"_s, u"body-markup"_s}
                                << u"R&amp;D &lt;b&gt;x&lt;/b&gt; is \"running\""_s;
        QTest::newRow("no markup") << QStringList{u"body"_s} << plain;
    }
    void bodiesArePlainText() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, sent);
        startServer(capabilities);
        FreedesktopNotifier notifier(clientBus());
        const DesktopNotifier::Notice notice{u"R&D is running"_s,
                                             u"R&D <b>x</b> is \"running\""_s,
                                             DesktopNotifier::Urgency::information,
                                             {},
                                             {}};
        notifier.show(notice);
        notifier.show(notice);
        QTRY_COMPARE(m_server->received().size(), 2);
        for (const FakeServer::Received& received : m_server->received())
            QCOMPARE(received.body, sent);
    }

    // No server is registered in this test, so each Notify fails and each notice comes back
    // through undelivered, equal to the one shown.
    void withoutAServiceTheNoticeComesBack() {
        FreedesktopNotifier notifier(clientBus());
        QSignalSpy undelivered(&notifier, &DesktopNotifier::undelivered);
        notifier.show(signInNotice());
        notifier.show(signInNotice());
        QTRY_COMPARE(undelivered.size(), 2);
        QCOMPARE(undelivered.first().at(0).value<DesktopNotifier::Notice>(), signInNotice());

        // A connection that was never opened reports undelivered before show returns, so the count
        // is checked without waiting.
        FreedesktopNotifier offline(QDBusConnection(u"not connected"_s));
        QSignalSpy offlineUndelivered(&offline, &DesktopNotifier::undelivered);
        offline.show(signInNotice());
        QCOMPARE(offlineUndelivered.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
