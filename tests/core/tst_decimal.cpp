/*
 * Tests Decimal, an exact decimal number read from text: parse gives no value for text that is not
 * a number, while the constructor turns such text into zero. Each data function adds rows that its
 * test reads with QFETCH. The checks pin the plain text from toString, exact sums and differences,
 * comparison by numeric value regardless of how a number is written, products and rounded
 * quotients, and the conversion to double that thresholds use.
 */
#include "core/Decimal.h"

#include <QTest>

#include <stdexcept>

class TestDecimal final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsPlainNumbers_data();
    void readsPlainNumbers();
    void rejectsWhatIsNoNumber_data();
    void rejectsWhatIsNoNumber();
    void sumsAreExact_data();
    void sumsAreExact();
    void comparesByValue_data();
    void comparesByValue();
    void productsAndQuotients();
    void toDoubleForThresholds();
};

void TestDecimal::readsPlainNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    // Ten fraction digits, all kept.
    QTest::newRow("Cost Explorer amount")
        << QStringLiteral("12.3456789012") << QStringLiteral("12.3456789012");
    QTest::newRow("tiny") << QStringLiteral("0.0000001234") << QStringLiteral("0.0000001234");
    QTest::newRow("trailing zeros dropped") << QStringLiteral("-2.50") << QStringLiteral("-2.5");
    QTest::newRow("leading zeros dropped") << QStringLiteral("007.10") << QStringLiteral("7.1");
    QTest::newRow("plus sign") << QStringLiteral("+5") << QStringLiteral("5");
    QTest::newRow("no whole part") << QStringLiteral(".5") << QStringLiteral("0.5");
    QTest::newRow("no fraction digits") << QStringLiteral("5.") << QStringLiteral("5");
    // Exponents are expanded: 1.5E-7 moves the point seven places left, giving 0.00000015; a
    // capital E is accepted too.
    QTest::newRow("exponent, small") << QStringLiteral("1.5E-7") << QStringLiteral("0.00000015");
    QTest::newRow("exponent, large") << QStringLiteral("1e3") << QStringLiteral("1000");
    QTest::newRow("exponent with sign and fraction")
        << QStringLiteral("-12.5e+1") << QStringLiteral("-125");
    // The sign of zero is dropped in the output.
    QTest::newRow("negative zero") << QStringLiteral("-0") << QStringLiteral("0");
    QTest::newRow("zero with fraction") << QStringLiteral("0.000") << QStringLiteral("0");
    // 20 whole and 18 fraction digits come back without loss.
    QTest::newRow("38 significant digits")
        << QStringLiteral("12345678901234567890.123456789012345678")
        << QStringLiteral("12345678901234567890.123456789012345678");
    // Trimming touches only fraction digits; the zeros of a whole number stay.
    QTest::newRow("round thousands keep their zeros")
        << QStringLiteral("120000") << QStringLiteral("120000");
    // The lowest exponent accepted: 1e-1000 prints as 0. followed by 999 zeros and a 1, while the
    // rejected rows show that 1e1001 is refused.
    QTest::newRow("exponent at the limit")
        << QStringLiteral("1e-1000") << QStringLiteral("0.") + QString(999, u'0') + u'1';
}

void TestDecimal::readsPlainNumbers() {
    QFETCH(QString, text);
    QFETCH(QString, plain);

    const std::optional<Decimal> parsed = Decimal::parse(text);
    QVERIFY(parsed);
    QCOMPARE(parsed->toString(), plain);
    QCOMPARE(Decimal(text).toString(), plain);
    // The plain text reads back as the same number.
    QCOMPARE(Decimal::parse(plain), parsed);
}

void TestDecimal::rejectsWhatIsNoNumber_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("word") << QStringLiteral("abc");
    // Only a point separates the fraction; a comma is refused, both as that separator and as
    // grouping.
    QTest::newRow("decimal comma") << QStringLiteral("1,5");
    QTest::newRow("grouping") << QStringLiteral("1,234.50");
    QTest::newRow("two points") << QStringLiteral("1.2.3");
    // Blanks are not trimmed: the whole text must be a number.
    QTest::newRow("leading blank") << QStringLiteral(" 1");
    QTest::newRow("trailing blank") << QStringLiteral("1 ");
    QTest::newRow("trailing text") << QStringLiteral("12abc");
    QTest::newRow("nan") << QStringLiteral("nan");
    QTest::newRow("infinity") << QStringLiteral("inf");
    QTest::newRow("hexadecimal") << QStringLiteral("0x10");
    QTest::newRow("exponent without digits") << QStringLiteral("1e");
    QTest::newRow("exponent alone") << QStringLiteral("e5");
    QTest::newRow("point alone") << QStringLiteral(".");
    QTest::newRow("sign alone") << QStringLiteral("-");
    QTest::newRow("two signs") << QStringLiteral("--1");
    // One past the exponent accepted above; the next row's 18-digit exponent is refused as well.
    QTest::newRow("exponent beyond the limit") << QStringLiteral("1e1001");
    QTest::newRow("huge exponent") << QStringLiteral("1e999999999999999999");
    // As these two rows show, only ASCII digits count.
    QTest::newRow("other digits") << QStringLiteral("\u0661\u0662");
    QTest::newRow("full-width digits") << QStringLiteral("\uff11\uff12");
    QTest::newRow("currency sign") << QStringLiteral("$12");
}

void TestDecimal::rejectsWhatIsNoNumber() {
    QFETCH(QString, text);

    QCOMPARE(Decimal::parse(text), std::nullopt);
    // An unreadable amount counts for nothing.
    QVERIFY(Decimal(text).isZero());
    QCOMPARE(Decimal(text).toString(), QStringLiteral("0"));
}

