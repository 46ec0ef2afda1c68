/*
 * Paints one terminal row with a QPainter in three passes: background runs, then text, then the
 * link underline and the cursor. setFont fixes the cell size and pads every glyph's advance to
 * exactly one cell, so ASCII text of one style goes out in a single drawText. Glyphs beyond ASCII
 * and wide glyphs are drawn one at a time and centred, using advances cached by advanceOf.
 * PainterState keeps paintRow from setting the same font or pen again. paintRow returns whether
 * the row holds blinking text.
 */
#include "terminal/TerminalRenderer.h"

#include "terminal/TerminalBoxDrawing.h"
#include "terminal/TerminalColours.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <vterm.h>

using namespace Qt::StringLiterals;

namespace {

// Size in pixels of the default fixed-pitch font.
constexpr int pixelSize = 13;
// Cap on the advance cache; once it is reached, the whole cache is cleared rather than trimmed.
constexpr size_t maxAdvances = 4096;

// The painter's font and pen change only when they differ from what it has, which for the
// fonts is told by identity: they are the renderer's own four.
class PainterState {
public:
    // Holds a reference to the painter and only caches what it last set, so it must not outlive
    // that painter.
    explicit PainterState(QPainter& painter) noexcept : m_painter(painter) {}
    void use(const QFont& font, const QColor& colour) {
        // Fonts are compared by address, so an equal copy of one of the renderer's fonts would
        // still count as a change; the null start makes the first call always set the font.
        if (&font != m_font) {
            m_painter.setFont(font);
            m_font = &font;
        }
        // The flag makes the first call set the pen even when the colour equals the
        // default-constructed QColor.
        if (!m_penSet || colour != m_pen) {
            m_painter.setPen(colour);
            m_pen = colour;
            m_penSet = true;
        }
    }
    // Something else set the pen or font.
    void forget() noexcept {
        // Called after box drawing, which may leave another pen or font on the painter, so the
        // next use sets both again.
        m_font = nullptr;
        m_penSet = false;
    }

private:
    QPainter& m_painter;
    const QFont* m_font = nullptr;
    QColor m_pen;
    bool m_penSet = false;
};

} // namespace

TerminalRenderer::TerminalRenderer()
    : m_background(TerminalColours::dark().background)
    , m_foreground(TerminalColours::dark().foreground) {
    // Metrics and the style variants must exist before anything is painted.
    setFont(defaultFont());
}

QFont TerminalRenderer::defaultFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

void TerminalRenderer::setFont(const QFont& font) {
    m_font = font;
    m_font.setKerning(false);
    m_font.setStyleHint(QFont::TypeWriter);
    const QFontMetricsF metrics(m_font);
    const qreal advance = metrics.horizontalAdvance(u'M');
    // With an advance of 7.8, the cell is 8 pixels wide and the letter spacing below adds 0.2; the
    // floor of 1 keeps the later divisions and multiplications by the cell width meaningful for a
    // degenerate font.
    m_cellWidth = std::max(1, qRound(advance));
    // Letter spacing makes every advance exactly one cell, so runs of text can be drawn whole.
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - advance);
    // Rounded up so the glyphs of one row fit within its height.
    m_cellHeight = std::max(1, qCeil(metrics.height()));
    m_ascent = qRound(metrics.ascent());
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    m_italicFont = m_font;
    m_italicFont.setItalic(true);
    m_boldItalicFont = m_boldFont;
    m_boldItalicFont.setItalic(true);
    // Cached advances belong to the old font and would misplace glyphs.
    m_advances.clear();
}

void TerminalRenderer::setColours(QColor background, QColor foreground) noexcept {
    m_background = background;
    m_foreground = foreground;
}

qreal TerminalRenderer::advanceOf(const QString& text, std::uint8_t flags) const {
    // Code points need at most 21 bits, and the bold and italic bits are shifted above bit 24, so
    // no key is shared by two characters or two styles.
    const std::uint8_t variant = flags & (TerminalScrollback::bold | TerminalScrollback::italic);
    // Only one code point, either a single UTF-16 unit or a surrogate pair, is cached; text with
    // combining marks is measured on each call.
    const bool single = text.size() == 1 || (text.size() == 2 && text[0].isHighSurrogate());
    if (!single) {
        return QFontMetricsF(fontFor(flags)).horizontalAdvance(text);
    }
    const char32_t c =
        text.size() == 1 ? text[0].unicode() : QChar::surrogateToUcs4(text[0], text[1]);
    const std::uint32_t key = static_cast<std::uint32_t>(c) | (std::uint32_t{variant} << 24);
    if (const auto found = m_advances.find(key); found != m_advances.end()) {
        return found->second;
    }
    if (m_advances.size() >= maxAdvances) {
        m_advances.clear();
    }
    const qreal advance = QFontMetricsF(fontFor(flags)).horizontalAdvance(text);
    m_advances.emplace(key, advance);
    return advance;
}

