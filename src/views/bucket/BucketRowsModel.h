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

    // Replaces every row (a level or a merged page re-sorts the whole list) in the order
    // chosen by sort().
    void setEntries(S3EntryList entries);
    // The rows in the browser's order (folders, then objects, each by name).
    [[nodiscard]] const S3EntryList& entries() const noexcept { return m_entries; }
    // The row shown at row, and the table row of key (-1 when absent).
    [[nodiscard]] const S3Entry& entryAt(int row) const;
    [[nodiscard]] int rowOf(const QString& key) const;

    // Folders stay first. By name: the user's collation, either way; by size or date: objects
    // in that order, ties by name, folders by name.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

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
    void buildOrder();

    S3EntryList m_entries;
    // Table row to index in m_entries; empty for the entries' own order.
    QList<int> m_order;
    int m_sortColumn = name;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    QFont m_digits;
};
