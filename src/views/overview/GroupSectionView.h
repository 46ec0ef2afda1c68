#pragma once

#include "core/Resource.h"
#include "models/WindowTargets.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class ResourceListView;
class SectionErrorLine;
class SectionHeader;

// One collapsible service group of the Overview: its header, a note when there is nothing to
// list, and per service an error line and the resource rows.
class GroupSectionView final : public QWidget {
    Q_OBJECT

public:
    GroupSectionView(AppState& state, ServiceGroup group, QWidget* parent = nullptr);

    [[nodiscard]] ServiceGroup group() const noexcept { return m_group; }
    [[nodiscard]] SectionHeader* header() const noexcept { return m_header; }

    // What the header counts: the group's resources once every one of its kinds has loaded.
    [[nodiscard]] static std::optional<int> count(const AppState& state, ServiceGroup group);
    // The line above the rows, if any: why nothing can load, or that nothing is there.
    [[nodiscard]] static QString note(const AppState& state, ServiceGroup group);

Q_SIGNALS:
    void openWindowRequested(const RowWindow& window);

private:
    struct Kind {
        ServiceKind kind;
        SectionErrorLine* error = nullptr;
        ResourceListView* list = nullptr;
    };

    void refresh();
    void renderHeader();
    void renderNote();
    void renderKind(const Kind& kind);

    AppState& m_state;
    ServiceGroup m_group;
    SectionHeader* m_header;
    QWidget* m_content;
    QLabel* m_note;
    QList<Kind> m_kinds;
};
