/*
 * Draws one CostHistory as a column: the week's total with its change line, a SpendChart, the
 * services that moved (only if there are any), the day list and a closing note. All the widgets
 * are built in the constructor. After that the object keeps the history and a pixmap cache. delta
 * and changeLine turn Decimal differences into Change values, and makeChange turns any Change into
 * an optional arrow plus coloured text, so the summary, mover badges and day badges look alike.
 * Every amount goes through money, in the history's currency.
 */
#include "views/spend/HistoryBody.h"

#include "core/Formatting.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/spend/SpendChart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using Layouts::column;
using Layouts::label;
using Layouts::row;

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Amounts closer than half a cent read as the same.
constexpr double halfCent = 0.005;

// Up is orange and down is green. none, and any value the switch does not return for, falls
// through to the secondary text colour.
QColor colorOf(HistoryBody::Change::Direction direction) {
    using enum HistoryBody::Change::Direction;
    switch (direction) {
    case up:
        return Typography::orange(); // spending more is the news to notice
    case down:
        return Typography::green();
    case none:
        break;
    }
    return Typography::textColor(Tone::secondary);
}

// How far below the top the smaller text must start for both to share a first baseline: box
// layouts only line up edges.
int baselineOffset(const QFont& larger, const QFont& smaller) {
    // Example: a larger font with ascent 22 over a smaller one with ascent 15 gives a 7-pixel top
    // margin. If the second font ascends higher, the result clamps to 0.
    return std::max(0, QFontMetrics(larger).ascent() - QFontMetrics(smaller).ascent());
}

} // namespace

HistoryBody::HistoryBody(CostHistory history, QWidget* parent)
    : QWidget(parent), m_history(std::move(history)) {
    setObjectName(QStringLiteral("HistoryBody"));
    auto* layout = column(this, 14);
    layout->addWidget(makeSummary());
    layout->addWidget(new SpendChart(m_history, this));
    // An empty mover list leaves out the whole section, heading included.
    if (!m_history.movers.isEmpty())
        layout->addWidget(makeMovers());
    layout->addWidget(makeDays());

    auto* note = label(
        QStringLiteral("From Cost Explorer, which updates a few times a day, so the latest day "
                       "can still grow. Days are UTC and amounts are before credits and refunds. "
                       "Opening this costs $0.01, then it is reused for 6 hours."),
        this);
    note->setWordWrap(true);
    Typography::apply(note, TextStyle::caption, Tone::secondary);
    layout->addWidget(note);
}

QString HistoryBody::dayName(const QDateTime& date) {
    return Format::dayName(date);
}

HistoryBody::Change HistoryBody::delta(const Decimal& change) const {
    // The comparison is in doubles: 0.004 or -0.004 reads as no change, while 0.005 goes on to up
    // or down.
    if (std::abs(change.toDouble()) < halfCent) {
        const QString same = QStringLiteral("no change");
        // An empty symbol makes makeChange draw no arrow, and the spoken label is the same words.
        return {Change::Direction::none, same, {}, same};
    }
    // Up badges show only the amount, because the arrow carries the direction; the spoken label
    // adds "up " since the arrow is not read.
    if (change > Decimal()) {
        const QString amount = money(change);
        return {Change::Direction::up, amount, QStringLiteral("arrow.up"),
                QStringLiteral("up ") + amount};
    }
    // Negative changes are shown as positive amounts. For example, -3.20 becomes the formatted
    // 3.20 with a down arrow, spoken as "down " plus that amount.
    const QString amount = money(-change);
    return {Change::Direction::down, amount, QStringLiteral("arrow.down"),
            QStringLiteral("down ") + amount};
}

