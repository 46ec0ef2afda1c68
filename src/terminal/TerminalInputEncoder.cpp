/*
 * Translates Qt key, text, mouse and wheel events into the bytes an xterm-style terminal sends,
 * keeping no state except the wheel remainder the caller holds between calls. key handles non-text
 * keys through three builders: cursorKey for SS3 or CSI letters, tildeKey for CSI n ~, and
 * controlKey for control bytes with an ESC in front for Alt. text, controlByte and pasteBytes
 * cover typed and pasted text, and pastedLines counts lines for a paste confirmation.
 */
#include "terminal/TerminalInputEncoder.h"

#include <QList>

#include <array>

using namespace Qt::StringLiterals;

namespace TerminalInputEncoder {

// Meta has no VTerm bit here and is dropped.
VTermModifier modifiers(Qt::KeyboardModifiers modifiers) noexcept {
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier) {
        mod |= VTERM_MOD_SHIFT;
    }
    if (modifiers & Qt::AltModifier) {
        mod |= VTERM_MOD_ALT;
    }
    if (modifiers & Qt::ControlModifier) {
        mod |= VTERM_MOD_CTRL;
    }
    return static_cast<VTermModifier>(mod);
}

bool isModifierKey(int key) noexcept {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

namespace {

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int modifierParameter(Qt::KeyboardModifiers modifiers) noexcept {
    // Example: Ctrl+Shift gives 1 + 1 + 4 = 6; no modifier gives 1, which the builders treat as
    // none.
    return 1 + ((modifiers & Qt::ShiftModifier) ? 1 : 0) + ((modifiers & Qt::AltModifier) ? 2 : 0) +
           ((modifiers & Qt::ControlModifier) ? 4 : 0);
}

// A cursor key (arrows, Home, End, F1-F4): SS3 or CSI by mode alone, CSI 1;m with modifiers.
QByteArray cursorKey(char final, int modifier, bool application) {
    // Example: Shift+Up gives ESC [1;2A in either mode; plain Up gives ESC O A in application mode
    // and ESC [A otherwise.
    if (modifier > 1) {
        return "\x1b[1;" + QByteArray::number(modifier) + final;
    }
    return (application ? QByteArray("\x1bO") : QByteArray("\x1b[")) + final;
}

// An editing or function key: CSI n ~, CSI n;m ~ with modifiers.
QByteArray tildeKey(int number, int modifier) {
    QByteArray bytes = "\x1b[" + QByteArray::number(number);
    // Example: Ctrl+Delete gives ESC [3;5~, plain Delete ESC [3~.
    if (modifier > 1) {
        bytes += ';' + QByteArray::number(modifier);
    }
    return bytes + '~';
}

// A key that sends a control character: Alt puts ESC in front, other modifiers change nothing.
QByteArray controlKey(QByteArrayView control, Qt::KeyboardModifiers modifiers) {
    // Example: Alt+Escape gives ESC ESC; Ctrl or Shift alone leave the control unchanged.
    return ((modifiers & Qt::AltModifier) ? QByteArray("\x1b") : QByteArray()) + control;
}

} // namespace

std::optional<QByteArray> key(int key, Qt::KeyboardModifiers modifiers, KeyModes modes) {
    const int modifier = modifierParameter(modifiers);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Return:
        return controlKey("\r", modifiers);
    case Qt::Key_Enter:
        // Only the keypad's Enter in application keypad mode sends ESC O M, with modifiers
        // ignored; every other Enter is sent as Return.
        if (keypad && modes.applicationKeypad) {
            return QByteArray("\x1bOM");
        }
        return controlKey("\r", modifiers);
    case Qt::Key_Tab:
        // Shift+Tab is sent as back-tab, ESC [Z, the same as Key_Backtab.
        return shift ? controlKey("\x1b[Z", modifiers) : controlKey("\t", modifiers);
    case Qt::Key_Backtab:
        return controlKey("\x1b[Z", modifiers);
    case Qt::Key_Backspace:
        // DEL, as the tty's erase character; Ctrl sends the other one, as xterm's does.
        return controlKey(ctrl ? "\x08" : "\x7f", modifiers);
    case Qt::Key_Escape:
        return controlKey("\x1b", modifiers);
    case Qt::Key_Up:
        return cursorKey('A', modifier, modes.applicationCursor);
    case Qt::Key_Down:
        return cursorKey('B', modifier, modes.applicationCursor);
    case Qt::Key_Right:
        return cursorKey('C', modifier, modes.applicationCursor);
    case Qt::Key_Left:
        return cursorKey('D', modifier, modes.applicationCursor);
    case Qt::Key_Home:
        return cursorKey('H', modifier, modes.applicationCursor);
    case Qt::Key_End:
        return cursorKey('F', modifier, modes.applicationCursor);
    case Qt::Key_Insert:
        return tildeKey(2, modifier);
    case Qt::Key_Delete:
        return tildeKey(3, modifier);
    case Qt::Key_PageUp:
        return tildeKey(5, modifier);
    case Qt::Key_PageDown:
        return tildeKey(6, modifier);
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4:
        // SS3 P..S alone; with modifiers the SS3 becomes CSI 1;m, never a mode of its own.
        return cursorKey(static_cast<char>('P' + (key - Qt::Key_F1)), modifier, true);
    default:
        break;
    }
    if (key >= Qt::Key_F5 && key <= Qt::Key_F12) {
        // Indexed by key minus F5, so F5 sends 15 and F12 sends 24; the gaps after 15 and 21
        // follow xterm's numbering.
        static constexpr std::array<int, 8> numbers{15, 17, 18, 19, 20, 21, 23, 24};
        return tildeKey(numbers[static_cast<size_t>(key - Qt::Key_F5)], modifier);
    }
    return std::nullopt;
}

