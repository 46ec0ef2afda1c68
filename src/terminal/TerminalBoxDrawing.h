#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// Box-drawing characters (U+2500 to U+257F, but the diagonals) and block elements (U+2580 to
// U+259F), drawn as shapes filling their cell, so lines and blocks join across cells whatever
// the font has, or lacks, for them.
namespace TerminalBoxDrawing {

[[nodiscard]] constexpr bool handles(char32_t c) noexcept {
    return (c >= 0x2500 && c <= 0x2570) || (c >= 0x2574 && c <= 0x259f);
}

// Draws c over cell in colour; false, drawing nothing, for a character it does not handle.
bool draw(QPainter& painter, char32_t c, const QRect& cell, const QColor& colour);

} // namespace TerminalBoxDrawing
