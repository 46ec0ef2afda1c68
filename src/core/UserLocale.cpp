/*
 * Chooses the ICU locale for a formatting category from the environment. posixName returns the
 * first non-empty value of LC_ALL, the category's own variable and LANG. fromPosix turns that
 * POSIX name into an ICU locale, and forCategory falls back to ICU's default when either step
 * gives nothing.
 */
#include "core/UserLocale.h"

#include <QtGlobal>

#include <string>

namespace UserLocale {

namespace {

const char* variableOf(Category category) noexcept {
    switch (category) {
    case Category::numeric:
        return "LC_NUMERIC";
    case Category::monetary:
        return "LC_MONETARY";
    case Category::time:
        return "LC_TIME";
    case Category::collation:
        return "LC_COLLATE";
    }
    // Reached only for a value outside the enum, which then falls back to LANG.
    return "LANG";
}

} // namespace

QByteArray posixName(Category category) {
    for (const char* variable : {"LC_ALL", variableOf(category), "LANG"}) {
        // An empty variable counts as unset, as setlocale treats it.
        QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

std::optional<icu::Locale> fromPosix(QByteArrayView name) {
    // language[_territory][.codeset][@modifier]
    QByteArrayView modifier;
    // The modifier is cut first because it follows the codeset: "de_DE.UTF-8@euro" gives modifier
    // "euro" and then "de_DE".
    if (const qsizetype at = name.indexOf('@'); at >= 0) {
        modifier = name.sliced(at + 1);
        name = name.first(at);
    }
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name = name.first(dot);
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return std::nullopt;
    std::string id(name.data(), size_t(name.size()));
    // The only modifiers that name a script; "@euro" and the like only pick a codeset or currency
    // that the territory implies anyway.
    if (modifier == "latin" || modifier == "cyrillic") {
        const std::string script = modifier == "latin" ? "Latn" : "Cyrl";
        const auto underscore = id.find('_');
        // The script goes right after the language: "sr_RS" with latin gives "sr_Latn_RS", and a
        // bare "sr" gives "sr_Latn".
        id = underscore == std::string::npos
                 ? id + '_' + script
                 : id.substr(0, underscore) + '_' + script + id.substr(underscore);
    }
    icu::Locale locale(id.c_str());
    // A name that ICU flags as bogus, or that yields no language, is refused, so forCategory uses
    // the default.
    if (locale.isBogus() || std::string(locale.getLanguage()).empty())
        return std::nullopt;
    return locale;
}

icu::Locale forCategory(Category category) {
    if (auto locale = fromPosix(posixName(category)))
        return *locale;
    return icu::Locale::getDefault();
}

} // namespace UserLocale
