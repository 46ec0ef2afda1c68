#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <vterm.h>

// Lines that scrolled off the top of the emulator's screen, newest last, in a fixed-size ring.
// Cells are kept compactly (a code point per cell plus runs of style) so a full ring of wide
// lines stays a few megabytes.
class TerminalScrollback {
public:
    // Colours as 0xRRGGBB, or defaultColour for the terminal's default foreground/background.
    static constexpr std::uint32_t defaultColour = 0x01000000;
    // The right half of a wide character.
    static constexpr char32_t continuation = 0xFFFFFFFF;

    enum Flag : std::uint8_t {
        bold = 1,
        italic = 2,
        underline = 4,
        reverse = 8,
        strike = 16,
        blink = 32,
        concealed = 64, // SGR 8, kept in the font attribute: never shown nor copied
    };
    struct Style {
        std::uint8_t flags = 0;
        std::uint32_t foreground = defaultColour;
        std::uint32_t background = defaultColour;
        friend bool operator==(const Style&, const Style&) = default;
    };
    struct Line {
        std::u32string cells; // first code point of each cell; trailing blanks dropped
        std::vector<std::pair<std::uint16_t, Style>> runs; // style from that column on
        std::vector<std::pair<std::uint16_t, std::u32string>> combining; // marks after a cell
        bool wrapped = false; // the screen wrapped it: it goes on in the next line
        [[nodiscard]] Style styleAt(int column) const noexcept;
        [[nodiscard]] std::u32string textAt(int column) const;
    };

    explicit TerminalScrollback(int capacity = 10000);

    // Cells as libvterm hands them to sb_pushline; colours already converted to RGB.
    void push(const VTermScreenCell* cells, int columns, bool wrapped = false);
    // Fills cells with the newest line and removes it; false when empty.
    bool pop(VTermScreenCell* cells, int columns, bool* wrapped = nullptr);
    void setWrapped(int index, bool wrapped);
    void clear() noexcept;

    [[nodiscard]] int size() const noexcept { return m_count; }
    [[nodiscard]] int capacity() const noexcept { return m_capacity; }
    // 0 is the oldest line kept.
    [[nodiscard]] const Line& line(int index) const;

    static Style styleOf(const VTermScreenCell& cell) noexcept;
    static std::uint32_t colourOf(const VTermColor& colour, bool foreground) noexcept;

private:
    std::vector<Line> m_lines;
    int m_capacity;
    int m_head = 0; // oldest line once the ring is full
    int m_count = 0;
};
