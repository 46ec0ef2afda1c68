#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tray panel goes: next to the icon, on the side away from the tray's own panel, and
// always wholly inside the screen's available area, shrinking to it when the screen is smaller.
namespace PanelPlacement {

// icon is the tray icon's rectangle, empty when the tray does not report it (the panel then
// opens at the pointer); available is the screen area free of desktop panels.
[[nodiscard]] QRect geometry(const QRect& icon, const QPoint& pointer, const QRect& available,
                             const QSize& preferred) noexcept;

} // namespace PanelPlacement
