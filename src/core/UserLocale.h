#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <unicode/locid.h>

#include <optional>

// The locale each kind of text is formatted in, chosen as POSIX programs choose it: LC_ALL wins,
// then the category's own variable, then LANG. A user may read messages in English and still
// want amounts, numbers and dates the way their country writes them.
namespace UserLocale {

enum class Category { numeric, monetary, time, collation };

// The POSIX locale name that governs the category, empty when none is set.
[[nodiscard]] QByteArray posixName(Category category);

// The ICU locale of a POSIX name: "de_DE.UTF-8" and "de_DE@euro" give de_DE, "sr_RS@latin" gives
// sr_Latn_RS. None for "", "C" and "POSIX", which name no language.
[[nodiscard]] std::optional<icu::Locale> fromPosix(QByteArrayView name);

// The locale for the category: the environment's, else ICU's default.
[[nodiscard]] icu::Locale forCategory(Category category);

} // namespace UserLocale
