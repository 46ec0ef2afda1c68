#pragma once

#include "core/JSONDecoder.h"
#include "services/Costs.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Pages of "aws ce get-cost-and-usage" in the tool's own shape, written from short tables so a
// test reads as the spend it describes.
namespace test {

struct CostLine {
    QStringList keys; // the service first; empty for a group without keys
    QString amount;
    QString unit = QStringLiteral("USD");
};

struct CostPeriod {
    QString start; // as the tool writes it; anything else tests an unreadable date
    QList<CostLine> lines;
};

// A line for one service.
inline CostLine line(const QString& service, const QString& amount,
                     const QString& unit = QStringLiteral("USD")) {
    return {{service}, amount, unit};
}

// One page as the tool prints it, with the keys we never read (Total, Estimated, End, group
// definitions) in place. token is NextPageToken: absent when empty, null when "null".
inline QByteArray costPage(const QList<CostPeriod>& periods, const QString& token = {},
                           bool monthly = false) {
    QJsonArray results;
    for (const CostPeriod& period : periods) {
        QJsonArray groups;
        for (const CostLine& entry : period.lines) {
            const QJsonObject cost{{QStringLiteral("Amount"), entry.amount},
                                   {QStringLiteral("Unit"), entry.unit}};
            groups.append(QJsonObject{
                {QStringLiteral("Keys"), QJsonArray::fromStringList(entry.keys)},
                {QStringLiteral("Metrics"), QJsonObject{{QStringLiteral("UnblendedCost"), cost}}}});
        }
        const QDate start = QDate::fromString(period.start, Qt::ISODate);
        const QString end =
            start.isValid()
                ? (monthly ? start.addMonths(1) : start.addDays(1)).toString(Qt::ISODate)
                : period.start;
        results.append(QJsonObject{
            {QStringLiteral("TimePeriod"),
             QJsonObject{{QStringLiteral("Start"), period.start}, {QStringLiteral("End"), end}}},
            {QStringLiteral("Total"), QJsonObject{}},
            {QStringLiteral("Groups"), groups},
            {QStringLiteral("Estimated"), true}});
    }
    QJsonObject page{{QStringLiteral("GroupDefinitions"),
                      QJsonArray{QJsonObject{{QStringLiteral("Type"), QStringLiteral("DIMENSION")},
                                             {QStringLiteral("Key"), QStringLiteral("SERVICE")}}}},
                     {QStringLiteral("ResultsByTime"), results},
                     {QStringLiteral("DimensionValueAttributes"), QJsonArray{}}};
    if (token == u"null")
        page.insert(QStringLiteral("NextPageToken"), QJsonValue::Null);
    else if (!token.isEmpty())
        page.insert(QStringLiteral("NextPageToken"), token);
    return QJsonDocument(page).toJson(QJsonDocument::Indented);
}

// Pages decoded the way the queries decode them.
inline QList<CostResponse> decodePages(const QList<QByteArray>& pages) {
    QList<CostResponse> decoded;
    for (const QByteArray& page : pages)
        decoded << JSON::decode<CostResponse>(page);
    return decoded;
}

inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace test
