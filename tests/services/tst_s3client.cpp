// The S3 listing and download client, the rows of a level and their order.
#include "core/Error.h"
#include "services/ProviderHarness.h"
#include "services/S3Client.h"
#include "support/AwaitTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/locid.h>

using namespace Qt::StringLiterals;
using test::withAccount;

// Registers std::optional<QString> as a metatype so QTest columns and QFETCH can carry it. The
// token column needs it to tell a missing token (nullopt) from a token that is present but empty.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every call uses the same timestamp and std::nullopt for the last field, so two rows built from
// the same key and size compare equal. entriesStable relies on this when it checks a row's object
// against object("p/B"). Size defaults to 1.
S3Object object(const QString& key, std::int64_t size = 1) {
    return S3Object{key, size, u"2024-01-02T03:04:05+00:00"_s, std::nullopt};
}

// Prefixes each row's name with "D:" or "F:", so one list comparison checks both the kind and the
// order of the rows. For example, folder "a/b/" listed under prefix "a/" becomes "D:b".
QStringList names(const QList<S3Entry>& rows) {
    QStringList out;
    for (const S3Entry& row : rows)
        out << (row.isFolder() ? u"D:"_s : u"F:"_s) + row.name;
    return out;
}

// Uses full keys rather than display names, so a comparison shows exactly which input row landed
// in each position, prefix included.
QStringList keys(const QList<S3Entry>& rows) {
    QStringList out;
    for (const S3Entry& row : rows)
        out << row.key;
    return out;
}

} // namespace

