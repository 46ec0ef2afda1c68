// A bucket window's transfers over the fake aws tool: partial files, progress, cancel, the plan
// of runs for folders and selections, unsafe keys, uploads and their failures.
#include "models/TransferQueue.h"
#include "services/S3Transfers.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using State = TransferRow::State;

QByteArray attribute(const QString& path, const char* name) {
    QByteArray value(2048, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(size);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every path below folder, relative, sorted: what a transfer left on disk.
QStringList tree(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(folder.size() + 1);
    paths.sort();
    return paths;
}

QByteArray listing(const QList<std::pair<QString, qint64>>& objects) {
    QJsonArray contents;
    for (const auto& [key, size] : objects)
        contents.append(QJsonObject{{u"Key"_s, key},
                                    {u"Size"_s, size},
                                    {u"LastModified"_s, u"2024-01-02T03:04:05+00:00"_s}});
    return QJsonDocument(QJsonObject{{u"Contents"_s, contents}}).toJson();
}

S3Entry objectRow(const QString& key, qint64 size) {
    return S3Entry{key, key.mid(key.lastIndexOf(u'/') + 1),
                   S3Object{key, size, u"2024-01-02T03:04:05+00:00"_s, std::nullopt}};
}

// The one call that starts with command; the order of runs that start together is not fixed.
QStringList callOf(const QList<QStringList>& calls, const QStringList& command) {
    QStringList found;
    for (const QStringList& call : calls)
        if (call.mid(0, command.size()) == command) {
            if (!found.isEmpty())
                return {};
            found = call;
        }
    return found;
}

S3Entry folderRow(const QString& prefix) {
    return S3Entry{prefix, prefix, S3Entry::Folder{}};
}

// A stand-in "aws s3 cp" that reports progress and writes its destination bit by bit, the
// way the real one does (a temporary name, renamed at the end).
const QByteArray slowCopy = R"(
to="$4"
printf 'Completed 1.0 KiB/4.0 KiB (1.0 KiB/s) with 1 file(s) remaining\r'
printf 'partial' > "$to.tmp1234"
sleep "${SLOW:-0}"
printf 'Completed 4.0 KiB/4.0 KiB (2.0 KiB/s) with 1 file(s) remaining\r'
mv "$to.tmp1234" "$to"
printf 'download: s3://bk/k to %s\n' "$to"
)";

struct Fixture {
    FakeAws aws;
    QTemporaryDir home;
    std::shared_ptr<QStringList> history = std::make_shared<QStringList>();
    std::unique_ptr<TransferQueue> queue;

    Fixture() {
        AWSContext context{
            Runner{FakeAws::executable(),
                   [history = history](const HistoryEntry& entry) { *history << entry.command; }},
            u"dev"_s, u"eu-west-1"_s};
        queue = std::make_unique<TransferQueue>(u"bk"_s, context);
    }
    ~Fixture() {
        queue.reset();
        test::drainRuns();
    }

    [[nodiscard]] QString answers() const { return qEnvironmentVariable("FAKE_AWS_ANSWERS"); }
    void script(const QString& name, const QByteArray& text) const {
        writeFile(answers() + u'/' + name + u".sh"_s, text);
    }
    void body(const QString& name, const QByteArray& bytes) const {
        writeFile(answers() + u'/' + name + u".body"_s, bytes);
    }
    [[nodiscard]] QString path(const QString& relative) const { return home.filePath(relative); }
    const TransferRow& only() const { return queue->rows().constFirst(); }
    void waitFinished(quint64 id) const {
        QTRY_VERIFY_WITH_TIMEOUT(queue->row(id) && queue->row(id)->isFinished(), 20000);
    }
};

} // namespace

