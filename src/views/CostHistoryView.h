#pragma once

#include <QWidget>

class AppState;

// The spend-history panel that takes the place of the tab content: the last 14 days of spend,
// what moved, and day by day.
class CostHistoryView final : public QWidget {
    Q_OBJECT

public:
    explicit CostHistoryView(AppState& state, QWidget* parent = nullptr);

private:
    AppState& m_state;
};
