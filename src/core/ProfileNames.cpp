/*
 * Turns free text into profile names, proposes a unique name from account and role parts, and
 * checks names typed by hand. safe folds text to lower-case ASCII letters, digits and separators,
 * and cut shortens the result without leaving a separator at either end. propose builds on safe
 * and compares candidates through key, so names differing only in case count as taken. isValid is
 * a separate, looser check that also allows upper case, "+" and "@", since it judges names as
 * typed rather than names this code made.
 */
#include "core/ProfileNames.h"

#include <QChar>

namespace ProfileNames {

namespace {

constexpr bool isSafeAscii(char16_t c) noexcept {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
           c == u'-';
}

constexpr bool isSeparator(QChar c) noexcept {
    return c == u'-' || c == u'.' || c == u'_';
}

QString trimmedSeparators(QString name) {
    while (!name.isEmpty() && isSeparator(name.back()))
        name.chop(1);
    while (!name.isEmpty() && isSeparator(name.front()))
        name.remove(0, 1);
    return name;
}

// Trimming after the cut keeps a cut from ending on a separator, so the result may be shorter than
// length.
QString cut(QString name, qsizetype length) {
    if (name.size() > length)
        name.truncate(length);
    return trimmedSeparators(std::move(name));
}

} // namespace

QString safe(QStringView text) {
    // Compatibility decomposition splits "é" into "e" and its accent, "ﬁ" into "fi".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString name;
    name.reserve(decomposed.size());
    // A run of dropped characters becomes a hyphen only when a kept character follows, so leading
    // and trailing blanks leave nothing. No hyphen is added after a separator already there: "a.
    // b" gives "a.b".
    bool hyphenPending = false;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing ||
            c.category() == QChar::Mark_SpacingCombining)
            continue;
        // Lowering works on one UTF-16 unit at a time; anything still outside ASCII afterwards
        // counts as dropped.
        const char16_t lower = c.toLower().unicode();
        if (isSafeAscii(lower)) {
            if (hyphenPending && !name.isEmpty() && !isSeparator(name.back()))
                name += u'-';
            hyphenPending = false;
            name += QChar(lower);
        } else {
            hyphenPending = true;
        }
    }
    return cut(std::move(name), maximumLength);
}

QString key(QStringView name) {
    return name.toString().toCaseFolded();
}

QString propose(QStringView accountName, QStringView accountId, QStringView role,
                const QSet<QString>& taken) {
    QString account = safe(accountName);
    if (account.isEmpty())
        account = safe(accountId);
    QString roleName = safe(role);
    QString base = account.isEmpty()    ? roleName
                   : roleName.isEmpty() ? account
                                        : account + u'-' + roleName;
    // Both parts empty, for example a name and role made only of symbols, falls back to this fixed
    // name.
    if (base.isEmpty())
        base = QStringLiteral("profile");
    base = cut(base, maximumLength);
    if (!taken.contains(key(base)))
        return base;
    // The number always fits within maximumLength: a 64-character base is cut to 62 for "-2" and
    // to 61 for "-10". The loop ends because taken is finite.
    for (int number = 2;; ++number) {
        const QString suffix = u'-' + QString::number(number);
        const QString candidate = cut(base, maximumLength - suffix.size()) + suffix;
        if (!taken.contains(key(candidate)))
            return candidate;
    }
}

bool isValid(QStringView name) {
    if (name.isEmpty() || name.size() > maximumLength)
        return false;
    const auto allowed = [](QChar c, bool first) {
        const char16_t u = c.unicode();
        const bool alnum =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        return alnum || (!first && (u == u'.' || u == u'_' || u == u'-' || u == u'+' || u == u'@'));
    };
    for (qsizetype i = 0; i < name.size(); ++i)
        if (!allowed(name[i], i == 0))
            return false;
    return true;
}

} // namespace ProfileNames
