// A bucket window's own region and its share links, over the fake aws tool.
#include "core/Error.h"
#include "models/BucketBrowser.h"
#include "services/S3BucketLocation.h"
#include "services/S3ShareLink.h"
#include "support/AwaitTask.h"
#include "support/EnvironmentGuard.h"
#include "support/FakeAws.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The fake tool's answer keys: a call's command group and operation joined by a hyphen. Each key
// pairs with the operation that callsOf looks up, such as this one with "get-bucket-location".
const QString locationName = u"s3api-get-bucket-location"_s;
const QString presignName = u"s3-presign"_s;
const QString listName = u"s3api-list-objects-v2"_s;
// The trailing newline is part of the answer on purpose. Tests expect the parsed link to equal the
// trimmed text, so the parser must drop it.
const QByteArray signedLink =
    "https://bk.s3.eu-central-1.amazonaws.com/a.txt?X-Amz-Signature=abc\n";

// The value after option in a call, or a null text.
QString valueOf(const QStringList& call, const QString& option) {
    // Only the first occurrence of the option counts. An option that is the last argument yields a
    // null text: for {"s3", "presign", "--profile"}, at is 2 and 3 < 3 fails.
    const qsizetype at = call.indexOf(option);
    return at >= 0 && at + 1 < call.size() ? call[at + 1] : QString();
}

// The fake tool and a browser for bucket "bk" of profile dev in us-east-1, the panel's region.
struct Fixture {
    // Answers each operation as told and records every call it receives, in order.
    FakeAws aws;
    // Its path is handed to the browser. It is declared before browser, so it is destroyed after
    // it.
    QTemporaryDir temp;
    std::unique_ptr<BucketBrowser> browser;

