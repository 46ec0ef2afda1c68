/*
 * Shows one service's resources as a list sized to all its rows, so the scroll area around it does
 * the scrolling. It reloads through ResourceListModel on AppState::sectionChanged for its kind and
 * passes filters to both the model and ResourceRowDelegate. A row's buttons act on release through
 * request(), which either performs the action through AppState or opens a ConfirmRow inside the
 * viewport. While one is open, item sizes are non-uniform, the delegate reserves its height on
 * that row, and keepConfirmation re-syncs it after every model change. Keyboard focus moves over
 * rows and each row's buttons, held in the delegate, and a timer turns the spinners of visible
 * busy rows.
 */
#include "views/overview/ResourceListView.h"

#include "models/AppState.h"
#include "views/overview/ConfirmRow.h"
#include "views/overview/ResourceListModel.h"
#include "views/overview/ResourceRowDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>

#include <variant>

namespace {

// Time per spinner frame, in ms.
constexpr int spinnerInterval = 80; // ms per frame

} // namespace

ResourceListView::ResourceListView(AppState& state, ServiceKind kind, QWidget* parent)
    : QListView(parent)
    , m_state(state)
    , m_kind(kind)
    , m_model(new ResourceListModel(kind, this))
    , m_delegate(new ResourceRowDelegate(this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Every row has the delegate's height until a confirmation opens; openConfirmation and
    // closeConfirmation switch this off and on.
    setUniformItemSizes(true);
    // Nothing is selected; the current index only tracks where keyboard focus is.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars stay off because sizeHint makes the list as tall as its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title(kind));
    setAccessibleDescription(QStringLiteral(
        "Arrow keys move between resources; Tab and the left and right keys reach a resource's "
        "actions"));
    // Hover events let the delegate show a row's buttons under the pointer; actionAt assumes they
    // show when a click lands.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // As tall as the rows, as wide as it is given: the overview scrolls, not the list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_spinner.setInterval(spinnerInterval);
    connect(&m_spinner, &QTimer::timeout, this, &ResourceListView::turnSpinners);
    connect(&m_state, &AppState::sectionChanged, this, &ResourceListView::follow);
    // Loads the section as it is now; follow keeps it up to date afterwards.
    m_model->setSection(m_state.section(m_kind));
}

// Size

QSize ResourceListView::sizeHint() const {
    // For example, with 10 rows of 32 px and a confirming row whose hint is 80 px, the height is
    // 320 + 48 = 368, plus the frame above and below.
    int height = m_model->rowCount() * m_delegate->rowHeight();
    if (const QPersistentModelIndex& open = m_delegate->confirming(); open.isValid())
        height += m_delegate->sizeHint({}, open).height() - m_delegate->rowHeight();
    // Width 0 leaves the width to the layout.
    return {0, height + 2 * frameWidth()};
}

QSize ResourceListView::minimumSizeHint() const {
    // The minimum equals the hint, so a layout cannot squeeze rows out of sight.
    return sizeHint();
}

void ResourceListView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (!index.isValid())
        return;
    // Scrolls the nearest enclosing QScrollArea whose content holds this list. It maps the row's
    // centre into that content and passes half the row's size as margins, so the whole row comes
    // into view. Without such an area nothing scrolls.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QRect row = visualRect(index);
        const QPoint centre = viewport()->mapTo(area->widget(), row.center());
        area->ensureVisible(centre.x(), centre.y(), row.width() / 2, row.height() / 2);
        return;
    }
}

void ResourceListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A new width changes how the prompt wraps and so how tall the confirmation is.
    fitConfirmation();
}

void ResourceListView::updateGeometries() {
    QListView::updateGeometries();
    // Moves the confirm row onto its row's new rectangle after each layout.
    placeConfirmation();
}

// The section

