/*
 * Keeps one service's resources as list rows and tells attached views only what changed.
 * setSection and setFilter both store the full list in m_all and, while a filter is set, an
 * index-aligned list of searchable forms; shown() picks the matching rows and show() compares them
 * with the current rows. When the rows both lists share keep their relative order and keys are
 * unique, show() removes gone runs back to front, inserts new runs front to back, then sends
 * dataChanged over runs whose resource or busy flag differs. Otherwise, or past mostRuns
 * stretches, it resets. m_resources and m_busy always hold what the views were last told.
 */
#include "views/overview/ResourceListModel.h"

#include "models/WindowTargets.h"
#include "views/common/StatusDot.h"

#include <QHash>

#include <variant>

ResourceListModel::ResourceListModel(ServiceKind kind, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind) {}

// Linear scan that returns the first row with this key, or -1 when none has it.
int ResourceListModel::row(const QString& key) const {
    for (qsizetype row = 0; row < m_resources.size(); ++row)
        if (m_resources[row].key() == key)
            return int(row);
    return -1;
}

int ResourceListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_resources.size());
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes that are out of range or have a parent, so the m_resources lookup below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Resource& resource = m_resources[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return resource.name;
    case Qt::AccessibleTextRole: {
        const QString status = StatusDot::accessibleLabel(resource.status);
        // The status label is appended only when StatusDot gives one, as "name, label"; otherwise
        // the name alone is read out.
        return status.isEmpty() ? resource.name : resource.name + QStringLiteral(", ") + status;
    }
    case Qt::ToolTipRole:
        return toolTip(resource);
    case ResourceRole:
        return QVariant::fromValue(resource);
    case BusyRole:
        // Read from m_busy, the set last sent to views, so it always agrees with the dataChanged
        // signals already emitted.
        return m_busy.contains(resource.key());
    case IdRole:
        return resource.id;
    default:
        return {};
    }
}

namespace {

// How many stretches of rows one list has that the other lacks.
qsizetype runsMissing(const QList<Resource>& rows, const QSet<QString>& other) {
    // Counts the runs of consecutive rows whose key is absent from other. For keys A B C D E with
    // other {A, D}: B C make one run and E another, so 2.
    qsizetype runs = 0;
    bool inside = false;
    for (const Resource& resource : rows) {
        const bool missing = !other.contains(resource.key());
        // Adds one only where a missing row follows a present one, which is where a run starts.
        runs += missing && !inside;
        inside = missing;
    }
    return runs;
}

// Beyond this many inserted or removed stretches a reset is cheaper than telling each: a
// search that keeps every other row of thousands would otherwise copy the list per stretch.
constexpr qsizetype mostRuns = 64;

} // namespace

QString ResourceListModel::toolTip(const Resource& resource) const {
    // Profile and region do not change which window it is, only what it is opened for.
    const auto window = rowWindow(resource, m_kind, {}, {});
    QString hint;
    if (window)
        hint = std::holds_alternative<BucketTarget>(*window)
                   ? QStringLiteral("Double-click to browse")
                   : QStringLiteral("Double-click to open a shell");
    if (resource.tags.isEmpty())
        return hint;
    // Rich text, every tag escaped: a value is whatever its owner typed, markup included.
    QString text = QStringLiteral("<qt>");
    if (!hint.isEmpty())
        text += hint.toHtmlEscaped() + QStringLiteral("<br><br>");
    text += QStringLiteral("<b>Tags</b>");
    for (const Resource::Tag& tag : resource.tags) {
        const QString key =
            tag.key.isEmpty() ? QStringLiteral("<i>no key</i>") : tag.key.toHtmlEscaped();
        const QString value =
            tag.value.isEmpty() ? QStringLiteral("<i>empty</i>") : tag.value.toHtmlEscaped();
        text += QStringLiteral("<br>") + key + QStringLiteral(" = ") + value;
    }
    return text + QStringLiteral("</qt>");
}

void ResourceListModel::setSection(const SectionState& section) {
    m_all = section.resources;
    m_allBusy = section.actionsInFlight;
    m_searchable.clear();
    // Searchable forms exist only while filtering and must line up index by index with m_all,
    // because shown() reads m_searchable[i] for m_all[i].
    if (!m_filter.isEmpty()) {
        m_searchable.reserve(m_all.size());
        for (const Resource& resource : std::as_const(m_all))
            m_searchable << ResourceFilter::Searchable::of(resource);
    }
    // The busy ids of hidden rows are passed too, so m_busy may hold keys that have no row.
    show(shown(), m_allBusy);
}

void ResourceListModel::setFilter(const ResourceFilter& filter) {
    if (filter == m_filter)
        return;
    const bool wasEmpty = m_filter.isEmpty();
    m_filter = filter;
    // An empty filter drops the forms. Going from empty to set builds them. Going from one filter
    // to another keeps them, since they fold the resources, not the filter.
    if (m_filter.isEmpty()) {
        m_searchable.clear();
    } else if (wasEmpty) {
        m_searchable.reserve(m_all.size());
        for (const Resource& resource : std::as_const(m_all))
            m_searchable << ResourceFilter::Searchable::of(resource);
    }
    show(shown(), m_allBusy);
}

