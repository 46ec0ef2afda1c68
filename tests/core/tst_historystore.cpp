/*
 * Tests HistoryStore, which keeps a newest-first list of command entries and saves it as a compact
 * JSON array at the given path. record and clear change entries() at once; the file is checked
 * only after waitForSaved or after the store is destroyed, because several cases reload through a
 * fresh store at that point. The cases pin the file format, how dates are rounded, the entry limit
 * and the 0600 file mode. They also pin how a damaged or unreadable file is loaded as far as it
 * can be read and then moved aside whole before the first save. The last case kills a separate
 * writer program during its saves and requires a whole snapshot on disk every time.
 */
#include "core/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Dates in the file are seconds from this UTC instant.
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Entry n gets its own date and command, exit code n % 3 - 1 and duration n * 0.25; n = 2 gives
// exit code 1 and duration 0.5.
HistoryEntry makeEntry(int n) {
    return {QUuid::createUuid(), referenceDate.addMSecs(700'000'000'123LL + n * 1'001LL),
            u"aws sts get-caller-identity --profile p%1"_s.arg(n), n % 3 - 1, n * 0.25};
}

// Written the way the file format describes it, independently of the store's encoder.
QJsonObject toJson(const HistoryEntry& entry) {
    // The id is written in upper case without braces, and the date as seconds from referenceDate
    // with milliseconds as the fraction; msecsTo counts between instants, so the entry's own
    // offset does not change the number.
    return {{u"id"_s, entry.id.toString(QUuid::WithoutBraces).toUpper()},
            {u"date"_s, static_cast<double>(referenceDate.msecsTo(entry.date)) / 1000.0},
            {u"command"_s, entry.command},
            {u"exitCode"_s, entry.exitCode},
            {u"duration"_s, entry.duration}};
}

QByteArray toJson(const QList<HistoryEntry>& entries) {
    QJsonArray array;
    for (const auto& entry : entries)
        array.append(toJson(entry));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one read
// alike.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Permission bits only, or -1 when stat fails.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

} // namespace

// QTest runs each private slot as a test function and calls init before each one.
class TestHistoryStore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void writesTheFileFormat();
    void roundTripsThroughTheFile();
    void roundsDatesToMilliseconds_data();
    void roundsDatesToMilliseconds();
    void keepsReadableEntriesOfDamagedFiles_data();
    void keepsReadableEntriesOfDamagedFiles();
    void unreadableFileIsKeptAside();
    void hugeFileLoadsItsStartAndIsKeptAside();
    void asideNamesNeverCollide();
    void writesNothingWhenTheFileCannotBeSetAside();
    void missingOrUnreadableFileGivesEmptyHistory();

    void keepsNewestFirstAndDropsOldestBeyondLimit();
    void loadsLongerFileWholeAndTrimsOnRecord();
    void clearLeavesEmptyArray();
    void createsMissingFolders();
    void savesOwnerOnly_data();
    void savesOwnerOnly();
    void unencodableEntryLeavesFileAlone_data();
    void unencodableEntryLeavesFileAlone();
    void signalsOncePerRealChange();
    void equalEntriesHashAlike();

    void survivesKillDuringSave();

private:
    // Reassigned in every init, which removes the previous test's folder along with its history
    // and aside files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestHistoryStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"history.json"_s);
}

