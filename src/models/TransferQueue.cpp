/*
 * Runs a bucket's downloads, uploads and deletions as rows of one list, each with its Work kept in
 * m_work under the row's id. add() appends a row and calls schedule(), which starts queued rows in
 * list order while fewer than concurrency are running; start() launches the matching body
 * coroutine through a TaskHandle. The bodies hold only a QPointer to the queue and check it after
 * each await. They report progress through update(), throttled, and end their row through finish()
 * or endInterrupted(), both of which call schedule() again. Downloads are written into a hidden
 * folder beside the target and moved into place only once complete.
 */
#include "models/TransferQueue.h"

#include "core/Background.h"
#include "core/CLI.h"
#include "core/DownloadMark.h"
#include "core/Error.h"
#include "services/ListObjectsResponse.h"
#include "services/S3Client.h"
#include "services/S3Deletes.h"
#include "services/S3Path.h"
#include "services/S3Transfers.h"
#include "services/TransferProgress.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = TransferRow::State;

// A failure whose text is already what the row says.
class TransferFailure final : public Error {
public:
    // Carries a sentence that is already fit for the row; description() returns it unchanged.
    explicit TransferFailure(QString text) : m_text(std::move(text)) {}
    [[nodiscard]] QString description() const override { return m_text; }

private:
    QString m_text;
};

// ENOSPC and EDQUOT both come out as a full disk; any other code gets SystemError's own
// description.
QString systemText(int code) {
    if (code == ENOSPC || code == EDQUOT)
        return QStringLiteral("The disk is full.");
    return SystemError(code).description();
}

// What a row says about a failure: the tool's own message, with the cases people hit named
// plainly.
QString reason(const std::exception& error) {
    // System errors are tried first, then the tool's errors by message text and then by exit code;
    // anything else falls through to describe().
    if (const auto* system = dynamic_cast<const SystemError*>(&error))
        return systemText(system->code);
    if (const auto* tool = dynamic_cast<const CLIError*>(&error)) {
        if (tool->message.contains(u"No space left on device") ||
            tool->message.contains(u"[Errno 28]"))
            return QStringLiteral("The disk is full.");
        // An exit status of 128 plus N means the tool was killed by signal N. SIGXFSZ is tested
        // before the general range so that it gets its own sentence. For example, 143 is 128 plus
        // SIGTERM, and strsignal gives that signal's name.
        if (tool->exitCode == 128 + SIGXFSZ)
            return QStringLiteral("The file is larger than this system lets a program write.");
        if (tool->exitCode > 128 && tool->exitCode < 128 + NSIG) {
            // Killed from outside: the shell's word for the signal is all there is to say.
            const QString signal = QString::fromLocal8Bit(::strsignal(tool->exitCode - 128));
            QString text = QStringLiteral("The aws tool was stopped (%1).").arg(signal);
            // The tool's message is added only when it says more than the signal's name.
            if (!tool->message.isEmpty() && tool->message != signal)
                text += u' ' + tool->message;
            return text;
        }
    }
    return describe(error);
}

// A hidden folder beside the target that the tool writes into; removed with everything in it
// unless the transfer moved it all out.
class PartialFolder {
public:
    // The name is a dot, the first 64 characters of base, a dot, a random hex number and
    // ".skylet-part", all inside folder. mkdir either creates the folder or fails, so an existing
    // folder is never taken over. EEXIST retries with a new random number, up to 16 times, and
    // then throws EEXIST. Any other errno is thrown at once. A constructed object therefore always
    // has a path.
    PartialFolder(const QString& folder, const QString& base) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name = u'.' + base.left(64) + u'.' +
                                 QString::number(QRandomGenerator::global()->generate(), 16) +
                                 QStringLiteral(".skylet-part");
            const QString path = QDir(folder).filePath(name);
            if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
                m_path = path;
                return;
            }
            if (errno != EEXIST)
                throw SystemError(errno);
        }
        throw SystemError(EEXIST);
    }
    // Not copyable, so that no copy can remove the folder while the owner still writes into it.
    PartialFolder(const PartialFolder&) = delete;
    PartialFolder& operator=(const PartialFolder&) = delete;
    ~PartialFolder() { remove(); }

    [[nodiscard]] const QString& path() const noexcept { return m_path; }
    void remove() noexcept {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }

private:
    QString m_path;
};

// Fails with plain words when the folder cannot take new files.
void checkFolder(const QString& folder) {
    // Existence and type are checked before access(2). Write permission is needed to create
    // entries and search permission to reach them. The first two messages name the full path; the
    // third names only the folder's name.
    const QFileInfo info(folder);
    if (!info.exists())
        throw TransferFailure(QStringLiteral("The folder “%1” doesn't exist.").arg(folder));
    if (!info.isDir())
        throw TransferFailure(QStringLiteral("“%1” is not a folder.").arg(folder));
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw TransferFailure(
            QStringLiteral("You can't write to the folder “%1”.").arg(info.fileName()));
}

enum class Kind { none, file, folder };

