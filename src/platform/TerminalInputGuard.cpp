#include "platform/TerminalInputGuard.h"

#include <QChar>

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char can = 0x18;
constexpr unsigned char sub = 0x1a;
constexpr unsigned char bel = 0x07;

constexpr bool introducesString(unsigned char c) noexcept {
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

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
        switch (m_state) {
        case State::ground:
            if (c >= 0x80) {
                decode(c);
                break;
            }
            if (m_continuations > 0) { // a character cut short: what libvterm shows is unknown
                m_continuations = 0;
                m_safe = false;
            }
            if (c == esc)
                m_state = State::escape;
            else if (c >= 0x20 && c < 0x7f)
                m_safe = true;
            break;
        case State::escape:
            escaped(c);
            break;
        case State::csi:
            // Anything but a final byte, an abort or a new escape stays in the sequence, as in
            // the emulator (controls inside it are carried out).
            if (c == 'b' && !m_safe) {
                byte = static_cast<char>(can);
                m_state = State::ground;
            } else if ((c >= 0x40 && c <= 0x7e) || c == can || c == sub) {
                m_state = State::ground;
            } else if (c == esc) {
                m_state = State::escape;
            }
            break;
        case State::string:
            if (c == bel || c == can || c == sub)
                m_state = State::ground;
            else if (c == esc)
                m_state = State::stringEscape;
            break;
        case State::stringEscape:
            if (c == '\\')
                m_state = State::ground;
            else if (introducesString(c))
                m_state = State::string;
            else
                escaped(c);
            break;
        }
    }
}

void TerminalInputGuard::escaped(unsigned char c) noexcept {
    if (c == '[') {
        m_state = State::csi;
    } else if (introducesString(c)) {
        m_state = State::string;
    } else if (c == can || c == sub || (c >= 0x30 && c < 0x7f)) {
        m_state = State::ground; // a final byte, or an abort
    } else if (c >= 0x7f) {
        m_state = State::ground; // not a sequence the emulator knows: what follows is unknown
        m_safe = false;
    } else {
        m_state = State::escape; // another ESC, an intermediate or a control inside
    }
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
