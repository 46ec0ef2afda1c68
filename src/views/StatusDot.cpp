/*
 * Draws a small state mark: a green, red or orange circle for running, stopped and changing, a red
 * warning symbol for failed, and nothing for neutral. setStatus keeps the accessible name, the
 * fixed size and the painted look in step, so one call is enough to change the state. paintEvent
 * reads the stored status on every repaint.
 */
#include "views/StatusDot.h"

#include "platform/Icons.h"
#include "platform/Typography.h"

#include <QPainter>

namespace {

// Side of the square widget in pixels for every state but failed; the circle fills it edge to
// edge.
constexpr int dotSize = 8;
// The warning symbol is drawn at caption size and so stands a little taller than the dots.
constexpr int symbolSize = 10;

} // namespace

StatusDot::StatusDot(ResourceStatus status, QWidget* parent) : QWidget(parent), m_status(status) {
    setFixedSize(dotSize, dotSize);
    setStatus(status);
}

void StatusDot::setStatus(ResourceStatus status) {
    m_status = status;
    setAccessibleName(accessibleLabel(status));
    // Failed grows the widget to the symbol size. Any other state goes back to 8, so leaving
    // failed shrinks it again.
    const int size = status == ResourceStatus::failed ? symbolSize : dotSize;
    setFixedSize(size, size);
    // Running to stopped keeps the 8-pixel size, so without this repaint the old colour could stay
    // on screen.
    update();
}

QString StatusDot::accessibleLabel(ResourceStatus status) {
    switch (status) {
    case ResourceStatus::running:
        return QStringLiteral("Running");
    case ResourceStatus::stopped:
        return QStringLiteral("Stopped");
    case ResourceStatus::transitioning:
        return QStringLiteral("Changing");
    case ResourceStatus::failed:
        return QStringLiteral("Failed");
    case ResourceStatus::neutral:
        break;
    }
    // Neutral gets an empty name, so a screen reader says nothing for the invisible dot.
    return {};
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color;
    switch (m_status) {
    case ResourceStatus::running:
        color = Typography::green();
        break;
    case ResourceStatus::stopped:
        color = Typography::red();
        break;
    case ResourceStatus::transitioning:
        color = Typography::orange();
        break;
    case ResourceStatus::failed: {
        const QIcon symbol =
            Icons::symbol(QStringLiteral("exclamationmark.triangle.fill"), Typography::red());
        symbol.paint(&painter, rect());
        return;
    }
    case ResourceStatus::neutral:
        return; // an invisible dot keeps rows aligned
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The ellipse is inscribed in the whole widget rectangle, so the antialiased circle is exactly
    // dotSize across.
    painter.drawEllipse(QRectF(rect()));
}
