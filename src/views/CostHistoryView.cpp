/*
 * Constructs the spend-history panel, holding state by reference, so state must outlive the panel.
 */
#include "views/CostHistoryView.h"

#include "app/AppState.h"

CostHistoryView::CostHistoryView(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {}
