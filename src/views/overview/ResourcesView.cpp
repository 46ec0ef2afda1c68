/*
 * Builds the overview panel: a hidden search field above a scroll area whose column holds the
 * region progress, the summary, one GroupSectionView per service group, a no-match label, the
 * other-regions line and the active services. Search text becomes a ResourceFilter handed to every
 * group, and the groups report back through matchesChanged so the no-match label stays current.
 * Each list's edgeReached hands keyboard movement on to the next or previous list that shows rows.
 * Loading is keyed on profile, region and sign-in: a change in any of these while the panel is
 * visible queues one load of the live kinds, and a non-blank search loads every kind that is
 * neither loaded nor loading.
 */
#include "views/overview/ResourcesView.h"

#include "core/Resource.h"
#include "models/AppState.h"
#include "models/ResourceFilter.h"
#include "platform/Typography.h"
#include "views/overview/ActiveServicesSection.h"
#include "views/overview/GroupSectionView.h"
#include "views/overview/OtherRegionsLine.h"
#include "views/overview/RegionProgressLine.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/SearchField.h"
#include "views/overview/SummaryStrip.h"

#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

ResourcesView::ResourcesView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_search(new SearchField(this))
    , m_scroll(new QScrollArea(this))
    , m_noMatches(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);
    layout->addWidget(m_scroll);
    // Stays hidden until the Find shortcut opens it.
    m_search->hide();
    connect(m_search, &QLineEdit::textChanged, this, &ResourcesView::search);
    connect(m_search, &SearchField::closeRequested, this, &ResourcesView::closeSearch);
    connect(m_search, &SearchField::matchesRequested, this, &ResourcesView::focusFirstMatch);
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Anywhere in the panel while the Overview is the tab shown; hidden, it takes nothing.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &ResourcesView::openSearch);

    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows and headers inside take the keyboard, and the area scrolls to whichever has it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The column is stretched to the viewport's width and never scrolls sideways, so long rows
    // shorten their texts instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* column = new QWidget(m_scroll);
    column->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(8, 0, 8, 8);
    items->setSpacing(2);
    items->addWidget(new RegionProgressLine(m_state, column));
    items->addWidget(new SummaryStrip(m_state, column));
    for (const ServiceGroup group : allServiceGroups) {
        auto* section = new GroupSectionView(m_state, group, column);
        connect(section, &GroupSectionView::openWindowRequested, this,
                &ResourcesView::openWindowRequested);
        connect(section, &GroupSectionView::matchesChanged, this, &ResourcesView::renderNoMatches);
        // Each list is wired one by one, because moving past its first or last row may lead into
        // another group's list.
        for (ResourceListView* list : section->lists())
            connect(list, &ResourceListView::edgeReached, this,
                    [this, list](bool forward) { moveFrom(list, forward); });
        items->addWidget(section);
        m_groups << section;
    }
    m_noMatches->setParent(column);
    m_noMatches->setTextFormat(Qt::PlainText);
    m_noMatches->setContentsMargins(4, 8, 4, 8);
    Typography::setForeground(m_noMatches, Typography::textColor(Typography::Tone::secondary));
    m_noMatches->hide();
    items->addWidget(m_noMatches);
    m_otherRegions = new OtherRegionsLine(m_state, column);
    items->addWidget(m_otherRegions, 0, Qt::AlignLeft);
    items->addWidget(new ActiveServicesSection(m_state, column));
    // The stretch keeps a short column at the top of the area.
    items->addStretch();
    m_scroll->setWidget(column);

    // The first loads follow the account and the sign-in; a change of either loads again
    // whatever has not loaded for the new one.
    for (const auto signal : {&AppState::selectedProfileNameChanged, &AppState::profilesChanged,
                              &AppState::authChanged, &AppState::allRegionsChanged})
        connect(&m_state, signal, this, &ResourcesView::loadIfNeeded);
}

void ResourcesView::openSearch() {
    m_search->show();
    m_search->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets a repeated Find be answered by typing over it.
    m_search->selectAll();
}