void TestHistoryStore::writesTheFileFormat() {
    HistoryStore store(m_path);
    const HistoryEntry older{QUuid::fromString(u"6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b"),
                             QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC),
                             u"aws s3 ls 's3://my bucket/'"_s, 254, 0.5};
    const HistoryEntry newer{QUuid::fromString(u"{00c0ffee-0000-4000-a000-00000000abcd}"),
                             QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 250), Qt::UTC),
                             u"aws sts get-caller-identity \"x\""_s, -1, 1.75};
    // older is recorded first, so it ends up second in the newest-first file.
    store.record(older);
    store.record(newer);
    store.waitForSaved();

    const QByteArray bytes = readFile(m_path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    // The bytes must equal Qt's compact form of the same document, so the file carries no extra
    // whitespace.
    QCOMPARE(bytes, document.toJson(QJsonDocument::Compact));

    const QJsonArray array = document.array();
    QCOMPARE(array.size(), 2);
    // Sorted, because keys() has its own order; each object must have exactly these five keys.
    const QStringList keys{u"command"_s, u"date"_s, u"duration"_s, u"exitCode"_s, u"id"_s};
    for (const auto& value : array) {
        QStringList actual = value.toObject().keys();
        actual.sort();
        QCOMPARE(actual, keys);
    }

    const QJsonObject first = array[0].toObject();
    QCOMPARE(first[u"id"].toString(), u"00C0FFEE-0000-4000-A000-00000000ABCD"_s);
    // 2001-01-02 00:00:01.250 is 86401.25 seconds after the reference date.
    QCOMPARE(first[u"date"].toDouble(), 86401.25);
    QCOMPARE(first[u"command"].toString(), newer.command);
    QCOMPARE(first[u"exitCode"].toDouble(), -1.0);
    QCOMPARE(first[u"duration"].toDouble(), 1.75);

    const QJsonObject second = array[1].toObject();
    QCOMPARE(second[u"id"].toString(), u"6F1D2C3B-4A5E-4F60-8A7B-9C0D1E2F3A4B"_s);
    // 23:59:59 on the last day of 2000 is one second before the reference date, so -1.
    QCOMPARE(second[u"date"].toDouble(), -1.0);
    QCOMPARE(second[u"exitCode"].toDouble(), 254.0);

    // Integers as integers: a reader expecting Int32 should not meet "254.0".
    QVERIFY(bytes.contains(R"("exitCode":254)"));
    QVERIFY(!bytes.contains(R"("exitCode":254.)"));
}

void TestHistoryStore::roundTripsThroughTheFile() {
    // Edge values for the round trip: a null UUID, the int32 extremes as exit codes, non-ASCII
    // text, control characters and quotes, an empty command, a date at a +5 h offset, and a
    // duration of -0.0.
    const QList<HistoryEntry> recorded{
        {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), u"aws s3 ls"_s, 0, 0.123456789},
        {QUuid(), QDateTime(QDate(1990, 5, 6), QTime(7, 8, 9, 999), Qt::UTC),
         u"aws ssm put-parameter --value **** --name 'a b' \u00e9\u6f22 \U0001F600"_s,
         std::numeric_limits<std::int32_t>::min(), 0},
        {QUuid::createUuid(), QDateTime(QDate(2090, 1, 1), QTime(0, 0, 0, 1), Qt::UTC),
         u"line\nbreak\ttab \"quote\" \\ back"_s, std::numeric_limits<std::int32_t>::max(), 1e9},
        {QUuid::createUuid(),
         QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 500), QTimeZone(5 * 3600)), QString(), -1,
         -0.0},
    };
    {
        HistoryStore store(m_path);
        // Recorded oldest first by walking the list backwards, so the newest-first entries()
        // matches the list's own order.
        for (auto it = recorded.crbegin(); it != recorded.crend(); ++it)
            store.record(*it);
        // QDateTime equality compares instants, so the +5 h entry matches whatever zone it is held
        // in.
        QCOMPARE(store.entries(), recorded);
    }
    // The first store was destroyed without waitForSaved; the reload shows that everything
    // recorded had reached the file by then.
    const HistoryStore reloaded(m_path);
    QCOMPARE(reloaded.entries(), recorded);
}

