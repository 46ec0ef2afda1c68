/*
 * Paints resource rows for a list view and works out where each part of a row sits, so painting,
 * tool tips and the view's hit-testing all use one geometry. layout() places the dot and the two
 * text lines from the left, and the spinner, buttons or status word from the right edge inwards;
 * the texts get whatever width is left. paint() and helpEvent() both call layout() with the row's
 * busy, hot and confirming state, so a button's tool tip answers exactly where the button is
 * drawn. Font metrics and tinted symbols live in mutable caches, rebuilt only when the application
 * font or the colour changes. sizeHint() and layout() both read the height given to
 * setConfirming(), so the row's extra room and its confirmation rectangle agree.
 */
#include "views/overview/ResourceRowDelegate.h"

#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"
#include "views/overview/ResourceListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

using Typography::TextStyle;
using Typography::Tone;

namespace {

constexpr int itemGap = 8;      // between the parts of the main line
constexpr int minimumSpace = 4; // the least room between the texts and what follows them
constexpr int lineGap = 1;      // between the name and the detail
constexpr int stackGap = 4;     // between the main line and the confirmation
constexpr int dotSize = 8;
constexpr int failedSymbolSize = 10; // the warning symbol stands a little taller than a dot
constexpr int symbolSize = 14;
constexpr int spinnerSize = 14;
// Twelve frames make one full turn (360 / 30).
constexpr int spinnerStep = 30; // degrees per frame
constexpr qreal highlightRadius = 6;
constexpr qreal highlightOpacity = 0.06;
constexpr qreal focusRingWidth = 2;
constexpr qreal matchOpacity = 0.35; // a search match: marked, yet the text stays readable

// Maps each action to the symbol name that Icons::symbol draws; the empty fallback after the
// switch is reached only for a value outside the enum.
QString symbolName(ResourceAction action) {
    switch (action) {
    case ResourceAction::start:
        return QStringLiteral("play.fill");
    case ResourceAction::stop:
        return QStringLiteral("stop.fill");
    case ResourceAction::reboot:
        return QStringLiteral("arrow.clockwise");
    }
    return {};
}

// Uses integer halves, so an odd spare pixel goes below and to the right: a 14 square sits 1 pixel
// in from the left of a 16-wide frame, and also 1 pixel in from a 17-wide one (3 / 2 = 1).
QRect centred(const QRect& frame, int size) {
    return {frame.left() + (frame.width() - size) / 2, frame.top() + (frame.height() - size) / 2,
            size, size};
}

// Reads the whole Resource from the model's custom role; if that role holds no Resource, the
// result is a default-constructed one.
Resource resourceAt(const QModelIndex& index) {
    return index.data(ResourceListModel::ResourceRole).value<Resource>();
}

// A row with no BusyRole data reads as not busy.
bool busyAt(const QModelIndex& index) {
    return index.data(ResourceListModel::BusyRole).toBool();
}

} // namespace

// Buttons and actions are filled in step, so the first rectangle holding the point picks its
// action; a layout made while the row was busy or not hot has no buttons and always answers
// nullopt.
std::optional<ResourceAction> ResourceRowDelegate::Layout::actionAt(const QPoint& point) const {
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons[i].contains(point))
            return actions[i];
    return std::nullopt;
}

// Compares the application font on every call and rebuilds only when it differs, so a font change
// is picked up at the next paint or size query. mainHeight is the tallest of the text block, a
// button, the spinner and the failed symbol: with 17- and 15-pixel lines the block is 17 + 1 + 15
// = 33, which beats 16, 14 and 10.
const ResourceRowDelegate::Metrics& ResourceRowDelegate::metrics() const {
    const QFont appFont = QApplication::font();
    if (!m_metrics || m_metrics->appFont != appFont) {
        Metrics metrics;
        metrics.appFont = appFont;
        metrics.name = Typography::font(TextStyle::body);
        metrics.detail = Typography::font(TextStyle::subheadline);
        metrics.nameHeight = QFontMetrics(metrics.name).height();
        metrics.detailHeight = QFontMetrics(metrics.detail).height();
        metrics.mainHeight = std::max({metrics.nameHeight + lineGap + metrics.detailHeight,
                                       buttonWidth, spinnerSize, failedSymbolSize});
        m_metrics = std::move(metrics);
    }
    return *m_metrics;
}

