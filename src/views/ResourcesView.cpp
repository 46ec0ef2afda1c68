/*
 * Constructs the Overview tab, holding state by reference, so state must outlive the tab.
 */
#include "views/ResourcesView.h"

#include "app/AppState.h"

ResourcesView::ResourcesView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {}
