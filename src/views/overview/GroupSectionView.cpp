/*
 * Shows one ServiceGroup as a SectionHeader over a content widget. The content holds a note label
 * and, for each of the group's ServiceKinds, an error line, per-region error lines and a
 * ResourceListView, kept together in m_kinds. All data lives in AppState. The view re-renders from
 * it on AppState's signals. A sectionChanged for one of the group's kinds redraws the header, the
 * note, that kind and the filter counts. setFilter pushes the filter into every list before
 * redrawing. renderFilter ends each redraw by emitting matchesChanged.
 */
#include "views/overview/GroupSectionView.h"

#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/common/SectionErrorLine.h"
#include "views/overview/RegionErrorLines.h"
#include "views/overview/ResourceListView.h"
#include "views/overview/SectionHeader.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using Typography::TextStyle;
using Typography::Tone;

GroupSectionView::GroupSectionView(AppState& state, ServiceGroup group, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_group(group)
    , m_header(new SectionHeader(title(group), symbol(group), this))
    , m_content(new QWidget(this))
    , m_note(new QLabel(m_content)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_content);

    auto* content = new QVBoxLayout(m_content);
    // Content is indented 22 px under the header's title and keeps 6 px below the last row.
    content->setContentsMargins(22, 0, 0, 6);
    content->setSpacing(0);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(0, 4, 0, 4);
    Typography::setForeground(m_note, Typography::textColor(Tone::secondary));
    content->addWidget(m_note);
    // Parts follow the order of kinds(group), so lists() and the on-screen stacking keep that
    // order.
    for (const ServiceKind kind : kinds(group)) {
        Kind part{kind, new SectionErrorLine(m_content), new RegionErrorLines(m_content),
                  new ResourceListView(m_state, kind, m_content)};
        content->addWidget(part.error);
        content->addWidget(part.regionErrors);
        content->addWidget(part.list);
        // A Retry covering several regions refreshes each region of this kind separately.
        connect(part.regionErrors, &RegionErrorLines::retryRequested, this,
                [this, kind](const QStringList& regions) {
                    for (const QString& region : regions)
                        m_state.refreshRegion(kind, region);
                });
        connect(part.list, &ResourceListView::openWindowRequested, this,
                &GroupSectionView::openWindowRequested);
        m_kinds << part;
    }

    // Expansion is stored in AppState, not here. The header catches up through expandedChanged and
    // renderHeader.
    connect(m_header, &SectionHeader::toggleRequested, this, [this] { m_state.toggle(m_group); });
    connect(m_header, &SectionHeader::refreshRequested, this, &GroupSectionView::refresh);
    connect(&m_state, &AppState::expandedChanged, this, &GroupSectionView::renderHeader);
    connect(&m_state, &AppState::authChanged, this, [this] {
        renderHeader();
        renderNote();
    });
    connect(&m_state, &AppState::awsURLChanged, this, &GroupSectionView::renderNote);
    connect(&m_state, &AppState::locatedChanged, this, &GroupSectionView::renderNote);
    // sectionChanged fires for every kind in AppState. Kinds outside this group are ignored.
    connect(&m_state, &AppState::sectionChanged, this, [this](ServiceKind changed) {
        const auto part = std::ranges::find(m_kinds, changed, &Kind::kind);
        if (part == m_kinds.cend())
            return;
        renderHeader();
        renderNote();
        renderKind(*part);
        renderFilter();
    });
    renderHeader();
    renderNote();
    for (const Kind& part : std::as_const(m_kinds))
        renderKind(part);
    renderFilter();
}

void GroupSectionView::setFilter(const ResourceFilter& filter) {
    // An unchanged filter returns early, so the lists are not filtered again.
    if (filter == m_filter)
        return;
    m_filter = filter;
    // The lists get the filter first, so the shownCount() read by renderKind and renderFilter
    // already reflects it.
    for (const Kind& part : std::as_const(m_kinds))
        part.list->setFilter(filter);
    renderHeader();
    renderNote();
    for (const Kind& part : std::as_const(m_kinds))
        renderKind(part);
    renderFilter();
}

int GroupSectionView::shownCount() const {
    int shown = 0;
    for (const Kind& part : m_kinds)
        shown += part.list->shownCount();
    return shown;
}

