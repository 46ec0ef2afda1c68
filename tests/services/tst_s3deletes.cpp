// The delete batches' documents and answers, without running anything.
#include "services/S3Deletes.h"
#include "services/S3Transfers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

// Every slot calls static functions of S3Deletes or S3Transfers only; none starts a process.
class TestS3Deletes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every key comes back from the document as it went in, and the document is ASCII.
    void documentKeepsKeys_data() {
        // The rows cover JSON escaping, markup, a leading dash, a scheme, non-ASCII text, a code
        // point outside the BMP, control characters, and a key made only of slashes.
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << u"logs/a.txt"_s;
        QTest::newRow("quotes and backslash") << u"a\"b\\c"_s;
        QTest::newRow("markup and ampersand") << u"<b>x</b>&amp;.csv"_s;
        QTest::newRow("leading dash") << u"-rf"_s;
        QTest::newRow("file scheme") << u"file:///etc/passwd"_s;
        QTest::newRow("non-ASCII") << u"ünï cödé/日本語 ß.txt"_s;
        QTest::newRow("outside the BMP") << u"emoji/\U0001F600.png"_s;
        QTest::newRow("control characters") << u"tab\there\nnewline"_s;
        QTest::newRow("slashes only") << u"//"_s;
    }
    void documentKeepsKeys() {
        QFETCH(const QString, key);
        const QByteArray document = S3Deletes::batchDocument(u"bk"_s, {key, u"other"_s});
        for (const char c : document)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, document.constData());
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(document, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object[u"Bucket"_s].toString(), u"bk"_s);
        QCOMPARE(object[u"Delete"_s][u"Quiet"_s].toBool(), true);
        const QJsonArray objects = object[u"Delete"_s][u"Objects"_s].toArray();
        QCOMPARE(objects.size(), 2);
        QCOMPARE(objects.at(0)[u"Key"_s].toString(), key);
    }

    // Batches hold at most 1000 keys, so 2500 keys split as 1000, 1000 and 500. Zero keys give no
    // batch at all, not one empty batch.
    void batches_data() {
        QTest::addColumn<int>("keys");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{1};
        QTest::newRow("exactly one batch") << 1000 << QList<int>{1000};
        QTest::newRow("one more") << 1001 << QList<int>{1000, 1};
        QTest::newRow("2,500") << 2500 << QList<int>{1000, 1000, 500};
    }
    // Comparing the concatenation with the input checks that no key is lost, repeated or reordered
    // across batches.
    void batches() {
        QFETCH(const int, keys);
        QFETCH(const QList<int>, sizes);
        QStringList all;
        for (int i = 0; i < keys; ++i)
            all << QString::number(i);
        const QList<QStringList> batches = S3Deletes::batches(all);
        QList<int> got;
        QStringList joined;
        for (const QStringList& batch : batches) {
            got << int(batch.size());
            joined += batch;
        }
        QCOMPARE(got, sizes);
        QCOMPARE(joined, all);
    }

    void arguments() {
        QCOMPARE(S3Deletes::batchArguments(u"/tmp/x/delete.json"_s),
                 (QStringList{u"s3api"_s, u"delete-objects"_s, u"--cli-input-json"_s,
                              u"file:///tmp/x/delete.json"_s}));
        // The listing follows every page in one run, and a prefix the tool would read as a
        // file travels inside JSON.
        QCOMPARE(S3Transfers::listKeys(u"bk"_s, u"-logs/"_s),
                 (QStringList{u"s3api"_s, u"list-objects-v2"_s, u"--bucket"_s, u"bk"_s,
                              u"--prefix=-logs/"_s}));
        const QStringList json = S3Transfers::listKeys(u"bk"_s, u"https://x/"_s);
        // Indices 4 and 5 follow the four fixed arguments s3api, list-objects-v2, --bucket and the
        // bucket.
        QCOMPARE(json.at(4), u"--cli-input-json"_s);
        QCOMPARE(json.at(5), u"{\"Prefix\":\"https://x/\"}"_s);
    }

    // An empty answer, a blank line and "{}" all mean nothing was refused, as does a Deleted list
    // with empty Errors. Each error is described as "Key (Code: Message)", with ": Message" left
    // out when the message is empty. The key text stays raw, as in "b<i>".
    void failures_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("described");
        QTest::newRow("quiet and all deleted") << QByteArray() << QStringList{};
        QTest::newRow("blank") << QByteArray("\n") << QStringList{};
        QTest::newRow("empty object") << QByteArray("{}") << QStringList{};
        QTest::newRow("two refused")
            << QByteArray("{\"Errors\":[{\"Key\":\"a\",\"Code\":\"AccessDenied\",\"Message\":"
                          "\"Access Denied\"},{\"Key\":\"b<i>\",\"Code\":\"InternalError\","
                          "\"Message\":\"\"}]}")
            << QStringList{u"a (AccessDenied: Access Denied)"_s, u"b<i> (InternalError)"_s};
        QTest::newRow("deleted listed too")
            << QByteArray("{\"Deleted\":[{\"Key\":\"x\"}],\"Errors\":[]}") << QStringList{};
    }
    void failures() {
        QFETCH(const QByteArray, answer);
        QFETCH(const QStringList, described);
        QStringList got;
        for (const S3Deletes::Failure& failure : S3Deletes::failures(answer))
            got << S3Deletes::describe(failure);
        QCOMPARE(got, described);
    }

    // A non-string Key and text that is not JSON both throw DecodingError. An empty answer, by
    // contrast, yields no failures.
    void malformedAnswer() {
        QVERIFY_THROWS_EXCEPTION(DecodingError, S3Deletes::failures("{\"Errors\":[{\"Key\":1}]}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, S3Deletes::failures("not json"));
    }
};

QTEST_GUILESS_MAIN(TestS3Deletes)
#include "tst_s3deletes.moc"