void TestHistoryStore::roundsDatesToMilliseconds_data() {
    QTest::addColumn<QByteArray>("seconds");
    QTest::addColumn<QDateTime>("expected");

    const auto utc = [](const char* iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    };
    QTest::newRow("reference date") << QByteArray("0") << utc("2001-01-01T00:00:00.000Z");
    // Seconds round to the nearest millisecond: 1.0004 s is 1000.4 ms and rounds down to 1.000 s,
    // while 1.0006 s rounds up to 1.001 s.
    QTest::newRow("rounds down") << QByteArray("1.0004") << utc("2001-01-01T00:00:01.000Z");
    QTest::newRow("rounds up") << QByteArray("1.0006") << utc("2001-01-01T00:00:01.001Z");
    // 999.6 ms rounds up to a whole second.
    QTest::newRow("rounds up to a whole second")
        << QByteArray("0.9996") << utc("2001-01-01T00:00:01.000Z");
    // -0.0006 s rounds to -1 ms, the last millisecond before the reference date.
    QTest::newRow("before the reference date")
        << QByteArray("-0.0006") << utc("2000-12-31T23:59:59.999Z");
    // 725760000 s is 8400 days: 23 years, 5 of them leap years, from 2001 to 2024.
    QTest::newRow("recent") << QByteArray("725760000.123") << utc("2024-01-01T00:00:00.123Z");
    QTest::newRow("integer") << QByteArray("725760000") << utc("2024-01-01T00:00:00.000Z");
}

void TestHistoryStore::roundsDatesToMilliseconds() {
    QFETCH(const QByteArray, seconds);
    QFETCH(const QDateTime, expected);
    // One valid entry whose date value is spliced in as the row's raw JSON text.
    QVERIFY(writeFile(m_path, R"([{"id":"6F1D2C3B-4A5E-4F60-8A7B-9C0D1E2F3A4B","date":)" + seconds +
                                  R"(,"command":"c","exitCode":0,"duration":1}])"));
    const HistoryStore store(m_path);
    QCOMPARE(store.entries().size(), 1);
    QCOMPARE(store.entries().constFirst().date, expected);
    // The loaded date is in UTC.
    QCOMPARE(store.entries().constFirst().date.timeSpec(), Qt::UTC);
}

