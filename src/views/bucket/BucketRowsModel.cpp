/*
 * Presents one bucket level as a flat three-column table. The S3EntryList keeps folders first and
 * then objects, each by name. m_order maps table rows to list indexes for any other sort and stays
 * empty for ascending name, so the default costs no mapping. setEntries resets the model and
 * re-applies the current sort. sort() rebuilds the mapping and moves persistent indexes to follow
 * the entries they pointed at. data() builds each cell's text per role only when a view asks for
 * it.
 */
#include "views/bucket/BucketRowsModel.h"

#include "core/Formatting.h"
#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/bucket/BucketText.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// A symbol in its colour, and in the highlighted text's colour on selected rows: the folder's
// own colour is the highlight's and would vanish there.
QIcon rowSymbol(const QString& name, const QColor& color) {
    // The normal-mode icon uses the given colour; a second rendering in the highlighted-text
    // colour is added below for the Selected mode.
    QIcon icon = Icons::symbol(name, color);
    const QIcon selected =
        Icons::symbol(name, QGuiApplication::palette().color(QPalette::HighlightedText));
    // A pixmap is added at each size the selected rendering offers, so selected rows find a match
    // at whatever size the view draws.
    for (const QSize& size : selected.availableSizes())
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    return icon;
}

} // namespace

// Icons and the digit font are made once here rather than for each cell that data() returns.
BucketRowsModel::BucketRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_folderIcon(rowSymbol(QStringLiteral("folder.fill"),
                             QGuiApplication::palette().color(QPalette::Highlight)))
    , m_fileIcon(
          rowSymbol(QStringLiteral("doc"), Typography::textColor(Typography::Tone::secondary)))
    , m_digits(Typography::tabularDigits(QGuiApplication::font())) {}

// buildOrder runs inside the reset, so views never see the new list in the old order.
void BucketRowsModel::setEntries(S3EntryList entries) {
    beginResetModel();
    m_entries = std::move(entries);
    buildOrder();
    endResetModel();
}

const S3Entry& BucketRowsModel::entryAt(int row) const {
    // With an empty m_order the row is the list index itself; otherwise it is translated. at()
    // does not accept an out-of-range row.
    return m_entries.at(m_order.isEmpty() ? row : m_order.at(row));
}

int BucketRowsModel::rowOf(const QString& key) const {
    // A missing key gives -1, which passes through unchanged. A found key is searched for in
    // m_order: entry 4 with m_order {1,0,4,...} gives row 2.
    const qsizetype index = m_entries.indexOf(key);
    if (index < 0 || m_order.isEmpty())
        return static_cast<int>(index);
    return static_cast<int>(m_order.indexOf(static_cast<int>(index)));
}