void ResourcesView::closeSearch() {
    // Clearing first emits textChanged, so every group drops its filter before the field hides.
    m_search->clear();
    // Read before hide(), because hiding a focused widget moves the focus elsewhere.
    const bool hadFocus = m_search->hasFocus();
    m_search->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

void ResourcesView::search(const QString& text) {
    const ResourceFilter filter(text);
    for (GroupSectionView* group : std::as_const(m_groups))
        group->setFilter(filter);
    renderNoMatches();
    // A search covers every section: the kinds that load only when opened load now, once.
    if (!text.trimmed().isEmpty())
        loadKinds(allServiceKinds);
}

void ResourcesView::renderNoMatches() {
    // The label shows only when the text is not blank, at least one group is filtered, and no
    // filtered group shows any rows; if no group reports itself filtered, it stays hidden.
    const bool none =
        !m_search->text().trimmed().isEmpty() &&
        std::ranges::none_of(m_groups,
                             [](const GroupSectionView* group) {
                                 return group->isFiltered() && group->shownCount() > 0;
                             }) &&
        std::ranges::any_of(m_groups, &GroupSectionView::isFiltered);
    if (none)
        m_noMatches->setText(QStringLiteral("No resources match the search"));
    m_noMatches->setVisible(none);
}

// Lists come in group order, then each group's own order, which is the order moveFrom walks; lists
// with no shown rows are skipped, so the keyboard jumps past them.
QList<ResourceListView*> ResourcesView::shownLists() const {
    QList<ResourceListView*> shown;
    for (const GroupSectionView* group : m_groups) {
        const bool open = group->isFiltered() || m_state.isExpanded(group->group());
        if (group->isHidden() || !open)
            continue;
        for (ResourceListView* list : group->lists())
            if (list->shownCount() > 0)
                shown << list;
    }
    return shown;
}

void ResourcesView::focusFirstMatch() {
    // If no list takes the focus, it stays in the search field.
    for (ResourceListView* list : shownLists())
        if (list->focusFirstRow())
            return;
}

void ResourcesView::moveFrom(ResourceListView* list, bool forward) {
    const QList<ResourceListView*> lists = shownLists();
    const qsizetype at = lists.indexOf(list);
    // A list no longer shown is ignored. Down from the last list goes nowhere, and up from the
    // first reaches the search only while it is open.
    if (at < 0)
        return;
    if (forward) {
        if (at + 1 < lists.size())
            lists[at + 1]->focusFirstRow();
    } else if (at > 0) {
        lists[at - 1]->focusLastRow();
    } else if (m_search->isVisible()) {
        // Up from the first match goes back to the search.
        m_search->setFocus(Qt::OtherFocusReason);
    }
}

void ResourcesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadIfNeeded();
}

QString ResourcesView::loadKey() const {
    // "*" stands for all regions, so a key reads like "work|*|false".
    const QString region = m_state.allRegions() ? QStringLiteral("*") : m_state.region();
    return m_state.selectedProfileName() + u'|' + region + u'|' +
           (m_state.auth().is(AuthState::Kind::signedIn) ? QStringLiteral("true")
                                                         : QStringLiteral("false"));
}

void ResourcesView::loadIfNeeded() {
    if (!isVisible())
        return; // the next show catches up
    const QString key = loadKey();
    if (key == m_loadedKey)
        return;
    // The key is stored before the load is queued, so several of the connected signals arriving
    // together queue only one load.
    m_loadedKey = key;
    // After the signal that got us here has reached everyone: a sign-in check goes on to load
    // the expanded kinds, and those need no second load from here.
    QMetaObject::invokeMethod(
        this, [this] { loadKinds(liveKinds); }, Qt::QueuedConnection);
}

void ResourcesView::loadKinds(std::span<const ServiceKind> kinds) {
    if (!m_state.awsURL() || !m_state.auth().is(AuthState::Kind::signedIn))
        return;
    for (const ServiceKind kind : kinds) {
        const auto section = m_state.sections().constFind(kind);
        // A kind already loaded or still loading is skipped, so repeated searches start nothing
        // twice; a kind with no section entry yet is loaded.
        if (section != m_state.sections().cend() && (section->loaded || section->isLoading))
            continue;
        // Each kind loads on its own; the load runs to its end without us holding it.
        m_state.refresh(kind);
    }
}
