#include "core/JSONDecoder.h"

#include "core/CamelCase.h"

#include <algorithm>

DecodingError::DecodingError(QString path, QString problem)
    : path(std::move(path)), problem(std::move(problem)) {}

QString DecodingError::description() const {
    return path.isEmpty() ? problem : path + QStringLiteral(": ") + problem;
}

namespace JSON::detail {

namespace {

bool isAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// jsonKey, camel-cased by lowering its first `lowered` (all A-Z) characters, equals camel.
bool equalsLowered(std::string_view camel, std::string_view jsonKey, std::size_t lowered) noexcept {
    if (camel.size() != jsonKey.size())
        return false;
    for (std::size_t i = 0; i < lowered; ++i) {
        if (camel[i] != jsonKey[i] + ('a' - 'A'))
            return false;
    }
    return camel.substr(lowered) == jsonKey.substr(lowered);
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Answers above this size are large: their buffers stay only while large answers follow.
constexpr std::size_t largeAnswer = 8 * 1024 * 1024;

// The parser keeps its buffers between answers (touching fresh memory costs more than the
// parse itself), so a refresh of the same large listing stays fast. After a large answer the
// first ordinary one lets the buffers go, so the tray app does not hold that memory for good.
simdjson::dom::parser& parserFor(std::size_t answerSize) noexcept {
    thread_local simdjson::dom::parser parser;
    if (parser.capacity() > largeAnswer && answerSize <= largeAnswer)
        parser = simdjson::dom::parser();
    return parser;
}

} // namespace

element parse(const QByteArray& json) {
    const auto size = static_cast<std::size_t>(json.size());
    // Buffers from the process layer keep room after their end, which saves simdjson a copy.
    // (capacity() also counts room before the data; only a non-const data_ptr() tells them
    // apart, hence the shallow copy.)
    QByteArray shared = json;
    const bool padded =
        shared.data_ptr().freeSpaceAtEnd() >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
    const auto result = parserFor(size).parse(json.constData(), size, !padded);
    if (result.error() != simdjson::SUCCESS) {
        throw DecodingError({}, QStringLiteral("The answer is not valid JSON: ") +
                                    QString::fromUtf8(simdjson::error_message(result.error())));
    }
    return result.value_unsafe();
}

std::string camelKey(const char* declared) {
    return camelCase(QString::fromUtf8(declared)).toStdString();
}

std::ptrdiff_t findField(std::span<const std::string> camelKeys, std::string_view jsonKey) {
    // Answers carry hundreds of thousands of keys, nearly all ASCII: match those in place.
    if (isAscii(jsonKey)) {
        const std::size_t lowered = camelCaseAsciiPrefix(jsonKey);
        for (std::size_t i = 0; i < camelKeys.size(); ++i) {
            if (equalsLowered(camelKeys[i], jsonKey, lowered))
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    const std::string camel = camelCase(fromUtf8(jsonKey)).toStdString();
    const auto found = std::find(camelKeys.begin(), camelKeys.end(), camel);
    return found == camelKeys.end() ? -1 : found - camelKeys.begin();
}

void Path::fail(QString problem) const {
    QString text;
    for (const Entry& entry : m_entries) {
        if (entry.isIndex) {
            text += QLatin1Char('[') + QString::number(entry.index) + QLatin1Char(']');
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += fromUtf8(entry.key);
        }
    }
    throw DecodingError(std::move(text), std::move(problem));
}

void Path::failExpected(Expected what) const {
    switch (what) {
    case Expected::String:
        fail(QStringLiteral("expected a string"));
    case Expected::Boolean:
        fail(QStringLiteral("expected true or false"));
    case Expected::Number:
        fail(QStringLiteral("expected a number"));
    case Expected::WholeNumber:
        fail(QStringLiteral("expected a whole number"));
    case Expected::Array:
        fail(QStringLiteral("expected an array"));
    case Expected::Object:
        fail(QStringLiteral("expected an object"));
    }
    fail(QStringLiteral("unexpected value"));
}

void Path::failOutOfRange(std::int64_t min, std::uint64_t max) const {
    fail(QStringLiteral("number out of range (%1 to %2)").arg(min).arg(max));
}

void Path::failMissing(const char* key) const {
    fail(QStringLiteral("missing \"%1\"").arg(QString::fromUtf8(key)));
}

} // namespace JSON::detail
