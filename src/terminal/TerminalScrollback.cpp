/*
 * Keeps lines that leave the emulator's screen in a ring of compact Line records and rebuilds
 * libvterm cells from them when the screen takes lines back. push() drops trailing default blanks,
 * keeps the first code point of each cell, the combining marks after it and a style run wherever
 * the style changes. It then stores the line in the slot after the newest or, once full, over the
 * oldest, moving m_head on. pop() takes the newest line out again and expands it to the width
 * asked for, so push and pop meet at the new end while line() counts from the oldest.
 */
#include "terminal/TerminalScrollback.h"

#include <algorithm>

// Capacity is at least one, so the modulo in every slot computation never divides by zero; at most
// 1024 lines are reserved at once, and the vector grows toward capacity as lines arrive.
TerminalScrollback::TerminalScrollback(int capacity) : m_capacity(std::max(1, capacity)) {
    m_lines.reserve(static_cast<size_t>(std::min(m_capacity, 1024)));
}

std::uint32_t TerminalScrollback::colourOf(const VTermColor& colour, bool foreground) noexcept {
    // Default colours keep their own tag instead of RGB, so pop() can hand them back as default;
    // defaultColour lies above 0xFFFFFF and cannot equal any RGB value.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return defaultColour;
    }
    return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
           colour.rgb.blue;
}

TerminalScrollback::Style TerminalScrollback::styleOf(const VTermScreenCell& cell) noexcept {
    Style style;
    // Any non-zero font counts as concealed; pop() writes font 8 back for it.
    style.flags = static_cast<std::uint8_t>(
        (cell.attrs.bold ? bold : 0) | (cell.attrs.italic ? italic : 0) |
        (cell.attrs.underline ? underline : 0) | (cell.attrs.reverse ? reverse : 0) |
        (cell.attrs.strike ? strike : 0) | (cell.attrs.blink ? blink : 0) |
        (cell.attrs.font != 0 ? concealed : 0));
    style.foreground = colourOf(cell.fg, true);
    style.background = colourOf(cell.bg, false);
    return style;
}

TerminalScrollback::Style TerminalScrollback::Line::styleAt(int column) const noexcept {
    Style style;
    // Runs are in ascending column order, so the last run starting at or before the column wins,
    // and columns before the first run get the default Style; with runs (0,A) and (5,B), column 3
    // gives A and column 7 gives B.
    for (const auto& [start, runStyle] : runs) {
        if (start > column) {
            break;
        }
        style = runStyle;
    }
    return style;
}

std::u32string TerminalScrollback::Line::textAt(int column) const {
    if (column < 0 || column >= static_cast<int>(cells.size())) {
        return {};
    }
    std::u32string text;
    // Empty cells and right halves of wide characters yield no base character.
    if (cells[static_cast<size_t>(column)] != 0 &&
        cells[static_cast<size_t>(column)] != continuation) {
        text.push_back(cells[static_cast<size_t>(column)]);
    }
    for (const auto& [at, marks] : combining) {
        if (at == column) {
            text += marks;
        }
    }
    return text;
}

void TerminalScrollback::push(const VTermScreenCell* cells, int columns, bool wrapped) {
    // Trailing cells that are blank on the default background carry nothing.
    int used = columns;
    // With text in columns 0 to 9 and plain spaces after, used ends at 10; a blank on a coloured
    // background or in reverse stops the trim because it still shows.
    while (used > 0) {
        const VTermScreenCell& cell = cells[used - 1];
        const bool blank = cell.chars[0] == 0 || cell.chars[0] == U' ';
        if (!blank || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.attrs.reverse) {
            break;
        }
        --used;
    }

    Line line;
    line.cells.resize(static_cast<size_t>(used));
    for (int column = 0; column < used; ++column) {
        const VTermScreenCell& cell = cells[column];
        line.cells[static_cast<size_t>(column)] = cell.chars[0];
        // Marks are recorded only for cells with a base character and a second code point; chars[]
        // ends at the first zero.
        if (cell.chars[0] != 0 && cell.chars[0] != continuation && cell.chars[1] != 0) {
            std::u32string marks;
            for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                marks.push_back(cell.chars[i]);
            }
            line.combining.emplace_back(static_cast<std::uint16_t>(column), std::move(marks));
        }
        const Style style = styleOf(cell);
        // A run starts only where the style differs from the previous cell's, and no run is stored
        // while cells keep the default style, which styleAt() supplies when no run applies.
        if (line.runs.empty() ? style != Style{} : line.runs.back().second != style) {
            line.runs.emplace_back(static_cast<std::uint16_t>(column), style);
        }
    }

    line.runs.shrink_to_fit();
    line.wrapped = wrapped;

    // Not yet full: the line goes at m_head + m_count, reusing a slot left empty by pop() or else
    // growing the vector into it.
    if (m_count < m_capacity) {
        const size_t slot = static_cast<size_t>((m_head + m_count) % m_capacity);
        if (slot < m_lines.size()) {
            m_lines[slot] = std::move(line);
        } else {
            m_lines.push_back(std::move(line));
        }
        ++m_count;
    } else {
        // Full: the oldest line is overwritten and m_head moves to the next oldest; with capacity
        // 3 and head 0, a fourth push lands in slot 0 and head becomes 1.
        m_lines[static_cast<size_t>(m_head)] = std::move(line);
        m_head = (m_head + 1) % m_capacity;
    }
}

