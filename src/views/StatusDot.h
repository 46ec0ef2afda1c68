#pragma once

#include "core/ResourceStatus.h"

#include <QWidget>

// The small coloured mark beside anything with a state. Screen readers hear one word for it.
class StatusDot final : public QWidget {
    Q_OBJECT

public:
    explicit StatusDot(ResourceStatus status = ResourceStatus::neutral, QWidget* parent = nullptr);

    [[nodiscard]] ResourceStatus status() const noexcept { return m_status; }
    void setStatus(ResourceStatus status);

    // The word a screen reader says: "Running", "Stopped", "Changing", "Failed" or nothing.
    [[nodiscard]] static QString accessibleLabel(ResourceStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResourceStatus m_status;
};