// lstat does not follow links, so a symbolic link counts as a file even when it points to a
// folder. A path that cannot be examined counts as none.
Kind kindOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::none;
    return S_ISDIR(info.st_mode) ? Kind::folder : Kind::file;
}

// Finds what would stop moving from into to: a file where a folder goes or the other way.
void findConflicts(const QString& from, const QString& to, const QString& shown,
                   QStringList& conflicts) {
    // When nothing is at the target, nothing is in the way. When the kinds differ, shown is
    // recorded and the tree below it is not searched. Two files are fine, because the move
    // replaces the old file. Two folders are searched child by child. For example, if
    // "photos/a.jpg" is a folder in the target but a file in the download, "photos/a.jpg" is
    // listed.
    const Kind source = kindOf(from);
    const Kind target = kindOf(to);
    if (target == Kind::none)
        return;
    if (source != target) {
        conflicts << shown;
        return;
    }
    if (source != Kind::folder)
        return;
    const QDir folder(from);
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        findConflicts(folder.filePath(name), QDir(to).filePath(name), shown + u'/' + name,
                      conflicts);
}

// Renames from to to, merging folders that exist already; files replace files atomically.
void moveInto(const QString& from, const QString& to) {
    // When both sides are folders, the children are merged one by one. The emptied source folder
    // stays behind in the partial folder and goes when that is removed. Otherwise rename(2) moves
    // a whole file or tree in one step and replaces an existing file atomically. The partial
    // folder sits beside the target so that source and target are on the same filesystem.
    if (kindOf(from) == Kind::folder && kindOf(to) == Kind::folder) {
        const QDir folder(from);
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot))
            moveInto(folder.filePath(name), QDir(to).filePath(name));
        return;
    }
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw SystemError(errno);
}

// Marks every file at path (a file or a folder tree) with its address below url; true when
// all were marked.
bool markAll(const QString& path, const QString& url) {
    // Inside a folder, each regular file (links not followed) is marked with url plus its path
    // below path. For example, path ".../pics" and file ".../pics/x/a.jpg" give url + "/x/a.jpg".
    // The call comes before "&& all" so that one failed mark does not stop the rest from being
    // marked.
    if (kindOf(path) != Kind::folder)
        return markDownloaded(path, url);
    bool all = true;
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        all = markDownloaded(file, url + file.mid(path.size())) && all;
    }
    return all;
}

// Moves the finished contents of partial into folder and marks them. Returns whether every
// file was marked.
bool placeDownloads(const QString& partial, const QString& folder, const QString& url) {
    // Every top-level name is checked for conflicts before anything moves, so a conflict leaves
    // folder exactly as it was. Each name is then moved in and marked with url plus the name. A
    // failed mark only lowers the result; it never stops the moves.
    const QDir source(partial);
    const QStringList names =
        source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList conflicts;
    for (const QString& name : names)
        findConflicts(source.filePath(name), QDir(folder).filePath(name), name, conflicts);
    if (!conflicts.isEmpty())
        throw TransferFailure(
            QStringLiteral("Nothing was saved: these are in the way in “%1” (a file where a "
                           "folder goes, or a folder where a file goes): %2")
                .arg(QFileInfo(folder).fileName(), conflicts.join(QStringLiteral(", "))));
    bool marked = true;
    for (const QString& name : names) {
        const QString target = QDir(folder).filePath(name);
        moveInto(source.filePath(name), target);
        marked = markAll(target, url + name) && marked;
    }
    return marked;
}

// Bytes of a local file, or of the files in a folder tree without following links.
std::int64_t localSize(const QString& path) {
    // A file or a symbolic link is measured by its own entry and is never walked into. A folder
    // adds up the sizes of the regular files below it.
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return info.size();
    std::int64_t bytes = 0;
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}

// Why a dropped item cannot be uploaded, or nothing.
QString unreadable(const UploadItem& item) {
    // stat follows links, so a link to a folder counts as a folder. A type that no longer matches
    // the item means the dropped path changed since it was dropped. Folders need read and search
    // permission to be listed and entered; files need only read permission. An empty result means
    // the item can be uploaded.
    const QByteArray path = QFile::encodeName(item.path);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return SystemError(errno).description();
    if (item.folder != (S_ISDIR(info.st_mode) != 0))
        return item.folder ? QStringLiteral("This is no longer a folder.")
                           : QStringLiteral("This is a folder now, not a file.");
    if (::access(path.constData(), item.folder ? (R_OK | X_OK) : R_OK) != 0)
        return SystemError(errno).description();
    return {};
}

QString itemsTitle(qsizetype count) {
    return count == 1 ? QStringLiteral("1 item") : QString::number(count) + u" items";
}

// Reports the tool's progress lines to the row, no more often than the queue allows.
CLI::OutputSink progressSink(QPointer<TransferQueue> queue,
                             const std::function<void(const TransferProgress&)>& report) {
    // The reader is shared, so every copy of the sink feeds one reader and a progress line split
    // across pieces is still parsed. report runs only when the reader has a new line and the queue
    // still exists. The sink keeps its own copy of report; throttling happens later, in update().
    auto reader = std::make_shared<TransferProgressReader>();
    return [reader, queue, report](QByteArrayView piece) {
        if (reader->feed(piece) && queue)
            report(*reader->latest());
    };
}

} // namespace

