// The spend half of AppState: the month report and the daily history, fetched sparingly.
#include "core/Error.h"
#include "models/AppState.h"

#include <exception>
#include <utility>

namespace {

// Whether a result fetched at `fetched` may still be shown as current at `now`.
bool isRecent(const QDateTime& fetched, const QDateTime& now) {
    // secsTo is negative when `fetched` lies after `now`, so such a result also counts as recent;
    // if costReuseAge counted 600, a report fetched 599 seconds earlier is reused and one fetched
    // 600 seconds earlier is requested again.
    return fetched.secsTo(now) < AppState::costReuseAge.count();
}

} // namespace

// Time comes from m_services rather than the system clock; both refresh paths pass this value to
// their freshness check and into their request.
QDateTime AppState::now() const {
    return m_services.now();
}

// Does nothing without an AWS context, when not signed in, or while a request is already held;
// otherwise, unless `force` is set, a report fetched within costReuseAge is kept and nothing is
// requested.
void AppState::refreshCosts(bool force) {
    const auto context = aws();
    if (!context || !m_auth.is(AuthState::Kind::signedIn) || m_costsTask)
        return;
    // `now` is read once, so the freshness check and the request both use the same instant.
    const QDateTime now = this->now();
    if (!force && m_costs && isRecent(m_costs->fetched, now))
        return;
    // The lambda captures a QPointer rather than `this`, so the body can see whether the AppState
    // is gone when the answer arrives.
    auto task =
        TaskHandle::start([self = QPointer(this), context = *context, now](std::stop_token stop) {
            return costsBody(self, context, now, stop);
        });
    // A request that ended before its first wait has already reported.
    if (task.isRunning())
        setCostsTask(std::move(task));
}

// On success the report replaces the old one and clears the error; on failure the previous report
// stays and only the error is set; either way the task handle is cleared last.
QCoro::Task<> AppState::costsBody(QPointer<AppState> self, AWSContext context, QDateTime now,
                                  std::stop_token stop) {
    std::optional<CostReport> report;
    QString failure;
    try {
        report = co_await costReport(std::move(context), now, stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // A cancelled request was dropped with the profile it was made for.
    if (!self || stop.stop_requested())
        co_return;
    if (report) {
        self->setCosts(std::move(report));
        self->setCostsError(std::nullopt);
    } else {
        self->setCostsError(failure);
    }
    self->setCostsTask({});
}

// Opening the panel loads the history unless a recent one is already held; closing it keeps
// whatever was loaded.
void AppState::toggleCostHistory() {
    setCostHistoryOpen(!m_costHistoryOpen);
    if (m_costHistoryOpen)
        loadCostHistory(false);
}

// Same guards as refreshCosts, applied to the history task and the history's own fetched time.
void AppState::loadCostHistory(bool force) {
    const auto context = aws();
    if (!context || !m_auth.is(AuthState::Kind::signedIn) || m_costHistoryTask)
        return;
    const QDateTime now = this->now();
    if (!force && m_costHistory && isRecent(m_costHistory->fetched, now))
        return;
    auto task =
        TaskHandle::start([self = QPointer(this), context = *context, now](std::stop_token stop) {
            return costHistoryBody(self, context, now, stop);
        });
    if (task.isRunning())
        setCostHistoryTask(std::move(task));
}

QCoro::Task<> AppState::costHistoryBody(QPointer<AppState> self, AWSContext context, QDateTime now,
                                        std::stop_token stop) {
    // The profile is copied before `context` is moved into the request, so the answer can be
    // compared with the profile selected when it arrives.
    const QString profile = context.profile;
    std::optional<CostHistory> history;
    QString failure;
    try {
        history = co_await ::costHistory(std::move(context), now, stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // Besides a cancelled request or a destroyed AppState, an answer for a profile that is no
    // longer selected is discarded.
    if (!self || stop.stop_requested() || self->m_selectedProfile != profile)
        co_return;
    if (history) {
        self->setCostHistory(std::move(history));
        self->setCostHistoryError(std::nullopt);
    } else {
        self->setCostHistoryError(failure);
    }
    self->setCostHistoryTask({});
}

// The tasks are released before the values are cleared, so a request in flight sees its stop token
// set and returns without writing into the cleared state.
void AppState::resetCosts() {
    setCostsTask({});
    setCosts(std::nullopt);
    setCostsError(std::nullopt);
    setCostHistoryTask({});
    setCostHistory(std::nullopt);
    setCostHistoryError(std::nullopt);
}

// Each value setter emits its signal only when the value actually differs, so an identical result
// fetched again emits nothing.
void AppState::setCosts(std::optional<CostReport> costs) {
    if (m_costs == costs)
        return;
    m_costs = std::move(costs);
    Q_EMIT costsChanged();
}

void AppState::setCostsError(std::optional<QString> error) {
    if (m_costsError == error)
        return;
    m_costsError = std::move(error);
    Q_EMIT costsErrorChanged();
}

// costsTaskChanged reports whether a task is held, not which one: replacing one held handle with
// another emits nothing.
void AppState::setCostsTask(TaskHandle task) {
    const bool wasPresent = static_cast<bool>(m_costsTask);
    // Releasing a running handle cancels its request.
    m_costsTask = std::move(task);
    if (wasPresent != static_cast<bool>(m_costsTask))
        Q_EMIT costsTaskChanged();
}

void AppState::setCostHistory(std::optional<CostHistory> history) {
    if (m_costHistory == history)
        return;
    m_costHistory = std::move(history);
    Q_EMIT costHistoryChanged();
}

void AppState::setCostHistoryError(std::optional<QString> error) {
    if (m_costHistoryError == error)
        return;
    m_costHistoryError = std::move(error);
    Q_EMIT costHistoryErrorChanged();
}

// Same rule as setCostsTask: costHistoryTaskChanged fires only when the handle goes from held to
// empty or back.
void AppState::setCostHistoryTask(TaskHandle task) {
    const bool wasPresent = static_cast<bool>(m_costHistoryTask);
    m_costHistoryTask = std::move(task);
    if (wasPresent != static_cast<bool>(m_costHistoryTask))
        Q_EMIT costHistoryTaskChanged();
}