void TestHistoryStore::keepsReadableEntriesOfDamagedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("readable"); // entries kept, all from the start of the file
    QTest::addColumn<bool>("keptAside");

    const QJsonObject good = toJson(makeEntry(1));
    // Builds a three-entry array whose middle entry has the key set to the value, or removed when
    // the value is undefined; the first and third entries stay valid.
    const auto withBadSecond = [&](const QString& key, const QJsonValue& value) {
        QJsonObject bad = toJson(makeEntry(2));
        if (value.isUndefined())
            bad.remove(key);
        else
            bad[key] = value;
        return QJsonDocument(QJsonArray{good, bad, toJson(makeEntry(3))})
            .toJson(QJsonDocument::Compact);
    };

    // A bad middle element costs only itself: the first and third entries stay.
    for (const auto& key : toJson(makeEntry(0)).keys())
        QTest::addRow("lacks %s", qPrintable(key))
            << withBadSecond(key, QJsonValue::Undefined) << 2 << true;

    QTest::newRow("id not a UUID") << withBadSecond(u"id"_s, u"not-a-uuid"_s) << 2 << true;
    // Only the plain id form without braces is accepted.
    QTest::newRow("id with braces")
        << withBadSecond(u"id"_s, u"{6F1D2C3B-4A5E-4F60-8A7B-9C0D1E2F3A4B}"_s) << 2 << true;
    QTest::newRow("id as number") << withBadSecond(u"id"_s, 7) << 2 << true;
    QTest::newRow("date as text") << withBadSecond(u"date"_s, u"2024-01-01T00:00:00Z"_s) << 2
                                  << true;
    QTest::newRow("command as number") << withBadSecond(u"command"_s, 1) << 2 << true;
    QTest::newRow("command null") << withBadSecond(u"command"_s, QJsonValue::Null) << 2 << true;
    // exitCode must be a whole number that fits in 32 bits; 2147483648 is one more than the
    // largest int32.
    QTest::newRow("exitCode fractional") << withBadSecond(u"exitCode"_s, 1.5) << 2 << true;
    QTest::newRow("exitCode beyond 32 bits")
        << withBadSecond(u"exitCode"_s, 2147483648.0) << 2 << true;
    QTest::newRow("exitCode as text") << withBadSecond(u"exitCode"_s, u"0"_s) << 2 << true;
    QTest::newRow("duration as text") << withBadSecond(u"duration"_s, u"1.5"_s) << 2 << true;
    QTest::newRow("duration null") << withBadSecond(u"duration"_s, QJsonValue::Null) << 2 << true;

    // A non-object element at the end costs only itself.
    QTest::newRow("element not an object")
        << QJsonDocument(QJsonArray{good, 3}).toJson(QJsonDocument::Compact) << 1 << true;
    // The top level must be an array; a lone object gives no entries and still counts as damage.
    QTest::newRow("object at top")
        << QJsonDocument(good).toJson(QJsonDocument::Compact) << 0 << true;
    // chopped(5) cuts into the second entry, so only the first is read.
    QTest::newRow("cut short") << toJson(QList{makeEntry(1), makeEntry(2)}).chopped(5) << 1 << true;
    // chopped(1) removes the closing bracket and a comma is added: both entries are whole, yet the
    // file is still set aside.
    QTest::newRow("cut after a comma")
        << toJson(QList{makeEntry(1), makeEntry(2)}).chopped(1) + "," << 2 << true;
    // A broken element between two whole ones is skipped, and reading resumes after it.
    QTest::newRow("broken in the middle")
        << toJson(QList{makeEntry(1)}).chopped(1) + R"(,{"id":x},)" +
               toJson(QList{makeEntry(2)}).sliced(1)
        << 2 << true;
    // Brackets and quotes escaped inside a string must not end the entry early; the first entry is
    // read and the cut entry after it is not.
    QTest::newRow("brackets and quotes inside commands")
        << QByteArray(R"([{"id":"6F1D2C3B-4A5E-4F60-8A7B-9C0D1E2F3A4B","date":1,)"
                      R"("command":"echo \"],[{\" }","exitCode":0,"duration":1},{"id":)")
        << 1 << true;
    // An extra ] after a whole array counts as damage, though its entry is kept.
    QTest::newRow("trailing garbage") << toJson(QList{makeEntry(1)}) + "]" << 1 << true;
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[{\x01", 6) << 0 << true;
    // Empty, blank and [] files are plain empty histories and are never set aside.
    QTest::newRow("empty file") << QByteArray() << 0 << false;
    QTest::newRow("blank file") << QByteArray(" \n") << 0 << false;
    QTest::newRow("empty array") << QByteArray("[]") << 0 << false;
}

// Loading never touches the file; the first save moves it aside whole, then writes the entries
// that could be read plus the new one.
void TestHistoryStore::keepsReadableEntriesOfDamagedFiles() {
    QFETCH(const QByteArray, bytes);
    QFETCH(const int, readable);
    QFETCH(const bool, keptAside);
    QVERIFY(writeFile(m_path, bytes));
    HistoryStore store(m_path);
    QCOMPARE(store.entries().size(), readable);
    if (readable > 0) {
        // The file's first entry comes first, whatever broke later.
        const QString first =
            QTest::currentDataTag() == QByteArray("brackets and quotes inside commands")
                ? u"echo \"],[{\" }"_s
                : makeEntry(1).command;
        // Only the brackets row has a command of its own; every other row's file starts with
        // makeEntry(1).
        QCOMPARE(store.entries().constFirst().command, first);
    }
    // Loading alone leaves the file untouched.
    QCOMPARE(readFile(m_path), bytes);

    const HistoryEntry added = makeEntry(9);
    store.record(added);
    store.waitForSaved();
    QCOMPARE(store.entries().size(), readable + 1);
    // A fresh store reads back exactly what was saved.
    QCOMPARE(HistoryStore(m_path).entries(), store.entries());

    const QStringList aside = QDir(m_dir->path()).entryList({u"history.json.unreadable-*"_s});
    if (!keptAside) {
        QVERIFY(aside.isEmpty());
        QVERIFY(store.movedAsideTo().isEmpty());
        return;
    }
    QCOMPARE(aside.size(), 1);
    // The aside name is the file name followed by .unreadable- and a date with a four-digit hour
    // and minute after the T.
    QVERIFY2(QRegularExpression(u"^history\\.json\\.unreadable-\\d{4}-\\d\\d-\\d\\dT\\d{4}$"_s)
                 .match(aside.constFirst())
                 .hasMatch(),
             qPrintable(aside.constFirst()));
    QCOMPARE(store.movedAsideTo(), m_dir->filePath(aside.constFirst()));
    // The aside copy holds the original bytes unchanged.
    QCOMPARE(readFile(store.movedAsideTo()), bytes);

    // Set aside once: later saves write over the store's own file.
    store.record(makeEntry(10));
    store.waitForSaved();
    QCOMPARE(QDir(m_dir->path()).entryList({u"history.json.unreadable-*"_s}).size(), 1);
}

void TestHistoryStore::unreadableFileIsKeptAside() {
    if (::geteuid() == 0)
        QSKIP("root reads files of any mode");
    const QByteArray bytes = toJson(QList{makeEntry(1), makeEntry(2)});
    QVERIFY(writeFile(m_path, bytes));
    // Mode 0 makes the file unreadable even to its owner, which root would bypass; the aside copy
    // is given 0600 below before its bytes are compared.
    QCOMPARE(::chmod(QFile::encodeName(m_path).constData(), 0), 0);
    HistoryStore store(m_path);
    QVERIFY(store.entries().isEmpty());
    store.record(makeEntry(3));
    store.waitForSaved();
    QVERIFY(!store.movedAsideTo().isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(store.movedAsideTo()).constData(), 0600), 0);
    QCOMPARE(readFile(store.movedAsideTo()), bytes);
    QCOMPARE(HistoryStore(m_path).entries(), store.entries());
}

