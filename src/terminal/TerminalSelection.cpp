/*
 * Tracks a selection between an anchor and an extent, in cell, word or line mode, and turns it
 * into text. begin() sets both ends without activating it; extendTo() activates it once the extent
 * leaves the anchor, while selectWord() and selectLine() activate it at once. text() walks from
 * the earlier end to the later one through caller-given callbacks for a line's cells and its wrap
 * mark, joining wrapped lines without a line break.
 */
#include "terminal/TerminalSelection.h"

using namespace Qt::StringLiterals;

namespace {

// A word character is any non-space first character outside the quote, bracket and separator set;
// an empty cell text never is one.
bool isWordCharacter(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar c = text.front();
    if (c.isSpace()) {
        return false;
    }
    static constexpr QStringView delimiters = u"'\"()[]{}<>|;,`";
    return !delimiters.contains(c);
}

} // namespace

// Orders by position so that callers need not know which way the drag went.
std::pair<TerminalPosition, TerminalPosition> TerminalSelection::ordered() const noexcept {
    return m_anchor < m_extent ? std::pair{m_anchor, m_extent} : std::pair{m_extent, m_anchor};
}

bool TerminalSelection::contains(TerminalPosition position) const noexcept {
    if (!m_active) {
        return false;
    }
    const auto [start, end] = ordered();
    // Both ends are inclusive.
    return start <= position && position <= end;
}

void TerminalSelection::begin(TerminalPosition position) noexcept {
    m_mode = Mode::cell;
    m_active = false;
    m_anchor = m_extent = position;
}

void TerminalSelection::selectWord(TerminalPosition position,
                                   const std::vector<TerminalCell>& cells) {
    // Right halves of wide characters count as word cells, so a word of wide characters is not
    // split.
    const auto wordAt = [&cells](int column) {
        return column >= 0 && column < static_cast<int>(cells.size()) &&
               (cells[static_cast<size_t>(column)].continuation ||
                isWordCharacter(cells[static_cast<size_t>(column)].text));
    };
    int start = position.column;
    int end = position.column;
    // On a non-word cell the selection is just that cell.
    if (wordAt(position.column)) {
        while (wordAt(start - 1)) {
            --start;
        }
        while (wordAt(end + 1)) {
            ++end;
        }
    }
    m_mode = Mode::word;
    m_anchor = {position.line, start};
    m_extent = {position.line, end};
    m_active = true;
}

void TerminalSelection::selectLine(TerminalPosition position, int columns) noexcept {
    m_mode = Mode::line;
    m_anchor = {position.line, 0};
    m_extent = {position.line, columns - 1};
    m_active = true;
}

void TerminalSelection::extendTo(TerminalPosition position, int columns) noexcept {
    if (m_mode == Mode::line) {
        // Line mode snaps the extent to column 0 when the position is before the anchor and to the
        // last column otherwise; with anchor (5,0), moving to (3,7) gives extent (3,0).
        m_extent = {position.line, position < m_anchor ? 0 : columns - 1};
    } else {
        m_extent = position;
    }
    // A press with no movement stays inactive, so a plain click selects nothing.
    if (position != m_anchor) {
        m_active = true;
    }
}

QString TerminalSelection::text(const LineCells& lineCells, const LineWrapped& wrapped,
                                int columns) const {
    if (!m_active) {
        return {};
    }
    const auto [start, end] = ordered();
    QString result;
    for (qint64 line = start.line; line <= end.line; ++line) {
        const std::vector<TerminalCell> cells = lineCells(line);
        // Only the first and last lines are cut at the selection's columns; lines between are
        // taken whole.
        int first = line == start.line ? start.column : 0;
        const int last = line == end.line ? end.column : columns - 1;
        // Begun on the right half of a wide character: the character is taken whole.
        while (first > 0 && first < static_cast<int>(cells.size()) &&
               cells[static_cast<size_t>(first)].continuation) {
            --first;
        }
        // Blanks at the end of a wrapped line are the text's own spaces, but for cells never
        // written (a wide character that did not fit).
        const bool goesOn = line < end.line && wrapped(line);
        int written = last;
        while (goesOn && written >= first && written < static_cast<int>(cells.size()) &&
               cells[static_cast<size_t>(written)].text.isEmpty() &&
               !cells[static_cast<size_t>(written)].continuation) {
            --written;
        }
        QString text;
        for (int column = first; column <= written && column < static_cast<int>(cells.size());
             ++column) {
            const TerminalCell& cell = cells[static_cast<size_t>(column)];
            if (!cell.continuation) {
                // Unwritten cells inside the range become spaces; right halves are skipped because
                // their character came with the left half.
                text += cell.text.isEmpty() ? u" "_s : cell.text;
            }
        }
        // Trailing spaces are dropped only where a line really ends, so text split by wrapping
        // keeps its own spaces.
        if (!goesOn) {
            while (text.endsWith(u' ')) {
                text.chop(1);
            }
        }
        result += text;
        // A line break goes only between lines that wrapping did not join, and never after the
        // last line.
        if (line < end.line && !goesOn) {
            result += u'\n';
        }
    }
    return result;
}
