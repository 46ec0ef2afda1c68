#include "terminal/TerminalFind.h"

#include "terminal/TerminalScreen.h"

#include <QStringMatcher>

#include <algorithm>

std::vector<TerminalFind::Match> TerminalFind::find(const TerminalScreen& screen, QStringView text,
                                                    Qt::CaseSensitivity sensitivity) {
    std::vector<Match> matches;
    if (text.isEmpty()) {
        return matches;
    }
    // One logical line at a time, with where each of its rows starts in the text; the cell of a
    // match is worked out only for the matches.
    QString joined;
    struct Row {
        qsizetype start;
        qint64 line;
    };
    std::vector<Row> rows;
    const auto positionOf = [&](qsizetype unit) {
        const auto row = std::prev(std::upper_bound(
            rows.begin(), rows.end(), unit, [](qsizetype u, const Row& r) { return u < r.start; }));
        return TerminalPosition{row->line, screen.columnOfUnit(row->line, unit - row->start)};
    };
    // Folding both sides once is much faster than a search that ignores case.
    const bool folded = sensitivity == Qt::CaseInsensitive;
    const QStringMatcher matcher(folded ? text.toString().toCaseFolded() : text.toString(),
                                 Qt::CaseSensitive);
    const qint64 last = screen.totalPushed() + screen.rows() - 1;
    qint64 line = screen.firstKeptLine();
    while (line <= last) {
        joined.resize(0);
        rows.clear();
        for (;;) {
            rows.push_back({joined.size(), line});
            screen.appendLineText(line, joined, folded);
            if (line == last || !screen.lineWrapped(line)) {
                break;
            }
            ++line;
        }
        ++line;
        for (qsizetype at = matcher.indexIn(joined); at >= 0;
             at = matcher.indexIn(joined, at + text.size())) {
            matches.push_back({positionOf(at), positionOf(at + text.size() - 1)});
        }
    }
    return matches;
}
