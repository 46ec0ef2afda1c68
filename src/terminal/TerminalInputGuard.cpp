#include "terminal/TerminalInputGuard.h"

#include <QChar>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1a;
constexpr unsigned char bel = 0x07;
constexpr unsigned char del = 0x7f;
// U+FFFD, for what is not a whole character.
constexpr char replacement[] = "\xef\xbf\xbd";
// The parameters libvterm holds for one control sequence.
constexpr int maxArguments = 16;

// Width 0 or -1 in libvterm: controls, combining marks, format characters and the Hangul
// medial vowels. Marks are read broadly, so one from a newer Unicode counts too.
bool hasNoWidth(char32_t c) noexcept {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x1160 && c <= 0x11ff) || c == 0x200b)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace

void TerminalInputGuard::filter(QByteArrayView bytes, QByteArray& out, std::vector<Mark>* marks) {
    out.reserve(out.size() + bytes.size() + 3);
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        // Everything the parser passes to its text decoders.
        if (m_state == State::ground && c >= 0x20 && c != del) {
            if (c < 0x80 && m_needed == 0) { // plain ASCII goes on in one piece
                qsizetype end = at + 1;
                while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7f)
                    ++end;
                out.append(bytes.sliced(at, end - at));
                m_safe = true;
                at = end - 1;
            } else {
                text(c, out);
            }
            continue;
        }
        char byte = bytes[at];
        cutCharacter(out);
        if (c == 0x00 || c == del) {
            // skipped wherever they come
        } else if (c == can || c == sub) {
            m_state = State::ground;
        } else if (c == esc) {
            m_intermediates = false;
            m_state = m_state == State::string ? State::stringEscape : State::escape;
        } else if (c < 0x20 && !(c == bel && m_state == State::string)) {
            // other controls are carried out where they stand, inside a sequence too
            if (marks && (c == '\n' || c == '\v' || c == '\f') && m_state != State::string &&
                m_state != State::stringEscape)
                marks->push_back({Mark::Kind::lineBreak, out.size()});
        } else {
            Request request = step(byte);
            out.append(byte);
            if (request == Request::alternateScreen) {
                out.append("\x1b[?1047h");
            } else if (request == Request::mainScreen) {
                out.append("\x1b[?1047l");
            } else if (request == Request::restoreCursor) {
                // libvterm 0.1.4 restores the cursor without the character sets saved with it,
                // so line drawing chosen before ESC 7 would print letters after ESC 8.
                m_charsets = m_savedCharsets;
                const char designations[] = {'\x1b', '(', m_charsets[0],
                                             '\x1b', ')', m_charsets[1]};
                out.append(designations, sizeof designations);
            } else if (request == Request::insertDeleteLines) {
                out.append('\r'); // the cursor goes to the first column, as in xterm
            }
            if (std::exchange(m_moreModes, false)) {
                for (int i = 1; i <= m_argument; ++i) {
                    if (m_subArgument[static_cast<size_t>(i)])
                        continue;
                    const int mode = m_arguments[static_cast<size_t>(i)];
                    out.append("\x1b[?");
                    out.append(QByteArray::number(mode == 47 ? 1047 : mode));
                    out.append(byte);
                }
                if (request == Request::none)
                    request = Request::jump;
            }
            if (!marks || request == Request::none)
                continue;
            switch (request) {
            case Request::eraseSavedLines:
                marks->push_back({Mark::Kind::eraseSavedLines, out.size()});
                break;
            case Request::conceal:
            case Request::reveal:
                marks->push_back(
                    {request == Request::conceal ? Mark::Kind::conceal : Mark::Kind::reveal,
                     out.size()});
                break;
            case Request::cursorReport:
            case Request::decCursorReport:
            case Request::saveCursor:
            case Request::restoreCursor:
            case Request::restoreCursorMode:
            case Request::enterAlternate:
            case Request::leaveAlternate: {
                const Mark::Kind kind =
                    request == Request::cursorReport      ? Mark::Kind::cursorReport
                    : request == Request::decCursorReport ? Mark::Kind::decCursorReport
                    : request == Request::saveCursor      ? Mark::Kind::cursorSaved
                    : request == Request::enterAlternate  ? Mark::Kind::alternateEntered
                    : request == Request::leaveAlternate  ? Mark::Kind::alternateLeft
                                                          : Mark::Kind::cursorRestored;
                marks->push_back({kind, out.size(), m_origin ? std::max(1, m_regionTop) : 0,
                                  m_origin ? m_regionBottom : 0});
                break;
            }
            default:
                marks->push_back({Mark::Kind::jump, out.size()});
                break;
            }
            continue;
        }
        out.append(byte);
    }
}

// A character that something other than its own continuation bytes interrupted.
void TerminalInputGuard::cutCharacter(QByteArray& out) {
    if (m_needed == 0)
        return;
    out.append(replacement, 3);
    m_length = m_needed = 0;
    m_safe = true;
}

