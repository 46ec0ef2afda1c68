#pragma once

#include "core/AWSContext.h"
#include "core/TaskHandle.h"
#include "services/S3Entry.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

// One row of a bucket window's transfer list.
struct TransferRow {
    enum class Direction { download, upload, deletion };
    enum class State { queued, running, done, failed, cancelled };

    quint64 id = 0;
    Direction direction = Direction::download;
    QString title; // what moves: a file name, "photos", "3 items"
    State state = State::queued;
    std::int64_t done = 0;   // bytes, the tool's estimate while running; deletions: keys
    std::int64_t total = -1; // bytes; -1 while unknown; deletions: keys
    std::int64_t rate = 0;   // bytes per second; 0 when not known
    QString message;         // failed: the reason; done: a note (renamed names, warnings)
    QString location;        // done downloads: the local file or folder to show
    QStringList renamed;     // downloads: "key → local name" for keys unsafe on disk
    QStringList failures;    // deletions: "key (Code: reason)" for keys the service kept

    [[nodiscard]] bool isFinished() const noexcept {
        return state == State::done || state == State::failed || state == State::cancelled;
    }
    [[nodiscard]] bool isActive() const noexcept {
        return state == State::queued || state == State::running;
    }

    friend bool operator==(const TransferRow&, const TransferRow&) = default;
};

// A local file or folder to upload under a key name of the level.
struct UploadItem {
    QString path; // absolute local path
    QString name; // the name it gets in the level (Keep Both may change it)
    bool folder = false;

    friend bool operator==(const UploadItem&, const UploadItem&) = default;
};

// The transfers of one bucket window: downloads and uploads, each one run of the aws tool (a
// folder is one recursive run, several objects of a level one filtered run), a few at a time.
// Downloads are written into a hidden partial folder beside their target and renamed into
// place only when complete, so a cancel, failure or quit never leaves a damaged file under a
// real name nor touches the file it would replace. Lives on the GUI thread.
class TransferQueue final : public QObject {
    Q_OBJECT

public:
    // Each run of the tool already moves several parts at once; two runs let a small transfer
    // pass a large one without the runs fighting over the link and a 2-core machine.
    static constexpr int concurrency = 2;
    // How often a running row reports progress at most.
    static constexpr int progressIntervalMs = 50;

    TransferQueue(QString bucket, AWSContext aws, QObject* parent = nullptr);
    // Cancels everything and removes every partial folder, also of runs still ending.
    ~TransferQueue() override;

    [[nodiscard]] const QList<TransferRow>& rows() const noexcept { return m_rows; }
    [[nodiscard]] const TransferRow* row(quint64 id) const noexcept;
    // Queued and running transfers.
    [[nodiscard]] int activeCount() const noexcept;

    // One object to the local file path (the user confirmed replacing it).
    quint64 downloadFile(const S3Object& object, const QString& path);
    // Objects and folders of the level prefix into the local folder, keeping their relative
    // paths; keys unsafe on disk are written under safe names.
    // others: the names of the level's other entries (folders with "/"), when all are listed.
    quint64 downloadInto(const QString& prefix, const QList<S3Entry>& entries,
                         const QString& folder, std::optional<QStringList> others = {});
    // Uploads into the level prefix: one row per folder and one for all the files. Files that
    // cannot be read get a failed row of their own and leave the rest going.
    QList<quint64> upload(const QString& prefix, const QList<UploadItem>& items);

    // Deletes keys in batches of the API's size, reporting keys deleted as progress. A cancel
    // lets the batch under way finish and stops before the next.
    quint64 remove(const QString& title, const QStringList& keys);

    // A running deletion stops between batches; anything else stops at once.
    void cancel(quint64 id);
    void cancelAll();
    // Runs a failed or cancelled transfer again.
    void retry(quint64 id);
    // The account runs started from now on use; those under way keep theirs.
    void setContext(AWSContext aws) { m_aws = std::move(aws); }
    // Drops the rows of finished transfers.
    void clearFinished();

Q_SIGNALS:
    // Rows were added or removed.
    void rowsReset();
    void rowChanged(int index);
    void activeCountChanged();
    // An upload into prefix finished; names are what arrived in that level.
    void uploaded(const QString& prefix, const QStringList& names);
    // A deletion ended (done, failed or cancelled) after removing these keys.
    void removed(const QStringList& keys);

private:
    struct Download {
        QString prefix;
        QList<S3Entry> entries;
        QString folder;              // where they go
        std::optional<QString> file; // one object saved under this path
        std::optional<QStringList> others;
    };
    struct Upload {
        QString prefix;
        QList<UploadItem> items;
    };
    struct Deletion {
        struct Keys {
            QStringList left; // not deleted yet, failed ones included
            bool stopAfterBatch = false;
        };
        std::shared_ptr<Keys> keys;
    };
    struct Work {
        std::optional<Download> download;
        std::optional<Upload> upload;
        std::optional<Deletion> deletion;
        TaskHandle task;
        QElapsedTimer lastReport;
        std::optional<TransferRow> pending; // progress held back by the interval
    };

    quint64 add(TransferRow row, Work work);
    void schedule();
    void start(quint64 id);
    [[nodiscard]] int indexOf(quint64 id) const noexcept;
    void update(quint64 id, const std::function<void(TransferRow&)>& change, bool throttle = false);
    void finish(quint64 id, const std::function<void(TransferRow&)>& change);
    // Ends a row whose body threw: cancelled when its stop was asked for, else failed with the
    // reason; also adds what the kind of transfer keeps of its progress.
    void endInterrupted(quint64 id, const std::exception& error, const std::stop_token& stop,
                        const std::function<void(TransferRow&)>& also = {});
    void partialMade(const QString& path) { m_partials.insert(path); }
    void partialGone(const QString& path) { m_partials.remove(path); }

    static QCoro::Task<> downloadBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                      AWSContext aws, Download job, std::stop_token stop);
    static QCoro::Task<> uploadBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                    AWSContext aws, Upload job, std::stop_token stop);

    static QCoro::Task<> deleteBody(QPointer<TransferQueue> self, quint64 id, QString bucket,
                                    AWSContext aws, Deletion job, std::stop_token stop);

    QString m_bucket;
    AWSContext m_aws;
    QList<TransferRow> m_rows;
    QHash<quint64, std::shared_ptr<Work>> m_work;
    QSet<QString> m_partials;
    quint64 m_nextId = 1;
    int m_lastActive = 0;
};