// With that 33-pixel main line, a row is 4 + 33 + 4 = 41 pixels tall.
int ResourceRowDelegate::rowHeight() const {
    return verticalPadding + metrics().mainHeight + verticalPadding;
}

ResourceRowDelegate::Layout ResourceRowDelegate::layout(const QRect& rect, const Resource& resource,
                                                        bool busy, bool hot,
                                                        bool confirming) const {
    const Metrics& metrics = this->metrics();
    const int left = rect.left() + horizontalPadding;
    const int right = rect.left() + rect.width() - horizontalPadding; // exclusive
    const int top = rect.top() + verticalPadding;
    const QRect line(left, top, std::max(0, right - left), metrics.mainHeight);

    Layout parts;
    parts.dot = QRect(left, top + (metrics.mainHeight - dotSize) / 2, dotSize, dotSize);

    // The trailing parts, laid out from the right edge inwards.
    int trailing = right;
    bool anyTrailing = false;
    // Claims width pixels to the left of whatever is already placed, with itemGap only between
    // trailing parts and none against the edge: with right at 300, a 14-pixel spinner lands at
    // 286, and a 40-pixel status word after it at 286 - 8 - 40 = 238.
    const auto place = [&](int width) {
        const int x = (anyTrailing ? trailing - itemGap : trailing) - width;
        trailing = x;
        anyTrailing = true;
        return x;
    };
    // A busy row shows its spinner and no buttons, even when hot, so actionAt finds nothing to
    // press on it.
    if (busy) {
        parts.spinner =
            centred(QRect(place(spinnerSize), line.top(), spinnerSize, line.height()), spinnerSize);
    } else if (hot && !resource.actions.isEmpty()) {
        const auto count = int(resource.actions.size());
        // The buttons are placed as one block of count * 16 + (count - 1) * 8 pixels, two actions
        // taking 40; each button then steps right by 24 within it.
        int x = place(count * buttonWidth + (count - 1) * itemGap);
        for (const ResourceAction action : resource.actions) {
            parts.actions << action;
            parts.buttons << centred(QRect(x, line.top(), buttonWidth, line.height()), buttonWidth);
            x += buttonWidth + itemGap;
        }
    }
    // The word shows only when the row is not hot, so hovering swaps it for the buttons; a busy
    // row that is not hot shows it beside the spinner. A status with an empty label takes no room.
    if (const QString word = StatusDot::accessibleLabel(resource.status); !word.isEmpty() && !hot) {
        const int width = QFontMetrics(metrics.detail).horizontalAdvance(word);
        parts.status = QRect(place(width), line.top(), width, line.height());
    }

    // right() is the dot's last pixel inside it, hence the + 1 before the gap.
    const int textLeft = parts.dot.right() + 1 + itemGap;
    // The texts, then the least space, then whatever trails, each part itemGap apart.
    const int textRight = (anyTrailing ? trailing - itemGap : right) - minimumSpace - itemGap;
    const int textWidth = std::max(0, textRight - textLeft);
    const int block = metrics.nameHeight + lineGap + metrics.detailHeight;
    // Centres the name and detail together within the main line, so they stay in its middle when a
    // taller part sets mainHeight.
    const int textTop = top + (metrics.mainHeight - block) / 2;
    parts.name = QRect(textLeft, textTop, textWidth, metrics.nameHeight);
    parts.detail =
        QRect(textLeft, textTop + metrics.nameHeight + lineGap, textWidth, metrics.detailHeight);

    // The confirmation spans the main line's width, stackGap below it, and takes the same height
    // sizeHint adds, so it fills exactly the extra room the row was given.
    if (confirming)
        parts.confirmation =
            QRect(left, line.bottom() + 1 + stackGap, line.width(), std::max(0, m_confirmHeight));
    return parts;
}

