/*
 * Constructs one service's row list, keeping the shared state by reference and the service kind it
 * shows.
 */
#include "views/ResourceListView.h"

#include "app/AppState.h"

ResourceListView::ResourceListView(AppState& state, ServiceKind kind, QWidget* parent)
    : QListView(parent), m_state(state), m_kind(kind) {}
