#include "terminal/TerminalLinks.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace TerminalLinks {

namespace {

// Characters no URL holds unescaped, which end one in running text.
bool endsUrl(QChar c) noexcept {
    return c.isSpace() || c.unicode() < 0x20 || c == u'"' || c == u'<' || c == u'>' || c == u'`' ||
           c == u'\'' || c == u'{' || c == u'}' || c == u'|' || c == u'\\' || c == u'^';
}

qsizetype count(QStringView text, QChar c) {
    return text.count(c);
}

} // namespace

std::optional<QString> urlAt(QStringView line, qsizetype index) {
    if (index < 0 || index >= line.size()) {
        return std::nullopt;
    }
    static const QRegularExpression scheme(u"https?://"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    // The last scheme that starts at or before index.
    qsizetype start = -1;
    for (auto it = scheme.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > index) {
            break;
        }
        start = match.capturedStart();
    }
    if (start < 0) {
        return std::nullopt;
    }
    qsizetype end = start;
    while (end < line.size() && !endsUrl(line[end])) {
        ++end;
    }
    // Trailing sentence punctuation and unbalanced closing brackets belong to the text around.
    while (end > start) {
        const QChar last = line[end - 1];
        const QStringView url = line.sliced(start, end - start);
        if (last == u'.' || last == u',' || last == u';' || last == u':' || last == u'!' ||
            last == u'?' || (last == u')' && count(url, u')') > count(url, u'(')) ||
            (last == u']' && count(url, u']') > count(url, u'['))) {
            --end;
        } else {
            break;
        }
    }
    const QStringView url = line.sliced(start, end - start);
    // A scheme alone is no link, and the character must be inside what remains.
    if (index >= end || url.size() <= url.indexOf(u"://"_s) + 3) {
        return std::nullopt;
    }
    return url.toString();
}

} // namespace TerminalLinks
