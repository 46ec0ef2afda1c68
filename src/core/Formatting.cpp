#include "core/Formatting.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

namespace number = icu::number;

// Building an ICU formatter costs far more than using one, and a panel formats dozens of
// amounts per redraw. Formatters are not shared across threads, so each thread keeps its own;
// the cap only guards against a caller cycling through endless locales.
template <class Formatter>
class FormatterCache {
public:
    template <class Make>
    Formatter* get(const std::string& key, Make&& make) {
        if (const auto found = m_entries.find(key); found != m_entries.end())
            return found->second.get();
        std::unique_ptr<Formatter> made = make();
        if (!made)
            return nullptr;
        if (m_entries.size() >= 64)
            m_entries.clear();
        return m_entries.emplace(key, std::move(made)).first->second.get();
    }

private:
    std::unordered_map<std::string, std::unique_ptr<Formatter>> m_entries;
};

QString toQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<number::LocalizedNumberFormatter> makeMoneyFormatter(const icu::Locale& locale,
                                                                     const QString& currency) {
    const QByteArray code = currency.toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    // Checked before ICU sees it: ICU takes any three characters, and we want letters.
    const bool letters = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) {
                             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                         });
    if (!letters)
        return nullptr;
    const icu::CurrencyUnit unit(icu::StringPiece(code.constData(), 3), status);
    if (U_FAILURE(status))
        return nullptr;
    return std::make_unique<number::LocalizedNumberFormatter>(
        number::NumberFormatter::withLocale(locale).unit(unit));
}

std::unique_ptr<number::LocalizedNumberFormatter> makePlainFormatter(const icu::Locale& locale) {
    return std::make_unique<number::LocalizedNumberFormatter>(
        number::NumberFormatter::withLocale(locale).precision(number::Precision::fixedFraction(2)));
}

QString formatDecimal(const number::LocalizedNumberFormatter& formatter, const Decimal& amount) {
    const std::string text = amount.toString().toStdString();
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber formatted = formatter.formatDecimal(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
    icu::UnicodeString out = formatted.toString(status);
    return U_SUCCESS(status) ? toQString(out) : QString();
}

// A date format for a skeleton in the locale, its pattern chosen by the locale's own rules.
std::unique_ptr<icu::SimpleDateFormat> makeSkeletonFormat(const icu::Locale& locale,
                                                          const char16_t* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    format->setTimeZone(*icu::TimeZone::getGMT());
    return format;
}

QString formatUtc(const QDateTime& instant, const icu::Locale& locale, const char16_t* skeleton,
                  const char* name) {
    if (!instant.isValid())
        return {};
    thread_local FormatterCache<icu::SimpleDateFormat> cache;
    icu::SimpleDateFormat* format = cache.get(std::string(locale.getName()) + '|' + name,
                                              [&] { return makeSkeletonFormat(locale, skeleton); });
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), out);
    return toQString(out);
}

} // namespace

namespace Format {

QString money(const Decimal& amount, const QString& currency, const icu::Locale& locale) {
    thread_local FormatterCache<number::LocalizedNumberFormatter> cache;
    const std::string localeName = locale.getName();
    if (const auto* formatter = cache.get(localeName + '|' + currency.toStdString(),
                                          [&] { return makeMoneyFormatter(locale, currency); }))
        return formatDecimal(*formatter, amount);

    const auto* plain =
        cache.get(localeName + "|plain", [&] { return makePlainFormatter(locale); });
    const QString number = plain ? formatDecimal(*plain, amount) : amount.toString();
    return currency.isEmpty() ? number : number + u' ' + currency;
}

QString monthYear(const QDateTime& instant, const icu::Locale& locale) {
    return formatUtc(instant, locale, u"MMMy", "MMMy");
}

QString dayName(const QDateTime& instant, const icu::Locale& locale) {
    return formatUtc(instant, locale, u"EEEMMMd", "EEEMMMd");
}

namespace {

// Formats instant in the zone at that instant, with the locale's format that make creates once
// per thread.
template <class Make>
QString formatInZone(const QDateTime& instant, const icu::Locale& locale, const QTimeZone& zone,
                     FormatterCache<icu::DateFormat>& cache, Make make) {
    if (!instant.isValid())
        return {};
    icu::DateFormat* format =
        cache.get(locale.getName(), [&] { return std::unique_ptr<icu::DateFormat>(make()); });
    if (!format)
        return {};
    // The zone's offset at that instant, taken from Qt: it knows the zone the user picked even
    // where ICU's zone names differ, and a time without a date shows no zone name.
    const int offsetSeconds = instant.toTimeZone(zone).offsetFromUtc();
    format->setTimeZone(icu::SimpleTimeZone(offsetSeconds * 1000, icu::UnicodeString()));
    icu::UnicodeString out;
    format->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), out);
    return toQString(out);
}

} // namespace

QString shortTime(const QDateTime& instant, const icu::Locale& locale, const QTimeZone& zone) {
    thread_local FormatterCache<icu::DateFormat> cache;
    return formatInZone(instant, locale, zone, cache, [&] {
        return icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale);
    });
}

QString shortDateTime(const QDateTime& instant, const icu::Locale& locale, const QTimeZone& zone) {
    thread_local FormatterCache<icu::DateFormat> cache;
    return formatInZone(instant, locale, zone, cache, [&] {
        return icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort,
                                                       icu::DateFormat::kShort, locale);
    });
}

} // namespace Format