void TerminalInputGuard::text(unsigned char c, QByteArray& out) {
    if (m_needed > 0) {
        // The second byte of some lead bytes is narrower, which rules out overlong forms,
        // surrogates and code points past U+10FFFF.
        const auto lead = static_cast<unsigned char>(m_character[0]);
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (m_length == 1) {
            low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
        }
        if (c < low || c > high) {
            cutCharacter(out); // and c starts afresh
        } else {
            m_character[static_cast<size_t>(m_length++)] = static_cast<char>(c);
            m_codePoint = (m_codePoint << 6) | (c & 0x3fu);
            if (m_length < m_needed)
                return;
            m_needed = 0;
            // A C1 control has no glyph here, and libvterm would print it with width -1.
            if (m_codePoint >= 0x80 && m_codePoint < 0xa0)
                return;
            // libvterm counts these combining marks two columns wide and adds them to the
            // glyph they join, which can grow wider than the screen and then crashes it. The
            // kana voiced sound marks become their spacing forms; the tone marks are dropped.
            if (m_codePoint >= 0x302a && m_codePoint <= 0x302f)
                return;
            if (m_codePoint == 0x3099 || m_codePoint == 0x309a) {
                m_character[2] = static_cast<char>(m_character[2] + 2); // U+309B, U+309C
                m_codePoint += 2;
            }
            out.append(m_character.data(), m_length);
            m_safe = !hasNoWidth(m_codePoint);
            return;
        }
    }
    if (c < 0x80) {
        out.append(static_cast<char>(c));
        m_safe = true;
        return;
    }
    m_needed = c >= 0xc2 && c <= 0xdf   ? 2
               : c >= 0xe0 && c <= 0xef ? 3
               : c >= 0xf0 && c <= 0xf4 ? 4
                                        : 0;
    if (m_needed == 0) { // a stray continuation byte, or one that never starts a character
        out.append(replacement, 3);
        m_safe = true;
        return;
    }
    m_character[0] = static_cast<char>(c);
    m_length = 1;
    m_codePoint = c & (0x7fu >> m_needed);
}

TerminalInputGuard::Request TerminalInputGuard::step(char& byte) noexcept {
    const auto c = static_cast<unsigned char>(byte);
    switch (m_state) {
    case State::stringEscape:
        if (c == '\\') {
            m_state = State::ground;
            return Request::none;
        }
        m_state = State::escape;
        [[fallthrough]];
    case State::escape:
        if (c == 'P' || c == ']') { // a device control or operating system string
            m_state = State::string;
        } else if (c == '[') { // with or without intermediates, as the parser reads it
            m_state = State::csiLeader;
            m_leader = 0;
        } else if (c >= 0x20 && c <= 0x2f) {
            if (!m_intermediates)
                m_intermediate = static_cast<char>(c);
            m_intermediates = true;
        } else if ((!m_intermediates && c >= 0x40 && c < 0x60) || (c >= 0x30 && c < 0x7f)) {
            m_state = State::ground; // a C1 control or a complete escape sequence
            if (m_intermediates) {
                // Character sets for G0 and G1, which DECSC and DECRC keep here; the line
                // sizes and DECALN change rows.
                if (m_intermediate == '(' || m_intermediate == ')')
                    m_charsets[m_intermediate == '(' ? 0 : 1] = static_cast<char>(c);
                return m_intermediate == '#' ? Request::jump : Request::none;
            }
            if (c == '7') {
                m_savedCharsets = m_charsets;
                m_savedConcealed = m_concealed;
                return Request::saveCursor;
            } else if (c == '8') {
                // The pen comes back with the cursor, and with it whether text is concealed.
                m_concealed = m_savedConcealed;
                return Request::restoreCursor;
            } else if (c == 'c') {
                m_charsets = m_savedCharsets = {'B', 'B'};
                m_concealed = m_savedConcealed = false;
                m_origin = false;
                m_regionTop = m_regionBottom = 0;
            }
            // Keypad modes stay on the row; the rest (IND, NEL, RI, RIS...) may not.
            if (c != '=' && c != '>')
                return Request::jump;
        }
        // anything else leaves the parser waiting in the escape
        return Request::none;
    case State::csiLeader:
        if (c >= 0x3c && c <= 0x3f) {
            m_leader = static_cast<char>(c);
            return Request::none;
        }
        m_state = State::csiArguments;
        m_argument = 0;
        m_firstArgument = 0;
        m_arguments.fill(0);
        m_subArgument.fill(false);
        m_dropping = false;
        m_intermediates = false;
        [[fallthrough]];
    case State::csiArguments:
        if (c >= '0' && c <= '9') {
            if (m_dropping) {
                byte = 0;
            } else {
                int& argument = m_arguments[static_cast<size_t>(m_argument)];
                if (argument < 10000)
                    argument = argument * 10 + (c - '0');
                if (m_argument == 0)
                    m_firstArgument = argument;
            }
            return Request::none;
        }
        if (c == ';' || c == ':') {
            if (m_dropping || m_argument == maxArguments - 1) {
                byte = 0;
                m_dropping = true;
            } else {
                ++m_argument;
                m_subArgument[static_cast<size_t>(m_argument)] = c == ':';
            }
            return Request::none;
        }
        m_state = State::csiIntermediates;
        [[fallthrough]];
    case State::csiIntermediates:
        if (c >= 0x20 && c <= 0x2f) {
            m_intermediates = true;
            return Request::none;
        }
        // A final byte, or one that makes the sequence invalid: either way it ends here.
        if (c == 'b' && !m_safe)
            byte = static_cast<char>(can);
        m_state = State::ground;
        if (!m_intermediates && m_leader == '?' && m_firstArgument == 1007 &&
            (c == 'h' || c == 'l'))
            m_alternateScroll = c == 'h';
        if (const Request request = controlSequence(c); request != Request::none) {
            // libvterm answers cursor reports itself, wrongly in origin mode: CAN ends the
            // sequence without effect, and the caller answers.
            if (request == Request::cursorReport || request == Request::decCursorReport)
                byte = static_cast<char>(can);
            return request;
        }
        return finalRequest(c);
    case State::string:
        if (c == bel)
            m_state = State::ground;
        return Request::none;
    case State::ground: // text never comes here
        break;
    }
    return Request::none;
}

