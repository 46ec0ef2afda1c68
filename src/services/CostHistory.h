#pragma once

#include "core/AWSContext.h"
#include "core/Decimal.h"
#include "services/Costs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>

// Daily spend of the last two complete weeks and today so far, with the services whose spend
// changed most from one week to the next.
struct CostHistory {
    struct Day {
        QDateTime date; // 00:00 UTC
        Decimal total;  // every service, "Tax" included
        friend bool operator==(const Day&, const Day&) = default;
    };
    struct Mover {
        QString name;     // as Cost Explorer names it, or "Other" for a group without keys
        Decimal recent;   // the last 7 complete days
        Decimal previous; // the 7 days before those
        friend bool operator==(const Mover&, const Mover&) = default;
    };

    // Changes smaller than half a cent are noise, not movers.
    static constexpr double moverThreshold = 0.005;
    static constexpr qsizetype maxMovers = 5;

    QString currency;         // the unit of the first group read, "USD" without any
    QList<Day> days;          // the 14 complete days before today, oldest first
    std::optional<Day> today; // present once Cost Explorer reported any group for today
    Decimal recentTotal;      // the last 7 entries of days
    Decimal previousTotal;    // the first 7 entries of days
    QList<Mover> movers;      // at most five, biggest change first, never "Tax"
    QDateTime fetched;        // the now it was built for

    // Built from the pages of the daily query for the same now. Results that do not start on a
    // day of the window count nowhere. Cannot fail: unreadable amounts count as 0.
    CostHistory(const QList<CostResponse>& pages, const QDateTime& now);

    // The week-over-week change in percent, computed in decimal; absent without spend in the
    // previous week.
    [[nodiscard]] std::optional<double> changePercent() const;

    friend bool operator==(const CostHistory&, const CostHistory&) = default;
};

// Runs the daily query for now (in us-east-1) and builds the history from all its pages.
// Throws the runner's or the decoder's error.
[[nodiscard]] QCoro::Task<CostHistory> costHistory(AWSContext context, QDateTime now,
                                                   std::stop_token stop = {});
