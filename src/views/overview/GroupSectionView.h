#pragma once

#include "core/Resource.h"
#include "models/ResourceFilter.h"
#include "models/WindowTargets.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class RegionErrorLines;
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

    // Lists only what the filter matches. While it is not empty the group shows open with
    // "N of M" in its header, and takes no space when nothing in it matches.
    void setFilter(const ResourceFilter& filter);
    [[nodiscard]] bool isFiltered() const noexcept { return !m_filter.isEmpty(); }
    // The rows that match, summed over the group's kinds.
    [[nodiscard]] int shownCount() const;
    // The lists of the group's kinds, in order.
    [[nodiscard]] QList<ResourceListView*> lists() const;
    // The per-region error lines of a kind of the group, none for another kind.
    [[nodiscard]] RegionErrorLines* regionErrors(ServiceKind kind) const;

    // What the header counts: the group's resources once every one of its kinds has loaded.
    [[nodiscard]] static std::optional<int> count(const AppState& state, ServiceGroup group);
    // The line above the rows, if any: why nothing can load, or that nothing is there.
    [[nodiscard]] static QString note(const AppState& state, ServiceGroup group);

Q_SIGNALS:
    void openWindowRequested(const RowWindow& window);
    // What matches in the group may have changed.
    void matchesChanged();

private:
    struct Kind {
        ServiceKind kind;
        SectionErrorLine* error = nullptr;
        RegionErrorLines* regionErrors = nullptr; // with every region listed
        ResourceListView* list = nullptr;
    };

    void refresh();
    void renderHeader();
    void renderNote();
    void renderKind(const Kind& kind);
    void renderFilter();

    AppState& m_state;
    ServiceGroup m_group;
    SectionHeader* m_header;
    QWidget* m_content;
    QLabel* m_note;
    QList<Kind> m_kinds;
    ResourceFilter m_filter;
};
