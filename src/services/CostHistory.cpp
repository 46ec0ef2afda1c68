#include "services/CostHistory.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Days of the window by their distance from its start: 0 to 13 are the complete days, 14 is
// today.
constexpr int windowDays = 15;
constexpr int todayIndex = 14;
constexpr int weekDays = 7;

} // namespace

CostHistory::CostHistory(const QList<CostResponse>& pages, const QDateTime& now) : fetched(now) {
    const Costs::DayWindow window = Costs::dayWindow(now);
    const QDate first = window.start.date();

    std::array<std::optional<Decimal>, windowDays> dayTotals;
    QHash<QString, Decimal> previousByName;
    QHash<QString, Decimal> recentByName;
    std::optional<QString> unit;

    for (const CostResponse& page : pages) {
        for (const CostResponse::Result& result : page.resultsByTime) {
            // An invalid now gives no window, and daysTo() would place everything on its first day.
            const std::optional<QDate> day = Costs::readDay(result.timePeriod.start);
            if (!day || !first.isValid())
                continue;
            const qint64 index = first.daysTo(*day);
            if (index < 0 || index >= windowDays)
                continue;
            QHash<QString, Decimal>* week = index < weekDays     ? &previousByName
                                            : index < todayIndex ? &recentByName
                                                                 : nullptr;
            std::optional<Decimal>& dayTotal = dayTotals[static_cast<std::size_t>(index)];
            for (const CostResponse::Group& group : result.groups) {
                const Decimal amount(group.metrics.unblendedCost.amount);
                if (!unit)
                    unit = group.metrics.unblendedCost.unit;
                // Present from the first group on, even at zero: today shows once reported.
                if (!dayTotal)
                    dayTotal.emplace();
                *dayTotal += amount;
                if (week) {
                    if (const QString name = group.serviceName(); name != u"Tax")
                        (*week)[name] += amount;
                }
            }
        }
    }

    days.reserve(todayIndex);
    for (int index = 0; index < todayIndex; ++index) {
        const Decimal total = dayTotals[static_cast<std::size_t>(index)].value_or(Decimal());
        days.push_back({first.addDays(index).startOfDay(Qt::UTC), total});
        (index < weekDays ? previousTotal : recentTotal) += total;
    }
    if (const auto& todayTotal = dayTotals[todayIndex])
        today = Day{window.today, *todayTotal};

    static const Decimal halfCent(u"0.005");
    // Each candidate with its change as a double, computed once for filtering and sorting.
    QList<std::pair<double, Mover>> candidates;
    const auto consider = [&](const QString& name, const Decimal& recent, const Decimal& previous) {
        // The threshold test runs on the exact difference: a change of exactly half a cent must
        // not miss it by a rounding step.
        const Decimal difference = (recent - previous).abs();
        if (difference >= halfCent)
            candidates.push_back({difference.toDouble(), Mover{name, recent, previous}});
    };
    for (auto it = recentByName.cbegin(); it != recentByName.cend(); ++it)
        consider(it.key(), it.value(), previousByName.value(it.key()));
    for (auto it = previousByName.cbegin(); it != previousByName.cend(); ++it) {
        if (!recentByName.contains(it.key()))
            consider(it.key(), Decimal(), it.value());
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second.name < b.second.name;
    });
    for (qsizetype i = 0; i < std::min(candidates.size(), maxMovers); ++i)
        movers.push_back(candidates[i].second);

    currency = unit.value_or(QStringLiteral("USD"));
}

std::optional<double> CostHistory::changePercent() const {
    if (previousTotal <= Decimal())
        return std::nullopt;
    static const Decimal hundred(u"100");
    return ((recentTotal - previousTotal) / previousTotal * hundred).toDouble();
}

QCoro::Task<CostHistory> costHistory(AWSContext context, QDateTime now, std::stop_token stop) {
    const Costs::DayWindow window = Costs::dayWindow(now);
    QStringList arguments = Costs::arguments(window.start, window.end, Costs::Granularity::daily);
    const QList<CostResponse> pages =
        co_await Costs::fetchPages(std::move(context), std::move(arguments), std::move(stop));
    co_return CostHistory(pages, now);
}