void BucketRowsModel::sort(int column, Qt::SortOrder order) {
    // A column outside the table, or the sort already in force, changes nothing and emits no
    // signals.
    if (column < 0 || column >= columnCount_ || (column == m_sortColumn && order == m_sortOrder))
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> entryOf;
    entryOf.reserve(before.size());
    // Before reordering, each persistent index is mapped to the list entry it currently shows.
    for (const QModelIndex& index : before)
        entryOf << (m_order.isEmpty() ? index.row() : m_order.at(index.row()));
    m_sortColumn = column;
    m_sortOrder = order;
    buildOrder();
    QList<int> rowOfEntry;
    // An empty m_order means identity, so entry indexes are used as rows directly below.
    if (!m_order.isEmpty()) {
        rowOfEntry.resize(m_order.size());
        for (int row = 0; row < m_order.size(); ++row)
            rowOfEntry[m_order.at(row)] = row;
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int entry = entryOf.at(i);
        after << index(rowOfEntry.isEmpty() ? entry : rowOfEntry.at(entry), before.at(i).column());
    }
    // Selection and the current item keep their entries and their columns across the sort.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void BucketRowsModel::buildOrder() {
    m_order.clear();
    // Ascending by name is the list's own order, so the mapping stays empty.
    if (m_sortColumn == name && m_sortOrder == Qt::AscendingOrder)
        return;
    const int count = static_cast<int>(m_entries.size());
    // The first folderCount entries are the folders. Every branch below leaves that block ahead of
    // the objects.
    const int folders = static_cast<int>(m_entries.folderCount());
    m_order.resize(count);
    std::iota(m_order.begin(), m_order.end(), 0);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    if (m_sortColumn == name) {
        // Name descending reverses each block on its own. With 2 folders and 3 objects this gives
        // {1,0,4,3,2}, so the folders stay first.
        std::reverse(m_order.begin(), m_order.begin() + folders);
        std::reverse(m_order.begin() + folders, m_order.end());
        return;
    }
    // Objects only; ties keep the name order.
    if (m_sortColumn == size) {
        // Sizes are indexed by entry. The folder slots stay 0 and are never read, because the sort
        // starts after the folders.
        QList<std::int64_t> sizes(count);
        for (int i = folders; i < count; ++i)
            sizes[i] = m_entries.at(i).object()->size;
        // The sort is stable and starts from the name order, so equal sizes stay in ascending name
        // order even when sorting descending.
        std::stable_sort(m_order.begin() + folders, m_order.end(),
                         [&sizes, descending](int a, int b) {
                             return descending ? sizes[a] > sizes[b] : sizes[a] < sizes[b];
                         });
        return;
    }
    // ISO 8601 times in UTC, as the tool prints them, order as text.
    std::stable_sort(m_order.begin() + folders, m_order.end(), [this, descending](int a, int b) {
        const QString& x = m_entries.at(a).object()->lastModified;
        const QString& y = m_entries.at(b).object()->lastModified;
        return descending ? x > y : x < y;
    });
}

int BucketRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int BucketRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QString BucketRowsModel::modifiedText(const QString& lastModified, const icu::Locale& locale) {
    // Timestamps with and without milliseconds are both accepted, one format tried after the
    // other.
    QDateTime when = QDateTime::fromString(lastModified, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(lastModified, Qt::ISODate);
    if (!when.isValid())
        return lastModified;
    return Format::shortDateTime(when, locale);
}

QVariant BucketRowsModel::data(const QModelIndex& index, int role) const {
    // Only valid, top-level indexes of this model are answered; anything else gets an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const S3Entry& entry = entryAt(index.row());
    const S3Object* object = entry.object();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case name:
            return entry.name;
        case size:
            // Folders have no object, so their size and date cells stay blank.
            return object ? BucketText::size(object->size) : QString();
        case modified:
            return object ? modifiedText(object->lastModified) : QString();
        default:
            return {};
        }
    case Qt::AccessibleTextRole:
        // What a screen reader says for a cell: the icon's meaning spelled out, and words
        // instead of the blank cells of a folder.
        switch (index.column()) {
        case name:
            return entry.isFolder() ? entry.name + QStringLiteral(", folder") : entry.name;
        case size:
            return object ? BucketText::size(object->size) : QStringLiteral("no size");
        case modified:
            return object ? modifiedText(object->lastModified) : QStringLiteral("no date");
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return index.column() == name ? QVariant(BucketText::plainTip(entry.name)) : QVariant();
    case Qt::DecorationRole:
        if (index.column() == name)
            return entry.isFolder() ? m_folderIcon : m_fileIcon;
        return {};
    case Qt::FontRole:
        // Tabular digits give each digit the same width, so sizes in the right-aligned column line
        // up.
        return index.column() == size ? QVariant(m_digits) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == size)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case keyRole:
        // The key, unlike the row, stays the same across sorts and new pages.
        return entry.key;
    default:
        return {};
    }
}

QVariant BucketRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and roles other than display get the base class defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case name:
        return QStringLiteral("Name");
    case size:
        return QStringLiteral("Size");
    case modified:
        return QStringLiteral("Modified");
    default:
        return {};
    }
}
