// The port-forwarding command line and the plug-in's lines.
#include "services/PortForwarding.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPortForwarding final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arguments() {
        const TunnelTarget instance{u"i-0abc"_s, std::nullopt, 8080};
        QCOMPARE(PortForwarding::startArguments(instance, 18080, u"dev"_s, u"eu-west-1"_s),
                 (QStringList{u"ssm"_s, u"start-session"_s, u"--target"_s, u"i-0abc"_s,
                              u"--document-name"_s, u"AWS-StartPortForwardingSession"_s,
                              u"--parameters"_s,
                              u"{\"localPortNumber\":[\"18080\"],\"portNumber\":[\"8080\"]}"_s,
                              u"--profile"_s, u"dev"_s, u"--region"_s, u"eu-west-1"_s}));
        // A host name with JSON's special characters stays one well-formed value.
        const TunnelTarget database{u"i-0abc"_s, u"db\"x.example"_s, 5432};
        QCOMPARE(PortForwarding::documentName(database),
                 u"AWS-StartPortForwardingSessionToRemoteHost"_s);
        QCOMPARE(PortForwarding::parameters(database, 15432),
                 u"{\"host\":[\"db\\\"x.example\"],\"localPortNumber\":[\"15432\"],"
                 u"\"portNumber\":[\"5432\"]}"_s);
    }

    void lines() {
        QVERIFY(!PortForwarding::isListening(u"Starting session with SessionId: a-1\n"_s));
        QVERIFY(PortForwarding::isListening(
            u"Port 15432 opened for sessionId a-1.\nWaiting for connections...\n"_s));
        QVERIFY(PortForwarding::credentialsExpired(u"Token has expired and refresh failed"_s));
        QVERIFY(!PortForwarding::credentialsExpired(u"Connection reset by peer"_s));
        QVERIFY(PortForwarding::isPermanent(u"An error occurred (TargetNotConnected)"_s));
        QVERIFY(PortForwarding::isPermanent(u"The config profile (old) could not be found"_s));
        QVERIFY(!PortForwarding::isPermanent(u"Connection reset by peer"_s));
    }
};

QTEST_GUILESS_MAIN(TestPortForwarding)
#include "tst_portforwarding.moc"
