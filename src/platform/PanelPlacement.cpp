#include "platform/PanelPlacement.h"

#include <algorithm>

namespace PanelPlacement {

namespace {

// std::clamp is undefined when high < low; here the size never exceeds the range, but keep the
// lower bound winning all the same.
int fit(int value, int low, int high) noexcept {
    return std::max(low, std::min(value, high));
}

} // namespace

QRect geometry(const QRect& icon, const QPoint& pointer, const QRect& available,
               const QSize& preferred) noexcept {
    const QSize size(std::min(preferred.width(), available.width()),
                     std::min(preferred.height(), available.height()));
    const QRect anchor = icon.isEmpty() ? QRect(pointer, QSize(1, 1)) : icon;

    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1;
    if (anchor.right() < available.left() || anchor.left() > available.right()) {
        // A tray on a side panel: open beside the icon, level with it.
        y = anchor.top();
    } else if (anchor.top() > available.bottom() || anchor.center().y() > available.center().y()) {
        // A tray at the bottom: open upwards.
        y = anchor.top() - size.height();
    }
    x = fit(x, available.left(), available.right() + 1 - size.width());
    y = fit(y, available.top(), available.bottom() + 1 - size.height());
    return {QPoint(x, y), size};
}

} // namespace PanelPlacement