HistoryBody::Change HistoryBody::changeLine() const {
    // Positive means more was spent in the last 7 days than in the 7 before.
    const Decimal change = m_history.recentTotal - m_history.previousTotal;
    if (std::abs(change.toDouble()) < halfCent) {
        const QString same = QStringLiteral("Same as the 7 days before");
        return {Change::Direction::none, same, {}, same};
    }
    // A percentage in the thousands says more about a near-empty week than about the change.
    QString percent;
    if (const auto changePercent = m_history.changePercent();
        changePercent && std::abs(*changePercent) < 1000) {
        // Only the size is printed, since Up or Down carries the sign, and it is rounded half up:
        // 12.5 gives 13 and 12.4 gives 12. If changePercent gives nothing, the text has no
        // percentage.
        const auto rounded = qint64(std::floor(std::abs(*changePercent) + 0.5));
        percent = QStringLiteral(" (") + QString::number(rounded) + QStringLiteral("%)");
    }
    const QString since = QStringLiteral(" from the 7 days before");
    if (change > Decimal()) {
        const QString text = QStringLiteral("Up ") + money(change) + percent + since;
        // Here the text already says Up or Down, so the same string serves as the spoken label,
        // and a diagonal arrow marks it apart from the row badges.
        return {Change::Direction::up, text, QStringLiteral("arrow.up.right"), text};
    }
    const QString text = QStringLiteral("Down ") + money(-change) + percent + since;
    return {Change::Direction::down, text, QStringLiteral("arrow.down.right"), text};
}

QString HistoryBody::money(const Decimal& amount) const {
    return Format::money(amount, m_history.currency);
}

QPixmap HistoryBody::symbol(const QString& name, const QColor& color, int size) {
    // The key holds the name, the colour with its alpha, and the size, so the same arrow in
    // another colour or size gets its own pixmap.
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size);
    if (const auto found = m_symbols.constFind(key); found != m_symbols.constEnd())
        return *found;
    QPixmap pixmap =
        Icons::symbol(name, color).pixmap(QSize(size, size), devicePixelRatioF(), QIcon::Normal);
    m_symbols.insert(key, pixmap);
    return pixmap;
}