void ResourceListView::follow(ServiceKind kind) {
    // The signal fires for every service; only this list's kind matters.
    if (kind != m_kind)
        return;
    const int before = m_model->rowCount();
    m_model->setSection(m_state.section(m_kind));
    // The model update may have moved, changed or removed the confirming row.
    keepConfirmation();
    // The height depends only on the row count, so geometry is redone only when the count changes.
    if (m_model->rowCount() != before)
        updateGeometry();
}

void ResourceListView::setFilter(const ResourceFilter& filter) {
    if (filter == m_model->filter())
        return;
    const int before = m_model->rowCount();
    m_delegate->setFilter(filter);
    m_model->setFilter(filter);
    keepConfirmation();
    if (m_model->rowCount() != before)
        updateGeometry();
    // Repaints all rows, including those the filter kept but which the delegate, now holding the
    // filter, may paint differently.
    viewport()->update();
}

int ResourceListView::shownCount() const {
    return m_model->rowCount();
}

int ResourceListView::totalCount() const {
    return m_model->totalCount();
}

bool ResourceListView::focusFirstRow() {
    // Returns false on an empty list so the caller can move focus on; otherwise focus shows as
    // keyboard focus on the row.
    if (m_model->rowCount() == 0)
        return false;
    setCurrentIndex(m_model->index(0));
    setFocus(Qt::TabFocusReason);
    showKeyboardFocus(true);
    scrollTo(currentIndex());
    return true;
}

bool ResourceListView::focusLastRow() {
    if (m_model->rowCount() == 0)
        return false;
    setCurrentIndex(m_model->index(m_model->rowCount() - 1));
    setFocus(Qt::TabFocusReason);
    showKeyboardFocus(true);
    scrollTo(currentIndex());
    return true;
}

// Actions

void ResourceListView::request(const QString& key, ResourceAction action) {
    // Looks the row up by key because rows may have moved since the press or the menu.
    const int row = m_model->row(key);
    if (row < 0)
        return;
    const Resource& resource = m_model->resource(row);
    // Actions that need no confirmation run at once.
    if (resource.confirmation(action, m_kind).kind == Confirmation::Kind::none) {
        perform(action, resource);
        return;
    }
    openConfirmation(m_model->index(row), action);
}

void ResourceListView::perform(ResourceAction action, const Resource& resource) {
    // Runs to its end on its own; the row follows it through the section's busy ids.
    m_state.perform(action, resource, m_kind);
}

QString ResourceListView::regionOf(const Resource& resource) const {
    // A row listed with every region opens its windows in its own region.
    return resource.region.isEmpty() ? m_state.region() : resource.region;
}

std::optional<RowWindow> ResourceListView::window(const Resource& resource) const {
    // Uses the selected profile and the row's own region, or the current one when the row has
    // none.
    return rowWindow(resource, m_kind, m_state.selectedProfileName(), regionOf(resource));
}

void ResourceListView::openWindow(const QModelIndex& index) {
    // A double-click does nothing on the row that is asking a question.
    if (!index.isValid() || isConfirming(index))
        return;
    if (const auto target = window(m_model->resource(index.row())))
        Q_EMIT openWindowRequested(*target);
}

std::optional<ResourceAction> ResourceListView::actionAt(const QModelIndex& index,
                                                         const QPoint& point) const {
    if (!index.isValid())
        return std::nullopt;
    // A click always comes with the pointer on the row, so its buttons are showing.
    return m_delegate
        ->layout(visualRect(index), m_model->resource(index.row()), m_model->isBusy(index.row()),
                 true, isConfirming(index))
        .actionAt(point);
}

