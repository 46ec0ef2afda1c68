#pragma once

#include "app/WindowTargets.h"
#include "core/ServiceKind.h"

#include <QListView>

class AppState;

// The rows of one service's section: status, name, detail and, on hover or focus, the
// resource's actions with their confirmation. Rows are painted, not built, so a section of
// thousands stays cheap; the list is as tall as its rows and leaves scrolling to the overview.
class ResourceListView final : public QListView {
    Q_OBJECT

public:
    ResourceListView(AppState& state, ServiceKind kind, QWidget* parent = nullptr);

    [[nodiscard]] ServiceKind kind() const noexcept { return m_kind; }

Q_SIGNALS:
    // A double-click or the context menu asked for the row's shell or bucket window.
    void openWindowRequested(const RowWindow& window);

private:
    AppState& m_state;
    ServiceKind m_kind;
};