QWidget* HistoryBody::makeChange(const Change& change, const QFont& font, QWidget* parent) {
    auto* mark = new QWidget(parent);
    auto* layout = row(mark, 3);
    const QColor color = colorOf(change.direction);
    if (!change.symbol.isEmpty()) {
        auto* arrow = new QLabel(mark);
        // The arrow is as tall as the font's ascent, about the height of the digits beside it.
        const int size = QFontMetrics(font).ascent();
        arrow->setPixmap(symbol(change.symbol, color, size));
        layout->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    auto* text = label(change.text, mark);
    text->setFont(font);
    Typography::setForeground(text, color);
    layout->addWidget(text);
    // The container carries the spoken label, so a screen reader says "up" plus the amount instead
    // of meeting an unnamed image.
    mark->setAccessibleName(change.accessibleLabel);
    // A fixed size keeps each badge at its natural width, so it never stretches inside a row.
    mark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return mark;
}

QWidget* HistoryBody::makeSummary() {
    auto* summary = new QWidget(this);
    auto* layout = column(summary, 2);

    auto* total = new QWidget(summary);
    auto* totalLayout = row(total, 6);
    // Tabular digits give every digit the same width, so the large total does not jitter from one
    // amount to the next.
    const QFont totalFont =
        Typography::tabularDigits(Typography::font(TextStyle::title2, QFont::DemiBold));
    auto* amount = label(money(m_history.recentTotal), total);
    amount->setFont(totalFont);
    totalLayout->addWidget(amount, 0, Qt::AlignTop);
    auto* period = label(QStringLiteral("in the last 7 days"), total);
    Typography::apply(period, TextStyle::body, Tone::secondary);
    // Both labels are top-aligned, and this margin lowers "in the last 7 days" until its baseline
    // meets the larger total's.
    period->setContentsMargins(0, baselineOffset(totalFont, period->font()), 0, 0);
    totalLayout->addWidget(period, 0, Qt::AlignTop);
    totalLayout->addStretch();
    layout->addWidget(total);

    layout->addWidget(makeChange(changeLine(), Typography::font(TextStyle::callout), summary));
    return summary;
}

QWidget* HistoryBody::makeMovers() {
    auto* movers = new QWidget(this);
    auto* layout = column(movers, 4);
    auto* heading = label(QStringLiteral("What changed"), movers);
    Typography::apply(heading, TextStyle::subheadline, QFont::DemiBold);
    layout->addWidget(heading);

    const QFont nameFont = Typography::font(TextStyle::body);
    const QFont badgeFont = Typography::font(TextStyle::subheadline);
    for (const CostHistory::Mover& mover : m_history.movers) {
        auto* line = new QWidget(movers);
        line->setObjectName(QStringLiteral("mover"));
        auto* lineLayout = row(line, 8);

        auto* text = new QWidget(line);
        auto* textLayout = column(text, 1);
        // Long service names are cut at the right end, and the tooltip shows the full name.
        auto* name = new ElidedLabel(text);
        name->setText(mover.name);
        name->setElideMode(Qt::ElideRight);
        name->setToolTip(mover.name);
        name->setFont(nameFont);
        textLayout->addWidget(name);
        auto* amounts = label(money(mover.recent) + QStringLiteral(" this week, ") +
                                  money(mover.previous) + QStringLiteral(" before"),
                              text);
        Typography::apply(amounts, TextStyle::subheadline, Tone::secondary);
        textLayout->addWidget(amounts);
        // Stretch 1 gives the name column all the spare width, so a long name is elided there
        // while the badge keeps its size.
        lineLayout->addWidget(text, 1, Qt::AlignTop);

        lineLayout->addSpacing(4);
        // The badge compares this mover's week with its week before, in the same form as the day
        // badges.
        QWidget* badge = makeChange(delta(mover.recent - mover.previous), badgeFont, line);
        // This margin lines up the badge's subheadline baseline with the service name's body
        // baseline in the row.
        badge->setContentsMargins(0, baselineOffset(nameFont, badgeFont), 0, 0);
        lineLayout->addWidget(badge, 0, Qt::AlignTop);
        layout->addWidget(line);
    }
    return movers;
}

QWidget* HistoryBody::makeDays() {
    auto* days = new QWidget(this);
    auto* layout = column(days, 2);
    auto* heading = label(QStringLiteral("Day by day"), days);
    Typography::apply(heading, TextStyle::subheadline, QFont::DemiBold);
    heading->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(heading);

    const QFont amountFont = Typography::tabularDigits(Typography::font(TextStyle::body));
    // A minimum width of 64 with right alignment, on tabular digits, keeps the amounts of all rows
    // flush on one right edge.
    const auto amountLabel = [&](const Decimal& amount, QWidget* parent) {
        auto* shown = label(money(amount), parent);
        shown->setFont(amountFont);
        shown->setMinimumWidth(64);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return shown;
    };

    // The partial today row appears only when the history has one. It has no badge and its amount
    // is dimmed, because the total is still growing.
    if (m_history.today) {
        auto* today = new QWidget(days);
        today->setObjectName(QStringLiteral("today"));
        auto* todayLayout = row(today, 8);
        todayLayout->setContentsMargins(0, 2, 0, 2);
        auto* title = label(QStringLiteral("Today so far"), today);
        Typography::apply(title, TextStyle::body, Tone::secondary);
        todayLayout->addWidget(title);
        todayLayout->addStretch();
        QLabel* amount = amountLabel(m_history.today->total, today);
        Typography::setForeground(amount, Typography::textColor(Tone::secondary));
        todayLayout->addWidget(amount);
        layout->addWidget(today);
    }

    const QFont badgeFont = Typography::font(TextStyle::subheadline);
    // Newest first: yesterday is what people look for.
    for (qsizetype i = m_history.days.size() - 1; i >= 0; --i) {
        const CostHistory::Day& day = m_history.days[i];
        auto* line = new QWidget(days);
        line->setObjectName(QStringLiteral("day"));
        auto* lineLayout = row(line, 8);
        lineLayout->setContentsMargins(0, 2, 0, 2);
        auto* name = label(dayName(day.date), line);
        name->setFont(Typography::font(TextStyle::body));
        lineLayout->addWidget(name);
        lineLayout->addStretch();
        // The oldest day has nothing before it to compare with.
        if (i >= 1)
            lineLayout->addWidget(
                makeChange(delta(day.total - m_history.days[i - 1].total), badgeFont, line));
        lineLayout->addWidget(amountLabel(day.total, line));
        layout->addWidget(line);
    }
    return days;
}
