/*
 * Tests ConfigFile's guarded replace of a config file on disk. Each case builds a file in the
 * fresh temporary folder that init makes, calls replace with the bytes it expects to find there
 * and the new bytes, then checks the outcome, the file's bytes and mode, and the backup. Expected
 * texts come from afterAdding, which runs the fixed starting text through ConfigEdit::add one
 * numbered profile at a time, so any step of a series of writes can be rebuilt and compared byte
 * for byte. The last case kills a separate writer program at random moments and requires the file
 * and its backup to always be whole steps of that series.
 */
#include "core/ConfigEdit.h"
#include "core/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Starting text of most cases; its CRLF endings and comment line must come back unchanged, since
// every check compares raw bytes.
const QByteArray original = "# mine\r\n[default]\r\nregion = us-east-1\r\n"_ba;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one read
// alike here.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Masking with 07777 drops the file-type bits, so the result compares directly with 0640 or 0600;
// -1 when stat fails.
int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

// Profile named p followed by the number, e.g. p3 for 3; all other fields are the same for every
// number.
ConfigEdit::SsoProfile numbered(qsizetype number) {
    return {u"p%1"_s.arg(number), u"corp"_s, {}, {}, u"123456789012"_s, u"Admin"_s, u"eu-west-1"_s};
}

// The file after the writer added count profiles to the original.
QByteArray afterAdding(qsizetype count) {
    QByteArray bytes = original;
    // One add per profile, so afterAdding(2) is the original plus p0 and then p1, a fixed series
    // the kill test compares against.
    for (qsizetype i = 0; i < count; ++i)
        bytes = ConfigEdit::add(bytes, {numbered(i)});
    return bytes;
}

} // namespace

// QTest runs each private slot as a test function and calls init before each one.
class TestConfigFile final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void replacesAndKeepsBackup();
    void writesThroughLinks();
    void refusesWhenChanged();
    void createsMissingFile();
    void refusesReadOnlyFile();
    void reportsUnreadableFiles();
    void survivesKillDuringWrite();

private:
    // Reassigned in every init, which destroys the previous QTemporaryDir and so removes the
    // previous test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestConfigFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"config"_s);
}

void TestConfigFile::replacesAndKeepsBackup() {
    writeFile(m_path, original);
    // 0640 differs from the 0600 a new file gets, so the checks below show that both the replaced
    // file and its backup keep the existing mode.
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup));
    const QByteArray first = afterAdding(1);
    QCOMPARE(ConfigFile::replace(m_path, original, first).outcome,
             ConfigFile::Written::Outcome::written);
    QCOMPARE(readFile(m_path), first);
    QCOMPARE(modeOf(m_path), 0640);
    const QString backup = m_dir->filePath(u"config.skylet-backup"_s);
    QCOMPARE(ConfigFile::backupPath(m_path), backup);
    QCOMPARE(readFile(backup), original);
    QCOMPARE(modeOf(backup), 0640);

    // The backup holds the last previous text only; no temporary files stay behind.
    const QByteArray second = afterAdding(2);
    QCOMPARE(ConfigFile::replace(m_path, first, second).outcome,
             ConfigFile::Written::Outcome::written);
    QCOMPARE(readFile(backup), first);
    // QDir::Hidden also lists dot-named files, so a temporary file left next to config would show
    // up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"config"_s, u"config.skylet-backup"_s}));
}

void TestConfigFile::writesThroughLinks() {
    QVERIFY(QDir(m_dir->path()).mkdir(u"dotfiles"_s));
    const QString target = m_dir->filePath(u"dotfiles/aws-config"_s);
    writeFile(target, original);
    // A relative target, resolved from the link's own folder.
    QVERIFY(QFile::link(u"dotfiles/aws-config"_s, m_path));

    QCOMPARE(ConfigFile::replace(m_path, original, afterAdding(1)).outcome,
             ConfigFile::Written::Outcome::written);
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readFile(target), afterAdding(1));
    // The backup sits beside the link's target, and none appears beside the link.
    QCOMPARE(readFile(target + u".skylet-backup"_s), original);
    QVERIFY(!QFileInfo::exists(m_path + u".skylet-backup"_s));
}

