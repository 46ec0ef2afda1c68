#include "views/bucket/BucketRowsModel.h"

#include "core/Formatting.h"
#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/bucket/BucketText.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

namespace {

// A symbol in its colour, and in the highlighted text's colour on selected rows: the folder's
// own colour is the highlight's and would vanish there.
QIcon rowSymbol(const QString& name, const QColor& color) {
    QIcon icon = Icons::symbol(name, color);
    const QIcon selected =
        Icons::symbol(name, QGuiApplication::palette().color(QPalette::HighlightedText));
    for (const QSize& size : selected.availableSizes())
        icon.addPixmap(selected.pixmap(size), QIcon::Selected);
    return icon;
}

} // namespace

BucketRowsModel::BucketRowsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_folderIcon(rowSymbol(QStringLiteral("folder.fill"),
                             QGuiApplication::palette().color(QPalette::Highlight)))
    , m_fileIcon(
          rowSymbol(QStringLiteral("doc"), Typography::textColor(Typography::Tone::secondary)))
    , m_digits(Typography::tabularDigits(QGuiApplication::font())) {}

void BucketRowsModel::setEntries(S3EntryList entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int BucketRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int BucketRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QString BucketRowsModel::modifiedText(const QString& lastModified, const icu::Locale& locale) {
    QDateTime when = QDateTime::fromString(lastModified, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(lastModified, Qt::ISODate);
    if (!when.isValid())
        return lastModified;
    return Format::shortDateTime(when, locale);
}

QVariant BucketRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const S3Entry& entry = m_entries.at(index.row());
    const S3Object* object = entry.object();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case name:
            return entry.name;
        case size:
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
        return index.column() == size ? QVariant(m_digits) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == size)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case keyRole:
        return entry.key;
    default:
        return {};
    }
}

QVariant BucketRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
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
