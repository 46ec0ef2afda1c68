#pragma once

#include "services/CostHistory.h"

#include <QChartView>
#include <QString>
#include <QStringList>

class QBarSet;

// The daily totals of a history as bars, oldest on the left, with today's partial total as a
// faint "Now" bar at the right end when Cost Explorer has one.
class SpendChart final : public QChartView {
    Q_OBJECT

public:
    static constexpr int chartHeight = 120;
    // How strongly today's bar is drawn: it is still growing.
    static constexpr double todayOpacity = 0.35;

    explicit SpendChart(const CostHistory& history, QWidget* parent = nullptr);

    // The day of month of a UTC day, as the axis labels it: "5".
    [[nodiscard]] static QString dayLabel(const QDateTime& day);

    // What is drawn: one label and one value per bar, oldest first.
    [[nodiscard]] QStringList labels() const;
    [[nodiscard]] QList<double> values() const;
    [[nodiscard]] QColor barColor(qsizetype index) const;
    // The labels that fit under their bars at the current width, left to right.
    [[nodiscard]] QStringList shownLabels() const;

protected:
    // The day labels under the bars. Qt Charts cuts any category label wider than its share of
    // the axis less padding, so at this size "10" and "Now" would read "..."; drawn here, a
    // label gives way only when it would overlap a newer one.
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    struct PlacedLabel {
        QString text;
        QRectF box; // in scene coordinates
    };
    [[nodiscard]] QList<PlacedLabel> placeLabels() const;

    QBarSet* m_bars;
    QStringList m_labels;
    QFont m_labelFont;
    QColor m_labelColor;
};