TransferQueue::TransferQueue(QString bucket, AWSContext aws, QObject* parent)
    : QObject(parent), m_bucket(std::move(bucket)), m_aws(std::move(aws)) {}

TransferQueue::~TransferQueue() {
    // Stops the runs; their bodies may not get to clean up before the loop ends, so remove
    // what they were writing into here.
    m_work.clear();
    for (const QString& path : std::as_const(m_partials))
        QDir(path).removeRecursively();
}

// The pointer points into m_rows, so it is good only until m_rows next changes.
const TransferRow* TransferQueue::row(quint64 id) const noexcept {
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_rows.at(index);
}

// A linear search that returns -1 when no row has id. Ids come from m_nextId, which only grows, so
// a removed row's id is never found again.
int TransferQueue::indexOf(quint64 id) const noexcept {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return static_cast<int>(i);
    return -1;
}

int TransferQueue::activeCount() const noexcept {
    return static_cast<int>(std::count_if(m_rows.cbegin(), m_rows.cend(),
                                          [](const TransferRow& row) { return row.isActive(); }));
}

// Takes the next id, appends the row and stores the work. It signals a full reset rather than one
// inserted row, and then schedules, which may start the row before this returns.
quint64 TransferQueue::add(TransferRow row, Work work) {
    row.id = m_nextId++;
    m_rows.append(row);
    m_work.insert(row.id, std::make_shared<Work>(std::move(work)));
    Q_EMIT rowsReset();
    schedule();
    return row.id;
}

// The prefix is the key up to and including its last slash: "a/b/c.txt" gives "a/b/". A key
// without a slash gives lastIndexOf -1, and left(0) gives an empty prefix. The target's folder and
// full path go into the job, so the body renames its one file onto path.
quint64 TransferQueue::downloadFile(const S3Object& object, const QString& path) {
    TransferRow row;
    row.direction = TransferRow::Direction::download;
    row.title = QFileInfo(path).fileName();
    row.total = object.size;
    Work work;
    const QString key = object.key;
    S3Entry entry{key, S3Path::fileName(key), object};
    work.download = Download{key.left(key.lastIndexOf(u'/') + 1),
                             {entry},
                             QFileInfo(path).absolutePath(),
                             path,
                             std::nullopt};
    return add(std::move(row), std::move(work));
}

// One entry is titled by its name relative to prefix, with the trailing slash of a folder dropped
// ("logs/" becomes "logs"); several entries become "N items". total is left alone here and set by
// downloadBody once the listing is done.
quint64 TransferQueue::downloadInto(const QString& prefix, const QList<S3Entry>& entries,
                                    const QString& folder, std::optional<QStringList> others) {
    TransferRow row;
    row.direction = TransferRow::Direction::download;
    row.title = entries.size() == 1 ? S3Entry::relativeName(entries.first().key, prefix)
                                    : itemsTitle(entries.size());
    if (row.title.endsWith(u'/'))
        row.title.chop(1);
    Work work;
    work.download = Download{prefix, entries, folder, std::nullopt, std::move(others)};
    return add(std::move(row), std::move(work));
}

// An unreadable item gets a failed row with no work, so retry() never requeues it and schedule()
// never starts it. Each folder gets its own row. All readable files share one row, added after the
// folder rows. With two files and one folder, for example, the ids come back as the folder's row,
// then "2 files".
QList<quint64> TransferQueue::upload(const QString& prefix, const QList<UploadItem>& items) {
    QList<quint64> ids;
    QList<UploadItem> files;
    for (const UploadItem& item : items) {
        TransferRow row;
        row.direction = TransferRow::Direction::upload;
        row.title = item.name;
        if (const QString why = unreadable(item); !why.isEmpty()) {
            row.state = State::failed;
            row.message = why;
            row.id = m_nextId++;
            m_rows.append(row);
            ids << row.id;
            Q_EMIT rowsReset();
            continue;
        }
        if (!item.folder) {
            files << item;
            continue;
        }
        Work work;
        work.upload = Upload{prefix, {item}};
        ids << add(std::move(row), std::move(work));
    }
    if (!files.isEmpty()) {
        TransferRow row;
        row.direction = TransferRow::Direction::upload;
        row.title =
            files.size() == 1 ? files.first().name : QString::number(files.size()) + u" files";
        Work work;
        work.upload = Upload{prefix, files};
        ids << add(std::move(row), std::move(work));
    }
    return ids;
}

// total is the number of keys, and done counts the keys that are gone.
quint64 TransferQueue::remove(const QString& title, const QStringList& keys) {
    TransferRow row;
    row.direction = TransferRow::Direction::deletion;
    row.title = title;
    row.total = keys.size();
    Work work;
    work.deletion = Deletion{std::make_shared<Deletion::Keys>(Deletion::Keys{keys, false})};
    return add(std::move(row), std::move(work));
}

