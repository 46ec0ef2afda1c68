// Loopback ports for tunnels: what is free, what is offered, and who holds a taken one.
#include "core/LocalPorts.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

// Exercises LocalPorts against fixed /proc/net/tcp-style tables and against a real socket that the
// test itself holds.
class TestLocalPorts final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listeningInodes_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("port");
        QTest::addColumn<QList<quint64>>("inodes");
        // Rows follow the Linux /proc/net/tcp layout: the port after the colon is hex, so 1538 is
        // 5432, and state 0A marks a listening socket.
        const QByteArray header = "  sl  local_address rem_address   st tx_queue rx_queue tr "
                                  "tm->when retrnsmt   uid  timeout inode\n";
        // Both rows use port 5432, but only the first is listening; the second, in state 01, is a
        // connection, so only inode 25291 is expected.
        const QByteArray tcp = header +
                               "   0: 0100007F:1538 00000000:0000 0A 00000000:00000000 "
                               "00:00000000 00000000   116        0 25291 1 0 100 0 0 10 0\n"
                               "   1: 0100007F:1538 0100007F:D431 01 00000000:00000000 "
                               "00:00000000 00000000   116        0 25299 1 0 20 4 30 10 -1\n";
        QTest::newRow("listening") << tcp << 5432 << QList<quint64>{25291};
        QTest::newRow("other port") << tcp << 5433 << QList<quint64>{};
        // A 32-digit tcp6 address parses the same way, and this last row has no trailing newline.
        QTest::newRow("tcp6")
            << header + "   0: 00000000000000000000000001000000:1538 "
                        "00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 "
                        "00000000   116        0 777 1 0 100 0 0 10 0"
            << 5432 << QList<quint64>{777};
        // A row cut off before its inode column yields nothing.
        QTest::newRow("cut short")
            << header + "   0: 0100007F:1538 00000000:0000 0A 0" << 5432 << QList<quint64>{};
        // Every field is present here, but the inode is 0, meaning no socket, so the row is
        // skipped.
        QTest::newRow("no socket") << header + "   0: 0100007F:1538 00000000:0000 0A 0 0 0 0 0 0"
                                   << 5432 << QList<quint64>{};
        QTest::newRow("empty") << QByteArray() << 5432 << QList<quint64>{};
    }
    void listeningInodes() {
        QFETCH(QByteArray, table);
        QFETCH(int, port);
        QFETCH(QList<quint64>, inodes);
        QCOMPARE(LocalPorts::listeningInodes(table, port), inodes);
    }

    // A taken port is not free, is not offered, and says who holds it: here, this test.
    void takenPorts() {
        // Listening on the default port 0 lets the system pick a free port, which this test then
        // holds.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const int port = server.serverPort();
        QVERIFY(!LocalPorts::isFree(port));
        const std::optional<int> offered = LocalPorts::offer(port);
        // The offer must move away from the taken port to one at or above fallbackStart.
        QVERIFY(offered && *offered >= LocalPorts::fallbackStart && *offered != port);
        QVERIFY(LocalPorts::isFree(*offered));
        const QString name = QCoreApplication::applicationName().left(15); // comm's limit
        QCOMPARE(LocalPorts::problem(port),
                 u"Port %1 is in use by %2 (process %3)."_s.arg(port).arg(name).arg(
                     QCoreApplication::applicationPid()));
        // Once closed, the port is free again, so offer returns it unchanged and problem reports
        // nothing.
        server.close();
        QVERIFY(LocalPorts::isFree(port));
        QCOMPARE(LocalPorts::offer(port), port);
        QCOMPARE(LocalPorts::problem(port), std::nullopt);
    }

    void badPorts_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("problem");
        QTest::newRow("zero") << 0 << u"Choose a port from 1024 to 65535."_s;
        QTest::newRow("too big") << 70000 << u"Choose a port from 1024 to 65535."_s;
        QTest::newRow("privileged")
            << 80
            << u"Ports below 1024 need administrator rights; choose one from 1024 to 65535."_s;
    }
    // An empty optional compares below any int, so a missing offer also fails the privileged
    // check.
    void badPorts() {
        QFETCH(int, port);
        QFETCH(QString, problem);
        QCOMPARE(LocalPorts::problem(port), problem);
        // A privileged remote port is never offered as the local one.
        if (port > 0 && port < LocalPorts::firstUnprivileged)
            QVERIFY(LocalPorts::offer(port) >= LocalPorts::fallbackStart);
    }
};

QTEST_GUILESS_MAIN(TestLocalPorts)
#include "tst_localports.moc"
