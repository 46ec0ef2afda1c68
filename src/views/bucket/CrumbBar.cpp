/*
 * Draws a location path as a row of clickable crumb buttons, the first marked with an archive-box
 * icon, with chevron separators between them. setCrumbs rebuilds the buttons and separators, then
 * arrange places them by hand with no layout. arrange runs again on every resize and moves middle
 * crumbs into the "…" menu when the row is too wide. Buttons, menu entries and the overflow
 * button's menu all report a crumb's prefix through crumbClicked. A left press on the bar's own
 * empty space emits editRequested instead.
 */
#include "views/bucket/CrumbBar.h"

#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/bucket/BucketText.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Horizontal pixels after every placed widget. The same value is used in sizeHint, in the width
// sums and in place(), so the fit test matches the real layout.
constexpr int gap = 2;

} // namespace

CrumbBar::CrumbBar(QWidget* parent)
    : QWidget(parent)
    , m_overflow(new QToolButton(this))
    , m_overflowSeparator(nullptr)
    , m_overflowMenu(new QMenu(m_overflow)) {
    // The bar stretches to the width it is given but keeps the height of its tallest button.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_overflow->setAutoRaise(true);
    m_overflow->setText(QStringLiteral("…"));
    m_overflow->setToolTip(QStringLiteral("Enclosing folders"));
    m_overflow->setAccessibleName(QStringLiteral("Enclosing folders"));
    m_overflow->setAccessibleDescription(
        QStringLiteral("Lists the folders between the bucket and the folder shown"));
    // The menu opens on press, because the "…" button has no action of its own.
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setMenu(m_overflowMenu);
    Typography::apply(m_overflow, TextStyle::callout, QFont::Normal, Tone::secondary);
    m_overflow->hide();
    // One extra chevron stands between the bucket and "…". It is created once and only shown while
    // crumbs are collapsed.
    m_overflowSeparator = makeSeparator();
    m_overflowSeparator->hide();
}

QWidget* CrumbBar::makeSeparator() {
    auto* separator = new QLabel(this);
    // The chevron is a square as tall as one line of caption2 text, so it stays small next to the
    // callout-styled buttons.
    const int side = QFontMetrics(Typography::font(TextStyle::caption2)).height();
    separator->setPixmap(Icons::symbol(QStringLiteral("chevron.right"),
                                       Typography::textColor(Tone::tertiary, palette()))
                             .pixmap(side, side));
    // Presses on a chevron fall through to the bar itself, so they count as empty space and
    // request editing.
    separator->setAttribute(Qt::WA_TransparentForMouseEvents);
    return separator;
}

void CrumbBar::setCrumbs(const QList<Crumb>& crumbs) {
    // Old buttons and separators are destroyed before the new path is built, so repeated calls do
    // not pile up child widgets.
    qDeleteAll(m_buttons);
    qDeleteAll(m_separators);
    m_buttons.clear();
    m_separators.clear();
    m_crumbs = crumbs;
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        const Crumb& crumb = crumbs[i];
        // The last crumb is the level shown, so it gets the bold, primary-tone styling.
        const bool here = i == crumbs.size() - 1;
        if (i > 0)
            m_separators << makeSeparator();
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(BucketText::literal(crumb.name));
        button->setToolTip(BucketText::plainTip(crumb.name));
        button->setAccessibleName(crumb.name);
        button->setAccessibleDescription(here ? QStringLiteral("The folder shown")
                                              : QStringLiteral("Opens this folder"));
        Typography::apply(button, TextStyle::callout, here ? QFont::DemiBold : QFont::Normal,
                          here ? Tone::primary : Tone::secondary);
        // Only the first crumb, the bucket, carries the archive-box icon.
        if (i == 0) {
            button->setIcon(Icons::symbol(
                QStringLiteral("archivebox"),
                Typography::textColor(here ? Tone::primary : Tone::secondary, palette())));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // The prefix is copied into the lambda so the click still reports the right level after
        // m_crumbs is replaced.
        const QString prefix = crumb.prefix;
        connect(button, &QToolButton::clicked, this,
                [this, prefix] { Q_EMIT crumbClicked(prefix); });
        m_buttons << button;
    }
    // Positions the new widgets now, and tells the parent layout that the size hint changed.
    arrange();
    updateGeometry();
}

