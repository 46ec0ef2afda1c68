// The bucket browser against the real aws tool and a local S3 server (s3rver from npm).
#include "models/BucketBrowser.h"
#include "services/S3ShareLink.h"
#include "support/AwaitTask.h"
#include "support/S3rver.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/locid.h>

#include <memory>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace {

// This path is only checked for existence; the runs use the tool path that the server support
// returns.
const QString awsTool = u"/usr/bin/aws"_s;
// Enough keys that paging needs three pages of up to 1,000 rows each.
constexpr int manyKeys = 2'500;

// Returns empty bytes when the file cannot be opened, so a missing file fails the comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads a Linux extended attribute into a 2,048-byte buffer. getxattr returns the length or -1,
// and -1 maps to empty bytes, so a missing attribute never equals the expected text.
QByteArray attribute(const QString& path, const char* name) {
    QByteArray value(2048, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

QStringList names(const S3EntryList& rows) {
    QStringList out;
    for (const S3Entry& row : rows)
        out << row.name;
    return out;
}

} // namespace

class TestS3EndToEnd final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!QFile::exists(test::S3rver::program()))
            QSKIP("s3rver is not installed: run scripts/setup (npm ci in tests/e2e)");
        if (!QFile::exists(awsTool))
            QSKIP("the aws tool is not installed at /usr/bin/aws: run scripts/setup");
        // Fixes ICU's default locale, so any ICU-based ordering or matching in the code under test
        // does not follow the machine's locale.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        QVERIFY(m_home.isValid());

        // The objects s3rver keeps on disk: the 2,500 keys are written in its store's layout
        // rather than uploaded one by one.
        for (int i = 1; i <= manyKeys; ++i)
            QVERIFY(test::S3rver::store(m_home.path(), u"many/k"_s + QString::number(i),
                                        "object " + QByteArray::number(i)));

        m_server = std::make_unique<test::S3rver>(m_home.path(), u"e2e"_s);
        QVERIFY2(m_server->isReady(), "s3rver did not start");
        m_tool = m_server->tool();
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());

        // Keys that need the tool's own upload.
        const QString body = m_home.filePath(u"body.txt"_s);
        QVERIFY(test::writeFile(body, "hello from s3"));
        // These keys cover a blank, non-ASCII text, a leading dash, and a level/ object that
        // stands for a level with one key inside it. The 13-byte body is the size that
        // previewAndDownload checks.
        const QString failed =
            m_server->upload(body, {u"dir/a b.txt"_s, u"ünï cödé/日本語 ß.txt"_s, u"-tmp/x"_s,
                                    u"level/"_s, u"level/inner.txt"_s});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase() {
        m_server.reset();
        if (!m_savedHome.isEmpty())
            qputenv("HOME", m_savedHome);
        qunsetenv("AWS_CONFIG_FILE");
        qunsetenv("AWS_SHARED_CREDENTIALS_FILE");
        test::drainRuns();
    }

    // 2,500 keys page as 1,000 + 1,000 + 500, sorted by number across pages.
    void paging() {
        auto browser = makeBrowser();
        browser->open(u"many/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QCOMPARE(browser->phase(), BucketBrowser::Phase::loaded());
        QCOMPARE(browser->entries().size(), 1000);
        QVERIFY(browser->nextToken());
        for (const int expected : {2000, 2500}) {
            browser->loadMore();
            QTRY_VERIFY_WITH_TIMEOUT(!browser->loadingMore(), 90000);
            QVERIFY(!browser->moreError());
            QCOMPARE(browser->entries().size(), expected);
        }
        QVERIFY(!browser->nextToken());
        const S3EntryList& rows = browser->entries();
        // Index i holds k(i+1), so k10 comes after k9 and not after k1 as plain text order would
        // put it.
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).name, u"k"_s + QString::number(i + 1));
        // The filter ignores case: K25 matches k25, which sorts first.
        browser->setFilter(u"K25"_s);
        QCOMPARE(names(browser->filteredEntries()).first(), u"k25"_s);
        QCOMPARE(browser->filteredEntries().size(), 1 + 10 + 1); // k25, k250..k259, k2500
    }

    void rootAndSpecialLevels() {
        auto browser = makeBrowser();
        browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QCOMPARE(browser->phase(), BucketBrowser::Phase::loaded());
        // Slots run in declaration order, so this runs before the slots that add drop/, big/ and
        // share/, and the root holds only the keys from initTestCase.
        QCOMPARE(names(browser->entries()),
                 (QStringList{u"-tmp"_s, u"dir"_s, u"level"_s, u"many"_s, u"ünï cödé"_s}));

        // The object standing for the level is not a row of it.
        browser->open(u"level/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QCOMPARE(names(browser->entries()), QStringList{u"inner.txt"_s});

        // A prefix the tool would read as a file name travels as JSON and lists normally.
        browser->open(u"file://logs/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QCOMPARE(browser->phase(), BucketBrowser::Phase::loaded());
        // A loaded phase with no rows shows the prefix was sent as given and answered with
        // nothing.
        QVERIFY(browser->entries().isEmpty());
    }

    void previewAndDownload_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("key");
        QTest::newRow("spaces") << u"dir/"_s << u"dir/a b.txt"_s;
        QTest::newRow("non-ASCII") << u"ünï cödé/"_s << u"ünï cödé/日本語 ß.txt"_s;
        QTest::newRow("dash") << u"-tmp/"_s << u"-tmp/x"_s;
    }
    // Each row opens the key's level, previews the key, downloads it and closes the browser. The
    // recorded count shows that the preview adds no recorded command.
    void previewAndDownload() {
        QFETCH(QString, prefix);
        QFETCH(QString, key);
        auto browser = makeBrowser();
        browser->open(prefix);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 60000);
        QVERIFY2(browser->phase().isLoaded(), qPrintable(browser->phase().message));
        const S3Entry* row = browser->entries().find(key);
        QVERIFY(row && row->object());
        // 13 is the length of the uploaded body, hello from s3.
        QCOMPARE(row->object()->size, 13);

        browser->setSelection(key);
        QTRY_VERIFY_WITH_TIMEOUT(browser->preview().kind != BucketBrowser::Preview::Kind::loading,
                                 90000);
        QVERIFY2(browser->preview().kind == BucketBrowser::Preview::Kind::ready,
                 qPrintable(browser->preview().message));
        // The preview file keeps the key's own file name.
        QCOMPARE(QFileInfo(browser->preview().file).fileName(), S3Path::fileName(key));
        QCOMPARE(readFile(browser->preview().file), QByteArray("hello from s3"));
        QCOMPARE(m_recorded, 1); // the listing only

        const QString destination = m_home.filePath(u"downloads/"_s + S3Path::fileName(key));
        QDir().mkpath(QFileInfo(destination).absolutePath());
        const quint64 id = browser->transfers().downloadFile(*row->object(), destination);
        QTRY_VERIFY_WITH_TIMEOUT(browser->transfers().row(id)->isFinished(), 90000);
        QVERIFY2(browser->transfers().row(id)->state == TransferRow::State::done,
                 qPrintable(browser->transfers().row(id)->message));
        QCOMPARE(readFile(destination), QByteArray("hello from s3"));
        QCOMPARE(attribute(destination, "user.xdg.origin.url"), (u"s3://bk/"_s + key).toUtf8());
        QCOMPARE(attribute(destination, "user.xdg.publisher"), QByteArray("Skylet"));
        // The download is a recorded command, which brings the count to 2.
        QCOMPARE(m_recorded, 2);

        // Closing the browser removes the preview directory along with its files.
        const QString previews = browser->previewDirectory();
        browser->close();
        QVERIFY(!QFileInfo::exists(previews));
    }

    // Files and a folder tree go up by the queue (as a drop sends them), arrive selected, and
    // come down again as a folder and as a selection of a level, with nothing left behind.
    void uploadAndDownloadTrees() {
        const QString up = m_home.filePath(u"up"_s);
        const QList<std::pair<QString, QByteArray>> files{{u"top.txt"_s, "top"},
                                                          {u"second.txt"_s, "second"},
                                                          {u"ünï/a b.txt"_s, "a b"},
                                                          {u"ünï/deep/日本.txt"_s, "deep"}};
        for (const auto& [path, bytes] : files)
            QVERIFY(test::writeFile(up + u'/' + path, bytes));
        auto browser = makeBrowser();
        browser->open(u"drop/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        TransferQueue& queue = browser->transfers();
        // Each item gives the local path, the name under drop/, and a flag that is set for the
        // folder.
        const QList<quint64> ids =
            queue.upload(u"drop/"_s, {{up + u"/top.txt"_s, u"top.txt"_s, false},
                                      {up + u"/second.txt"_s, u"second.txt"_s, false},
                                      {up + u"/ünï"_s, u"ünï"_s, true}});
        QCOMPARE(ids.size(), 2); // the folder, and both files in one run
        for (const quint64 id : ids) {
            QTRY_VERIFY_WITH_TIMEOUT(queue.row(id)->isFinished(), 120000);
            QVERIFY2(queue.row(id)->state == TransferRow::State::done,
                     qPrintable(queue.row(id)->message));
        }
        // Uploaded items end up selected: the folder and the two files make three.
        QTRY_VERIFY_WITH_TIMEOUT(
            browser->selectedKeys().size() == 3 && !browser->phase().isLoading(), 90000);
        // The folder comes before the files in the listing.
        QCOMPARE(names(browser->entries()), (QStringList{u"ünï"_s, u"second.txt"_s, u"top.txt"_s}));

        const QString folderCopy = m_home.filePath(u"folder-copy"_s);
        QVERIFY(QDir().mkpath(folderCopy));
        // The first row is the ünï folder, so folderCopy receives only that tree.
        const quint64 folder =
            queue.downloadInto(u"drop/"_s, {browser->entries().at(0)}, folderCopy);
        const QString selectionCopy = m_home.filePath(u"selection-copy"_s);
        QVERIFY(QDir().mkpath(selectionCopy));
        QList<S3Entry> rows;
        for (const S3Entry& row : browser->entries())
            rows << row;
        const quint64 all = queue.downloadInto(u"drop/"_s, rows, selectionCopy);
        for (const quint64 id : {folder, all}) {
            QTRY_VERIFY_WITH_TIMEOUT(queue.row(id)->isFinished(), 120000);
            QVERIFY2(queue.row(id)->state == TransferRow::State::done,
                     qPrintable(queue.row(id)->message));
        }
        // total counts bytes: top is 3, second 6, a b 3 and deep 4, which makes 16 for all rows
        // and 3 + 4 = 7 for the folder alone.
        QCOMPARE(queue.row(all)->total, 3 + 6 + 3 + 4);
        QCOMPARE(queue.row(folder)->total, 3 + 4);
        for (const auto& [path, bytes] : files) {
            QCOMPARE(readFile(selectionCopy + u'/' + path), bytes);
            if (path.startsWith(u"ünï"_s))
                QCOMPARE(readFile(folderCopy + u'/' + path), bytes);
        }
        // Only the downloaded items remain in each target, so no temporary or partial file is left
        // behind.
        QCOMPARE(QDir(folderCopy).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"ünï"_s});
        QCOMPARE(QDir(selectionCopy)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .size(),
                 3);
    }

    // Cancelling, and the window going at quit, leave the old file and nothing else.
    void cancelAndQuitMidway() {
        // 64 MiB, with one byte set every 4 KiB so the content is not uniform; the size makes it
        // possible to catch the download midway.
        QByteArray big(64 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        QVERIFY(test::writeFile(m_home.filePath(u"big.bin"_s), big));
        auto browser = makeBrowser();
        TransferQueue& queue = browser->transfers();
        // The upload is awaited, so the object exists before the downloads start.
        const quint64 sent =
            queue.upload(u"big/"_s, {{m_home.filePath(u"big.bin"_s), u"big.bin"_s, false}}).first();
        QTRY_VERIFY_WITH_TIMEOUT(queue.row(sent)->isFinished(), 120000);
        QCOMPARE(queue.row(sent)->state, TransferRow::State::done);

        const QString folder = m_home.filePath(u"cancelled"_s);
        const QString target = folder + u"/big.bin"_s;
        // A file already at the target checks that an interrupted download never replaces it.
        QVERIFY(test::writeFile(target, "old"));
        // The object is described by hand with its key and size only.
        const S3Object object{u"big/big.bin"_s, big.size(), {}, std::nullopt};
        const quint64 id = queue.downloadFile(object, target);
        // Cancels only once bytes have moved, or once the run has already ended.
        QTRY_VERIFY_WITH_TIMEOUT(queue.row(id)->done > 0 || queue.row(id)->isFinished(), 90000);
        queue.cancel(id);
        QTRY_VERIFY_WITH_TIMEOUT(queue.row(id)->isFinished(), 30000);
        QCOMPARE(queue.row(id)->state, TransferRow::State::cancelled);
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"big.bin"_s});

        // The second download is cut short by destroying the browser, as happens at quit, and
        // drainRuns is called before the file is checked.
        const quint64 again = queue.downloadFile(object, target);
        QTRY_VERIFY_WITH_TIMEOUT(queue.row(again)->done > 0, 90000);
        browser.reset();
        test::drainRuns();
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"big.bin"_s});
    }

    // A share link made by the tool opens the object for anyone: fetched without credentials,
    // the bytes are the object's, whatever its key holds. The bucket's region is read first.
    void shareLinkFetchesTheObject_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("space") << u"dir/a b.txt"_s;
        QTest::newRow("unicode") << u"ünï cödé/日本語 ß.txt"_s;
        QTest::newRow("dash") << u"-tmp/x"_s;
        QTest::newRow("hash and question") << u"share/a#b?c=d&e f.txt"_s;
    }
    void shareLinkFetchesTheObject() {
        QFETCH(const QString, key);
        // The key with #, ? and & is uploaded here because initTestCase does not create it.
        if (key.startsWith(u"share/"_s)) {
            const QString failed =
                m_server->upload(m_home.filePath(u"body.txt"_s), QStringList{key});
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        auto browser = makeBrowser();
        browser->readRegion();
        // lifetimes[0] gives the X-Amz-Expires=3600 value that is checked below.
        browser->makeShareLink(key, S3ShareLink::lifetimes[0]);
        QTRY_VERIFY_WITH_TIMEOUT(
            browser->shareLink().kind != BucketBrowser::ShareLink::Kind::making, 90000);
        const BucketBrowser::ShareLink link = browser->shareLink();
        QVERIFY2(link.kind == BucketBrowser::ShareLink::Kind::ready, qPrintable(link.message));
        QVERIFY2(link.url.contains(u"X-Amz-Signature="_s), qPrintable(link.url));
        QVERIFY2(link.url.contains(u"X-Amz-Expires=3600"_s), qPrintable(link.url));
        // Making the link is the one recorded command.
        QCOMPARE(m_recorded, 1);

        // A plain network fetch with no AWS credentials, so only the signed query grants access.
        QNetworkAccessManager network;
        // fromEncoded keeps the link's percent-encoding as it was signed, so the request path
        // matches the signed path.
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl::fromEncoded(link.url.toLatin1()))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("hello from s3"));

        // Signed for another key, the link opens nothing.
        QUrl forged = QUrl::fromEncoded(link.url.toLatin1());
        forged.setPath(u"/bk/dir/other.txt"_s);
        std::unique_ptr<QNetworkReply> refused(network.get(QNetworkRequest(forged)));
        QTRY_VERIFY_WITH_TIMEOUT(refused->isFinished(), 30000);
        QVERIFY(refused->error() != QNetworkReply::NoError);
        // s3rver says its bucket is in us-east-1, which the window had already.
        QCOMPARE(browser->region(), u"us-east-1"_s);
    }

private:
    // Builds a fresh browser on bucket bk with two contexts on profile e2e and region us-east-1.
    // Only the first one counts its commands in m_recorded, which is reset here so each test
    // starts from zero.
    std::unique_ptr<BucketBrowser> makeBrowser() {
        m_recorded = 0;
        const auto context = [this](bool recorded) {
            Runner runner{m_tool, {}};
            if (recorded)
                runner.record = [this](const HistoryEntry&) { ++m_recorded; };
            return AWSContext{std::move(runner), u"e2e"_s, u"us-east-1"_s};
        };
        return std::make_unique<BucketBrowser>(BucketTarget{u"bk"_s, u"e2e"_s, u"us-east-1"_s},
                                               S3Client{context(true), context(false)}, nullptr,
                                               m_home.filePath(u"tmp"_s));
    }

    QTemporaryDir m_home;
    std::unique_ptr<test::S3rver> m_server;
    QString m_tool;
    QByteArray m_savedHome;
    int m_recorded = 0;
};

QTEST_GUILESS_MAIN(TestS3EndToEnd)
#include "tst_s3e2e.moc"
