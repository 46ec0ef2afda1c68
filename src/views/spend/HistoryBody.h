#pragma once

#include "core/Decimal.h"
#include "services/CostHistory.h"

#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

// One spend history drawn: the last week's total and how it compares with the week before,
// the daily bars, the services that changed most and every day's total. It reads nothing but
// the history it was given.
class HistoryBody final : public QWidget {
    Q_OBJECT

public:
    // A change as it is shown: an amount (or words) with an arrow that says which way.
    struct Change {
        enum class Direction { none, up, down };
        Direction direction = Direction::none;
        QString text;
        QString symbol;          // empty when there is no arrow
        QString accessibleLabel; // what a screen reader says instead of the arrow
        friend bool operator==(const Change&, const Change&) = default;
    };

    explicit HistoryBody(CostHistory history, QWidget* parent = nullptr);

    [[nodiscard]] const CostHistory& history() const noexcept { return m_history; }

    // The UTC day in the user's language: "Mon, Jan 5".
    [[nodiscard]] static QString dayName(const QDateTime& date);

    // The badge for a change between two amounts: "no change" below half a cent, else the
    // amount it went up or down by.
    [[nodiscard]] Change delta(const Decimal& change) const;

    // The line under the week's total: how it compares with the 7 days before.
    [[nodiscard]] Change changeLine() const;

private:
    [[nodiscard]] QString money(const Decimal& amount) const;
    [[nodiscard]] QPixmap symbol(const QString& name, const QColor& color, int size);

    QWidget* makeSummary();
    QWidget* makeMovers();
    QWidget* makeDays();
    QWidget* makeChange(const Change& change, const QFont& font, QWidget* parent);

    CostHistory m_history;
    // A day list draws the same two arrows over and over; each is drawn from SVG once.
    QHash<QString, QPixmap> m_symbols;
};
