/*
 * Sets the UTC day windows for both cost queries, writes and strictly reads Cost Explorer's day
 * text, builds the query's command arguments, and fetches pages in sequence. fetchPages repeats
 * the same arguments, adding the previous page's token, until a page has no usable token. Both
 * windows come from the UTC date of now, so a local time late in the evening can already fall on
 * the next UTC day.
 */
#include "services/Costs.h"

#include <QSet>

namespace {

QDateTime utcDay(QDate day) {
    return day.startOfDay(Qt::UTC);
}

// The assert runs only in debug builds; callers must pass a valid now.
QDate utcDate(const QDateTime& now) {
    Q_ASSERT(now.isValid());
    return now.toUTC().date();
}

} // namespace

namespace Costs {

MonthWindow monthWindow(const QDateTime& now) {
    const QDate today = utcDate(now);
    // For a now on the 15th of a month, start is the first of the month eleven months back, end is
    // the 16th at 00:00 UTC, and the two month marks are the first of this month and of the
    // previous month.
    const QDate thisMonth(today.year(), today.month(), 1);
    return {utcDay(thisMonth.addMonths(-11)), utcDay(today.addDays(1)), utcDay(thisMonth),
            utcDay(thisMonth.addMonths(-1))};
}

DayWindow dayWindow(const QDateTime& now) {
    const QDate today = utcDate(now);
    // Fourteen days back plus today gives fifteen days, with an exclusive end.
    return {utcDay(today.addDays(-14)), utcDay(today.addDays(1)), utcDay(today)};
}

QString dayText(const QDateTime& day) {
    // Converts to UTC first, so a value held in another zone still names its UTC day.
    return day.toUTC().date().toString(Qt::ISODate);
}

std::optional<QDate> readDay(QStringView text) noexcept {
    // Qt's own ISO reading also takes other separators and trailing text.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    // Returns -1 at the first character that is not a digit, so signs and spaces fail. At most
    // four digits are read, so the value cannot overflow.
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // QDate::isValid rejects impossible days, such as month 13 or the 31st of a 30-day month.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

QStringList arguments(const QDateTime& start, const QDateTime& end, Granularity granularity) {
    return {
        QStringLiteral("ce"), QStringLiteral("get-cost-and-usage"), QStringLiteral("--time-period"),
        QStringLiteral("Start=") + dayText(start) + QStringLiteral(",End=") + dayText(end),
        QStringLiteral("--granularity"),
        granularity == Granularity::monthly ? QStringLiteral("MONTHLY") : QStringLiteral("DAILY"),
        QStringLiteral("--metrics"), QStringLiteral("UnblendedCost"), QStringLiteral("--group-by"),
        QStringLiteral("Type=DIMENSION,Key=SERVICE"), QStringLiteral("--filter"),
        // Spend before credits and refunds.
        QStringLiteral(
            R"({"Not":{"Dimensions":{"Key":"RECORD_TYPE","Values":["Credit","Refund"]}}})")};
}

QCoro::Task<QList<CostResponse>> fetchPages(AWSContext context, QStringList arguments,
                                            std::stop_token stop) {
    // Only this copy of the context is changed.
    context.region = QStringLiteral("us-east-1");
    QList<CostResponse> pages;
    // Every page is a billed request. A token that is empty or comes round again would page
    // forever, so either ends the query like a page without one.
    QSet<QString> sentTokens;
    std::optional<QString> token;
    // (Locals live outside the loop: g++ 12 mishandles loop-scoped coroutine locals here.)
    QStringList pageArguments;
    do {
        // Starts again from the base arguments, so each page carries a single token.
        pageArguments = arguments;
        if (token) {
            sentTokens.insert(*token);
            pageArguments << QStringLiteral("--next-page-token") << *token;
        }
        // A decode error leaves the coroutine here, and the pages gathered so far go with it.
        pages.push_back(co_await context.decode<CostResponse>(pageArguments, stop));
        token = pages.constLast().nextPageToken;
    } while (token && !token->isEmpty() && !sentTokens.contains(*token));
    co_return pages;
}

} // namespace Costs
