/*
 * Tests the pure string work of S3Path: splitting a prefix into breadcrumb levels, turning a key
 * into a local file name, and parsing typed or pasted locations against the current bucket. Two
 * helpers measure results. bytes gives the UTF-8 length that the 255-byte name limit is counted
 * in. clusters splits text into grapheme clusters, so localFileName can be checked never to cut
 * through a character a user sees as one. Each _data slot feeds rows to the slot of the same name
 * through QFETCH.
 */
#include "services/S3Path.h"

#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// UTF-8 length is the unit of the 255 limit: "a" counts 1, "é" counts 2, and a CJK character
// counts 3.
qsizetype bytes(const QString& text) {
    return text.toUtf8().size();
}

// The grapheme clusters of text, so a test can tell whether a cut split one.
QStringList clusters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 once past the end. Each pass takes the text from the previous
    // boundary up to the new one.
    while (finder.toNextBoundary() != -1) {
        out << text.mid(start, finder.position() - start);
        start = finder.position();
    }
    return out;
}

} // namespace

class TestS3Path : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only pieces that end in "/" become crumbs, so the unterminated "b" of "a/b" and the whole of
    // "abc" are dropped. An empty piece is named "(empty)". Each crumb's prefix is the whole text
    // up to and including its slash.
    void breadcrumbs_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("prefixes");
        QTest::newRow("root") << QString() << QStringList() << QStringList();
        QTest::newRow("no slash") << u"abc"_s << QStringList() << QStringList();
        QTest::newRow("two levels") << u"2024/01/"_s << QStringList{u"2024"_s, u"01"_s}
                                    << QStringList{u"2024/"_s, u"2024/01/"_s};
        QTest::newRow("empty piece")
            << u"a//"_s << QStringList{u"a"_s, u"(empty)"_s} << QStringList{u"a/"_s, u"a//"_s};
        QTest::newRow("leading slash")
            << u"/x/"_s << QStringList{u"(empty)"_s, u"x"_s} << QStringList{u"/"_s, u"/x/"_s};
        QTest::newRow("unterminated tail")
            << u"a/b"_s << QStringList{u"a"_s} << QStringList{u"a/"_s};
    }
    void breadcrumbs() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, names);
        QFETCH(QStringList, prefixes);
        QStringList gotNames, gotPrefixes;
        for (const S3Path::Crumb& crumb : S3Path::breadcrumbs(prefix)) {
            gotNames << crumb.name;
            gotPrefixes << crumb.prefix;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotPrefixes, prefixes);
    }

    // The name is the text after the last "/". When that text is empty, "." or "..", the name
    // falls back to "object". A leading dot, as in ".env", is kept.
    void fileName_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"plain"_s << u"plain"_s;
        QTest::newRow("nested") << u"a/b/c.txt"_s << u"c.txt"_s;
        QTest::newRow("folder key") << u"reports/"_s << u"object"_s;
        QTest::newRow("dot dot") << u"a/.."_s << u"object"_s;
        QTest::newRow("dot") << u"a/."_s << u"object"_s;
        QTest::newRow("empty") << QString() << u"object"_s;
        QTest::newRow("hidden") << u"a/.env"_s << u".env"_s;
    }
    void fileName() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(S3Path::fileName(key), name);
    }

    // Worked numbers: "300 chars .csv" keeps 251 stem bytes plus ".csv" for 255. In "400 chars",
    // the 99 n's and the dot leave 155 bytes of extension. "200 CJK .txt" keeps 83×3 = 249 plus 4
    // = 253, since 84 would make 256. Combining marks keep 50×5 = 250 plus ".md" = 253. Each emoji
    // cluster is 4+4+3+4 = 15 bytes, so 17 fill 255. The hidden name keeps 1+254. NUL becomes "_".
    // One cluster of 401 bytes cannot fit at all, so the name becomes "object".
    void localFileName_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // empty: only the general rules are checked
        QTest::addColumn<QString>("suffix");   // the name must end with this

        QTest::newRow("short") << u"dir/report.csv"_s << u"report.csv"_s << u".csv"_s;
        QTest::newRow("folder key") << u"dir/"_s << u"object"_s << QString();
        QTest::newRow("exactly 255 bytes") << QString(255, u'a') << QString(255, u'a') << QString();
        QTest::newRow("300 chars .csv") << u"logs/"_s + QString(296, u'x') + u".csv"_s
                                        << QString(251, u'x') + u".csv"_s << u".csv"_s;
        QTest::newRow("400 chars, 300-char extension")
            << QString(99, u'n') + u'.' + QString(300, u'e')
            << QString(99, u'n') + u'.' + QString(155, u'e') << QString();
        // Three bytes each: 85 fit in 255.
        QTest::newRow("200 CJK") << QString(200, QChar(0x6F22)) << QString(85, QChar(0x6F22))
                                 << QString();
        QTest::newRow("200 CJK .txt") << QString(200, QChar(0x6F22)) + u".txt"_s
                                      << QString(83, QChar(0x6F22)) + u".txt"_s << u".txt"_s;
        // "e" plus two combining marks is five bytes and one character.
        QTest::newRow("combining marks")
            << QString::fromUtf16(u"e\u0301\u0323").repeated(100) + u".md"_s
            << QString::fromUtf16(u"e\u0301\u0323").repeated(50) + u".md"_s << u".md"_s;
        QTest::newRow("emoji with modifiers")
            << QString::fromUtf16(u"\U0001F469\U0001F3FD\u200D\U0001F52C").repeated(30)
            << QString::fromUtf16(u"\U0001F469\U0001F3FD\u200D\U0001F52C").repeated(17)
            << QString();
        // After an Oriya letter Qt finds grapheme boundaries inside these surrogate pairs;
        // three bytes and 63 four-byte characters fill the 255.
        QTest::newRow("astral code points after Oriya")
            << u"\u0B0B"_s + QString::fromUcs4(U"\U00052F00").repeated(100)
            << u"\u0B0B"_s + QString::fromUcs4(U"\U00052F00").repeated(63) << QString();
        QTest::newRow("hidden file, long")
            << u"."_s + QString(300, u'h') << u"."_s + QString(254, u'h') << QString();
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + u"b"_s << u"a_b"_s << QString();
        QTest::newRow("only a huge cluster")
            << u"a"_s + QString(200, QChar(0x0301)) << u"object"_s << QString();
    }
    // Every row must pass the general checks: at most 255 bytes, not empty, no "/" or NUL, not "."
    // or "..", and ending in the suffix. The cluster comparison is skipped for NUL keys, where "_"
    // replaces a character, and for the "object" fallback, which is not a prefix of the original.
    void localFileName() {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QString, suffix);
        const QString name = S3Path::localFileName(key);
        QVERIFY2(bytes(name) <= 255, qPrintable(QString::number(bytes(name))));
        QVERIFY(!name.isEmpty());
        QVERIFY(!name.contains(u'/'));
        QVERIFY(!name.contains(QChar(0)));
        QVERIFY(name != u"." && name != u"..");
        QVERIFY(name.endsWith(suffix));
        if (!expected.isEmpty())
            QCOMPARE(name, expected);
        // Whatever was cut, only whole characters went: the result's characters are a prefix
        // of the original's (before the suffix).
        const QString original = S3Path::fileName(key);
        // chopped removes the suffix, so only the stem's clusters are compared. An empty suffix
        // removes nothing.
        const QStringList kept = clusters(name.chopped(suffix.size()));
        const QStringList all = clusters(original);
        if (!original.contains(QChar(0)) && name != u"object") {
            QVERIFY(kept.size() <= all.size());
            for (qsizetype i = 0; i < kept.size(); ++i)
                QCOMPARE(kept[i], all[i]);
        }
    }

    // As much of the stem as fits is kept: one more character would not fit.
    void localFileNameKeepsAllThatFits() {
        const QString key = QString(300, QChar(0x00E9)) + u".csv"_s; // two bytes each
        const QString name = S3Path::localFileName(key);
        QCOMPARE(name, QString(125, QChar(0x00E9)) + u".csv"_s);
        QCOMPARE(bytes(name), 254);
    }

    // Typed and pasted locations: a level, keys starting with some text, another bucket, or
    // words on what is wrong.
    void location_data() {
        using Kind = S3Path::Location::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("level") << u"logs/2026/11/"_s << int(Kind::level) << u"bk"_s
                               << u"logs/2026/11/"_s;
        QTest::newRow("address of this bucket")
            << u"s3://bk/logs/2026/11/"_s << int(Kind::level) << u"bk"_s << u"logs/2026/11/"_s;
        QTest::newRow("pasted with a line break")
            << u"s3://bk/logs/\n"_s << int(Kind::level) << u"bk"_s << u"logs/"_s;
        QTest::newRow("scheme in capitals")
            << u"S3://bk/a/"_s << int(Kind::level) << u"bk"_s << u"a/"_s;
        QTest::newRow("bucket root") << u"s3://bk"_s << int(Kind::level) << u"bk"_s << QString();
        QTest::newRow("bucket root with slash")
            << u"s3://bk/"_s << int(Kind::level) << u"bk"_s << QString();
        QTest::newRow("empty") << QString() << int(Kind::level) << u"bk"_s << QString();
        QTest::newRow("start of keys")
            << u"logs/app"_s << int(Kind::search) << u"bk"_s << u"logs/app"_s;
        QTest::newRow("start of keys at the root")
            << u"rep"_s << int(Kind::search) << u"bk"_s << u"rep"_s;
        QTest::newRow("spaces kept") << u" a b/"_s << int(Kind::level) << u"bk"_s << u" a b/"_s;
        QTest::newRow("another bucket") << u"s3://other.bucket-1/x/"_s << int(Kind::otherBucket)
                                        << u"other.bucket-1"_s << u"x/"_s;
        QTest::newRow("no bucket") << u"s3://"_s << int(Kind::invalid) << u"bk"_s << QString();
        QTest::newRow("not a bucket name")
            << u"s3://My_Bucket/x"_s << int(Kind::invalid) << u"bk"_s << QString();
        QTest::newRow("another scheme")
            << u"https://example.com/x"_s << int(Kind::invalid) << u"bk"_s << QString();
    }
    // Kind is compared as an int because the column is an int. The error text must be non-empty
    // exactly for the invalid kind.
    void location() {
        QFETCH(const QString, text);
        QFETCH(const int, kind);
        QFETCH(const QString, bucket);
        QFETCH(const QString, prefix);
        const S3Path::Location where = S3Path::location(text, u"bk"_s);
        QCOMPARE(int(where.kind), kind);
        QCOMPARE(where.bucket, bucket);
        QCOMPARE(where.prefix, prefix);
        QCOMPARE(where.error.isEmpty(), kind != int(S3Path::Location::Kind::invalid));
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include is needed for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestS3Path)
#include "tst_s3path.moc"
