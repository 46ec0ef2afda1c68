/*
 * Places visible items in a grid of equal cells whose column count follows the available width: as
 * many columns of at least the minimum width as fit, with every row as tall as the tallest visible
 * item's size hint. Empty items take no cell, so the others pack without gaps. Height depends on
 * width, so hasHeightForWidth is true and the parent gets the real height from heightForWidth once
 * the width is known.
 */
#include "views/runner/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), m_minimumColumnWidth(minimumColumnWidth) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    // The layout owns its items (not their widgets), as every QLayout does.
    qDeleteAll(std::exchange(m_items, {}));
}

int AdaptiveGridLayout::columns(int width) const {
    const int gap = spacing();
    // n columns need n·min + (n−1)·gap pixels, giving n = (width + gap) / (min + gap); with a
    // minimum of 120, gap 8 and width 400 that is 408 / 128 = 3, and the result never drops below
    // one column.
    return std::max(1, (width + gap) / (m_minimumColumnWidth + gap));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int AdaptiveGridLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const {
    return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const {
    return true;
}

int AdaptiveGridLayout::rowHeight() const {
    // With no visible items the row height is 0.
    int height = 0;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            height = std::max(height, item->sizeHint().height());
    return height;
}

int AdaptiveGridLayout::contentHeight(int width) const {
    const auto shown =
        std::ranges::count_if(m_items, [](const QLayoutItem* item) { return !item->isEmpty(); });
    if (shown == 0)
        return 0;
    const int perRow = columns(width);
    // Rounds up: 5 visible items at 3 per row make (5 + 2) / 3 = 2 rows.
    const int rows = int((shown + perRow - 1) / perRow);
    return rows * rowHeight() + (rows - 1) * spacing();
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Horizontal margins are removed before counting columns, then vertical margins are added to
    // the content height.
    return contentHeight(width - margins.left() - margins.right()) + margins.top() +
           margins.bottom();
}

QSize AdaptiveGridLayout::sizeHint() const {
    // Two columns when nothing else is known; the real height comes from heightForWidth.
    const int width = 2 * m_minimumColumnWidth + spacing();
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const {
    // The height at the actual width comes from heightForWidth; asking for the one-column
    // height here would make every narrower-than-usual parent needlessly tall.
    const QMargins margins = contentsMargins();
    return {m_minimumColumnWidth + margins.left() + margins.right(),
            rowHeight() + margins.top() + margins.bottom()};
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    const int perRow = columns(area.width());
    // The width left after the gaps is split evenly: 400 wide, 3 columns and gap 8 give (400 − 16)
    // / 3 = 128, and integer division can leave a few pixels unused at the right.
    const int columnWidth = (area.width() - (perRow - 1) * gap) / perRow;
    const int height = rowHeight();
    int slot = 0;
    for (QLayoutItem* item : std::as_const(m_items)) {
        // An empty item keeps its old geometry and does not advance slot, so the next visible item
        // takes its cell.
        if (item->isEmpty())
            continue;
        const int row = slot / perRow;
        const int column = slot % perRow;
        item->setGeometry(QRect(area.left() + column * (columnWidth + gap),
                                area.top() + row * (height + gap), columnWidth, height));
        ++slot;
    }
}