// Far beyond what the store writes; only its start is read, and the rest survives aside.
void TestHistoryStore::hugeFileLoadsItsStartAndIsKeptAside() {
    // 50 MiB of entries, each command padded with 400 x characters.
    constexpr qint64 size = 50 * 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(size + 4096);
    bytes += '[';
    const QString padding(400, u'x');
    int count = 0;
    while (bytes.size() < size) {
        HistoryEntry entry = makeEntry(count++);
        entry.command += padding;
        // No comma before the first element, which comes right after the opening bracket.
        if (bytes.size() > 1)
            bytes += ',';
        bytes += QJsonDocument(toJson(entry)).toJson(QJsonDocument::Compact);
    }
    bytes += ']';
    QVERIFY(writeFile(m_path, bytes));

    HistoryStore store(m_path);
    QVERIFY(!store.entries().isEmpty());
    // Only part of the file was loaded.
    QVERIFY(store.entries().size() < count);
    // Entries load in file order, so entry k is makeEntry(k) plus the padding; a sample at a fixed
    // stride is checked.
    for (qsizetype k = 0; k < store.entries().size(); k += 997)
        QCOMPARE(store.entries()[k].command, makeEntry(static_cast<int>(k)).command + padding);

    store.record(makeEntry(-1));
    store.waitForSaved();
    // One record trims the list to exactly limit, which shows that at least limit - 1 entries had
    // been loaded.
    QCOMPARE(store.entries().size(), HistoryStore::limit);
    // The aside copy is the whole file, not only the part that was read.
    QCOMPARE(QFileInfo(store.movedAsideTo()).size(), bytes.size());
    QCOMPARE(HistoryStore(m_path).entries(), store.entries());
}