// An invalid index clears the height along with the row, so no row keeps growing for a
// confirmation that has closed; the persistent index follows its row as the model changes.
void ResourceRowDelegate::setConfirming(const QModelIndex& index, int height) {
    m_confirming = index;
    m_confirmHeight = index.isValid() ? height : 0;
}

// Wraps at 360, so the angle stays among 0, 30, … 330.
void ResourceRowDelegate::advanceSpinner() noexcept {
    m_spinnerAngle = (m_spinnerAngle + spinnerStep) % 360;
}

QSize ResourceRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // No width of its own: the row takes the list's width and shortens its texts to fit.
    if (m_confirming.isValid() && index == m_confirming)
        return {0, rowHeight() + stackGap + m_confirmHeight};
    return {0, rowHeight()};
}

// Keyed by name and exact RGBA, so one symbol in primary and in secondary colour makes two
// entries; the cache is mutable so the const paint() can fill it.
QIcon ResourceRowDelegate::symbol(const QString& name, const QColor& color) const {
    const QPair<QString, QRgb> key{name, color.rgba()};
    auto found = m_symbols.constFind(key);
    if (found == m_symbols.cend())
        found = m_symbols.insert(key, Icons::symbol(name, color));
    return *found;
}

// Hover alone lights a row, but focus lights it only when the keyboard brought it, so a row
// focused by a click stays unlit once the pointer leaves.
bool ResourceRowDelegate::isHot(const QStyleOptionViewItem& option) const {
    return (option.state & QStyle::State_MouseOver) ||
           (m_keyboardFocus && (option.state & QStyle::State_HasFocus));
}

// Rebuilds the layout from the row's data and state at paint time, the same way the view
// hit-tests, so what is drawn and what is clickable match.
void ResourceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Resource resource = resourceAt(index);
    const bool busy = busyAt(index);
    const bool focused = m_keyboardFocus && (option.state & QStyle::State_HasFocus);
    const bool hot = isHot(option);
    const bool confirming = m_confirming.isValid() && index == m_confirming;
    const Layout parts = layout(option.rect, resource, busy, hot, confirming);
    const Metrics& metrics = this->metrics();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Primary text colour at 6% opacity, so the highlight follows the palette in both light and
    // dark themes.
    if (hot) {
        QColor fill = Typography::textColor(Tone::primary, option.palette);
        fill.setAlphaF(highlightOpacity);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(option.rect), highlightRadius, highlightRadius);
        painter->fillPath(shape, fill);
    }
    const QColor ring = option.palette.color(QPalette::Highlight);
    // The row's ring shows only while no button has the keyboard; once m_focusedAction is 0 or
    // more, the ring moves to that button instead.
    if (focused && m_focusedAction < 0) {
        painter->setPen(QPen(ring, focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        // A pen stroke is centred on its path, so insetting by half the 2-pixel width keeps the
        // whole ring inside option.rect.
        const qreal inset = focusRingWidth / 2.0;
        painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset),
                                 highlightRadius, highlightRadius);
    }

    // A failed status draws its warning symbol in a 10-pixel square centred on the 8-pixel dot,
    // reaching 1 pixel past it on each side.
    StatusDot::paint(*painter,
                     resource.status == ResourceStatus::failed
                         ? QRectF(centred(parts.dot, failedSymbolSize))
                         : QRectF(parts.dot),
                     resource.status, m_warning);

    const QColor primary = Typography::textColor(Tone::primary, option.palette);
    const QColor secondary = Typography::textColor(Tone::secondary, option.palette);
    // Unclipped: each text box is one line tall, and descenders may reach past it.
    const auto line = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    drawLine(*painter, parts.name, resource.name, metrics.name, primary, option.palette);
    // With every region listed, the region leads the detail: rows of one region stand together,
    // so this reads as their heading while costing no line of its own.
    const QString detail = resource.region.isEmpty()
                               ? resource.detail
                               : detailLine({resource.region, resource.detail});
    drawLine(*painter, parts.detail, detail, metrics.detail, secondary, option.palette);
    // The status word uses the detail font and secondary colour, matching the detail line beneath
    // the name.
    painter->setFont(metrics.detail);
    painter->setPen(secondary);
    if (!parts.status.isNull())
        painter->drawText(parts.status, line, StatusDot::accessibleLabel(resource.status));

    // Every busy row reads the one shared angle, so all spinners turn together.
    if (!parts.spinner.isNull())
        Spinner::paintFrame(*painter, QRectF(parts.spinner), m_spinnerAngle, option.palette);
    for (qsizetype i = 0; i < parts.buttons.size(); ++i) {
        // A focused action beyond the buttons shown lights none of them.
        const bool keyed = focused && i == m_focusedAction;
        symbol(symbolName(parts.actions[i]), keyed ? primary : secondary)
            .paint(painter, centred(parts.buttons[i], symbolSize));
        if (keyed) {
            painter->setPen(QPen(ring, focusRingWidth));
            painter->setBrush(Qt::NoBrush);
            // The button's ring sits 2 pixels outside its 16-pixel box, clear of the 14-pixel
            // symbol.
            painter->drawRoundedRect(QRectF(parts.buttons[i]).adjusted(-2, -2, 2, 2), 4, 4);
        }
    }
    painter->restore();
}

