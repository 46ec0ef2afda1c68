/*
 * Holds the two fixed colour schemes, picks one by the background's lightness, and turns colours
 * into the forms the terminal reports: the COLORFGBG value and xterm's OSC reply. It also unpacks
 * cell colours stored as 0xRRGGBB, with the terminal's default marker mapped to a colour the
 * caller supplies.
 */
#include "terminal/TerminalColours.h"

#include "terminal/TerminalScrollback.h"

namespace TerminalColours {

namespace {

// The usual hues, each lifted (or darkened) until it reads on its background.
const Scheme darkScheme{
    QColor(28, 28, 31),
    QColor(230, 230, 230),
    {{
        {0, 0, 0},
        {240, 98, 98},
        {95, 200, 95},
        {215, 190, 70},
        {110, 155, 255},
        {210, 120, 230},
        {70, 195, 205},
        {205, 205, 205},
        {140, 140, 150},
        {255, 130, 130},
        {130, 230, 130},
        {245, 225, 110},
        {150, 185, 255},
        {235, 155, 255},
        {115, 225, 235},
        {255, 255, 255},
    }},
};

const Scheme lightScheme{
    QColor(250, 250, 250),
    QColor(30, 30, 30),
    {{
        {0, 0, 0},
        {190, 30, 30},
        {30, 125, 30},
        {130, 95, 0},
        {30, 85, 205},
        {160, 40, 160},
        {0, 120, 135},
        {205, 205, 205},
        {100, 100, 100},
        {175, 20, 20},
        {20, 110, 20},
        {110, 80, 0},
        {20, 70, 180},
        {140, 30, 140},
        {0, 100, 115},
        {255, 255, 255},
    }},
};

// Example: 0x1c becomes 0x1c1c, written "1c1c"; 0 gives "0", padded to "0000" so every field has
// four digits.
QByteArray hex16(int component) {
    // xterm repeats each 8-bit component to make 16 bits.
    return QByteArray::number(component * 0x101, 16).rightJustified(4, '0');
}

} // namespace

const Scheme& dark() noexcept {
    return darkScheme;
}

const Scheme& light() noexcept {
    return lightScheme;
}

// HSL lightness below one half counts as dark, so a mid grey at exactly 0.5 takes the light
// scheme.
bool isDark(const QColor& background) noexcept {
    return background.lightnessF() < 0.5;
}

const Scheme& schemeFor(const QColor& background) noexcept {
    return isDark(background) ? darkScheme : lightScheme;
}

QByteArray colourFgBg(const QColor& background) {
    return isDark(background) ? QByteArray("15;0") : QByteArray("0;15");
}

// Example: code 11 with (28, 28, 31) gives ESC ]11;rgb:1c1c/1c1c/1f1f followed by ESC backslash.
QByteArray oscColourReport(int code, const QColor& colour) {
    return "\x1b]" + QByteArray::number(code) + ";rgb:" + hex16(colour.red()) + '/' +
           hex16(colour.green()) + '/' + hex16(colour.blue()) + "\x1b\\";
}

// The default marker is checked before any unpacking; bits above the low 24 are ignored, and
// 0x1e90ff gives (30, 144, 255).
QColor toColour(std::uint32_t value, const QColor& fallback) {
    if (value == TerminalScrollback::defaultColour) {
        return fallback;
    }
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xff),
                           static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff));
}

} // namespace TerminalColours