void TestHistoryStore::asideNamesNeverCollide() {
    // chopped(2) drops the closing brace and bracket, so each round's file is damaged, and the
    // appended round number makes each round's bytes differ.
    const QByteArray damaged = toJson(QList{makeEntry(1)}).chopped(2);
    QStringList kept;
    for (int round = 0; round < 3; ++round) {
        QVERIFY(writeFile(m_path, damaged + QByteArray::number(round)));
        HistoryStore store(m_path);
        store.record(makeEntry(2));
        store.waitForSaved();
        // The rounds follow each other within moments, and names carry only hours and minutes, so
        // names must differ even within the same minute.
        QVERIFY(!kept.contains(store.movedAsideTo()));
        kept << store.movedAsideTo();
        QCOMPARE(readFile(store.movedAsideTo()), damaged + QByteArray::number(round));
    }
}

void TestHistoryStore::writesNothingWhenTheFileCannotBeSetAside() {
    if (::geteuid() == 0)
        QSKIP("root renames in read-only folders");
    const QByteArray damaged = toJson(QList{makeEntry(1), makeEntry(2)}).chopped(3);
    QVERIFY(writeFile(m_path, damaged));
    const QByteArray folder = QFile::encodeName(m_dir->path());
    // 0500 takes write permission from the folder, so the file cannot be renamed aside.
    QCOMPARE(::chmod(folder.constData(), 0500), 0);
    HistoryStore store(m_path);
    store.record(makeEntry(3));
    store.waitForSaved();
    QCOMPARE(::chmod(folder.constData(), 0700), 0);
    // Memory still gains the entry: one readable entry from the damaged file plus the new one.
    QCOMPARE(store.entries().size(), 2);
    QVERIFY(store.movedAsideTo().isEmpty());
    // With no copy set aside, the damaged file is not overwritten.
    QCOMPARE(readFile(m_path), damaged);

    // Once it can be set aside, the next save does so and writes.
    store.record(makeEntry(4));
    store.waitForSaved();
    QCOMPARE(readFile(store.movedAsideTo()), damaged);
    QCOMPARE(HistoryStore(m_path).entries(), store.entries());
}

void TestHistoryStore::missingOrUnreadableFileGivesEmptyHistory() {
    const HistoryStore missing(m_path);
    QVERIFY(missing.entries().isEmpty());
    // Loading a missing file does not create it.
    QVERIFY(!QFileInfo::exists(m_path));

    // A folder where the file should be cannot be read (nor replaced); the store still works.
    QVERIFY(QDir().mkpath(m_path));
    HistoryStore blocked(m_path);
    QVERIFY(blocked.entries().isEmpty());
    const HistoryEntry entry = makeEntry(1);
    blocked.record(entry);
    // record still updates the list in memory even though nothing can be saved.
    QCOMPARE(blocked.entries(), QList{entry});
    QVERIFY(QFileInfo(m_path).isDir());
}

void TestHistoryStore::keepsNewestFirstAndDropsOldestBeyondLimit() {
    QList<HistoryEntry> recorded;
    {
        HistoryStore store(m_path);
        // Records limit + 1 entries, one more than the store keeps; each new entry is first at
        // once.
        for (int n = 0; n <= HistoryStore::limit; ++n) {
            recorded.prepend(makeEntry(n));
            store.record(recorded.constFirst());
            QCOMPARE(store.entries().constFirst(), recorded.constFirst());
        }
        // limit + 1 is 501, so limit is 500 here.
        QCOMPARE(recorded.size(), 501);
        // The oldest entry, now at the end, is the one dropped.
        recorded.removeLast();
        QCOMPARE(store.entries(), recorded);
    }
    QCOMPARE(HistoryStore(m_path).entries(), recorded);
}

void TestHistoryStore::loadsLongerFileWholeAndTrimsOnRecord() {
    QList<HistoryEntry> onDisk;
    // 600 entries, newest first, which is more than limit; loading keeps all of them.
    for (int n = 600; n > 0; --n)
        onDisk.append(makeEntry(n));
    QVERIFY(writeFile(m_path, toJson(onDisk)));

    HistoryStore store(m_path);
    QCOMPARE(store.entries(), onDisk);

    const HistoryEntry latest = makeEntry(601);
    store.record(latest);
    // A record trims the list to limit: the new entry plus the first 499 from disk, 500 in all.
    const QList<HistoryEntry> expected = QList{latest} + onDisk.first(499);
    QCOMPARE(store.entries(), expected);
    store.waitForSaved();
    QCOMPARE(HistoryStore(m_path).entries(), expected);
}

