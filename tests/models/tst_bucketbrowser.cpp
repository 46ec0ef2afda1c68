// The bucket browser model over the fake aws tool: paging, navigation, previews, downloads.
#include "models/BucketBrowser.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/locid.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Tests BucketBrowser against the FakeAws tool, one Fixture per test: canned answers (body, exit
// code, error text, delay) are registered by operation name, the browser is driven through start,
// open, up, back, goTo, selection, preview and delete calls, and its public state is polled with
// the QTRY macros until the runs end. An answer registered under listName plus "+T1" serves the
// listing that carries token T1, as the paging tests rely on. The page helper builds
// list-objects-v2 output. keepBatches swaps in a delete-objects script that copies each delete
// document, and keptBatches reads those copies back in run order. Two shared counters tell
// listings, which reach the history, from previews, which do not.
const QString listName = u"s3api-list-objects-v2"_s;
// Names the get-object answer and the ".body" file whose bytes the tool writes as the downloaded
// object.
const QString getName = u"s3api-get-object"_s;

// One page of list-objects-v2 as the tool prints it.
QByteArray page(const QStringList& folders, const QList<std::pair<QString, qint64>>& objects,
                const QString& token = {}) {
    // Folders become CommonPrefixes entries and objects become Contents entries; each array is
    // added only when non-empty, so page({}, {}) yields just {"IsTruncated":false}.
    QJsonObject json;
    QJsonArray prefixes;
    for (const QString& folder : folders)
        prefixes.append(QJsonObject{{u"Prefix"_s, folder}});
    QJsonArray contents;
    // Every object gets the same LastModified and the STANDARD class;
    // archivedObjectsAreNotPreviewed swaps that word in the output text for other classes.
    for (const auto& [key, size] : objects)
        contents.append(QJsonObject{{u"Key"_s, key},
                                    {u"Size"_s, size},
                                    {u"LastModified"_s, u"2024-01-02T03:04:05+00:00"_s},
                                    {u"StorageClass"_s, u"STANDARD"_s}});
    if (!prefixes.isEmpty())
        json.insert(u"CommonPrefixes"_s, prefixes);
    if (!contents.isEmpty())
        json.insert(u"Contents"_s, contents);
    // IsTruncated follows the token: a page built with "T1" says more pages remain and names T1 as
    // the next token, and a page with no token ends paging.
    json.insert(u"IsTruncated"_s, !token.isEmpty());
    if (!token.isEmpty())
        json.insert(u"NextContinuationToken"_s, token);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// Returns the keys in row order, so a comparison also checks how the browser sorted the rows.
QStringList keys(const S3EntryList& rows) {
    QStringList out;
    for (const S3Entry& row : rows)
        out << row.key;
    return out;
}

// lstat does not follow links, so a link to a directory fails S_ISDIR. The permission bits must be
// exactly 0700 (0755 fails) and the owner must be the effective user.
bool isPrivateDirectory(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_mode & 0777) == 0700 && info.st_uid == ::geteuid();
}

// The fake tool, a browser for bucket "bk" with previews in a temporary directory, and the
// history records of both kinds of context.
struct Fixture {
    // Declared first, so it is built before the browser and destroyed after it.
    FakeAws aws;
    // The parent of the browser's preview directory; the browser is only handed its path.
    QTemporaryDir temp;
    // Shared with the runners: a download may still report after the fixture is gone.
    std::shared_ptr<int> recorded = std::make_shared<int>(0);
    // The shared_ptr is copied into each runner's history callback, so a report that arrives after
    // the Fixture is gone still increments a live int.
    std::shared_ptr<int> unrecorded = std::make_shared<int>(0);
    // Held by pointer so the destructor can end the browser before draining runs.
    std::unique_ptr<BucketBrowser> browser;

    Fixture() {
        // Builds a context whose Runner calls the tool and increments the given counter for each
        // history entry it reports, with profile "dev" and region "eu-west-1".
        const auto context = [](std::shared_ptr<int> count) {
            return AWSContext{
                Runner{FakeAws::executable(), [count](const HistoryEntry&) { ++*count; }}, u"dev"_s,
                u"eu-west-1"_s};
        };
        // The recorded context is the S3Client's aws one, used for listings. The unrecorded one is
        // for previews, which previewLimit checks through the two counts. The preview directory is
        // made under temp.path().
        browser = std::make_unique<BucketBrowser>(BucketTarget{u"bk"_s, u"dev"_s, u"eu-west-1"_s},
                                                  S3Client{context(recorded), context(unrecorded)},
                                                  nullptr, temp.path());
    }
    ~Fixture() {
        // Ending the browser first lets it end its runs; drainRuns then handles their late ends
        // while the counters are still reachable through their shared_ptrs.
        browser.reset();
        test::drainRuns();
    }

