#pragma once

#include "core/Resource.h"
#include "core/ServiceKind.h"
#include "models/WindowTargets.h"

#include <QListView>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>

class AppState;
class ConfirmRow;
class ResourceFilter;
class ResourceListModel;
class ResourceRowDelegate;

// The rows of one service's section: status, name, detail and, on hover or focus, the
// resource's actions with their confirmation. Rows are painted, not built, so a section of
// thousands stays cheap; the list is as tall as its rows and leaves scrolling to the overview.
class ResourceListView final : public QListView {
    Q_OBJECT

public:
    ResourceListView(AppState& state, ServiceKind kind, QWidget* parent = nullptr);

    // Which of the current row's buttons has the keyboard, or -1 for the row itself.
    [[nodiscard]] int focusedAction() const noexcept;
    // Whether the focused row shows its focus (it came by keyboard).
    [[nodiscard]] bool showsKeyboardFocus() const noexcept;

    [[nodiscard]] ServiceKind kind() const noexcept { return m_kind; }

    // Lists only the rows the filter matches and marks the matches in them.
    void setFilter(const ResourceFilter& filter);
    // The rows shown, and all the section's resources.
    [[nodiscard]] int shownCount() const;
    [[nodiscard]] int totalCount() const;
    // Puts the keyboard on the first row, shown focused; false when there is none.
    bool focusFirstRow();
    bool focusLastRow();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // The list never scrolls itself; it asks the overview's scroll area to bring the row in.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    // A double-click or the context menu asked for the row's shell or bucket window.
    void openWindowRequested(const RowWindow& window);
    // Up on the first row or down on the last while filtered: the matches go on elsewhere.
    void edgeReached(bool forward);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab walks from the focused row through its buttons before it leaves the list.
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void follow(ServiceKind kind);
    // What the row's button or menu item asks for: run at once, or confirm first.
    void request(const QString& key, ResourceAction action);
    void perform(ResourceAction action, const Resource& resource);
    [[nodiscard]] QString regionOf(const Resource& resource) const;
    [[nodiscard]] std::optional<RowWindow> window(const Resource& resource) const;
    void openWindow(const QModelIndex& index);
    void showMenu(const QModelIndex& index, const QPoint& globalPosition);
    // The action whose button is at point in the row of index, if the row shows one there.
    [[nodiscard]] std::optional<ResourceAction> actionAt(const QModelIndex& index,
                                                         const QPoint& point) const;

    void openConfirmation(const QModelIndex& index, ResourceAction action);
    void confirm();
    void closeConfirmation();
    // Drops the question without laying the rows out again; says whether it had the focus.
    bool discardConfirmRow();
    // Follows the confirming row through a reload; closes it when its resource is gone.
    void keepConfirmation();
    void placeConfirmation();
    void fitConfirmation();
    [[nodiscard]] int confirmationHeight() const;
    [[nodiscard]] bool isConfirming(const QModelIndex& index) const;

    // The rows that meet rect, in viewport coordinates, as a first and last row.
    [[nodiscard]] std::pair<int, int> rowsIn(const QRect& rect) const;
    [[nodiscard]] bool anyBusyIn(const QRect& rect) const;
    void turnSpinners();

    // The actions the current row offers the keyboard: none while busy or confirming.
    [[nodiscard]] qsizetype keyboardActions() const;
    // Moves the keyboard to button action of the current row (-1: the row itself).
    void focusAction(int action);
    void showKeyboardFocus(bool shown);
    // Lights the row under the pointer as it is now: rows that moved, or a list shown again,
    // would otherwise keep lighting the row the pointer was over before.
    void refreshHover();

    AppState& m_state;
    ServiceKind m_kind;
    ResourceListModel* m_model;
    ResourceRowDelegate* m_delegate;
    QString m_confirmingId; // the key of the resource whose confirmation is open, if any
    ConfirmRow* m_confirmRow = nullptr;                          // owned by the viewport
    std::optional<std::pair<QString, ResourceAction>> m_pressed; // key and button held down
    QTimer m_spinner;
};