QList<Resource> ResourceListModel::shown() const {
    if (m_filter.isEmpty())
        return m_all;
    QList<Resource> rows;
    // Relies on m_searchable having one entry per resource in m_all.
    for (qsizetype i = 0; i < m_all.size(); ++i)
        if (m_filter.matches(m_searchable[i]))
            rows << m_all[i];
    return rows;
}

void ResourceListModel::show(const QList<Resource>& next, const QSet<QString>& busy) {
    const auto reset = [&] {
        beginResetModel();
        m_resources = next;
        m_busy = busy;
        endResetModel();
    };
    // Remove and insert runs cannot express a reordering or a duplicate key, so either of these
    // resets.
    if (!keepsOrder(next)) {
        reset();
        return;
    }
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const Resource& resource : next)
        nextIds.insert(resource.key());
    QSet<QString> previousIds;
    previousIds.reserve(m_resources.size());
    for (const Resource& resource : std::as_const(m_resources))
        previousIds.insert(resource.key());

    // Each run costs one signal and, on insert, one list copy. For example, a new filter that
    // drops every other row of 200 gives 100 removal runs, which is more than 64, so the model
    // resets.
    if (runsMissing(m_resources, nextIds) + runsMissing(next, previousIds) > mostRuns) {
        reset();
        return;
    }
    // The order matters. After removeGone, m_resources is next without its new rows, in next's
    // order. After insertNew it holds next's keys in next's order, which updateChanged needs to
    // compare row by row.
    removeGone(nextIds);
    insertNew(next, previousIds);
    updateChanged(next, busy);
}

bool ResourceListModel::keepsOrder(const QList<Resource>& next) const {
    // Returns false on a duplicate key in next.
    QHash<QString, qsizetype> nextRows;
    nextRows.reserve(next.size());
    for (qsizetype row = 0; row < next.size(); ++row) {
        if (nextRows.contains(next[row].key()))
            return false;
        nextRows.insert(next[row].key(), row);
    }
    QSet<QString> seen;
    seen.reserve(m_resources.size());
    qsizetype last = -1;
    // Walks the current rows. A repeated key fails. Rows absent from next are skipped. The rest
    // must map to positions in next that never decrease: for current A B C and next C A, A maps to
    // 1 and then C maps to 0 < 1, so false.
    for (const Resource& resource : m_resources) {
        const QString key = resource.key();
        if (seen.contains(key))
            return false;
        seen.insert(key);
        const auto found = nextRows.constFind(key);
        if (found == nextRows.cend())
            continue;
        if (*found < last)
            return false;
        last = *found;
    }
    return true;
}

void ResourceListModel::removeGone(const QSet<QString>& nextIds) {
    // Works from the end, so removing a run never shifts the rows still to be checked above it.
    for (qsizetype last = m_resources.size() - 1; last >= 0; --last) {
        if (nextIds.contains(m_resources[last].key()))
            continue;
        qsizetype first = last;
        // Grows the run upward while the rows above are also gone.
        while (first > 0 && !nextIds.contains(m_resources[first - 1].key()))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_resources.remove(first, last - first + 1);
        endRemoveRows();
        // The loop's decrement then continues just above the removed run.
        last = first;
    }
}

void ResourceListModel::insertNew(const QList<Resource>& next, const QSet<QString>& previousIds) {
    // What is left is next without its new rows, in next's order: fill the gaps run by run.
    qsizetype first = 0;
    while (first < next.size()) {
        if (previousIds.contains(next[first].key())) {
            ++first;
            continue;
        }
        qsizetype end = first;
        while (end < next.size() && !previousIds.contains(next[end].key()))
            ++end;
        // For m_resources [A, C] and next [A, B, C]: first=1 and end=2, so row 1 is inserted and
        // m_resources becomes [A] + [B] + [C].
        beginInsertRows({}, int(first), int(end - 1));
        m_resources =
            m_resources.first(first) + next.sliced(first, end - first) + m_resources.sliced(first);
        endInsertRows();
        first = end;
    }
}

void ResourceListModel::updateChanged(const QList<Resource>& next, const QSet<QString>& busy) {
    // Keys now match next row for row, so each row compares directly with the row at the same
    // index.
    QList<bool> changed(next.size());
    for (qsizetype row = 0; row < next.size(); ++row) {
        const QString id = next[row].key();
        changed[row] = m_resources[row] != next[row] || m_busy.contains(id) != busy.contains(id);
    }
    // The new rows and busy set are stored before any signal, so views reading data() on
    // dataChanged see them.
    m_resources = next;
    m_busy = busy;
    // Joins consecutive changed rows into one signal: changed [F, T, T, F, T] emits rows 1 to 2,
    // then row 4.
    for (qsizetype first = 0; first < changed.size(); ++first) {
        if (!changed[first])
            continue;
        qsizetype last = first;
        while (last + 1 < changed.size() && changed[last + 1])
            ++last;
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
        first = last;
    }
}
