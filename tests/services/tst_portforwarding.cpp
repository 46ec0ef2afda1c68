// The port-forwarding command line and the plug-in's lines.
#include "services/DatabaseEndpoint.h"
#include "services/PortForwarding.h"
#include "services/TunnelCandidates.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the pure helpers behind a database tunnel: the aws ssm command and its parameter JSON,
// the client command shown to the user, the choice of instances to tunnel through, reading the
// endpoint from RDS, and classifying the plugin's output lines.
class TestPortForwarding final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arguments() {
        // Without a remote host the plain forwarding document is used, and the parameters carry
        // only the local and remote ports, each written as a string inside a one-element array;
        // profile and region come last.
        const TunnelTarget instance{u"i-0abc"_s, std::nullopt, 8080};
        QCOMPARE(PortForwarding::startArguments(instance, 18080, u"dev"_s, u"eu-west-1"_s),
                 (QStringList{u"ssm"_s, u"start-session"_s, u"--target"_s, u"i-0abc"_s,
                              u"--document-name"_s, u"AWS-StartPortForwardingSession"_s,
                              u"--parameters"_s,
                              u"{\"localPortNumber\":[\"18080\"],\"portNumber\":[\"8080\"]}"_s,
                              u"--profile"_s, u"dev"_s, u"--region"_s, u"eu-west-1"_s}));
        // A host name with JSON's special characters stays one well-formed value.
        const TunnelTarget database{u"i-0abc"_s, u"db\"x.example"_s, 5432};
        // Setting a remote host switches to the document that forwards to another host.
        QCOMPARE(PortForwarding::documentName(database),
                 u"AWS-StartPortForwardingSessionToRemoteHost"_s);
        // Keys come out in sorted order (host, localPortNumber, portNumber), and the quote inside
        // the host is escaped as \" so the value stays one JSON string.
        QCOMPARE(PortForwarding::parameters(database, 15432),
                 u"{\"host\":[\"db\\\"x.example\"],\"localPortNumber\":[\"15432\"],"
                 u"\"portNumber\":[\"5432\"]}"_s);
    }

    // Each row gives engine, user and database name and the command expected for local port 15432;
    // an empty line means no client is known for that engine.
    void clientLine_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("postgres") << u"postgres"_s << u"admin"_s << u"orders"_s
                                  << u"psql -h localhost -p 15432 -U admin orders"_s;
        // An empty database name drops the last word instead of leaving an empty argument, and
        // Aurora PostgreSQL uses the same psql line as postgres.
        QTest::newRow("aurora postgres, no database")
            << u"aurora-postgresql"_s << u"admin"_s << QString()
            << u"psql -h localhost -p 15432 -U admin"_s;
        QTest::newRow("mysql") << u"mysql"_s << u"root"_s << u"shop"_s
                               << u"mysql -h 127.0.0.1 -P 15432 -u root -p shop"_s;
        QTest::newRow("mariadb") << u"mariadb"_s << u"root"_s << QString()
                                 << u"mysql -h 127.0.0.1 -P 15432 -u root -p"_s;
        // sqlcmd takes host and port joined by a comma in a single -S value.
        QTest::newRow("sql server")
            << u"sqlserver-ex"_s << u"sa"_s << QString() << u"sqlcmd -S 127.0.0.1,15432 -U sa"_s;
        // sqlplus gets user, host, port and service name in one connect string.
        QTest::newRow("oracle") << u"oracle-se2"_s << u"admin"_s << u"ORCL"_s
                                << u"sqlplus admin@//localhost:15432/ORCL"_s;
        // Names come from the account: pasted into a shell they stay single words.
        QTest::newRow("hostile names") << u"postgres"_s << u"a;rm -rf ~"_s << u"$(x)'y"_s
                                       << u"psql -h localhost -p 15432 -U 'a;rm -rf ~' "
                                          u"'$(x)'\\''y'"_s;
        QTest::newRow("unknown engine") << u"db2-se"_s << u"a"_s << QString() << QString();
    }
    void clientLine() {
        QFETCH(QString, engine);
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, line);
        // value_or turns the empty optional given for an unknown engine into the empty string that
        // row expects.
        QCOMPARE(PortForwarding::clientLine({engine, user, name}, 15432).value_or(QString()), line);
    }

    // A database's tunnel goes through running instances of its network that Session Manager
    // reaches; the network's id is checked before it goes into a filter.
    void candidates() {
        // i-1 is Online and i-3 has no ping status, and both are kept; i-2 lost its connection,
        // i-4 is stopping and i-5 is running but unmanaged, so none of those three is offered.
        const auto managed = JSON::decode<TunnelCandidates::ManagedInstances>(
            R"({"InstanceInformationList":[{"InstanceId":"i-1","PingStatus":"Online"},
                {"InstanceId":"i-2","PingStatus":"ConnectionLost"},{"InstanceId":"i-3"},
                {"InstanceId":"i-4","PingStatus":"Online"}]})");
        const auto inVpc = JSON::decode<EC2Provider::Response>(
            R"({"Reservations":[{"Instances":[
                {"InstanceId":"i-1","State":{"Name":"running"},
                 "Tags":[{"Key":"Name","Value":"bastion-1"}]},
                {"InstanceId":"i-2","State":{"Name":"running"}},
                {"InstanceId":"i-3","State":{"Name":"running"}},
                {"InstanceId":"i-4","State":{"Name":"stopping"}},
                {"InstanceId":"i-5","State":{"Name":"running"}}]}]})");
        // Each candidate pairs the instance id with its Name tag, or with the id again when there
        // is no such tag, as for i-3.
        QCOMPARE(TunnelCandidates::candidates(managed, inVpc),
                 (QList<TunnelCandidate>{{u"i-1"_s, u"bastion-1"_s}, {u"i-3"_s, u"i-3"_s}}));
        QVERIFY(TunnelCandidates::isVpcId(u"vpc-0a1b2c3d"_s));
        // Refused: empty text, the bare prefix, a comma and equals sign that would add a second
        // filter clause, another resource's prefix, and trailing whitespace.
        for (const QString& bad :
             {u""_s, u"vpc-"_s, u"vpc-12,Name=x"_s, u"subnet-1"_s, u"vpc-1 "_s})
            QVERIFY2(!TunnelCandidates::isVpcId(bad), qPrintable(bad));
        // The fourth argument is the filter that limits the EC2 query to that network.
        QCOMPARE(TunnelCandidates::runningInVpcArguments(u"vpc-0a1b"_s).at(3),
                 u"Name=vpc-id,Values=vpc-0a1b"_s);
    }

    // What a database tunnel needs is read from its description, or the user is told what is
    // missing; a network id that could change the later filter is refused.
    void databaseEndpoint_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("found"); // address:port vpc engine user name, or the problem
        // Opens the one described instance with the identifier the test asks for; each row appends
        // the rest of that object.
        const QByteArray head = R"({"DBInstances":[{"DBInstanceIdentifier":"orders-db",)";
        QTest::newRow("available")
            << head + R"("Engine":"postgres","MasterUsername":"admin","DBName":"orders",
                  "Endpoint":{"Address":"orders.example","Port":5432},
                  "DBSubnetGroup":{"VpcId":"vpc-0a1b"}}]})"
            << u"orders.example:5432 vpc-0a1b postgres admin orders"_s;
        // No DBName leaves the last field empty, so the expected text ends in a space.
        QTest::newRow("no database name") << head + R"("Engine":"mysql","MasterUsername":"root",
                  "Endpoint":{"Address":"shop.example","Port":3306},
                  "DBSubnetGroup":{"VpcId":"vpc-9"}}]})"
                                          << u"shop.example:3306 vpc-9 mysql root "_s;
        QTest::newRow("being created")
            << head + R"("Engine":"postgres","DBSubnetGroup":{"VpcId":"vpc-9"}}]})"
            << u"orders-db has no address yet. Open a tunnel once it is available."_s;
        // A port above 65535 is refused in the same words as a missing endpoint.
        QTest::newRow("port out of range")
            << head +
                   R"("Endpoint":{"Address":"h","Port":70000},"DBSubnetGroup":{"VpcId":"vpc-9"}}]})"
            << u"orders-db has no address yet. Open a tunnel once it is available."_s;
        QTest::newRow("no network")
            << head + R"("Endpoint":{"Address":"h","Port":5432}}]})"
            << u"orders-db is not in a VPC, so no instance can carry a tunnel to it."_s;
        // An id that fails the VPC check gets the not-in-a-VPC message, so it never reaches the
        // EC2 filter.
        QTest::newRow("network id with a filter in it")
            << head + R"("Endpoint":{"Address":"h","Port":5432},
                  "DBSubnetGroup":{"VpcId":"vpc-9,Name=tag:x"}}]})"
            << u"orders-db is not in a VPC, so no instance can carry a tunnel to it."_s;
        // An empty list means the named instance was not described.
        QTest::newRow("another database")
            << QByteArray(R"({"DBInstances":[]})") << u"RDS did not describe orders-db."_s;
    }
    void databaseEndpoint() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, found);
        // Holds either the formatted endpoint or the error's description, so good and bad rows
        // compare against the same column.
        QString read;
        try {
            const DatabaseEndpoint endpoint = DatabaseEndpoint::from(
                JSON::decode<DatabaseEndpoint::Answer>(answer), u"orders-db"_s);
            // The port gets its own arg call, and the four strings are filled together by the
            // multi-argument arg.
            read = u"%1:%2 %3 %4 %5 %6"_s.arg(endpoint.address)
                       .arg(endpoint.port)
                       .arg(endpoint.vpcId, endpoint.login.engine, endpoint.login.user,
                            endpoint.login.name);
        } catch (const Error& error) {
            read = error.description();
        }
        QCOMPARE(read, found);
        // The describe call asks only for the named instance.
        QCOMPARE(DatabaseEndpoint::describeArguments(u"orders-db"_s),
                 (QStringList{u"rds"_s, u"describe-db-instances"_s, u"--db-instance-identifier"_s,
                              u"orders-db"_s}));
    }

    void lines() {
        // The session start line alone does not mean the local port is ready; only the opened-port
        // line does.
        QVERIFY(!PortForwarding::isListening(u"Starting session with SessionId: a-1\n"_s));
        QVERIFY(PortForwarding::isListening(
            u"Port 15432 opened for sessionId a-1.\nWaiting for connections...\n"_s));
        // The expired-token message is recognised, while a connection reset is not taken as
        // expired credentials.
        QVERIFY(PortForwarding::credentialsExpired(u"Token has expired and refresh failed"_s));
        QVERIFY(!PortForwarding::credentialsExpired(u"Connection reset by peer"_s));
        // A target that is not connected and a config profile that cannot be found both count as
        // permanent, while a connection reset does not.
        QVERIFY(PortForwarding::isPermanent(u"An error occurred (TargetNotConnected)"_s));
        QVERIFY(PortForwarding::isPermanent(u"The config profile (old) could not be found"_s));
        QVERIFY(!PortForwarding::isPermanent(u"Connection reset by peer"_s));
    }
};

QTEST_GUILESS_MAIN(TestPortForwarding)
#include "tst_portforwarding.moc"
