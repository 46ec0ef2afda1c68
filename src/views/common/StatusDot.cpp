/*
 * Draws a status as a filled coloured circle, as a warning triangle for failed, or as nothing for
 * neutral. The static paint does the drawing, so views that paint rows and this widget share it.
 * The widget creates the warning icon at its first paint in the failed state and keeps it in
 * m_warning. setStatus also resizes the widget, because the triangle is 10 px and the dots are 8
 * px.
 */
#include "views/common/StatusDot.h"

#include "platform/Icons.h"
#include "platform/Typography.h"

#include <QPainter>

namespace {

constexpr int dotSize = 8;
// The warning symbol is drawn at caption size and so stands a little taller than the dots.
constexpr int symbolSize = 10;

} // namespace

// setStatus sets the accessible name and the final size for the starting status.
StatusDot::StatusDot(ResourceStatus status, QWidget* parent) : QWidget(parent), m_status(status) {
    setFixedSize(dotSize, dotSize);
    setStatus(status);
}

void StatusDot::setStatus(ResourceStatus status) {
    m_status = status;
    setAccessibleName(accessibleLabel(status));
    // Failed gets the slightly larger square that the triangle needs.
    const int size = status == ResourceStatus::failed ? symbolSize : dotSize;
    setFixedSize(size, size);
    update();
}

QString StatusDot::accessibleLabel(ResourceStatus status) {
    return statusWord(status);
}

QIcon StatusDot::warningSymbol() {
    return Icons::symbol(QStringLiteral("exclamationmark.triangle.fill"), Typography::red());
}

void StatusDot::paint(QPainter& painter, const QRectF& frame, ResourceStatus status,
                      const QIcon& warning) {
    QColor color;
    switch (status) {
    case ResourceStatus::running:
        color = Typography::green();
        break;
    case ResourceStatus::stopped:
        color = Typography::red();
        break;
    case ResourceStatus::transitioning:
        color = Typography::orange();
        break;
    case ResourceStatus::failed:
        // The triangle fills the frame, rounded to whole pixels.
        warning.paint(&painter, frame.toAlignedRect());
        return;
    case ResourceStatus::neutral:
        return; // an invisible dot keeps rows aligned
    }
    // save and restore leave the caller's pen, brush and hints as they were for the rows that
    // follow.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(frame);
    painter.restore();
}

void StatusDot::paintEvent(QPaintEvent*) {
    // The icon is created only once a failed status is actually painted, and it is kept from then
    // on.
    if (m_status == ResourceStatus::failed && m_warning.isNull())
        m_warning = warningSymbol();
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_status, m_warning);
}
