/*
 * Tests PreviewDirectories: newName must yield "Skylet-<pid>-<upper-case uuid>" for the running
 * process, and removeLeftovers(base) must delete only directories directly in base whose name has
 * exactly that form and whose pid belongs to a process that has ended. initTestCase forks and
 * reaps a child once, so m_deadPid holds a pid known to be dead, and every later data row and test
 * builds its leftover names from it. Outside keeps files in a separate temporary directory that
 * symlinks inside a leftover point at, and verifyUntouched proves the clean-up never reached
 * through them. Rows that need root, or need not to be root, skip themselves.
 */
#include "models/PreviewDirectories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kind of entry a decidesByName row creates under its name; foreignDirectory is a directory whose
// owner is changed to another user.
enum class Entry { directory, file, foreignDirectory };
// Precondition of a row: root is needed to chown to another user, while livePidOfAnotherUser needs
// pid 1 to answer kill with EPERM, which only happens for a non-root caller.
enum class Needs { nothing, root, livePidOfAnotherUser };

// Content of every file that must survive; reads are compared against it.
const QByteArray precious = "keep me";

// Upper-case and without braces, the same form newNameNamesThisProcess checks, so names built here
// differ from real ones only where a row wants them to.
QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Keeps the prefix and uuid valid so a row can vary only the pid text, for example "+123" or
// "abc".
QString nameFor(const QString& pid) {
    return QStringLiteral("Skylet-") + pid + u'-' + uuid();
}

// lstat does not follow links, so a symlink, even a dangling one, counts as existing until the
// entry itself is gone.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void writeFile(const QString& path, const QByteArray& bytes = precious) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An unreadable or missing file gives an empty array, so a comparison against precious fails
// instead of aborting.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// symlink stores the target text as given; the target need not exist, which the dangling-link case
// relies on.
void makeLink(const QString& target, const QString& link) {
    QVERIFY2(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
        qPrintable(link));
}

// What lives outside the scanned directory and must outlast every clean-up.
struct Outside {
    // QTemporaryDir removes its whole tree when the Outside goes out of scope.
    QTemporaryDir dir;
    QString victim() const { return dir.filePath(QStringLiteral("victim")); }
    QString victimFile() const { return dir.filePath(QStringLiteral("victim/precious")); }
    QString lonelyFile() const { return dir.filePath(QStringLiteral("lonely")); }

    // Must run before any link to victim() or lonelyFile() is made, so the links have real targets
    // to protect.
    void create() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(victim()));
        writeFile(victimFile());
        writeFile(lonelyFile());
    }
    // Compares contents, so a walk that followed a link and deleted or truncated a target fails
    // here.
    void verifyUntouched() const {
        QCOMPARE(readFile(victimFile()), precious);
        QCOMPARE(readFile(lonelyFile()), precious);
    }
};

} // namespace

// Lets QTest columns and QFETCH carry the two enums.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Needs)

class TestPreviewDirectories final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void newNameNamesThisProcess();
    void decidesByName_data();
    void decidesByName();
    void removesNestedContentWithoutFollowingLinks();
    void linkUnderALeftoverNameIsNotFollowed_data();
    void linkUnderALeftoverNameIsNotFollowed();

private:
    // Filled by initTestCase, which QTest runs before every other slot and data function, so all
    // rows can read it.
    QString m_deadPid;
};

void TestPreviewDirectories::initTestCase() {
    // A process that has certainly ended: our own child, already reaped.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // _exit skips atexit handlers and stdio flushing, so the forked copy of the test process
    // cannot run or report anything.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // Reaping matters: an unreaped zombie still answers kill(pid, 0), so the pid would not yet
    // look dead.
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Signal 0 only probes; -1 with ESRCH proves no process holds the pid.
    QCOMPARE(::kill(child, 0), -1);
    QCOMPARE(errno, ESRCH);
    m_deadPid = QString::number(child);
}

