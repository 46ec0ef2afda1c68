/*
 * Turns counts, sizes, names and share-link times into the words the bucket window shows. number
 * groups digits with an ICU formatter for the locale, and items and objects add an English noun to
 * that number. The other helpers each work on their own: they escape names for menus and tooltips,
 * or word link lifetimes and end times.
 */
#include "views/bucket/BucketText.h"

#include "core/Formatting.h"
#include "platform/FileSize.h"

#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace BucketText {

QString number(qint64 count, const icu::Locale& locale) {
    // A formatter is created on each call. If that fails, plain digits without grouping are
    // returned.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format)
        return QString::number(count);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(count), text);
    // UnicodeString holds UTF-16, the same units as QChar, so the buffer is copied across by its
    // length.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString items(qint64 count, const icu::Locale& locale) {
    // Only exactly 1 takes the singular; 0 reads "0 items".
    return count == 1 ? QStringLiteral("1 item") : number(count, locale) + u" items";
}

QString objects(qint64 count, const icu::Locale& locale) {
    return count == 1 ? QStringLiteral("1 object") : number(count, locale) + u" objects";
}

QString size(qint64 bytes) {
    if (bytes == 1)
        return QStringLiteral("1 byte");
    return FileSize::format(bytes);
}

QString literal(const QString& name) {
    QString text = name;
    // Qt treats a single & as a shortcut mark; doubling it shows one literal &.
    return text.replace(u'&', QStringLiteral("&&"));
}

QString plainTip(const QString& text) {
    if (text.isEmpty())
        return text;
    // Escaped inside a paragraph that keeps spaces: the tooltip then never guesses at markup.
    return u"<p style=\"white-space:pre-wrap\">" + text.toHtmlEscaped() + u"</p>";
}

QString lifetime(int seconds) {
    constexpr int day = 86'400;
    // A whole number of days is worded in days: 604800 gives "7 Days". Anything else counts whole
    // hours, truncated, so 5400 gives "1 Hour".
    if (seconds % day == 0)
        return seconds == day ? QStringLiteral("1 Day") : QString::number(seconds / day) + u" Days";
    const int hours = seconds / 3600;
    return hours == 1 ? QStringLiteral("1 Hour") : QString::number(hours) + u" Hours";
}

QString shareLinkNote(const QDateTime& endsAt, bool early, const QString& profile,
                      const QDateTime& now, const icu::Locale& locale, const QTimeZone& zone) {
    // Both dates are compared in the given zone, so a link ending just after local midnight shows
    // its date.
    const bool today = endsAt.toTimeZone(zone).date() == now.toTimeZone(zone).date();
    const QString when = today ? Format::shortTime(endsAt, locale, zone)
                               : Format::shortDateTime(endsAt, locale, zone);
    if (early)
        return QStringLiteral("Link copied. It stops working at %1, when the sign-in of “%2” "
                              "ends.")
            .arg(when, profile);
    return QStringLiteral("Link copied. It works until %1.").arg(when);
}

} // namespace BucketText