TerminalInputGuard::Request TerminalInputGuard::controlSequence(unsigned char final) noexcept {
    const int count = m_argument + 1;
    if (m_intermediates)
        return Request::none;
    if (m_leader == '?' && (final == 'h' || final == 'l')) {
        for (int i = 0; i < count; ++i) {
            if (m_arguments[static_cast<size_t>(i)] == 6)
                m_origin = final == 'h';
        }
        // libvterm 0.1.4 sets only the first mode of several; the rest follow one by one.
        m_moreModes = count > 1;
        if (m_firstArgument == 1048)
            return final == 'h' ? Request::saveCursor : Request::restoreCursorMode;
        if (m_firstArgument == 1049)
            return final == 'h' ? Request::enterAlternate : Request::leaveAlternate;
        return Request::none;
    }
    if (final == 'n' && count == 1 && m_firstArgument == 6 && (m_leader == 0 || m_leader == '?'))
        return m_leader == 0 ? Request::cursorReport : Request::decCursorReport;
    if (m_leader != 0)
        return Request::none;
    if (final == 'r') {
        m_regionTop = m_arguments[0];
        m_regionBottom = count > 1 ? m_arguments[1] : 0;
        return Request::none;
    }
    if (final == 'm')
        return rendition();
    return Request::none;
}

TerminalInputGuard::Request TerminalInputGuard::rendition() noexcept {
    const bool before = m_concealed;
    bool fontChosen = false;
    const int count = m_argument + 1;
    for (int i = 0; i < count; ++i) {
        if (m_subArgument[static_cast<size_t>(i)])
            continue;
        const int value = m_arguments[static_cast<size_t>(i)];
        if (value == 0 || value == 28) {
            m_concealed = false;
        } else if (value == 8) {
            m_concealed = true;
        } else if (value >= 10 && value <= 19) {
            fontChosen = true;
        } else if ((value == 38 || value == 48 || value == 58) && i + 1 < count &&
                   !m_subArgument[static_cast<size_t>(i) + 1]) {
            // A colour's own parameters: an index after 5, red, green and blue after 2.
            const int form = m_arguments[static_cast<size_t>(i) + 1];
            i += form == 5 ? 2 : form == 2 ? 4 : 1;
        }
    }
    // libvterm keeps concealed text in the font attribute, which nothing else here uses: an SGR
    // 10 to 19 from the program is put back to what concealment asks.
    if (m_concealed != before || (fontChosen && m_concealed))
        return m_concealed ? Request::conceal : Request::reveal;
    if (fontChosen)
        return Request::reveal;
    return Request::none;
}

TerminalInputGuard::Request TerminalInputGuard::finalRequest(unsigned char c) const noexcept {
    if (m_intermediates)
        return Request::none;
    if (m_argument == 0 && m_leader == 0 && c == 'J' && m_firstArgument == 3)
        return Request::eraseSavedLines;
    if (m_argument == 0 && m_leader == '?' && m_firstArgument == 47 && (c == 'h' || c == 'l'))
        return c == 'h' ? Request::alternateScreen : Request::mainScreen;
    if (m_leader == 0 && (c == 'L' || c == 'M'))
        return Request::insertDeleteLines;
    if (m_leader == 0) {
        // What moves the cursor up or down, scrolls, or erases rows.
        static constexpr std::string_view moves = "ABEFHJLMSTdfr";
        return moves.find(static_cast<char>(c)) != std::string_view::npos ? Request::jump
                                                                          : Request::none;
    }
    // Private modes that switch screens, home the cursor (origin) or restore it.
    if (m_leader == '?' && (c == 'h' || c == 'l'))
        return m_firstArgument == 6 || m_firstArgument == 1047 || m_firstArgument == 1048 ||
                       m_firstArgument == 1049
                   ? Request::jump
                   : Request::none;
    return Request::none;
}