class TestS3Client final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before every other slot. If the ICU default locale cannot be set, the
    // QVERIFY fails the case setup and QTest skips all remaining tests. The entries and filtered
    // expectations depend on this US collation.
    void initTestCase() {
        // The order of names is the file-browser order of an English user.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        QVERIFY(U_SUCCESS(status));
    }

    void isParamFile_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("file") << u"file://logs/x"_s << true;
        QTest::newRow("fileb") << u"fileb://x"_s << true;
        QTest::newRow("http") << u"http://x/"_s << true;
        QTest::newRow("https") << u"https://x/"_s << true;
        QTest::newRow("upper case") << u"FILE://x"_s << false;
        QTest::newRow("scheme not at start") << u"a/file://x"_s << false;
        QTest::newRow("dash") << u"-tmp/"_s << false;
        QTest::newRow("one slash") << u"file:/x"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void isParamFile() {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        QCOMPARE(S3Client::isParamFile(value), expected);
    }

    // The expected texts show the escaping rules: "/" is written bare, not as "\/"; a quote and a
    // backslash get a backslash; a newline becomes \n; non-ASCII characters stay as literal
    // characters.
    void inputJSON_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("json");
        QTest::newRow("slashes kept") << u"file://logs/"_s << u"{\"Prefix\":\"file://logs/\"}"_s;
        QTest::newRow("quote and backslash")
            << u"https://a\"b\\c/"_s << u"{\"Prefix\":\"https://a\\\"b\\\\c/\"}"_s;
        QTest::newRow("control character")
            << u"http://a\nb/"_s << u"{\"Prefix\":\"http://a\\nb/\"}"_s;
        QTest::newRow("non-ASCII as UTF-8")
            << u"http://straße/日本/"_s << u"{\"Prefix\":\"http://straße/日本/\"}"_s;
    }
    // Reading the encoded text back through QJsonDocument checks two things: the output is valid
    // JSON, not just the expected string, and no character changes on the way through.
    void inputJSON() {
        QFETCH(QString, prefix);
        QFETCH(QString, json);
        const QString encoded = S3Client::inputJSON({{u"Prefix"_s, prefix}});
        QCOMPARE(encoded, json);
        // And it reads back as the same value.
        QCOMPARE(QJsonDocument::fromJson(encoded.toUtf8()).object().value(u"Prefix"_s).toString(),
                 prefix);
    }

    void listArguments_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("root") << QString() << std::optional<QString>() << QStringList();
        QTest::newRow("prefix") << u"logs/"_s << std::optional<QString>()
                                << QStringList{u"--prefix=logs/"_s};
        QTest::newRow("dash prefix")
            << u"-tmp/"_s << std::optional<QString>() << QStringList{u"--prefix=-tmp/"_s};
        QTest::newRow("spaces") << u"my files/"_s << std::optional<QString>()
                                << QStringList{u"--prefix=my files/"_s};
        QTest::newRow("https prefix")
            << u"https://x/"_s << std::optional<QString>()
            << QStringList{u"--cli-input-json"_s, u"{\"Prefix\":\"https://x/\"}"_s};
        QTest::newRow("file prefix with token")
            << u"file://logs/"_s << std::optional<QString>(u"T1"_s)
            << QStringList{u"--cli-input-json"_s, u"{\"Prefix\":\"file://logs/\"}"_s,
                           u"--continuation-token=T1"_s};
        QTest::newRow("token") << u"a/"_s << std::optional<QString>(u"-abc=="_s)
                               << QStringList{u"--prefix=a/"_s, u"--continuation-token=-abc=="_s};
        QTest::newRow("empty token counts") << QString() << std::optional<QString>(QString())
                                            << QStringList{u"--continuation-token="_s};
    }
    // Every list call shares this fixed head: the bucket, delimiter "/" and at most 1000 keys.
    // Only the tail varies by row.
    void listArguments() {
        QFETCH(QString, prefix);
        QFETCH(std::optional<QString>, token);
        QFETCH(QStringList, tail);
        const QStringList head{
            u"s3api"_s, u"list-objects-v2"_s, u"--bucket"_s, u"photos"_s, u"--delimiter"_s,
            u"/"_s,     u"--max-keys"_s,      u"1000"_s};
        QCOMPARE(S3Client::listArguments(u"photos"_s, prefix, token), head + tail);
    }

    void getArguments_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << u"a/b.txt"_s
                               << QStringList{u"s3api"_s, u"get-object"_s,    u"--bucket"_s,
                                              u"bk"_s,    u"--key=a/b.txt"_s, u"/tmp/out file"_s};
        QTest::newRow("dash key") << u"-tmp/x"_s
                                  << QStringList{u"s3api"_s, u"get-object"_s,   u"--bucket"_s,
                                                 u"bk"_s,    u"--key=-tmp/x"_s, u"/tmp/out file"_s};
        QTest::newRow("fileb key") << u"fileb://x"_s
                                   << QStringList{u"s3"_s, u"cp"_s, u"s3://bk/fileb://x"_s,
                                                  u"/tmp/out file"_s, u"--only-show-errors"_s};
        QTest::newRow("https key") << u"https://h/y"_s
                                   << QStringList{u"s3"_s, u"cp"_s, u"s3://bk/https://h/y"_s,
                                                  u"/tmp/out file"_s, u"--only-show-errors"_s};
    }
    void getArguments() {
        QFETCH(QString, key);
        QFETCH(QStringList, arguments);
        QCOMPARE(S3Client::getArguments(u"bk"_s, key, u"/tmp/out file"_s), arguments);
    }

    // The folder marker is an empty put-object. A key the tool would read as a file puts both
    // Bucket and Key into --cli-input-json, so --bucket does not appear in that row.
    void putEmptyArguments_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("folder") << u"logs/new/"_s
                                << QStringList{u"s3api"_s, u"put-object"_s, u"--bucket"_s, u"bk"_s,
                                               u"--key=logs/new/"_s};
        QTest::newRow("leading dash stays a value")
            << u"-x/"_s
            << QStringList{u"s3api"_s, u"put-object"_s, u"--bucket"_s, u"bk"_s, u"--key=-x/"_s};
        QTest::newRow("would be read as a file")
            << u"file://etc/"_s
            << QStringList{u"s3api"_s, u"put-object"_s, u"--cli-input-json"_s,
                           u"{\"Bucket\":\"bk\",\"Key\":\"file://etc/\"}"_s};
    }

    void putEmptyArguments() {
        QFETCH(const QString, key);
        QFETCH(const QStringList, arguments);
        QCOMPARE(S3Client::putEmptyArguments(u"bk"_s, key), arguments);
    }

    void folderNameProblem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("plain") << u"reports"_s << QString();
        QTest::newRow("spaces and ampersand") << u"R&D 2026"_s << QString();
        QTest::newRow("empty") << QString() << u"Enter a name for the folder."_s;
        QTest::newRow("slash") << u"a/b"_s << u"A folder name can\u2019t contain \u201c/\u201d."_s;
        QTest::newRow("dot") << u"."_s
                             << u"\u201c.\u201d and \u201c..\u201d can\u2019t be folder names."_s;
        QTest::newRow("dot dot")
            << u".."_s << u"\u201c.\u201d and \u201c..\u201d can\u2019t be folder names."_s;
    }

    // value_or(QString()) turns "no problem" into an empty string, so one column covers both
    // accepted and rejected names.
    void folderNameProblem() {
        QFETCH(const QString, name);
        QFETCH(const QString, problem);
        QCOMPARE(S3Path::folderNameProblem(name).value_or(QString()), problem);
    }

    // A next token is expected only when IsTruncated is true and NextContinuationToken is present.
    // A token with IsTruncated false or absent, or truncation without a token, gives nullopt.
    // Extra fields such as ETag, StorageClass and KeyCount are ignored.
    void listObjects_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("objectKeys");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("empty level")
            << QByteArray("{}") << QStringList() << QStringList() << std::optional<QString>();
        QTest::newRow("truncated")
            << QByteArray(
                   "{\"CommonPrefixes\":[{\"Prefix\":\"a/b/\"}],\"Contents\":[{\"Key\":\"a/x\","
                   "\"Size\":3,\"LastModified\":\"2024-01-01T00:00:00+00:00\",\"ETag\":"
                   "\"\\\"e\\\"\","
                   "\"StorageClass\":\"STANDARD\"}],\"IsTruncated\":true,"
                   "\"NextContinuationToken\":\"tok\",\"KeyCount\":2}")
            << QStringList{u"a/b/"_s} << QStringList{u"a/x"_s} << std::optional<QString>(u"tok"_s);
        QTest::newRow("token without truncation")
            << QByteArray("{\"IsTruncated\":false,\"NextContinuationToken\":\"tok\"}")
            << QStringList() << QStringList() << std::optional<QString>();
        QTest::newRow("token, truncation absent")
            << QByteArray("{\"NextContinuationToken\":\"tok\"}") << QStringList() << QStringList()
            << std::optional<QString>();
        QTest::newRow("truncated without token")
            << QByteArray("{\"IsTruncated\":true}") << QStringList() << QStringList()
            << std::optional<QString>();
    }
    // The fake tool answers the list-objects-v2 call with the row's JSON. After the listing, the
    // test checks the decoded folders, keys and token, that exactly one call was made (the
    // listArguments command wrapped by withAccount), and that account.entries holds exactly one
    // element.
    void listObjects() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, objectKeys);
        QFETCH(std::optional<QString>, token);
        test::Account account;
        account.aws.answer(u"s3api-list-objects-v2"_s, json);
        const S3Client client{account.context(), account.context()};
        const S3Listing listing =
            test::awaitTask(client.listObjects(u"bk"_s, u"a/"_s, std::nullopt));
        QCOMPARE(listing.folders, folders);
        QStringList gotKeys;
        for (const S3Object& o : listing.objects)
            gotKeys << o.key;
        QCOMPARE(gotKeys, objectKeys);
        QCOMPARE(listing.nextToken, token);
        QCOMPARE(account.aws.calls(),
                 QList<QStringList>{withAccount(S3Client::listArguments(u"bk"_s, u"a/"_s, {}))});
        QCOMPARE(account.entries.size(), 1);
    }

    // The LastModified text, with its milliseconds and "Z", is expected back unchanged. The
    // 25000001 size is expected exactly. With no fourth field in the JSON, the object's last
    // member is empty.
    void listObjectsKeepsObjectFields() {
        test::Account account;
        account.aws.answer(u"s3api-list-objects-v2"_s,
                           "{\"Contents\":[{\"Key\":\"k\",\"Size\":25000001,"
                           "\"LastModified\":\"2024-05-06T07:08:09.000Z\"}]}");
        const S3Client client{account.context(), account.context()};
        const S3Listing listing = test::awaitTask(client.listObjects(u"bk"_s, {}, std::nullopt));
        const QList<S3Object> expected{
            S3Object{u"k"_s, 25000001, u"2024-05-06T07:08:09.000Z"_s, {}}};
        QCOMPARE(listing.objects, expected);
    }

    // A non-empty message expects a CLIError whose description equals that text. An empty message
    // expects a DecodingError. That covers exit 0 with no output, a missing Size, a string Size,
    // and a CommonPrefixes entry without Prefix.
    void listObjectsFailures_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("tool error") << QByteArray() << 254 << u"An error occurred (NoSuchBucket)"_s;
        QTest::newRow("empty output") << QByteArray() << 0 << QString();
        QTest::newRow("missing size")
            << QByteArray("{\"Contents\":[{\"Key\":\"k\",\"LastModified\":\"x\"}]}") << 0
            << QString();
        QTest::newRow("size of wrong type")
            << QByteArray("{\"Contents\":[{\"Key\":\"k\",\"Size\":\"1\",\"LastModified\":\"x\"}]}")
            << 0 << QString();
        QTest::newRow("prefix missing")
            << QByteArray("{\"CommonPrefixes\":[{}]}") << 0 << QString();
    }
    // The answer's message carries a trailing newline that the expected description lacks, so the
    // description must come back without it. Reaching the QFAIL means listObjects returned instead
    // of throwing.
    void listObjectsFailures() {
        QFETCH(QByteArray, json);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        test::Account account;
        account.aws.answer(u"s3api-list-objects-v2"_s, json, exitCode,
                           message.toUtf8() + QByteArray("\n"));
        const S3Client client{account.context(), account.context()};
        try {
            (void)test::awaitTask(client.listObjects(u"bk"_s, {}, std::nullopt));
            QFAIL("expected a failure");
        } catch (const CLIError& error) {
            QCOMPARE(error.description(), message);
        } catch (const DecodingError&) {
            QVERIFY(message.isEmpty());
        }
    }

    // "relative names": under "a/", folder "a//" has an empty name shown as "(empty)", and object
    // "a/", which equals the prefix, yields no row. Names sort case-insensitively with digit runs
    // compared by value (file1, File2, file10). Folders come before files. A key outside the
    // prefix keeps its full key as its name. "resume" sorts before "résumé", and "2024-1-9" before
    // "2024-1-10".
    void entries_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("objectKeys");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("relative names")
            << u"a/"_s << QStringList{u"a/b/"_s, u"a//"_s} << QStringList{u"a/"_s, u"a/x.txt"_s}
            << QStringList{u"D:(empty)"_s, u"D:b"_s, u"F:x.txt"_s};
        QTest::newRow("numeric, case-insensitive")
            << QString() << QStringList() << QStringList{u"file10"_s, u"File2"_s, u"file1"_s}
            << QStringList{u"F:file1"_s, u"F:File2"_s, u"F:file10"_s};
        QTest::newRow("folders first")
            << QString() << QStringList{u"zz/"_s, u"b/"_s} << QStringList{u"aaa"_s, u"0"_s}
            << QStringList{u"D:b"_s, u"D:zz"_s, u"F:0"_s, u"F:aaa"_s};
        QTest::newRow("key outside the prefix")
            << u"p/"_s << QStringList() << QStringList{u"q/other"_s} << QStringList{u"F:q/other"_s};
        QTest::newRow("accents after plain, dates by value")
            << QString() << QStringList()
            << QStringList{u"résumé"_s, u"resume"_s, u"2024-1-10"_s, u"2024-1-9"_s}
            << QStringList{u"F:2024-1-9"_s, u"F:2024-1-10"_s, u"F:resume"_s, u"F:résumé"_s};
    }
    // The listing is built from plain strings through object(), so only the keys and folder
    // prefixes vary between rows.
    void entries() {
        QFETCH(QString, prefix);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, objectKeys);
        QFETCH(QStringList, expected);
        S3Listing listing;
        listing.folders = folders;
        for (const QString& key : objectKeys)
            listing.objects << object(key);
        QCOMPARE(names(S3Entry::entries(listing, prefix)), expected);
    }

    // Equal names keep their listing order, within a page and across pages.
    void entriesStable() {
        S3Listing listing;
        listing.objects = {object(u"p/B"_s), object(u"p/b"_s)};
        listing.folders = {u"p/x/"_s, u"p/X/"_s};
        // "p/x/" and "p/X/", and "p/B" and "p/b", compare equal ignoring case, so each pair must
        // keep its input order.
        const QList<S3Entry> one = S3Entry::entries(listing, u"p/"_s);
        QCOMPARE(keys(one), (QStringList{u"p/x/"_s, u"p/X/"_s, u"p/B"_s, u"p/b"_s}));
        // Row 2 is the first file row after the two folders, and it must carry the S3Object it
        // came from.
        QVERIFY(one[2].object());
        QCOMPARE(*one[2].object(), object(u"p/B"_s));

        // The same rows page by page: the later page's equal names go after.
        S3Listing first, second;
        // "X1" (first page) and "x1" (second page) compare equal, so X1 must come first; likewise
        // x10 before X10. Among the folders, "e/" sorts first, then "f/" before "F/" by page
        // order.
        first.objects = {object(u"x10"_s), object(u"X1"_s)};
        second.objects = {object(u"x1"_s), object(u"x2"_s), object(u"X10"_s)};
        first.folders = {u"f/"_s};
        second.folders = {u"F/"_s, u"e/"_s};
        // merged returns a new list, so the calls chain by value; the empty prefix leaves each key
        // as its name.
        const S3EntryList paged = S3EntryList().merged(first, {}).merged(second, {});
        QCOMPARE(keys(paged.toList()), (QStringList{u"e/"_s, u"f/"_s, u"F/"_s, u"X1"_s, u"x1"_s,
                                                    u"x2"_s, u"x10"_s, u"X10"_s}));
        QCOMPARE(paged.folderCount(), 3);
        // Merging page by page gives what sorting the whole listing gives.
        S3Listing whole;
        whole.folders = first.folders + second.folders;
        whole.objects = first.objects + second.objects;
        QCOMPARE(paged.toList(), S3Entry::entries(whole, {}));
        // After the three folders, the files X1 and x1 take indices 3 and 4, so "x2" is found at
        // 5. An unknown key gives -1.
        QCOMPARE(paged.indexOf(u"x2"_s), 5);
        QCOMPARE(paged.indexOf(u"nope"_s), -1);
    }

    // Blank text (spaces only) keeps every row. Matching ignores case and accents in both
    // directions: "cafe" and "CAFÉ" both find Café, cafe-2.txt and CAFÉ.md. "E-2" matches inside a
    // name. "pre" finds nothing because only the names after the prefix are searched.
    void filtered_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank") << u"  "_s
                               << QStringList{u"Café/"_s, u"cafe-2.txt"_s, u"CAFÉ.md"_s, u"tea"_s};
        QTest::newRow("case and accents")
            << u"cafe"_s << QStringList{u"Café/"_s, u"cafe-2.txt"_s, u"CAFÉ.md"_s};
        QTest::newRow("accented needle")
            << u"CAFÉ"_s << QStringList{u"Café/"_s, u"cafe-2.txt"_s, u"CAFÉ.md"_s};
        QTest::newRow("inside a name") << u"E-2"_s << QStringList{u"cafe-2.txt"_s};
        QTest::newRow("no match") << u"coffee"_s << QStringList();
        QTest::newRow("matches names, not prefixes") << u"pre"_s << QStringList();
    }
    // Folders get "/" appended in the output, so the comparison also shows which matches are
    // folders.
    void filtered() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        S3Listing listing;
        listing.folders = {u"pre/Café/"_s};
        listing.objects = {object(u"pre/cafe-2.txt"_s), object(u"pre/CAFÉ.md"_s),
                           object(u"pre/tea"_s)};
        const S3EntryList all = S3EntryList().merged(listing, u"pre/"_s);
        QStringList got;
        for (const S3Entry& row : all.filtered(text))
            got << row.name + (row.isFolder() ? u"/"_s : QString());
        QCOMPARE(got, expected);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The moc include below is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestS3Client)
#include "tst_s3client.moc"
