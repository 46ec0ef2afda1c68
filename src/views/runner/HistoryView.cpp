/*
 * Keeps the history tab's list in step with the history store and its relative times fresh.
 * HistoryModel holds its own copy of the entries and, on each store change, reports the difference
 * to the views as removed rows at the end and inserted rows at the top, or as a reset when the
 * change has any other shape. HistoryView switches between an empty page and a page with the
 * count, "Clear" and the list, and re-arms a single-shot timer while visible so the rows repaint
 * their times. An event filter and a focusChanged connection decide when the delegate draws a
 * keyboard focus ring.
 */
#include "views/runner/HistoryView.h"

#include "core/HistoryStore.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/runner/HistoryRow.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

// HistoryModel

HistoryModel::HistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(&store), m_entries(store.entries()) {
    // m_entries was copied from the store just above, so the first change that follow sees is
    // compared against the state at construction.
    connect(&store, &HistoryStore::entriesChanged, this, &HistoryModel::follow);
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid and out-of-range indexes before m_entries is indexed by row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return HistoryRow{entry}.shortCommand();
    case Qt::ToolTipRole:
        // The full command, unshortened; showMenu copies from this role.
        return entry.command;
    case EntryRole:
        return QVariant::fromValue(entry);
    default:
        return {};
    }
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // "Editable" only so a click can open the command as selectable text; nothing is written.
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void HistoryModel::follow() {
    // The store is held by QPointer: once it is gone, next is empty and every row is removed as if
    // the store had emptied itself.
    const QList<HistoryEntry> next = m_store ? m_store->entries() : QList<HistoryEntry>{};
    const qsizetype before = m_entries.size();

    // The store only ever puts new entries in front, drops old ones from the end or empties
    // itself; say exactly that so the view keeps its place. Anything else is a reset.
    qsizetype added = -1;
    // With nothing shown yet, every new entry is an insertion at the top; if next is empty too,
    // added is 0 and no signal is sent.
    if (before == 0) {
        added = next.size();
    } else if (next.isEmpty()) {
        added = 0;
    } else {
        // Locates the previously newest entry in the new list. Example: shown [C,B,A], next
        // [E,D,C,B]: C is found at 2, kept is 2, and next[2..3] equals m_entries[0..1], so added
        // becomes 2.
        const QUuid first = m_entries.first().id;
        const auto found = std::ranges::find(next, first, &HistoryEntry::id);
        if (found != next.end()) {
            const qsizetype at = found - next.begin();
            const qsizetype kept = next.size() - at;
            // The matched tail can never be longer than the old list, since only the front grows.
            bool same = kept <= before;
            for (qsizetype i = 0; same && i < kept; ++i)
                same = next[at + i].id == m_entries[i].id;
            if (same)
                added = at;
        }
    }
    // Reached when the old newest entry is gone or the tail differs from the old head, e.g. after
    // a reorder.
    if (added < 0) {
        beginResetModel();
        m_entries = next;
        endResetModel();
        return;
    }
    const qsizetype kept = next.size() - added;
    if (kept < before) {
        // Removal comes first and names old row numbers. In the example above, kept is 2 and
        // before is 3, so row 2 (A) goes; m_entries then equals next's tail.
        beginRemoveRows({}, int(kept), int(before - 1));
        m_entries.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added - 1));
        // next is now exactly the old rows with added entries in front, so assigning it whole
        // matches rows 0..added-1 being inserted.
        m_entries = next;
        endInsertRows();
    }
}

// HistoryView

