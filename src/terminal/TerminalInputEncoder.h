#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <Qt>

#include <optional>
#include <vterm.h>

// What the keyboard, the mouse and the wheel send, as pure functions of the event's values.
namespace TerminalInputEncoder {

// The modes a program sets that change what keys send (DECCKM and DECKPAM).
struct KeyModes {
    bool applicationCursor = false;
    bool applicationKeypad = false;
};

[[nodiscard]] VTermModifier modifiers(Qt::KeyboardModifiers modifiers) noexcept;
// A modifier or lock key on its own, which types nothing.
[[nodiscard]] bool isModifierKey(int key) noexcept;
// What xterm sends by default for a key that is not text (Enter, Backspace, Tab, Escape, the
// cursor and editing keys, F1-F12), modifiers included; none for keys typed as text.
[[nodiscard]] std::optional<QByteArray> key(int key, Qt::KeyboardModifiers modifiers,
                                            KeyModes modes);
// Typed text as UTF-8, each character after ESC when Alt is held; control characters as they are.
[[nodiscard]] QByteArray text(const QString& text, bool alt);
// The classic control byte for Ctrl with key, which every shell understands.
[[nodiscard]] std::optional<char> controlByte(int key) noexcept;
// The button number of a mouse report, 0 for buttons that are not reported.
[[nodiscard]] int mouseButton(Qt::MouseButton button) noexcept;
// Whole lines to scroll for a wheel or touchpad event, up positive: by the pixels moved when
// the device reports them, else three lines per notch of 120. High-resolution wheels and
// touchpads send small steps, so the part of a line left over is carried in remainder.
[[nodiscard]] int wheelLines(QPoint angleDelta, QPoint pixelDelta, int lineHeight,
                             double& remainder) noexcept;
// Pasted text as typed: CR for each line break, tabs kept, every other control character
// (escape sequences, C1 controls, DEL) removed.
[[nodiscard]] QByteArray pasteBytes(QStringView text);
// Lines in pasted text (CR, LF or CRLF between them); a break at the very end starts none.
[[nodiscard]] int pastedLines(QStringView text) noexcept;

} // namespace TerminalInputEncoder
