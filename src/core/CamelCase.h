#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

// The decoder's key rule: the leading capitals of key lower-cased, keeping the last one of a
// longer run as the start of the next word ("DBInstances" -> "dbInstances").
[[nodiscard]] QString camelCase(const QString& key);

// For a key of ASCII characters only: how many leading characters camelCase lower-cases. The
// decoder matches keys with this, without building the camel-cased text.
[[nodiscard]] std::size_t camelCaseAsciiPrefix(std::string_view key) noexcept;
