#include "core/CamelCase.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace {

// The length of the leading run to lower-case, given the run of upper-case characters and the
// number of characters: in a longer run followed by more text, the last capital starts the
// next word.
constexpr std::size_t loweredPrefix(std::size_t upper, std::size_t characters) noexcept {
    return upper > 1 && upper < characters ? upper - 1 : upper;
}

constexpr char16_t codeUnit(char c) noexcept {
    return static_cast<unsigned char>(c);
}

constexpr char16_t codeUnit(QChar c) noexcept {
    return c.unicode();
}

// The rule on ASCII text, where every code unit is one character and only A-Z are capitals.
template <class Text>
std::size_t asciiLoweredPrefix(const Text& text) noexcept {
    const auto capital = [](auto c) { return codeUnit(c) >= u'A' && codeUnit(c) <= u'Z'; };
    const auto upper = static_cast<std::size_t>(
        std::find_if_not(text.begin(), text.end(), capital) - text.begin());
    return loweredPrefix(upper, static_cast<std::size_t>(text.size()));
}

[[nodiscard]] const UChar* icuText(QStringView text) noexcept {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Full case mapping in the root locale, so the user's language (Turkish dotted i) never
// changes how keys match.
[[nodiscard]] QString mapCase(QStringView text, bool upper) {
    const auto map = upper ? u_strToUpper : u_strToLower;
    QString result(text.size() + 8, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            map(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                icuText(text), static_cast<int32_t>(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            throw std::bad_alloc();
        result.truncate(length);
        return result;
    }
}

// A character is upper case when it is one upper-case scalar, or when upper-casing leaves it
// as it is and lower-casing changes it ("E" with a combining accent).
[[nodiscard]] bool isUpperCharacter(QStringView character) {
    std::optional<char32_t> scalar;
    if (character.size() == 1)
        scalar = character[0].unicode();
    else if (character.size() == 2 && character[0].isHighSurrogate() &&
             character[1].isLowSurrogate())
        scalar = QChar::surrogateToUcs4(character[0], character[1]);
    if (scalar && u_hasBinaryProperty(UChar32(*scalar), UCHAR_UPPERCASE))
        return true;
    return mapCase(character, true) == character && mapCase(character, false) != character;
}

// Extended grapheme cluster boundaries of text, from 0 to its length.
[[nodiscard]] std::vector<qsizetype> graphemeBounds(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUBreakIteratorPointer iterator(
        ubrk_open(UBRK_CHARACTER, "", icuText(text), static_cast<int32_t>(text.size()), &status));
    if (U_FAILURE(status))
        throw std::bad_alloc();
    std::vector<qsizetype> bounds;
    for (int32_t at = ubrk_first(iterator.getAlias()); at != UBRK_DONE;
         at = ubrk_next(iterator.getAlias()))
        bounds.push_back(at);
    return bounds;
}

} // namespace

std::size_t camelCaseAsciiPrefix(std::string_view key) noexcept {
    return asciiLoweredPrefix(key);
}

QString camelCase(const QString& key) {
    const bool ascii =
        std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // One character per code unit: the only ASCII cluster of two, CR LF, is never upper case
        // and so cannot change the outcome.
        const auto lowered = static_cast<qsizetype>(asciiLoweredPrefix(key));
        if (lowered == 0)
            return key;
        QString result = key;
        QChar* data = result.data();
        for (qsizetype i = 0; i < lowered; ++i)
            data[i] = QChar(data[i].unicode() + (u'a' - u'A'));
        return result;
    }

    const std::vector<qsizetype> bounds = graphemeBounds(key);
    const std::size_t characters = bounds.size() - 1;
    std::size_t upper = 0;
    while (upper < characters && isUpperCharacter(QStringView(key).sliced(
                                     bounds[upper], bounds[upper + 1] - bounds[upper])))
        ++upper;
    const std::size_t lowered = loweredPrefix(upper, characters);
    if (lowered == 0)
        return key;

    // Each character on its own: no context-dependent forms such as a final sigma.
    QString result;
    result.reserve(key.size() + 4);
    for (std::size_t i = 0; i < lowered; ++i)
        result += mapCase(QStringView(key).sliced(bounds[i], bounds[i + 1] - bounds[i]), false);
    result += QStringView(key).sliced(bounds[lowered]);
    return result;
}
