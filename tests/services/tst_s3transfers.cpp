// The transfer command lines, the tool's progress lines and local names for keys.
#include "services/S3Path.h"
#include "services/S3Transfers.h"
#include "services/TransferProgress.h"

#include <QSet>
#include <QTest>

#include <fnmatch.h>

using namespace Qt::StringLiterals;

// Registers the optional progress type so a column can hold it. An empty optional stands for a
// line that is not parsed as progress.
Q_DECLARE_METATYPE(std::optional<TransferProgress>)

namespace {

// The filters every recursive download ends with.
QStringList unsafePatterns() {
    // mid(5) skips the five leading command arguments and keeps only the filter arguments that
    // follow.
    return S3Transfers::downloadFolder(u"bk"_s, u"logs/"_s, u"/tmp/p"_s).mid(5);
}

} // namespace

class TestS3Transfers final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sizes become bytes with 1024-based units, rounded to the nearest byte by the +0.5. For
    // example, 47.7 MiB = 50,017,075.2 + 0.5, which gives 50,017,075. The third field is false
    // only in the row whose total starts with "~". A missing rate gives 0, and the singular "Byte"
    // is accepted. An unknown unit, a negative or overflowing value, or a line cut short gives no
    // progress.
    void parse_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<TransferProgress>>("expected");
        const auto mib = [](double n) { return std::int64_t(n * 1024 * 1024 + 0.5); };
        QTest::newRow("running") << QByteArray("Completed 1.0 MiB/47.7 MiB (3.3 MiB/s) with 1 "
                                               "file(s) remaining   ")
                                 << std::optional(
                                        TransferProgress{mib(1), mib(47.7), true, mib(3.3)});
        QTest::newRow("still listing")
            << QByteArray("Completed 256.0 KiB/~2.0 GiB (847.7 KiB/s) with ~12 file(s) remaining")
            << std::optional(TransferProgress{256 * 1024, mib(2048), false,
                                              std::int64_t(847.7 * 1024 + 0.5)});
        QTest::newRow("bytes") << QByteArray("Completed 3 Bytes/3 Bytes (237 Bytes/s) with 1 "
                                             "file(s) remaining")
                               << std::optional(TransferProgress{3, 3, true, 237});
        QTest::newRow("one byte, no rate")
            << QByteArray("Completed 1 Byte/5.0 TiB with 1 file(s) remaining")
            << std::optional(TransferProgress{1, std::int64_t(5) << 40, true, 0});
        QTest::newRow("done line") << QByteArray("download: s3://bk/f/a.txt to out/a.txt")
                                   << std::optional<TransferProgress>();
        QTest::newRow("unknown unit")
            << QByteArray("Completed 1.0 XB/2.0 MiB (1 Bytes/s) with 1 file(s) remaining")
            << std::optional<TransferProgress>();
        QTest::newRow("negative") << QByteArray("Completed -1.0 MiB/2.0 MiB with 1 file(s)")
                                  << std::optional<TransferProgress>();
        QTest::newRow("huge") << QByteArray("Completed 1e300 EiB/2.0 MiB with 1 file(s)")
                              << std::optional<TransferProgress>();
        QTest::newRow("cut") << QByteArray("Completed 1.0 MiB/")
                             << std::optional<TransferProgress>();
    }
    void parse() {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<TransferProgress>, expected);
        QCOMPARE(TransferProgress::parse(line), expected);
    }

    // Lines split across reads, several in one read, and chatter between them.
    void reader() {
        // feed returns true only when a chunk completes at least one progress line ended by \r or
        // \n. An unfinished line is buffered until a later chunk ends it. latest keeps the last
        // parsed progress, and lines that are not progress leave it unchanged.
        TransferProgressReader reader;
        QVERIFY(!reader.feed("Completed 1.0 KiB/2.0 K"));
        QVERIFY(!reader.latest());
        QVERIFY(reader.feed("iB with 1 file(s) remaining\rCompleted 1.5 Ki"));
        QCOMPARE(reader.latest()->done, 1024);
        QVERIFY(reader.feed("B/2.0 KiB with 1 file(s) remaining\rCompleted 2.0 KiB/2.0 KiB with "
                            "0 file(s) remaining\rdownload: s3://b/k to k\n"));
        QCOMPARE(reader.latest()->done, 2048);
        QVERIFY(!reader.feed("upload: a to s3://b/a\n"));
        QCOMPARE(reader.latest()->done, 2048);
        // A line without end past the limit is dropped, not kept growing.
        const QByteArray noise(TransferProgressReader::lineLimit + 10, 'x');
        QVERIFY(!reader.feed(noise));
        // The leading \r ends the fragment left after the dropped noise, so the progress line that
        // follows parses on its own.
        QVERIFY(reader.feed("\rCompleted 4.0 KiB/8.0 KiB with 1 file(s) remaining\r"));
        QCOMPARE(reader.latest()->done, 4096);
    }

    void literalPattern_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << u"report 2024.pdf"_s << u"report 2024.pdf"_s;
        QTest::newRow("wildcards") << u"a*b?[c].txt"_s << u"a[*]b[?][[]c].txt"_s;
        QTest::newRow("scheme look") << u"file://x"_s << u"[f]ile://x"_s;
        QTest::newRow("dash") << u"-rf"_s << u"-rf"_s;
        // The tool joins the pattern to its root as a path; "/y" alone would replace the root.
        QTest::newRow("leading slash") << u"/y"_s << u"[/]y"_s;
    }
    void literalPattern() {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QCOMPARE(S3Transfers::literalPattern(name), pattern);
        // canFilterBelow is expected to be false exactly when the name contains "[", and only the
        // "wildcards" row does.
        QCOMPARE(S3Transfers::canFilterBelow(u"bk/"_s + name + u'/'), !name.contains(u'['));
    }

    void arguments() {
        const QStringList unsafe = unsafePatterns();
        QCOMPARE(S3Transfers::downloadSelection(u"bk"_s, u"logs/"_s,
                                                {{u"a*.txt"_s, u"-b"_s}, {u"2024"_s}, std::nullopt},
                                                u"/tmp/p"_s, {u"2024/../x"_s, u"2024/\u00e9"_s}),
                 (QStringList{u"s3"_s, u"cp"_s, u"s3://bk/logs/"_s, u"/tmp/p"_s, u"--recursive"_s,
                              u"--exclude=*"_s, u"--include=a[*].txt"_s, u"--include=-b"_s,
                              u"--include=2024/*"_s, u"--exclude=2024/\u00e9"_s} +
                  unsafe));
        // Most of a fully listed level: what stays behind is named instead.
        QCOMPARE(S3Transfers::downloadSelection(
                     u"bk"_s, u"logs/"_s,
                     {{u"a"_s, u"b"_s}, {u"2024"_s}, QStringList{u"c?"_s, u"2025/"_s}}, u"/tmp/p"_s,
                     {}),
                 (QStringList{u"s3"_s, u"cp"_s, u"s3://bk/logs/"_s, u"/tmp/p"_s, u"--recursive"_s,
                              u"--exclude=c[?]"_s, u"--exclude=2025/*"_s} +
                  unsafe));
        // A few of it: the chosen ones are named.
        QCOMPARE(S3Transfers::downloadSelection(u"bk"_s, u"logs/"_s,
                                                {{u"a"_s}, {}, QStringList{u"b"_s, u"c/"_s}},
                                                u"/tmp/p"_s, {}),
                 (QStringList{u"s3"_s, u"cp"_s, u"s3://bk/logs/"_s, u"/tmp/p"_s, u"--recursive"_s,
                              u"--exclude=*"_s, u"--include=a"_s} +
                  unsafe));
        // With the last argument false, --no-follow-symlinks is expected before --recursive.
        QCOMPARE(S3Transfers::uploadFolder(u"/home/u/photos"_s, u"bk"_s, u"in/photos/"_s, false),
                 (QStringList{u"s3"_s, u"cp"_s, u"/home/u/photos"_s, u"s3://bk/in/photos/"_s,
                              u"--no-follow-symlinks"_s, u"--recursive"_s}));
        QCOMPARE(S3Transfers::listKeys(u"bk"_s, u"-x/"_s),
                 (QStringList{u"s3api"_s, u"list-objects-v2"_s, u"--bucket"_s, u"bk"_s,
                              u"--prefix=-x/"_s}));
        QCOMPARE(S3Transfers::listKeys(u"bk"_s, u"file://x/"_s).mid(4),
                 (QStringList{u"--cli-input-json"_s, u"{\"Prefix\":\"file://x/\"}"_s}));
    }

    // The patterns every recursive download carries leave out exactly the keys the predicate
    // names, matched as the tool matches them: fnmatch on the root joined to the pattern, where
    // "*" also matches "/".
    void unsafeKeysLeftOut_data() {
        // Dots are safe when they are not a whole segment. A leading slash, an empty segment, a
        // trailing slash, and a segment that is exactly "." or ".." are all unsafe.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("leftOut");
        for (const char* safe : {"a", "a/b", ".hidden", "a/..b", "..a/b", "a...", ".../x"})
            QTest::newRow(safe) << QString::fromUtf8(safe) << false;
        for (const char* unsafe : {"/x", "//x", "a//b", "a/", "a//", ".", "./x", "x/.", "x/./y",
                                   "..", "../x", "x/..", "x/../y"})
            QTest::newRow(unsafe) << QString::fromUtf8(unsafe) << true;
    }
    // Each pattern keeps only the text after "=" and is joined to the root. With flags 0, fnmatch
    // lets "*" cross "/" and match leading dots. The test passes only when the predicate and the
    // patterns agree on every row.
    void unsafeKeysLeftOut() {
        QFETCH(QString, relative);
        QFETCH(bool, leftOut);
        QCOMPARE(S3Transfers::leftOutAsUnsafe(relative), leftOut);
        const QByteArray root = "bk/logs/";
        const QByteArray path = root + relative.toUtf8();
        bool matched = false;
        for (const QString& argument : unsafePatterns()) {
            const QByteArray pattern = root + argument.mid(argument.indexOf(u'=') + 1).toUtf8();
            matched = matched || ::fnmatch(pattern.constData(), path.constData(), 0) == 0;
        }
        QCOMPARE(matched, leftOut);
    }

    // Each empty, "." or ".." segment becomes "object", including the empty first segment of an
    // absolute path and the trailing one after "b/". NUL becomes "_". A long piece is cut to whole
    // characters within 255 bytes: 127×2 = 254.
    void safeRelativePath_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("safe");
        QTest::newRow("safe") << u"a/b c/ü.txt"_s << u"a/b c/ü.txt"_s;
        QTest::newRow("up") << u"../../etc/x"_s << u"object/object/etc/x"_s;
        QTest::newRow("empty pieces") << u"a//b/"_s << u"a/object/b/object"_s;
        QTest::newRow("dot") << u"./a"_s << u"object/a"_s;
        QTest::newRow("absolute") << u"/etc/x"_s << u"object/etc/x"_s;
        QTest::newRow("NUL") << u"a\0b"_s << u"a_b"_s;
        QTest::newRow("long piece") << QString(300, u'é') + u"/x"_s << QString(127, u'é') + u"/x"_s;
    }
    // Applying the function to its own result must change nothing.
    void safeRelativePath() {
        QFETCH(QString, relative);
        QFETCH(QString, safe);
        QCOMPARE(S3Path::safeRelativePath(relative), safe);
        QCOMPARE(S3Path::safeRelativePath(safe), safe);
    }

    // The number goes before the last extension, so "a.tar.gz" becomes "a.tar (2).gz". A name's
    // leading dot is not an extension, so ".env" becomes ".env (2)". Numbering starts at 2 and
    // moves past every taken name: with (2) taken, "a.tar (3).gz" follows.
    void keepBothName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << u"a.txt"_s << QStringList{} << u"a.txt"_s;
        QTest::newRow("second") << u"a.txt"_s << QStringList{u"a.txt"_s} << u"a (2).txt"_s;
        QTest::newRow("third") << u"a.tar.gz"_s << QStringList{u"a.tar.gz"_s, u"a.tar (2).gz"_s}
                               << u"a.tar (3).gz"_s;
        QTest::newRow("no extension") << u"photos"_s << QStringList{u"photos"_s} << u"photos (2)"_s;
        QTest::newRow("hidden") << u".env"_s << QStringList{u".env"_s} << u".env (2)"_s;
    }
    // The predicate reports a name as taken when the set holds it, standing in for a check of
    // existing files.
    void keepBothName() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        const QSet<QString> set(taken.cbegin(), taken.cend());
        QCOMPARE(S3Path::keepBothName(name, [&set](const QString& n) { return set.contains(n); }),
                 expected);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include is needed for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestS3Transfers)
#include "tst_s3transfers.moc"
