/*
 * Tests the Format functions, which use ICU to turn amounts and instants into locale-dependent
 * text, and UserLocale::fromPosix, which maps POSIX locale names to ICU locales. Most cases pass
 * an explicit icu::Locale. eachKindOfTextFollowsItsOwnVariable instead sets LC_ALL, LC_MONETARY,
 * LC_TIME and LANG and calls the overloads that take no locale, so it checks which variable each
 * kind of text follows. Month and day names must come from the UTC date whatever zone the
 * QDateTime carries, while times are shown in the QTimeZone passed in. Expected strings include
 * the no-break spaces that CLDR data puts into these formats.
 */
#include "core/Formatting.h"
#include "core/UserLocale.h"
#include "support/EnvironmentGuard.h"

#include <QTest>
#include <QTimeZone>

#include <unicode/locid.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a UTC instant; hour and minute default to midnight.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// The same instant as seen from a zone, so the tests prove the zone of the value is ignored.
QDateTime in(const char* zone, const QDateTime& instant) {
    return instant.toTimeZone(QTimeZone(zone));
}

// CLDR puts a narrow no-break space before AM and PM and a no-break space before a trailing
// currency sign.
const QString nnbsp(QChar(0x202f));
const QString nbsp(QChar(0x00a0));

} // namespace

class TestFormatting final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void money_data();
    void money();
    void monthYear_data();
    void monthYear();
    void dayName_data();
    void dayName();
    void shortTime_data();
    void shortTime();
    void invalidInstantsGiveNothing();
    void shortDateTime_data();
    void shortDateTime();
    void eachKindOfTextFollowsItsOwnVariable_data();
    void eachKindOfTextFollowsItsOwnVariable();
    void posixNamesBecomeICULocales_data();
    void posixNamesBecomeICULocales();
};

void TestFormatting::money_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("expected");

    QTest::newRow("USD in en_US") << QStringLiteral("en_US") << QStringLiteral("USD")
                                  << QStringLiteral("12.34") << QStringLiteral("$12.34");
    QTest::newRow("EUR in de_DE") << QStringLiteral("de_DE") << QStringLiteral("EUR")
                                  << QStringLiteral("12.34")
                                  << QStringLiteral("12,34") + nbsp + u'€';
    // de_DE groups with a point, writes the cents after a comma, and puts the sign after the
    // amount with a no-break space between.
    QTest::newRow("USD in de_DE, grouped")
        << QStringLiteral("de_DE") << QStringLiteral("USD") << QStringLiteral("1234.5")
        << QStringLiteral("1.234,50") + nbsp + u'$';
    QTest::newRow("grouping in en_US")
        << QStringLiteral("en_US") << QStringLiteral("USD") << QStringLiteral("1234567.891")
        << QStringLiteral("$1,234,567.89");
    QTest::newRow("whole amount gets its cents") << QStringLiteral("en_US") << QStringLiteral("USD")
                                                 << QStringLiteral("7") << QStringLiteral("$7.00");
    // 12.3456789012 rounds to 12.35 at two digits.
    QTest::newRow("many decimals") << QStringLiteral("en_US") << QStringLiteral("USD")
                                   << QStringLiteral("12.3456789012") << QStringLiteral("$12.35");
    // Less than half a cent rounds to zero and shows no minus sign.
    QTest::newRow("below a cent") << QStringLiteral("en_US") << QStringLiteral("USD")
                                  << QStringLiteral("0.0000001234") << QStringLiteral("$0.00");
    QTest::newRow("negative") << QStringLiteral("en_US") << QStringLiteral("USD")
                              << QStringLiteral("-3.2") << QStringLiteral("-$3.20");
    // A double holds about 16 digits; these cents only survive from the exact text.
    QTest::newRow("beyond a double's digits")
        << QStringLiteral("en_US") << QStringLiteral("USD")
        << QStringLiteral("12345678901234567.89") << QStringLiteral("$12,345,678,901,234,567.89");
    QTest::newRow("yen has no decimals") << QStringLiteral("en_US") << QStringLiteral("JPY")
                                         << QStringLiteral("1234.4") << QStringLiteral("¥1,234");
    // 1.2345 gives 1.234, not 1.235, so a tie goes to the even digit; the code itself is shown in
    // front, followed by a no-break space.
    QTest::newRow("dinar has three")
        << QStringLiteral("en_US") << QStringLiteral("KWD") << QStringLiteral("1.2345")
        << QStringLiteral("KWD") + nbsp + QStringLiteral("1.234");
    // A lower-case code is accepted.
    QTest::newRow("lower-case code") << QStringLiteral("en_US") << QStringLiteral("usd")
                                     << QStringLiteral("1") << QStringLiteral("$1.00");
    // Without a code the amount is a plain number with two decimals; 12.345 gives 12.34, again a
    // tie to even.
    QTest::newRow("no code") << QStringLiteral("en_US") << QString() << QStringLiteral("12.345")
                             << QStringLiteral("12.34");
    // Text that is not a currency code appears as given, after an ordinary space rather than a
    // no-break space.
    QTest::newRow("code that is no currency code")
        << QStringLiteral("de_DE") << QStringLiteral("US$") << QStringLiteral("12.3")
        << QStringLiteral("12,30 US$");
}

