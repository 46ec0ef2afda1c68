/*
 * Paints box-drawing characters (U+2500 to U+257F) and block elements (from U+2580) as filled
 * rectangles sized from the cell, instead of as font glyphs. draw checks handles and sends code
 * points below U+2580 to drawLines. drawLines reads four arm weights from arms and fills one
 * rectangle per light or heavy arm and two per double arm. The other code points go to drawBlock,
 * which fills fractions of the cell. Every shape goes through fill, so each rectangle is one
 * fillRect in the given colour.
 */
#include "terminal/TerminalBoxDrawing.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The arms of U+2500 to U+257F, as four digits each: up, right, down, left; 0 none, 1 light,
// 2 heavy, 3 double. Dashed lines are drawn solid; the diagonals (U+2571 to U+2573) are left to
// the font.
constexpr std::string_view arms = "0101"
                                  "0202"
                                  "1010"
                                  "2020"
                                  "0101"
                                  "0202"
                                  "1010"
                                  "2020" // 2500
                                  "0101"
                                  "0202"
                                  "1010"
                                  "2020"
                                  "0110"
                                  "0210"
                                  "0120"
                                  "0220" // 2508
                                  "0011"
                                  "0012"
                                  "0021"
                                  "0022"
                                  "1100"
                                  "1200"
                                  "2100"
                                  "2200" // 2510
                                  "1001"
                                  "1002"
                                  "2001"
                                  "2002"
                                  "1110"
                                  "1210"
                                  "2110"
                                  "1120" // 2518
                                  "2120"
                                  "2210"
                                  "1220"
                                  "2220"
                                  "1011"
                                  "1012"
                                  "2011"
                                  "1021" // 2520
                                  "2021"
                                  "2012"
                                  "1022"
                                  "2022"
                                  "0111"
                                  "0112"
                                  "0211"
                                  "0212" // 2528
                                  "0121"
                                  "0122"
                                  "0221"
                                  "0222"
                                  "1101"
                                  "1102"
                                  "1201"
                                  "1202" // 2530
                                  "2101"
                                  "2102"
                                  "2201"
                                  "2202"
                                  "1111"
                                  "1112"
                                  "1211"
                                  "1212" // 2538
                                  "2111"
                                  "1121"
                                  "2121"
                                  "2112"
                                  "2211"
                                  "1122"
                                  "1221"
                                  "2212" // 2540
                                  "1222"
                                  "2122"
                                  "2221"
                                  "2222"
                                  "0101"
                                  "0202"
                                  "1010"
                                  "2020" // 2548
                                  "0303"
                                  "3030"
                                  "0310"
                                  "0130"
                                  "0330"
                                  "0013"
                                  "0031"
                                  "0033" // 2550
                                  "1300"
                                  "3100"
                                  "3300"
                                  "1003"
                                  "3001"
                                  "3003"
                                  "1310"
                                  "3130" // 2558
                                  "3330"
                                  "1013"
                                  "3031"
                                  "3033"
                                  "0313"
                                  "0131"
                                  "0333"
                                  "1303" // 2560
                                  "3101"
                                  "3303"
                                  "1313"
                                  "3131"
                                  "3333"
                                  "0110"
                                  "0011"
                                  "1001" // 2568
                                  "1100"
                                  "0000"
                                  "0000"
                                  "0000"
                                  "0001"
                                  "1000"
                                  "0100"
                                  "0010" // 2570
                                  "0002"
                                  "2000"
                                  "0200"
                                  "0020"
                                  "0201"
                                  "1020"
                                  "0102"
                                  "2010"; // 2578

// Every arm, line and block ends up here as an axis-aligned fill with no pen.
void fill(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.fillRect(rect, colour);
}

