#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// A JSON answer that is not valid JSON or does not have the shape the caller asked for.
class DecodingError final : public Error {
public:
    DecodingError(QString path, QString problem);

    // Where it went wrong, in the answer's own key names: "Reservations[0].Instances[1]".
    QString path;
    QString problem;

    // "<path>: <problem>", or just the problem at the top of the answer.
    [[nodiscard]] QString description() const override;
};

// The one decoder for the tool's answers. A decodable struct lists its fields under the key
// names the tool documents; keys match through camelCase, so "InstanceId", "instanceId" and
// "nextToken" style keys all work. Plain members are required, std::optional members may be
// missing or null, keys nobody declared are skipped.
namespace JSON {

template <class C, class M>
struct Field {
    const char* key;
    M C::*member;
};

template <class C, class M>
constexpr auto field(const char* key, M C::*member) {
    return Field<C, M>{key, member};
}

// Decodes json as T: a struct with jsonFields, QList, QMap<QString, ...>, std::optional,
// QString, bool, an integer type or double. Throws DecodingError.
template <class T>
[[nodiscard]] T decode(const QByteArray& json);

namespace detail {

using simdjson::dom::element;
using simdjson::dom::element_type;

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <class T>
inline constexpr bool isList = false;
template <class T>
inline constexpr bool isList<QList<T>> = true;

template <class T>
inline constexpr bool isMap = false;
template <class T>
inline constexpr bool isMap<QMap<QString, T>> = true;

template <class T>
concept Decodable = requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::jsonFields)>>{};
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <class F>
struct FieldMember;
template <class C, class M>
struct FieldMember<Field<C, M>> {
    using type = M;
};

enum class Expected { String, Boolean, Number, WholeNumber, Array, Object };

// Where the decoder is, as views into the parsed document; turned into text only for an error.
class Path {
public:
    Path() { m_entries.reserve(16); }

    void push(std::string_view key) { m_entries.push_back({key, 0, false}); }
    void push(std::size_t index) { m_entries.push_back({{}, index, true}); }
    void pop() noexcept { m_entries.pop_back(); }

    [[noreturn]] void failExpected(Expected what) const;
    [[noreturn]] void failOutOfRange(std::int64_t min, std::uint64_t max) const;
    [[noreturn]] void failMissing(const char* key) const;

private:
    struct Entry {
        std::string_view key;
        std::size_t index;
        bool isIndex;
    };

    [[noreturn]] void fail(QString problem) const;

