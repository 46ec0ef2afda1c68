#pragma once

#include <cstdint>
#include <span>

// Follows the byte stream the way libvterm 0.1.4's parser does and defuses two of its faults
// before the bytes reach it:
// - a repeat (REP, CSI Ps b) prints the last glyph again and steps on by its width, so a glyph
//   of width 0 or -1 (a lone combining mark, a C1 control sent as UTF-8, or nothing printed
//   yet) makes it loop for ever;
// - a control sequence with more than 16 parameters writes past the parser's argument array
//   and crashes (an SGR that sets many attributes at once is enough).
class TerminalInputGuard {
public:
    // Rewrites bytes in place and keeps its place in the stream from call to call: the final
    // byte of a repeat that is not safe becomes CAN, which ends the sequence without effect,
    // and parameters past the 16th become NUL, which the parser skips.
    void filter(std::span<char> bytes) noexcept;

private:
    enum class State : std::uint8_t {
        ground,
        escape,
        csiLeader,
        csiArguments,
        csiIntermediates,
        string,
        stringEscape,
    };
    // One byte past the controls every state shares; true when it is printed text.
    bool step(char& byte) noexcept;
    void decode(unsigned char byte) noexcept;

    State m_state = State::ground;
    bool m_intermediates = false; // an escape sequence has intermediate bytes
    int m_argument = 0;           // index of the control sequence's current parameter
    bool m_dropping = false;      // past the last parameter the parser holds
    char32_t m_codePoint = 0;     // the UTF-8 sequence being read
    int m_continuations = 0;      // the bytes it still needs
    bool m_safe = false;          // the last printed glyph has a positive width
};
