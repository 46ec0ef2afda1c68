#pragma once

#include "terminal/TerminalCell.h"

#include <QColor>
#include <QFont>
#include <QPalette>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

// Paints rows of cells on a fixed grid: the font and its cell metrics, the default colours, the
// text in runs of one style and the cursor.
class TerminalRenderer {
public:
    struct Cursor {
        int column = 0;
        int shape = 0; // a VTERM_PROP_CURSORSHAPE_* value
        bool focused = false;
        bool lit = true; // the blink phase that shows it
    };
    struct Row {
        const std::vector<TerminalCell>& cells;
        QPoint topLeft;
        std::function<bool(int column)> selected;
        // Found by a search, apart from the current match, which is the selection.
        std::function<bool(int column)> matched;
        // Columns of the link under the pointer, underlined.
        std::optional<std::pair<int, int>> link;
        std::optional<Cursor> cursor;
        bool reverse = false;     // the reverse-screen mode
        bool blinkHidden = false; // the phase in which blinking text (SGR 5) is not shown
    };

    TerminalRenderer();

    // The system's fixed font at 13 px.
    [[nodiscard]] static QFont defaultFont();

    void setFont(const QFont& font);
    [[nodiscard]] const QFont& font() const noexcept { return m_font; }
    [[nodiscard]] int cellWidth() const noexcept { return m_cellWidth; }
    [[nodiscard]] int cellHeight() const noexcept { return m_cellHeight; }

    void setColours(QColor background, QColor foreground) noexcept;
    [[nodiscard]] QColor background() const noexcept { return m_background; }
    [[nodiscard]] QColor foreground() const noexcept { return m_foreground; }
    // What the screen is filled with before rows are painted.
    [[nodiscard]] QColor base(bool reverse) const noexcept {
        return reverse ? m_foreground : m_background;
    }

    // True when the row holds blinking text.
    bool paintRow(QPainter& painter, const Row& row, const QPalette& palette) const;
    // Text an input method is composing, over the cells from topLeft on, underlined as input
    // methods show it, and cut at right.
    void paintPreedit(QPainter& painter, QPoint topLeft, const QString& text, int right) const;

private:
    [[nodiscard]] const QFont& fontFor(std::uint8_t flags) const noexcept;
    // How far text set alone in the font for flags advances; single characters are measured
    // once, as shaping each on every frame is what placing glyphs one by one costs most.
    [[nodiscard]] qreal advanceOf(const QString& text, std::uint8_t flags) const;

    QFont m_font, m_boldFont, m_italicFont, m_boldItalicFont;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    QColor m_background;
    QColor m_foreground;
    // Advances by code point and bold/italic, for the font set now.
    mutable std::unordered_map<std::uint32_t, qreal> m_advances;
};