RegionErrorLines* GroupSectionView::regionErrors(ServiceKind kind) const {
    const auto part = std::ranges::find(m_kinds, kind, &Kind::kind);
    return part == m_kinds.cend() ? nullptr : part->regionErrors;
}

QList<ResourceListView*> GroupSectionView::lists() const {
    QList<ResourceListView*> lists;
    for (const Kind& part : m_kinds)
        lists << part.list;
    return lists;
}

void GroupSectionView::renderFilter() {
    if (isFiltered()) {
        int total = 0;
        for (const Kind& part : std::as_const(m_kinds))
            total += part.list->totalCount();
        // The header shows shown against total. For example, 2 matching rows out of 9 across the
        // group's kinds gives (2, 9).
        m_header->setMatches(std::pair{shownCount(), total});
    } else {
        m_header->setMatches(std::nullopt);
    }
    // Only what matches takes space; with nothing to search, every group shows.
    setVisible(!isFiltered() || shownCount() > 0);
    // This is emitted on every render, whether or not the counts moved.
    Q_EMIT matchesChanged();
}

// Any kind that is absent or not yet loaded voids the whole count. For example, one kind loaded
// with 4 resources and another still loading gives no count, not 4.
std::optional<int> GroupSectionView::count(const AppState& state, ServiceGroup group) {
    int total = 0;
    for (const ServiceKind kind : kinds(group)) {
        const auto section = state.sections().constFind(kind);
        if (section == state.sections().cend() || !section->loaded)
            return std::nullopt;
        total += int(section->resources.size());
    }
    return total;
}

QString GroupSectionView::note(const AppState& state, ServiceGroup group) {
    // The checks run in order of precedence: a missing CLI first, then a failed sign-in, and only
    // then an empty group.
    if (state.located() && !state.awsURL())
        return QStringLiteral("AWS CLI not found");
    if (state.auth().is(AuthState::Kind::failed))
        return QStringLiteral("Sign in to load ") + title(group);
    // "Nothing here" needs every kind loaded, empty and free of errors. One unloaded or failing
    // kind leaves the note blank.
    const bool nothing = std::ranges::all_of(kinds(group), [&state](ServiceKind kind) {
        const auto section = state.sections().constFind(kind);
        return section != state.sections().cend() && section->loaded &&
               section->resources.isEmpty() && !section->error && section->regionErrors.isEmpty();
    });
    return nothing ? QStringLiteral("Nothing here") : QString();
}

void GroupSectionView::refresh() {
    // Only offered while signed in; each kind loads on its own, so a slow one holds up none.
    if (!m_state.auth().is(AuthState::Kind::signedIn))
        return;
    for (const ServiceKind kind : kinds(m_group))
        m_state.refresh(kind);
}

void GroupSectionView::renderHeader() {
    // A search opens every group with a match, without touching what the user keeps open.
    const bool expanded = isFiltered() || m_state.isExpanded(m_group);
    m_header->setCount(count(m_state, m_group));
    m_header->setExpanded(expanded);
    // The header spins while any of the group's kinds is loading.
    m_header->setLoading(std::ranges::any_of(kinds(m_group), [this](ServiceKind kind) {
        const auto section = m_state.sections().constFind(kind);
        return section != m_state.sections().cend() && section->isLoading;
    }));
    m_header->setCanRefresh(m_state.auth().is(AuthState::Kind::signedIn));
    m_content->setVisible(expanded);
}

void GroupSectionView::renderNote() {
    // During a search the note stays empty, and the header's "N of M" speaks instead.
    const QString text = isFiltered() ? QString() : note(m_state, m_group);
    if (text != m_note->text())
        m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

void GroupSectionView::renderKind(const Kind& part) {
    const auto section = m_state.sections().constFind(part.kind);
    const bool present = section != m_state.sections().cend();
    // A kind with no section yet shows no error and clears its region error lines.
    const std::optional<QString> error = present ? section->error : std::nullopt;
    if (error)
        part.error->setText(title(part.kind) + QStringLiteral(": ") + *error);
    part.error->setVisible(error.has_value());
    part.regionErrors->setErrors(title(part.kind),
                                 present ? section->regionErrors : QMap<QString, QString>{});
    // The list follows its section by itself; it only takes space when there are rows.
    part.list->setVisible(present && part.list->shownCount() > 0);
}
