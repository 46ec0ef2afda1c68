/*
 * Checks CallerIdentity, the account, ARN and user id that JSON::decode reads from a
 * get-caller-identity answer, and its roleName(), which picks a short name out of the ARN. A table
 * of ARNs pins roleName() down for users, roles, assumed roles, the account root and malformed
 * input. A fixture file checks decoding, and further rows check that a missing or null field
 * throws DecodingError. The equality test shows that each of the three fields takes part in ==.
 */
#include "core/CallerIdentity.h"

#include <QFile>
#include <QTest>

class TestCallerIdentity final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roleName_data();
    void roleName();
    void decodesTheToolsAnswer();
    void everyFieldRequired_data();
    void everyFieldRequired();
    void equality();
};

// Read together, the rows say this. After the colon pieces, an assumed-role/ resource yields the
// piece after that prefix. Any other resource yields its last non-empty slash piece. A string with
// one piece or none comes back whole, as ':::' and '/root/' do, and 'assumed-roles/' does not
// count as the prefix.
void TestCallerIdentity::roleName_data() {
    QTest::addColumn<QString>("arn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("assumed role") << QStringLiteral(
                                         "arn:aws:sts::123456789012:assumed-role/Admin/session-1")
                                  << QStringLiteral("Admin");
    QTest::newRow("SSO role with a long session name")
        << QStringLiteral("arn:aws:sts::123456789012:assumed-role/"
                          "AWSReservedSSO_PowerUser_0123abcd/jane@example.com")
        << QStringLiteral("AWSReservedSSO_PowerUser_0123abcd");
    QTest::newRow("user with a path")
        << QStringLiteral("arn:aws:iam::123456789012:user/ops/deployer")
        << QStringLiteral("deployer");
    QTest::newRow("role") << QStringLiteral("arn:aws:iam::123456789012:role/service/Builder")
                          << QStringLiteral("Builder");
    QTest::newRow("account root") << QStringLiteral("arn:aws:iam::123456789012:root")
                                  << QStringLiteral("root");
    QTest::newRow("other partition")
        << QStringLiteral("arn:aws-cn:sts::123456789012:assumed-role/Reader/s")
        << QStringLiteral("Reader");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only separators") << QStringLiteral(":::") << QStringLiteral(":::");
    QTest::newRow("no separators at all")
        << QStringLiteral("deployer") << QStringLiteral("deployer");
    QTest::newRow("single path piece keeps its slashes")
        << QStringLiteral("arn:aws:iam::1:/root/") << QStringLiteral("/root/");
    QTest::newRow("empty path pieces dropped")
        << QStringLiteral("arn:aws:sts::1:assumed-role//Admin//s") << QStringLiteral("Admin");
    QTest::newRow("assumed-role needs its slash")
        << QStringLiteral("arn:aws:sts::1:assumed-roles/Admin/s") << QStringLiteral("s");
    // The empty region does not count towards the five splits, so a ":" in the resource splits.
    QTest::newRow("colon in the resource, empty region")
        << QStringLiteral("arn:aws:iam::1:user/a:b") << QStringLiteral("b");
    // With a region present, all five colons before the resource are used up, so
    // 'assumed-role/R:x/s' stays whole and 'R:x' is the piece after the prefix.
    QTest::newRow("colon in the resource, with region")
        << QStringLiteral("arn:aws:sts:eu-west-1:1:assumed-role/R:x/s") << QStringLiteral("R:x");
    QTest::newRow("trailing separator")
        << QStringLiteral("arn:aws:iam::1:user/ops/") << QStringLiteral("ops");
}

void TestCallerIdentity::roleName() {
    QFETCH(QString, arn);
    QFETCH(QString, expected);

    // Only the ARN matters to roleName(); the account "1" and user id "U" are filler.
    QCOMPARE((CallerIdentity{QStringLiteral("1"), arn, QStringLiteral("U")}.roleName()), expected);
}

void TestCallerIdentity::decodesTheToolsAnswer() {
    // SKYLET_FIXTURES must expand to a string literal, because it is joined to the file name by
    // literal concatenation inside QStringLiteral.
    QFile file(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto identity = JSON::decode<CallerIdentity>(file.readAll());

    QCOMPARE(identity, (CallerIdentity{QStringLiteral("123456789012"),
                                       QStringLiteral("arn:aws:iam::123456789012:user/DevAdmin"),
                                       QStringLiteral("AIDASAMPLEUSERID")}));
    QCOMPARE(identity.roleName(), QStringLiteral("DevAdmin"));
}

// Each row drops or nulls exactly one of the keys Account, Arn and UserId and leaves the others
// valid, so the throw can only come from that one key.
void TestCallerIdentity::everyFieldRequired_data() {
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("no Account") << QByteArray(R"({"Arn":"arn:aws:iam::1:root","UserId":"1"})");
    QTest::newRow("no Arn") << QByteArray(R"({"Account":"1","UserId":"1"})");
    QTest::newRow("no UserId") << QByteArray(R"({"Account":"1","Arn":"arn:aws:iam::1:root"})");
    QTest::newRow("null Arn") << QByteArray(R"({"Account":"1","Arn":null,"UserId":"1"})");
}

void TestCallerIdentity::everyFieldRequired() {
    QFETCH(QByteArray, json);

    QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::decode<CallerIdentity>(json));
}

// The three inequalities each change one field, so leaving any field out of == would make one of
// them fail.
void TestCallerIdentity::equality() {
    const CallerIdentity base{QStringLiteral("1"), QStringLiteral("arn:aws:iam::1:root"),
                              QStringLiteral("U")};
    QVERIFY(base == (CallerIdentity{QStringLiteral("1"), QStringLiteral("arn:aws:iam::1:root"),
                                    QStringLiteral("U")}));
    QVERIFY(base != (CallerIdentity{QStringLiteral("2"), base.arn, base.userId}));
    QVERIFY(base !=
            (CallerIdentity{base.account, QStringLiteral("arn:aws:iam::2:root"), base.userId}));
    QVERIFY(base != (CallerIdentity{base.account, base.arn, QStringLiteral("V")}));
}

// No application object is built, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestCallerIdentity)
#include "tst_calleridentity.moc"
