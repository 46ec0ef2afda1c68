#pragma once

#include "core/TaskHandle.h"
#include "models/Tunnel.h"
#include "models/WindowTargets.h"
#include "services/DatabaseEndpoint.h"
#include "services/TunnelCandidates.h"

#include <QList>
#include <QObject>
#include <QString>

class TunnelList;

// What a tunnel to a database needs, found with the tool: the database's endpoint and the
// running instances of its network that Session Manager reaches, the one chosen last time for
// this database first. Lives on the GUI thread; announces every change with changed().
class DatabaseTunnelPlan final : public QObject {
    Q_OBJECT

public:
    enum class Phase { finding, ready, failed };
    Q_ENUM(Phase)

    // list must outlive the plan; finding starts at once.
    DatabaseTunnelPlan(TunnelList& list, DatabaseTunnelTarget target, QObject* parent = nullptr);

    [[nodiscard]] Phase phase() const noexcept { return m_phase; }
    // Why no tunnel can be opened: the tool's message, or what is missing and what would help.
    [[nodiscard]] const QString& problem() const noexcept { return m_problem; }
    [[nodiscard]] const DatabaseEndpoint& endpoint() const noexcept { return m_endpoint; }
    [[nodiscard]] const QList<TunnelCandidate>& candidates() const noexcept { return m_candidates; }

    // The tunnel through via to the database, named "<database> via <instance>", on the
    // database's own port locally: the dialog adjusts the local port and name.
    [[nodiscard]] TunnelDefinition definition(const TunnelCandidate& via) const;
    // Remembers via as this database's choice.
    void choose(const TunnelCandidate& via);

    // Looks again, after a failure.
    void retry();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> find(QPointer<DatabaseTunnelPlan> self, AWSContext aws, QString database,
                              std::stop_token stop);
    void setFound(DatabaseEndpoint endpoint, QList<TunnelCandidate> candidates);
    void setFailed(QString problem);

    TunnelList& m_list;
    DatabaseTunnelTarget m_target;
    Phase m_phase = Phase::finding;
    QString m_problem;
    DatabaseEndpoint m_endpoint;
    QList<TunnelCandidate> m_candidates;
    TaskHandle m_finding; // cancelled with the plan
};