void ResourceListView::showMenu(const QModelIndex& index, const QPoint& globalPosition) {
    if (!index.isValid())
        return;
    const Resource resource = m_model->resource(index.row());
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, since nothing else keeps it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike a double-click, the menu opens the window even while a confirmation is open.
    if (const auto target = window(resource)) {
        const bool bucket = std::holds_alternative<BucketTarget>(*target);
        QAction* open =
            menu->addAction(bucket ? QStringLiteral("Browse") : QStringLiteral("Open Shell"));
        connect(open, &QAction::triggered, this,
                [this, target = *target] { Q_EMIT openWindowRequested(target); });
        if (const auto* shell = std::get_if<ShellTarget>(&*target))
            connect(
                menu->addAction(QStringLiteral("Forward a Port…")), &QAction::triggered, this,
                [this, shell = *shell] { Q_EMIT openWindowRequested(ForwardPortTarget{shell}); });
        menu->addSeparator();
    }
    // Only an available database has an endpoint to reach.
    if (m_kind == ServiceKind::rds && resource.status == ResourceStatus::running) {
        connect(menu->addAction(QStringLiteral("Open Tunnel…")), &QAction::triggered, this,
                [this, target = DatabaseTunnelTarget{resource.id, m_state.selectedProfileName(),
                                                     regionOf(resource)}] {
                    Q_EMIT openWindowRequested(target);
                });
        menu->addSeparator();
    }
    // Actions are left out while one is already in flight on this row.
    if (!resource.actions.isEmpty() && !m_model->isBusy(index.row())) {
        for (const ResourceAction action : resource.actions) {
            QAction* item = menu->addAction(verb(action));
            connect(item, &QAction::triggered, this,
                    [this, key = resource.key(), action] { request(key, action); });
        }
        menu->addSeparator();
    }
    connect(menu->addAction(QStringLiteral("Copy ID")), &QAction::triggered, this,
            [id = resource.id] { QGuiApplication::clipboard()->setText(id); });
    connect(menu->addAction(QStringLiteral("Copy Name")), &QAction::triggered, this,
            [name = resource.name] { QGuiApplication::clipboard()->setText(name); });
    menu->popup(globalPosition);
}

// Confirmation

bool ResourceListView::isConfirming(const QModelIndex& index) const {
    // Matched by key, so the question follows its resource when rows move.
    return !m_confirmingId.isEmpty() && index.isValid() &&
           m_model->resource(index.row()).key() == m_confirmingId;
}

void ResourceListView::openConfirmation(const QModelIndex& index, ResourceAction action) {
    // One question at a time; another action starts afresh with an empty field.
    discardConfirmRow();
    // The resource is read after discardConfirmRow, which changes only the delegate and the old
    // question, not the model.
    const Resource& resource = m_model->resource(index.row());
    m_confirmingId = resource.key();
    m_confirmRow = new ConfirmRow(action, resource.prompt(action),
                                  resource.confirmation(action, m_kind), viewport());
    connect(m_confirmRow, &ConfirmRow::onConfirm, this, &ResourceListView::confirm);
    connect(m_confirmRow, &ConfirmRow::onCancel, this, &ResourceListView::closeConfirmation);

    // The asking row is taller than the rest, so sizes can no longer be uniform; doItemsLayout
    // re-lays the rows with the reserved height.
    setUniformItemSizes(false);
    m_delegate->setConfirming(index, confirmationHeight());
    doItemsLayout();
    m_confirmRow->show();
    // Its prompt wraps only once it has its width.
    fitConfirmation();
    updateGeometry();
}

void ResourceListView::confirm() {
    if (!m_confirmRow)
        return;
    // The action and row are read before closeConfirmation, which deletes the row's widget and
    // clears m_confirmingId.
    const ResourceAction action = m_confirmRow->action();
    const int row = m_model->row(m_confirmingId);
    closeConfirmation();
    if (row >= 0)
        perform(action, m_model->resource(row));
}

bool ResourceListView::discardConfirmRow() {
    if (!m_confirmRow)
        return false;
    // Notes whether focus was inside the question before it is hidden, so closeConfirmation can
    // bring it back to the row.
    const bool hadFocus = m_confirmRow->isAncestorOf(QApplication::focusWidget());
    // Hidden now, deleted later: this may run inside one of its own signals.
    m_confirmRow->hide();
    m_confirmRow->deleteLater();
    m_confirmRow = nullptr;
    m_confirmingId.clear();
    // The delegate stops reserving space on any row.
    m_delegate->setConfirming({}, 0);
    return hadFocus;
}

