/*
 * Checks camelCase(), which lowers the leading capitals of a key, and camelCaseAsciiPrefix(),
 * which counts how many leading ASCII characters to lower. The ASCII table keeps both functions in
 * step. It also sends each key, with a non-ASCII tail added, through the Unicode path. A second
 * table covers accents, combining marks, full case mappings and upper-case letters outside the
 * usual categories.
 */
#include "core/CamelCase.h"

#include <QTest>

#include <algorithm>

class TestCamelCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyRule_data();
    void keyRule();
    void nonAscii_data();
    void nonAscii();
};

// The rule these rows encode: a run of n leading capitals is lowered whole when it is the whole
// key. Otherwise its first n-1 are lowered, or the single letter when n is 1, so the last capital
// starts the next word. 'DBInstances' has the run DBI, giving 'db'; 'AB_CD' has the run AB, giving
// 'aB'; '3Key' has n=0 and stays as it is.
void TestCamelCase::keyRule_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one word") << QStringLiteral("Reservations") << QStringLiteral("reservations");
    QTest::newRow("two words") << QStringLiteral("InstanceId") << QStringLiteral("instanceId");
    QTest::newRow("acronym then word")
        << QStringLiteral("DBInstances") << QStringLiteral("dbInstances");
    QTest::newRow("acronym then words")
        << QStringLiteral("DBInstanceIdentifier") << QStringLiteral("dbInstanceIdentifier");
    QTest::newRow("three words") << QStringLiteral("ResultsByTime")
                                 << QStringLiteral("resultsByTime");
    QTest::newRow("all capitals") << QStringLiteral("ARN") << QStringLiteral("arn");
    QTest::newRow("single capital") << QStringLiteral("A") << QStringLiteral("a");
    QTest::newRow("digit ends the run") << QStringLiteral("S3Key") << QStringLiteral("s3Key");
    QTest::newRow("lower case inside the run")
        << QStringLiteral("IPv6Address") << QStringLiteral("iPv6Address");
    QTest::newRow("two capitals then lower") << QStringLiteral("ETag") << QStringLiteral("eTag");
    QTest::newRow("long acronym") << QStringLiteral("VPCSecurityGroups")
                                  << QStringLiteral("vpcSecurityGroups");
    QTest::newRow("already camel case")
        << QStringLiteral("nextToken") << QStringLiteral("nextToken");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("underscore ends the run") << QStringLiteral("AB_CD") << QStringLiteral("aB_CD");
    QTest::newRow("starts with a digit") << QStringLiteral("3Key") << QStringLiteral("3Key");
}

void TestCamelCase::keyRule() {
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(camelCase(key), expected);

    // The decoder matches ASCII keys by the prefix length alone; it must agree with the rule.
    const QByteArray latin = key.toLatin1();
    // ASCII keys pass through toLatin1 unchanged, one byte per character, so the returned count
    // indexes the QString directly; for 'ETag' it is 1.
    const auto lowered = static_cast<qsizetype>(
        camelCaseAsciiPrefix({latin.constData(), std::size_t(latin.size())}));
    QCOMPARE(key.first(lowered).toLower() + key.sliced(lowered), expected);

    // The same key with a non-ASCII tail goes through the grapheme path; unless the key is all
    // capitals (where the tail changes the count) the tail must simply ride along.
    const bool allCapitals =
        !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) { return c.isUpper(); });
    // For 'ARN' the tail means the run is no longer the whole key, so only two letters are
    // lowered, giving 'arNé' and not 'arné'.
    if (!allCapitals)
        QCOMPARE(camelCase(key + QStringLiteral("é")), expected + QStringLiteral("é"));
}

void TestCamelCase::nonAscii_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("precomposed capitals") << QStringLiteral("ÉTAT") << QStringLiteral("état");
    QTest::newRow("capital with a combining accent")
        << QStringLiteral("E\u0301TAT") << QStringLiteral("e\u0301tat");
    QTest::newRow("run of accented capitals then a word")
        << QStringLiteral("E\u0301TATDu") << QStringLiteral("e\u0301tatDu");
    QTest::newRow("starts with a lone combining mark")
        << QStringLiteral("\u0301Etat") << QStringLiteral("\u0301Etat");
    QTest::newRow("Greek capital") << QStringLiteral("Ωmega") << QStringLiteral("ωmega");
    // Each letter is lowered alone, so the last Σ becomes σ and not the word-final ς.
    QTest::newRow("each character lowered on its own")
        << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδοσ");
    QTest::newRow("full lower-case mapping") << QStringLiteral("İD") << QStringLiteral("i\u0307d");
    // Ⓐ is a symbol by general category but carries the Uppercase property, and that property is
    // what counts.
    QTest::newRow("upper case by property, not category")
        << QStringLiteral("ⒶBC") << QStringLiteral("ⓐbc");
    // All three are capitals and the run is the whole key, so all are lowered; the last has no
    // lower-case form and stays as it is.
    QTest::newRow("upper-case scalar without a lower-case form")
        << QStringLiteral("AB\U0001D402") << QStringLiteral("ab\U0001D402");
    QTest::newRow("title-case digraph is not upper case")
        << QStringLiteral("ǅemal") << QStringLiteral("ǅemal");
    QTest::newRow("capital sharp s") << QStringLiteral("ẞ") << QStringLiteral("ß");
    QTest::newRow("lower-case start with sharp s")
        << QStringLiteral("straße") << QStringLiteral("straße");
    QTest::newRow("emoji start") << QStringLiteral("😀Key") << QStringLiteral("😀Key");
}

void TestCamelCase::nonAscii() {
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(camelCase(key), expected);
}

QTEST_APPLESS_MAIN(TestCamelCase)
#include "tst_camelcase.moc"