// Natural width is every button and separator plus a gap each, with no "…"; for example, two
// 60-wide crumbs and a 12-wide chevron give 62+62+14 = 138.
QSize CrumbBar::sizeHint() const {
    int width = 0;
    int height = m_overflow->sizeHint().height();
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        width += m_buttons[i]->sizeHint().width() + gap;
        height = std::max(height, m_buttons[i]->sizeHint().height());
        if (i > 0)
            width += m_separators[i - 1]->sizeHint().width() + gap;
    }
    return {width, height};
}

QSize CrumbBar::minimumSizeHint() const {
    // Never asks for less than three "…" buttons' width, so the bucket and current crumb keep some
    // visible room.
    return {m_overflow->sizeHint().width() * 3, sizeHint().height()};
}

void CrumbBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fit test depends on width(), so the layout is redone after every size change.
    arrange();
}

void CrumbBar::mousePressEvent(QMouseEvent* event) {
    // Only the empty space reaches here: the crumbs take their own clicks.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT editRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Lays the crumbs out left to right. When they do not fit, the ones after the bucket go into
// the "…" menu, nearest the bucket first, until the rest fits; the last crumb is cut short
// only when it alone is too wide.
void CrumbBar::arrange() {
    const qsizetype count = m_buttons.size();
    // With no crumbs there is nothing to place, so only the overflow pieces need hiding.
    if (count == 0) {
        m_overflow->hide();
        m_overflowSeparator->hide();
        return;
    }
    // Each widget's width is counted together with its trailing gap, matching what place()
    // advances x by.
    const auto widthOf = [](QWidget* widget) { return widget->sizeHint().width() + gap; };
    QList<int> widths;
    int total = 0;
    for (qsizetype i = 0; i < count; ++i) {
        int w = widthOf(m_buttons[i]);
        if (i > 0)
            w += widthOf(m_separators[i - 1]);
        widths << w;
        total += w;
    }
    // Crumbs 1 .. hidden collapse into the menu.
    qsizetype hidden = 0;
    const int overflowWidth = widthOf(m_overflow) + widthOf(m_overflowSeparator);
    int used = total;
    // Crumbs are hidden one at a time from index 1, and the bucket and the last crumb are never
    // hidden. For example, widths 80, 50, 60, 70 give a total of 260. With a 200-wide bar and 30
    // for "…" and its chevron, hiding one crumb gives 240 and hiding two gives 180, which fits.
    while (used > width() && hidden + 1 < count - 1) {
        ++hidden;
        used = total + overflowWidth;
        for (qsizetype i = 1; i <= hidden; ++i)
            used -= widths[i];
    }

    // The menu is rebuilt on every arrange, so it always lists exactly the crumbs hidden this
    // time, in path order.
    m_overflowMenu->clear();
    for (qsizetype i = 1; i <= hidden; ++i) {
        const QString prefix = m_crumbs[i].prefix;
        m_overflowMenu->addAction(BucketText::literal(m_crumbs[i].name), this,
                                  [this, prefix] { Q_EMIT crumbClicked(prefix); });
    }

    const int height = this->height();
    int x = 0;
    // place() centres each widget vertically, caps its height at the bar's height and advances x
    // past it.
    const auto place = [&x, height](QWidget* widget, int width) {
        const int h = std::min(height, widget->sizeHint().height());
        widget->setGeometry(x, (height - h) / 2, width, h);
        widget->show();
        x += width + gap;
    };
    place(m_buttons[0], m_buttons[0]->sizeHint().width());
    // "…" and its chevron sit right after the bucket and appear only when at least one crumb is
    // collapsed.
    m_overflow->setVisible(hidden > 0);
    m_overflowSeparator->setVisible(hidden > 0);
    if (hidden > 0) {
        place(m_overflowSeparator, m_overflowSeparator->sizeHint().width());
        place(m_overflow, m_overflow->sizeHint().width());
    }
    for (qsizetype i = 1; i < count; ++i) {
        if (i <= hidden) {
            m_buttons[i]->hide();
            m_separators[i - 1]->hide();
            continue;
        }
        // A visible crumb is drawn with the chevron that stands before it, which is m_separators[i
        // - 1].
        place(m_separators[i - 1], m_separators[i - 1]->sizeHint().width());
        int w = m_buttons[i]->sizeHint().width();
        // Only the last crumb is narrowed, down to the room left after x, and never below zero
        // width.
        if (i == count - 1)
            w = std::max(0, std::min(w, width() - x));
        place(m_buttons[i], w);
    }
}
