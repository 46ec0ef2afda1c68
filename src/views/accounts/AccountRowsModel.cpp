/*
 * Presents the AccountFinder's visible pairs as a four-column table. Each view row maps through
 * pairIndex to an index in the finder's pairs, and data, flags and setData all read or write the
 * finder at that index. Changes that alter which rows exist (new pairs, a new filter) lead to one
 * queued full reset. Changes to picks or names only mark every cell changed, which keeps selection
 * and scrolling. Edits go back to the finder through setPicked and setName.
 */
#include "views/accounts/AccountRowsModel.h"

#include "models/AccountFinder.h"
#include "platform/Typography.h"

#include <QFont>
#include <QMetaObject>

using namespace Qt::StringLiterals;
using Typography::TextStyle;
using Typography::Tone;

AccountRowsModel::AccountRowsModel(AccountFinder& finder, QObject* parent)
    : QAbstractTableModel(parent), m_finder(finder) {
    // Both signals can change the number and order of rows, so they need a reset rather than a
    // cell refresh.
    connect(&m_finder, &AccountFinder::pairsChanged, this, &AccountRowsModel::scheduleReset);
    connect(&m_finder, &AccountFinder::visibleChanged, this, &AccountRowsModel::scheduleReset);
    // Picks and names leave the rows as they are, so every cell is refreshed in place. This is
    // skipped while a reset is pending, because the reset redraws everything anyway. It is also
    // skipped on an empty table, where the last index would be row -1.
    connect(&m_finder, &AccountFinder::additionsChanged, this, [this] {
        if (!m_resetPending && rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columns - 1));
    });
}

void AccountRowsModel::scheduleReset() {
    if (m_resetPending)
        return;
    m_resetPending = true;
    // Queued, so every change signal in the same burst finds m_resetPending set and returns early,
    // and the whole burst leads to one reset.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reset, so a change that arrives during or after it schedules a
            // new one instead of being lost.
            m_resetPending = false;
            // Nothing is copied between begin and end: cells are read live from the finder, so
            // views only need to ask again for the row count and the cells.
            beginResetModel();
            endResetModel();
        },
        Qt::QueuedConnection);
}

qsizetype AccountRowsModel::pairIndex(int row) const {
    const auto& visible = m_finder.visible();
    // Example: with visible {4, 9}, row 1 gives pair 9 and row 2 gives -1; data, flags and setData
    // treat -1 as no row.
    return row >= 0 && row < visible.size() ? visible[row] : -1;
}

int AccountRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_finder.visible().size());
}

int AccountRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant AccountRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case account:
        return u"Account"_s;
    case accountId:
        return u"Account ID"_s;
    case Column::role:
        return u"Role"_s;
    case profile:
        return u"Profile"_s;
    default:
        return {};
    }
}

QVariant AccountRowsModel::data(const QModelIndex& index, int role) const {
    const qsizetype at = pairIndex(index.row());
    if (at < 0)
        return {};
    const AccountFinder::Pair& pair = m_finder.pairs()[at];
    const bool picked = m_finder.isPicked(at);
    switch (index.column()) {
    case account:
        if (role == Qt::DisplayRole)
            return pair.accountName;
        // Pairs that are not pickable return no check state, so the view draws no tick box for
        // them.
        if (role == Qt::CheckStateRole && pair.pickable)
            return picked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole && !pair.email.isEmpty())
            return pair.email;
        break;
    case accountId:
        if (role == Qt::DisplayRole)
            return pair.accountId;
        if (role == Qt::FontRole)
            return Typography::tabularDigits(Typography::font(TextStyle::body));
        break;
    case Column::role:
        if (role == Qt::DisplayRole)
            return pair.roleName.isEmpty() ? QVariant() : QVariant(pair.roleName);
        break;
    // When the pair is ticked, the cell shows the name the finder will write. When it is not, the
    // cell shows the existing profiles joined by ", ", or else the finder's note. For an unticked
    // pair the edit role is empty, and flags keeps that cell uneditable.
    case profile: {
        // Computed for every role, but used only by the tooltip and foreground branches.
        const QString problem = m_finder.nameProblem(at);
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            if (picked)
                return m_finder.name(at);
            if (role == Qt::EditRole)
                return {};
            if (!pair.existing.isEmpty())
                return pair.existing.join(u", "_s);
            return pair.note;
        }
        // Tooltip precedence: a name problem, then the existing profiles, then the note (only
        // while unticked, when it is what the cell shows), then the hint for editing.
        if (role == Qt::ToolTipRole) {
            if (!problem.isEmpty())
                return problem;
            if (!pair.existing.isEmpty())
                return u"Already in the AWS files as %1"_s.arg(pair.existing.join(u", "_s));
            if (!picked && !pair.note.isEmpty())
                return Typography::wrappedToolTip(pair.note);
            if (picked)
                return u"Double-click to change the name"_s;
        }
        if (role == Qt::ForegroundRole) {
            if (!problem.isEmpty())
                return Typography::red();
            // Text that is not an editable name (existing profiles or the note) is greyed to set
            // it apart from ticked names.
            if (!picked)
                return Typography::textColor(Tone::secondary);
        }
        break;
    }
    default:
        break;
    }
    return {};
}

Qt::ItemFlags AccountRowsModel::flags(const QModelIndex& index) const {
    const qsizetype at = pairIndex(index.row());
    if (at < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Checkable only where data offers a check state, so the view never shows a tick box that has
    // no value behind it.
    if (index.column() == account && m_finder.pairs()[at].pickable)
        flags |= Qt::ItemIsUserCheckable;
    // The profile name can be edited only once the pair is ticked; double-click and the edit key
    // do nothing before that.
    if (index.column() == profile && m_finder.isPicked(at))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool AccountRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const qsizetype at = pairIndex(index.row());
    if (at < 0)
        return false;
    if (index.column() == account && role == Qt::CheckStateRole) {
        // Any value other than Qt::Checked unticks. No dataChanged is emitted here; the cells
        // refresh through the additionsChanged handler in the constructor whenever the finder
        // emits that signal.
        m_finder.setPicked(at, value.toInt() == Qt::Checked);
        return true;
    }
    if (index.column() == profile && role == Qt::EditRole) {
        m_finder.setName(at, value.toString());
        return true;
    }
    return false;
}