void ResourceRowDelegate::drawLine(QPainter& painter, const QRect& rect, const QString& text,
                                   const QFont& font, const QColor& color,
                                   const QPalette& palette) const {
    // Middle elision keeps both the start and the end of a long name visible.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, rect.width());
    // Marked in what is shown, so a match cut by the shortening marks what is left of it.
    const auto matches = m_filter.highlights(shown);
    // Without matches the line is drawn plainly, skipping the cost of a text layout.
    if (matches.isEmpty()) {
        // Unclipped: each text box is one line tall, and descenders may reach past it.
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(
            rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
        return;
    }
    QColor mark = palette.color(QPalette::Highlight);
    mark.setAlphaF(matchOpacity);
    QList<QTextLayout::FormatRange> formats;
    // Each match is a start and length within the shortened text, made into a range with the
    // translucent highlight behind it.
    for (const auto& [start, length] : matches) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        range.format.setBackground(mark);
        formats << range;
    }
    QTextLayout layout(shown, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    // The one line is laid out wider than its box by the font's widest glyph, so the
    // already-shortened text is never wrapped onto a second line.
    textLine.setLineWidth(rect.width() + QFontMetrics(font).maxWidth());
    layout.endLayout();
    painter.setPen(color);
    // Centres the laid-out line in the box by its own height, as drawText does in the plain path.
    const QPointF origin(rect.left(), rect.top() + (rect.height() - textLine.height()) / 2.0);
    layout.draw(&painter, origin, formats);
}

bool ResourceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only tool tips on a real row are handled here; everything else goes to the base delegate.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Resource resource = resourceAt(index);
    // The pointer is on the row, so it shows its buttons.
    const Layout parts = layout(option.rect, resource, busyAt(index), true,
                                m_confirming.isValid() && index == m_confirming);
    QString text;
    QRect zone = option.rect;
    // The tip area around the dot is a 14-pixel square, a little larger than the 10-pixel symbol,
    // so it is easier to point at.
    const QRect dotZone = centred(parts.dot, failedSymbolSize + 4);
    if (const auto action = parts.actionAt(event->pos())) {
        text = verb(*action);
        // Limiting the tip to the button's box means that moving off it to the rest of the row
        // brings up the row's own tip.
        zone = parts.buttons[parts.actions.indexOf(*action)];
    } else if (dotZone.contains(event->pos())) {
        text = resource.statusText;
        zone = dotZone;
    } else {
        text = index.data(Qt::ToolTipRole).toString();
    }
    // With nothing to say, any tip already showing is hidden; either way the event counts as
    // handled.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view->viewport(), zone);
    return true;
}
