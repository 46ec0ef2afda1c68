#pragma once

#include "core/AWSContext.h"
#include "core/Decimal.h"
#include "services/Costs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <stop_token>

// Month-to-date spend by service: this month and last month per service, and the total of the
// twelve queried months, with the month that total starts from.
struct CostReport {
    struct Service {
        QString name; // as Cost Explorer names it, or "Other" for a group without keys
        Decimal thisMonth;
        Decimal lastMonth;
        friend bool operator==(const Service&, const Service&) = default;
    };

    QString currency;        // the unit of the first group read, "USD" without any
    Decimal thisMonth;       // every service, "Tax" included
    Decimal lastMonth;       // every service, "Tax" included
    Decimal total;           // the whole window, "Tax" included
    QDateTime since;         // the first of the earliest month with spend, else of this month
    QList<Service> services; // seen this month or last, never "Tax"; biggest this month first
    QDateTime fetched;       // the now it was built for

    // Built from the pages of the month query for the same now. Results that do not start on a
    // day inside the month window are ignored. Cannot fail: unreadable amounts count as 0.
    CostReport(const QList<CostResponse>& pages, const QDateTime& now);

    friend bool operator==(const CostReport&, const CostReport&) = default;
};

// Runs the month query for now (in us-east-1) and builds the report from all its pages.
// Throws the runner's or the decoder's error.
[[nodiscard]] QCoro::Task<CostReport> costReport(AWSContext context, QDateTime now,
                                                 std::stop_token stop = {});
