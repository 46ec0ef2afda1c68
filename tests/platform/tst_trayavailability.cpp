/*
 * Tests SystemTrayAvailability, which reports whether a StatusNotifier watcher with a registered
 * host is on the bus and emits availableChanged when that changes. initTestCase starts a private
 * dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it before the session bus is first used. A
 * FakeWatcher exported from its own thread plays the watcher. Tests start and stop it and flip its
 * host flag. They cover a watcher present at start, one that arrives later, a host that registers
 * and leaves, and a watcher that leaves and comes back.
 */
#include "platform/TrayAvailability.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// What a desktop's StatusNotifier watcher shows of itself: its name, the host flag and the
// signals that say a host came or went.
class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    [[nodiscard]] bool hostRegistered() const noexcept { return m_host; }
    // Stores the flag and emits the matching signal every time, even when the value is unchanged.
    void setHostRegistered(bool host) {
        m_host = host;
        if (host)
            Q_EMIT StatusNotifierHostRegistered();
        else
            Q_EMIT StatusNotifierHostUnregistered();
    }

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    bool m_host = false;
};

} // namespace

class TestTrayAvailability final : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    // The watcher answers from its own thread, as another process would: the availability
    // asks it once with a blocking call.
    QThread m_watcherThread;
    FakeWatcher* m_watcher = nullptr;

    QDBusConnection watcherBus() const {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("watcher"));
    }
    // Flips the host flag in the watcher thread, so its signals leave from there, and blocks until
    // that is done.
    void setHostRegistered(bool host) {
        QMetaObject::invokeMethod(
            m_watcher, [watcher = m_watcher, host] { watcher->setHostRegistered(host); },
            Qt::BlockingQueuedConnection);
    }
    // Registered and taken down in the watcher's thread, which its relays live in.
    void startWatcher(bool host) {
        m_watcher = new FakeWatcher;
        m_watcher->moveToThread(&m_watcherThread);
        bool registered = false;
        QMetaObject::invokeMethod(
            m_watcher,
            [this, host, &registered] {
                // The flag is set before the object is exported, so the first reader already sees
                // it; the signal emitted here goes out before registration.
                m_watcher->setHostRegistered(host);
                QDBusConnection bus = watcherBus();
                registered = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                                QDBusConnection::ExportAllProperties |
                                                    QDBusConnection::ExportAllSignals) &&
                             bus.registerService(watcherService);
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registered);
    }
    // Takes down the service name, then the object, then deletes the watcher in its own thread,
    // blocking until all of that is done.
    void stopWatcher() {
        QMetaObject::invokeMethod(
            m_watcher,
            [this] {
                QDBusConnection bus = watcherBus();
                bus.unregisterService(watcherService);
                bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
                delete m_watcher;
            },
            Qt::BlockingQueuedConnection);
        m_watcher = nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        // A private bus: the tests must neither see nor disturb the desktop's tray.
        // Goes with the test even when the test dies before its clean-up.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed (scripts/setup installs it)");
        while (!m_daemon.canReadLine())
            QVERIFY(m_daemon.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        // Set before the first sessionBus call, so the session connection checked next goes to the
        // private daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(watcherBus().isConnected());
        m_watcherThread.start();
    }
    void cleanupTestCase() {
        m_watcherThread.quit();
        m_watcherThread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    void cleanup() {
        if (m_watcher)
            stopWatcher();
    }

    // With no watcher on the bus, the tray is unavailable.
    void noWatcherNoTray() {
        SystemTrayAvailability tray;
        QVERIFY(!tray.available());
    }

    void watcherThereAtStart_data() {
        QTest::addColumn<bool>("host");
        QTest::newRow("with a host") << true;
        // A watcher alone draws nothing: no panel shows its items yet.
        QTest::newRow("without a host") << false;
    }
    void watcherThereAtStart() {
        QFETCH(bool, host);
        startWatcher(host);
        SystemTrayAvailability tray;
        // The answer must be ready right after construction, with no waiting.
        QCOMPARE(tray.available(), host);
    }

    void watcherThatComesLater() {
        SystemTrayAvailability tray;
        QSignalSpy changes(&tray, &TrayAvailability::availableChanged);
        startWatcher(true);
        QTRY_VERIFY(tray.available());
        // Exactly one change, from unavailable to available, carrying true.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.constFirst().constFirst().toBool(), true);
    }

    void hostThatRegistersAfterTheWatcher() {
        SystemTrayAvailability tray;
        QSignalSpy changes(&tray, &TrayAvailability::availableChanged);
        startWatcher(false);
        // The watcher's arrival is noticed and its answer read before the host comes.
        QTest::qWait(200);
        QVERIFY(!tray.available());
        setHostRegistered(true);
        QTRY_VERIFY(tray.available());
        setHostRegistered(false);
        QTRY_VERIFY(!tray.available());
        // Two changes: on when the host registers and off when it leaves; the watcher's arrival
        // without a host changes nothing.
        QCOMPARE(changes.count(), 2);
    }

    void watcherThatGoesAwayAndComesBack() {
        startWatcher(true);
        SystemTrayAvailability tray;
        QVERIFY(tray.available());
        // The spy starts after construction, so only the loss and the return are counted.
        QSignalSpy changes(&tray, &TrayAvailability::availableChanged);
        stopWatcher();
        QTRY_VERIFY(!tray.available());
        startWatcher(true);
        QTRY_VERIFY(tray.available());
        QCOMPARE(changes.count(), 2);
    }
};

QTEST_MAIN(TestTrayAvailability)
#include "tst_trayavailability.moc"
