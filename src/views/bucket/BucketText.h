#pragma once

#include "core/UserLocale.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <unicode/locid.h>

// How the bucket window words counts, sizes and the names it shows.
namespace BucketText {

// "1 item", "6,000 items", digits grouped as the user's locale groups them.
[[nodiscard]] QString
items(qint64 count,
      const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::numeric));
// "1 object", "25,013 objects".
[[nodiscard]] QString
objects(qint64 count,
        const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::numeric));
// The number alone, grouped the same way.
[[nodiscard]] QString
number(qint64 count,
       const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::numeric));
// An object's size: "Zero bytes", "1 byte", "12.4 MB".
[[nodiscard]] QString size(qint64 bytes);
// A name as a button or menu item shows it: "&" stays a character, not a shortcut mark.
[[nodiscard]] QString literal(const QString& name);
// A tooltip that shows text exactly, even text that looks like markup.
[[nodiscard]] QString plainTip(const QString& text);

// A share link's lifetime as its menu item reads: "1 Hour", "1 Day", "7 Days".
[[nodiscard]] QString lifetime(int seconds);
// What the window says once a share link is on the clipboard: until when it works, at the local
// time, the date left out for today; early: it ends then because the profile's sign-in does.
[[nodiscard]] QString
shareLinkNote(const QDateTime& endsAt, bool early, const QString& profile, const QDateTime& now,
              const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time),
              const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace BucketText