void TestHistoryStore::clearLeavesEmptyArray() {
    HistoryStore store(m_path);
    store.record(makeEntry(1));
    store.record(makeEntry(2));
    store.clear();
    store.waitForSaved();
    QVERIFY(store.entries().isEmpty());
    // Clearing writes an empty array with mode 0600 rather than removing the file.
    QCOMPARE(readFile(m_path), QByteArray("[]"));
    QCOMPARE(modeOf(m_path), 0600);
    QVERIFY(HistoryStore(m_path).entries().isEmpty());
}

void TestHistoryStore::createsMissingFolders() {
    const QString nested = m_dir->filePath(u"a/b/Skylet/history.json"_s);
    const HistoryEntry entry = makeEntry(1);
    // A temporary store records and is destroyed at once; the second store finding the entry shows
    // the missing folders were created and the save finished.
    HistoryStore(nested).record(entry);
    QCOMPARE(HistoryStore(nested).entries(), QList{entry});
}

void TestHistoryStore::savesOwnerOnly_data() {
    QTest::addColumn<int>("existingMode"); // -1: no file yet
    QTest::addColumn<int>("umask");

    QTest::newRow("new file") << -1 << 022;
    QTest::newRow("new file, open umask") << -1 << 0;
    QTest::newRow("existing 0644") << 0644 << 022;
    // A world-writable file and umask 0: the saved file must still be 0600.
    QTest::newRow("existing 0666, open umask") << 0666 << 0;
}

void TestHistoryStore::savesOwnerOnly() {
    QFETCH(const int, existingMode);
    QFETCH(const int, umask);

    if (existingMode >= 0) {
        QVERIFY(writeFile(m_path, toJson(QList{makeEntry(1)})));
        QCOMPARE(::chmod(QFile::encodeName(m_path).constData(), static_cast<mode_t>(existingMode)),
                 0);
    }
    // umask is process-wide, so the previous value is restored once the save is done.
    const mode_t previous = ::umask(static_cast<mode_t>(umask));
    HistoryStore store(m_path);
    store.record(makeEntry(2));
    store.waitForSaved();
    ::umask(previous);

    // 0600 whatever the existing mode or the umask was.
    QCOMPARE(modeOf(m_path), 0600);
    QCOMPARE(HistoryStore(m_path).entries(), store.entries());
}

void TestHistoryStore::unencodableEntryLeavesFileAlone_data() {
    QTest::addColumn<HistoryEntry>("entry");

    HistoryEntry nan = makeEntry(2);
    // JSON has no NaN or infinity, and an invalid date has no seconds value, so none of these
    // entries can be written.
    nan.duration = std::numeric_limits<double>::quiet_NaN();
    HistoryEntry infinite = makeEntry(2);
    infinite.duration = -std::numeric_limits<double>::infinity();
    HistoryEntry noDate = makeEntry(2);
    noDate.date = QDateTime();

    QTest::newRow("NaN duration") << nan;
    QTest::newRow("infinite duration") << infinite;
    QTest::newRow("invalid date") << noDate;
}

void TestHistoryStore::unencodableEntryLeavesFileAlone() {
    QFETCH(const HistoryEntry, entry);
    HistoryStore store(m_path);
    store.record(makeEntry(1));
    store.waitForSaved();
    const QByteArray before = readFile(m_path);

    store.record(entry);
    store.waitForSaved();
    // The entry is kept in memory while the file keeps the previous save.
    QCOMPARE(store.entries().size(), 2);
    QCOMPARE(readFile(m_path), before);
}