    std::vector<Entry> m_entries;
};

class Step {
public:
    template <class Where>
    Step(Path& path, Where where) : m_path(path) {
        path.push(where);
    }
    ~Step() { m_path.pop(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    Path& m_path;
};

// Parses with this thread's parser; the element lives until the thread's next parse.
[[nodiscard]] element parse(const QByteArray& json);

// The camel-cased form of a declared key, as UTF-8.
[[nodiscard]] std::string camelKey(const char* declared);

// The index of the camel-cased key that jsonKey matches, or -1.
[[nodiscard]] std::ptrdiff_t findField(std::span<const std::string> camelKeys,
                                       std::string_view jsonKey);

template <class T>
[[nodiscard]] T read(element value, Path& path);

template <Integer T>
[[nodiscard]] T readInteger(element value, Path& path) {
    using Limits = std::numeric_limits<T>;
    switch (value.type()) {
    case element_type::INT64:
        if (const std::int64_t number = value.get_int64().value_unsafe(); std::in_range<T>(number))
            return static_cast<T>(number);
        break;
    case element_type::UINT64:
        if (const std::uint64_t number = value.get_uint64().value_unsafe();
            std::in_range<T>(number))
            return static_cast<T>(number);
        break;
    case element_type::DOUBLE: {
        // "5.0" or "1e3" are whole numbers too; both bounds below are exact in a double.
        const double number = value.get_double().value_unsafe();
        if (number != std::trunc(number))
            path.failExpected(Expected::WholeNumber);
        if (number >= static_cast<double>(Limits::min()) &&
            number < std::ldexp(1.0, Limits::digits))
            return static_cast<T>(number);
        break;
    }
    default:
        path.failExpected(Expected::Number);
    }
    path.failOutOfRange(static_cast<std::int64_t>(Limits::min()),
                        static_cast<std::uint64_t>(Limits::max()));
}

template <class T, std::size_t I>
using MemberType = typename FieldMember<
    std::tuple_element_t<I, std::remove_cvref_t<decltype(T::jsonFields)>>>::type;

template <class T, std::size_t... I>
[[nodiscard]] auto camelKeys(std::index_sequence<I...>) {
    return std::array<std::string, sizeof...(I)>{camelKey(std::get<I>(T::jsonFields).key)...};
}

// Reads value into the field at index; the fold stops at the one field that matches. (A struct
// without fields leaves the parameters unused.)
template <class T, std::size_t... I>
void readField([[maybe_unused]] T& out, [[maybe_unused]] std::size_t index,
               [[maybe_unused]] element value, [[maybe_unused]] Path& path,
               std::index_sequence<I...>) {
    (void)((index == I &&
            (out.*(std::get<I>(T::jsonFields).member) = read<MemberType<T, I>>(value, path),
             true)) ||
           ...);
}

template <class T, std::size_t N, std::size_t... I>
void requireFields(const std::bitset<N>& seen, const Path& path, std::index_sequence<I...>) {
    [[maybe_unused]] const auto require = [&](std::size_t index, bool optional, const char* key) {
        if (!optional && !seen.test(index))
            path.failMissing(key);
    };
    (require(I, isOptional<MemberType<T, I>>, std::get<I>(T::jsonFields).key), ...);
}

template <class T>
[[nodiscard]] T readObject(element value, Path& path) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(T::jsonFields)>>;
    constexpr auto fields = std::make_index_sequence<count>{};
    // Camel-cased once per type; a static local is initialised safely under concurrent use.
    static const std::array<std::string, count> keys = camelKeys<T>(fields);

    if (value.type() != element_type::OBJECT)
        path.failExpected(Expected::Object);

    // A named object: value_unsafe() on the temporary result would leave the loop a dangling
    // reference.
    const simdjson::dom::object object = value.get_object().value_unsafe();
    T out{};
    std::bitset<count> seen;
    for (const simdjson::dom::key_value_pair entry : object) {
        const std::ptrdiff_t index = findField(keys, entry.key);
        if (index < 0)
            continue;
        seen.set(static_cast<std::size_t>(index));
        const Step step(path, entry.key);
        readField(out, static_cast<std::size_t>(index), entry.value, path, fields);
    }
    requireFields<T>(seen, path, fields);
    return out;
}

template <class T>
T read(element value, Path& path) {
    if constexpr (std::same_as<T, QString>) {
        if (value.type() != element_type::STRING)
            path.failExpected(Expected::String);
        const std::string_view text = value.get_string().value_unsafe();
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    } else if constexpr (std::same_as<T, bool>) {
        if (value.type() != element_type::BOOL)
            path.failExpected(Expected::Boolean);
        return value.get_bool().value_unsafe();
    } else if constexpr (std::same_as<T, double>) {
        switch (value.type()) {
        case element_type::DOUBLE:
            return value.get_double().value_unsafe();
        case element_type::INT64:
            return static_cast<double>(value.get_int64().value_unsafe());
        case element_type::UINT64:
            return static_cast<double>(value.get_uint64().value_unsafe());
        default:
            path.failExpected(Expected::Number);
        }
    } else if constexpr (Integer<T>) {
        return readInteger<T>(value, path);
    } else if constexpr (isOptional<T>) {
        if (value.is_null())
            return std::nullopt;
        return T(read<typename T::value_type>(value, path));
    } else if constexpr (isList<T>) {
        if (value.type() != element_type::ARRAY)
            path.failExpected(Expected::Array);
        const simdjson::dom::array array = value.get_array().value_unsafe();
        T out;
        out.reserve(static_cast<qsizetype>(array.size()));
        std::size_t index = 0;
        for (const element item : array) {
            const Step step(path, index++);
            out.push_back(read<typename T::value_type>(item, path));
        }
        return out;
    } else if constexpr (isMap<T>) {
        // Keys of a map are data (tag names, variables), kept exactly as written.
        if (value.type() != element_type::OBJECT)
            path.failExpected(Expected::Object);
        const simdjson::dom::object object = value.get_object().value_unsafe();
        T out;
        for (const simdjson::dom::key_value_pair entry : object) {
            const Step step(path, entry.key);
            out.insert(
                QString::fromUtf8(entry.key.data(), static_cast<qsizetype>(entry.key.size())),
                read<typename T::mapped_type>(entry.value, path));
        }
        return out;
    } else if constexpr (Decodable<T>) {
        return readObject<T>(value, path);
    } else {
        static_assert(Decodable<T>, "JSON::decode cannot decode this type");
    }
}

} // namespace detail

template <class T>
T decode(const QByteArray& json) {
    const simdjson::dom::element root = detail::parse(json);
    detail::Path path;
    return detail::read<T>(root, path);
}

} // namespace JSON