bool TerminalScrollback::pop(VTermScreenCell* cells, int columns, bool* wrapped) {
    if (m_count == 0) {
        return false;
    }
    // The newest line is the last of m_count lines after m_head, wrapped around capacity.
    const size_t slot = static_cast<size_t>((m_head + m_count - 1) % m_capacity);
    Line line = std::move(m_lines[slot]);
    // Leaves the slot holding a known empty Line after the move.
    m_lines[slot] = Line{};
    --m_count;
    if (wrapped) {
        *wrapped = line.wrapped;
    }

    // Every requested column is rewritten; columns past the stored cells come out blank in the
    // style of the last run.
    for (int column = 0; column < columns; ++column) {
        VTermScreenCell& cell = cells[column];
        cell = VTermScreenCell{};
        const Style style = line.styleAt(column);
        const std::u32string text = line.textAt(column);
        const bool isContinuation = column < static_cast<int>(line.cells.size()) &&
                                    line.cells[static_cast<size_t>(column)] == continuation;
        if (isContinuation) {
            cell.chars[0] = static_cast<uint32_t>(continuation);
        }
        // Width is not stored, so a wide character is recognised by a continuation in the next
        // stored cell.
        const bool wide = column + 1 < static_cast<int>(line.cells.size()) &&
                          line.cells[static_cast<size_t>(column) + 1] == continuation;
        // A wide character cut by a narrower screen is dropped: libvterm 0.1.4 crashes on one
        // in the last column.
        const bool cut = wide && column + 1 == columns;
        for (size_t i = 0; !cut && i < text.size() && i < VTERM_MAX_CHARS_PER_CELL; ++i) {
            cell.chars[i] = text[i];
        }
        cell.width = wide && !cut ? 2 : 1;
        cell.attrs.bold = (style.flags & bold) != 0;
        cell.attrs.italic = (style.flags & italic) != 0;
        cell.attrs.underline = (style.flags & underline) != 0 ? VTERM_UNDERLINE_SINGLE : 0;
        cell.attrs.reverse = (style.flags & reverse) != 0;
        cell.attrs.strike = (style.flags & strike) != 0;
        cell.attrs.blink = (style.flags & blink) != 0;
        cell.attrs.font = (style.flags & concealed) != 0 ? 8 : 0;
        const auto colour = [](std::uint32_t value, VTermColor& out, uint8_t defaultFlag) {
            vterm_color_rgb(&out, static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value));
            // defaultColour's low three bytes are zero, so such a colour is RGB black tagged as
            // default foreground or background.
            if (value == defaultColour) {
                out.type |= defaultFlag;
            }
        };
        colour(style.foreground, cell.fg, VTERM_COLOR_DEFAULT_FG);
        colour(style.background, cell.bg, VTERM_COLOR_DEFAULT_BG);
    }
    return true;
}

// With m_head back at 0, later pushes fill slots in order from the start.
void TerminalScrollback::clear() noexcept {
    m_lines.clear();
    m_head = 0;
    m_count = 0;
}

// index must be below size(); 0 is the oldest kept line, as in line().
void TerminalScrollback::setWrapped(int index, bool wrapped) {
    m_lines[static_cast<size_t>((m_head + index) % m_capacity)].wrapped = wrapped;
}

const TerminalScrollback::Line& TerminalScrollback::line(int index) const {
    return m_lines[static_cast<size_t>((m_head + index) % m_capacity)];
}
