/*
 * Checks BucketTarget and ShellTarget as window keys. Equality and qHash must tell apart a change
 * in any field, and toJson must write its keys in a fixed order. What toJson writes must parse as
 * the same object through QJsonDocument and read back through fromJson as an equal value. fromJson
 * must return an empty optional for missing keys, wrong value types, keys in another case,
 * non-objects, broken JSON and empty input. Each data function feeds rows to the slot of the same
 * name, and most rows are compared against the fixed targets bucket and shell.
 */
#include "models/WindowTargets.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

// QTest::addColumn and QFETCH can only hold these types as column values once they are declared as
// metatypes.
Q_DECLARE_METATYPE(BucketTarget)
Q_DECLARE_METATYPE(ShellTarget)

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Reference targets that the identity rows and several other rows are measured against.
const BucketTarget bucket{text("logs"), text("dev"), text("eu-west-1")};
const ShellTarget shell{text("i-0abc"), text("web-1"), text("dev"), text("eu-west-1")};

} // namespace

class TestWindowTargets final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bucketIdentity_data();
    void bucketIdentity();
    void shellIdentity_data();
    void shellIdentity();
    void encodesKeysInOrder();
    void roundTrip_data();
    void roundTrip();
    void rejectsMalformedBucket_data();
    void rejectsMalformedBucket();
    void rejectsMalformedShell_data();
    void rejectsMalformedShell();
};

// Targets key windows: any differing field must make another window.
void TestWindowTargets::bucketIdentity_data() {
    QTest::addColumn<BucketTarget>("other");
    QTest::addColumn<bool>("same");

    QTest::newRow("equal") << BucketTarget{text("logs"), text("dev"), text("eu-west-1")} << true;
    QTest::newRow("other region") << BucketTarget{text("logs"), text("dev"), text("us-east-1")}
                                  << false;
    QTest::newRow("other profile")
        << BucketTarget{text("logs"), text("prod"), text("eu-west-1")} << false;
    // Only the case of the bucket differs, so the comparison must be case-sensitive.
    QTest::newRow("other bucket") << BucketTarget{text("Logs"), text("dev"), text("eu-west-1")}
                                  << false;
    // Joined together, bucket and profile read "logsdev" in both targets, so an equality that
    // concatenated the fields would wrongly match this row.
    QTest::newRow("fields shifted")
        << BucketTarget{text("logsdev"), QString(), text("eu-west-1")} << false;
}

void TestWindowTargets::bucketIdentity() {
    QFETCH(BucketTarget, other);
    QFETCH(bool, same);

    QCOMPARE(other == bucket, same);
    // A QSet of both targets keeps one element only when they compare equal, so the expected size
    // is 1 or 2.
    QCOMPARE(QSet<BucketTarget>({bucket, other}).size(), same ? 1 : 2);
    // Hashes are compared only for equal targets, since unequal values may share a hash; both use
    // the same seed, 7.
    if (same)
        QCOMPARE(qHash(other, 7), qHash(bucket, 7));
}

void TestWindowTargets::shellIdentity_data() {
    QTest::addColumn<ShellTarget>("other");
    QTest::addColumn<bool>("same");

    QTest::newRow("equal") << ShellTarget{text("i-0abc"), text("web-1"), text("dev"),
                                          text("eu-west-1")}
                           << true;
    // The display name alone differing must still give a separate window.
    QTest::newRow("other name only")
        << ShellTarget{text("i-0abc"), text("web-2"), text("dev"), text("eu-west-1")} << false;
    QTest::newRow("other instance")
        << ShellTarget{text("i-0abd"), text("web-1"), text("dev"), text("eu-west-1")} << false;
    QTest::newRow("other profile")
        << ShellTarget{text("i-0abc"), text("web-1"), text("prod"), text("eu-west-1")} << false;
    QTest::newRow("other region") << ShellTarget{text("i-0abc"), text("web-1"), text("dev"),
                                                 text("eu-west-2")}
                                  << false;
}

void TestWindowTargets::shellIdentity() {
    QFETCH(ShellTarget, other);
    QFETCH(bool, same);

    QCOMPARE(other == shell, same);
    QCOMPARE(QSet<ShellTarget>({shell, other}).size(), same ? 1 : 2);
    if (same)
        QCOMPARE(qHash(other, 7), qHash(shell, 7));
}

