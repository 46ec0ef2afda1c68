// What makes tunnels reconnect at once: the machine waking (logind's signal, sent here on a
// private bus) and the network coming back.
#include "platform/NetworkWatcher.h"
#include "platform/SleepWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;
using Reachability = QNetworkInformation::Reachability;

// Each slot builds its own watcher, so no state carries from one slot to the next.
class TestWakeSignals final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wakeFromLogind() {
        QProcess daemon;
        // The bus daemon is told to receive SIGTERM if this test process dies, so a crash before
        // the terminate call below leaves no stray daemon running.
        daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // --nofork keeps the daemon as this child process, and --print-address=1 writes the bus
        // address to standard output, which the loop below reads as the first line.
        daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        QVERIFY2(daemon.waitForStarted(), "dbus-daemon is needed (scripts/setup installs it)");
        // The address arrives asynchronously, so the loop waits until a whole line is buffered;
        // each wait fails the test after ten seconds without output.
        while (!daemon.canReadLine())
            QVERIFY(daemon.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon.readLine().trimmed());
        {
            // Two named connections share the private bus: this one owns org.freedesktop.login1
            // and sends as logind would, and the watcher gets its own connection, so each signal
            // has to pass through the daemon.
            QDBusConnection logind = QDBusConnection::connectToBus(address, u"logind"_s);
            QVERIFY(logind.registerService(u"org.freedesktop.login1"_s));
            SleepWatcher watcher(QDBusConnection::connectToBus(address, u"app"_s));
            QSignalSpy woke(&watcher, &SleepWatcher::woke);
            const auto send = [&logind](bool sleeping) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                    u"PrepareForSleep"_s);
                signal << sleeping;
                QVERIFY(logind.send(signal));
            };
            // A PrepareForSleep argument of true means going to sleep and false means waking, so
            // this pair is one full sleep and wake cycle.
            send(true);
            send(false);
            // Delivery goes through the daemon, so the count is polled until it reaches one
            // instead of being read at once.
            QTRY_COMPARE(woke.size(), 1);
            send(true);
            // The wait gives a wrong emission time to arrive before the count is checked again.
            QTest::qWait(100);
            QCOMPARE(woke.size(), 1); // going to sleep is not waking
        }
        // The connections are dropped by name only after the block has destroyed the objects that
        // use them, and only then is the daemon stopped.
        QDBusConnection::disconnectFromBus(u"logind"_s);
        QDBusConnection::disconnectFromBus(u"app"_s);
        daemon.terminate();
        daemon.waitForFinished();
    }

    // Only the way back online counts, once per loss; unknown states say nothing.
    void networkBack() {
        NetworkWatcher watcher;
        QSignalSpy back(&watcher, &NetworkWatcher::cameBack);
        // No loss has been seen yet, so Online here announces nothing, and Unknown does not count
        // as a loss.
        for (const Reachability state :
             {Reachability::Online, Reachability::Unknown, Reachability::Online})
            watcher.reachabilityChanged(state);
        QCOMPARE(back.size(), 0);
        // Disconnected starts a loss that Unknown and Local do not end; the first Online ends it
        // and emits once, and the repeated Online emits nothing.
        for (const Reachability state :
             {Reachability::Disconnected, Reachability::Unknown, Reachability::Local,
              Reachability::Online, Reachability::Online})
            watcher.reachabilityChanged(state);
        QCOMPARE(back.size(), 1);
        // Site is also short of Online, so it counts as a loss and the Online after it emits a
        // second time.
        watcher.reachabilityChanged(Reachability::Site);
        watcher.reachabilityChanged(Reachability::Online);
        QCOMPARE(back.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWakeSignals)
#include "tst_wakesignals.moc"
