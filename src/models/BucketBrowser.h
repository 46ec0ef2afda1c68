#pragma once

#include "core/TaskHandle.h"
#include "models/TransferQueue.h"
#include "models/WindowTargets.h"
#include "services/S3Client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

// The model of one bucket window: where the user is in the bucket, the rows of that level and
// how far they are loaded, the selection with its automatic preview, and the window's transfers.
// Lives on the GUI thread; every property has a change signal that fires only on a real change.
class BucketBrowser final : public QObject {
    Q_OBJECT

public:
    // The state of a level's first page.
    struct Phase {
        enum class Kind { loading, loaded, failed };
        Kind kind = Kind::loading;
        QString message; // failed only

        [[nodiscard]] static Phase loading() { return {}; }
        [[nodiscard]] static Phase loaded() { return {Kind::loaded, {}}; }
        [[nodiscard]] static Phase failed(QString message) {
            return {Kind::failed, std::move(message)};
        }
        [[nodiscard]] bool isLoading() const noexcept { return kind == Kind::loading; }
        [[nodiscard]] bool isLoaded() const noexcept { return kind == Kind::loaded; }
        [[nodiscard]] bool isFailed() const noexcept { return kind == Kind::failed; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // The automatic preview of the selection. Every case but none names its key.
    struct Preview {
        enum class Kind { none, loading, ready, tooLarge, failed, archived, cancelled, noSpace };
        Kind kind = Kind::none;
        QString key;
        QString file;          // ready: the local file; noSpace: the folder that lacks room
        std::int64_t size = 0; // tooLarge: the object's size; noSpace: the bytes needed
        QString message;       // failed
        std::int64_t free = 0; // noSpace: the bytes free in that folder

        [[nodiscard]] static Preview none() { return {}; }
        [[nodiscard]] static Preview loading(QString key) {
            return {Kind::loading, std::move(key), {}, 0, {}, 0};
        }
        [[nodiscard]] static Preview ready(QString key, QString file) {
            return {Kind::ready, std::move(key), std::move(file), 0, {}, 0};
        }
        [[nodiscard]] static Preview tooLarge(QString key, std::int64_t size) {
            return {Kind::tooLarge, std::move(key), {}, size, {}, 0};
        }
        [[nodiscard]] static Preview failed(QString key, QString message) {
            return {Kind::failed, std::move(key), {}, 0, std::move(message), 0};
        }
        // In a storage class that must be restored before it can be read.
        [[nodiscard]] static Preview archived(QString key) {
            return {Kind::archived, std::move(key), {}, 0, {}, 0};
        }
        // Stopped by the user while downloading.
        [[nodiscard]] static Preview cancelled(QString key) {
            return {Kind::cancelled, std::move(key), {}, 0, {}, 0};
        }
        // Refused before downloading: the folder cannot hold the object.
        [[nodiscard]] static Preview noSpace(QString key, std::int64_t needed, std::int64_t free,
                                             QString folder) {
            return {Kind::noSpace, std::move(key), std::move(folder), needed, {}, free};
        }

        friend bool operator==(const Preview&, const Preview&) = default;
    };

    // A deletion the user has asked for: what it takes, counted before anything is deleted.
    struct Deletion {
        enum class Kind { none, counting, confirming, failed };
        Kind kind = Kind::none;
        QStringList folders;      // the folder rows chosen, full prefixes
        qsizetype objectRows = 0; // the object rows chosen
        QStringList keys;         // confirming: every key to delete
        std::int64_t bytes = 0;   // confirming: their total size
        QString message;          // failed: why counting failed

        // More than one folder, or more than a batch of keys, asks for the bucket's name.
        [[nodiscard]] bool needsTypedName() const noexcept {
            return folders.size() > 1 || keys.size() > 1000;
        }
        friend bool operator==(const Deletion&, const Deletion&) = default;
    };

    // Objects above this many bytes are previewed only when asked for.
    static constexpr std::int64_t previewLimit = 25'000'000;
    // How long a new selection stays still before its preview download starts, so that
    // moving through rows with the arrow keys starts no run per row.
    static constexpr int previewDelayMs = 250;
    // The window's preview folder is kept under this many bytes by dropping the least recently
    // shown previews: forty full-size automatic previews, and on a RAM-backed temporary folder
    // (half the memory by default) still little enough for a machine with a few gigabytes.
    static constexpr std::int64_t previewFolderCap = 1'000'000'000;
    // Room left free beside a preview, for the tool's own scratch and everyone else's.
    static constexpr std::int64_t previewSpaceMargin = 100'000'000;
    // How often a running preview download's bytes are looked at.
    static constexpr int previewProgressMs = 100;
    // Storage classes whose objects cannot be read until restored.
    [[nodiscard]] static bool isArchived(const QString& storageClass) noexcept;

    // temporaryDirectory holds the preview directory; the system's when empty.
    BucketBrowser(BucketTarget target, S3Client s3, QObject* parent = nullptr,
                  const QString& temporaryDirectory = {});
    ~BucketBrowser() override;

    [[nodiscard]] const BucketTarget& target() const noexcept { return m_target; }
    [[nodiscard]] const S3Client& s3() const noexcept { return m_s3; }
    // The level shown (ending in "/", empty for the root).
    [[nodiscard]] const QString& prefix() const noexcept { return m_prefix; }
    // While the keys starting with prefix() + search() are shown instead of the whole level,
    // that start; empty otherwise.
    [[nodiscard]] const QString& search() const noexcept { return m_search; }
    // Folders first, then objects, each in file-browser order.
    [[nodiscard]] const S3EntryList& entries() const noexcept { return m_entries; }
    [[nodiscard]] const Phase& phase() const noexcept { return m_phase; }
    [[nodiscard]] const std::optional<QString>& nextToken() const noexcept { return m_nextToken; }
    [[nodiscard]] bool loadingMore() const noexcept { return m_loadingMore; }
    [[nodiscard]] const std::optional<QString>& moreError() const noexcept { return m_moreError; }
    // Levels to return to, most recent last.
    [[nodiscard]] const QStringList& backStack() const noexcept { return m_backStack; }
    [[nodiscard]] const Preview& preview() const noexcept { return m_preview; }
    // The downloads and uploads of this window.
    [[nodiscard]] TransferQueue& transfers() noexcept { return *m_transfers; }
    // The one selected row, which the preview follows; none when zero or several are selected.
    [[nodiscard]] const std::optional<QString>& selection() const noexcept { return m_selection; }
    // Every selected row's key, in the order the table gave them.
    [[nodiscard]] const QStringList& selectedKeys() const noexcept { return m_selectedKeys; }
    // The table's selection of one row or none; a change previews the newly selected object.
    void setSelection(const std::optional<QString>& key);
    void setSelectedKeys(const QStringList& keys);

    // Narrows the rows the window shows to names containing the text, ignoring case and
    // accents. Applies to every page and level until the window changes it.
    [[nodiscard]] const QString& filter() const noexcept { return m_filter; }
    void setFilter(const QString& text);
    // entries() narrowed by filter(); the same list when the filter is blank.
    [[nodiscard]] const S3EntryList& filteredEntries() const noexcept { return m_filtered; }

    // Where this window's previews live; created by the first preview, removed by close().
    [[nodiscard]] const QString& previewDirectory() const noexcept { return m_previewDirectory; }

    // Loads the root unless a load was ever started. The window calls it once.
    void start();
    // Stops all work, transfers included, and deletes the preview directory.
    void close();
    // Removes the preview directories of instances that are gone, at start-up.
    static void removeLeftoverPreviews(const QString& directory);

    // Goes to the level prefix, remembering the current one; nothing for the current level.
    void open(const QString& prefix);
    // Goes where typed or pasted text leads (see S3Path::location), remembering the current
    // place: a level, or the keys starting with text not ending in "/". Another bucket's
    // address is handed on by otherBucketRequested; text that leads nowhere sets actionError()
    // and returns false.
    bool goTo(const QString& text);
    // Goes to the parent level, remembering the current one; nothing at the root. The folder
    // left is selected once listed.
    void up();
    // Returns to the most recently remembered level, selecting the folder that holds the level
    // left when it is one of that level's rows.
    void back();
    // A double-click: opens a folder row, selects and previews an object row.
    void activate(const QString& key);
    // Fetches the next page, when there is one and none is being fetched.
    void loadMore();
    // Reloads the level from its first page and forgets the downloaded previews.
    void refresh();
    // Makes the folder name in the level shown (the zero-byte "name/" object) and selects it.
    // A name it cannot take, or a failed run, sets actionError().
    void createFolder(const QString& name);
    // Counts what deleting the rows with these keys would remove: object rows at once, folder
    // rows by listing every key below them. Deletes nothing.
    void prepareDelete(const QStringList& keys);
    // Drops the question, stopping the count.
    void cancelDelete();
    // Starts the deletion counted, as a row of the transfers; returns its id, 0 when there is
    // nothing confirmed to delete.
    quint64 confirmDelete();
    [[nodiscard]] const Deletion& deletion() const noexcept { return m_deletion; }

    // Why the last action the user started failed; cleared by the next one.
    [[nodiscard]] const std::optional<QString>& actionError() const noexcept {
        return m_actionError;
    }
    void clearActionError() { setActionError(std::nullopt); }

    // The bucket's own region and share links.

    // A link to one object that anyone can open until it ends.
    struct ShareLink {
        enum class Kind { none, making, ready, failed };
        Kind kind = Kind::none;
        QString key;
        QString url;            // ready
        QDateTime endsAt;       // ready: when the link stops working, UTC
        bool endsEarly = false; // ready: the sign-in ends before the time asked for
        QString message;        // failed

        friend bool operator==(const ShareLink&, const ShareLink&) = default;
    };
    // When the sign-in of a profile ends; none when it does not end on its own or is not known.
    using SessionEnd = std::function<std::optional<QDateTime>(const QString& profile)>;
    // The IAM Identity Center session end from the aws tool's config and token cache.
    [[nodiscard]] static std::optional<QDateTime> ssoSessionEnd(const QString& profile);

    // The region the window's runs use: the bucket's own once known, the window's before.
    [[nodiscard]] const QString& region() const noexcept { return m_region; }
    // Asks once for the bucket's region; from the answer on, every run of the window uses it.
    // A failure keeps the window's region.
    void readRegion();
    // Makes a link to the object key that works for seconds (see S3ShareLink::lifetimes).
    void makeShareLink(const QString& key, int seconds);
    [[nodiscard]] const ShareLink& shareLink() const noexcept { return m_shareLink; }
    void setSessionEnd(SessionEnd sessionEnd) { m_sessionEnd = std::move(sessionEnd); }

    // Makes the preview match the selection; force skips the size limit and starts the
    // download at once, where a change of selection waits for the selection to settle.
    void previewSelection(bool force = false);
    // True while a preview download runs (not while it waits for the selection to settle).
    [[nodiscard]] bool previewRunning() const noexcept { return m_previewTask.isRunning(); }
    // Stops the preview download under way, leaving a state that can be previewed again.
    void cancelPreview();
    // How far the preview download has come: bytes on disk and the object's size.
    struct PreviewProgress {
        std::int64_t received = 0;
        std::int64_t total = 0;
        friend bool operator==(const PreviewProgress&, const PreviewProgress&) = default;
    };
    [[nodiscard]] const PreviewProgress& previewProgress() const noexcept {
        return m_previewProgress;
    }
    // The preview files on disk, least recently shown first.
    [[nodiscard]] QStringList previewFilesOnDisk() const;

Q_SIGNALS:
    void prefixChanged();
    void entriesChanged();
    void phaseChanged();
    void nextTokenChanged();
    void loadingMoreChanged();
    void moreErrorChanged();
    void backStackChanged();
    void previewChanged();
    void previewProgressChanged();
    void selectionChanged();
    void filterChanged();
    void filteredEntriesChanged();
    void actionErrorChanged();
    void deletionChanged();
    void searchChanged();
    void regionChanged();
    void shareLinkChanged();
    // An address of another bucket was typed; the window that shows that bucket opens it.
    void otherBucketRequested(const QString& bucket, const QString& prefix);

private:
    static QCoro::Task<> loadBody(QPointer<BucketBrowser> self, S3Client s3, QString bucket,
                                  QString prefix, QString search, std::optional<QString> token,
                                  S3EntryList rows, QString filter, std::stop_token stop);
    static QCoro::Task<> previewBody(QPointer<BucketBrowser> self, AWSContext context,
                                     QStringList arguments, QString key, QString directory,
                                     QString file, std::int64_t size, std::stop_token stop);

    void show(const QString& prefix, const QString& cameFrom = {}, const QString& search = {});
    void showPlace(const QString& place, const QString& cameFrom = {});
    [[nodiscard]] QString place() const { return m_prefix + m_search; }
    void updatePreview(bool force, bool delayed);
    void startPreview(const S3Object& object);
    void makeRoomForPreview(std::int64_t bytes);
    void notePreviewShown(const QString& file);
    void pollPreviewProgress();
    void setPreviewProgress(PreviewProgress progress);
    void revealCameFrom();
    void load(const std::optional<QString>& token);

    void setPrefix(const QString& prefix);
    void setEntries(S3EntryList entries);
    void setPhase(Phase phase);
    void setNextToken(std::optional<QString> token);
    void setLoadingMore(bool loading);
    void setMoreError(std::optional<QString> error);
    void setBackStack(QStringList stack);
    void setPreview(Preview preview);
    void setActionError(std::optional<QString> error);
    static QCoro::Task<> createFolderBody(QPointer<BucketBrowser> self, S3Client s3, QString bucket,
                                          QString key, std::stop_token stop);
    static QCoro::Task<> countBody(QPointer<BucketBrowser> self, AWSContext aws, QString bucket,
                                   Deletion plan, std::stop_token stop);
    void setDeletion(Deletion deletion);
    void updateFiltered();
    void setFiltered(S3EntryList filtered);
    void applyRows(S3EntryList rows, S3EntryList filtered, const QString& filterUsed);

    BucketTarget m_target;
    S3Client m_s3;
    QString m_prefix;
    QString m_search;
    S3EntryList m_entries;
    S3EntryList m_filtered;
    QString m_filter;
    Phase m_phase;
    std::optional<QString> m_nextToken;
    bool m_loadingMore = false;
    std::optional<QString> m_moreError;
    QStringList m_backStack;
    Preview m_preview;
    std::optional<QString> m_selection;
    QStringList m_selectedKeys;
    QStringList m_arriving; // selected once the refresh after an upload has listed them
    QStringList m_arrived;  // what the last arrival selected
    QString m_cameFrom;     // the folder row to select once a page lists it
    S3Listing m_listing;
    TaskHandle m_listTask;
    TaskHandle m_previewTask;
    TaskHandle m_folderTask;
    TaskHandle m_countTask;
    Deletion m_deletion;
    std::optional<QString> m_actionError;
    QTimer* m_previewDelay;
    TransferQueue* m_transfers;
    QHash<QString, QString> m_previewFiles;
    QString m_previewDirectory;
    bool m_ownsPreviewDirectory = false; // made and checked by this window

    // Preview downloads: what is on disk, and the one running.
    struct PreviewOnDisk {
        QString key;
        QString directory; // the UUID folder, removed as a whole
        QString file;
        std::int64_t bytes = 0;
    };
    QList<PreviewOnDisk> m_previewsOnDisk; // least recently shown first
    QTimer* m_previewPoll = new QTimer(this);
    QString m_previewLoadingDirectory;
    PreviewProgress m_previewProgress;

    // The bucket's region and share links.
    static QCoro::Task<> regionBody(QPointer<BucketBrowser> self, AWSContext aws, QString bucket,
                                    std::stop_token stop);
    static QCoro::Task<> shareLinkBody(QPointer<BucketBrowser> self, AWSContext aws, QString bucket,
                                       QString key, int seconds, std::stop_token stop);
    void useRegion(const QString& region);
    void setShareLink(ShareLink link);
    QString m_region = m_target.region;
    TaskHandle m_regionTask;
    TaskHandle m_shareTask;
    ShareLink m_shareLink;
    SessionEnd m_sessionEnd = &BucketBrowser::ssoSessionEnd;
};