    // The answer directory is taken from FAKE_AWS_ANSWERS, the same variable the shell scripts
    // written by these tests read.
    [[nodiscard]] QString answers() const { return qEnvironmentVariable("FAKE_AWS_ANSWERS"); }
    // Writes "<answers>/<name>.body"; QVERIFY returns early from this void helper if the file
    // can't be opened.
    void body(const QString& name, const QByteArray& bytes) const {
        QFile file(answers() + u'/' + name + u".body"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Removes the delay file for the operation, so runs started afterwards are not held back.
    void noDelay(const QString& name) const {
        QFile::remove(answers() + u'/' + name + u".delay"_s);
    }
    [[nodiscard]] int callsOf(const QString& operation) const {
        // Counts calls whose second argument is the operation, so {"s3api","get-object",...}
        // counts for "get-object"; the size check skips calls with fewer than two arguments.
        int count = 0;
        for (const QStringList& call : aws.calls())
            count += call.size() > 1 && call[1] == operation;
        return count;
    }
    // Needs at least one recorded call.
    [[nodiscard]] QStringList lastCall() const { return aws.calls().constLast(); }

    // Starts at the root with one loaded page.
    void startLoaded(const QByteArray& json) {
        // The answer must be in place before start(), because start() runs the root listing.
        aws.answer(listName, json);
        browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(browser->phase().isLoaded(), 20000);
    }
    void waitForPreview() const {
        // Waits for the preview to leave the loading kind, whichever kind it ends in, so callers
        // check the kind themselves.
        QTRY_VERIFY_WITH_TIMEOUT(browser->preview().kind != BucketBrowser::Preview::Kind::loading,
                                 20000);
    }
    // The UUID folders inside the preview directory.
    [[nodiscard]] QStringList previewFolders() const {
        // A preview directory that doesn't exist yields an empty list, which several tests use to
        // mean that no download folder is left.
        return QDir(browser->previewDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// Makes the fake tool keep every delete document it is given, each run taking delay seconds.
void keepBatches(Fixture& f, int delay = 0) {
    // Truncate lets a second call replace the script with a new delay, as deleteInBatches does.
    QFile script(f.answers() + u"/s3api-delete-objects.sh"_s);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("n=$(ls \"$FAKE_AWS_ANSWERS\"/batch-*.json 2>/dev/null | wc -l)\n"
                 "cp \"${4#file://}\" \"$FAKE_AWS_ANSWERS/batch-$((n + 1)).json\"\n"
                 "sleep " +
                 QByteArray::number(delay) + "\n");
}

// The keys of every kept document, in the order of the runs.
QList<QStringList> keptBatches(const Fixture& f) {
    QList<QStringList> batches;
    // Reads batch-1.json, batch-2.json and so on, stopping at the first missing file, so gaps end
    // the list.
    for (int n = 1;; ++n) {
        QFile file(f.answers() + u"/batch-"_s + QString::number(n) + u".json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return batches;
        const QByteArray bytes = file.readAll();
        // The document is plain ASCII, read alike by the tool in any locale.
        for (const char c : bytes)
            if (static_cast<unsigned char>(c) >= 0x80)
                return {};
        const QJsonObject document = QJsonDocument::fromJson(bytes).object();
        QStringList keys;
        for (const QJsonValue& object : document[u"Delete"_s][u"Objects"_s].toArray())
            keys << object[u"Key"_s].toString();
        // A wrong bucket or a Quiet flag that isn't true also empties the result, which then fails
        // the callers' size checks.
        if (document[u"Bucket"_s].toString() != u"bk"_s ||
            !document[u"Delete"_s][u"Quiet"_s].toBool())
            return {};
        batches << keys;
    }
}

} // namespace

// Each private slot is one test function, and each _data slot supplies the rows for the slot of
// the same name without the suffix.
class TestBucketBrowser final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        UErrorCode status = U_ZERO_ERROR;
        // Sets the ICU default locale to US, so the locale-dependent order and matching checked by
        // paging and filter come out the same on any machine.
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        QVERIFY(U_SUCCESS(status));
    }

    void initialState() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        QCOMPARE(b.prefix(), QString());
        QVERIFY(b.entries().isEmpty());
        QVERIFY(b.phase().isLoading());
        QVERIFY(!b.nextToken());
        QVERIFY(!b.loadingMore());
        QVERIFY(b.backStack().isEmpty());
        QCOMPARE(b.preview(), BucketBrowser::Preview::none());
        QVERIFY(b.transfers().rows().isEmpty());
        // The constructor alone starts no run.
        QVERIFY(f.aws.calls().isEmpty()); // nothing loads before start()
        const QString name = QFileInfo(b.previewDirectory()).fileName();
        // The name is the app prefix, the process id and a UUID whose four hyphens give five
        // groups: 1 + 1 + 5 = 7 parts.
        QCOMPARE(name.split(u'-').size(), 7);
        QVERIFY(name.startsWith(u"Skylet-"_s + QString::number(::getpid()) + u'-'));
        QCOMPARE(QFileInfo(b.previewDirectory()).absolutePath(),
                 QDir(f.temp.path()).absolutePath());
        // The preview directory is created only when a download needs it.
        QVERIFY(!QFileInfo::exists(b.previewDirectory()));
    }

    // Pages come on request and merge into the sorted rows; the token moves on each time.
    void paging() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        // Three pages chained by tokens T1 and T2; only the first is served by start().
        f.aws.answer(listName, page({u"d10/"_s}, {{u"file10"_s, 1}, {u"a"_s, 2}}, u"T1"_s));
        f.aws.answer(listName + u"+T1"_s, page({u"d2/"_s}, {{u"File2"_s, 3}}, u"T2"_s));
        f.aws.answer(listName + u"+T2"_s, page({}, {{u"file1"_s, 4}}));
        b.start();
        QTRY_VERIFY_WITH_TIMEOUT(b.phase().isLoaded(), 20000);
        // Folders come before objects, and "a" before "file10".
        QCOMPARE(keys(b.entries()), (QStringList{u"d10/"_s, u"a"_s, u"file10"_s}));
        QCOMPARE(b.nextToken(), std::optional<QString>(u"T1"_s));
        // A second start() runs nothing: the call count stays at one.
        b.start(); // only once
        QCOMPARE(f.aws.calls().size(), 1);
        // The first page lists one level with the "/" delimiter, up to 1000 keys, using the
        // target's profile and region and JSON output.
        QCOMPARE(f.lastCall(),
                 (QStringList{u"s3api"_s, u"list-objects-v2"_s, u"--bucket"_s, u"bk"_s,
                              u"--delimiter"_s, u"/"_s, u"--max-keys"_s, u"1000"_s, u"--profile"_s,
                              u"dev"_s, u"--region"_s, u"eu-west-1"_s, u"--output"_s, u"json"_s}));

        QSignalSpy phaseChanges(&b, &BucketBrowser::phaseChanged);
        b.loadMore();
        QVERIFY(b.loadingMore());
        // Ignored while the first further page is still loading, so only two listings are made in
        // all.
        b.loadMore(); // one further page at a time
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        QCOMPARE(f.aws.calls().size(), 2);
        QVERIFY(f.lastCall().contains(u"--continuation-token=T1"_s));
        // "d2/" sorts before "d10/": digit runs compare by value, not character by character.
        QCOMPARE(keys(b.entries()),
                 (QStringList{u"d2/"_s, u"d10/"_s, u"a"_s, u"File2"_s, u"file10"_s}));
        QCOMPARE(b.nextToken(), std::optional<QString>(u"T2"_s));

        b.loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        // file1, File2, file10: case is ignored and numbers compare by value.
        QCOMPARE(keys(b.entries()),
                 (QStringList{u"d2/"_s, u"d10/"_s, u"a"_s, u"file1"_s, u"File2"_s, u"file10"_s}));
        QVERIFY(!b.nextToken());
        QCOMPARE(phaseChanges.size(), 0); // further pages leave the phase alone
        // With no token left, loadMore runs nothing and the count stays at three.
        b.loadMore();                     // nothing left
        QCOMPARE(f.aws.calls().size(), 3);
        // All three listings went through the recorded context; none went through the previews
        // one.
        QCOMPARE(*f.recorded, 3);
        QCOMPARE(*f.unrecorded, 0);
    }

    void firstPageFailure() {
        Fixture f;
        // Exit code 254 with this error text; the phase keeps the text without its trailing
        // newline.
        f.aws.answer(listName, {}, 254, "An error occurred (AccessDenied) when calling\n");
        f.browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->phase().isFailed(), 20000);
        QCOMPARE(f.browser->phase(),
                 BucketBrowser::Phase::failed(u"An error occurred (AccessDenied) when calling"_s));
        QVERIFY(f.browser->entries().isEmpty());
        // Retry reloads the level.
        f.aws.answer(listName, page({}, {{u"x"_s, 1}}));
        // refresh() turns the phase to loading before returning, then lists the level again.
        f.browser->refresh();
        QVERIFY(f.browser->phase().isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->phase().isLoaded(), 20000);
        QCOMPARE(keys(f.browser->entries()), QStringList{u"x"_s});
    }