// Running rows are counted first. Then queued rows start in list order until the count reaches
// concurrency, so a later queued row never jumps ahead of an earlier one. activeCountChanged fires
// only when the count differs from the last one reported.
void TransferQueue::schedule() {
    int running = 0;
    for (const TransferRow& row : std::as_const(m_rows))
        running += row.state == State::running ? 1 : 0;
    for (qsizetype i = 0; i < m_rows.size() && running < concurrency; ++i) {
        if (m_rows.at(i).state != State::queued)
            continue;
        ++running;
        start(m_rows.at(i).id);
    }
    if (const int active = activeCount(); active != m_lastActive) {
        m_lastActive = active;
        Q_EMIT activeCountChanged();
    }
}

// A row without work, such as a failed upload row, does nothing. A deletion keeps done because it
// resumes where it stopped. lastReport is invalidated so that the first throttled report goes out
// at once. Each body takes its job by value, so its coroutine frame has its own copy; only a
// Deletion's keys are shared with the Work through their pointer.
void TransferQueue::start(quint64 id) {
    const std::shared_ptr<Work> work = m_work.value(id);
    if (!work)
        return;
    update(id, [](TransferRow& row) {
        row.state = State::running;
        if (row.direction != TransferRow::Direction::deletion)
            row.done = 0;
        row.rate = 0;
        row.message.clear();
        row.renamed.clear();
        row.location.clear();
    });
    work->lastReport.invalidate();
    work->task = TaskHandle::start([&](std::stop_token stop) {
        if (work->deletion)
            return deleteBody(QPointer(this), id, m_bucket, m_aws, *work->deletion,
                              std::move(stop));
        if (work->download)
            return downloadBody(QPointer(this), id, m_bucket, m_aws, *work->download,
                                std::move(stop));
        return uploadBody(QPointer(this), id, m_bucket, m_aws, *work->upload, std::move(stop));
    });
}

// The change is always applied. A throttled call within progressIntervalMs of the last emitted one
// keeps the change but does not signal, and the next emitted signal shows it. An unthrottled call
// always signals and does not restart the interval.
void TransferQueue::update(quint64 id, const std::function<void(TransferRow&)>& change,
                           bool throttle) {
    const int index = indexOf(id);
    if (index < 0)
        return;
    TransferRow& row = m_rows[index];
    change(row);
    if (throttle) {
        const std::shared_ptr<Work> work = m_work.value(id);
        if (work && work->lastReport.isValid() && work->lastReport.elapsed() < progressIntervalMs)
            return;
        if (work)
            work->lastReport.start();
    }
    Q_EMIT rowChanged(index);
}

// schedule() runs after the row ends, so the freed slot goes to the next queued row and the active
// count is checked again.
void TransferQueue::finish(quint64 id, const std::function<void(TransferRow&)>& change) {
    update(id, change);
    schedule();
}

// A cancelled row gets an empty message. also runs last, inside the same change, so its edits
// reach the view in the one signal.
void TransferQueue::endInterrupted(quint64 id, const std::exception& error,
                                   const std::stop_token& stop,
                                   const std::function<void(TransferRow&)>& also) {
    // A stop asked for is a cancel whatever the run's last words were.
    const bool cancelled = stop.stop_requested();
    finish(id, [&](TransferRow& row) {
        row.state = cancelled ? State::cancelled : State::failed;
        row.rate = 0;
        row.message = cancelled ? QString() : reason(error);
        if (also)
            also(row);
    });
}

// A queued row is cancelled at once and keeps its work, so retry() can requeue it. A running
// deletion stops only after its current batch; deleteBody then ends the row as cancelled when keys
// are left. Any other running work is cancelled through its task. Finished rows are left alone.
void TransferQueue::cancel(quint64 id) {
    const int index = indexOf(id);
    if (index < 0)
        return;
    const State state = m_rows.at(index).state;
    if (state == State::queued) {
        finish(id, [](TransferRow& row) { row.state = State::cancelled; });
    } else if (state == State::running) {
        const std::shared_ptr<Work> work = m_work.value(id);
        if (work && work->deletion) {
            // A batch cut off halfway would leave no way to tell what went.
            work->deletion->keys->stopAfterBatch = true;
            update(id, [](TransferRow& row) { row.message = QStringLiteral("Stopping…"); });
        } else if (work) {
            work->task.cancel(); // the body ends the row once the run is gone
        }
    }
}

// The ids are collected first because cancel() changes states while the loops run. In the second
// loop the rows already cancelled are no longer queued or running, so cancel() does nothing for
// them.
void TransferQueue::cancelAll() {
    QList<quint64> ids;
    for (const TransferRow& row : std::as_const(m_rows))
        if (row.isActive())
            ids << row.id;
    // Queued ones first, so none of them starts in a slot a cancelled run frees.
    for (const quint64 id : ids)
        if (const TransferRow* found = row(id); found && found->state == State::queued)
            cancel(id);
    for (const quint64 id : ids)
        cancel(id);
}

