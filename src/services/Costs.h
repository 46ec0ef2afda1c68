#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <tuple>

// One page of "aws ce get-cost-and-usage" grouped by service. Amounts stay text here; only the
// report builders read them, as exact decimals.
struct CostResponse {
    struct Amount {
        QString amount; // "12.3456789012"
        QString unit;   // a currency code, normally "USD"
        static constexpr auto jsonFields =
            std::tuple{JSON::field("Amount", &Amount::amount), JSON::field("Unit", &Amount::unit)};
        friend bool operator==(const Amount&, const Amount&) = default;
    };
    // Only the one metric the queries ask for.
    struct Metrics {
        Amount unblendedCost;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("UnblendedCost", &Metrics::unblendedCost)};
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    struct Group {
        QStringList keys; // the service name first
        Metrics metrics;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("Keys", &Group::keys), JSON::field("Metrics", &Group::metrics)};
        // The first key, or "Other" for a group that has none.
        [[nodiscard]] QString serviceName() const {
            return keys.isEmpty() ? QStringLiteral("Other") : keys.first();
        }
        friend bool operator==(const Group&, const Group&) = default;
    };
    // The period's End is not read: a result is placed by the day it starts.
    struct Period {
        QString start; // "2026-01-01"
        static constexpr auto jsonFields = std::tuple{JSON::field("Start", &Period::start)};
        friend bool operator==(const Period&, const Period&) = default;
    };
    struct Result {
        Period timePeriod;
        QList<Group> groups; // present, if empty, for a period without spend
        static constexpr auto jsonFields = std::tuple{
            JSON::field("TimePeriod", &Result::timePeriod), JSON::field("Groups", &Result::groups)};
        friend bool operator==(const Result&, const Result&) = default;
    };

    QList<Result> resultsByTime;
    std::optional<QString> nextPageToken; // absent or null on the last page

    static constexpr auto jsonFields =
        std::tuple{JSON::field("ResultsByTime", &CostResponse::resultsByTime),
                   JSON::field("NextPageToken", &CostResponse::nextPageToken)};
    friend bool operator==(const CostResponse&, const CostResponse&) = default;
};

// The Cost Explorer queries behind the month report and the daily history. Every date is the
// start of a day in UTC: Cost Explorer's days are UTC days, whatever the user's zone.
namespace Costs {

enum class Granularity { monthly, daily };

// The current month and the 11 before it, up to and including today.
struct MonthWindow {
    QDateTime start;     // thisMonth minus 11 months
    QDateTime end;       // the start of tomorrow; Cost Explorer's end is exclusive
    QDateTime thisMonth; // the first of the month that holds now
    QDateTime lastMonth; // the first of the month before
    friend bool operator==(const MonthWindow&, const MonthWindow&) = default;
};

// The 14 complete days before today, and today so far.
struct DayWindow {
    QDateTime start; // today minus 14 days
    QDateTime end;   // the start of tomorrow
    QDateTime today; // the start of the UTC day that holds now
    friend bool operator==(const DayWindow&, const DayWindow&) = default;
};

// now must be valid.
[[nodiscard]] MonthWindow monthWindow(const QDateTime& now);
[[nodiscard]] DayWindow dayWindow(const QDateTime& now);

// A UTC day as Cost Explorer writes it: "2026-01-16".
[[nodiscard]] QString dayText(const QDateTime& day);

// Exactly "yyyy-mm-dd" naming a real day, as Cost Explorer writes a period's start.
[[nodiscard]] std::optional<QDate> readDay(QStringView text) noexcept;

// The twelve query arguments, before any page token and the account options.
[[nodiscard]] QStringList arguments(const QDateTime& start, const QDateTime& end,
                                    Granularity granularity);

// Runs the query and every page after it, one after another, always in us-east-1 (Cost
// Explorer's only endpoint), whatever region the context has. Throws the runner's or the
// decoder's error; pages fetched before a failure are dropped with it.
[[nodiscard]] QCoro::Task<QList<CostResponse>> fetchPages(AWSContext context, QStringList arguments,
                                                          std::stop_token stop = {});

} // namespace Costs
