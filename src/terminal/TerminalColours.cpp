#include "terminal/TerminalColours.h"

#include "terminal/TerminalScrollback.h"

namespace TerminalColours {

QColor toColour(std::uint32_t value, const QColor& fallback) {
    if (value == TerminalScrollback::defaultColour) {
        return fallback;
    }
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xff),
                           static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff));
}

} // namespace TerminalColours
