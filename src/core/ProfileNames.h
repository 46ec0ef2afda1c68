#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// Profile names this app proposes and accepts for the profiles it adds to the aws tool's config.
namespace ProfileNames {

// Longer names are cut; the tool takes any length, but a menu does not.
inline constexpr qsizetype maximumLength = 64;

// text as a profile name: lower case, blanks and anything else outside a-z, 0-9, ".", "_" and
// "-" turned into single hyphens, accents dropped ("Café Prod" gives "cafe-prod"). Empty when
// nothing of text survives.
[[nodiscard]] QString safe(QStringView text);

// "<account name>-<role>" made safe, or "<account id>-<role>" when the account name gives
// nothing, made unique against taken (compared without regard to case) with "-2", "-3", ...
[[nodiscard]] QString propose(QStringView accountName, QStringView accountId, QStringView role,
                              const QSet<QString>& taken);

// The key a name is compared by in taken sets: two names that differ only in case would confuse
// anyone choosing between them in a menu.
[[nodiscard]] QString key(QStringView name);

// Whether a name the user typed can go into a section header as it stands: letters, digits,
// ".", "_", "-", "+", "@", starting with a letter or digit, at most maximumLength characters.
[[nodiscard]] bool isValid(QStringView name);

} // namespace ProfileNames