// Only failed or cancelled rows that still have work can be retried. A deletion clears its stop
// flag and resumes with the keys it has left, refused ones included, and keeps its done count. Any
// other row starts again from zero.
void TransferQueue::retry(quint64 id) {
    const int index = indexOf(id);
    if (index < 0)
        return;
    const State state = m_rows.at(index).state;
    if ((state != State::failed && state != State::cancelled) || !m_work.contains(id))
        return;
    const std::shared_ptr<Work> work = m_work.value(id);
    if (work->deletion)
        work->deletion->keys->stopAfterBatch = false;
    update(id, [](TransferRow& row) {
        row.state = State::queued;
        row.message.clear();
        row.failures.clear();
        if (row.direction != TransferRow::Direction::deletion)
            row.done = 0;
    });
    schedule();
}

// The work of each removed row goes with it, so a cleared row can never be retried. rowsReset
// fires only when something was removed.
void TransferQueue::clearFinished() {
    const qsizetype before = m_rows.size();
    m_rows.removeIf([this](const TransferRow& row) {
        if (!row.isFinished())
            return false;
        m_work.remove(row.id);
        return true;
    });
    if (m_rows.size() != before)
        Q_EMIT rowsReset();
}

// Downloads

QCoro::Task<> TransferQueue::downloadBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                          AWSContext aws, Download job, std::stop_token stop) {
    // Held by pointer so it can be released explicitly, both once the files are in place and in
    // the catch.
    std::unique_ptr<PartialFolder> partial;
    // Progress reads finishedBytes plus the current run's done. It stays 0 during the main run;
    // before the separate fetches it becomes total minus the bytes those fetches still have to
    // bring.
    std::int64_t finishedBytes = 0; // of runs that have ended
    // The tool's total is taken only while the row's total is unknown (negative) and the tool
    // reports it as final. Once a total is known, done is capped at it.
    const auto report = [self, id, &finishedBytes](const TransferProgress& progress) {
        self->update(
            id,
            [&](TransferRow& row) {
                row.done = finishedBytes + progress.done;
                if (row.total < 0 && progress.totalFinal)
                    row.total = progress.total;
                if (row.total >= 0)
                    row.done = std::min(row.done, row.total);
                row.rate = progress.rate;
            },
            true);
    };
    try {
        const QString folder = job.folder;
        // Checked before the partial folder is made, so an unusable folder is described in plain
        // words rather than by mkdir's errno.
        checkFolder(folder);
        // The hidden folder is named after the target file, or "download" for a folder download.
        partial = std::make_unique<PartialFolder>(folder, job.file ? QFileInfo(*job.file).fileName()
                                                                   : QStringLiteral("download"));
        // Recorded so that the queue's destructor can remove the folder if this body never reaches
        // its cleanup.
        if (self)
            self->partialMade(partial->path());

        // The plan. The level's own objects are known; folders are listed while the copy runs,
        // which leaves out keys with "", "." or ".." pieces by pattern meanwhile.
        struct Key {
            QString key;
            QString relative; // to the level
            std::int64_t size = 0;
        };
        QList<Key> renamedKeys; // fetched on their own under a safe local name
        QStringList skipped;    // relative keys the main run leaves out by name
        S3Transfers::Selection selection;
        selection.others = job.others;
        std::int64_t total = 0;
        QList<Key> all;
        QStringList folderPrefixes;
        // An entry with an object is a file. In a folder download, a file whose relative name
        // differs from its safe form is fetched on its own and left out of the main run by name. A
        // single-file download gives the tool its own target path, so it never needs this. The
        // other entries are folder prefixes, selected without their trailing slash: prefix "a/"
        // and "a/logs/" select "logs".
        for (const S3Entry& entry : job.entries) {
            QString name = entry.key.mid(job.prefix.size());
            if (const S3Object* object = entry.object()) {
                total += object->size;
                all.append({object->key, name, object->size});
                if (!job.file && S3Path::safeRelativePath(name) != name) {
                    renamedKeys.append(all.last());
                    skipped << name;
                } else
                    selection.objects << name;
                continue;
            }
            folderPrefixes << entry.key;
            name.chop(name.endsWith(u'/') ? 1 : 0);
            selection.folders << name;
        }
        // With exactly one folder and nothing else, the run is rooted at that folder. For example,
        // prefix "a/" and folder "logs" give root "a/logs/".
        const bool oneFolder =
            selection.objects.isEmpty() && skipped.isEmpty() && selection.folders.size() == 1;
        const QString root = oneFolder ? job.prefix + selection.folders.first() + u'/' : job.prefix;
        // The tool cannot filter below this root: list first, then decide.
        const bool listFirst = !job.file && !S3Transfers::canFilterBelow(bucket + u'/' + root);

        // Built when it is needed, either before the listing or after it, with the skipped names
        // as they stand then. For one folder, skipped names are made relative to it by cutting
        // "logs/" (the name and its slash). It returns an empty list when the tool has nothing to
        // fetch, and then no run is made.
        const auto mainArguments = [&]() -> QStringList {
            if (job.file)
                return S3Transfers::downloadObject(
                    bucket, all.first().key,
                    QDir(partial->path()).filePath(QFileInfo(*job.file).fileName()));
            if (oneFolder) {
                const QString name = selection.folders.first();
                QStringList inFolder;
                for (const QString& relative : std::as_const(skipped))
                    inFolder << relative.mid(name.size() + 1);
                return S3Transfers::downloadFolder(
                    bucket, root, QDir(partial->path()).filePath(S3Path::localFileName(name)),
                    inFolder);
            }
            if (selection.objects.isEmpty() && selection.folders.isEmpty())
                return {};
            return S3Transfers::downloadSelection(bucket, job.prefix, selection, partial->path(),
                                                  skipped);
        };
        // Its own stop, so that it can be run again should the listing name keys that no
        // pattern leaves out.
        std::stop_source earlyStop;
        // The outer stop is forwarded to earlyStop for as long as this try block lasts, so a
        // cancel still reaches a copy started with earlyStop's token.
        const std::stop_callback forwardStop(stop, [&earlyStop] { earlyStop.request_stop(); });
        std::optional<QCoro::Task<CLIResult>> run;
        // When the tool can filter, the copy starts now and runs while the folders are being
        // listed.
        if (!listFirst)
            if (QStringList arguments = mainArguments(); !arguments.isEmpty())
                run.emplace(aws.runner.check(aws.args(std::move(arguments)), earlyStop.get_token(),
                                             progressSink(self, report)));

        std::exception_ptr listingFailed;
        bool unpatterned = false; // an unsafe key that only its own name leaves out
        // Beside the copy, the listing only feeds the totals: it yields the processor to the copy.
        AWSContext lister = aws;
        // Niceness 10 is used only while a copy runs beside the listing.
        lister.runner.niceness = run ? 10 : 0;
        try {
            // Each selected folder is listed in full. Every key adds to total and to all. An
            // unsafe key is also fetched on its own and skipped. unpatterned records whether the
            // tool's patterns would fail to leave such a key out, judged relative to root: with
            // prefix "a/" and root "a/logs/", the relative "logs/x/y" is checked as "x/y".
            for (const QString& prefix : std::as_const(folderPrefixes)) {
                // Named, not temporaries of the co_await: g++ 12 destroys those twice.
                QCoro::Task<ListObjectsResponse> listing =
                    lister.decode<ListObjectsResponse>(S3Transfers::listKeys(bucket, prefix), stop);
                const ListObjectsResponse listed = co_await listing;
                for (const S3Object& object : listed.contents.value_or(QList<S3Object>())) {
                    // The tool skips empty folder markers; so do we.
                    if (object.key.endsWith(u'/') && object.size == 0)
                        continue;
                    const QString relative = object.key.mid(job.prefix.size());
                    total += object.size;
                    all.append({object.key, relative, object.size});
                    if (S3Path::safeRelativePath(relative) != relative) {
                        renamedKeys.append(all.last());
                        skipped << relative;
                        unpatterned = unpatterned || !S3Transfers::leftOutAsUnsafe(relative.mid(
                                                         root.size() - job.prefix.size()));
                    }
                }
            }
        } catch (...) {
            // Kept, not thrown, so that a running copy is stopped and awaited first and never goes
            // on writing after the body has left.
            listingFailed = std::current_exception();
        }
        // A copy started before the listing cannot be trusted once the listing failed or found a
        // key its patterns miss. It is stopped, awaited and dropped, so the branch below starts it
        // again with the full skipped list.
        if (run && (listingFailed || unpatterned)) {
            earlyStop.request_stop();
            try {
                co_await *run;
            } catch (...) {
                // Stopped on purpose: what matters is why.
            }
            run.reset();
        }
        if (listingFailed)
            std::rethrow_exception(listingFailed);
        // A queue that is gone counts as a cancel; the catch below then finds no queue and only
        // removes the partial folder.
        if (!self)
            throw CancelledError();
        self->update(id, [total](TransferRow& row) { row.total = total; });

        // When listing had to come first, one folder with no unsafe keys still goes through the
        // tool in one run. Any other case has every key fetched on its own and no tool run at all.
        // When the tool could filter, a run is started here only if none ran beside the listing.
        if (listFirst && !(oneFolder && renamedKeys.isEmpty())) {
            // Unfiltered, a run would write the unsafe keys too: fetch every key on its own.
            renamedKeys = all;
            selection = {};
        } else if (!run) {
            if (QStringList arguments = mainArguments(); !arguments.isEmpty())
                run.emplace(aws.runner.check(aws.args(std::move(arguments)), stop,
                                             progressSink(self, report)));
        }
        // A failing run throws into the catch below, which ends the row.
        if (run)
            co_await *run;
        if (!self)
            throw CancelledError();
        const QString url = S3Client::objectURL(bucket, job.prefix);
        // What the main run brought is total less the keys still to be fetched on their own; each
        // fetch below adds its size.
        finishedBytes = total;
        for (const Key& key : std::as_const(renamedKeys))
            finishedBytes -= key.size;

        // Keys that need their own run under a safe local name.
        QStringList renamed;
        // Each key is written at its safe relative path inside the partial folder, with parent
        // folders made first. QDir does not promise to set errno, so EIO stands in when it is 0.
        // Only keys whose safe name differs are reported as renamed, so after a listed-first plan
        // most keys are fetched but not reported.
        for (const Key& key : std::as_const(renamedKeys)) {
            const QString safe = S3Path::safeRelativePath(key.relative);
            const QString to = QDir(partial->path()).filePath(safe);
            if (!QDir().mkpath(QFileInfo(to).absolutePath()))
                throw SystemError(errno ? errno : EIO);
            QCoro::Task<CLIResult> fetch =
                aws.runner.check(aws.args(S3Client::getArguments(bucket, key.key, to)), stop);
            co_await fetch;
            if (!self)
                throw CancelledError();
            finishedBytes += key.size;
            if (safe != key.relative)
                renamed << key.relative + QStringLiteral(" → ") + safe;
            self->update(
                id, [&](TransferRow& row) { row.done = finishedBytes; }, true);
        }

        // Into place: off the GUI thread, as a folder may hold thousands of files.
        const QString from = partial->path();
        const std::optional<QString> file = job.file;
        const QString objectURL = job.file ? S3Client::objectURL(bucket, all.first().key) : url;
        // Everything the background task uses is captured by value. A single file is refused if a
        // folder stands at its path; otherwise it is renamed over the target and marked with its
        // own URL. A folder download is merged through placeDownloads with the prefix's URL.
        auto place = [from, folder, file, objectURL] {
            if (file) {
                const QString part = QDir(from).filePath(QFileInfo(*file).fileName());
                if (kindOf(*file) == Kind::folder)
                    throw TransferFailure(QStringLiteral("A folder named “%1” is in the way.")
                                              .arg(QFileInfo(*file).fileName()));
                if (::rename(QFile::encodeName(part).constData(),
                             QFile::encodeName(*file).constData()) != 0)
                    throw SystemError(errno);
                // A failed marking still counts as saved.
                return markDownloaded(*file, objectURL);
            }
            return placeDownloads(from, folder, objectURL);
        };
        Completion<bool> placing = runInBackground(std::move(place));
        const bool marked = co_await placing;
        // Released before the queue is checked, so the partial folder and whatever is left in it
        // go even when the queue is gone.
        partial.reset();
        if (!self)
            co_return;
        self->partialGone(from);
        // A single-file download points at the file. A download of one folder entry points at that
        // entry under its safe name inside folder, "logs/" giving folder/logs. Anything else
        // points at folder itself.
        QString location = job.file.value_or(folder);
        if (!job.file && job.entries.size() == 1) {
            QString name = job.entries.first().key.mid(job.prefix.size());
            name.chop(name.endsWith(u'/') ? 1 : 0);
            location = QDir(folder).filePath(S3Path::safeRelativePath(name));
        }
        // done is set to total so the finished row shows the full size. The message holds only the
        // notes, joined by commas, and is empty when there are none.
        self->finish(id, [&](TransferRow& row) {
            row.state = State::done;
            row.done = row.total;
            row.location = location;
            row.renamed = renamed;
            QStringList notes;
            if (!renamed.isEmpty())
                notes << (renamed.size() == 1
                              ? QStringLiteral("1 key renamed on disk")
                              : QString::number(renamed.size()) + u" keys renamed on disk");
            if (!marked)
                notes << QStringLiteral("not marked as downloaded");
            row.message = notes.join(QStringLiteral(", "));
        });
    } catch (const std::exception& error) {
        // The path is read before the release, because afterwards it is no longer available.
        // partialGone is told so the queue does not remove the folder a second time.
        const QString path = partial ? partial->path() : QString();
        partial.reset();
        if (!self)
            co_return;
        self->partialGone(path);
        self->endInterrupted(id, error, stop);
    }
}

