/*
 * Finds, on a background task, a database's endpoint and the instances in its network that can
 * carry a tunnel, and reports the result as a phase that the GUI reads after changed(). The
 * constructor calls retry(), which starts find() with a weak pointer to the plan. find() reads the
 * endpoint and then the candidates, and hands the outcome to setFound() or setFailed() only while
 * the plan still exists. choose() writes the picked instance back to the TunnelList, and
 * setFound() reads it from there on the next look.
 */
#include "models/DatabaseTunnelPlan.h"

#include "core/Error.h"
#include "models/TunnelList.h"

#include <algorithm>

DatabaseTunnelPlan::DatabaseTunnelPlan(TunnelList& list, DatabaseTunnelTarget target,
                                       QObject* parent)
    : QObject(parent), m_list(list), m_target(std::move(target)) {
    retry();
}

TunnelDefinition DatabaseTunnelPlan::definition(const TunnelCandidate& via) const {
    // Reads m_endpoint, so it is meaningful only once the phase is ready; for example, database
    // "orders" via "bastion" gives "orders via bastion".
    return {QStringLiteral("%1 via %2").arg(m_target.database, via.name),
            m_target.profile,
            m_target.region,
            TunnelTarget{via.instanceId, m_endpoint.address, m_endpoint.port},
            m_endpoint.port,
            false,
            m_endpoint.login};
}

void DatabaseTunnelPlan::choose(const TunnelCandidate& via) {
    m_list.setRoute(m_target.profile, m_target.region, m_target.database, via.instanceId);
}

void DatabaseTunnelPlan::retry() {
    m_phase = Phase::finding;
    m_problem.clear();
    Q_EMIT changed();
    // The lambda captures a QPointer and copies of the context, so the coroutine never reads
    // members of a plan that may be gone.
    m_finding =
        TaskHandle::start([self = QPointer(this),
                           aws = AWSContext{m_list.runner(), m_target.profile, m_target.region},
                           database = m_target.database](std::stop_token stop) {
            return find(self, aws, database, std::move(stop));
        });
}

QCoro::Task<> DatabaseTunnelPlan::find(QPointer<DatabaseTunnelPlan> self, AWSContext aws,
                                       QString database, std::stop_token stop) {
    try {
        QCoro::Task<DatabaseEndpoint> reading = DatabaseEndpoint::read(aws, database, stop);
        DatabaseEndpoint endpoint = co_await reading;
        QCoro::Task<QList<TunnelCandidate>> finding =
            TunnelCandidates::find(aws, endpoint.vpcId, stop);
        QList<TunnelCandidate> candidates = co_await finding;
        // Checked after both awaits because the plan may have been destroyed or the task stopped
        // while it waited; the result is then dropped.
        if (self && !stop.stop_requested())
            self->setFound(std::move(endpoint), std::move(candidates));
    } catch (const std::exception& error) {
        if (self && !stop.stop_requested())
            self->setFailed(describe(error));
    }
}

void DatabaseTunnelPlan::setFound(DatabaseEndpoint endpoint, QList<TunnelCandidate> candidates) {
    m_endpoint = std::move(endpoint);
    m_candidates = std::move(candidates);
    // An empty list fails with the database and VPC named, so the phase never becomes ready with
    // nothing to offer.
    if (m_candidates.isEmpty()) {
        setFailed(QStringLiteral(
                      "No instance can carry a tunnel to %1. It needs a running EC2 instance in %2 "
                      "that Session Manager manages: the SSM agent running and an instance profile "
                      "that allows Session Manager (AmazonSSMManagedInstanceCore).")
                      .arg(m_target.database, m_endpoint.vpcId));
        return;
    }
    // Last time's choice first, so it is the one offered.
    if (const std::optional<QString> chosen =
            m_list.route(m_target.profile, m_target.region, m_target.database)) {
        const auto found = std::ranges::find(m_candidates, *chosen, &TunnelCandidate::instanceId);
        // rotate moves only the remembered instance to the front and keeps the others in order:
        // [a, b, c] with c chosen becomes [c, a, b].
        if (found != m_candidates.end())
            std::rotate(m_candidates.begin(), found, found + 1);
    }
    m_phase = Phase::ready;
    Q_EMIT changed();
}

void DatabaseTunnelPlan::setFailed(QString problem) {
    m_problem = std::move(problem);
    m_phase = Phase::failed;
    Q_EMIT changed();
}
