/*
 * Checks TerminalLinks::urlAt, which returns the http or https URL covering a given column of a
 * line, or none. The rows probe both ends of a URL, trailing punctuation, balanced parentheses,
 * quotes, the case of the scheme, a bare scheme, other schemes and an index past the end.
 */
#include "terminal/TerminalLinks.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTerminalLinks final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void urlsAreFoundInText_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("url"); // empty: none

        // "docs at " is 8 characters, so the 27-character URL covers columns 8 to 34 and the comma
        // sits at 35.
        const QString text = u"docs at https://example.com/a?b=1#c, or not"_s;
        QTest::newRow("its first character") << text << 8 << u"https://example.com/a?b=1#c"_s;
        QTest::newRow("its middle") << text << 20 << u"https://example.com/a?b=1#c"_s;
        QTest::newRow("the comma after it") << text << 35 << QString();
        QTest::newRow("the text before it") << text << 3 << QString();
        QTest::newRow("plain http") << u"http://host:8080/x"_s << 0 << u"http://host:8080/x"_s;
        QTest::newRow("upper-case scheme")
            << u"HTTPS://EXAMPLE.COM"_s << 2 << u"HTTPS://EXAMPLE.COM"_s;
        // The balanced pair inside the URL stays; the closing parenthesis and the full stop after
        // it do not.
        QTest::newRow("in parentheses")
            << u"(see https://e.org/wiki/A_(b))."_s << 10 << u"https://e.org/wiki/A_(b)"_s;
        QTest::newRow("in quotes")
            << u"url=\"https://e.org/q\" next"_s << 8 << u"https://e.org/q"_s;
        QTest::newRow("scheme alone") << u"https:// nothing"_s << 2 << QString();
        QTest::newRow("other schemes are not links") << u"file:///etc/passwd"_s << 3 << QString();
        QTest::newRow("second of two")
            << u"https://a.org https://b.org"_s << 16 << u"https://b.org"_s;
        QTest::newRow("out of range") << u"https://a.org"_s << 40 << QString();
    }
    void urlsAreFoundInText() {
        QFETCH(QString, line);
        QFETCH(int, index);
        QFETCH(QString, url);
        // value_or maps "no URL" to the empty string that the rows use for none.
        QCOMPARE(TerminalLinks::urlAt(line, index).value_or(QString()), url);
    }
};

QTEST_GUILESS_MAIN(TestTerminalLinks)
#include "tst_terminallinks.moc"