void TestHistoryStore::signalsOncePerRealChange() {
    HistoryStore store(m_path);
    QSignalSpy changed(&store, &HistoryStore::entriesChanged);

    // Clearing an already empty store emits nothing, but still writes the empty array.
    store.clear();
    store.waitForSaved();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(readFile(m_path), QByteArray("[]"));

    store.record(makeEntry(1));
    // The signal comes from record itself, before any save is waited for.
    QCOMPARE(changed.count(), 1);
    store.record(makeEntry(2));
    QCOMPARE(changed.count(), 2);
    store.clear();
    QCOMPARE(changed.count(), 3);
    store.clear();
    // A second clear changes nothing and emits nothing.
    QCOMPARE(changed.count(), 3);
}

void TestHistoryStore::equalEntriesHashAlike() {
    const HistoryEntry utc = makeEntry(1);
    HistoryEntry offset = utc;
    // The same instant at a -7 h offset compares equal, so it must hash alike.
    offset.date = utc.date.toOffsetFromUtc(-7 * 3600);
    QCOMPARE(offset, utc);
    QCOMPARE(qHash(offset, 42), qHash(utc, 42));

    HistoryEntry zero = utc;
    zero.duration = 0.0;
    HistoryEntry negativeZero = utc;
    negativeZero.duration = -0.0;
    // -0.0 equals 0.0 as a double though their bits differ, so they must hash alike too.
    QCOMPARE(negativeZero, zero);
    QCOMPARE(qHash(negativeZero, 42), qHash(zero, 42));

    HistoryEntry other = utc;
    other.exitCode = 99;
    // utc and offset fold into one element and other differs in exitCode, which leaves two.
    QCOMPARE(QSet<HistoryEntry>({utc, offset, other}).size(), 2);
}

// Kills a writer in the middle of its saves, again and again: what is on disk must always be a
// whole snapshot, never a cut or mixed file.
void TestHistoryStore::survivesKillDuringSave() {
    constexpr int rounds = 20;
    bool saved = false;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // HISTORY_WRITER names the helper program, which prints ready; the random wait starts only
        // after that line arrives.
        writer.start(QStringLiteral(HISTORY_WRITER), {m_path});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(30'000));
        QCOMPARE(writer.readAll(), QByteArray("ready\n"));
        // bounded(2, 40) picks from 2 up to 39 ms.
        QThread::msleep(QRandomGenerator::global()->bounded(2, 40));
        writer.kill();
        QVERIFY(writer.waitForFinished(30'000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        // A missing file is allowed only until one has been seen; after that it must never vanish.
        if (!QFileInfo::exists(m_path)) {
            QVERIFY2(!saved, qPrintable(u"file vanished in round %1"_s.arg(round)));
            continue;
        }
        saved = true;
        const QByteArray bytes = readFile(m_path);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // The file must be a whole, parseable JSON array.
        QVERIFY2(
            error.error == QJsonParseError::NoError && document.isArray(),
            qPrintable(
                u"round %1: %2 bytes, %3"_s.arg(round).arg(bytes.size()).arg(error.errorString())));

        const HistoryStore store(m_path);
        const auto& entries = store.entries();
        // The store must read every element the parser sees.
        QCOMPARE(entries.size(), document.array().size());
        QVERIFY(!entries.isEmpty());
        // The writer numbers its records; a whole snapshot holds the latest ones without a gap.
        const std::int32_t newest = entries.constFirst().exitCode;
        // With newest n the file holds n + 1 entries, capped at limit: n = 7 gives exit codes 7
        // down to 0, and n = 600 gives 500 entries, 600 down to 101.
        QCOMPARE(entries.size(), std::min<qsizetype>(newest + 1, HistoryStore::limit));
        for (qsizetype k = 0; k < entries.size(); ++k)
            QCOMPARE(static_cast<qsizetype>(entries[k].exitCode), newest - k);
    }
    QVERIFY2(saved, "the writer never got to save; nothing was tested");
    // The file is still 0600 after all the killed saves.
    QCOMPARE(modeOf(m_path), 0600);
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_historystore.moc"
