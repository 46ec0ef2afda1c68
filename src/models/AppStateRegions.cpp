// All Regions: the sections list every enabled region of the account, a bounded number of runs
// at a time, each region's failure kept to itself.
#include "core/Error.h"
#include "models/AppState.h"
#include "services/ResourceProviders.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Key for m_runningRegionJobs: the kind's raw value and the region joined by one space; if
// rawValue gave "ec2", region "eu-west-1" would give "ec2 eu-west-1".
QString jobKey(ServiceKind kind, const QString& region) {
    return rawValue(kind) + u' ' + region;
}

} // namespace

// Clamped to 2..8: a machine reporting 16 threads gets 8, one reporting 1 gets 2.
int AppState::defaultRegionRuns() noexcept {
    return std::clamp(QThread::idealThreadCount(), 2, 8);
}

// A region counts as loaded when it has no pending jobs, which includes a region never asked for;
// e.g. regions [a, b, c] with two jobs pending in b gives loaded 2 of total 3. Loading holds while
// the regions list is fetched or any kind still has jobs.
AppState::RegionProgress AppState::regionProgress() const {
    RegionProgress progress;
    progress.total = int(m_regions.size());
    for (const QString& region : m_regions)
        progress.loaded += m_regionPending.value(region) == 0;
    progress.loading = m_regionsTask.isRunning() ||
                       std::ranges::any_of(m_kindPending, [](int pending) { return pending > 0; });
    return progress;
}

// Sums the selected profile's running instances and databases over every region except the current
// one; a region with nothing running adds nothing and is not counted in `regions`.
AppState::OtherRegions AppState::otherRegions() const {
    OtherRegions others;
    const QString here = region();
    const auto counts = m_runningElsewhere.value(m_selectedProfile);
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry) {
        if (entry.key() == here || (entry->instances == 0 && entry->databases == 0))
            continue;
        others.instances += entry->instances;
        others.databases += entry->databases;
        ++others.regions;
    }
    return others;
}

// regionProgressChanged is emitted too, since the progress total is the size of this list.
void AppState::setRegions(QStringList regions) {
    if (m_regions == regions)
        return;
    m_regions = std::move(regions);
    Q_EMIT regionsChanged();
    Q_EMIT regionProgressChanged();
}

void AppState::setRegionsError(std::optional<QString> error) {
    if (m_regionsError == error)
        return;
    m_regionsError = std::move(error);
    Q_EMIT regionsErrorChanged();
}

// Runs only in all-regions mode while signed in; the shown kinds are read before clearSections
// runs, then each kind that was shown or is expanded is refreshed.
void AppState::retryRegions() {
    if (!allRegions() || !m_auth.is(AuthState::Kind::signedIn))
        return;
    // Every section shown before loads again, not only the expanded ones.
    const QList<ServiceKind> shown = m_sections.keys();
    clearSections();
    for (const ServiceKind kind : allServiceKinds)
        if (shown.contains(kind) || m_expanded.contains(kind))
            refresh(kind);
}

// Outside all-regions mode or without a provider, the returned task wraps an already resolved
// completion, so awaiting it ends at once; otherwise it joins any queued or running load of this
// kind and region.
QCoro::Task<> AppState::refreshRegion(ServiceKind kind, QString region) {
    if (!allRegions() || !provider(kind)) {
        Completion<> nothing;
        nothing.resolve();
        return TaskHandle::awaitFinished(nothing);
    }
    return TaskHandle::awaitFinished(enqueueRegion(kind, region, true));
}

// The returned task ends when the kind has nothing left pending, since its completion joins the
// kind's waiters that regionLoaded releases.
QCoro::Task<> AppState::loadAllRegions(ServiceKind kind) {
    Completion<> done;
    // Nothing is asked of an account that is not signed in.
    if (!provider(kind)) {
        done.resolve();
        return TaskHandle::awaitFinished(done);
    }
    if (m_regions.isEmpty()) {
        // Loads once the regions are known; the waiter goes with the kind's loads.
        m_awaitingRegions.insert(kind);
        m_kindWaiters[size_t(kind)].push_back(done);
        updateSection(kind, [](SectionState& section) { section.isLoading = true; });
        // listRegions starts no second fetch while one runs; when the fetch ends, regionsBody
        // enqueues every kind in m_awaitingRegions.
        listRegions();
        Q_EMIT regionProgressChanged();
        return TaskHandle::awaitFinished(done);
    }
    const size_t at = size_t(kind);
    // An account-wide kind is loaded once, in the current region, instead of once per region.
    if (isAccountWide(kind)) {
        enqueueRegion(kind, region(), true);
    } else {
        for (const QString& region : std::as_const(m_regions))
            enqueueRegion(kind, region, true);
    }
    // With no job pending for the kind, the completion is resolved here, since regionLoaded would
    // never release it.
    if (m_kindPending[at] == 0)
        done.resolve();
    else
        m_kindWaiters[at].push_back(done);
    return TaskHandle::awaitFinished(done);
}