const QFont& TerminalRenderer::fontFor(std::uint8_t flags) const noexcept {
    const bool bold = flags & TerminalScrollback::bold;
    const bool italic = flags & TerminalScrollback::italic;
    return bold ? (italic ? m_boldItalicFont : m_boldFont) : (italic ? m_italicFont : m_font);
}

bool TerminalRenderer::paintRow(QPainter& painter, const Row& row, const QPalette& palette) const {
    const std::vector<TerminalCell>& cells = row.cells;
    const int columnCount = static_cast<int>(cells.size());
    const int left = row.topLeft.x();
    const int top = row.topLeft.y();
    // A reverse-video row swaps the default colours, and every cell's resolved colours start from
    // these.
    const QColor defaultForeground = row.reverse ? m_background : m_foreground;
    const QColor defaultBackground = row.reverse ? m_foreground : m_background;

    // Other matches in a paler form of the selection's colour, so the current one stands out.
    const QColor highlight = palette.color(QPalette::Highlight);
    // Weights the highlight at 2/5 and the background at 3/5: a highlight red of 255 over a
    // background red of 0 gives 102.
    const auto blend = [](int a, int b) { return (a * 2 + b * 3) / 5; };
    const QColor matchColour(blend(highlight.red(), defaultBackground.red()),
                             blend(highlight.green(), defaultBackground.green()),
                             blend(highlight.blue(), defaultBackground.blue()));

    struct Resolved {
        QColor foreground, background;
    };
    const auto resolve = [&](const TerminalCell& cell, int column) {
        Resolved colours{TerminalColours::toColour(cell.style.foreground, defaultForeground),
                         TerminalColours::toColour(cell.style.background, defaultBackground)};
        if (cell.style.flags & TerminalScrollback::reverse) {
            std::swap(colours.foreground, colours.background);
        }
        // The selection overrides both colours, while a match changes only the background.
        if (row.selected && row.selected(column)) {
            colours = {palette.color(QPalette::HighlightedText),
                       palette.color(QPalette::Highlight)};
        } else if (row.matched && row.matched(column)) {
            colours.background = matchColour;
        }
        return colours;
    };

    // Backgrounds in runs of one colour.
    int runStart = 0;
    QColor runColour;
    // Running one column past the end, with an invalid colour, closes the last run; runs of the
    // default background are never filled.
    for (int column = 0; column <= columnCount; ++column) {
        QColor colour;
        if (column < columnCount) {
            colour = resolve(cells[static_cast<size_t>(column)], column).background;
        }
        if (column == columnCount || colour != runColour) {
            if (column > runStart && runColour != defaultBackground) {
                painter.fillRect(left + runStart * m_cellWidth, top,
                                 (column - runStart) * m_cellWidth, m_cellHeight, runColour);
            }
            runStart = column;
            runColour = colour;
        }
    }

    // Text in runs of one style; wide characters on their own, centred over their two cells.
    const int baseline = top + m_ascent;
    QString run;
    int textStart = 0;
    std::uint8_t runFlags = 0;
    QColor runForeground;
    PainterState state(painter);
    // Draws the pending text, then the underline and strike line from textStart to end. Both lines
    // are drawn even when run is empty, so they also cover glyphs that were drawn on their own
    // just before.
    const auto flush = [&](int end) {
        if (!run.isEmpty()) {
            state.use(fontFor(runFlags), runForeground);
            painter.drawText(QPointF(left + textStart * m_cellWidth, baseline), run);
            run.clear();
        }
        const int x = left + textStart * m_cellWidth;
        const int width = (end - textStart) * m_cellWidth;
        if (width > 0 && (runFlags & TerminalScrollback::underline)) {
            painter.fillRect(x, baseline + 1, width, 1, runForeground);
        }
        if (width > 0 && (runFlags & TerminalScrollback::strike)) {
            painter.fillRect(x, top + m_cellHeight / 2, width, 1, runForeground);
        }
    };
    bool blinking = false;
    for (int column = 0; column < columnCount; ++column) {
        const TerminalCell& cell = cells[static_cast<size_t>(column)];
        // The cell after a wide glyph is covered by that glyph.
        if (cell.continuation) {
            continue;
        }
        const Resolved colours = resolve(cell, column);
        const std::uint8_t flags = cell.style.flags;
        if (flags & (TerminalScrollback::blink | TerminalScrollback::concealed)) {
            blinking |= (flags & TerminalScrollback::blink) != 0;
            // Concealed text, and blinking text in its hidden phase, leave only the background.
            if ((flags & TerminalScrollback::concealed) || row.blinkHidden) {
                flush(column);
                // Skips every cell of a hidden glyph, and clears the flags so no underline or
                // strike line crosses it.
                textStart = column + std::max(1, cell.width);
                runFlags = 0;
                column += std::max(1, cell.width) - 1;
                continue;
            }
        }
        // A width 2 glyph with an advance of 14 in 8-pixel cells starts (16 - 14) / 2 = 1 pixel
        // into its first cell.
        if (cell.width > 1) {
            flush(column);
            textStart = column;
            runFlags = flags;
            runForeground = colours.foreground;
            // Centred over its cells, measured once rather than laid out in a box each time.
            state.use(fontFor(flags), colours.foreground);
            const qreal advance = advanceOf(cell.text, flags);
            painter.drawText(
                QPointF(left + column * m_cellWidth + (m_cellWidth * cell.width - advance) / 2,
                        baseline),
                cell.text);
            // Drawn at once, so only its underline or strike line is left to flush.
            flush(column + cell.width);
            textStart = column + cell.width;
            continue;
        }
        // The cell's first code point, with 0 for an empty cell, so an empty cell stays in the
        // ASCII path.
        const char32_t first = cell.text.isEmpty() ? 0
                               : cell.text.size() > 1 && cell.text[0].isHighSurrogate()
                                   ? QChar::surrogateToUcs4(cell.text[0], cell.text[1])
                                   : cell.text[0].unicode();
        // Only ASCII joins runs, because the padded advance makes exactly one cell only for glyphs
        // of the main font.
        if (first >= 0x80) {
            // Beyond ASCII each glyph goes at its own cell, wherever the font it comes from
            // (fallback symbols, powerline glyphs) would advance; lines and blocks are drawn.
            flush(column);
            textStart = column;
            runFlags = flags;
            runForeground = colours.foreground;
            const QRect box(left + column * m_cellWidth, top, m_cellWidth, m_cellHeight);
            // A true result means the glyph was drawn as shapes, and the text is not drawn.
            if (TerminalBoxDrawing::draw(painter, first, box, colours.foreground)) {
                state.forget();
            } else {
                state.use(fontFor(flags), colours.foreground);
                const qreal advance = advanceOf(cell.text, flags);
                painter.drawText(QPointF(box.left() + (m_cellWidth - advance) / 2, baseline),
                                 cell.text);
            }
            // Flushing to the next column adds this cell's underline or strike line.
            flush(column + 1);
            textStart = column + 1;
            continue;
        }
        if (flags != runFlags || colours.foreground != runForeground) {
            flush(column);
            textStart = column;
            runFlags = flags;
            runForeground = colours.foreground;
        }
        // An empty cell adds a space, so the glyphs after it in the run keep their columns.
        run += cell.text.isEmpty() ? u" "_s : cell.text;
    }
    flush(columnCount);

    if (row.link) {
        // The link's column range is clamped to the cells the row has.
        const int last = std::min(row.link->second, columnCount - 1);
        for (int column = std::max(0, row.link->first); column <= last; ++column) {
            painter.fillRect(left + column * m_cellWidth, baseline + 1, m_cellWidth, 1,
                             resolve(cells[static_cast<size_t>(column)], column).foreground);
        }
    }

    // The cursor: a block that blinks while focused, hollow while not. A glyph of negative
    // width can leave it left of the grid, where there is nothing to draw.
    if (!row.cursor || row.cursor->column < 0 || row.cursor->column >= columnCount) {
        return blinking;
    }
    const Cursor& cursor = *row.cursor;
    const TerminalCell& cell = cells[static_cast<size_t>(cursor.column)];
    // Widened to two cells when the cursor sits on a wide glyph.
    const QRect box(left + cursor.column * m_cellWidth, top, m_cellWidth * std::max(1, cell.width),
                    m_cellHeight);
    const QColor colour = resolve(cell, cursor.column).foreground;
    // Shrinking the rectangle by one pixel keeps the outline inside the cell.
    if (!cursor.focused) {
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    } else if (cursor.lit) {
        if (cursor.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE) {
            painter.fillRect(box.left(), box.bottom() - 1, box.width(), 2, colour);
        } else if (cursor.shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT) {
            painter.fillRect(box.left(), box.top(), 2, box.height(), colour);
        } else {
            // A block cursor fills the cell, and the glyph is drawn again in the cell's background
            // colour so it stays readable, unless it is concealed.
            painter.fillRect(box, colour);
            // The font and pen are set directly here, not through PainterState, and nothing is
            // painted after them.
            painter.setFont(fontFor(cell.style.flags));
            if (!(cell.style.flags & TerminalScrollback::concealed)) {
                painter.setPen(resolve(cell, cursor.column).background);
                painter.drawText(box, Qt::AlignCenter, cell.text);
            }
        }
    }
    return blinking;
}

void TerminalRenderer::paintPreedit(QPainter& painter, QPoint topLeft, const QString& text,
                                    int right) const {
    QFont font = m_font;
    font.setUnderline(true);
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // Whole cells, so it covers what is under it.
    const int width =
        std::min((advance + m_cellWidth - 1) / m_cellWidth * m_cellWidth, right - topLeft.x());
    if (width <= 0) {
        return;
    }
    const QRect area(topLeft, QSize(width, m_cellHeight));
    // Saved and restored because the clip, font and pen are changed here.
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, m_background);
    painter.setFont(font);
    painter.setPen(m_foreground);
    painter.drawText(QPoint(topLeft.x(), topLeft.y() + m_ascent), text);
    painter.restore();
}
