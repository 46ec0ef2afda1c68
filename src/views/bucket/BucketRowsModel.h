#pragma once

#include "core/UserLocale.h"
#include "services/S3EntryList.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <QLocale>

// The rows of a bucket level for the table: Name, Size, Modified. Holds the browser's shared
// list, so taking a new page copies nothing; texts are made only for the rows drawn.
class BucketRowsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { name, size, modified, columnCount_ };
    // The row's key, for selection by identity.
    static constexpr int keyRole = Qt::UserRole + 1;

    explicit BucketRowsModel(QObject* parent = nullptr);

    // Replaces every row (a level or a merged page re-sorts the whole list).
    void setEntries(S3EntryList entries);
    [[nodiscard]] const S3EntryList& entries() const noexcept { return m_entries; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // lastModified as a numeric date and short time of the user's locale (LC_TIME); the raw text
    // when it is not an ISO 8601 timestamp.
    [[nodiscard]] static QString
    modifiedText(const QString& lastModified,
                 const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time));

private:
    S3EntryList m_entries;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    QFont m_digits;
};
