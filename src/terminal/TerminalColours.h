#pragma once

#include <QByteArray>
#include <QColor>

#include <array>
#include <cstdint>

// The terminal's colours: the default pair and the sixteen colours programs name, in a scheme
// for a dark and one for a light background, and cell colours as painted.
namespace TerminalColours {

using Rgb = std::array<std::uint8_t, 3>;

struct Scheme {
    QColor background, foreground;
    // Each readable on the background (contrast at least 4.5:1) but the one that is its
    // counterpart: black on the dark scheme, white on the light one.
    std::array<Rgb, 16> ansi;
};

[[nodiscard]] const Scheme& dark() noexcept;
[[nodiscard]] const Scheme& light() noexcept;
[[nodiscard]] bool isDark(const QColor& background) noexcept;
// The scheme whose sixteen colours suit background.
[[nodiscard]] const Scheme& schemeFor(const QColor& background) noexcept;

// COLORFGBG as rxvt sets it, so programs that read it (vim, mc) pick their dark or light look.
[[nodiscard]] QByteArray colourFgBg(const QColor& background);
// The answer to an OSC 10 or 11 query: the colour in xterm's rgb: form, ended by ST.
[[nodiscard]] QByteArray oscColourReport(int code, const QColor& colour);

// A cell colour as 0xRRGGBB, or fallback for the terminal's default.
[[nodiscard]] QColor toColour(std::uint32_t value, const QColor& fallback);

} // namespace TerminalColours
