#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

// Stands between the remote side and libvterm 0.1.4, following the stream the way its parser
// does, and keeps four of its faults from being reached:
// - a repeat (REP, CSI Ps b) prints the last glyph again and steps on by its width, so a glyph
//   of width 0 or -1 (a lone combining mark, or nothing printed yet) makes it loop for ever;
// - a control sequence with more than 16 parameters writes past the parser's argument array
//   and crashes (an SGR that sets many attributes at once is enough);
// - a C1 control sent as UTF-8 is printed with width -1, which puts the cursor left of the
//   screen, where erasing or inserting writes through a null pointer. Its decoders also keep a
//   cut-off character across controls and reads, so one can complete it much later;
// - a few combining marks count two columns each in the glyph they join, which can then be
//   wider than the screen, and writing it crashes.
// It also mends two of its differences from xterm: ESC 8 restores the character sets ESC 7
// saved, and the cursor goes to the first column after inserting or deleting lines.
// It also stands in for sequences libvterm 0.1.4 ignores or gets wrong: the alternate screen of
// mode 47 (followed by the same switch as mode 1047); erasing the saved lines (ED 3); concealed
// text (SGR 8), which it has no attribute for; and the cursor position report, which it gives
// from the top of the screen even in origin mode. It reports these to its caller, with the line
// breaks and cursor jumps the caller uses to tell lines the screen wrapped from lines the program
// ended.
class TerminalInputGuard {
public:
    // A place in the filtered output that matters to the caller.
    struct Mark {
        enum class Kind : std::uint8_t {
            eraseSavedLines, // ED 3 ends here
            lineBreak,       // LF, VT or FF is the byte here
            jump,            // a sequence that may move the cursor to another row ends here
            conceal,         // text from here on is concealed (SGR 8)
            reveal,          // and from here on it is not
            cursorReport,    // answer CSI 6n here (libvterm does not see it)
            decCursorReport, // answer CSI ? 6 n here
            // libvterm 0.1.4 keeps one saved cursor for both screens; the caller keeps one for
            // each, and needs to know when they are saved and restored.
            cursorSaved,      // ESC 7 or mode 1048 set ends here
            cursorRestored,   // ESC 8 or mode 1048 reset
            alternateEntered, // mode 1049 set: the main screen's cursor saved, then the switch
            alternateLeft,    // mode 1049 reset: the switch, then the cursor restored
        };
        Kind kind;
        qsizetype at;
        // For cursor reports, saves and restores: the first row of the scrolling region the report
        // counts from, as the program set it (1-based, 0 when the report counts from the top of the
        // screen), and the last one (0 for the bottom of the screen).
        int top = 0;
        int bottom = 0;
    };

    // Appends to out what libvterm may read of bytes, keeping its place in the stream from call
    // to call. Text leaves as whole, well-formed UTF-8: a character cut at the end of bytes waits
    // for the next call, malformed or cut-off ones become U+FFFD, C1 controls are dropped, and the
    // marks counted too wide are dropped or given their spacing forms. In sequences, the final byte
    // of a repeat that is not safe becomes CAN, which ends it without effect, and parameters past
    // the 16th become NUL, which the parser skips.
    // Marks, in order, are added to marks when given.
    void filter(QByteArrayView bytes, QByteArray& out, std::vector<Mark>* marks = nullptr);
    // Mode 1007, which libvterm 0.1.4 ignores: the wheel on the alternate screen sends arrow
    // keys. On until the program turns it off, as in most terminals.
    [[nodiscard]] bool alternateScroll() const noexcept { return m_alternateScroll; }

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
    // What a sequence that just ended asks of the guard itself.
    enum class Request : std::uint8_t {
        none,
        eraseSavedLines,
        alternateScreen,
        mainScreen,
        jump,
        saveCursor,        // DECSC, or mode 1048 set
        restoreCursor,     // DECRC, with the character sets saved by DECSC
        restoreCursorMode, // mode 1048 reset
        enterAlternate,    // mode 1049 set
        leaveAlternate,    // mode 1049 reset
        insertDeleteLines, // IL or DL, after which the cursor is in the first column
        conceal,
        reveal,
        cursorReport,
        decCursorReport,
    };
    // What a complete control sequence changes in the guard's own state, and asks of it.
    Request controlSequence(unsigned char final) noexcept;
    // SGR: whether it conceals, reveals, or leaves that as it was.
    [[nodiscard]] Request rendition() noexcept;
    // One byte past the controls every state shares, outside text.
    Request step(char& byte) noexcept;
    [[nodiscard]] Request finalRequest(unsigned char c) const noexcept;
    void text(unsigned char byte, QByteArray& out);
    void cutCharacter(QByteArray& out);

    State m_state = State::ground;
    bool m_intermediates = false; // an escape sequence has intermediate bytes
    int m_argument = 0;           // index of the control sequence's current parameter
    bool m_dropping = false;      // past the last parameter the parser holds
    char m_leader = 0;            // the control sequence's private leader, if any
    int m_firstArgument = 0;      // its first parameter, as far as it matters here
    // Its parameters as far as they matter here (capped), and which are subparameters (after a
    // colon), which never mean anything on their own.
    std::array<int, 16> m_arguments{};
    std::array<bool, 16> m_subArgument{};
    bool m_moreModes = false; // a DEC private mode sequence set several: send the rest
    bool m_origin = false;    // origin mode (DECOM)
    int m_regionTop = 0;      // the scrolling region as DECSTBM last set it, 0 for a default
    int m_regionBottom = 0;
    bool m_concealed = false;
    bool m_savedConcealed = false;
    std::array<char, 4> m_character{}; // the UTF-8 character being read
    int m_length = 0;                  // its bytes so far
    int m_needed = 0;                  // the bytes it has in all
    char32_t m_codePoint = 0;
    bool m_safe = false; // the last printed glyph has a positive width
    bool m_alternateScroll = true;
    char m_intermediate = 0;                  // an escape sequence's first intermediate byte
    std::array<char, 2> m_charsets{'B', 'B'}; // final bytes of the G0 and G1 designations
    std::array<char, 2> m_savedCharsets{'B', 'B'};
};
