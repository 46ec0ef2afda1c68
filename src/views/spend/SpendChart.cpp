/*
 * Draws a history's daily totals as one Qt Charts bar set, adding today's partial total as a final
 * "Now" bar when there is one. That bar is selected so that it draws in the faded colour. The
 * category axis hides its own labels. Instead the constructor reserves a strip below the plot, and
 * drawForeground paints the labels that placeLabels finds room for. m_labels and m_bars are filled
 * together, so index i means the same bar in both, and labels, values, barColor and shownLabels
 * report what is drawn.
 */
#include "views/spend/SpendChart.h"

#include "platform/Typography.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QValueAxis>

#include <algorithm>
#include <limits>

using Typography::TextStyle;
using Typography::Tone;

namespace {

constexpr int labelGap = 3; // between the bars and their labels
constexpr int labelSpacing = 4;

QColor withAlpha(QColor color, double alpha) {
    // The existing alpha is scaled, not replaced. For example, an accent at 0.8 alpha times 0.35
    // gives 0.28.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

SpendChart::SpendChart(const CostHistory& history, QWidget* parent)
    : QChartView(parent), m_bars(nullptr) {
    setFixedHeight(chartHeight);
    setAccessibleName(QStringLiteral("Daily spend for the last 14 days"));
    // A picture to read, nothing to operate: Tab passes it by.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // No brush, a transparent style and the hidden chart background below let the panel's own
    // background show through.
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("background: transparent"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QChart* chart = this->chart();
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);

    const QColor accent = palette().color(QPalette::Highlight);
    auto* series = new QBarSeries(chart);
    m_bars = new QBarSet(QStringLiteral("Spend"), series);
    m_bars->setColor(accent);
    m_bars->setPen(Qt::NoPen);
    // Qt Charts colours bars by set; selection is the one way it offers to draw a single bar of
    // a set differently, so today's bar is the selected one.
    m_bars->setSelectedColor(withAlpha(accent, todayOpacity));

    // highest covers every bar, today's included, and sets the top of the value axis.
    double highest = 0;
    for (const CostHistory::Day& day : history.days) {
        const double value = day.total.toDouble();
        m_labels << dayLabel(day.date);
        m_bars->append(value);
        highest = std::max(highest, value);
    }
    if (history.today) {
        const double value = history.today->total.toDouble();
        m_labels << QStringLiteral("Now");
        m_bars->append(value);
        // The bar just appended is the last label's index, so only the "Now" bar is selected.
        m_bars->selectBar(int(m_labels.size() - 1));
        highest = std::max(highest, value);
    }
    series->append(m_bars);
    // Each bar fills 60% of its category's slot, leaving gaps between days.
    series->setBarWidth(0.6);
    chart->addSeries(series);

    m_labelColor = Typography::textColor(Tone::secondary, palette());
    m_labelFont = Typography::font(TextStyle::caption2);

    auto* days = new QBarCategoryAxis(chart);
    days->append(m_labels);
    days->setGridLineVisible(false);
    days->setLineVisible(false);
    days->setLabelsVisible(false);
    chart->addAxis(days, Qt::AlignBottom);
    series->attachAxis(days);
    chart->setMargins({0, 0, 0, labelGap + QFontMetrics(m_labelFont).height()});

    auto* spend = new QValueAxis(chart);
    // Empty weeks still get a scale rather than a collapsed one.
    spend->setRange(0, highest > 0 ? highest : 1);
    spend->applyNiceNumbers();
    spend->setLineVisible(false);
    // Grid lines are drawn half a pixel wide in the window text colour at 16% of its alpha.
    spend->setGridLinePen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.16), 0.5));
    spend->setLabelsColor(m_labelColor);
    spend->setLabelsFont(m_labelFont);
    chart->addAxis(spend, Qt::AlignLeft);
    series->attachAxis(spend);
}

QList<SpendChart::PlacedLabel> SpendChart::placeLabels() const {
    QList<PlacedLabel> placed;
    QChart* chart = this->chart();
    // A chart with no series places no labels.
    if (chart->series().isEmpty())
        return placed;
    QAbstractSeries* series = chart->series().first();
    const QFontMetricsF metrics(m_labelFont);
    // The labels start labelGap pixels below the plot area's bottom edge, in scene coordinates,
    // like the boxes they fill.
    const qreal top = chart->mapToScene(chart->plotArea().bottomLeft()).y() + labelGap;
    // From the right, so the newest days keep theirs.
    qreal freeUntil = std::numeric_limits<qreal>::max();
    for (qsizetype i = m_labels.size() - 1; i >= 0; --i) {
        // The centre of category i at value 0, mapped to the scene, is the middle of bar i on the
        // x axis.
        const qreal center =
            chart->mapToScene(chart->mapToPosition(QPointF(qreal(i), 0), series)).x();
        const qreal width = metrics.horizontalAdvance(m_labels[i]);
        const QRectF box(center - width / 2, top, width, metrics.height());
        // A label is skipped when its right edge plus the spacing would pass the left edge of the
        // last label placed. For example, if the placed label starts at 100, a label ending at 98
        // is dropped (98 + 4 > 100), and the next label is still checked against 100.
        if (box.right() + labelSpacing > freeUntil)
            continue;
        // Labels are added at the front, so the list reads left to right although it is built from
        // the right.
        placed.prepend({m_labels[i], box});
        freeUntil = box.left();
    }
    return placed;
}

QStringList SpendChart::shownLabels() const {
    QStringList shown;
    for (const PlacedLabel& label : placeLabels())
        shown << label.text;
    return shown;
}

void SpendChart::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    // The base chart is painted first and the labels over it. save and restore keep this font and
    // pen out of any later painting.
    painter->save();
    painter->setFont(m_labelFont);
    painter->setPen(m_labelColor);
    for (const PlacedLabel& label : placeLabels())
        painter->drawText(label.box, Qt::AlignCenter | Qt::TextDontClip, label.text);
    painter->restore();
}

QString SpendChart::dayLabel(const QDateTime& day) {
    // The date is converted to UTC before taking the day, so each label matches the UTC day its
    // total covers.
    return QString::number(day.toUTC().date().day());
}

QStringList SpendChart::labels() const {
    return m_labels;
}

QList<double> SpendChart::values() const {
    QList<double> values;
    for (int i = 0; i < m_bars->count(); ++i)
        values << m_bars->at(i);
    return values;
}

QColor SpendChart::barColor(qsizetype index) const {
    // Only a selected bar, the "Now" bar, reports the faded colour.
    return m_bars->isBarSelected(int(index)) ? m_bars->selectedColor() : m_bars->color();
}
