#include "platform/TerminalInputGuard.h"

#include <QChar>

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1a;
constexpr unsigned char bel = 0x07;
constexpr unsigned char del = 0x7f;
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

void TerminalInputGuard::filter(std::span<char> bytes) noexcept {
    for (char& byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        bool text = false;
        if (c == 0x00 || c == del) {
            // skipped wherever they come
        } else if (c == can || c == sub) {
            m_state = State::ground;
        } else if (c == esc) {
            m_intermediates = false;
            m_state = m_state == State::string ? State::stringEscape : State::escape;
        } else if (c < 0x20 && !(c == bel && m_state == State::string)) {
            // other controls are carried out where they stand, inside a sequence too
        } else {
            text = step(byte);
        }
        if (!text && m_continuations > 0) { // a character cut short: what libvterm shows is unknown
            m_continuations = 0;
            m_safe = false;
        }
    }
}

bool TerminalInputGuard::step(char& byte) noexcept {
    const auto c = static_cast<unsigned char>(byte);
    switch (m_state) {
    case State::stringEscape:
        if (c == '\\') {
            m_state = State::ground;
            return false;
        }
        m_state = State::escape;
        [[fallthrough]];
    case State::escape:
        if (c == 'P' || c == ']') { // a device control or operating system string
            m_state = State::string;
        } else if (c == '[') { // with or without intermediates, as the parser reads it
            m_state = State::csiLeader;
        } else if (c >= 0x20 && c <= 0x2f) {
            m_intermediates = true;
        } else if ((!m_intermediates && c >= 0x40 && c < 0x60) || (c >= 0x30 && c < 0x7f)) {
            m_state = State::ground; // a C1 control or a complete escape sequence
        }
        // anything else leaves the parser waiting in the escape
        return false;
    case State::csiLeader:
        if (c >= 0x3c && c <= 0x3f)
            return false;
        m_state = State::csiArguments;
        m_argument = 0;
        m_dropping = false;
        [[fallthrough]];
    case State::csiArguments:
        if (c >= '0' && c <= '9') {
            if (m_dropping)
                byte = 0;
            return false;
        }
        if (c == ';' || c == ':') {
            if (m_dropping || m_argument == maxArguments - 1) {
                byte = 0;
                m_dropping = true;
            } else {
                ++m_argument;
            }
            return false;
        }
        m_state = State::csiIntermediates;
        [[fallthrough]];
    case State::csiIntermediates:
        if (c >= 0x20 && c <= 0x2f)
            return false;
        // A final byte, or one that makes the sequence invalid: either way it ends here.
        if (c == 'b' && !m_safe)
            byte = static_cast<char>(can);
        m_state = State::ground;
        return false;
    case State::string:
        if (c == bel)
            m_state = State::ground;
        return false;
    case State::ground:
        break;
    }
    // Printed text: C1 controls arrive as UTF-8 and print too.
    if (c >= 0x80) {
        decode(c);
    } else {
        m_continuations = 0;
        m_safe = true;
    }
    return true;
}

void TerminalInputGuard::decode(unsigned char c) noexcept {
    if (c < 0xc0) {
        if (m_continuations == 0) { // a stray continuation byte
            m_safe = false;
            return;
        }
        m_codePoint = (m_codePoint << 6) | (c & 0x3f);
        if (--m_continuations == 0)
            m_safe = !hasNoWidth(m_codePoint);
        return;
    }
    // Read as loosely as libvterm might: overlong forms and five- and six-byte sequences too.
    m_continuations = c < 0xe0 ? 1 : c < 0xf0 ? 2 : c < 0xf8 ? 3 : c < 0xfc ? 4 : c < 0xfe ? 5 : 0;
    m_codePoint = c & (0x7fu >> (m_continuations + 1));
    m_safe = false;
}
