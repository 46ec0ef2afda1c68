/*
 * Turns AppState's actionSettled into notice signals, unless the panel is open, with describe()
 * choosing the wording from the outcome.
 */
#include "models/SettleNotifier.h"

#include "models/AppState.h"

SettleNotifier::SettleNotifier(AppState& state, std::function<bool()> panelOpen, QObject* parent)
    : QObject(parent), m_panelOpen(std::move(panelOpen)) {
    connect(&state, &AppState::actionSettled, this, &SettleNotifier::settled);
}

SettleNotifier::Notice SettleNotifier::describe(const ActionOutcome& outcome) {
    const QString where = title(outcome.kind);
    // Cases are tried in order: an error, a resource no longer listed, a state still changing,
    // then the final state; failed is true only for an error or a failed status.
    if (outcome.error)
        return {QStringLiteral("Couldn't %1 %2").arg(verb(outcome.action).toLower(), outcome.name),
                *outcome.error, true};
    if (!outcome.resource)
        return {QStringLiteral("%1 is no longer listed").arg(outcome.name), where, false};
    const Resource& resource = *outcome.resource;
    // The service's own word for the state ("running", "stopped", "available").
    const QString state = resource.statusText.toLower();
    if (resource.status == ResourceStatus::transitioning)
        return {QStringLiteral("%1 is still %2").arg(resource.name, state), where, false};
    return {QStringLiteral("%1 is %2").arg(resource.name, state), where,
            resource.status == ResourceStatus::failed};
}

void SettleNotifier::settled(const ActionOutcome& outcome) {
    // An empty callback counts as a closed panel.
    if (m_panelOpen && m_panelOpen())
        return;
    Q_EMIT notice(describe(outcome));
}
