/*
 * Times how long a CostReport takes to build from twelve monthly pages and a CostHistory from
 * fifteen daily pages. Each page holds 150 services, and both builds take the same fixed now.
 */
#include "services/CostHistory.h"
#include "services/CostReport.h"

#include <benchmark/benchmark.h>

namespace {

const QDateTime now(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);
constexpr int services = 150;

// One page per period, as Cost Explorer pages a large account; amounts carry the ten decimals
// the tool writes, and one of the services is "Tax".
QList<CostResponse> pages(const QList<QDate>& periods) {
    QList<CostResponse> out;
    // n counts across all periods, so no two lines share an amount; n = 151 gives
    // "151.1234568042".
    int n = 0;
    for (const QDate& start : periods) {
        CostResponse page;
        CostResponse::Result result;
        result.timePeriod.start = start.toString(Qt::ISODate);
        for (int s = 0; s < services; ++s) {
            const QString name =
                s == 0 ? QStringLiteral("Tax") : QStringLiteral("Amazon Service %1").arg(s);
            const QString amount = QStringLiteral("%1.%2").arg(n % 997).arg(1234567891 + n);
            result.groups.push_back({{name}, {{amount, QStringLiteral("USD")}}});
            ++n;
        }
        page.resultsByTime.push_back(std::move(result));
        out.push_back(std::move(page));
    }
    return out;
}

void BM_CostReportBuild(benchmark::State& state) {
    QList<QDate> months;
    // m from 11 down to 0 gives February 2025 through January 2026, oldest first.
    for (int m = 11; m >= 0; --m)
        months << QDate(2026, 1, 1).addMonths(-m);
    const QList<CostResponse> input = pages(months);
    for (auto _ : state) {
        CostReport report(input, now);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_CostReportBuild)->Unit(benchmark::kMillisecond);

void BM_CostHistoryBuild(benchmark::State& state) {
    QList<QDate> days;
    // d from 14 down to 0 gives 1 to 15 January 2026, the day of now last.
    for (int d = 14; d >= 0; --d)
        days << QDate(2026, 1, 15).addDays(-d);
    const QList<CostResponse> input = pages(days);
    for (auto _ : state) {
        CostHistory history(input, now);
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(BM_CostHistoryBuild)->Unit(benchmark::kMillisecond);

} // namespace
