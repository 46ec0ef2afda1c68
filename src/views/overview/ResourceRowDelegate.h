#pragma once

#include "core/Resource.h"
#include "models/ResourceFilter.h"
#include "views/common/StatusDot.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

// Paints one resource row of a ResourceListModel: status dot, name over detail, status word and,
// on hover or focus, the resource's action buttons (a spinner instead while it is busy). The
// buttons are painted, not widgets, so a long list costs nothing per row; the view hit-tests
// them with layout().
class ResourceRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int verticalPadding = 4;
    static constexpr int horizontalPadding = 6;
    static constexpr int buttonWidth = 16;

    // Where the parts of a row go within its rectangle.
    struct Layout {
        QRect dot;
        QRect name;
        QRect detail;
        QRect status;                  // null when no status word is shown
        QRect spinner;                 // null unless busy
        QList<ResourceAction> actions; // the buttons shown, in order
        QList<QRect> buttons;          // one per shown action
        QRect confirmation;            // below the main line; null unless confirming

        // The action whose button holds point, if any.
        [[nodiscard]] std::optional<ResourceAction> actionAt(const QPoint& point) const;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    // hot: hovered, or the focused current row; it swaps the status word for the buttons.
    [[nodiscard]] Layout layout(const QRect& rect, const Resource& resource, bool busy, bool hot,
                                bool confirming) const;
    // A row's height without a confirmation.
    [[nodiscard]] int rowHeight() const;

    // The row whose confirmation is open grows by height under its main line.
    void setConfirming(const QModelIndex& index, int height);
    [[nodiscard]] const QPersistentModelIndex& confirming() const noexcept { return m_confirming; }
    [[nodiscard]] int confirmingHeight() const noexcept { return m_confirmHeight; }

    // Turns the busy rows' spinners one step; the view repaints them.
    void advanceSpinner() noexcept;

    // Whether the focused row got its focus from the keyboard, so it shows it: a row focused by
    // a click or by the panel reopening looks like any other.
    void setKeyboardFocus(bool shown) noexcept { m_keyboardFocus = shown; }
    [[nodiscard]] bool keyboardFocus() const noexcept { return m_keyboardFocus; }
    // Which of the focused row's buttons has the keyboard, or -1 for the row itself.
    void setFocusedAction(int action) noexcept { m_focusedAction = action; }
    [[nodiscard]] int focusedAction() const noexcept { return m_focusedAction; }
    // The search whose matches the names and details light up.
    void setFilter(const ResourceFilter& filter) { m_filter = filter; }
    [[nodiscard]] const ResourceFilter& filter() const noexcept { return m_filter; }
    // Hovered, or the current row of a list the keyboard has focused.
    [[nodiscard]] bool isHot(const QStyleOptionViewItem& option) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    // Tool tips by place: the status dot gives the service's own status word, a button its
    // action, and the rest of the row what a double-click opens.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Metrics {
        QFont appFont; // what the rest was derived from
        QFont name;
        QFont detail;
        int nameHeight = 0;
        int detailHeight = 0;
        int mainHeight = 0;
    };

    // The fonts and heights for the current application font, worked out once per font.
    [[nodiscard]] const Metrics& metrics() const;
    // One line of text, shortened in the middle, with the filter's matches marked behind it.
    void drawLine(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                  const QColor& color, const QPalette& palette) const;
    // A symbol in one colour, drawn from its SVG once rather than for every painted row.
    [[nodiscard]] QIcon symbol(const QString& name, const QColor& color) const;

    mutable std::optional<Metrics> m_metrics;
    mutable QHash<QPair<QString, QRgb>, QIcon> m_symbols;
    QPersistentModelIndex m_confirming;
    int m_confirmHeight = 0;
    int m_spinnerAngle = 0;
    bool m_keyboardFocus = false;
    int m_focusedAction = -1;
    ResourceFilter m_filter;
    QIcon m_warning = StatusDot::warningSymbol();
};