void AppState::listRegions() {
    if (m_regionsTask.isRunning())
        return;
    const auto context = aws();
    if (!context)
        return;
    // The sections generation is captured so a list that arrives after the sections were reset is
    // dropped by regionsBody.
    m_regionsTask = TaskHandle::start([self = QPointer(this), context = *context,
                                       generation = m_sectionsGeneration](std::stop_token stop) {
        return regionsBody(self, context, generation, stop);
    });
}

QCoro::Task<> AppState::regionsBody(QPointer<AppState> self, AWSContext context, quint64 generation,
                                    std::stop_token stop) {
    QStringList regions;
    QString failure;
    try {
        regions = co_await Regions::list(context, stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!self || stop.stop_requested() || self->m_sectionsGeneration != generation)
        co_return;
    // An empty list, whether from a failure or an empty answer, falls back to the profile's own
    // region, and the error names the region kept and the reason.
    if (regions.isEmpty()) {
        // The profile's own region still answers for itself.
        const QString why = failure.isEmpty() ? QStringLiteral("the answer named none") : failure;
        self->setRegionsError(QStringLiteral("Couldn't list the regions, so only ") +
                              context.region + QStringLiteral(" is shown: ") + why);
        regions = {context.region};
    } else {
        self->setRegionsError(std::nullopt);
    }
    self->setRegions(std::move(regions));
    // The waiting set is taken and emptied in one step; waiting kinds are then enqueued in
    // allServiceKinds order, account-wide ones only in the profile's region.
    const QSet<ServiceKind> waiting = std::exchange(self->m_awaitingRegions, {});
    for (const ServiceKind kind : allServiceKinds) {
        if (!waiting.contains(kind))
            continue;
        if (isAccountWide(kind)) {
            self->enqueueRegion(kind, context.region, true);
        } else {
            for (const QString& region : std::as_const(self->m_regions))
                self->enqueueRegion(kind, region, true);
        }
    }
}

// With `join`, a matching queued job gains this completion, while a matching running job puts it
// among the kind's waiters instead, because a running job has left the queue and its waiter list
// can no longer be reached. Without `join`, a new job is always queued.
Completion<> AppState::enqueueRegion(ServiceKind kind, const QString& region, bool join) {
    Completion<> done;
    if (join) {
        // A load of the same kind and region already on its way answers for this one.
        const auto queued = std::ranges::find_if(m_regionQueue, [&](const RegionJob& job) {
            return job.kind == kind && job.region == region;
        });
        if (queued != m_regionQueue.end()) {
            queued->waiters.push_back(done);
            return done;
        }
        if (m_runningRegionJobs.contains(jobKey(kind, region))) {
            m_kindWaiters[size_t(kind)].push_back(done);
            return done;
        }
    }
    RegionJob job{kind, region, {}};
    job.waiters.push_back(done);
    // Region by region, so regions finish one after another and the progress means something;
    // within a region, kinds keep the order they were asked in.
    const qsizetype rank = m_regions.indexOf(region);
    const auto later = std::ranges::find_if(m_regionQueue, [&](const RegionJob& queued) {
        return m_regions.indexOf(queued.region) > rank;
    });
    m_regionQueue.insert(later, std::move(job));
    // Each new job raises the pending count of its region and of its kind; regionLoaded lowers
    // both.
    ++m_regionPending[region];
    ++m_kindPending[size_t(kind)];
    updateSection(kind, [](SectionState& section) { section.isLoading = true; });
    Q_EMIT regionProgressChanged();
    startRegionWorkers();
    return done;
}

void AppState::startRegionWorkers() {
    // Adds workers until regionRuns() are active or the queue is empty.
    while (m_regionWorkerCount < regionRuns() && qsizetype(m_regionQueue.size()) > 0) {
        ++m_regionWorkerCount;
        // Each worker takes its first job before it first waits, so the queue shrinks here.
        m_regionWorkers.start(
            [self = QPointer(this), generation = m_sectionsGeneration](std::stop_token stop) {
                return regionWorker(self, generation, stop);
            });
    }
}

// Takes jobs from the queue front until the queue is empty, the worker is stopped or the sections
// generation changes; it gives its slot back only if the generation is still the one it started
// with.
QCoro::Task<> AppState::regionWorker(QPointer<AppState> self, quint64 generation,
                                     std::stop_token stop) {
    while (self && !stop.stop_requested() && self->m_sectionsGeneration == generation &&
           !self->m_regionQueue.empty()) {
        RegionJob job = std::move(self->m_regionQueue.front());
        self->m_regionQueue.pop_front();
        const QString key = jobKey(job.kind, job.region);
        // Marking the job running makes enqueueRegion join it rather than queue the same kind and
        // region again.
        self->m_runningRegionJobs.insert(key);
        std::optional<QList<Resource>> resources;
        QString failure;
        // A missing provider counts as a failure for that region, so its pending counts still go
        // down.
        if (auto provider = self->provider(job.kind, job.region)) {
            try {
                resources = co_await provider->list(stop);
            } catch (const std::exception& error) {
                failure = describe(error);
            }
        } else {
            failure = QStringLiteral("Not signed in.");
        }
        // Dropped with the sections: nothing of it may show, and whoever waits is let go.
        if (!self || stop.stop_requested() || self->m_sectionsGeneration != generation) {
            for (Completion<>& waiter : job.waiters)
                waiter.resolve();
            co_return;
        }
        self->m_runningRegionJobs.remove(key);
        self->regionLoaded(std::move(job), std::move(resources), failure);
    }
    if (self && self->m_sectionsGeneration == generation)
        --self->m_regionWorkerCount;
}

// Merges one job's result into its section, then lowers the pending counts and resolves the job's
// waiters; when the kind has nothing left pending, the section is marked loaded and the kind's own
// waiters are released.
void AppState::regionLoaded(RegionJob job, std::optional<QList<Resource>> resources,
                            const QString& failure) {
    const ServiceKind kind = job.kind;
    const QString& region = job.region;
    const bool accountWide = isAccountWide(kind);
    if (resources) {
        // Rows of a regional kind are stamped with the job's region, which the removal and the
        // sort below rely on.
        if (!accountWide)
            for (Resource& resource : *resources)
                resource.region = region;
        countRunning(kind, region, *resources);
    }
    updateSection(kind, [&](SectionState& section) {
        if (resources && accountWide) {
            section.resources = std::move(*resources);
            section.error.reset();
        } else if (resources) {
            // The region's rows are replaced where they stand: rows go by region, in the
            // order the regions are listed, each region's in its adapter's order.
            section.resources.removeIf(
                [&region](const Resource& resource) { return resource.region == region; });
            section.resources << std::move(*resources);
            QHash<QString, qsizetype> order;
            for (qsizetype i = 0; i < m_regions.size(); ++i)
                order.insert(m_regions[i], i);
            // E.g. regions [a, b], with b's rows already present and a's appended: the stable sort
            // puts a's rows first, each region's rows keeping their order. Rows of an unlisted
            // region get order.size() and sort last.
            std::ranges::stable_sort(section.resources, {}, [&order](const Resource& resource) {
                return order.value(resource.region, order.size());
            });
            section.regionErrors.remove(region);
        } else if (accountWide) {
            section.error = failure;
        } else {
            // A failed region keeps its earlier rows and records its error under the region's
            // name.
            section.regionErrors.insert(region, failure);
        }
    });
    // The entry is removed at zero, so regionProgress reads the region as loaded through value()
    // returning 0.
    if (--m_regionPending[region] <= 0)
        m_regionPending.remove(region);
    const size_t at = size_t(kind);
    --m_kindPending[at];
    for (Completion<>& waiter : job.waiters)
        waiter.resolve();
    // The count is set back to exactly zero before the section is marked loaded and not loading.
    if (m_kindPending[at] <= 0) {
        m_kindPending[at] = 0;
        updateSection(kind, [](SectionState& section) {
            section.isLoading = false;
            section.loaded = true;
        });
        for (Completion<>& waiter : std::exchange(m_kindWaiters[at], {}))
            waiter.resolve();
    }
    Q_EMIT regionProgressChanged();
}

// Only ec2 and rds are counted, into instances and databases; otherRegionsChanged fires only when
// the totals change, so updating the current region's count emits nothing.
void AppState::countRunning(ServiceKind kind, const QString& region,
                            const QList<Resource>& resources) {
    if (kind != ServiceKind::ec2 && kind != ServiceKind::rds)
        return;
    const int running =
        int(std::ranges::count(resources, ResourceStatus::running, &Resource::status));
    const OtherRegions before = otherRegions();
    RunningCount& count = m_runningElsewhere[m_selectedProfile][region];
    (kind == ServiceKind::ec2 ? count.instances : count.databases) = running;
    if (otherRegions() != before)
        Q_EMIT otherRegionsChanged();
}

// Cancels the regions fetch and every worker, zeroes all counters and resolves every waiter,
// whether on a queued job or on a kind, so no awaiting task stays open.
void AppState::dropRegionLoads() {
    m_regionsTask.clear();
    // Ending the workers ends their runs (SIGTERM); queued loads never start.
    m_regionWorkers.cancelAll();
    m_regionWorkerCount = 0;
    std::deque<RegionJob> queued = std::exchange(m_regionQueue, {});
    m_runningRegionJobs.clear();
    m_regionPending.clear();
    m_kindPending.fill(0);
    m_awaitingRegions.clear();
    for (RegionJob& job : queued)
        for (Completion<>& waiter : job.waiters)
            waiter.resolve();
    for (auto& waiters : m_kindWaiters)
        for (Completion<>& waiter : std::exchange(waiters, {}))
            waiter.resolve();
    Q_EMIT regionProgressChanged();
}