HistoryView::HistoryView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(new HistoryModel(state.history(), this))
    , m_pages(new QStackedWidget(this))
    , m_empty(new QWidget(this))
    , m_filled(new QWidget(this))
    , m_count(new QLabel(this))
    , m_list(new QListView(this))
    , m_delegate(new HistoryRowDelegate(m_list)) {
    setObjectName(QStringLiteral("HistoryView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages);

    auto* emptyLayout = new QVBoxLayout(m_empty);
    auto* none = new QLabel(QStringLiteral("No commands yet."), m_empty);
    Typography::apply(none, TextStyle::body, Tone::tertiary);
    emptyLayout->addWidget(none, 0, Qt::AlignCenter);
    m_pages->addWidget(m_empty);

    auto* filledLayout = new QVBoxLayout(m_filled);
    filledLayout->setContentsMargins(0, 0, 0, 0);
    filledLayout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 6, 14, 6);
    // Plain text, so the count is never read as markup.
    m_count->setTextFormat(Qt::PlainText);
    Typography::apply(m_count, TextStyle::caption, Tone::secondary);
    bar->addWidget(m_count);
    bar->addStretch();
    auto* clear = new QPushButton(QStringLiteral("Clear"), m_filled);
    clear->setAccessibleDescription(QStringLiteral("Removes every recorded command"));
    Typography::makeBorderless(clear);
    clear->setFont(Typography::font(TextStyle::caption));
    // No confirmation: the history is a convenience, not a record anyone depends on.
    connect(clear, &QPushButton::clicked, this, [this] { m_state.history().clear(); });
    bar->addWidget(clear);
    filledLayout->addLayout(bar);

    m_list->setModel(m_model);
    m_list->setAccessibleName(QStringLiteral("Recorded commands"));
    m_list->setItemDelegate(m_delegate);
    // Reached by Tab; a click opens a row's command without moving keyboard focus here.
    m_list->setFocusPolicy(Qt::TabFocus);
    // Lets eventFilter see the list's FocusIn and its reason.
    m_list->installEventFilter(this);
    // Kept so the destructor can cut it. Focus landing on the list or any widget inside it, such
    // as the open command editor, keeps the ring; a null or outside widget clears it. The repaint
    // applies the change either way.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != m_list && !m_list->isAncestorOf(now))
            m_delegate->setKeyboardFocus(false);
        m_list->viewport()->update();
    });
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // With ItemIsEditable from the model, a click that makes a row current opens the delegate's
    // selectable editor.
    m_list->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows re-wrap their command when the width changes.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &HistoryView::showMenu);
    filledLayout->addWidget(m_list, 1);
    m_pages->addWidget(m_filled);

    connect(&m_state.history(), &HistoryStore::entriesChanged, this, &HistoryView::render);
    // Single-shot so each tick can choose a new interval as the newest entry ages.
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, &HistoryView::tick);
    // Sets the page and count; the timer starts only once visible.
    render();
}

std::chrono::milliseconds HistoryView::refreshInterval(std::chrono::seconds age) {
    using namespace std::chrono_literals;
    // Example: a 30-second-old entry refreshes every second, a 90-second-old one every minute.
    return age < 60s ? 1000ms : 60000ms;
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restarts the timer that hideEvent stopped and repaints times that went stale meanwhile.
    tick();
}

void HistoryView::hideEvent(QHideEvent* event) {
    // Nobody reads the times while the tab is away; they are brought up to date on return.
    m_clock.stop();
    QWidget::hideEvent(event);
}

HistoryView::~HistoryView() {
    // Focus moves while the children go; the list must not hear of it by then.
    disconnect(m_focusWatch);
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    // Only Tab, Backtab and shortcut focus turn the ring on; a mouse click's focus reason leaves
    // it off. The event is never consumed.
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            m_delegate->setKeyboardFocus(true);
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryView::tick() {
    // Repaints even when the timer is about to stop, so the last state is drawn.
    m_list->viewport()->update();
    const QList<HistoryEntry>& entries = m_state.history().entries();
    if (entries.isEmpty() || !isVisible()) {
        m_clock.stop();
        return;
    }
    const auto age = std::chrono::seconds(
        std::max<qint64>(0, entries.first().date.secsTo(QDateTime::currentDateTimeUtc())));
    m_clock.start(refreshInterval(age));
}

void HistoryView::render() {
    const qsizetype count = m_state.history().entries().size();
    // One form for every count, one included.
    m_count->setText(QString::number(count) + QStringLiteral(" commands"));
    m_pages->setCurrentWidget(count == 0 ? m_empty : m_filled);
    // A new run starts counting seconds again.
    if (isVisible())
        tick();
}

void HistoryView::showMenu(const QPoint& position) {
    // A click below the last row yields an invalid index and no menu. For a scroll area the
    // position arrives in viewport coordinates, which indexAt and the mapToGlobal below both use.
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    auto* menu = new QMenu(this);
    // popup does not block, so the menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy Command"));
    // The command is captured by value when the menu opens, so the action still works if the row
    // is removed before it is chosen.
    connect(copy, &QAction::triggered, this, [command = index.data(Qt::ToolTipRole).toString()] {
        HistoryRow::copyCommand(command);
    });
    menu->popup(m_list->viewport()->mapToGlobal(position));
}