void TestFormatting::money() {
    QFETCH(QString, locale);
    QFETCH(QString, currency);
    QFETCH(QString, amount);
    QFETCH(QString, expected);

    // Every row's amount is valid text, so the optional always holds a value here.
    const Decimal value = *Decimal::parse(amount);
    QCOMPARE(Format::money(value, currency, icu::Locale(locale.toLatin1().constData())), expected);
}

void TestFormatting::monthYear_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    // The month is abbreviated; de_DE adds a point.
    QTest::newRow("en_US") << QStringLiteral("en_US") << utc(2026, 1, 1)
                           << QStringLiteral("Jan 2026");
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << utc(2026, 1, 1)
                           << QStringLiteral("Jan. 2026");
    // Still the evening of 31 December in New York, but the cost month is January.
    QTest::newRow("first of the month seen from west of UTC")
        << QStringLiteral("en_US") << in("America/New_York", utc(2026, 1, 1))
        << QStringLiteral("Jan 2026");
    // 23:59 UTC on 28 February is already 1 March in Tokyo (UTC+9), yet the month shown is still
    // February.
    QTest::newRow("last minute of a month seen from east of UTC")
        << QStringLiteral("en_US") << in("Asia/Tokyo", utc(2025, 2, 28, 23, 59))
        << QStringLiteral("Feb 2025");
}

void TestFormatting::monthYear() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);

    QCOMPARE(Format::monthYear(instant, icu::Locale(locale.toLatin1().constData())), expected);
}

void TestFormatting::dayName_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en_US") << QStringLiteral("en_US") << utc(2026, 1, 5)
                           << QStringLiteral("Mon, Jan 5");
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << utc(2026, 1, 5)
                           << QStringLiteral("Mo., 5. Jan.");
    QTest::newRow("end of the UTC day")
        << QStringLiteral("en_US") << utc(2026, 1, 5, 23, 59) << QStringLiteral("Mon, Jan 5");
    // Midnight UTC on 5 January is still 4 January in Los Angeles (UTC-8); the UTC day is what is
    // shown.
    QTest::newRow("UTC day seen from west of UTC")
        << QStringLiteral("en_US") << in("America/Los_Angeles", utc(2026, 1, 5))
        << QStringLiteral("Mon, Jan 5");
    // 23:00 UTC on 5 January is already 6 January in Auckland, which is UTC+13 in January.
    QTest::newRow("UTC day seen from east of UTC")
        << QStringLiteral("en_US") << in("Pacific/Auckland", utc(2026, 1, 5, 23))
        << QStringLiteral("Mon, Jan 5");
}

void TestFormatting::dayName() {
    QFETCH(QString, locale);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);

    QCOMPARE(Format::dayName(instant, icu::Locale(locale.toLatin1().constData())), expected);
}

void TestFormatting::shortTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en_US in UTC") << QStringLiteral("en_US") << QByteArray("UTC")
                                  << utc(2026, 1, 15, 10)
                                  << QStringLiteral("10:00") + nnbsp + u"AM";
    // New York is UTC-5 in January, so 10:05 UTC shows as 5:05 AM.
    QTest::newRow("en_US behind UTC")
        << QStringLiteral("en_US") << QByteArray("America/New_York") << utc(2026, 1, 15, 10, 5)
        << QStringLiteral("5:05") + nnbsp + u"AM";
    // Berlin is UTC+1 in January and UTC+2 in July, so the same 10:00 UTC gives 11:00 and 12:00.
    QTest::newRow("de_DE in winter") << QStringLiteral("de_DE") << QByteArray("Europe/Berlin")
                                     << utc(2026, 1, 15, 10) << QStringLiteral("11:00");
    QTest::newRow("de_DE in summer") << QStringLiteral("de_DE") << QByteArray("Europe/Berlin")
                                     << utc(2026, 7, 15, 10) << QStringLiteral("12:00");
    // Kolkata is UTC+5:30, so 10:00 UTC is 3:30 PM.
    QTest::newRow("half-hour zone")
        << QStringLiteral("en_US") << QByteArray("Asia/Kolkata") << utc(2026, 1, 15, 10)
        << QStringLiteral("3:30") + nnbsp + u"PM";
}

void TestFormatting::shortTime() {
    QFETCH(QString, locale);
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);

    QCOMPARE(
        Format::shortTime(instant, icu::Locale(locale.toLatin1().constData()), QTimeZone(zone)),
        expected);
}

void TestFormatting::invalidInstantsGiveNothing() {
    const icu::Locale locale("en_US");
    // Each formatter gives an empty string for an invalid QDateTime.
    QCOMPARE(Format::monthYear(QDateTime(), locale), QString());
    QCOMPARE(Format::dayName(QDateTime(), locale), QString());
    QCOMPARE(Format::shortTime(QDateTime(), locale, QTimeZone("UTC")), QString());
}

