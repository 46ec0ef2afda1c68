#pragma once

#include "core/ResourceStatus.h"

#include <QIcon>
#include <QWidget>

class QPainter;

// The small coloured mark beside anything with a state. Screen readers hear one word for it.
class StatusDot final : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(ResourceStatus status = ResourceStatus::neutral, QWidget* parent = nullptr);

    [[nodiscard]] ResourceStatus status() const noexcept { return m_status; }
    void setStatus(ResourceStatus status);

    // The word a screen reader says: "Running", "Stopped", "Changing", "Failed" or nothing.
    [[nodiscard]] static QString accessibleLabel(ResourceStatus status);

    // Paints the mark into frame, for views that draw rows rather than hold widgets. warning
    // is the failed state's symbol, which callers keep so it is not rendered on every paint.
    static void paint(QPainter& painter, const QRectF& frame, ResourceStatus status,
                      const QIcon& warning);
    [[nodiscard]] static QIcon warningSymbol();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResourceStatus m_status;
    QIcon m_warning;
};