// Uploads

QCoro::Task<> TransferQueue::uploadBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                        AWSContext aws, Upload job, std::stop_token stop) {
    // done is capped at total once the measurement has set it.
    const auto report = [self, id](const TransferProgress& progress) {
        self->update(
            id,
            [&](TransferRow& row) {
                row.done = row.total >= 0 ? std::min(progress.done, row.total) : progress.done;
                row.rate = progress.rate;
            },
            true);
    };
    try {
        QStringList paths;
        for (const UploadItem& item : std::as_const(job.items))
            paths << item.path;
        // Sizes are measured off the GUI thread from a copy of the paths, and the total is set
        // before the upload starts.
        auto measure = [paths] {
            std::int64_t bytes = 0;
            for (const QString& path : paths)
                bytes += localSize(path);
            return bytes;
        };
        Completion<std::int64_t> measuring = runInBackground(std::move(measure));
        const std::int64_t total = co_await measuring;
        if (!self)
            throw CancelledError();
        self->update(id, [total](TransferRow& row) { row.total = total; });

        QStringList arguments;
        std::unique_ptr<QTemporaryDir> staging;
        // upload() gives each folder a job of its own, so a folder always comes first and alone;
        // every job holds at least one item. A single file goes straight to its key. Several files
        // are linked into a temporary folder under their names, and that folder is uploaded to
        // prefix. Two items with the same name make the second link fail. QTemporaryDir removes
        // the folder and its links when staging goes out of scope.
        const UploadItem& first = job.items.first();
        if (first.folder) {
            arguments = S3Transfers::uploadFolder(first.path, bucket,
                                                  job.prefix + first.name + u'/', false);
        } else if (job.items.size() == 1) {
            arguments = S3Transfers::uploadFile(first.path, bucket, job.prefix + first.name);
        } else {
            // Several files in one run: a folder of links named as the keys they become.
            staging = std::make_unique<QTemporaryDir>();
            if (!staging->isValid())
                throw TransferFailure(staging->errorString());
            for (const UploadItem& item : std::as_const(job.items))
                if (!QFile::link(item.path, staging->filePath(item.name)))
                    throw TransferFailure(
                        QStringLiteral("Couldn't prepare “%1” for upload.").arg(item.name));
            arguments = S3Transfers::uploadFolder(staging->path(), bucket, job.prefix, true);
        }
        QString warnings;
        // Exit status 2 is accepted unless a stop was asked for, and the tool's message becomes
        // the row's message. Every other failure goes on to the outer catch.
        try {
            QCoro::Task<CLIResult> run =
                aws.runner.check(aws.args(arguments), stop, progressSink(self, report));
            co_await run;
        } catch (const CLIError& error) {
            // 2: some files were skipped (unreadable ones); the rest went up.
            if (error.exitCode != 2 || stop.stop_requested())
                throw;
            warnings = error.message;
        }
        if (!self)
            co_return;
        // The top-level names that were uploaded, with folders ending in a slash, go out after the
        // row is done.
        QStringList names;
        for (const UploadItem& item : std::as_const(job.items))
            names << (item.folder ? item.name + u'/' : item.name);
        self->finish(id, [&](TransferRow& row) {
            row.state = State::done;
            row.done = row.total;
            row.message = warnings;
        });
        Q_EMIT self->uploaded(job.prefix, names);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        self->endInterrupted(id, error, stop);
    }
}

