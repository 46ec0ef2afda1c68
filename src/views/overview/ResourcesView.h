#pragma once

#include "core/ServiceKind.h"
#include "models/WindowTargets.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <span>

class AppState;
class GroupSectionView;
class QLabel;
class OtherRegionsLine;
class QScrollArea;
class ResourceListView;
class SearchField;

// The Overview tab: status counts, the three service groups with their resource rows, and the
// month's spend by service.
class ResourcesView final : public QWidget {
    Q_OBJECT

public:
    // The kinds loaded as soon as the Overview is on screen: those with a live run state.
    // Storage and functions load only when their group is opened or refreshed.
    static constexpr std::array liveKinds{ServiceKind::ec2, ServiceKind::rds, ServiceKind::ecs,
                                          ServiceKind::elb};

    explicit ResourcesView(AppState& state, QWidget* parent = nullptr);

    [[nodiscard]] QScrollArea* scrollArea() const noexcept { return m_scroll; }
    [[nodiscard]] SearchField* searchField() const noexcept { return m_search; }
    [[nodiscard]] QLabel* noMatchesLabel() const noexcept { return m_noMatches; }
    [[nodiscard]] OtherRegionsLine* otherRegionsLine() const noexcept { return m_otherRegions; }

    // Shows the search field and gives it the keyboard, its text selected (Ctrl+F).
    void openSearch();
    // Clears the search and hides its field; every resource shows again.
    void closeSearch();

Q_SIGNALS:
    // A row asked for its shell or bucket window.
    void openWindowRequested(const RowWindow& window);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The account and sign-in the first loads were started for.
    [[nodiscard]] QString loadKey() const;
    void loadIfNeeded();
    // Loads those of kinds that have neither loaded nor started to, once signed in.
    void loadKinds(std::span<const ServiceKind> kinds);
    void search(const QString& text);
    void renderNoMatches();
    // The lists with matches shown, in display order.
    [[nodiscard]] QList<ResourceListView*> shownLists() const;
    void focusFirstMatch();
    void moveFrom(ResourceListView* list, bool forward);

    AppState& m_state;
    SearchField* m_search;
    QScrollArea* m_scroll;
    QList<GroupSectionView*> m_groups;
    QLabel* m_noMatches;
    OtherRegionsLine* m_otherRegions = nullptr;
    std::optional<QString> m_loadedKey;
};