void TestConfigFile::refusesWhenChanged() {
    // The file holds more than the caller expects, so replace must report changed and touch
    // nothing.
    writeFile(m_path, original + "[profile theirs]\r\n"_ba);
    QCOMPARE(ConfigFile::replace(m_path, original, afterAdding(1)).outcome,
             ConfigFile::Written::Outcome::changed);
    QCOMPARE(readFile(m_path), original + "[profile theirs]\r\n"_ba);
    QVERIFY(!QFileInfo::exists(ConfigFile::backupPath(m_path)));
}

void TestConfigFile::createsMissingFile() {
    // Empty expected bytes match the missing file here; there is no earlier text, so no backup is
    // made.
    QCOMPARE(ConfigFile::replace(m_path, {}, "[profile a]\nregion = x\n"_ba).outcome,
             ConfigFile::Written::Outcome::written);
    QCOMPARE(readFile(m_path), "[profile a]\nregion = x\n"_ba);
    QCOMPARE(modeOf(m_path), 0600);
    QVERIFY(!QFileInfo::exists(ConfigFile::backupPath(m_path)));
}

void TestConfigFile::refusesReadOnlyFile() {
    // Root ignores permission bits, so the write would succeed and the case would prove nothing.
    if (::geteuid() == 0)
        QSKIP("root writes files of any mode");
    writeFile(m_path, original);
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner));
    const auto written = ConfigFile::replace(m_path, original, afterAdding(1));
    QCOMPARE(written.outcome, ConfigFile::Written::Outcome::failed);
    QVERIFY2(written.error.contains(u"read-only"_s), qPrintable(written.error));
    QCOMPARE(readFile(m_path), original);
    QVERIFY(!QFileInfo::exists(ConfigFile::backupPath(m_path)));
}

void TestConfigFile::reportsUnreadableFiles() {
    // A folder at the file's path exists but cannot be read as a file; replace must fail and leave
    // the folder.
    QVERIFY(QDir(m_dir->path()).mkdir(u"config"_s));
    const auto read = ConfigFile::read(m_path);
    QVERIFY(read.exists);
    QVERIFY(read.error);
    QCOMPARE(ConfigFile::replace(m_path, {}, "x"_ba).outcome, ConfigFile::Written::Outcome::failed);
    QVERIFY(QFileInfo(m_path).isDir());
}

// Kills a writer in the middle of its writes, again and again: the file and its backup must
// always be whole, each the original plus some number of whole additions.
void TestConfigFile::survivesKillDuringWrite() {
    writeFile(m_path, original);
    constexpr int rounds = 20;
    // Profile count from the previous round; a round may add profiles but must never lose any.
    qsizetype written = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // CONFIG_WRITER names the helper program, which prints ready; the random wait starts only
        // after that line arrives.
        writer.start(QStringLiteral(CONFIG_WRITER), {m_path});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(30'000));
        QCOMPARE(writer.readAll(), QByteArray("ready\n"));
        // A write syncs twice and the machine may be busy: give it time for a few.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        writer.kill();
        QVERIFY(writer.waitForFinished(30'000));
        // kill() sends SIGKILL on Unix, so a normal exit would mean the writer ended before being
        // killed.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = readFile(m_path);
        const qsizetype count = ConfigEdit::addedProfiles(bytes).size();
        QVERIFY2(count >= written, qPrintable(u"round %1 lost profiles"_s.arg(round)));
        // The file must be exactly one step of the series: count 3 means the original plus p0, p1
        // and p2, so a half-written file fails here.
        QCOMPARE(bytes, afterAdding(count));
        if (count > 0) {
            const QByteArray backup = readFile(ConfigFile::backupPath(m_path));
            // The backup is the text before the last write, or that write itself when the
            // kill came between the two renames of the next one.
            const qsizetype backupCount = ConfigEdit::addedProfiles(backup).size();
            // With count 3, the backup holds p0 and p1, or p0 to p2.
            QVERIFY(backupCount == count - 1 || backupCount == count);
            QCOMPARE(backup, afterAdding(backupCount));
        }
        written = count;
    }
    // Fails the run if every kill came before the first write was done.
    QVERIFY2(written > 0, "the writer never got to write; nothing was tested");
}

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