// Deletions

QCoro::Task<> TransferQueue::deleteBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                        AWSContext aws, Deletion job, std::stop_token stop) {
    // Retried, a deletion takes up where it stopped: what is left, failed keys included.
    const std::shared_ptr<Deletion::Keys> keys = job.keys;
    // Collects every key deleted in this run. It is reported even when the run fails, so the
    // listing can drop whatever went.
    QStringList removed;
    QList<S3Deletes::Failure> failed;
    try {
        // The flag and the stop are checked only between batches, so a batch always completes.
        // After each batch, left holds the refused keys followed by the keys not yet tried, so a
        // retry tries the refused ones first. With keys k1 to k5, a batch size of 2 and k2
        // refused, left becomes k2, k3, k4, k5.
        QStringList pending = keys->left;
        QStringList kept;
        while (!pending.isEmpty()) {
            if (keys->stopAfterBatch || stop.stop_requested())
                break;
            const QStringList batch = pending.mid(0, S3Deletes::batchSize);
            pending.remove(0, batch.size());
            QCoro::Task<QList<S3Deletes::Failure>> run =
                S3Deletes::deleteBatch(aws, bucket, batch, stop);
            const QList<S3Deletes::Failure> refused = co_await run;
            QSet<QString> refusedKeys;
            for (const S3Deletes::Failure& failure : refused)
                refusedKeys.insert(failure.key);
            for (const QString& key : batch)
                (refusedKeys.contains(key) ? kept : removed) << key;
            failed += refused;
            keys->left = kept + pending;
            if (!self)
                co_return;
            self->update(
                id, [&](TransferRow& row) { row.done = row.total - keys->left.size(); }, true);
        }
        if (!self)
            co_return;
        // The counts are the row's done and total; the message says only what went wrong.
        self->finish(id, [&](TransferRow& row) {
            // A single refusal fails the row, and its first failure becomes the message. With no
            // refusals, keys still left mean the run was stopped, so the row is cancelled;
            // otherwise it is done.
            row.done = row.total - keys->left.size();
            row.rate = 0;
            for (const S3Deletes::Failure& failure : std::as_const(failed))
                row.failures << S3Deletes::describe(failure);
            if (!row.failures.isEmpty()) {
                row.state = State::failed;
                row.message = row.failures.first();
            } else {
                row.state = keys->left.isEmpty() ? State::done : State::cancelled;
            }
        });
        Q_EMIT self->removed(removed);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // done is recomputed from the keys left, so it still matches what was deleted before the
        // error.
        self->endInterrupted(id, error, stop,
                             [&](TransferRow& row) { row.done = row.total - keys->left.size(); });
        Q_EMIT self->removed(removed);
    }
}