void ResourceListView::closeConfirmation() {
    if (!m_confirmRow)
        return;
    // Copied because discardConfirmRow clears m_confirmingId.
    const QString id = m_confirmingId;
    const bool hadFocus = discardConfirmRow();
    setUniformItemSizes(true);
    doItemsLayout();
    updateGeometry();
    // The rows shifted under a still pointer, so hover is recomputed.
    refreshHover();
    // Focus is taken back only if the question had it and the list is showing.
    if (hadFocus && isVisible()) {
        // Back to the row that asked, not the list's first row.
        if (const int row = m_model->row(id); row >= 0)
            setCurrentIndex(m_model->index(row));
        m_delegate->setFocusedAction(-1);
        setFocus(Qt::OtherFocusReason);
    }
    viewport()->update();
}

void ResourceListView::keepConfirmation() {
    if (!m_confirmRow)
        return;
    // Called after each model change. A gone row closes the question, a changed prompt or
    // confirmation reopens it, and a moved row moves the reserved space.
    const int row = m_model->row(m_confirmingId);
    if (row < 0) {
        closeConfirmation();
        return;
    }
    const QModelIndex index = m_model->index(row);
    const Resource& resource = m_model->resource(row);
    const ResourceAction action = m_confirmRow->action();
    if (resource.prompt(action) != m_confirmRow->prompt() ||
        resource.confirmation(action, m_kind) != m_confirmRow->confirmation()) {
        // Renamed under the question: ask again about the name it has now.
        openConfirmation(index, action);
        return;
    }
    // The row kept its question but sits at another index now, so the delegate reserves space
    // there instead.
    if (m_delegate->confirming() != index) {
        m_delegate->setConfirming(index, confirmationHeight());
        doItemsLayout();
    }
}

int ResourceListView::confirmationHeight() const {
    if (!m_confirmRow)
        return 0;
    // The confirm row is as wide as the viewport minus the delegate's horizontal padding on both
    // sides; its height comes from that width when it has height-for-width.
    const int width = viewport()->width() - 2 * ResourceRowDelegate::horizontalPadding;
    return m_confirmRow->hasHeightForWidth() ? m_confirmRow->heightForWidth(width)
                                             : m_confirmRow->sizeHint().height();
}

void ResourceListView::fitConfirmation() {
    if (!m_confirmRow)
        return;
    const int height = confirmationHeight();
    // An unchanged height needs no new layout.
    if (height == m_delegate->confirmingHeight())
        return;
    m_delegate->setConfirming(m_delegate->confirming(), height);
    doItemsLayout();
    updateGeometry();
}

void ResourceListView::placeConfirmation() {
    if (!m_confirmRow)
        return;
    const QModelIndex index = m_delegate->confirming();
    if (!index.isValid())
        return;
    // Lays the row out as confirming, with buttons not forced on, and places the question in the
    // delegate's confirmation rectangle.
    const QRect area = m_delegate
                           ->layout(visualRect(index), m_model->resource(index.row()),
                                    m_model->isBusy(index.row()), false, true)
                           .confirmation;
    m_confirmRow->setGeometry(area);
}

// Events

void ResourceListView::mousePressEvent(QMouseEvent* event) {
    // Each press drops any pending button press, and pointer use hides keyboard focus.
    m_pressed.reset();
    showKeyboardFocus(false);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (const auto action = actionAt(index, event->position().toPoint())) {
            // A press on a button is only recorded, by key and action, and not passed to
            // QListView, so the current row does not move.
            m_pressed.emplace(m_model->resource(index.row()).key(), *action);
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void ResourceListView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    // A button acts when it is let go over itself, as push buttons do.
    const auto [id, action] = *std::exchange(m_pressed, std::nullopt);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Acts only when released over the same button of the same resource; dragging off it cancels.
    if (index.isValid() && m_model->resource(index.row()).key() == id &&
        actionAt(index, event->position().toPoint()) == action)
        request(id, action);
    event->accept();
}

void ResourceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Always accepted and never passed to QListView, which would otherwise handle the double-click
    // itself.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The second click of a quick double-click on a button belongs to the button.
    if (actionAt(index, event->position().toPoint()))
        return;
    openWindow(index);
}

