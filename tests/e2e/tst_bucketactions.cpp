// The bucket window's actions against the real aws tool and a local S3 server (s3rver): delete
// in batches, new folder.
#include "models/BucketBrowser.h"
#include "support/AwaitTask.h"
#include "support/S3rver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// This path is only checked for existence; the runs use the tool path that the server support
// returns.
const QString awsTool = u"/usr/bin/aws"_s;
// The size of the old/ folder, odd keys included; for this many keys, deleteFolderInBatches
// expects exactly three delete-objects runs.
constexpr int folderKeys = 2'500;

// Keys the tool would misread as options, files or markup, and text beyond ASCII.
const QStringList oddKeys{u"old/-rf"_s,
                          u"old/--delete"_s,
                          u"old/a \"b\" \\c.txt"_s,
                          u"old/<b>x</b>&amp;.csv"_s,
                          u"old/ünï cödé/日本語 ß.txt"_s,
                          u"old/100% done?.txt"_s};

} // namespace

class TestBucketActions final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!QFile::exists(test::S3rver::program()))
            QSKIP("s3rver is not installed: run scripts/setup (npm ci in tests/e2e)");
        if (!QFile::exists(awsTool))
            QSKIP("the aws tool is not installed at /usr/bin/aws: run scripts/setup");
        // The plain keys run from 1 up to folderKeys minus the number of odd keys, so old/ holds
        // exactly folderKeys keys once the odd ones are uploaded.
        QVERIFY(m_home.isValid());
        // 2,500 keys under old/ written in s3rver's store layout rather than uploaded.
        for (int i = 1; i <= folderKeys - int(oddKeys.size()); ++i)
            QVERIFY(test::S3rver::store(m_home.path(), u"old/k"_s + QString::number(i),
                                        "object " + QByteArray::number(i)));

        m_server = std::make_unique<test::S3rver>(m_home.path(), u"e2e"_s);
        QVERIFY2(m_server->isReady(), "s3rver did not start");
        m_tool = m_server->tool();
        // HOME points into the temporary directory while the tests run, so the tool's files under
        // ~/.aws are not the user's; the old value is put back in cleanupTestCase.
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());

        const QString body = m_home.filePath(u"body.txt"_s);
        QVERIFY(test::writeFile(body, "odd"));
        // keep/x and oldest sit beside old/ to show that a deletion does not reach a neighbouring
        // folder or a key that only starts with old. An empty result means every upload succeeded.
        const QString failed =
            m_server->upload(body, oddKeys + QStringList{u"keep/x"_s, u"oldest"_s});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase() {
        // The server is stopped first, and HOME is only restored when there was a value saved.
        m_server.reset();
        if (!m_savedHome.isEmpty())
            qputenv("HOME", m_savedHome);
        qunsetenv("AWS_CONFIG_FILE");
        qunsetenv("AWS_SHARED_CREDENTIALS_FILE");
        test::drainRuns();
    }

    // A folder of 2,500 keys, odd ones among them, is counted, then deleted in three runs;
    // what lies beside it stays.
    void deleteFolderInBatches() {
        auto browser = makeBrowser();
        browser->start();
        // Long timeouts leave room for the first listing through the real tool.
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY2(browser->phase().isLoaded(), qPrintable(browser->phase().message));
        QVERIFY(browser->entries().find(u"old/"_s));
        // Preparing a delete only counts the keys under the prefix; nothing is deleted until
        // confirmDelete, which the zero run count below confirms.
        browser->prepareDelete({u"old/"_s});
        QTRY_VERIFY_WITH_TIMEOUT(
            browser->deletion().kind != BucketBrowser::Deletion::Kind::counting, 90000);
        QCOMPARE(browser->deletion().kind, BucketBrowser::Deletion::Kind::confirming);
        QCOMPARE(browser->deletion().keys.size(), folderKeys);
        for (const QString& key : oddKeys)
            QVERIFY2(browser->deletion().keys.contains(key), qPrintable(key));
        QVERIFY(browser->deletion().needsTypedName());
        QCOMPARE(deleteRuns(), 0);

        // confirmDelete returns the id of the transfer row that tracks the deletion.
        const quint64 id = browser->confirmDelete();
        QTRY_VERIFY_WITH_TIMEOUT(browser->transfers().row(id)->isFinished(), 180000);
        const TransferRow& row = *browser->transfers().row(id);
        QVERIFY2(row.state == TransferRow::State::done,
                 qPrintable(row.message + row.failures.join(u'\n')));
        QCOMPARE(row.done, folderKeys);
        // Three delete-objects commands for 2,500 keys show that the work was split into batches.
        QCOMPARE(deleteRuns(), 3);

        // The level reloads after the deletion: old/ is gone, while keep/ and oldest remain.
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY(!browser->entries().find(u"old/"_s));
        QVERIFY(browser->entries().find(u"keep/"_s));
        QVERIFY(browser->entries().find(u"oldest"_s));
    }

    // The folder name carries non-ASCII text, an ampersand and angle brackets, and must reach the
    // key unchanged; the new folder is selected once it exists and opens as an empty level.
    void newFolder() {
        auto browser = makeBrowser();
        browser->open(u"keep/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        browser->createFolder(u"ünï & <new>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(browser->selection().value_or(QString()), u"keep/ünï & <new>/"_s,
                                  90000);
        QVERIFY(!browser->actionError());
        const S3Entry* row = browser->entries().find(u"keep/ünï & <new>/"_s);
        QVERIFY(row && row->isFolder());
        QCOMPARE(row->name, u"ünï & <new>"_s);
        browser->open(u"keep/ünï & <new>/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY(browser->phase().isLoaded());
        QVERIFY(browser->entries().isEmpty());
    }

    // A pasted address opens its level; text not ending in "/" lists what starts with it.
    void goToAPath() {
        auto browser = makeBrowser();
        browser->start();
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY(browser->goTo(u"s3://bk/keep/"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY2(browser->phase().isLoaded(), qPrintable(browser->phase().message));
        QVERIFY(browser->entries().find(u"keep/x"_s));

        // A bare prefix with no trailing slash lists only the keys that start with it, so keep/
        // drops out.
        QVERIFY(browser->goTo(u"ol"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!browser->phase().isLoading(), 90000);
        QVERIFY2(browser->phase().isLoaded(), qPrintable(browser->phase().message));
        QVERIFY(browser->entries().find(u"oldest"_s));
        QVERIFY(!browser->entries().find(u"keep/"_s));
        for (const S3Entry& row : browser->entries())
            QVERIFY2(row.key.startsWith(u"ol"_s), qPrintable(row.key));
    }

private:
    // Builds a fresh browser on bucket bk with two contexts. Only the first one adds each command
    // to m_commands, which deleteRuns scans; the list is cleared first, so the counts belong to
    // one test.
    std::unique_ptr<BucketBrowser> makeBrowser() {
        m_commands.clear();
        const auto context = [this](bool recorded) {
            Runner runner{m_tool, {}};
            if (recorded)
                runner.record = [this](const HistoryEntry& entry) { m_commands << entry.command; };
            return AWSContext{std::move(runner), u"e2e"_s, u"us-east-1"_s};
        };
        return std::make_unique<BucketBrowser>(BucketTarget{u"bk"_s, u"e2e"_s, u"us-east-1"_s},
                                               S3Client{context(true), context(false)}, nullptr,
                                               m_home.filePath(u"tmp"_s));
    }
    // Counts the recorded commands that mention delete-objects, one per run whatever its batch
    // size.
    [[nodiscard]] int deleteRuns() const {
        int runs = 0;
        for (const QString& command : m_commands)
            runs += command.contains(u"delete-objects"_s) ? 1 : 0;
        return runs;
    }

    // Temporary home for the server's store, for HOME and for the browser's temporary files; it is
    // removed together with the test object.
    QTemporaryDir m_home;
    std::unique_ptr<test::S3rver> m_server;
    QString m_tool;
    QByteArray m_savedHome;
    QStringList m_commands;
};

QTEST_GUILESS_MAIN(TestBucketActions)
#include "tst_bucketactions.moc"