void TestFormatting::eachKindOfTextFollowsItsOwnVariable_data() {
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("monetary");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("month");

    // 12.34 EUR as de_DE writes it, the form expected whenever the money locale is German.
    const QString euros = u"12,34"_s + nbsp + u"€"_s;
    // LC_MONETARY and LC_TIME decide money and months; LANG only stands in where they are unset.
    QTest::newRow("English messages, German money and dates")
        << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray("de_DE.UTF-8")
        << QByteArray("en_US.UTF-8") << euros << u"Jan. 2026"_s;
    QTest::newRow("only LANG") << QByteArray() << QByteArray() << QByteArray()
                               << QByteArray("de_DE.UTF-8") << euros << u"Jan. 2026"_s;
    QTest::newRow("money alone differs")
        << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray() << QByteArray("en_US.UTF-8")
        << euros << u"Jan 2026"_s;
    // A set LC_ALL overrides every other variable, so both texts come out as en_US.
    QTest::newRow("LC_ALL wins over the rest")
        << QByteArray("en_US.UTF-8") << QByteArray("de_DE.UTF-8") << QByteArray("de_DE.UTF-8")
        << QByteArray("de_DE.UTF-8") << u"€12.34"_s << u"Jan 2026"_s;
    // LC_ALL and LC_MONETARY are set but empty, so money falls back to LANG (en_US, €12.34), while
    // LC_TIME still gives the German month.
    QTest::newRow("an empty variable counts as unset")
        << QByteArray("") << QByteArray("") << QByteArray("de_DE") << QByteArray("en_US")
        << u"€12.34"_s << u"Jan. 2026"_s;
}

void TestFormatting::eachKindOfTextFollowsItsOwnVariable() {
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, monetary);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, lang);
    QFETCH(QString, money);
    QFETCH(QString, month);

    // A guard for each of the four variables this test sets or unsets.
    const EnvironmentGuard guards[] = {EnvironmentGuard("LC_ALL"), EnvironmentGuard("LC_MONETARY"),
                                       EnvironmentGuard("LC_TIME"), EnvironmentGuard("LANG")};
    const auto set = [](const char* name, const QByteArray& value) {
        // A null QByteArray from the data means unset, while an empty one is set to an empty
        // value; the last row relies on that difference.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", all);
    set("LC_MONETARY", monetary);
    set("LC_TIME", time);
    set("LANG", lang);
    // Neither call passes a locale, so the expected text depends only on the variables set above.
    QCOMPARE(Format::money(Decimal(u"12.34"), u"EUR"_s), money);
    QCOMPARE(Format::monthYear(utc(2026, 1, 15)), month);
}

void TestFormatting::posixNamesBecomeICULocales_data() {
    QTest::addColumn<QByteArray>("posix");
    QTest::addColumn<QString>("icu");

    QTest::newRow("codeset") << QByteArray("de_DE.UTF-8") << u"de_DE"_s;
    // The codeset and a modifier that names no script are dropped.
    QTest::newRow("codeset and modifier") << QByteArray("de_DE.ISO-8859-15@euro") << u"de_DE"_s;
    QTest::newRow("language only") << QByteArray("fr") << u"fr"_s;
    // The @latin modifier becomes the script subtag Latn.
    QTest::newRow("script modifier") << QByteArray("sr_RS.UTF-8@latin") << u"sr_Latn_RS"_s;
    // C and POSIX, with or without a codeset, and an empty name give no locale, which is compared
    // here as an empty string.
    QTest::newRow("C") << QByteArray("C") << QString();
    QTest::newRow("C with codeset") << QByteArray("C.UTF-8") << QString();
    QTest::newRow("POSIX") << QByteArray("POSIX") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestFormatting::posixNamesBecomeICULocales() {
    QFETCH(QByteArray, posix);
    QFETCH(QString, icu);
    const auto locale = UserLocale::fromPosix(posix);
    // getName() gives ICU's form of the name, e.g. sr_Latn_RS.
    QCOMPARE(locale ? QString::fromLatin1(locale->getName()) : QString(), icu);
}

void TestFormatting::shortDateTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("expected");
    // A numeric date and the time without seconds, as the table of a file browser shows them.
    QTest::newRow("en_US, UTC") << u"en_US"_s << u"UTC"_s << u"12/10/26, 10:05"_s + nnbsp + u"AM"_s;
    // The instant is 10:05 UTC; Berlin is UTC+1 in December, giving 11:05.
    QTest::newRow("de_DE, Berlin") << u"de_DE"_s << u"Europe/Berlin"_s << u"10.12.26, 11:05"_s;
    // New York is UTC-5 in December, giving 05:05; en_GB puts the day first and writes the
    // four-digit year, while en_US puts the month first.
    QTest::newRow("en_GB, New York")
        << u"en_GB"_s << u"America/New_York"_s << u"10/12/2026, 05:05"_s;
}

void TestFormatting::shortDateTime() {
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(QString, expected);
    // Day 10 and month 12 differ, so each row shows which of the two comes first.
    const QDateTime instant(QDate(2026, 12, 10), QTime(10, 5), Qt::UTC);
    QCOMPARE(
        Format::shortDateTime(instant, icu::Locale(locale.toLatin1()), QTimeZone(zone.toLatin1())),
        expected);
}

QTEST_APPLESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
