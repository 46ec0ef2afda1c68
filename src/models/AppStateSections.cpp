// The resource half of AppState: one section per service, loads, actions and what follows them.
#include "core/Error.h"
#include "core/Sleep.h"
#include "models/AppState.h"
#include "services/ResourceProviders.h"

#include <algorithm>
#include <exception>
#include <utility>

void AppState::clearSections() {
    ++m_sectionsGeneration;
    for (Load& load : m_loads)
        load.task.clear();
    dropRegionLoads();
    setRegions({});
    setRegionsError(std::nullopt);
    const QList<ServiceKind> dropped = m_sections.keys();
    m_sections.clear();
    for (const ServiceKind kind : allServiceKinds)
        if (dropped.contains(kind))
            Q_EMIT sectionChanged(kind);
}

std::unique_ptr<ResourceProvider> AppState::provider(ServiceKind kind) const {
    const auto context = aws();
    if (!context || !m_auth.is(AuthState::Kind::signedIn))
        return nullptr;
    return makeProvider(kind, *context);
}

std::unique_ptr<ResourceProvider> AppState::provider(ServiceKind kind,
                                                     const QString& region) const {
    auto context = aws();
    if (!context || !m_auth.is(AuthState::Kind::signedIn))
        return nullptr;
    context->region = region;
    return makeProvider(kind, std::move(*context));
}

QCoro::Task<> AppState::reloadAfterAction(ServiceKind kind, const QString& region) {
    if (allRegions() && !region.isEmpty())
        return TaskHandle::awaitFinished(enqueueRegion(kind, region, false));
    return load(kind, false);
}

bool AppState::isCurrent(const QString& profile, const QString& region) const {
    return m_selectedProfile == profile && this->region() == region;
}

QCoro::Task<> AppState::refresh(ServiceKind kind) {
    if (allRegions())
        return loadAllRegions(kind);
    return load(kind, true);
}

QCoro::Task<> AppState::load(ServiceKind kind, bool join) {
    Load& running = m_loads[size_t(kind)];
    const QString region = this->region();
    // A click or key repeated while a load runs gets that load, not another run of the tool.
    if (join && running.task.isRunning() && !running.task.isCancelled() &&
        isCurrent(running.profile, running.region))
        return TaskHandle::awaitFinished(running.task.finished());
    // A load it replaces is ended: its answer would be older than this one's.
    running = Load{m_selectedProfile, region,
                   TaskHandle::start([self = QPointer(this), kind](std::stop_token stop) {
                       return refreshBody(self, kind, stop);
                   })};
    return TaskHandle::awaitFinished(running.task.finished());
}

