#pragma once

#include "app/WindowTargets.h"

#include <QWidget>

class AppState;

// The Overview tab: status counts, the three service groups with their resource rows, and the
// month's spend by service.
class ResourcesView final : public QWidget {
    Q_OBJECT

public:
    explicit ResourcesView(AppState& state, QWidget* parent = nullptr);

Q_SIGNALS:
    // A row asked for its shell or bucket window.
    void openWindowRequested(const RowWindow& window);

private:
    AppState& m_state;
};