void TestDecimal::sumsAreExact_data() {
    QTest::addColumn<QStringList>("terms"); // a leading "-" subtracts the rest of the term
    QTest::addColumn<QString>("sum");

    // Ten doubles of 0.1 add up to slightly less than 1; the exact sum must print as 1.
    QTest::newRow("a tenth ten times")
        << QStringList(10, QStringLiteral("0.1")) << QStringLiteral("1");
    QTest::newRow("tiny amounts") << QStringList(3, QStringLiteral("0.0000001234"))
                                  << QStringLiteral("0.0000003702");
    QTest::newRow("cents on a large amount")
        << QStringList{QStringLiteral("100000000000000000000"), QStringLiteral("0.01")}
        << QStringLiteral("100000000000000000000.01");
    // Adding 0.01 carries through all 22 digits, and the zero cents are trimmed from the result.
    QTest::newRow("carry through every digit")
        << QStringList{QStringLiteral("99999999999999999999.99"), QStringLiteral("0.01")}
        << QStringLiteral("100000000000000000000");
    QTest::newRow("difference cancels")
        << QStringList{QStringLiteral("12.345"), QStringLiteral("-12.345")} << QStringLiteral("0");
    QTest::newRow("difference below zero")
        << QStringList{QStringLiteral("0.004"), QStringLiteral("-0.006")}
        << QStringLiteral("-0.002");
    QTest::newRow("typical month")
        << QStringList{QStringLiteral("1234.5678901234"), QStringLiteral("0.0000000012"),
                       QStringLiteral("3.1"), QStringLiteral("-0.0000000012")}
        << QStringLiteral("1237.6678901234");
}

void TestDecimal::sumsAreExact() {
    QFETCH(QStringList, terms);
    QFETCH(QString, sum);

    Decimal total;
    // A leading - is cut off with sliced(1) and the rest is subtracted, so the row 0.004, -0.006
    // gives 0.004 - 0.006 = -0.002.
    for (const QString& term : terms) {
        if (term.startsWith(u'-'))
            total -= Decimal(QStringView(term).sliced(1));
        else
            total += Decimal(term);
    }
    QCOMPARE(total.toString(), sum);
    // The value must equal the expected one, not just print the same text.
    QCOMPARE(total, Decimal(sum));
}

void TestDecimal::comparesByValue_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // the sign of a - b

    // 1.50 and 1.5 are written differently but are equal.
    QTest::newRow("trailing zero") << QStringLiteral("1.50") << QStringLiteral("1.5") << 0;
    QTest::newRow("exponent") << QStringLiteral("1e2") << QStringLiteral("100") << 0;
    QTest::newRow("signed zeros") << QStringLiteral("-0") << QStringLiteral("0") << 0;
    // A double sees these two as the same number.
    QTest::newRow("beyond a double's digits")
        << QStringLiteral("0.1") << QStringLiteral("0.10000000000000000001") << -1;
    QTest::newRow("negative below positive") << QStringLiteral("-1") << QStringLiteral("0.5") << -1;
    QTest::newRow("more digits, smaller")
        << QStringLiteral("99.999") << QStringLiteral("100") << -1;
    QTest::newRow("larger") << QStringLiteral("0.006") << QStringLiteral("0.005") << 1;
    QTest::newRow("negatives") << QStringLiteral("-1.5") << QStringLiteral("-2") << 1;
}

void TestDecimal::comparesByValue() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    const Decimal x(a);
    const Decimal y(b);
    // Each operator is checked on its own; the last line checks operator< with the arguments
    // swapped.
    QCOMPARE(x == y, order == 0);
    QCOMPARE(x < y, order < 0);
    QCOMPARE(x > y, order > 0);
    QCOMPARE(y<x, order> 0);
}

void TestDecimal::productsAndQuotients() {
    // The week-over-week percentage: (12.00 - 10.00) / 10.00 * 100.
    const Decimal recent(u"12.00");
    const Decimal previous(u"10.00");
    // (12 - 10) / 10 * 100 = 20; the trailing zeros of 12.00 do not carry into the result.
    QCOMPARE(((recent - previous) / previous * Decimal(u"100")).toString(), QStringLiteral("20"));
    // Division rounds to the type's 50 digits.
    const QString third = (Decimal(u"1") / Decimal(u"3")).toString();
    // Only the first 38 threes are checked.
    QVERIFY2(third.startsWith(QStringLiteral("0.") + QString(38, u'3')), qPrintable(third));
    // Zero written with fraction digits is still zero, and dividing by it throws
    // std::domain_error.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Decimal(u"1") / Decimal(u"0.000"));

    QCOMPARE((-Decimal(u"2.5")).toString(), QStringLiteral("-2.5"));
    // abs turns the negative value positive and leaves a positive one as it is.
    QCOMPARE(Decimal(u"-2.5").abs().toString(), QStringLiteral("2.5"));
    QCOMPARE(Decimal(u"2.5").abs().toString(), QStringLiteral("2.5"));
}

void TestDecimal::toDoubleForThresholds() {
    // The half-cent threshold compares doubles; a difference of exactly 0.005 must reach it.
    QVERIFY((Decimal(u"0.008") - Decimal(u"0.003")).toDouble() >= 0.005);
    QVERIFY((Decimal(u"0.008") - Decimal(u"0.004")).toDouble() < 0.005);
    QCOMPARE(Decimal(u"12.34").toDouble(), 12.34);
    QCOMPARE(Decimal(u"-0.0000001234").toDouble(), -1.234e-7);
    // A default-built Decimal is zero.
    QCOMPARE(Decimal().toDouble(), 0.0);
}

// These value tests need no application object.
QTEST_APPLESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
