#pragma once

#include "terminal/TerminalCell.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The selected span of text, from where the press was (anchor) to where the pointer is (extent),
// in positions that stay with the text while it scrolls.
class TerminalSelection {
public:
    enum class Mode { cell, word, line };
    using LineCells = std::function<std::vector<TerminalCell>(qint64 line)>;
    using LineWrapped = std::function<bool(qint64 line)>;

    [[nodiscard]] bool isActive() const noexcept { return m_active; }
    [[nodiscard]] Mode mode() const noexcept { return m_mode; }
    [[nodiscard]] TerminalPosition anchor() const noexcept { return m_anchor; }
    [[nodiscard]] std::pair<TerminalPosition, TerminalPosition> ordered() const noexcept;
    [[nodiscard]] bool contains(TerminalPosition position) const noexcept;

    void clear() noexcept { m_active = false; }
    // A press: nothing selected yet, a drag from here selects cells.
    void begin(TerminalPosition position) noexcept;
    // The word around position in cells (that line), or the one cell when it is not in a word.
    void selectWord(TerminalPosition position, const std::vector<TerminalCell>& cells);
    void selectLine(TerminalPosition position, int columns) noexcept;
    // Moves the extent; whole lines in line mode.
    void extendTo(TerminalPosition position, int columns) noexcept;
    // Everything from first to last, both included.
    void selectRange(TerminalPosition first, TerminalPosition last) noexcept {
        m_mode = Mode::cell;
        m_anchor = first;
        m_extent = last;
        m_active = true;
    }
    // Moves the extent of an active selection (a shift-click).
    void setExtent(TerminalPosition position) noexcept { m_extent = position; }

    // The text, lines joined by newlines and trailing blanks trimmed; a line the screen wrapped
    // goes on without a break.
    [[nodiscard]] QString text(const LineCells& lineCells, const LineWrapped& wrapped,
                               int columns) const;

private:
    bool m_active = false;
    Mode m_mode = Mode::cell;
    TerminalPosition m_anchor, m_extent;
};
