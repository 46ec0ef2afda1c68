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
// Lines to scroll for a wheel turn: three per notch of 120, up positive.
[[nodiscard]] int wheelLines(QPoint angleDelta) noexcept;
// Pasted text as typed: CR for each line break, and never the end of a bracketed paste.
[[nodiscard]] QByteArray pasteBytes(const QString& text);

} // namespace TerminalInputEncoder