    // A failed further page keeps the rows and the token, and the same action retries it.
    void furtherPageFailure() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({}, {{u"a"_s, 1}}, u"T1"_s));
        // Exit 1 on the further page; its error goes to moreError, and the phase stays loaded.
        f.aws.answer(listName + u"+T1"_s, {}, 1, "throttled\n");
        b.loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        QCOMPARE(b.moreError(), std::optional<QString>(u"throttled"_s));
        QCOMPARE(keys(b.entries()), QStringList{u"a"_s});
        QCOMPARE(b.nextToken(), std::optional<QString>(u"T1"_s));
        QVERIFY(b.phase().isLoaded());

        // The same answer key now succeeds, so calling loadMore again retries with token T1.
        f.aws.answer(listName + u"+T1"_s, page({}, {{u"b"_s, 1}}));
        b.loadMore();
        QVERIFY(!b.moreError()); // cleared when the retry starts
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        QCOMPARE(keys(b.entries()), (QStringList{u"a"_s, u"b"_s}));
        QVERIFY(!b.moreError());
        QVERIFY(!b.nextToken());
    }

    void navigation() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"photos/"_s}, {}));
        // Opening a level pushes the level left, here the root "", onto the back stack.
        b.open(u"photos/2024/"_s);
        QCOMPARE(b.prefix(), u"photos/2024/"_s);
        QCOMPARE(b.backStack(), QStringList{QString()});
        QVERIFY(b.phase().isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(b.phase().isLoaded(), 20000);
        QVERIFY(f.lastCall().contains(u"--prefix=photos/2024/"_s));

        const int calls = int(f.aws.calls().size());
        // Opening the level already shown makes no call and leaves the stack unchanged.
        b.open(u"photos/2024/"_s); // the current level: nothing
        QCOMPARE(f.aws.calls().size(), calls);
        QCOMPARE(b.backStack(), QStringList{QString()});

        // Up goes to the parent "photos/" and pushes the level left, so the stack becomes ["",
        // "photos/2024/"].
        b.up();
        QCOMPARE(b.prefix(), u"photos/"_s);
        QCOMPARE(b.backStack(), (QStringList{QString(), u"photos/2024/"_s}));
        // Back pops the stack into the prefix and pushes nothing, so the stack returns to [""].
        b.back();
        QCOMPARE(b.prefix(), u"photos/2024/"_s);
        QCOMPARE(b.backStack(), QStringList{QString()});
        // Two ups: photos/2024/ to photos/ pushes "photos/2024/", then photos/ to the root pushes
        // "photos/".
        b.up();
        b.up();
        QCOMPARE(b.prefix(), QString());
        QCOMPARE(b.backStack(), (QStringList{QString(), u"photos/2024/"_s, u"photos/"_s}));
        b.up(); // the root has no parent
        QCOMPARE(b.backStack().size(), 3);
        // Three backs pop "photos/", "photos/2024/" and "" in turn, ending at the root with an
        // empty stack.
        b.back();
        b.back();
        b.back();
        QCOMPARE(b.prefix(), QString());
        QVERIFY(b.backStack().isEmpty());
        b.back(); // an empty stack: nothing
        QTRY_VERIFY_WITH_TIMEOUT(b.phase().isLoaded(), 20000);
        // The same root answer served every level, so the final listing shows "photos/" again.
        QCOMPARE(keys(b.entries()), QStringList{u"photos/"_s});
    }

    // Up and Back select the folder the user came from, also when a later page lists it, and
    // leave a selection the user made meanwhile alone.
    void returningSelectsTheFolderLeft_data() {
        // way says how the test returns to "a/"; from is the level opened inside "a/"; selected is
        // the folder expected to be selected afterwards, or empty for none.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("selected");
        QTest::newRow("up") << u"up"_s << u"a/b/"_s << u"a/b/"_s;
        QTest::newRow("back one level") << u"back"_s << u"a/b/"_s << u"a/b/"_s;
        // Back from "a/b/c/" lands on "a/" and selects "a/b/", the child of "a/" on the path to
        // the level left.
        QTest::newRow("back from deeper") << u"back"_s << u"a/b/c/"_s << u"a/b/"_s;
        QTest::newRow("on the second page") << u"up"_s << u"a/z/"_s << u"a/z/"_s;
        // "a/gone/" isn't listed on either page, so nothing is selected.
        QTest::newRow("no longer there") << u"up"_s << u"a/gone/"_s << QString();
    }

    void returningSelectsTheFolderLeft() {
        QFETCH(const QString, way);
        QFETCH(const QString, from);
        QFETCH(const QString, selected);
        Fixture f;
        f.startLoaded(page({u"a/"_s}, {}));
        f.browser->open(u"a/"_s);
        QTRY_VERIFY(f.browser->phase().isLoaded());
        // The level "from" lists as empty.
        f.aws.answer(listName, page({}, {}));
        f.browser->open(from);
        QTRY_VERIFY(f.browser->phase().isLoaded());
        // On return, "a/" lists b/, c/ and x.txt with token T, and the second page adds z/.
        f.aws.answer(listName, page({u"a/b/"_s, u"a/c/"_s}, {{u"a/x.txt"_s, 1}}, u"T"_s));
        f.aws.answer(listName + u"+T"_s, page({u"a/z/"_s}, {}));
        if (way == u"up")
            f.browser->up();
        else
            f.browser->back();
        QTRY_VERIFY(f.browser->phase().isLoaded());
        QCOMPARE(f.browser->prefix(), u"a/"_s);
        // Both pages must be merged before the selection is checked, so the "a/z/" row has had its
        // chance to appear.
        f.browser->loadMore();
        QTRY_VERIFY(!f.browser->loadingMore() && !f.browser->nextToken());
        QCOMPARE(f.browser->selection().value_or(QString()), selected);
    }

    void returningKeepsTheUsersChoice() {
        Fixture f;
        // z/ is listed on the first page here, but on return it comes only with the second page.
        f.startLoaded(page({u"b/"_s, u"z/"_s}, {{u"x.txt"_s, 1}}, u"T"_s));
        f.browser->open(u"z/"_s);
        QTRY_VERIFY(f.browser->phase().isLoaded());
        f.aws.answer(listName, page({u"b/"_s}, {{u"x.txt"_s, 1}}, u"T"_s));
        f.aws.answer(listName + u"+T"_s, page({u"z/"_s}, {}));
        f.browser->up();
        QTRY_VERIFY(f.browser->phase().isLoaded());
        // The user picks b/ before z/ arrives; the later page must not move the selection to z/.
        f.browser->setSelection(u"b/"_s);
        f.browser->loadMore();
        QTRY_VERIFY(!f.browser->loadingMore() && !f.browser->nextToken());
        QCOMPARE(f.browser->selection(), u"b/"_s);
    }

    // A new folder is the zero-byte "name/" object in the level shown, selected once listed;
    // names it cannot take are refused with the reason, before any run.
    void createFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("made") << u"new"_s << QString();
        QTest::newRow("empty") << QString() << u"Enter a name for the folder."_s;
        QTest::newRow("slash") << u"a/b"_s << u"A folder name can\u2019t contain \u201c/\u201d."_s;
        // "old" clashes because "a/old/" is listed in the level shown.
        QTest::newRow("exists") << u"old"_s
                                << u"A folder named \u201cold\u201d already exists here."_s;
    }

    void createFolder() {
        QFETCH(const QString, name);
        QFETCH(const QString, error);
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"a/"_s}, {}));
        b.open(u"a/"_s);
        // The answer for "a/" lists old/ and x.txt; the later answer adds "a/new/" for the listing
        // made after the folder is created.
        f.aws.answer(listName, page({u"a/old/"_s}, {{u"a/x.txt"_s, 1}}));
        QTRY_VERIFY(b.phase().isLoaded());
        f.aws.answer(u"s3api-put-object"_s, "{}");
        f.aws.answer(listName, page({u"a/new/"_s, u"a/old/"_s}, {{u"a/x.txt"_s, 1}}));
        b.createFolder(name);
        if (!error.isEmpty()) {
            QCOMPARE(b.actionError().value_or(QString()), error);
            // A refused name starts no put-object run.
            QCOMPARE(f.callsOf(u"put-object"_s), 0);
            return;
        }
        // The selection moves to the new folder only once the listing made after the put shows it.
        QTRY_COMPARE(b.selection().value_or(QString()), u"a/new/"_s);
        QCOMPARE(f.callsOf(u"put-object"_s), 1);
        QStringList put;
        for (const QStringList& call : f.aws.calls())
            if (call.value(1) == u"put-object"_s)
                put = call;
        QVERIFY(put.contains(u"--key=a/new/"_s));
        // No --body argument, so the object is empty; its key ends in "/".
        QVERIFY(!put.join(u' ').contains(u"--body"_s));
        QVERIFY(!b.actionError());
    }

    void createFolderFailure() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({}, {}));
        f.aws.answer(u"s3api-put-object"_s, {}, 254,
                     "\nAn error occurred (AccessDenied) when calling the PutObject operation: "
                     "Access Denied\n");
        b.createFolder(u"new"_s);
        QTRY_VERIFY(b.actionError());
        // The failure text is the prefix followed by the tool's error output.
        QVERIFY2(b.actionError()->startsWith(u"Couldn\u2019t create the folder: "_s),
                 qPrintable(*b.actionError()));
        QVERIFY(b.actionError()->contains(u"Access Denied"_s));
    }

    void activate() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "hello");
        f.aws.answer(getName, "{}");
        f.startLoaded(page({u"dir/"_s}, {{u"obj.txt"_s, 5}}));
        // A key that isn't a listed row does nothing.
        b.activate(u"missing"_s);
        QCOMPARE(b.prefix(), QString());
        // Activating an object selects it and shows loading at once, without the delay a plain
        // selection waits for.
        b.activate(u"obj.txt"_s);
        QCOMPARE(b.selection(), std::optional<QString>(u"obj.txt"_s));
        QCOMPARE(b.preview(), BucketBrowser::Preview::loading(u"obj.txt"_s));
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        // Activating a folder opens it, pushes the root, and clears both the selection and the
        // preview.
        b.activate(u"dir/"_s);
        QCOMPARE(b.prefix(), u"dir/"_s);
        QCOMPARE(b.backStack(), QStringList{QString()});
        QVERIFY(!b.selection());
        QCOMPARE(b.preview(), BucketBrowser::Preview::none());
    }

    // Leaving a level while its page loads ends that run; only the new level's rows show.
    void latePageDropped() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        // The root listing is held for 30 seconds, so it is still running when the level changes.
        f.aws.answer(listName, page({}, {{u"old"_s, 1}}), 0, {}, 30);
        b.start();
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.calls().size(), 1, 20000);
        // Later runs answer at once with the new level's page.
        f.noDelay(listName);
        f.aws.answer(listName, page({}, {{u"b/new"_s, 1}}));
        b.open(u"b/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(b.phase().isLoaded(), 20000);
        QCOMPARE(keys(b.entries()), QStringList{u"b/new"_s});
        // The held root run is terminated. After it ends, the prefix and rows still belong to
        // "b/".
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.terminations(), 1, 20000);
        QCOMPARE(b.prefix(), u"b/"_s);
        QCOMPARE(keys(b.entries()), QStringList{u"b/new"_s});
    }

    // Moving through rows shows "loading" at once but starts the download only for the row
    // the selection settles on; asking for a preview starts it at once.
    void previewWaitsForTheSelectionToSettle() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "data");
        f.aws.answer(getName, "{}");
        f.startLoaded(page({}, {{u"a.txt"_s, 1}, {u"b.txt"_s, 1}, {u"c.txt"_s, 1}}));
        // Each selection shows loading at once, but no run starts while the selection keeps
        // moving.
        for (const QString& key : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}) {
            b.setSelection(key);
            QCOMPARE(b.preview(), BucketBrowser::Preview::loading(key));
            QVERIFY(!b.previewRunning());
        }
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        QCOMPARE(b.preview().key, u"c.txt"_s);
        // Only the row the selection settled on, c.txt, was downloaded.
        QCOMPARE(f.callsOf(u"get-object"_s), 1);
        QVERIFY(f.lastCall().join(u' ').contains(u"c.txt"_s));

        b.setSelection(u"a.txt"_s);
        // Asking for the preview starts the run before returning, with no wait.
        b.previewSelection(true);
        QVERIFY(b.previewRunning());
        f.waitForPreview();
        QCOMPARE(f.callsOf(u"get-object"_s), 2);
    }

    // Archived objects say what to do and run nothing; Retry could never fetch them.
    void archivedObjectsAreNotPreviewed_data() {
        QTest::addColumn<QString>("storageClass");
        QTest::addColumn<bool>("archived");
        QTest::newRow("GLACIER") << u"GLACIER"_s << true;
        QTest::newRow("DEEP_ARCHIVE") << u"DEEP_ARCHIVE"_s << true;
        QTest::newRow("GLACIER_IR reads at once") << u"GLACIER_IR"_s << false;
        QTest::newRow("STANDARD_IA") << u"STANDARD_IA"_s << false;
    }

    void archivedObjectsAreNotPreviewed() {
        QFETCH(const QString, storageClass);
        QFETCH(const bool, archived);
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "data");
        f.aws.answer(getName, "{}");
        QByteArray json = page({}, {{u"cold.csv"_s, 10}});
        // "STANDARD" appears once in this page, as the only object's class, so the replacement
        // changes just that class.
        json.replace("STANDARD", storageClass.toUtf8());
        f.startLoaded(json);
        b.setSelection(u"cold.csv"_s);
        if (archived) {
            // GLACIER and DEEP_ARCHIVE show the archived kind at once, even when the preview is
            // asked for explicitly.
            QCOMPARE(b.preview(), BucketBrowser::Preview::archived(u"cold.csv"_s));
            b.previewSelection(true);
            QCOMPARE(b.preview(), BucketBrowser::Preview::archived(u"cold.csv"_s));
            // Processes pending events once, so a run that would have started has had its chance;
            // there must still be no get-object call.
            QTest::qWait(0);
            QCOMPARE(f.callsOf(u"get-object"_s), 0);
        } else {
            f.waitForPreview();
            QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        }
    }

    // 25,000,000 bytes preview by themselves, one more byte waits for "Preview Anyway".
    void previewLimit() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "data");
        f.aws.answer(getName, "{}");
        // One object at exactly 25,000,000 bytes and one at 25,000,001, on either side of the size
        // limit.
        f.startLoaded(page({}, {{u"small.bin"_s, 25'000'000}, {u"big.bin"_s, 25'000'001}}));
        b.setSelection(u"small.bin"_s);
        QCOMPARE(b.preview(), BucketBrowser::Preview::loading(u"small.bin"_s));
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        const QString smallFile = b.preview().file;
        // The file is named after the key and holds the "data" body.
        QCOMPARE(QFileInfo(smallFile).fileName(), u"small.bin"_s);
        QFile file(smallFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("data"));
        // Both the preview directory and the per-download folder are 0700 and owned by the user.
        QVERIFY(isPrivateDirectory(b.previewDirectory()));
        QVERIFY(isPrivateDirectory(QFileInfo(smallFile).absolutePath()));
        // 36 characters is the length of a hyphenated UUID: 32 hex digits and 4 hyphens.
        QCOMPARE(QFileInfo(QFileInfo(smallFile).absolutePath()).fileName().size(), 36);
        QCOMPARE(f.callsOf(u"get-object"_s), 1);
        // Of the two runs so far, the listing went to the history and the download did not.
        QCOMPARE(*f.unrecorded, 1); // previews stay out of the history
        QCOMPARE(*f.recorded, 1);   // the listing

        b.setSelection(u"big.bin"_s);
        // Over the limit, the preview says tooLarge with the size and starts no run.
        QCOMPARE(b.preview(), BucketBrowser::Preview::tooLarge(u"big.bin"_s, 25'000'001));
        QCOMPARE(f.callsOf(u"get-object"_s), 1);
        b.previewSelection(true);
        QCOMPARE(b.preview(), BucketBrowser::Preview::loading(u"big.bin"_s));
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        QCOMPARE(f.callsOf(u"get-object"_s), 2);

        // A key previewed before shows at once, without a run.
        b.setSelection(u"small.bin"_s);
        QCOMPARE(b.preview(), BucketBrowser::Preview::ready(u"small.bin"_s, smallFile));
        QCOMPARE(f.callsOf(u"get-object"_s), 2);
        QCOMPARE(f.previewFolders().size(), 2);

        // Refresh forgets what was downloaded: the next preview runs again.
        b.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(b.phase().isLoaded(), 20000);
        b.setSelection(u"small.bin"_s);
        f.waitForPreview();
        QCOMPARE(f.callsOf(u"get-object"_s), 3);
        QVERIFY(b.preview().file != smallFile);
        QVERIFY(QFile::exists(smallFile)); // kept until close()

        // close() removes the whole preview directory.
        b.close();
        QVERIFY(!QFileInfo::exists(b.previewDirectory()));
    }

    void previewFailure() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        // The download fails with exit 255; the preview keeps the error text without its newline.
        f.aws.answer(getName, {}, 255, "An error occurred (NoSuchKey)\n");
        f.startLoaded(page({}, {{u"gone"_s, 1}}));
        b.setSelection(u"gone"_s);
        f.waitForPreview();
        QCOMPARE(b.preview(),
                 BucketBrowser::Preview::failed(u"gone"_s, u"An error occurred (NoSuchKey)"_s));
        // A failed download leaves no folder behind.
        QVERIFY(f.previewFolders().isEmpty());
        // Retry runs again.
        f.aws.answer(getName, "{}");
        b.previewSelection(true);
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
    }

    // A preview the user moved away from is ended; it leaves no folder and no state behind.
    void cancelledPreview_data() {
        // how picks the way the user leaves the running preview: 0 selects a folder, 1 clears the
        // selection, 2 selects another object, and 3 closes the window.
        QTest::addColumn<int>("how");
        QTest::newRow("folder selected") << 0;
        QTest::newRow("selection cleared") << 1;
        QTest::newRow("another object") << 2;
        QTest::newRow("window closed") << 3;
    }
    void cancelledPreview() {
        QFETCH(int, how);
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "x");
        // The download of "one" is held for 30 seconds so it is still running when the user moves
        // away.
        f.aws.answer(getName, "{}", 0, {}, 30);
        f.startLoaded(page({u"dir/"_s}, {{u"one"_s, 1}, {u"two"_s, 1}}));
        QList<BucketBrowser::Preview> seen;
        // Records every preview emitted, to check afterwards that the ended run never surfaced a
        // result.
        connect(&b, &BucketBrowser::previewChanged, &b, [&] { seen << b.preview(); });
        b.setSelection(u"one"_s);
        QTRY_COMPARE_WITH_TIMEOUT(f.callsOf(u"get-object"_s), 1, 20000);
        // The download's folder exists while the run is under way.
        QCOMPARE(f.previewFolders().size(), 1);
        switch (how) {
        case 0:
            b.setSelection(u"dir/"_s);
            break;
        case 1:
            b.setSelection(std::nullopt);
            break;
        case 2:
            // Removes the hold so that the download of "two" can finish.
            f.noDelay(getName);
            b.setSelection(u"two"_s);
            break;
        default:
            b.close();
        }
        // In every case the held run of "one" is terminated.
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.terminations(), 1, 20000);
        if (how == 2) {
            f.waitForPreview();
            QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
            QCOMPARE(b.preview().key, u"two"_s);
            // The folder of "one" goes away and only the folder of "two" stays.
            QTRY_COMPARE_WITH_TIMEOUT(f.previewFolders().size(), 1, 20000);
        } else if (how == 3) {
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(b.previewDirectory()), 20000);
        } else {
            QCOMPARE(b.preview(), BucketBrowser::Preview::none());
            QTRY_VERIFY_WITH_TIMEOUT(f.previewFolders().isEmpty(), 20000);
        }
        test::drainRuns();
        // After draining, no preview for "one" other than loading was ever emitted.
        for (const BucketBrowser::Preview& preview : seen)
            QVERIFY(preview.key != u"one" || preview.kind == BucketBrowser::Preview::Kind::loading);
    }

    // A slow download shows the bytes it has written; Cancel ends the run, removes its folder
    // and leaves a state from which the object previews again.
    void previewProgressAndCancel() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        // A tool that writes a first part of the file, then hangs until the test lets it go.
        QFile script(f.answers() + u'/' + getName + u".sh"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("out=\"\"; previous=\"\"\n"
                     "for a in \"$@\"; do case \"$previous\" in --key=*) out=\"$a\";; esac; "
                     "previous=\"$a\"; done\n"
                     "head -c 1000 /dev/zero > \"$out\"\n"
                     "while [ ! -e \"$FAKE_AWS_ANSWERS/go\" ]; do sleep 0.05; done\n");
        script.close();
        f.startLoaded(page({}, {{u"big.bin"_s, 4000}}));
        QSignalSpy progressed(&b, &BucketBrowser::previewProgressChanged);
        b.setSelection(u"big.bin"_s);
        b.previewSelection(true);
        // Progress starts at zero out of the listed size, 4000, as soon as the run starts.
        QCOMPARE(b.previewProgress(), (BucketBrowser::PreviewProgress{0, 4000}));
        QTRY_COMPARE_WITH_TIMEOUT(b.previewProgress(), (BucketBrowser::PreviewProgress{1000, 4000}),
                                  20000);
        // At least two emissions: the first at 0 and the one that reports 1000.
        QVERIFY(progressed.count() >= 2);
        QCOMPARE(f.previewFolders().size(), 1);

        b.cancelPreview();
        // Cancel sets the cancelled preview before returning; the run ends afterwards.
        QCOMPARE(b.preview(), BucketBrowser::Preview::cancelled(u"big.bin"_s));
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.terminations(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!b.previewRunning(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f.previewFolders().isEmpty(), 20000);
        // The ended run's late end changes nothing.
        QCOMPARE(b.preview(), BucketBrowser::Preview::cancelled(u"big.bin"_s));
        // Cancel with nothing loading is a no-op.
        b.cancelPreview();
        QCOMPARE(b.preview(), BucketBrowser::Preview::cancelled(u"big.bin"_s));

        // With the script gone, the canned answer and its four-byte "data" body are used.
        QVERIFY(QFile::remove(script.fileName()));
        f.body(getName, "data");
        f.aws.answer(getName, "{}");
        b.previewSelection(true);
        f.waitForPreview();
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
        // On success progress reads the listed size, 4000 of 4000, although the body written is
        // only four bytes.
        QCOMPARE(b.previewProgress(), (BucketBrowser::PreviewProgress{4000, 4000}));
    }

    // An object the preview folder's file system cannot hold is refused before anything is
    // downloaded, with the figures, even when asked for explicitly.
    void previewRefusedWithoutSpace() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.aws.answer(getName, "{}");
        // The listed size is far above what any test machine's disk can hold.
        const qint64 huge = 5'000'000'000'000'000; // 5 PB
        f.startLoaded(page({}, {{u"huge.bin"_s, huge}}));
        b.setSelection(u"huge.bin"_s);
        // A plain selection first stops at the size limit, as with big.bin.
        QCOMPARE(b.preview(), BucketBrowser::Preview::tooLarge(u"huge.bin"_s, huge));
        b.previewSelection(true);
        const BucketBrowser::Preview& refused = b.preview();
        QCOMPARE(refused.kind, BucketBrowser::Preview::Kind::noSpace);
        QCOMPARE(refused.key, u"huge.bin"_s);
        // The space asked for is the object's size plus previewSpaceMargin.
        QCOMPARE(refused.size, huge + BucketBrowser::previewSpaceMargin);
        // The space is checked on the temporary parent, since the preview directory does not yet
        // exist.
        QCOMPARE(refused.file, QDir(f.temp.path()).absolutePath());
        QVERIFY(refused.free >= 0 && refused.free < huge);
        QVERIFY(!b.previewRunning());
        QCOMPARE(f.callsOf(u"get-object"_s), 0);
        // Nothing was created, not even the preview directory.
        QVERIFY(!QFileInfo::exists(b.previewDirectory()));
    }

    // The window's preview folder stays under its cap: a new preview that would pass it drops
    // the least recently shown ones first, and a dropped key downloads again when next shown.
    void previewFolderCap() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.body(getName, "data");
        f.aws.answer(getName, "{}");
        const qint64 size = 400'000'000; // two fit under the cap, three do not
        static_assert(2 * 400'000'000 <= BucketBrowser::previewFolderCap &&
                      3 * 400'000'000 > BucketBrowser::previewFolderCap);
        f.startLoaded(page({}, {{u"a"_s, size}, {u"b"_s, size}, {u"c"_s, size}, {u"d"_s, size}}));
        QHash<QString, QString> files;
        // Selects the key, asks for the preview, waits until it is ready, and keeps the file path
        // it got.
        const auto show = [&](const QString& key) {
            b.setSelection(key);
            b.previewSelection(true);
            f.waitForPreview();
            QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
            files[key] = b.preview().file;
        };
        show(u"a"_s);
        show(u"b"_s);
        show(u"c"_s); // drops a
        QVERIFY(!QFileInfo::exists(files[u"a"_s]));
        // The files are listed oldest shown first: b, then c, once a is dropped.
        QCOMPARE(b.previewFilesOnDisk(), (QStringList{files[u"b"_s], files[u"c"_s]}));
        QCOMPARE(f.previewFolders().size(), 2);

        show(u"b"_s); // shown again without a run: now the most recent
        // Three runs so far (a, b, c); showing b again used its kept file and moved it to the
        // newest place.
        QCOMPARE(f.callsOf(u"get-object"_s), 3);
        show(u"d"_s); // drops c, not b
        QVERIFY(QFileInfo::exists(files[u"b"_s]));
        QVERIFY(!QFileInfo::exists(files[u"c"_s]));
        // The order had become c, b; adding d dropped the oldest, c, leaving b, d.
        QCOMPARE(b.previewFilesOnDisk(), (QStringList{files[u"b"_s], files[u"d"_s]}));

        show(u"a"_s); // dropped, so downloaded again
        // Five runs: a, b, c, d, then a again. Adding a dropped b, the oldest, so a and d are
        // left.
        QCOMPARE(f.callsOf(u"get-object"_s), 5);
        QVERIFY(QFileInfo::exists(files[u"a"_s]));
        QVERIFY(QFileInfo::exists(files[u"d"_s]));
        QCOMPARE(f.previewFolders().size(), 2);
    }

    // Another user may plant a link where the preview directory will go: nothing is written
    // through it and nothing behind it is removed.
    void previewDirectoryPlanted() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        QTemporaryDir elsewhere;
        // The link is made before the browser has created anything at that path.
        QVERIFY(QFile::link(elsewhere.path(), b.previewDirectory()));
        f.aws.answer(getName, "{}");
        f.startLoaded(page({}, {{u"k"_s, 1}}));
        b.setSelection(u"k"_s);
        // Checked when the run would start, once the selection has settled.
        QTRY_COMPARE(b.preview().kind, BucketBrowser::Preview::Kind::failed);
        QCOMPARE(f.callsOf(u"get-object"_s), 0);
        // Nothing was written through the link.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        b.close();
        // close() leaves the link itself in place and doesn't remove what lies behind it.
        QVERIFY(QFileInfo(b.previewDirectory()).isSymLink());
        // The test removes the link itself, since close() left it.
        QFile::remove(b.previewDirectory());
    }

    void filter() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"Café/"_s}, {{u"cafe.txt"_s, 1}, {u"tea.txt"_s, 1}}, u"T1"_s));
        QCOMPARE(b.filteredEntries(), b.entries());
        QSignalSpy filterChanges(&b, &BucketBrowser::filterChanged);
        // The same filter twice emits filterChanged only once.
        b.setFilter(u"CAFE"_s);
        b.setFilter(u"CAFE"_s);
        QCOMPARE(filterChanges.size(), 1);
        // "CAFE" matches "Café/" and "cafe.txt": case and accents are ignored. Rows keep their
        // sorted order, and the unfiltered rows are untouched.
        QCOMPARE(keys(b.filteredEntries()), (QStringList{u"Café/"_s, u"cafe.txt"_s}));
        QCOMPARE(b.entries().size(), 3);

        // Rows from the next page are filtered as they merge, so "CAFÉ-2.txt" joins the filtered
        // rows.
        f.aws.answer(listName + u"+T1"_s, page({}, {{u"CAFÉ-2.txt"_s, 1}, {u"x"_s, 1}}));
        b.loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        QCOMPARE(keys(b.filteredEntries()),
                 (QStringList{u"Café/"_s, u"CAFÉ-2.txt"_s, u"cafe.txt"_s}));
        QCOMPARE(b.entries().size(), 5);
        // An empty filter shows every row again.
        b.setFilter({});
        QCOMPARE(b.filteredEntries(), b.entries());
    }

    // Selection is by key: rows merged in around it keep it selected.
    void selectionSurvivesMerge() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.aws.answer(getName, "{}");
        f.startLoaded(page({}, {{u"m"_s, 1}}, u"T1"_s));
        b.setSelection(u"m"_s);
        f.waitForPreview();
        // The new page puts "a" before "m" and "z" after it.
        f.aws.answer(listName + u"+T1"_s, page({}, {{u"a"_s, 1}, {u"z"_s, 1}}));
        b.loadMore();
        QTRY_VERIFY_WITH_TIMEOUT(!b.loadingMore(), 20000);
        QCOMPARE(b.selection(), std::optional<QString>(u"m"_s));
        // The selected key now sits at index 1, between "a" and "z", and its ready preview is
        // kept.
        QCOMPARE(b.entries().indexOf(u"m"_s), 1);
        QCOMPARE(b.preview().kind, BucketBrowser::Preview::Kind::ready);
    }

    // The app state hands out a client once the tool is found: listings go into the command
    // history, previews do not.
    void appStateClient() {
        AppStateHarness harness;
        // The config gives profile dev the region eu-west-1.
        harness.writeConfig("[profile dev]\nregion = eu-west-1\n");
        {
            // A state made without the tool gives no client, even after bootstrap.
            const auto noTool = harness.makeState(std::nullopt);
            test::awaitTask(noTool->bootstrap());
            QVERIFY(!noTool->s3(u"dev"_s, u"eu-west-1"_s));
        }
        const auto state = harness.makeState();
        // Before bootstrap, no client is given even though the tool is there.
        QVERIFY(!state->s3(u"dev"_s, u"eu-west-1"_s));
        test::awaitTask(state->bootstrap());
        // The region passed in, us-east-2, is used rather than the config's eu-west-1.
        const std::optional<S3Client> client = state->s3(u"dev"_s, u"us-east-2"_s);
        QVERIFY(client);
        for (const AWSContext* context : {&client->aws, &client->previews}) {
            QCOMPARE(context->profile, u"dev"_s);
            QCOMPARE(context->region, u"us-east-2"_s);
            QCOMPARE(context->runner.executable, FakeAws::executable());
        }
        harness.aws.answer(listName, "{}");
        const qsizetype before = state->history().entries().size();
        (void)test::awaitTask(client->listObjects(u"bk"_s, {}, std::nullopt));
        QCOMPARE(state->history().entries().size(), before + 1);
        QVERIFY(state->history().entries().first().command.startsWith(
            u"aws s3api list-objects-v2 --bucket bk"_s));
        (void)test::awaitTask(client->previews.runner.check(client->previews.args(
            S3Client::getArguments(u"bk"_s, u"k"_s, harness.settings->fileName() + u".x"_s))));
        // Lets any queued history report arrive before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(state->history().entries().size(), before + 1);
        // Removes the file the download wrote.
        QFile::remove(harness.settings->fileName() + u".x"_s);
    }

    // Object rows need no count: the question comes at once, and nothing runs before it is
    // answered. The keys go in a JSON document, whatever they hold.
    void deleteObjects() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        const QString odd = u"a/-x \"q\" \\ & <b>ü</b> file://y"_s;
        f.aws.answer(listName, page({}, {{u"a/1.txt"_s, 1000}, {odd, 24}}));
        b.open(u"a/"_s);
        QTRY_VERIFY(b.phase().isLoaded());
        const int runs = int(f.aws.calls().size());
        b.prepareDelete({u"a/1.txt"_s, odd});
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        QCOMPARE(b.deletion().keys, (QStringList{u"a/1.txt"_s, odd}));
        // 1000 + 24 = 1024 bytes across the two keys.
        QCOMPARE(b.deletion().bytes, 1024);
        QVERIFY(!b.deletion().needsTypedName());
        // Fifty milliseconds with no new call shows that nothing runs before confirmation.
        QTest::qWait(50);
        QCOMPARE(f.aws.calls().size(), runs);

        keepBatches(f);
        // The level is listed again after the deletion, this time as empty.
        f.aws.answer(listName, page({}, {}));
        // A non-zero id names the transfer row of the deletion, and the question is cleared at
        // once.
        const quint64 id = b.confirmDelete();
        QVERIFY(id != 0);
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::none);
        QTRY_VERIFY(b.transfers().row(id)->isFinished());
        QCOMPARE(b.transfers().row(id)->state, TransferRow::State::done);
        // done counts deleted keys, here both.
        QCOMPARE(b.transfers().row(id)->done, 2);
        QCOMPARE(b.transfers().row(id)->direction, TransferRow::Direction::deletion);
        const QList<QStringList> batches = keptBatches(f);
        QCOMPARE(batches.size(), 1);
        // A single document held both keys in the order asked, with the odd key intact and only
        // ASCII bytes.
        QCOMPARE(batches.first(), (QStringList{u"a/1.txt"_s, odd}));
        // The level is listed again without them.
        QTRY_VERIFY(b.phase().isLoaded() && b.entries().isEmpty());
    }

    // A folder is counted first, by one listing of every key below it; cancelling the count
    // stops its run and deletes nothing.
    void deleteFolderCountsFirst() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"logs/"_s}, {}));
        // The count listing includes the "logs/" marker object itself, so the sizes sum to 0 + 10
        // + 5 = 15.
        f.aws.answer(listName,
                     page({}, {{u"logs/"_s, 0}, {u"logs/a"_s, 10}, {u"logs/2026/b"_s, 5}}));
        b.prepareDelete({u"logs/"_s});
        // Counting shows as soon as deletion is asked for; the question comes once the count has
        // finished.
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::counting);
        QTRY_COMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        QCOMPARE(b.deletion().keys, (QStringList{u"logs/"_s, u"logs/a"_s, u"logs/2026/b"_s}));
        QCOMPARE(b.deletion().bytes, 15);
        QCOMPARE(b.deletion().folders, QStringList{u"logs/"_s});
        const QStringList count = f.lastCall();
        QVERIFY(count.contains(u"--prefix=logs/"_s));
        // No delimiter and no --max-keys, so one listing covers every key at any depth below the
        // folder.
        QVERIFY(!count.contains(u"--delimiter"_s));
        QVERIFY(!count.contains(u"--max-keys"_s));
        b.cancelDelete();
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::none);
        // With no question open, confirmDelete starts nothing and returns 0.
        QCOMPARE(b.confirmDelete(), 0u);

        // The next count is held for 30 seconds so it can be cancelled while running.
        f.aws.answer(listName, page({}, {{u"logs/a"_s, 10}}), 0, {}, 30);
        b.prepareDelete({u"logs/"_s});
        // Three calls: the root listing, the first count and this count.
        QTRY_VERIFY(f.aws.calls().size() == 3);
        b.cancelDelete();
        // Cancelling the count terminates its run; no delete runs and no transfer row is made.
        QTRY_COMPARE(f.aws.terminations(), 1);
        QCOMPARE(f.callsOf(u"delete-objects"_s), 0);
        QCOMPARE(b.transfers().rows().size(), 0);
    }

    void deleteCountFails() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"logs/"_s}, {}));
        f.aws.answer(listName, {}, 254,
                     "\nAn error occurred (AccessDenied) when calling the ListObjectsV2 "
                     "operation: Access Denied\n");
        b.prepareDelete({u"logs/"_s});
        QTRY_COMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::failed);
        QVERIFY2(b.deletion().message.contains(u"Access Denied"_s),
                 qPrintable(b.deletion().message));
        // After a failed count there is nothing to confirm, so confirmDelete returns 0 and no
        // delete runs.
        QCOMPARE(b.confirmDelete(), 0u);
        QCOMPARE(f.callsOf(u"delete-objects"_s), 0);
    }

    void typedNameNeeded_data() {
        // rows are the rows asked to delete; keysBelow is how many keys the count finds under each
        // folder; typed is whether the user must type the name.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("keysBelow");
        QTest::addColumn<bool>("typed");
        QTest::newRow("objects") << QStringList{u"x"_s, u"y"_s} << 0 << false;
        QTest::newRow("one folder of 1,000") << QStringList{u"f/"_s} << 1000 << false;
        // One folder of 1,001 keys needs the typed name; 1,000 does not.
        QTest::newRow("one folder of 1,001") << QStringList{u"f/"_s} << 1001 << true;
        QTest::newRow("two folders") << QStringList{u"f/"_s, u"g/"_s} << 2 << true;
        // A folder of two keys together with an object doesn't need it, while two folders of two
        // keys each do.
        QTest::newRow("a folder and an object") << QStringList{u"f/"_s, u"x"_s} << 2 << false;
    }
    void typedNameNeeded() {
        QFETCH(const QStringList, rows);
        QFETCH(const int, keysBelow);
        QFETCH(const bool, typed);
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"f/"_s, u"g/"_s}, {{u"x"_s, 1}, {u"y"_s, 1}}));
        // Each folder listed gives keysBelow keys below it.
        QFile script(f.answers() + u"/"_s + listName + u".sh"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script reads the --prefix= argument and prints keysBelow keys named prefix + "k" +
        // i, each of size 1, so "f/" yields f/k0, f/k1 and so on.
        script.write("prefix=''\nfor a in \"$@\"; do case \"$a\" in --prefix=*) "
                     "prefix=\"${a#--prefix=}\";; esac; done\n"
                     "printf '{\"Contents\":['\ni=0\nwhile [ $i -lt " +
                     QByteArray::number(keysBelow) +
                     " ]; do [ $i -gt 0 ] && printf ','; printf '{\"Key\":\"%sk%d\",\"Size\":1,"
                     "\"LastModified\":\"2024-01-02T03:04:05+00:00\"}' \"$prefix\" $i; "
                     "i=$((i + 1)); done\nprintf ']}'\n");
        script.close();
        b.prepareDelete(rows);
        QTRY_COMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        QCOMPARE(b.deletion().needsTypedName(), typed);
    }

    // 2,500 keys go in three runs of at most 1,000; a cancel lets the run under way finish
    // and says how many went.
    void deleteInBatches() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"many/"_s}, {}));
        QList<std::pair<QString, qint64>> below;
        // Keys many/k0 to many/k2499, one byte each.
        for (int i = 0; i < 2500; ++i)
            below.append({u"many/k"_s + QString::number(i), 1});
        f.aws.answer(listName, page({}, below));
        b.prepareDelete({u"many/"_s});
        QTRY_COMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        // 2,500 keys under one folder need the typed name.
        QVERIFY(b.deletion().needsTypedName());
        keepBatches(f);
        const quint64 id = b.confirmDelete();
        QTRY_VERIFY_WITH_TIMEOUT(b.transfers().row(id)->isFinished(), 20000);
        QCOMPARE(b.transfers().row(id)->state, TransferRow::State::done);
        QCOMPARE(b.transfers().row(id)->done, 2500);
        const QList<QStringList> batches = keptBatches(f);
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches.at(0).size(), 1000);
        QCOMPARE(batches.at(1).size(), 1000);
        QCOMPARE(batches.at(2).size(), 500);
        // The last batch ends with the last key, so the keys went out in listing order.
        QCOMPARE(batches.at(2).last(), u"many/k2499"_s);

        // Again, stopped while the first run is under way.
        f.aws.answer(listName, page({u"many/"_s}, {}));
        b.refresh();
        QTRY_VERIFY(b.phase().isLoaded());
        f.aws.answer(listName, page({}, below));
        b.prepareDelete({u"many/"_s});
        QTRY_COMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        // Each delete run now takes one second, so Cancel lands while the first run is going.
        keepBatches(f, 1);
        const quint64 stopped = b.confirmDelete();
        // Four runs: the three of the first deletion plus the first of this one.
        QTRY_COMPARE(f.callsOf(u"delete-objects"_s), 4);
        const int terminated = f.aws.terminations();
        // Cancel lets the run under way finish: done is 1000, no further run starts, and nothing
        // is terminated.
        b.transfers().cancel(stopped);
        QTRY_VERIFY_WITH_TIMEOUT(b.transfers().row(stopped)->isFinished(), 20000);
        QCOMPARE(b.transfers().row(stopped)->state, TransferRow::State::cancelled);
        QCOMPARE(b.transfers().row(stopped)->done, 1000);
        QCOMPARE(f.callsOf(u"delete-objects"_s), 4);
        QCOMPARE(f.aws.terminations(), terminated);

        // Retried, it takes up the 1,500 left.
        b.transfers().retry(stopped);
        QTRY_VERIFY_WITH_TIMEOUT(b.transfers().row(stopped)->isFinished(), 20000);
        QCOMPARE(b.transfers().row(stopped)->state, TransferRow::State::done);
        QCOMPARE(keptBatches(f).size(), 6);
        QCOMPARE(keptBatches(f).at(4).first(), u"many/k1000"_s);
    }

    // Keys the service refuses are named with its reason; the others are gone.
    void deleteFailures() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({}, {{u"a"_s, 1}, {u"b"_s, 2}}));
        // The service reports that "b" was refused; "a", not listed in Errors, counts as deleted.
        f.aws.answer(u"s3api-delete-objects"_s,
                     "{\"Errors\":[{\"Key\":\"b\",\"Code\":\"AccessDenied\",\"Message\":"
                     "\"Access Denied\"}]}");
        b.prepareDelete({u"a"_s, u"b"_s});
        const quint64 id = b.confirmDelete();
        QTRY_VERIFY(b.transfers().row(id)->isFinished());
        const TransferRow& row = *b.transfers().row(id);
        QCOMPARE(row.state, TransferRow::State::failed);
        QCOMPARE(row.done, 1);
        // Each refused key is named as "key (Code: Message)".
        QCOMPARE(row.failures, QStringList{u"b (AccessDenied: Access Denied)"_s});

        // A failed run deletes nothing it can vouch for.
        f.aws.answer(u"s3api-delete-objects"_s, {}, 254, "\nCould not connect to the endpoint\n");
        // Listed again after the deletion.
        QTRY_VERIFY(b.phase().isLoaded() && b.entries().find(u"a"_s));
        b.prepareDelete({u"a"_s});
        const quint64 broken = b.confirmDelete();
        QVERIFY(broken != 0);
        QTRY_VERIFY(b.transfers().row(broken)->isFinished());
        QCOMPARE(b.transfers().row(broken)->state, TransferRow::State::failed);
        // A failed run counts no key as done, and its message carries the tool's error text.
        QCOMPARE(b.transfers().row(broken)->done, 0);
        QVERIFY(b.transfers().row(broken)->message.contains(u"Could not connect"_s));
    }

    // The question belongs to the level it was asked in.
    void deleteQuestionGoesWithTheLevel() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"a/"_s}, {{u"x"_s, 1}}));
        b.prepareDelete({u"x"_s});
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        // Opening another level drops the open question.
        b.open(u"a/"_s);
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::none);
        // Keys that are not rows of the level shown raise no question.
        b.prepareDelete({u"not-a-row"_s});
        QCOMPARE(b.deletion().kind, BucketBrowser::Deletion::Kind::none);
    }

    // A typed level opens like a folder; text not ending in "/" lists the keys that start with
    // it, named within their level, page by page; up leads to that level and back returns.
    void goToAPath() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({u"logs/"_s}, {}));
        f.aws.answer(listName, page({u"logs/2026/11/a/"_s}, {{u"logs/2026/11/x"_s, 1}}));
        // A path in this bucket ending in "/" opens that level with no search and pushes the root.
        QVERIFY(b.goTo(u"s3://bk/logs/2026/11/"_s));
        QCOMPARE(b.prefix(), u"logs/2026/11/"_s);
        QCOMPARE(b.search(), QString());
        QCOMPARE(b.backStack(), QStringList{QString()});
        QTRY_VERIFY(b.phase().isLoaded());
        QVERIFY(f.lastCall().contains(u"--prefix=logs/2026/11/"_s));

        f.aws.answer(listName, page({u"logs/app-1/"_s}, {{u"logs/app.txt"_s, 1}}, u"t1"_s));
        // Without a final "/", the prefix is cut at the last slash and the rest becomes the
        // search, "app".
        QVERIFY(b.goTo(u"logs/app"_s));
        QCOMPARE(b.prefix(), u"logs/"_s);
        QCOMPARE(b.search(), u"app"_s);
        QTRY_VERIFY(b.phase().isLoaded());
        QStringList call = f.lastCall();
        // The listing asks for prefix "logs/app" and keeps the delimiter, so it stays one level
        // deep.
        QVERIFY(call.contains(u"--prefix=logs/app"_s));
        QVERIFY(call.contains(u"--delimiter"_s));
        QCOMPARE(b.entries().size(), 2);
        // Rows are named within "logs/": "logs/app-1/" shows as "app-1".
        QCOMPARE(b.entries().at(0).name, u"app-1"_s);
        QCOMPARE(b.entries().at(1).name, u"app.txt"_s);
        QCOMPARE(b.nextToken(), u"t1"_s);
        f.aws.answer(listName, page({}, {{u"logs/app.zip"_s, 1}}));
        // Further pages keep the search prefix and pass the token.
        b.loadMore();
        QTRY_COMPARE(b.entries().size(), 3);
        call = f.lastCall();
        QVERIFY(call.contains(u"--prefix=logs/app"_s));
        QVERIFY(call.contains(u"--continuation-token=t1"_s));

        // Refresh keeps the search.
        b.refresh();
        QCOMPARE(b.search(), u"app"_s);
        QTRY_VERIFY(b.phase().isLoaded());
        QVERIFY(f.lastCall().contains(u"--prefix=logs/app"_s));

        // Up from a search shows the level itself, clears the search and pushes "logs/app".
        b.up();
        QCOMPARE(b.prefix(), u"logs/"_s);
        QCOMPARE(b.search(), QString());
        QCOMPARE(b.backStack().constLast(), u"logs/app"_s);
        // Back restores the search along with the prefix.
        b.back();
        QCOMPARE(b.prefix(), u"logs/"_s);
        QCOMPARE(b.search(), u"app"_s);
        // A second back returns to the level shown before the search.
        b.back();
        QCOMPARE(b.prefix(), u"logs/2026/11/"_s);
        QCOMPARE(b.search(), QString());
    }

    void goToElsewhere() {
        Fixture f;
        BucketBrowser& b = *f.browser;
        f.startLoaded(page({}, {}));
        QSignalSpy other(&b, &BucketBrowser::otherBucketRequested);
        const int calls = int(f.aws.calls().size());
        // Another bucket is handed on through otherBucketRequested with bucket and prefix; goTo
        // returns true and this browser stays where it is.
        QVERIFY(b.goTo(u"s3://photos/2024/"_s));
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.first().at(0).toString(), u"photos"_s);
        QCOMPARE(other.first().at(1).toString(), u"2024/"_s);
        QCOMPARE(b.prefix(), QString());

        // An invalid bucket name returns false with an error naming it, runs nothing and pushes
        // nothing.
        QVERIFY(!b.goTo(u"s3://Not_A_Bucket/"_s));
        QVERIFY(b.actionError());
        QVERIFY2(b.actionError()->contains(u"Not_A_Bucket"_s), qPrintable(*b.actionError()));
        QCOMPARE(f.aws.calls().size(), calls);
        QVERIFY(b.backStack().isEmpty());
        // The next good one clears the words.
        f.aws.answer(listName, page({}, {}));
        // A successful goTo clears the earlier error.
        QVERIFY(b.goTo(u"a/"_s));
        QVERIFY(!b.actionError());
    }
};

// Runs every slot under a QCoreApplication with no GUI; the moc include supplies the Q_OBJECT code
// for the class defined in this file.
QTEST_GUILESS_MAIN(TestBucketBrowser)
#include "tst_bucketbrowser.moc"