void TestWindowTargets::encodesKeysInOrder() {
    QCOMPARE(bucket.toJson(),
             QByteArray(R"({"bucket":"logs","profile":"dev","region":"eu-west-1"})"));
    QCOMPARE(shell.toJson(),
             QByteArray(
                 R"({"instanceId":"i-0abc","name":"web-1","profile":"dev","region":"eu-west-1"})"));
}

void TestWindowTargets::roundTrip_data() {
    QTest::addColumn<ShellTarget>("target");

    QTest::newRow("plain") << shell;
    // A default-constructed target, with every field empty, must survive the round trip too.
    QTest::newRow("empty fields") << ShellTarget{};
    // Covers a quote, a backslash, a newline, a tab, a control byte, two- and four-byte UTF-8
    // sequences and a closing script tag.
    QTest::newRow("characters JSON must escape")
        << ShellTarget{text("i-\"quoted\""), text("back\\slash\nnew line\ttab\x01"),
                       text("caf\xc3\xa9 \xf0\x9f\x9a\x80"), text("</script>")};
}

void TestWindowTargets::roundTrip() {
    QFETCH(ShellTarget, target);

    const QByteArray json = target.toJson();
    // Whatever we write must be JSON that other readers take as the same object.
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject::keys returns the keys sorted, so this checks which keys exist, not the order
    // they were written in.
    QCOMPARE(object.keys(),
             (QStringList{text("instanceId"), text("name"), text("profile"), text("region")}));
    QCOMPARE(object.value(u"name").toString(), target.name);

    // fromJson returns an optional, so the original is wrapped before comparing.
    QCOMPARE(ShellTarget::fromJson(json), std::optional(target));
    // Reuses the row's strings as a bucket target so that BucketTarget round-trips the same
    // escaped characters.
    const BucketTarget asBucket{target.instanceId, target.profile, target.region};
    QCOMPARE(BucketTarget::fromJson(asBucket.toJson()), std::optional(asBucket));
}

void TestWindowTargets::rejectsMalformedBucket_data() {
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("no region") << QByteArray(R"({"bucket":"logs","profile":"dev"})");
    QTest::newRow("no bucket") << QByteArray(R"({"profile":"dev","region":"r"})");
    QTest::newRow("number") << QByteArray(R"({"bucket":1,"profile":"dev","region":"r"})");
    QTest::newRow("null") << QByteArray(R"({"bucket":"logs","profile":null,"region":"r"})");
    QTest::newRow("array") << QByteArray(R"({"bucket":"logs","profile":"dev","region":["r"]})");
    // Key lookup is case-sensitive, so "Bucket" counts as a missing bucket.
    QTest::newRow("key in other case")
        << QByteArray(R"({"Bucket":"logs","profile":"dev","region":"r"})");
    QTest::newRow("not an object") << QByteArray(R"(["logs","dev","r"])");
    // The closing brace is missing, so parsing fails.
    QTest::newRow("not JSON") << QByteArray(R"({"bucket":"logs","profile":"dev","region":"r")");
    QTest::newRow("empty") << QByteArray();
}

void TestWindowTargets::rejectsMalformedBucket() {
    QFETCH(QByteArray, json);

    QVERIFY(!BucketTarget::fromJson(json));
}

void TestWindowTargets::rejectsMalformedShell_data() {
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("no region") << QByteArray(
        R"({"instanceId":"i-1","name":"web","profile":"dev"})");
    QTest::newRow("no name") << QByteArray(R"({"instanceId":"i-1","profile":"dev","region":"r"})");
    QTest::newRow("boolean") << QByteArray(
        R"({"instanceId":"i-1","name":true,"profile":"dev","region":"r"})");
    QTest::newRow("object") << QByteArray(
        R"({"instanceId":{},"name":"web","profile":"dev","region":"r"})");
    // A bucket target's JSON has no instanceId or name, so ShellTarget must refuse it.
    QTest::newRow("bucket target") << bucket.toJson();
}

void TestWindowTargets::rejectsMalformedShell() {
    QFETCH(QByteArray, json);

    QVERIFY(!ShellTarget::fromJson(json));
}

QTEST_APPLESS_MAIN(TestWindowTargets)
#include "tst_windowtargets.moc"