int ResourceListView::focusedAction() const noexcept {
    return m_delegate->focusedAction();
}

bool ResourceListView::showsKeyboardFocus() const noexcept {
    return m_delegate->keyboardFocus();
}

qsizetype ResourceListView::keyboardActions() const {
    const QModelIndex current = currentIndex();
    // Buttons are reachable only on a current row that is neither busy nor asking a question;
    // otherwise there are 0.
    if (!current.isValid() || m_model->isBusy(current.row()) || isConfirming(current))
        return 0;
    return m_model->resource(current.row()).actions.size();
}

void ResourceListView::focusAction(int action) {
    m_delegate->setFocusedAction(action);
    showKeyboardFocus(true);
    if (const QModelIndex current = currentIndex(); current.isValid())
        scrollTo(current);
}

void ResourceListView::showKeyboardFocus(bool shown) {
    // Hiding keyboard focus also takes it off any button.
    if (!shown)
        m_delegate->setFocusedAction(-1);
    m_delegate->setKeyboardFocus(shown);
    viewport()->update();
}

void ResourceListView::refreshHover() {
    // Sends a synthetic hover move at the pointer's current place so the row under it shows its
    // buttons without the mouse moving.
    const QPointF pointer = viewport()->mapFromGlobal(QCursor::pos());
    QHoverEvent hover(QEvent::HoverMove, pointer, QCursor::pos(), pointer);
    QCoreApplication::sendEvent(viewport(), &hover);
    viewport()->update();
}

void ResourceListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    refreshHover();
}

void ResourceListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Only focus the user moved by keyboard is shown; a click, a closed question or the panel
    // coming back leave the rows as they look under the pointer.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        // Shift+Tab enters on the last button: with 3 actions, button 2. Tab and shortcuts enter
        // on the row itself, -1.
        m_delegate->setFocusedAction(reason == Qt::BacktabFocusReason && keyboardActions() > 0
                                         ? int(keyboardActions() - 1)
                                         : -1);
        showKeyboardFocus(true);
    } else if (reason != Qt::OtherFocusReason) {
        showKeyboardFocus(false);
    }
}

void ResourceListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // A menu of the row keeps the row as it was; anything else ends the keyboard's visit.
    if (event->reason() != Qt::PopupFocusReason && !(m_confirmRow && m_confirmRow->hasFocus()) &&
        !(m_confirmRow && m_confirmRow->isAncestorOf(QApplication::focusWidget())))
        showKeyboardFocus(false);
}

bool ResourceListView::focusNextPrevChild(bool next) {
    // Tab walks the row (-1), then its buttons 0 to count-1, then leaves the list; Shift+Tab walks
    // back. With 2 actions: -1, 0, 1, then out.
    if (hasFocus() && m_delegate->keyboardFocus()) {
        const int action = m_delegate->focusedAction();
        const auto count = int(keyboardActions());
        if (next && action + 1 < count) {
            focusAction(action + 1);
            return true;
        }
        if (!next && action >= 0) {
            focusAction(action - 1);
            return true;
        }
    }
    showKeyboardFocus(false);
    return QListView::focusNextPrevChild(next);
}

void ResourceListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int action = m_delegate->focusedAction();
    const auto count = int(keyboardActions());
    // The keypad modifier is allowed so keypad arrows and Enter act the same.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Right:
            // At the last button Right does nothing, but the key is still consumed so the current
            // row stays put.
            if (action + 1 < count)
                focusAction(action + 1);
            event->accept();
            return;
        case Qt::Key_Left:
            if (action >= 0)
                focusAction(action - 1);
            event->accept();
            return;
        case Qt::Key_Escape:
            // Escape on a button returns to the row; on the row it goes on to QListView.
            if (action >= 0) {
                focusAction(-1);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Checks action against count again because the row may have become busy or lost
            // actions.
            if (action >= 0 && action < count && current.isValid()) {
                const Resource& resource = m_model->resource(current.row());
                const ResourceAction chosen = resource.actions[action];
                // Focus comes back to this row once any question about it closes.
                m_delegate->setFocusedAction(-1);
                viewport()->update();
                request(resource.key(), chosen);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // While a filter is set, moving past the first or last row emits edgeReached instead
            // of stopping, so the owner can move focus out.
            if (const bool forward = event->key() == Qt::Key_Down;
                !m_model->filter().isEmpty() && current.isValid() &&
                current.row() == (forward ? m_model->rowCount() - 1 : 0)) {
                m_delegate->setFocusedAction(-1);
                Q_EMIT edgeReached(forward);
                event->accept();
                return;
            }
            // Otherwise an arrow key moves rows like the keys below.
            [[fallthrough]];
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Moving between rows starts on the row, not on a button.
            m_delegate->setFocusedAction(-1);
            showKeyboardFocus(true);
            break;
        default:
            break;
        }
    }
    // Return or Enter not taken by a button opens the row's window.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && current.isValid()) {
        openWindow(current);
        event->accept();
        return;
    }
    // Shift+F10 opens the row's menu below it, as the keyboard menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier &&
        current.isValid()) {
        showMenu(current, viewport()->mapToGlobal(visualRect(current).bottomLeft()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ResourceListView::contextMenuEvent(QContextMenuEvent* event) {
    // A keyboard request puts the menu under the current row rather than at the pointer.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        showMenu(current, viewport()->mapToGlobal(visualRect(current).bottomLeft()));
    } else {
        showMenu(indexAt(event->pos()), event->globalPos());
    }
    event->accept();
}

void ResourceListView::wheelEvent(QWheelEvent* event) {
    // Never scrolls itself: the wheel belongs to the overview around it.
    event->ignore();
}

void ResourceListView::hideEvent(QHideEvent* event) {
    // A question left open while the tab or the panel was away would be stale on return.
    closeConfirmation();
    showKeyboardFocus(false);
    m_spinner.stop();
    QListView::hideEvent(event);
}

// Spinners

std::pair<int, int> ResourceListView::rowsIn(const QRect& rect) const {
    // Samples the top and bottom of rect at the viewport's middle. An edge past the rows falls
    // back to the first or last row. An empty list or rect gives {0, -1}, so callers' loops do not
    // run.
    const int rows = m_model->rowCount();
    if (rows == 0 || rect.isEmpty())
        return {0, -1};
    const int x = viewport()->width() / 2;
    const QModelIndex first = indexAt(QPoint(x, rect.top()));
    const QModelIndex last = indexAt(QPoint(x, rect.bottom()));
    return {first.isValid() ? first.row() : 0, last.isValid() ? last.row() : rows - 1};
}

bool ResourceListView::anyBusyIn(const QRect& rect) const {
    const auto [first, last] = rowsIn(rect);
    for (int row = first; row <= last; ++row)
        if (m_model->isBusy(row))
            return true;
    return false;
}

void ResourceListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // A busy row came into view: keep its spinner turning while it stays there.
    if (!m_spinner.isActive() && anyBusyIn(event->rect()))
        m_spinner.start();
}

void ResourceListView::turnSpinners() {
    // Only rows on screen are checked and repainted.
    const auto [first, last] = rowsIn(viewport()->visibleRegion().boundingRect());
    bool any = false;
    // One frame step per tick, shared by every busy row.
    m_delegate->advanceSpinner();
    for (int row = first; row <= last; ++row) {
        if (!m_model->isBusy(row))
            continue;
        any = true;
        viewport()->update(visualRect(m_model->index(row)));
    }
    // With no visible busy rows the timer stops until a paint finds one.
    if (!any)
        m_spinner.stop();
}