    Fixture() {
        // The same context is passed for both of the client's arguments. The fake executable
        // replaces the real tool.
        const AWSContext context{Runner{FakeAws::executable(), {}}, u"dev"_s, u"us-east-1"_s};
        browser = std::make_unique<BucketBrowser>(BucketTarget{u"bk"_s, u"dev"_s, u"us-east-1"_s},
                                                  S3Client{context, context}, nullptr, temp.path());
        // Links made through the fixture report no session end, unless a test installs its own
        // lookup as linkEndsWithTheSession does.
        browser->setSessionEnd([](const QString&) { return std::nullopt; });
    }
    ~Fixture() {
        // The browser is dropped before the drain, so runs it left under way finish while the fake
        // tool and the temporary directory still exist.
        browser.reset();
        test::drainRuns();
    }
    // Filters on the second argument, the operation. The first argument is the command group, s3
    // or s3api. The size check keeps a one-word call from being indexed past its end.
    [[nodiscard]] QList<QStringList> callsOf(const QString& operation) const {
        QList<QStringList> out;
        for (const QStringList& call : aws.calls())
            if (call.size() > 1 && call[1] == operation)
                out << call;
        return out;
    }
    // Reads the region and waits for the run to end.
    void readRegion() {
        browser->readRegion();
        // Seeing the call only means the run started. The drain and the event pass then deliver
        // its result to the browser before the caller checks the region.
        QTRY_VERIFY_WITH_TIMEOUT(!callsOf(u"get-bucket-location"_s).isEmpty(), 20000);
        test::drainRuns();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] BucketBrowser::ShareLink share(const QString& key, int seconds) const {
        browser->makeShareLink(key, seconds);
        // The wait sits in a lambda because a failing QTRY_VERIFY returns without a value. That
        // cannot happen directly in a function that returns ShareLink.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                browser->shareLink().kind != BucketBrowser::ShareLink::Kind::making, 20000);
        }();
        return browser->shareLink();
    }
};

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies its rows, which QFETCH
// reads one row at a time.
class TestBucketShare final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What get-bucket-location answers, and the region the window takes from it.
    void locationAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("region"); // null: none (not a region name)
        // Both a JSON null and an empty string mean us-east-1. "EU" maps to eu-west-1, and only
        // lower-case, single-word region names pass through unchanged.
        QTest::newRow("null is us-east-1")
            << QByteArray("{\"LocationConstraint\": null}") << u"us-east-1"_s;
        QTest::newRow("empty is us-east-1")
            << QByteArray("{\"LocationConstraint\": \"\"}") << u"us-east-1"_s;
        QTest::newRow("EU is eu-west-1")
            << QByteArray("{\"LocationConstraint\": \"EU\"}") << u"eu-west-1"_s;
        QTest::newRow("named") << QByteArray("{\"LocationConstraint\": \"ap-southeast-4\"}")
                               << u"ap-southeast-4"_s;
        // A value shaped like an option, one with spaces, or one in upper case must come back as
        // no region rather than being passed on.
        QTest::newRow("option") << QByteArray("{\"LocationConstraint\": \"--endpoint-url=x\"}")
                                << QString();
        QTest::newRow("two words")
            << QByteArray("{\"LocationConstraint\": \"eu-west-1 --debug\"}") << QString();
        QTest::newRow("upper case")
            << QByteArray("{\"LocationConstraint\": \"EU-WEST-1\"}") << QString();
    }
    void locationAnswers() {
        QFETCH(const QByteArray, json);
        QFETCH(const QString, region);
        // A region of none must give nullopt, not an empty text. value_or alone cannot tell the
        // two apart, hence the second comparison.
        const std::optional<QString> parsed = S3BucketLocation::parse(json);
        QCOMPARE(parsed.value_or(QString()), region);
        QCOMPARE(parsed.has_value(), !region.isNull());
    }

    // Answers that are not an object holding a null or string constraint must throw Error, unlike
    // a string that is merely not a region, which gives nullopt.
    void locationOfAnotherShapeThrows_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("<Error>AccessDenied</Error>");
        QTest::newRow("number") << QByteArray("{\"LocationConstraint\": 5}");
        QTest::newRow("list") << QByteArray("[]");
    }
    void locationOfAnotherShapeThrows() {
        QFETCH(const QByteArray, json);
        // The result is discarded; only the throw is checked.
        QVERIFY_THROWS_EXCEPTION(Error, (void)S3BucketLocation::parse(json));
    }

    // Only one web address on one line is taken for a link.
    void linkOutput_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("url"); // null: refused
        // A link followed by a newline is accepted and returned trimmed.
        QTest::newRow("link") << signedLink << QString::fromUtf8(signedLink.trimmed());
        // A plain http address is accepted as well as https.
        QTest::newRow("http") << QByteArray("http://127.0.0.1:4568/bk/a?X=1")
                              << u"http://127.0.0.1:4568/bk/a?X=1"_s;
        // The refused cases: no output, two addresses, a non-web scheme, text around the address,
        // and terminal control bytes after it.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("two lines") << QByteArray("https://a/b\nhttps://c/d\n") << QString();
        QTest::newRow("script") << QByteArray("javascript:alert(1)") << QString();
        QTest::newRow("a message") << QByteArray("Note: something https://x") << QString();
        QTest::newRow("control") << QByteArray("https://a/b\x1b[2J") << QString();
    }
    void linkOutput() {
        QFETCH(const QByteArray, output);
        QFETCH(const QString, url);
        // A null expected url selects the throwing check; any other value must be returned
        // exactly.
        if (url.isNull())
            QVERIFY_THROWS_EXCEPTION(Error, (void)S3ShareLink::parse(output));
        else
            QCOMPARE(S3ShareLink::parse(output), url);
    }

    // Whatever the key holds, it reaches the tool inside one s3:// argument, with the lifetime.
    void keyReachesTheToolWhole_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("seconds");
        QTest::newRow("space, # and ?") << u"dir/a b#c?d=1&e.txt"_s << 3600;
        QTest::newRow("unicode") << u"ünï cödé/日本語 ß.txt"_s << 86400;
        QTest::newRow("option") << u"--debug"_s << 604800;
        QTest::newRow("param file") << u"file:///etc/passwd"_s << 3600;
        QTest::newRow("quotes") << u"a \"b\" 'c' $(x) `y`"_s << 3600;
    }
    void keyReachesTheToolWhole() {
        QFETCH(const QString, key);
        QFETCH(const int, seconds);
        Fixture f;
        // The answer must be set before the link is asked for.
        f.aws.answer(presignName, signedLink);
        const BucketBrowser::ShareLink made = f.share(key, seconds);
        QCOMPARE(made.kind, BucketBrowser::ShareLink::Kind::ready);
        QCOMPARE(made.key, key);
        QCOMPARE(made.url, QString::fromUtf8(signedLink.trimmed()));
        const QList<QStringList> calls = f.callsOf(u"presign"_s);
        // One presign call per request, with no retry or split call.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].mid(0, 5), (QStringList{u"s3"_s, u"presign"_s, u"s3://bk/"_s + key,
                                                  u"--expires-in"_s, QString::number(seconds)}));
        // The profile comes from the window's target, wherever it sits among the later arguments.
        QCOMPARE(valueOf(calls[0], u"--profile"_s), u"dev"_s);
    }

    // A link lives as long as asked, unless the sign-in ends first: then it ends with it.
    void linkEndsWithTheSession_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("sessionLeft"); // seconds; -1: no session end known
        QTest::addColumn<bool>("early");
        QTest::newRow("no session") << 604800 << -1 << false;
        // A 3600 s link with a 28800 s session left ends on its own; a 86400 s link with the same
        // session ends early.
        QTest::newRow("session outlives the link") << 3600 << 8 * 3600 << false;
        QTest::newRow("session ends within the day") << 86400 << 8 * 3600 << true;
        QTest::newRow("session ends within the week") << 604800 << 3 * 86400 << true;
    }
    void linkEndsWithTheSession() {
        QFETCH(const int, seconds);
        QFETCH(const int, sessionLeft);
        QFETCH(const bool, early);
        Fixture f;
        f.aws.answer(presignName, signedLink);
        // before and after bracket the request, so the expected end can be checked within a range
        // rather than at one instant.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QDateTime session = before.addSecs(sessionLeft);
        QStringList asked;
        // Records each profile the browser asks about, and answers nothing or the fixed session
        // end.
        f.browser->setSessionEnd([&](const QString& profile) -> std::optional<QDateTime> {
            asked << profile;
            if (sessionLeft < 0)
                return std::nullopt;
            return session;
        });
        const BucketBrowser::ShareLink made = f.share(u"a.txt"_s, seconds);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(made.kind, BucketBrowser::ShareLink::Kind::ready);
        // The lookup runs exactly once per link, with the window's profile.
        QCOMPARE(asked, QStringList{u"dev"_s});
        QCOMPARE(made.endsEarly, early);
        if (early) {
            // An early end is exactly the session's end, not the asked lifetime.
            QCOMPARE(made.endsAt, session);
        } else {
            // Otherwise the end is the request time plus the lifetime. For 3600 it must lie
            // between before plus one hour and after plus one hour.
            QVERIFY(made.endsAt >= before.addSecs(seconds));
            QVERIFY(made.endsAt <= after.addSecs(seconds));
        }
    }

    // The session end comes from the tool's config and token cache for the window's profile:
    // a profile of an IAM Identity Center session has one, a profile with keys has none, and so
    // has a session whose cache holds no end.
    void sessionEndOfTheProfile_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QByteArray>("cache"); // the session's cache file; empty: none
        QTest::addColumn<QString>("end");      // ISO 8601; empty: none
        QTest::newRow("sso profile") << u"corp-dev"_s
                                     << QByteArray("{\"accessToken\":\"t\",\"expiresAt\":"
                                                   "\"2026-12-18T09:00:00Z\"}")
                                     << u"2026-12-18T09:00:00Z"_s;
        // The keys profile has no sso_session, so even a cache file holding an expiry gives no
        // end.
        QTest::newRow("keys profile")
            << u"keys"_s << QByteArray("{\"expiresAt\":\"2026-12-18T09:00:00Z\"}") << QString();
        // An empty cache row writes no token file at all.
        QTest::newRow("signed out") << u"corp-dev"_s << QByteArray() << QString();
        // A cache file without expiresAt gives no end.
        QTest::newRow("no end in cache")
            << u"corp-dev"_s << QByteArray("{\"accessToken\":\"t\"}") << QString();
    }
    void sessionEndOfTheProfile() {
        QFETCH(const QString, profile);
        QFETCH(const QByteArray, cache);
        QFETCH(const QString, end);
        const EnvironmentGuard home("HOME");
        const EnvironmentGuard config("AWS_CONFIG_FILE");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // HOME and AWS_CONFIG_FILE point into the temporary directory, so the lookup is given only
        // the files written below.
        qputenv("HOME", dir.path().toLocal8Bit());
        const QString configPath = dir.filePath(u"config"_s);
        qputenv("AWS_CONFIG_FILE", configPath.toLocal8Bit());
        QFile file(configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // corp-dev links to the sso-session named corp; keys carries only a region and no session.
        file.write("[profile corp-dev]\nsso_session = corp\nsso_account_id = 1\n"
                   "sso_role_name = Dev\n\n[sso-session corp]\nsso_start_url = "
                   "https://my-sso.awsapps.com/start\nsso_region = eu-west-1\n\n"
                   "[profile keys]\nregion = eu-west-1\n");
        file.close();
        // The cache directory exists in every row, so "signed out" covers a missing token file,
        // not a missing directory.
        QVERIFY(QDir().mkpath(dir.filePath(u".aws/sso/cache"_s)));
        if (!cache.isEmpty()) {
            // sha1("corp")
            QFile token(
                dir.filePath(u".aws/sso/cache/ee0bfd2552fbd840c02cc48b6e823320543c450f.json"_s));
            QVERIFY(token.open(QIODevice::WriteOnly));
            token.write(cache);
        }
        const std::optional<QDateTime> read = BucketBrowser::ssoSessionEnd(profile);
        // An empty expected end means no value; otherwise the parsed time must equal the ISO text.
        QCOMPARE(read.has_value(), !end.isEmpty());
        if (read)
            QCOMPARE(*read, QDateTime::fromString(end, Qt::ISODate));
    }

    // The tool's own words when it cannot make the link; nothing that is not a link is kept.
    void failedLinkSaysWhy() {
        Fixture f;
        // A failing answer carrying the tool's message, with no output.
        f.aws.answer(presignName, {}, 255, "Unable to locate credentials.");
        BucketBrowser::ShareLink made = f.share(u"a.txt"_s, 3600);
        QCOMPARE(made.kind, BucketBrowser::ShareLink::Kind::failed);
        QVERIFY2(made.message.contains(u"Unable to locate credentials"_s),
                 qPrintable(made.message));
        // A failed link keeps no url.
        QVERIFY(made.url.isEmpty());

        // A successful run whose output is not a link also fails. Its message is a fixed text
        // rather than the tool's output.
        f.aws.answer(presignName, "Could not connect\n");
        made = f.share(u"a.txt"_s, 3600);
        QCOMPARE(made.kind, BucketBrowser::ShareLink::Kind::failed);
        QCOMPARE(made.message, u"The aws tool did not print a link."_s);
    }

    // Once the bucket's region is known, every kind of run of the window names it: listing,
    // preview, transfers, deletes, new folder, share links. Asked once, recorded nowhere.
    void runsUseTheBucketsRegion() {
        Fixture f;
        // Every operation the window will run gets an answer, so no run stalls or fails before its
        // arguments are recorded.
        f.aws.answer(locationName, "{\"LocationConstraint\": \"eu-central-1\"}");
        f.aws.answer(listName, "{\"Contents\":[{\"Key\":\"a.txt\",\"Size\":3,\"LastModified\":"
                               "\"2024-01-02T03:04:05Z\"}]}");
        f.aws.answer(presignName, signedLink);
        f.aws.answer(u"s3api-get-object"_s, "{}");
        f.aws.answer(u"s3api-put-object"_s, "{}");
        f.aws.answer(u"s3api-delete-objects"_s, "{}");
        f.aws.answer(u"s3-cp"_s, "");
        // Counts regionChanged emissions from here on.
        QSignalSpy changed(f.browser.get(), &BucketBrowser::regionChanged);
        // Before the read, the region is the one from the window's target.
        QCOMPARE(f.browser->region(), u"us-east-1"_s);
        f.readRegion();
        QCOMPARE(f.browser->region(), u"eu-central-1"_s);
        QCOMPARE(changed.size(), 1);
        // A second read makes no new call; the call count below stays at one.
        f.browser->readRegion(); // once per window
        QCOMPARE(f.callsOf(u"get-bucket-location"_s).size(), 1);
        QCOMPARE(valueOf(f.callsOf(u"get-bucket-location"_s)[0], u"--bucket"_s), u"bk"_s);

        f.browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->phase().isLoaded(), 20000);
        f.browser->setSelection(u"a.txt"_s);
        f.browser->previewSelection(true);
        QTRY_VERIFY_WITH_TIMEOUT(!f.callsOf(u"get-object"_s).isEmpty(), 20000);
        f.browser->createFolder(u"new"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!f.callsOf(u"put-object"_s).isEmpty(), 20000);
        // Downloads land here instead of in the browser's own directory.
        QTemporaryDir downloads;
        // The new folder reloads the level.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.browser->phase().isLoaded() && f.browser->entries().find(u"a.txt"_s), 20000);
        const S3Entry* row = f.browser->entries().find(u"a.txt"_s);
        QVERIFY(row && row->object());
        f.browser->transfers().downloadFile(*row->object(), downloads.filePath(u"a.txt"_s));
        // Waits until the download ends, so its call is recorded before the delete starts.
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->transfers().activeCount() == 0, 20000);
        f.browser->transfers().remove(u"a.txt"_s, {u"a.txt"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!f.callsOf(u"delete-objects"_s).isEmpty(), 20000);
        (void)f.share(u"a.txt"_s, 3600);
        // Drains so that every run, the share link included, has reached the fake tool before the
        // calls are inspected.
        test::drainRuns();

        QStringList operations;
        // The location call itself is exempt from the region check, since it runs before the
        // region is known.
        for (const QStringList& call : f.aws.calls()) {
            operations << call.mid(0, 2).join(u' ');
            if (call[1] != u"get-bucket-location"_s)
                QCOMPARE(valueOf(call, u"--region"_s), u"eu-central-1"_s);
        }
        for (const QString& operation :
             {u"s3api list-objects-v2"_s, u"s3api get-object"_s, u"s3api put-object"_s,
              u"s3api delete-objects"_s, u"s3 presign"_s})
            QVERIFY2(operations.contains(operation), qPrintable(operations.join(u", ")));
        // The download may run as s3 cp or as a second get-object after the preview's; either is
        // accepted.
        QVERIFY2(operations.contains(u"s3 cp"_s) || operations.count(u"s3api get-object"_s) > 1,
                 qPrintable(operations.join(u", ")));
    }

    // A refused call, or an answer that names no region, leaves the window's region in place
    // and the window working.
    void unknownRegionKeepsThePanels_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("exitCode");
        // A refused call: no output and a nonzero exit, with the tool's message added below.
        QTest::newRow("access denied") << QByteArray() << 254;
        // A constraint with spaces and an option must be treated as no region.
        QTest::newRow("hostile name")
            << QByteArray("{\"LocationConstraint\": \"x --endpoint-url http://evil\"}") << 0;
        QTest::newRow("not json") << QByteArray("oops") << 0;
    }
    void unknownRegionKeepsThePanels() {
        QFETCH(const QByteArray, json);
        QFETCH(const int, exitCode);
        Fixture f;
        // The tool's message is given only for the failing row.
        f.aws.answer(locationName, json, exitCode,
                     exitCode ? "An error occurred (AccessDenied) when calling the "
                                "GetBucketLocation operation: Access Denied"
                              : QByteArray());
        f.aws.answer(listName, "{\"Contents\":[]}");
        QSignalSpy changed(f.browser.get(), &BucketBrowser::regionChanged);
        // An info message naming the bucket and the kept region is expected. Qt Test also fails
        // the test if no such message appears.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(u"^Bucket bk: .*us-east-1"_s));
        f.readRegion();
        // No emission and no change: the target's region stays.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(f.browser->region(), u"us-east-1"_s);
        f.browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->phase().isLoaded(), 20000);
        // The listing after the failed read still names us-east-1.
        QCOMPARE(valueOf(f.callsOf(u"list-objects-v2"_s).constLast(), u"--region"_s),
                 u"us-east-1"_s);
    }

    // Closing the window stops a region read and a link under way: neither lands afterwards.
    void closeStopsBoth() {
        Fixture f;
        f.aws.answer(locationName, "{\"LocationConstraint\": \"eu-west-2\"}", 0, {}, 2);
        f.aws.answer(presignName, signedLink, 0, {}, 2);
        f.browser->readRegion();
        f.browser->makeShareLink(u"a.txt"_s, 3600);
        // Waits until both calls have reached the tool, so both are under way when the window
        // closes.
        QTRY_VERIFY_WITH_TIMEOUT(f.aws.calls().size() == 2, 20000);
        f.browser->close();
        // Draining and processing events gives any late result every chance to land before the
        // checks.
        test::drainRuns();
        QCoreApplication::processEvents();
        // The answer named eu-west-2, yet the region is unchanged, and the link stays in its
        // making state.
        QCOMPARE(f.browser->region(), u"us-east-1"_s);
        QCOMPARE(f.browser->shareLink().kind, BucketBrowser::ShareLink::Kind::making);
    }
};

// Builds a main with a QCoreApplication, so these tests run without a GUI.
QTEST_GUILESS_MAIN(TestBucketShare)
#include "tst_bucketshare.moc"
