#pragma once

#include "core/Decimal.h"
#include "core/UserLocale.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <unicode/locid.h>

// How amounts, months, days and times read in the user's language. Each takes the locale so
// tests can pin one; callers leave it to the user's locale for amounts (LC_MONETARY) or for
// dates and times (LC_TIME).
namespace Format {

// The amount as currency with the currency's own fraction digits: "$12.34" for USD in en_US,
// "12,34 €" for EUR in de_DE, "¥1,234" for JPY. Formatted from the exact decimal text, so
// nothing is rounded before this point. A code ICU cannot take (empty, not three letters)
// gives the number with two decimals followed by the code as written.
[[nodiscard]] QString
money(const Decimal& amount, const QString& currency,
      const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::monetary));

// Abbreviated month and year of the UTC day, in the locale's calendar: "Jan 2026". A spend
// total that starts on the first at midnight UTC must not read as the month before in a zone
// west of UTC.
[[nodiscard]] QString
monthYear(const QDateTime& instant,
          const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time));

// Abbreviated weekday, month and day of the UTC day: "Mon, Jan 5". Cost dates are UTC days.
[[nodiscard]] QString
dayName(const QDateTime& instant,
        const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time));

// Time of day in the locale's short style, in the given zone: "10:00 AM", "10:00".
[[nodiscard]] QString
shortTime(const QDateTime& instant,
          const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time),
          const QTimeZone& zone = QTimeZone::systemTimeZone());

// Numeric date and time of day in the locale's short styles, in the given zone: "12/10/26, 10:00
// AM", "10.12.26, 10:00".
[[nodiscard]] QString
shortDateTime(const QDateTime& instant,
              const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time),
              const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace Format