void drawLines(QPainter& painter, char32_t c, const QRect& cell, const QColor& colour) {
    // Each code point has four characters, and c - 0x2500 is its entry number. Example: U+250C is
    // entry 12, "0110", which means a light arm right and down: the top-left corner.
    const std::string_view code = arms.substr(static_cast<size_t>(c - 0x2500) * 4, 4);
    // Example: a cell 8 pixels wide gives light 1, heavy 2 and gap max(2, 2) = 2. A cell 20 pixels
    // wide gives light qRound(2.5) = 3, heavy 6 and gap max(4, 4) = 4.
    const qreal light = std::max(1, qRound(cell.width() / 8.0));
    const qreal heavy = light * 2;
    const qreal gap = std::max(light + 1, qRound(cell.width() / 5.0) * 1.0);
    // cx and cy are the left and top of a light stroke centred in the cell, rounded to whole
    // pixels. Example: width 8 with light 1 gives cx = left + qRound(3.5) = left + 4.
    const qreal cx = cell.left() + qRound(cell.width() / 2.0 - light / 2);
    const qreal cy = cell.top() + qRound(cell.height() / 2.0 - light / 2);
    const qreal right = cell.left() + cell.width();
    const qreal bottom = cell.top() + cell.height();
    // An arm from the centre to an edge; a double one as two lines gap apart, reaching back
    // past the centre so corners close.
    const auto arm = [&](int direction, char weight) {
        // The digit '0' means there is no arm in that direction.
        if (weight == '0') {
            return;
        }
        const qreal thickness = weight == '2' ? heavy : light;
        // A heavy stroke is widened equally on both sides of where the light stroke would be, so
        // light and heavy arms share a centre line. Example: light 3 and heavy 6 give offset 1.5,
        // and both strokes are centred at cx + 1.5.
        const qreal offset = weight == '2' ? (heavy - light) / 2 : 0;
        // Directions follow the order of the table's digits: 0 up, 1 right, 2 down, 3 left.
        const bool vertical = direction == 0 || direction == 2;
        const auto line = [&](qreal shift, qreal back) {
            if (vertical) {
                const qreal x = cx - offset + shift;
                if (direction == 0) {
                    // An up arm runs from the top edge to the far side of the centre stroke (cy +
                    // light), plus back, so it covers the crossing.
                    fill(painter, QRectF(x, cell.top(), thickness, cy + light + back - cell.top()),
                         colour);
                } else {
                    // A down arm starts at the top of the centre stroke, moved up by offset and
                    // back, and runs to the bottom edge.
                    fill(painter,
                         QRectF(x, cy - offset - back, thickness, bottom - cy + offset + back),
                         colour);
                }
            } else {
                const qreal y = cy - offset + shift;
                // A left arm ends past the centre, as an up arm does, and a right arm starts at
                // the centre, as a down arm does. A straight horizontal line drawn as both arms
                // therefore covers the full width and overlaps at the centre.
                if (direction == 3) {
                    fill(painter,
                         QRectF(cell.left(), y, cx + light + back - cell.left(), thickness),
                         colour);
                } else {
                    fill(painter,
                         QRectF(cx - offset - back, y, right - cx + offset + back, thickness),
                         colour);
                }
            }
        };
        // A double arm is two light strokes, gap/2 on either side of the light line. Each reaches
        // gap/2 back past the centre so the lines of a double corner join. Example: gap 2 shifts
        // them by -1 and +1.
        if (weight == '3') {
            line(-gap / 2, gap / 2);
            line(gap / 2, gap / 2);
        } else {
            // Light arms reach back by 0 and heavy arms by offset, so the wider stroke still
            // covers the centre.
            line(0, offset);
        }
    };
    // Arms are drawn one at a time, so mixed weights such as "1210" simply overlap at the centre
    // with no special join.
    for (int direction = 0; direction < 4; ++direction) {
        arm(direction, code[static_cast<size_t>(direction)]);
    }
}

void drawBlock(QPainter& painter, char32_t c, const QRect& cell, const QColor& colour) {
    // Each block is given as fractions of the cell, which part scales to pixels.
    const qreal x = cell.left();
    const qreal y = cell.top();
    const qreal w = cell.width();
    const qreal h = cell.height();
    const auto part = [&](qreal left, qreal top, qreal width, qreal height) {
        fill(painter, QRectF(x + left * w, y + top * h, width * w, height * h), colour);
    };
    if (c == 0x2580) {
        // The upper half.
        part(0, 0, 1, 0.5);
    } else if (c >= 0x2581 && c <= 0x2588) { // lower eighths, up to the full block
        // Example: U+2584 gives 4/8, so part(0, 0.5, 1, 0.5) fills the lower half. U+2588 gives
        // 8/8, the full cell.
        const qreal eighths = static_cast<qreal>(c - 0x2580) / 8;
        part(0, 1 - eighths, 1, eighths);
    } else if (c >= 0x2589 && c <= 0x258f) { // left eighths, seven down to one
        // The width falls as c rises: U+2589 is 7/8 of the cell and U+258F is 1/8, both from the
        // left edge.
        part(0, 0, static_cast<qreal>(0x2590 - c) / 8, 1);
    } else if (c == 0x2590) {
        // The right half.
        part(0.5, 0, 0.5, 1);
    } else if (c >= 0x2591 && c <= 0x2593) { // shades, as the colour at a quarter to three
        QColor shade = colour;
        // The alpha is (c - 0x2590) / 4: U+2591 gives 0.25, U+2592 gives 0.5 and U+2593 gives
        // 0.75, over the whole cell. It is blended over whatever was painted beneath.
        shade.setAlphaF(static_cast<float>(c - 0x2590) / 4);
        fill(painter, QRectF(cell), shade);
    } else if (c == 0x2594) {
        // The upper eighth of the cell.
        part(0, 0, 1, 0.125);
    } else if (c == 0x2595) {
        // The right eighth of the cell.
        part(0.875, 0, 0.125, 1);
    } else {
        // Quadrants U+2596 to U+259F: upper left, upper right, lower left, lower right.
        static constexpr std::array<std::uint8_t, 10> quadrants{
            0b0010, 0b0001, 0b1000, 0b1011, 0b1001, 0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
        // The index is c - 0x2596. The tests below read 0b1000 as upper left, 0b0100 as upper
        // right, 0b0010 as lower left and 0b0001 as lower right. Example: U+2596 holds 0b0010 and
        // fills only the lower-left quarter; U+259B holds 0b1110 and fills every quarter but the
        // lower right.
        const std::uint8_t bits = quadrants[static_cast<size_t>(c - 0x2596)];
        if (bits & 0b1000)
            part(0, 0, 0.5, 0.5);
        if (bits & 0b0100)
            part(0.5, 0, 0.5, 0.5);
        if (bits & 0b0010)
            part(0, 0.5, 0.5, 0.5);
        if (bits & 0b0001)
            part(0.5, 0.5, 0.5, 0.5);
    }
}

} // namespace

namespace TerminalBoxDrawing {

bool draw(QPainter& painter, char32_t c, const QRect& cell, const QColor& colour) {
    // handles decides which code points are painted here. For any other code point, nothing is
    // painted and false is returned.
    if (!handles(c)) {
        return false;
    }
    // U+2580 is the first block element, so everything below it uses the line table.
    if (c < 0x2580) {
        drawLines(painter, c, cell, colour);
    } else {
        drawBlock(painter, c, cell, colour);
    }
    return true;
}

} // namespace TerminalBoxDrawing