void TestPreviewDirectories::newNameNamesThisProcess() {
    const QString first = PreviewDirectories::newName();
    const QRegularExpression form(QStringLiteral(
        "^Skylet-(\\d+)-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QRegularExpressionMatch match = form.match(first);
    QVERIFY2(match.hasMatch(), qPrintable(first));
    // applicationPid is a qint64, hence the comparison through toLongLong.
    QCOMPARE(match.captured(1).toLongLong(), QCoreApplication::applicationPid());
    // Two calls differ only by their fresh uuids.
    QVERIFY(PreviewDirectories::newName() != first);
}

void TestPreviewDirectories::decidesByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Needs>("needs");
    QTest::addColumn<bool>("removed");

    const QString dead = m_deadPid;
    const auto row = [](const char* title, const QString& name, bool removed,
                        Entry entry = Entry::directory, Needs needs = Needs::nothing) {
        QTest::newRow(title) << name << entry << needs << removed;
    };
    // Removal needs the exact prefix, seven dash-separated pieces (prefix, pid, five uuid groups),
    // a positive pid that parses, and a process that is gone; a single leading plus sign is
    // accepted.
    row("dead instance", nameFor(dead), true);
    row("dead instance, pid with a plus sign", nameFor(u'+' + dead), true);
    row("this instance", PreviewDirectories::newName(), false);
    row("another live process", nameFor(QString::number(::getppid())), false);
    // kill on pid 1 fails with EPERM for a non-root caller, which still means the process is
    // alive, so the directory stays.
    row("another user's live process", nameFor(QStringLiteral("1")), false, Entry::directory,
        Needs::livePidOfAnotherUser);
    row("pid not a number", nameFor(QStringLiteral("abc")), false);
    row("empty pid", nameFor(QString()), false);
    // kill with pid 0 addresses the caller's process group rather than one process, so zero never
    // counts.
    row("pid zero", nameFor(QStringLiteral("0")), false);
    row("pid with a blank", nameFor(u' ' + dead), false);
    row("pid with two signs", nameFor(QStringLiteral("++") + dead), false);
    // One past the largest signed 32-bit value, so a parse must reject it rather than wrap.
    row("pid beyond 32 bits", nameFor(QStringLiteral("2147483648")), false);
    // Only four uuid groups make six pieces; the extra "-1" on the next row makes eight.
    row("six pieces", QStringLiteral("Skylet-%1-0F3A7C2E-9B1D-4E55-8A6B").arg(dead), false);
    row("eight pieces", nameFor(dead) + QStringLiteral("-1"), false);
    // The prefix is matched case-sensitively.
    row("prefix in other case", QStringLiteral("skylet-%1-%2").arg(dead, uuid()), false);
    row("prefix without its dash", QStringLiteral("Skylet_-%1-%2").arg(dead, uuid()), false);
    row("unrelated name", QStringLiteral("other-%1-%2").arg(dead, uuid()), false);
    // A plain file under a qualifying name stays; only directories are removed.
    row("dead instance, plain file", nameFor(dead), false, Entry::file);
    // A directory owned by someone else stays even though its name qualifies.
    row("dead instance, another user's directory", nameFor(dead), false, Entry::foreignDirectory,
        Needs::root);
}

void TestPreviewDirectories::decidesByName() {
    QFETCH(QString, name);
    QFETCH(Entry, entry);
    QFETCH(Needs, needs);
    QFETCH(bool, removed);

    if (needs == Needs::root && ::geteuid() != 0)
        QSKIP("handing a directory to another user needs root");
    if (needs == Needs::livePidOfAnotherUser) {
        // Cleared first so the check reads the errno this kill leaves.
        errno = 0;
        if (!(::kill(1, 0) == -1 && errno == EPERM))
            QSKIP("as root every process can be signalled, so pid 1 does not probe as EPERM");
    }

    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString path = base.filePath(name);
    const QString inner = path + QStringLiteral("/preview.txt");
    if (entry == Entry::file) {
        writeFile(path);
    } else {
        // Directory rows get a subdirectory and a file so that removal must be recursive and a
        // kept directory can be checked for its content.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/sub")));
        writeFile(inner);
    }
    if (entry == Entry::foreignDirectory) {
        const QByteArray nobody = QFile::encodeName(path);
        // Only root may hand the directory to a different uid and gid.
        QCOMPARE(::chown(nobody.constData(), 65534, 65534), 0);
    }

    PreviewDirectories::removeLeftovers(base.path());

    QCOMPARE(exists(path), !removed);
    // A kept entry must also keep its content, not just its name.
    if (!removed)
        QCOMPARE(readFile(entry == Entry::file ? path : inner), precious);
}

void TestPreviewDirectories::removesNestedContentWithoutFollowingLinks() {
    Outside outside;
    outside.create();
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString leftover = base.filePath(nameFor(m_deadPid));
    QVERIFY(QDir().mkpath(leftover + QStringLiteral("/a/b/c")));
    writeFile(leftover + QStringLiteral("/top.bin"));
    writeFile(leftover + QStringLiteral("/a/b/c/deep.bin"));
    // Following this link would delete victim/precious outside base.
    makeLink(outside.victim(), leftover + QStringLiteral("/a/to-directory"));
    makeLink(outside.lonelyFile(), leftover + QStringLiteral("/a/b/to-file"));
    // A dangling link must be removed as an entry, without resolving it.
    makeLink(QStringLiteral("/nonexistent/target"), leftover + QStringLiteral("/dangling"));
    // Opening a FIFO blocks: the walk must never try to read one as a directory.
    QCOMPARE(::mkfifo(QFile::encodeName(leftover + QStringLiteral("/a/pipe")).constData(), 0600),
             0);
    // Shares the prefix but lacks the form and is a file, so it must survive.
    const QString bystander = base.filePath(QStringLiteral("Skylet-notes"));
    writeFile(bystander);

    PreviewDirectories::removeLeftovers(base.path());

    outside.verifyUntouched();
    // The whole tree goes, including links and the FIFO.
    QVERIFY(!exists(leftover));
    QCOMPARE(readFile(bystander), precious);
}

// The leftover name itself is a symlink, once to a directory and once to a file.
void TestPreviewDirectories::linkUnderALeftoverNameIsNotFollowed_data() {
    QTest::addColumn<bool>("toDirectory");

    QTest::newRow("link to a directory") << true;
    QTest::newRow("link to a file") << false;
}

void TestPreviewDirectories::linkUnderALeftoverNameIsNotFollowed() {
    QFETCH(bool, toDirectory);

    Outside outside;
    outside.create();
    QTemporaryDir base;
    QVERIFY(base.isValid());
    makeLink(toDirectory ? outside.victim() : outside.lonelyFile(),
             base.filePath(nameFor(m_deadPid)));

    PreviewDirectories::removeLeftovers(base.path());

    // Only the targets are checked; whether the link itself is removed is left open.
    outside.verifyUntouched();
}

// Runs with a QCoreApplication; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(TestPreviewDirectories)
#include "tst_previewdirectories.moc"