QCoro::Task<> AppState::refreshBody(QPointer<AppState> self, ServiceKind kind,
                                    std::stop_token stop) {
    const std::unique_ptr<ResourceProvider> provider = self->provider(kind);
    if (!provider)
        co_return;
    const QString profile = self->m_selectedProfile;
    const QString region = self->region();
    self->updateSection(kind, [](SectionState& section) { section.isLoading = true; });

    std::optional<QList<Resource>> resources;
    QString failure;
    try {
        resources = co_await provider->list(stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // The answer belongs to the account it was asked of; the user may have moved on. A
    // cancelled load was replaced or dropped with its section and has nothing to say.
    if (!self || stop.stop_requested() || !self->isCurrent(profile, region))
        co_return;
    self->updateSection(kind, [&](SectionState& section) {
        if (resources) {
            section.resources = std::move(*resources);
            section.error.reset();
        } else {
            section.error = failure;
        }
        section.isLoading = false;
        section.loaded = true;
    });
}

void AppState::refreshExpanded() {
    for (const ServiceKind kind : allServiceKinds)
        if (m_expanded.contains(kind))
            refresh(kind);
}

bool AppState::isExpanded(ServiceGroup group) const {
    return std::ranges::any_of(kinds(group),
                               [this](ServiceKind kind) { return m_expanded.contains(kind); });
}

void AppState::toggle(ServiceGroup group) {
    QSet<ServiceKind> expanded = m_expanded;
    if (isExpanded(group)) {
        for (const ServiceKind kind : kinds(group)) {
            expanded.remove(kind);
            setExpanded(expanded);
        }
        return;
    }
    for (const ServiceKind kind : kinds(group)) {
        expanded.insert(kind);
        setExpanded(expanded);
    }
    // Sections loaded before, even those that failed, are shown as they are.
    for (const ServiceKind kind : kinds(group))
        if (!section(kind).loaded)
            refresh(kind);
}

std::optional<ResourceStatus> AppState::status(const QString& key, ServiceKind kind) const {
    const auto entry = m_sections.constFind(kind);
    if (entry == m_sections.cend())
        return std::nullopt;
    const auto resource = std::ranges::find(entry->resources, key, &Resource::key);
    if (resource == entry->resources.cend())
        return std::nullopt;
    return resource->status;
}

QCoro::Task<> AppState::perform(ResourceAction action, Resource resource, ServiceKind kind) {
    return TaskHandle::awaitFinished(m_actions.start(
        [self = QPointer(this), action, resource = std::move(resource),
         kind](std::stop_token stop) { return performBody(self, action, resource, kind, stop); }));
}

QCoro::Task<> AppState::performBody(QPointer<AppState> self, ResourceAction action,
                                    Resource resource, ServiceKind kind, std::stop_token stop) {
    // A row listed with every region acts in its own region.
    const QString rowRegion = resource.region;
    const std::unique_ptr<ResourceProvider> provider =
        rowRegion.isEmpty() ? self->provider(kind) : self->provider(kind, rowRegion);
    if (!provider)
        co_return;
    const QString id = resource.key();
    const QString name = resource.name;
    const QString profile = self->m_selectedProfile;
    const QString region = self->region();
    const quint64 generation = self->m_sectionsGeneration;
    self->updateSection(kind, [&id](SectionState& section) { section.actionsInFlight.insert(id); });

    std::optional<QString> failure;
    try {
        co_await provider->perform(action, std::move(resource), stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // Everything below speaks of the account the action was run in; after a switch of
    // profile or region its section is gone and nothing of it may reach the new one.
    const auto stillCurrent = [&] {
        return self && self->isCurrent(profile, region) && self->m_sectionsGeneration == generation;
    };
    if (!stillCurrent())
        co_return;
    self->updateSection(kind, [&id](SectionState& section) { section.actionsInFlight.remove(id); });
    // A load that started before the action would show the resource as it was.
    co_await self->reloadAfterAction(kind, rowRegion);
    if (!stillCurrent())
        co_return;
    if (failure) {
        // Set after the reload so the action's error stays in view; nothing to follow.
        self->updateSection(kind, [&failure](SectionState& section) { section.error = failure; });
        self->settled(kind, action, id, name, failure);
        co_return;
    }

    // Follows the resource while it changes. A wait cut short by a stop still reloads.
    const auto sleep = self->m_services.sleep;
    for (size_t wait = 0; wait < settleWaits.size(); ++wait) {
        if (wait > 0 && self->status(id, kind) != ResourceStatus::transitioning)
            break;
        try {
            co_await sleep(settleWaits[wait], stop);
        } catch (const CancelledError&) {
        }
        if (!stillCurrent())
            co_return;
        co_await self->reloadAfterAction(kind, rowRegion);
        if (!stillCurrent())
            co_return;
    }
    self->settled(kind, action, id, name, std::nullopt);
}

void AppState::settled(ServiceKind kind, ResourceAction action, const QString& id,
                       const QString& name, std::optional<QString> error) {
    ActionOutcome outcome{kind, action, name, std::nullopt, std::move(error)};
    const auto entry = m_sections.constFind(kind);
    if (entry != m_sections.cend()) {
        const auto listed = std::ranges::find(entry->resources, id, &Resource::key);
        if (listed != entry->resources.cend())
            outcome.resource = *listed;
    }
    Q_EMIT actionSettled(outcome);
}
