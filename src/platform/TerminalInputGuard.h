#pragma once

#include <cstdint>
#include <span>

// libvterm 0.1.4 carries out a repeat (REP, CSI Ps b) by printing the last glyph again and
// stepping on by its width, so a glyph of width 0 or -1 (a lone combining mark, a C1 control
// sent as UTF-8, or nothing printed yet) makes it loop for ever. This follows the stream far
// enough to know the last printed code point and cancels a repeat that could meet that case.
class TerminalInputGuard {
public:
    // Rewrites bytes in place: the final byte of a repeat that is not safe becomes CAN, which
    // ends the sequence without effect. Keeps its place in the stream from call to call.
    void filter(std::span<char> bytes) noexcept;

private:
    enum class State : std::uint8_t { ground, escape, csi, string, stringEscape };
    void decode(unsigned char byte) noexcept;
    void escaped(unsigned char byte) noexcept;

    State m_state = State::ground;
    char32_t m_codePoint = 0; // the UTF-8 sequence being read
    int m_continuations = 0;  // the bytes it still needs
    bool m_safe = false;      // the last printed glyph has a positive width
};