class TestTransferQueue final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("SLOW", "0"); }

    // The file under its real name is the old one until the new one is whole.
    void downloadReplacesOnlyWhenComplete() {
        Fixture f;
        f.script(u"s3-cp"_s, slowCopy);
        qputenv("SLOW", "1");
        const QString target = f.path(u"report.pdf"_s);
        writeFile(target, "old");
        const quint64 id =
            f.queue->downloadFile(*objectRow(u"a/report.pdf"_s, 4096).object(), target);
        QCOMPARE(f.only().state, State::running);
        QCOMPARE(f.only().total, 4096);
        QTRY_COMPARE_WITH_TIMEOUT(f.only().done, 1024, 10000);
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(tree(f.home.path()).size(), 3); // the target, the partial folder and its file
        f.waitFinished(id);
        qputenv("SLOW", "0");
        QCOMPARE(f.only().state, State::done);
        QCOMPARE(f.only().location, target);
        QCOMPARE(readFile(target), QByteArray("partial"));
        QCOMPARE(tree(f.home.path()), QStringList{u"report.pdf"_s});
        QCOMPARE(attribute(target, "user.xdg.origin.url"), QByteArray("s3://bk/a/report.pdf"));
        QCOMPARE(f.history->size(), 1); // one run, recorded
        QVERIFY(f.history->first().startsWith(u"aws s3 cp s3://bk/a/report.pdf "_s));
    }

    // Cancel, failures and quitting: the row says why, the old file stays, nothing is left.
    void downloadEnds_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("how"); // cancel, destroy or nothing
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        const QByteArray writeThenWait = "printf 'part' > \"$4.tmp\"\nsleep 30\n";
        QTest::newRow("cancel") << writeThenWait << u"cancel"_s << int(State::cancelled)
                                << QString();
        QTest::newRow("window gone") << writeThenWait << u"destroy"_s << -1 << QString();
        QTest::newRow("disk full")
            << QByteArray("printf 'part' > \"$4.tmp\"\necho 'download failed: s3://bk/k to x "
                          "[Errno 28] No space left on device' >&2\nexit 1\n")
            << QString() << int(State::failed) << u"The disk is full."_s;
        QTest::newRow("object gone")
            << QByteArray("echo 'fatal error: An error occurred (404) when calling the "
                          "HeadObject operation: Key \"k\" does not exist' >&2\nexit 1\n")
            << QString() << int(State::failed)
            << u"fatal error: An error occurred (404) when calling the HeadObject operation: "
               u"Key \"k\" does not exist"_s;
        QTest::newRow("killed") << QByteArray("printf 'part' > \"$4.tmp\"\nkill -KILL $$\n")
                                << QString() << int(State::failed)
                                << u"The aws tool was stopped (Killed)."_s;
        QTest::newRow("file size limit")
            << QByteArray("printf 'part' > \"$4.tmp\"\nkill -XFSZ $$\n") << QString()
            << int(State::failed) << u"The file is larger than this system lets a program write."_s;
    }
    void downloadEnds() {
        QFETCH(QByteArray, script);
        QFETCH(QString, how);
        QFETCH(int, state);
        QFETCH(QString, message);
        Fixture f;
        f.script(u"s3-cp"_s, script);
        const QString target = f.path(u"k"_s);
        writeFile(target, "old");
        writeFile(f.path(u"other"_s), "untouched");
        const quint64 id = f.queue->downloadFile(*objectRow(u"k"_s, 4).object(), target);
        if (!how.isEmpty()) {
            // The old file, the other one, the partial folder and the tool's file in it.
            QTRY_VERIFY_WITH_TIMEOUT(tree(f.home.path()).size() == 4, 10000);
            if (how == u"cancel")
                f.queue->cancel(id);
            else
                f.queue.reset();
        }
        if (f.queue) {
            f.waitFinished(id);
            QCOMPARE(int(f.only().state), state);
            QCOMPARE(f.only().message, message);
            QCOMPARE(f.queue->activeCount(), 0);
        }
        test::drainRuns();
        QCOMPARE(tree(f.home.path()), (QStringList{u"k"_s, u"other"_s}));
        QCOMPARE(readFile(target), QByteArray("old"));
        QCOMPARE(readFile(f.path(u"other"_s)), QByteArray("untouched"));
    }

    // A folder the user may not write to: the row says why, and nothing runs or is left.
    void readOnlyTarget() {
        if (::geteuid() == 0)
            QSKIP("root writes anywhere: run as nobody by tst_transferqueue_unprivileged");
        Fixture f;
        f.script(u"s3-cp"_s, slowCopy);
        const QString folder = f.path(u"locked"_s);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const quint64 id = f.queue->downloadFile(*objectRow(u"k"_s, 4).object(), folder + u"/k"_s);
        f.waitFinished(id);
        QCOMPARE(f.queue->row(id)->state, State::failed);
        QCOMPARE(f.queue->row(id)->message, u"You can't write to the folder “locked”."_s);
        QVERIFY(f.aws.calls().isEmpty());
        QCOMPARE(tree(f.home.path()), QStringList{u"locked"_s});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // An empty object and one listed at 5 TB go through the same row without trouble.
    void extremeSizes() {
        Fixture f;
        f.script(u"s3-cp"_s, "printf '' > \"$4\"\n");
        const quint64 empty = f.queue->downloadFile(*objectRow(u"e"_s, 0).object(), f.path(u"e"_s));
        f.waitFinished(empty);
        QCOMPARE(f.queue->row(empty)->state, State::done);
        QCOMPARE(f.queue->row(empty)->total, 0);
        QCOMPARE(readFile(f.path(u"e"_s)), QByteArray());

        constexpr qint64 fiveTB = 5'000'000'000'000;
        f.script(u"s3-cp"_s, "printf 'Completed 1.0 GiB/4.5 TiB (100.0 MiB/s) with 1 file(s) "
                             "remaining\\r'\nsleep 30\n");
        const quint64 huge =
            f.queue->downloadFile(*objectRow(u"h"_s, fiveTB).object(), f.path(u"h"_s));
        QTRY_COMPARE_WITH_TIMEOUT(f.queue->row(huge)->done, qint64(1) << 30, 10000);
        QCOMPARE(f.queue->row(huge)->total, fiveTB);
        f.queue->cancel(huge);
        f.waitFinished(huge);
        QCOMPARE(f.queue->row(huge)->state, State::cancelled);
        QCOMPARE(tree(f.home.path()), QStringList{u"e"_s});
    }

    // Where the download cannot go, the row says so before any run.
    void downloadTargetProblems() {
        Fixture f;
        f.script(u"s3-cp"_s, slowCopy);
        const quint64 gone =
            f.queue->downloadFile(*objectRow(u"k"_s, 4).object(), f.path(u"nowhere/k"_s));
        f.waitFinished(gone);
        QCOMPARE(f.queue->row(gone)->message,
                 u"The folder “%1” doesn't exist."_s.arg(f.path(u"nowhere"_s)));
        QVERIFY(f.aws.calls().isEmpty());

        // A folder where the file goes: the tool ran, the folder is untouched.
        QDir().mkpath(f.path(u"k/inside"_s));
        const quint64 folder =
            f.queue->downloadFile(*objectRow(u"k"_s, 4).object(), f.path(u"k"_s));
        f.waitFinished(folder);
        QCOMPARE(f.queue->row(folder)->state, State::failed);
        QCOMPARE(f.queue->row(folder)->message, u"A folder named “k” is in the way."_s);
        QCOMPARE(tree(f.home.path()), (QStringList{u"k"_s, u"k/inside"_s}));

        // Retry runs it again once the way is clear.
        QDir(f.path(u"k"_s)).removeRecursively();
        f.queue->retry(folder);
        f.waitFinished(folder);
        QCOMPARE(f.queue->row(folder)->state, State::done);
        QCOMPARE(readFile(f.path(u"k"_s)), QByteArray("partial"));
    }

    // A folder is one listing and one recursive run, started together; keys unsafe on disk are
    // left out of it and fetched on their own under safe names, never outside the target.
    void folderWithUnsafeKeys() {
        Fixture f;
        f.aws.answer(u"s3api-list-objects-v2"_s, listing({{u"p/f/"_s, 0},
                                                          {u"p/f/a.txt"_s, 3},
                                                          {u"p/f/sub/b.txt"_s, 3},
                                                          {u"p/f/../../x"_s, 4},
                                                          {u"p/f//y"_s, 4}}));
        f.script(u"s3-cp"_s, "mkdir -p \"$4/sub\"\nprintf aaa > \"$4/a.txt\"\n"
                             "printf bbb > \"$4/sub/b.txt\"\n");
        f.body(u"s3api-get-object"_s, "safe");
        QDir().mkpath(f.path(u"target"_s));
        const quint64 id =
            f.queue->downloadInto(u"p/"_s, {folderRow(u"p/f/"_s)}, f.path(u"target"_s));
        QCOMPARE(f.only().title, u"f"_s);
        f.waitFinished(id);
        QCOMPARE(f.only().state, State::done);
        QCOMPARE(f.only().total, 14);
        QCOMPARE(f.only().location, f.path(u"target/f"_s));
        QCOMPARE(f.only().renamed,
                 (QStringList{u"f/../../x → f/object/object/x"_s, u"f//y → f/object/y"_s}));
        QCOMPARE(f.only().message, u"2 keys renamed on disk"_s);
        QCOMPARE(tree(f.home.path()),
                 (QStringList{u"target"_s, u"target/f"_s, u"target/f/a.txt"_s, u"target/f/object"_s,
                              u"target/f/object/object"_s, u"target/f/object/object/x"_s,
                              u"target/f/object/y"_s, u"target/f/sub"_s, u"target/f/sub/b.txt"_s}));
        QCOMPARE(attribute(f.path(u"target/f/sub/b.txt"_s), "user.xdg.origin.url"),
                 QByteArray("s3://bk/p/f/sub/b.txt"));

        const QList<QStringList> calls = f.aws.calls();
        QCOMPARE(calls.size(), 4);
        const QStringList copy = callOf(calls, {u"s3"_s, u"cp"_s});
        QCOMPARE(callOf(calls, {u"s3api"_s, u"list-objects-v2"_s}).mid(0, 5),
                 S3Transfers::listKeys(u"bk"_s, u"p/f/"_s));
        QCOMPARE(copy.mid(0, 5),
                 S3Transfers::downloadFolder(u"bk"_s, u"p/f/"_s, copy[3]).mid(0, 5));
        // Both unsafe keys are left out by pattern, not by name: the run started unknowing.
        QCOMPARE(copy.mid(5, 11), S3Transfers::downloadFolder(u"bk"_s, u"p/f/"_s, copy[3]).mid(5));
        QVERIFY(calls[2].contains(u"--key=p/f/../../x"_s));
        QVERIFY(calls[3].contains(u"--key=p/f//y"_s));
    }

    // A key whose only fault is a piece too long for a file name has no pattern: once the
    // listing names it, the copy runs again without it.
    void folderRunsAgainForUnpatternedKeys() {
        Fixture f;
        const QString longName = QString(300, u'x');
        f.aws.answer(u"s3api-list-objects-v2"_s,
                     listing({{u"p/f/a.txt"_s, 3}, {u"p/f/"_s + longName, 4}}));
        f.script(u"s3-cp"_s, "mkdir -p \"$4\"\nprintf aaa > \"$4/a.txt\"\n");
        f.body(u"s3api-get-object"_s, "safe");
        QDir().mkpath(f.path(u"target"_s));
        const quint64 id =
            f.queue->downloadInto(u"p/"_s, {folderRow(u"p/f/"_s)}, f.path(u"target"_s));
        f.waitFinished(id);
        QVERIFY2(f.only().state == State::done, qPrintable(f.only().message));
        QCOMPARE(f.only().renamed.size(), 1);
        QCOMPARE(tree(f.path(u"target"_s)),
                 (QStringList{u"f"_s, u"f/a.txt"_s, u"f/"_s + QString(255, u'x')}));
        const QList<QStringList> calls = f.aws.calls();
        QCOMPARE(calls.size(), 4);
        QStringList copies;
        for (const QStringList& call : calls)
            if (call.first() == u"s3"_s)
                copies << call.filter(u"--exclude="_s).join(u' ');
        QCOMPARE(copies.size(), 2);
        QVERIFY(!copies.first().contains(longName));
        QVERIFY(copies.last().contains(u"--exclude="_s + longName));
        QVERIFY(calls.last().contains(u"--key=p/f/"_s + longName));
    }

    // A listing that fails stops the copy started beside it: the row says why, nothing is left.
    void folderListingFails() {
        Fixture f;
        f.aws.answer(u"s3api-list-objects-v2"_s, {}, 254, "An error occurred (AccessDenied)");
        f.script(u"s3-cp"_s, "mkdir -p \"$4\"\nprintf part > \"$4/a.tmp\"\nsleep 30\n");
        QDir().mkpath(f.path(u"target"_s));
        const quint64 id =
            f.queue->downloadInto(u"p/"_s, {folderRow(u"p/f/"_s)}, f.path(u"target"_s));
        f.waitFinished(id); // well before the copy would end by itself
        QCOMPARE(f.only().state, State::failed);
        QCOMPARE(f.only().message, u"An error occurred (AccessDenied)"_s);
        test::drainRuns();
        QCOMPARE(tree(f.home.path()), QStringList{u"target"_s});
    }

    // Several rows of a level are one filtered run, merged into what the folder holds.
    void selectionIsOneRun() {
        Fixture f;
        f.aws.answer(u"s3api-list-objects-v2"_s, listing({{u"p/d/in.txt"_s, 2}}));
        f.script(u"s3-cp"_s, "mkdir -p \"$4/d\"\nprintf 1 > \"$4/a*.txt\"\nprintf 2 > \"$4/b\"\n"
                             "printf 3 > \"$4/d/in.txt\"\n");
        const QString target = f.path(u"target"_s);
        writeFile(target + u"/d/mine.txt"_s, "kept");
        writeFile(target + u"/b"_s, "replaced");
        const quint64 id = f.queue->downloadInto(
            u"p/"_s, {objectRow(u"p/a*.txt"_s, 1), objectRow(u"p/b"_s, 1), folderRow(u"p/d/"_s)},
            target);
        QCOMPARE(f.only().title, u"3 items"_s);
        f.waitFinished(id);
        QCOMPARE(f.only().state, State::done);
        QCOMPARE(f.only().location, target);
        QCOMPARE(tree(target),
                 (QStringList{u"a*.txt"_s, u"b"_s, u"d"_s, u"d/in.txt"_s, u"d/mine.txt"_s}));
        QCOMPARE(readFile(target + u"/b"_s), QByteArray("2"));
        QCOMPARE(readFile(target + u"/d/mine.txt"_s), QByteArray("kept"));
        const QList<QStringList> calls = f.aws.calls();
        QCOMPARE(calls.size(), 2); // the folder's listing and one copy
        const QStringList copy = callOf(calls, {u"s3"_s, u"cp"_s});
        const QStringList expected = S3Transfers::downloadSelection(
            u"bk"_s, u"p/"_s, {{u"a*.txt"_s, u"b"_s}, {u"d"_s}, std::nullopt}, copy.value(3));
        QCOMPARE(copy.mid(0, expected.size()), expected);
    }

    // Most of a fully listed level: the run names what stays behind, and still leaves out an
    // unsafe key of the level, which comes down on its own under a safe name.
    void mostOfALevelNamesTheRest() {
        Fixture f;
        f.script(u"s3-cp"_s, "printf 1 > \"$4/a\"\nprintf 2 > \"$4/b\"\n");
        f.body(u"s3api-get-object"_s, "safe");
        const QString target = f.path(u"target"_s);
        QVERIFY(QDir().mkpath(target));
        const quint64 id = f.queue->downloadInto(
            u"p/"_s, {objectRow(u"p/a"_s, 1), objectRow(u"p/b"_s, 1), objectRow(u"p/.."_s, 4)},
            target, QStringList{u"c"_s});
        f.waitFinished(id);
        QVERIFY2(f.only().state == State::done, qPrintable(f.only().message));
        QCOMPARE(tree(target), (QStringList{u"a"_s, u"b"_s, u"object"_s}));
        const QList<QStringList> calls = f.aws.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].mid(4, 2), (QStringList{u"--recursive"_s, u"--exclude=c"_s}));
        QVERIFY(calls[0].contains(u"--exclude=.."_s));
        QVERIFY(!calls[0].contains(u"--exclude=*"_s));
        QVERIFY(calls[1].contains(u"--key=p/.."_s));
    }

    // Two run at once; the rest wait, and Cancel All ends every one.
    void concurrencyAndCancelAll() {
        Fixture f;
        f.script(u"s3-cp"_s, "sleep 30\n");
        QSignalSpy active(f.queue.get(), &TransferQueue::activeCountChanged);
        QList<quint64> ids;
        for (const QString& name : {u"a"_s, u"b"_s, u"c"_s})
            ids << f.queue->downloadFile(*objectRow(name, 1).object(), f.path(name));
        QCOMPARE(f.queue->row(ids[0])->state, State::running);
        QCOMPARE(f.queue->row(ids[1])->state, State::running);
        QCOMPARE(f.queue->row(ids[2])->state, State::queued);
        QCOMPARE(f.queue->activeCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.calls().size(), 2, 10000);
        f.queue->cancelAll();
        QCOMPARE(f.queue->row(ids[2])->state, State::cancelled); // never started
        for (const quint64 id : ids)
            f.waitFinished(id);
        for (const quint64 id : ids)
            QCOMPARE(f.queue->row(id)->state, State::cancelled);
        QCOMPARE(f.queue->activeCount(), 0);
        QVERIFY(!active.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.aws.terminations(), 2, 5000);
        QCOMPARE(tree(f.home.path()), QStringList{});
        f.queue->clearFinished();
        QVERIFY(f.queue->rows().isEmpty());
    }

    // Files go up in one run through a folder of links; each folder in a run of its own
    // that follows no links; what cannot be read fails alone.
    void uploads() {
        Fixture f;
        f.script(u"s3-cp"_s,
                 "printf 'Completed 1 Byte/2 Bytes with 1 file(s) remaining\\r'\nls \"$3\" > "
                 "\"$FAKE_AWS_ANSWERS/staged.$$\" 2>/dev/null\nexit 0\n");
        writeFile(f.path(u"in/a.txt"_s), "a");
        writeFile(f.path(u"in/ü b.txt"_s), "b");
        writeFile(f.path(u"in/photos/1.jpg"_s), "12");
        QSignalSpy uploaded(f.queue.get(), &TransferQueue::uploaded);
        const QList<quint64> ids =
            f.queue->upload(u"up/"_s, {{f.path(u"in/a.txt"_s), u"a (2).txt"_s, false},
                                       {f.path(u"in/photos"_s), u"photos"_s, true},
                                       {f.path(u"in/gone.txt"_s), u"gone.txt"_s, false},
                                       {f.path(u"in/ü b.txt"_s), u"ü b.txt"_s, false}});
        QCOMPARE(ids.size(), 3);
        const TransferRow* gone = f.queue->row(ids[1]);
        QCOMPARE(gone->state, State::failed);
        QCOMPARE(gone->title, u"gone.txt"_s);
        QVERIFY2(gone->message.contains(u"No such file"_s), qPrintable(gone->message));
        f.waitFinished(ids[0]);
        f.waitFinished(ids[2]);
        QCOMPARE(f.queue->row(ids[0])->state, State::done);
        QCOMPARE(f.queue->row(ids[0])->total, 2);
        QCOMPARE(f.queue->row(ids[2])->state, State::done);
        QCOMPARE(f.queue->row(ids[2])->title, u"2 files"_s);
        QCOMPARE(uploaded.size(), 2);

        QList<QStringList> copies = f.aws.calls();
        std::sort(copies.begin(), copies.end(),
                  [](const QStringList& a, const QStringList& b) { return a[3] < b[3]; });
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies[1].mid(0, 6), S3Transfers::uploadFolder(f.path(u"in/photos"_s), u"bk"_s,
                                                                u"up/photos/"_s, false));
        QCOMPARE(copies[0][4], u"--follow-symlinks"_s);
        QCOMPARE(copies[0][3], u"s3://bk/up/"_s);
        // The staging folder held links named as the keys, and is gone.
        QStringList staged;
        for (const QString& file : QDir(f.answers()).entryList({u"staged.*"_s}))
            staged << QString::fromUtf8(readFile(f.answers() + u'/' + file)).split(u'\n');
        QVERIFY(staged.contains(u"a (2).txt"_s));
        QVERIFY(staged.contains(u"ü b.txt"_s));
        QVERIFY(!QFileInfo::exists(copies[0][2]));
    }

    // Files the tool skipped leave the upload done, with its words.
    void uploadWithSkippedFiles() {
        Fixture f;
        f.script(u"s3-cp"_s, "echo 'warning: Skipping file /x/secret. File/Directory is not "
                             "readable.' >&2\nexit 2\n");
        writeFile(f.path(u"dir/secret"_s), "s");
        const QList<quint64> ids = f.queue->upload(QString(), {{f.path(u"dir"_s), u"dir"_s, true}});
        f.waitFinished(ids[0]);
        QCOMPARE(f.only().state, State::done);
        QCOMPARE(f.only().message,
                 u"warning: Skipping file /x/secret. File/Directory is not readable."_s);
    }
};

QTEST_GUILESS_MAIN(TestTransferQueue)
#include "tst_transferqueue.moc"
