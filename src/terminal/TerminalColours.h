#pragma once

#include <QColor>

#include <array>
#include <cstdint>

// The terminal's colours: the sixteen the programs name, and cell colours as painted.
namespace TerminalColours {

using Rgb = std::array<std::uint8_t, 3>;

// xterm's sixteen colours; the 256-colour cube and grey ramp come from libvterm.
inline constexpr std::array<Rgb, 16> ansi{{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// A cell colour as 0xRRGGBB, or fallback for the terminal's default.
[[nodiscard]] QColor toColour(std::uint32_t value, const QColor& fallback);

} // namespace TerminalColours
