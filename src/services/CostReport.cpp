/*
 * Builds the month report from the pages of the monthly query. Each result is placed by the day it
 * starts: results outside the window are skipped, and every other result adds each group's amount
 * to total. Results starting on the first of this month or last month also add their groups to a
 * per-service map for that month. The two maps are then merged into services, without Tax, and
 * sorted. costReport derives the window and the query arguments from the same now it later passes
 * to the constructor, so the query and the placement agree.
 */
#include "services/CostReport.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// Left out of services, but still counted in thisMonth, lastMonth and total.
const QString taxName = QStringLiteral("Tax");

} // namespace

CostReport::CostReport(const QList<CostResponse>& pages, const QDateTime& now) : fetched(now) {
    const Costs::MonthWindow window = Costs::monthWindow(now);
    const QDate first = window.start.date();
    const QDate end = window.end.date();
    const QDate thisMonthDay = window.thisMonth.date();
    const QDate lastMonthDay = window.lastMonth.date();

    QHash<QString, Decimal> thisMonthByName;
    QHash<QString, Decimal> lastMonthByName;
    std::optional<QString> unit;
    std::optional<QDate> earliest;

    for (const CostResponse& page : pages) {
        for (const CostResponse::Result& result : page.resultsByTime) {
            // A result we cannot place in the window would make the total no longer the
            // window's, so it counts nowhere.
            const std::optional<QDate> day = Costs::readDay(result.timePeriod.start);
            // end is the start of tomorrow and is exclusive, so the window is [first, end).
            if (!day || *day < first || *day >= end)
                continue;
            // Only results starting on one of these two exact days feed a per-service map; any
            // other day in the window counts toward total alone.
            QHash<QString, Decimal>* month = *day == thisMonthDay   ? &thisMonthByName
                                             : *day == lastMonthDay ? &lastMonthByName
                                                                    : nullptr;
            for (const CostResponse::Group& group : result.groups) {
                const Decimal amount(group.metrics.unblendedCost.amount);
                if (!unit)
                    unit = group.metrics.unblendedCost.unit;
                total += amount;
                // Groups with zero spend never move since, so months reported only at zero do not
                // pull it earlier.
                if (!amount.isZero() && (!earliest || *day < *earliest))
                    earliest = *day;
                if (month)
                    (*month)[group.serviceName()] += amount;
            }
        }
    }

    for (auto it = thisMonthByName.cbegin(); it != thisMonthByName.cend(); ++it) {
        thisMonth += it.value();
        if (it.key() != taxName)
            services.push_back({it.key(), it.value(), lastMonthByName.value(it.key())});
    }
    // Adds services seen only last month, with thisMonth at zero; the contains check keeps
    // services from both months from appearing twice.
    for (auto it = lastMonthByName.cbegin(); it != lastMonthByName.cend(); ++it) {
        lastMonth += it.value();
        if (it.key() != taxName && !thisMonthByName.contains(it.key()))
            services.push_back({it.key(), Decimal(), it.value()});
    }
    // The name is the last tie-break, so the order does not depend on QHash iteration order.
    std::sort(services.begin(), services.end(), [](const Service& a, const Service& b) {
        if (a.thisMonth != b.thisMonth)
            return a.thisMonth > b.thisMonth;
        if (a.lastMonth != b.lastMonth)
            return a.lastMonth > b.lastMonth;
        return a.name < b.name;
    });

    // Without any nonzero amount, since falls back to the first of this month.
    since = earliest ? earliest->startOfDay(Qt::UTC) : window.thisMonth;
    currency = unit.value_or(QStringLiteral("USD"));
}

// The constructor recomputes this window from the same now.
QCoro::Task<CostReport> costReport(AWSContext context, QDateTime now, std::stop_token stop) {
    const Costs::MonthWindow window = Costs::monthWindow(now);
    QStringList arguments = Costs::arguments(window.start, window.end, Costs::Granularity::monthly);
    const QList<CostResponse> pages =
        co_await Costs::fetchPages(std::move(context), std::move(arguments), std::move(stop));
    co_return CostReport(pages, now);
}
