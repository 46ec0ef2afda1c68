/*
 * Browses one S3 bucket level by level and keeps what the window shows: the rows of the current
 * level, the selection, a preview of one selected object, a planned deletion and a share link.
 * show resets a level and starts a paged listing whose pages are merged and filtered off the GUI
 * thread. A single selection drives a preview that downloads the object into a private directory
 * of this window, within a size cap and a free-space check, with progress polled from the bytes on
 * disk. Background work runs as TaskHandle coroutines that get a QPointer and a stop token and
 * check both after each await before touching members; close cancels them all and removes the
 * preview directory only if this window made it.
 */
#include "models/BucketBrowser.h"

#include "core/AWSProfiles.h"
#include "core/Background.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "models/PreviewDirectories.h"
#include "services/S3BucketLocation.h"
#include "services/S3Deletes.h"
#include "services/S3ShareLink.h"
#include "services/SsoTokenCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QUuid>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    // The moved-from object is left at -1, so exactly one of the two closes the descriptor.
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    // Negative when open failed or after a move; only values of zero or more are closed.
    int m_fd;
};

// Makes name under at a private directory of ours and opens it. The temporary directory is
// shared by every user, so an existing entry must be a real directory (never a link), ours,
// and closed to others before anything goes into it.
FileDescriptor privateDirectory(int at, const QByteArray& name) {
    // An existing entry is accepted here because every check below runs on what is actually
    // opened, whoever made it.
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError(errno);
    // O_NOFOLLOW fails with ELOOP when the last component is a symbolic link, and O_DIRECTORY
    // fails when the entry is not a directory.
    FileDescriptor fd(
        ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link therefore reports as "not a directory" rather than as a loop.
    if (fd.get() < 0)
        throw SystemError(errno == ELOOP ? ENOTDIR : errno);
    struct stat info {};
    // fstat on the open descriptor checks the very directory opened, not a name that could be
    // swapped afterwards.
    if (::fstat(fd.get(), &info) != 0)
        throw SystemError(errno);
    // Anything not a directory, or owned by another user, is refused with EACCES.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw SystemError(EACCES);
    // Mode bits beyond owner access, e.g. 0755 left by the umask or by an earlier run, are reset
    // to 0700; a directory already at 0700 makes no fchmod call.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        throw SystemError(errno);
    // The caller opens the next level relative to this descriptor, so no path is resolved again.
    return fd;
}

// Creates root/uuid/ and an empty file in it for the tool to fill, none of it through a link.
// Returns the subdirectory's path.
QString makePreviewLocation(const QString& root, const QString& uuid, const QString& fileName) {
    // root is the window's preview directory: its absolute path's parent is the temporary
    // directory and its file name the window's own entry, e.g. "/tmp/D" gives "/tmp" and "D".
    const QFileInfo rootInfo(root);
    // Missing parents are made as the user's own; only our directories below need guarding.
    QDir().mkpath(rootInfo.absolutePath());
    // The parent is the temporary directory itself, which may well be a link (TMPDIR).
    const FileDescriptor parent(::open(QFile::encodeName(rootInfo.absolutePath()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        throw SystemError(errno);
    // top is root itself and sub the per-download directory named by uuid, each checked by
    // privateDirectory.
    const FileDescriptor top =
        privateDirectory(parent.get(), QFile::encodeName(rootInfo.fileName()));
    const FileDescriptor sub = privateDirectory(top.get(), QFile::encodeName(uuid));
    // O_EXCL with O_NOFOLLOW fails if anything at all, a link included, already has the name, so
    // the file is new and made here with owner-only access.
    const FileDescriptor file(::openat(sub.get(), QFile::encodeName(fileName).constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        // errno is saved first because removing the directory can change it.
        const int error = errno;
        // Only the fresh uuid directory goes; root and the other previews stay.
        QDir(root + u'/' + uuid).removeRecursively();
        throw SystemError(error);
    }
    // The descriptors close on return; the empty file stays for the tool to fill.
    return root + u'/' + uuid;
}

// The bytes of the files below directory, partial ones included: the tool may write beside the
// file it is given and rename at the end.
std::int64_t bytesBelow(const QString& directory) {
    std::int64_t bytes = 0;
    // Hidden counts dot-named partial files, NoSymLinks keeps a link from counting a file
    // elsewhere; e.g. a 10 MB object half written under a temporary name reads as 5 MB.
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += files.nextFileInfo().size();
    return bytes;
}

} // namespace

// Nothing is made on disk here; the preview directory's path is only chosen, and created by the
// first preview that runs.
BucketBrowser::BucketBrowser(BucketTarget target, S3Client s3, QObject* parent,
                             const QString& temporaryDirectory)
    : QObject(parent)
    , m_target(std::move(target))
    , m_s3(std::move(s3))
    , m_previewDelay(new QTimer(this))
    , m_transfers(new TransferQueue(m_target.bucket, m_s3.aws, this))
    , m_previewDirectory(QDir(temporaryDirectory.isEmpty() ? QDir::tempPath() : temporaryDirectory)
                             .absoluteFilePath(PreviewDirectories::newName())) {
    m_previewDelay->setSingleShot(true);
    m_previewDelay->setInterval(previewDelayMs);
    // When the delay ends the download itself starts, as an undelayed update.
    connect(m_previewDelay, &QTimer::timeout, this, [this] { updatePreview(false, false); });
    // Repeats while a download runs; pollPreviewProgress stops it once the preview is no longer
    // loading.
    m_previewPoll->setInterval(previewProgressMs);
    connect(m_previewPoll, &QTimer::timeout, this, &BucketBrowser::pollPreviewProgress);
    connect(m_transfers, &TransferQueue::uploaded, this,
            [this](const QString& prefix, const QStringList& names) {
                // Uploads into a level not on screen are ignored; e.g. prefix "a/" and name
                // "x.txt" give the arriving key "a/x.txt", which applyRows selects once a page
                // lists it.
                if (prefix != m_prefix)
                    return;
                for (const QString& name : names)
                    if (!m_arriving.contains(prefix + name))
                        m_arriving << prefix + name;
                refresh();
            });
    connect(m_transfers, &TransferQueue::removed, this, [this](const QStringList& keys) {
        // Downloaded previews of deleted keys are forgotten, so a later object under the same key
        // is fetched anew.
        for (const QString& key : keys)
            m_previewFiles.remove(key);
        // Only a level that showed something deleted needs listing again.
        const bool here = std::any_of(keys.cbegin(), keys.cend(), [this](const QString& key) {
            // A key equal to the prefix, the level's own folder marker, does not count; under
            // "a/", "a/b" counts while "a/" and "c/d" do not.
            return key.startsWith(m_prefix) && key.size() > m_prefix.size();
        });
        if (here)
            refresh();
    });
}

BucketBrowser::~BucketBrowser() {
    // The window's tasks, transfers and preview directory go with it.
    close();
}

void BucketBrowser::removeLeftoverPreviews(const QString& directory) {
    PreviewDirectories::removeLeftovers(directory);
}

void BucketBrowser::start() {
    // Only starts a listing while no listing handle is held.
    if (!m_listTask)
        show(m_prefix);
}

void BucketBrowser::close() {
    // Everything is cancelled before the preview directory is removed below.
    m_transfers->cancelAll();
    m_regionTask.cancel();
    m_shareTask.cancel();
    m_listTask.cancel();
    m_folderTask.cancel();
    m_countTask.cancel();
    m_previewDelay->stop();
    m_previewTask.cancel();
    m_previewPoll->stop();
    m_previewFiles.clear();
    // Both preview lists are emptied so nothing refers to files about to be removed.
    m_previewsOnDisk.clear();
    // Only a directory this window made and checked is ever removed.
    if (m_ownsPreviewDirectory) {
        QDir(m_previewDirectory).removeRecursively();
        m_ownsPreviewDirectory = false;
    }
}

// Navigation

void BucketBrowser::showPlace(const QString& place, const QString& cameFrom) {
    // A place is a level, or a level and the start of the keys searched in it.
    const qsizetype slash = place.lastIndexOf(u'/');
    // The part after the last slash is the search; e.g. "a/b/rep" shows level "a/b/" searched for
    // "rep", "a/b/" searches nothing, and "rep" with no slash searches the root.
    show(place.left(slash + 1), cameFrom, place.mid(slash + 1));
}

void BucketBrowser::show(const QString& prefix, const QString& cameFrom, const QString& search) {
    // The row of this level that holds the level left, e.g. "a/b/" when going from "a/b/c/"
    // back to "a/".
    m_cameFrom.clear();
    // The slash must lie beyond the prefix, so an empty segment such as "a//x/" under "a/" sets
    // nothing.
    if (cameFrom.size() > prefix.size() && cameFrom.startsWith(prefix)) {
        const qsizetype slash = cameFrom.indexOf(u'/', prefix.size());
        if (slash > prefix.size())
            m_cameFrom = cameFrom.left(slash + 1);
    }
    setPrefix(prefix);
    if (m_search != search) {
        m_search = search;
        Q_EMIT searchChanged();
    }
    cancelDelete(); // the question named rows of the level left
    // Clearing the selection also takes down the preview of the level left.
    setSelection(std::nullopt);
    m_listing = {};
    setEntries({});
    setNextToken(std::nullopt);
    setPhase(Phase::loading());
    // Only after every field of the level is reset does the first page, with no token, start.
    load(std::nullopt);
}

void BucketBrowser::open(const QString& prefix) {
    // Opening the place already shown adds nothing to the back stack.
    if (prefix == place())
        return;
    setBackStack(m_backStack + QStringList{place()});
    show(prefix);
}

// Returns false only for text that names no place, with the reason set as the action error;
// another bucket is only announced through otherBucketRequested.
bool BucketBrowser::goTo(const QString& text) {
    setActionError(std::nullopt);
    const S3Path::Location where = S3Path::location(text, m_target.bucket);
    switch (where.kind) {
    case S3Path::Location::Kind::invalid:
        setActionError(where.error);
        return false;
    case S3Path::Location::Kind::otherBucket:
        Q_EMIT otherBucketRequested(where.bucket, where.prefix);
        return true;
    case S3Path::Location::Kind::level:
    case S3Path::Location::Kind::search:
        // The place already shown keeps its listing and history, yet counts as success.
        if (where.prefix != place()) {
            setBackStack(m_backStack + QStringList{place()});
            showPlace(where.prefix);
        }
        return true;
    }
    // Reached only with a kind outside the enumeration.
    return false;
}

void BucketBrowser::up() {
    // At the root with no search there is nowhere up to go.
    if (m_prefix.isEmpty() && m_search.isEmpty())
        return;
    const QString left = place();
    setBackStack(m_backStack + QStringList{left});
    // From a search, up is the level searched.
    if (!m_search.isEmpty()) {
        // A copy, because show takes references and assigns m_prefix and m_search itself.
        show(QString(m_prefix));
        return;
    }
    // e.g. prefix "a/b/" gives "a/b", the slash at 1 and level "a/", with "a/b/" passed as the row
    // to reveal; prefix "a/" finds no slash and goes to the root.
    const QString rest = m_prefix.chopped(1);
    const qsizetype slash = rest.lastIndexOf(u'/');
    show(slash < 0 ? QString() : rest.left(slash + 1), left);
}

void BucketBrowser::back() {
    if (m_backStack.isEmpty())
        return;
    QStringList stack = m_backStack;
    const QString previous = stack.takeLast();
    setBackStack(std::move(stack));
    // From a level, the level left becomes the row to reveal when going back to its parent; from a
    // search nothing is revealed. Back adds no entry to the stack.
    showPlace(previous, m_search.isEmpty() ? QString(m_prefix) : QString());
}

void BucketBrowser::activate(const QString& key) {
    const S3Entry* row = m_entries.find(key);
    if (!row)
        return;
    if (row->isFolder()) {
        open(QString(row->key));
        return;
    }
    // setSelection queues a delayed preview; the undelayed call after it replaces that with a
    // download started at once.
    setSelection(key);
    previewSelection(false);
}

void BucketBrowser::loadMore() {
    // Ignored once the last page is in, or while a further page is still loading.
    if (m_nextToken && !m_loadingMore)
        load(m_nextToken);
}

void BucketBrowser::refresh() {
    // Previews are fetched again after a refresh; their files stay on disk and in m_previewsOnDisk
    // until evicted.
    m_previewFiles.clear();
    show(QString(m_prefix), {}, QString(m_search));
}

// Pages

void BucketBrowser::load(const std::optional<QString>& token) {
    // Only one listing at a time writes rows: the previous one is cancelled before this one
    // starts.
    m_listTask.cancel();
    setLoadingMore(token.has_value());
    setMoreError(std::nullopt);
    // A further page is merged into the rows built so far; a first page starts afresh.
    const S3EntryList rows = token ? m_entries : S3EntryList();
    // loadBody takes everything by value, so the run works from the values passed to it, not from
    // members that change later.
    m_listTask = TaskHandle::start([&](std::stop_token stop) {
        return loadBody(QPointer(this), m_s3, m_target.bucket, m_prefix, m_search, token, rows,
                        m_filter, std::move(stop));
    });
}

QCoro::Task<> BucketBrowser::loadBody(QPointer<BucketBrowser> self, S3Client s3, QString bucket,
                                      QString prefix, QString search, std::optional<QString> token,
                                      S3EntryList rows, QString filter, std::stop_token stop) {
    try {
        // A search lists the keys that start with it; their rows are named within the level.
        S3Listing page = co_await s3.listObjects(bucket, prefix + search, token, stop);
        // Each await is followed by this check: a newer listing cancelled this one, or the window
        // is gone.
        if (stop.stop_requested() || !self)
            co_return;
        // Sorting and filtering 100,000 rows is no work for the GUI thread. (Named locals, not
        // temporaries in the co_await expression: g++ 12 destroys those twice.)
        auto work = [rows = std::move(rows), page, prefix, filter] {
            // The filter is the one in force when the listing started; applyRows redoes the
            // filtering if it has changed since.
            S3EntryList all = rows.merged(page, prefix);
            S3EntryList shown = all.filtered(filter);
            return std::pair(std::move(all), std::move(shown));
        };
        auto sorted = runInBackground(std::move(work));
        std::pair<S3EntryList, S3EntryList> built = co_await sorted;
        if (stop.stop_requested() || !self)
            co_return;
        // m_listing gathers the raw pages received so far.
        self->m_listing.folders += page.folders;
        self->m_listing.objects += page.objects;
        self->m_listing.nextToken = page.nextToken;
        // The token first: what waits for a row gives up only once no page is left.
        self->setNextToken(page.nextToken);
        self->applyRows(std::move(built.first), std::move(built.second), filter);
        self->setPhase(Phase::loaded());
        self->setLoadingMore(false);
    } catch (const std::exception& error) {
        if (stop.stop_requested() || !self)
            co_return;
        // A further page that fails keeps the rows shown and reports through moreError; a failed
        // first page fails the whole level.
        if (token)
            self->setMoreError(describe(error));
        else
            self->setPhase(Phase::failed(describe(error)));
        self->setLoadingMore(false);
    }
}

void BucketBrowser::applyRows(S3EntryList rows, S3EntryList filtered, const QString& filterUsed) {
    setEntries(std::move(rows));
    // The filtered rows are only good if built with the current filter.
    if (filterUsed == m_filter)
        setFiltered(std::move(filtered));
    else
        updateFiltered();
    revealCameFrom();
    if (!m_arriving.isEmpty()) {
        // A batch whose folders and files finish one after another ends with all of them
        // selected, unless the user has chosen something else meanwhile.
        QStringList selected = m_selectedKeys == m_arrived ? m_arrived : QStringList();
        bool found = false;
        for (const QString& key : std::as_const(m_arriving))
            if (m_entries.find(key) && !selected.contains(key)) {
                selected << key;
                found = true;
            }
        if (found) {
            m_arrived = selected;
            setSelectedKeys(selected);
        }
        // With no page left, arrivals never listed are dropped; otherwise only those found go, and
        // the rest wait for later pages.
        if (!m_nextToken)
            m_arriving.clear();
        else
            m_arriving.removeIf([this](const QString& key) { return m_entries.find(key); });
    }
}

void BucketBrowser::revealCameFrom() {
    if (m_cameFrom.isEmpty())
        return;
    // Only while the user has not chosen anything else; given up once the level is listed.
    if (m_entries.find(m_cameFrom)) {
        // The row is only selected into an empty selection, but the reveal ends once it is listed
        // either way.
        if (m_selectedKeys.isEmpty())
            setSelection(m_cameFrom);
        m_cameFrom.clear();
    } else if (!m_nextToken) {
        m_cameFrom.clear();
    }
}

// Selection and preview

void BucketBrowser::setSelection(const std::optional<QString>& key) {
    setSelectedKeys(key ? QStringList{*key} : QStringList());
}

void BucketBrowser::setSelectedKeys(const QStringList& keys) {
    // A single selection exists only for exactly one key; a multiple selection shows no preview.
    const std::optional<QString> one =
        keys.size() == 1 ? std::optional(keys.first()) : std::nullopt;
    if (m_selectedKeys == keys && m_selection == one)
        return;
    // The preview changes only with the single selection, and is delayed so moving through rows
    // does not start a download per row.
    const bool previewed = m_selection != one;
    m_selectedKeys = keys;
    m_selection = one;
    Q_EMIT selectionChanged();
    if (previewed)
        updatePreview(false, true);
}

bool BucketBrowser::isArchived(const QString& storageClass) noexcept {
    // Only these two storage classes count as archived.
    return storageClass == u"GLACIER" || storageClass == u"DEEP_ARCHIVE";
}

void BucketBrowser::previewSelection(bool force) {
    updatePreview(force, false);
}

void BucketBrowser::updatePreview(bool force, bool delayed) {
    const S3Entry* row = m_selection ? m_entries.find(*m_selection) : nullptr;
    // No selection, a row no longer listed, or a folder shows no preview and stops any download.
    if (!row || row->isFolder()) {
        m_previewDelay->stop();
        m_previewTask.cancel();
        setPreview(Preview::none());
        return;
    }
    const S3Object object = *row->object();
    const QString key = object.key;
    // For the same key, a running download continues; a pending delayed start continues only for
    // another delayed request, while an undelayed one starts now.
    if (m_preview.kind == Preview::Kind::loading && m_preview.key == key &&
        (m_previewTask.isRunning() || (delayed && m_previewDelay->isActive())))
        return; // the download under way, or waiting to start, continues
    m_previewDelay->stop();
    m_previewTask.cancel();
    // A file downloaded before is shown again and becomes the most recently shown.
    if (const auto file = m_previewFiles.constFind(key); file != m_previewFiles.cend()) {
        notePreviewShown(*file);
        setPreview(Preview::ready(key, *file));
        return;
    }
    // Retry cannot fetch these: the tool fails until the object is restored.
    if (object.storageClass && isArchived(*object.storageClass)) {
        setPreview(Preview::archived(key));
        return;
    }
    // Objects over previewLimit are fetched only when forced.
    if (object.size > previewLimit && !force) {
        setPreview(Preview::tooLarge(key, object.size));
        return;
    }
    if (delayed) {
        // "Loading" at once; the run only once the selection has been still a moment.
        setPreview(Preview::loading(key));
        m_previewDelay->start();
        return;
    }
    startPreview(object);
}

void BucketBrowser::startPreview(const S3Object& object) {
    const QString key = object.key;

    // Old previews are evicted first, so the space they free counts in the check below.
    makeRoomForPreview(object.size);
    // A RAM-backed temporary folder filled to the brim takes the whole system with it.
    const QString folder = QFileInfo(m_previewDirectory).absolutePath();
    const QStorageInfo storage(folder);
    // An invalid volume or a negative free count skips the check; otherwise e.g. a 100 MB object
    // needs 100 MB plus previewSpaceMargin free.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        object.size + previewSpaceMargin > storage.bytesAvailable()) {
        setPreview(Preview::noSpace(key, object.size + previewSpaceMargin, storage.bytesAvailable(),
                                    folder));
        return;
    }

    // A new directory per download, so a second download of the same key never touches the first's
    // files.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString fileName = S3Path::localFileName(key);
    QString directory;
    try {
        directory = makePreviewLocation(m_previewDirectory, uuid, fileName);
        // Set on the first success; from then on close removes the whole preview directory.
        m_ownsPreviewDirectory = true;
    } catch (const std::exception& error) {
        setPreview(Preview::failed(key, describe(error)));
        return;
    }
    const QString file = directory + u'/' + fileName;
    setPreview(Preview::loading(key));
    // The directory measured by pollPreviewProgress.
    m_previewLoadingDirectory = directory;
    setPreviewProgress({0, object.size});
    m_previewPoll->start();
    // The download uses the previews context, which useRegion updates along with the others.
    m_previewTask = TaskHandle::start([&](std::stop_token stop) {
        return previewBody(QPointer(this), m_s3.previews,
                           S3Client::getArguments(m_target.bucket, key, file), key, directory, file,
                           object.size, std::move(stop));
    });
}

void BucketBrowser::cancelPreview() {
    // Only a loading preview can be cancelled; its key stays with the cancelled state.
    if (m_preview.kind != Preview::Kind::loading)
        return;
    m_previewDelay->stop();
    m_previewTask.cancel();
    m_previewPoll->stop();
    setPreview(Preview::cancelled(m_preview.key));
}

void BucketBrowser::pollPreviewProgress() {
    // Also stops on its own once the download's task is no longer running.
    if (m_preview.kind != Preview::Kind::loading || !m_previewTask.isRunning()) {
        m_previewPoll->stop();
        return;
    }
    // The total stays the object's listed size; only the bytes done are measured.
    setPreviewProgress({bytesBelow(m_previewLoadingDirectory), m_previewProgress.total});
}

void BucketBrowser::setPreviewProgress(PreviewProgress progress) {
    if (m_previewProgress == progress)
        return;
    m_previewProgress = progress;
    Q_EMIT previewProgressChanged();
}

// Drops the least recently shown previews until one of bytes more fits under the cap.
void BucketBrowser::makeRoomForPreview(std::int64_t bytes) {
    // used is the sum over the downloads kept, and the list runs from least to most recently
    // shown.
    std::int64_t used = 0;
    for (const PreviewOnDisk& preview : std::as_const(m_previewsOnDisk))
        used += preview.bytes;
    // e.g. a cap of 100 with 30 and 50 kept and 40 wanted drops the 30, leaving 50 plus 40 under
    // the cap. An object bigger than the cap alone empties the list and stops.
    while (!m_previewsOnDisk.isEmpty() && used + bytes > previewFolderCap) {
        const PreviewOnDisk oldest = m_previewsOnDisk.takeFirst();
        used -= oldest.bytes;
        // The map entry goes only if it still names this file; a later download of the same key
        // keeps its own.
        if (const auto known = m_previewFiles.constFind(oldest.key);
            known != m_previewFiles.cend() && *known == oldest.file)
            m_previewFiles.remove(oldest.key);
        // Removes the per-download uuid directory, not just the file.
        QDir(oldest.directory).removeRecursively();
    }
}

void BucketBrowser::notePreviewShown(const QString& file) {
    const auto found = std::find_if(m_previewsOnDisk.begin(), m_previewsOnDisk.end(),
                                    [&file](const PreviewOnDisk& p) { return p.file == file; });
    // Moves the file to the end, the most recent place; a file not on the list changes nothing.
    if (found != m_previewsOnDisk.end())
        m_previewsOnDisk.append(m_previewsOnDisk.takeAt(found - m_previewsOnDisk.begin()));
}

QStringList BucketBrowser::previewFilesOnDisk() const {
    QStringList files;
    for (const PreviewOnDisk& preview : m_previewsOnDisk)
        files << preview.file;
    // Least recently shown first.
    return files;
}

QCoro::Task<> BucketBrowser::previewBody(QPointer<BucketBrowser> self, AWSContext context,
                                         QStringList arguments, QString key, QString directory,
                                         QString file, std::int64_t size, std::stop_token stop) {
    try {
        // Any exception from the run lands in the catch below, which removes the partial download.
        co_await context.runner.check(context.args(std::move(arguments)), stop);
        // A stop seen after the run ends is turned into a CancelledError rather than recording the
        // file.
        if (stop.stop_requested() || !self)
            throw CancelledError();
        self->m_previewPoll->stop();
        self->setPreviewProgress({size, size});
        // Recorded both for reuse by key and for eviction, with the listed size as its bytes.
        self->m_previewFiles.insert(key, file);
        self->m_previewsOnDisk.append({key, directory, file, size});
        self->setPreview(Preview::ready(key, file));
    } catch (const std::exception& error) {
        // The run has ended by now, so nothing writes into the folder any more.
        QDir(directory).removeRecursively();
        // On a stop or with the window gone only the directory is removed; the preview state
        // belongs to whatever stopped it.
        if (stop.stop_requested() || !self)
            co_return;
        self->m_previewPoll->stop();
        self->setPreview(Preview::failed(key, describe(error)));
    }
}

// Actions

void BucketBrowser::createFolder(const QString& name) {
    setActionError(std::nullopt);
    if (const std::optional<QString> problem = S3Path::folderNameProblem(name)) {
        setActionError(problem);
        return;
    }
    // e.g. "new" under "a/" is the key "a/new/"; the check below sees only the rows listed so far.
    const QString key = m_prefix + name + u'/';
    if (m_entries.find(key)) {
        setActionError(u"A folder named \u201c" + name + u"\u201d already exists here.");
        return;
    }
    m_folderTask = TaskHandle::start([&](std::stop_token stop) {
        return createFolderBody(QPointer(this), m_s3, m_target.bucket, key, std::move(stop));
    });
}

QCoro::Task<> BucketBrowser::createFolderBody(QPointer<BucketBrowser> self, S3Client s3,
                                              QString bucket, QString key, std::stop_token stop) {
    try {
        co_await s3.putEmpty(bucket, key, stop);
        if (stop.stop_requested() || !self)
            co_return;
        // Listed by the refresh, then selected like an upload's arrivals.
        const QString level = key.left(key.lastIndexOf(u'/', -2) + 1);
        if (level == self->m_prefix) {
            self->m_arriving << key;
            self->refresh();
        }
    } catch (const std::exception& error) {
        if (stop.stop_requested() || !self)
            co_return;
        self->setActionError(u"Couldn\u2019t create the folder: " + describe(error));
    }
}

// Deleting

void BucketBrowser::prepareDelete(const QStringList& keys) {
    m_countTask.cancel();
    Deletion plan;
    plan.kind = Deletion::Kind::counting;
    for (const QString& key : keys) {
        const S3Entry* row = m_entries.find(key);
        // Keys with no listed row are skipped.
        if (!row)
            continue;
        if (row->isFolder()) {
            // Files are counted from their rows; folders need a listing of the keys under them.
            plan.folders << row->key;
        } else {
            ++plan.objectRows;
            plan.keys << row->key;
            plan.bytes += row->object()->size;
        }
    }
    // Nothing listed among the keys leaves no question at all.
    if (plan.folders.isEmpty() && plan.objectRows == 0) {
        setDeletion({});
        return;
    }
    // With files only, the count is already complete and the question is asked at once.
    if (plan.folders.isEmpty()) {
        plan.kind = Deletion::Kind::confirming;
        setDeletion(std::move(plan));
        return;
    }
    // A copy: plan is used again for the counting run.
    setDeletion(plan);
    m_countTask = TaskHandle::start([&](std::stop_token stop) {
        return countBody(QPointer(this), m_s3.aws, m_target.bucket, plan, std::move(stop));
    });
}

QCoro::Task<> BucketBrowser::countBody(QPointer<BucketBrowser> self, AWSContext aws, QString bucket,
                                       Deletion plan, std::stop_token stop) {
    try {
        // Keys of chosen files start the set, so no key is deleted or counted twice.
        QSet<QString> seen(plan.keys.cbegin(), plan.keys.cend());
        for (const QString& folder : std::as_const(plan.folders)) {
            QCoro::Task<S3Deletes::Listed> listing = S3Deletes::list(aws, bucket, folder, stop);
            const S3Deletes::Listed listed = co_await listing;
            if (stop.stop_requested() || !self)
                co_return;
            for (qsizetype i = 0; i < listed.keys.size(); ++i) {
                // A folder row may sit inside another chosen one only by odd keys ("a//").
                if (seen.contains(listed.keys.at(i)))
                    continue;
                seen.insert(listed.keys.at(i));
                plan.keys << listed.keys.at(i);
            }
            // The folder's byte total is added as listed.
            plan.bytes += listed.bytes;
        }
        plan.kind = Deletion::Kind::confirming;
        self->setDeletion(std::move(plan));
    } catch (const std::exception& error) {
        if (stop.stop_requested() || !self)
            co_return;
        // The failed plan keeps its row counts but no keys, so confirmDelete will not act on it.
        plan.kind = Deletion::Kind::failed;
        plan.message = u"Couldn\u2019t count what is to be deleted: " + describe(error);
        plan.keys.clear();
        plan.bytes = 0;
        self->setDeletion(std::move(plan));
    }
}

void BucketBrowser::cancelDelete() {
    m_countTask.cancel();
    setDeletion({});
}

quint64 BucketBrowser::confirmDelete() {
    // Anything but a counted, non-empty plan only closes the question and returns 0.
    if (m_deletion.kind != Deletion::Kind::confirming || m_deletion.keys.isEmpty()) {
        cancelDelete();
        return 0;
    }
    const Deletion plan = m_deletion;
    // The question closes before the removal is handed to the queue.
    setDeletion({});
    QString title;
    // One item is titled by its name within the level without a trailing slash, e.g. "a/photos/"
    // under "a/" is "photos"; more are counted, e.g. "3 items".
    if (plan.folders.size() + plan.objectRows == 1) {
        const QString& key = plan.folders.isEmpty() ? plan.keys.first() : plan.folders.first();
        title = S3Entry::relativeName(key, m_prefix);
        title.chop(title.endsWith(u'/') ? 1 : 0);
    } else {
        title = QString::number(plan.folders.size() + plan.objectRows) + QStringLiteral(" items");
    }
    return m_transfers->remove(title, plan.keys);
}

void BucketBrowser::setDeletion(Deletion deletion) {
    if (m_deletion == deletion)
        return;
    m_deletion = std::move(deletion);
    Q_EMIT deletionChanged();
}

// Filter

void BucketBrowser::setFilter(const QString& text) {
    if (m_filter == text)
        return;
    m_filter = text;
    Q_EMIT filterChanged();
    updateFiltered();
}

void BucketBrowser::updateFiltered() {
    setFiltered(m_entries.filtered(m_filter));
}

// Setters: each signals only a real change.

void BucketBrowser::setPrefix(const QString& prefix) {
    if (m_prefix == prefix)
        return;
    m_prefix = prefix;
    Q_EMIT prefixChanged();
}

void BucketBrowser::setEntries(S3EntryList entries) {
    if (m_entries == entries)
        return;
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
    // With a blank filter the shown rows follow the rows directly; otherwise whoever set the rows
    // updates the filtered list.
    if (m_filter.trimmed().isEmpty())
        setFiltered(m_entries);
}

void BucketBrowser::setFiltered(S3EntryList filtered) {
    if (m_filtered == filtered)
        return;
    m_filtered = std::move(filtered);
    Q_EMIT filteredEntriesChanged();
}

void BucketBrowser::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void BucketBrowser::setNextToken(std::optional<QString> token) {
    if (m_nextToken == token)
        return;
    m_nextToken = std::move(token);
    Q_EMIT nextTokenChanged();
}

void BucketBrowser::setLoadingMore(bool loading) {
    if (m_loadingMore == loading)
        return;
    m_loadingMore = loading;
    Q_EMIT loadingMoreChanged();
}

void BucketBrowser::setMoreError(std::optional<QString> error) {
    if (m_moreError == error)
        return;
    m_moreError = std::move(error);
    Q_EMIT moreErrorChanged();
}

void BucketBrowser::setBackStack(QStringList stack) {
    if (m_backStack == stack)
        return;
    m_backStack = std::move(stack);
    Q_EMIT backStackChanged();
}

void BucketBrowser::setActionError(std::optional<QString> error) {
    if (m_actionError == error)
        return;
    m_actionError = std::move(error);
    Q_EMIT actionErrorChanged();
}

void BucketBrowser::setPreview(Preview preview) {
    if (m_preview == preview)
        return;
    m_preview = std::move(preview);
    Q_EMIT previewChanged();
}

// The bucket's region and share links

std::optional<QDateTime> BucketBrowser::ssoSessionEnd(const QString& profile) {
    // The expiry comes from the cached SSO token of the profile's configuration; no cache key or
    // no expiry found gives none.
    const ConfigFile::Read config = ConfigFile::read(AWSProfiles::configURL().toLocalFile());
    const std::optional<QString> key =
        SsoTokenCache::cacheKey(AWSProfiles::parseINI(QString::fromUtf8(config.bytes)), profile);
    if (!key)
        return std::nullopt;
    const SsoTokenCache::Expiry expiry =
        SsoTokenCache::read(SsoTokenCache::defaultDirectory(), *key);
    if (expiry.kind != SsoTokenCache::Expiry::Kind::found)
        return std::nullopt;
    return expiry.expiresAt;
}

void BucketBrowser::readRegion() {
    // Read once: nothing starts while the handle is held.
    if (m_regionTask)
        return;
    // Unrecorded: the user did not ask for it. Until it answers, runs use the window's region,
    // which works for any bucket at the cost of a redirect; waiting would hold the first
    // listing back by a whole run of the tool.
    m_regionTask = TaskHandle::start([&](std::stop_token stop) {
        return regionBody(QPointer(this), m_s3.previews, m_target.bucket, std::move(stop));
    });
}

QCoro::Task<> BucketBrowser::regionBody(QPointer<BucketBrowser> self, AWSContext aws,
                                        QString bucket, std::stop_token stop) {
    try {
        QCoro::Task<std::optional<QString>> reading = S3BucketLocation::read(aws, bucket, stop);
        const std::optional<QString> region = co_await reading;
        if (!self || stop.stop_requested())
            co_return;
        // An answer that names no region keeps the runs where they are.
        if (!region) {
            qInfo("Bucket %s: its region is no region name; runs keep %s", qUtf8Printable(bucket),
                  qUtf8Printable(aws.region));
            co_return;
        }
        self->useRegion(*region);
    } catch (const std::exception& error) {
        // Often access denied to the call: the window's region still works, redirected.
        if (!stop.stop_requested())
            qInfo("Bucket %s: its region could not be read, runs keep %s: %s",
                  qUtf8Printable(bucket), qUtf8Printable(aws.region),
                  qUtf8Printable(describe(error)));
    }
}

void BucketBrowser::useRegion(const QString& region) {
    // Runs already started keep the AWSContext values they were given; only later runs and
    // transfers use the new region.
    if (m_region == region)
        return;
    m_region = region;
    m_s3.aws.region = region;
    m_s3.previews.region = region;
    AWSContext transfers = m_s3.aws;
    m_transfers->setContext(std::move(transfers));
    Q_EMIT regionChanged();
}

void BucketBrowser::makeShareLink(const QString& key, int seconds) {
    // The link shows as being made at once, before the run returns.
    setShareLink({ShareLink::Kind::making, key, {}, {}, false, {}});
    m_shareTask = TaskHandle::start([&](std::stop_token stop) {
        return shareLinkBody(QPointer(this), m_s3.aws, m_target.bucket, key, seconds,
                             std::move(stop));
    });
}

QCoro::Task<> BucketBrowser::shareLinkBody(QPointer<BucketBrowser> self, AWSContext aws,
                                           QString bucket, QString key, int seconds,
                                           std::stop_token stop) {
    try {
        QCoro::Task<QString> making = S3ShareLink::make(aws, bucket, key, seconds, stop);
        const QString url = co_await making;
        if (!self || stop.stop_requested())
            co_return;
        // The link is signed with the session's credentials and dies with them.
        const QDateTime asked = QDateTime::currentDateTimeUtc().addSecs(seconds);
        const std::optional<QDateTime> session =
            self->m_sessionEnd ? self->m_sessionEnd(aws.profile) : std::nullopt;
        const bool early = session && session->isValid() && *session < asked;
        self->setShareLink(
            {ShareLink::Kind::ready, key, url, early ? session->toUTC() : asked, early, {}});
    } catch (const std::exception& error) {
        // A failure is shown only while the window exists and the run was not stopped.
        if (self && !stop.stop_requested())
            self->setShareLink({ShareLink::Kind::failed, key, {}, {}, false, describe(error)});
    }
}

void BucketBrowser::setShareLink(ShareLink link) {
    if (m_shareLink == link)
        return;
    m_shareLink = std::move(link);
    Q_EMIT shareLinkChanged();
}