QByteArray text(const QString& text, bool alt) {
    QByteArray bytes;
    // Working on code points keeps a surrogate pair together as one character, so Alt puts one ESC
    // before it, not two; control characters never get the ESC.
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 0x20 || codePoint == 0x7f) {
            bytes.append(static_cast<char>(codePoint));
            continue;
        }
        if (alt) {
            bytes.append('\x1b');
        }
        bytes.append(QString::fromUcs4(&codePoint, 1).toUtf8());
    }
    return bytes;
}

std::optional<char> controlByte(int key) noexcept {
    // Relies on Key_A to Key_Z being consecutive: Key_C gives 3, the byte for Ctrl+C.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<char>(key - Qt::Key_A + 1);
    }
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_At:
    case Qt::Key_2:
        return '\0';
    case Qt::Key_BracketLeft:
        return '\x1b';
    case Qt::Key_Backslash:
        return '\x1c';
    case Qt::Key_BracketRight:
        return '\x1d';
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return '\x1e';
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
        return '\x1f';
    case Qt::Key_Question:
        return '\x7f';
    default:
        return std::nullopt;
    }
}

int mouseButton(Qt::MouseButton button) noexcept {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

// Example: a 120 notch with no pixel delta gives 3. With 16-pixel lines, 30 pixels gives 1.875: 1
// now and 0.875 carried, so the next 30 pixels make 2.75, or 2. The cast truncates toward zero, so
// scrolling down works the same way with negative values.
int wheelLines(QPoint angleDelta, QPoint pixelDelta, int lineHeight, double& remainder) noexcept {
    const double lines = !pixelDelta.isNull() && lineHeight > 0
                             ? static_cast<double>(pixelDelta.y()) / lineHeight
                             : angleDelta.y() / 40.0;
    // A turn the other way starts afresh rather than first paying back what was carried.
    if ((lines > 0 && remainder < 0) || (lines < 0 && remainder > 0)) {
        remainder = 0;
    }
    const double total = remainder + lines;
    const int whole = static_cast<int>(total);
    remainder = total - whole;
    return whole;
}

// Example: a, CR LF, b, LF becomes a, CR, b, CR; a lone CR or LF gives one CR, and CRLF counts as
// a single break.
QByteArray pasteBytes(QStringView text) {
    // Line breaks become CR as typed; other controls are dropped, so a paste cannot carry
    // escape sequences (among them the end of a bracketed paste) or signals to the program.
    QString typed;
    typed.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'\r') {
            typed += u'\r';
            if (index + 1 < text.size() && text[index + 1] == u'\n') {
                ++index;
            }
        } else if (c == u'\n') {
            typed += u'\r';
        } else if (c == u'\t' ||
                   !(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))) {
            // Kept: tab and everything from U+0020 up, except DEL and the C1 range U+0080 to
            // U+009F.
            typed += c;
        }
    }
    return typed.toUtf8();
}

int pastedLines(QStringView text) noexcept {
    // Example: "a", LF, "b", LF counts 2, since the last LF has nothing after it; "a", CR LF, "b"
    // counts 2, with CRLF read as one break; empty text counts 0.
    int lines = text.isEmpty() ? 0 : 1;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n') {
            ++index;
        }
        if ((text[index] == u'\r' || text[index] == u'\n') && index + 1 < text.size()) {
            ++lines;
        }
    }
    return lines;
}

} // namespace TerminalInputEncoder
