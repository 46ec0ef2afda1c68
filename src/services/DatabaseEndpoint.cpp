/*
 * Turns the answer of one "rds describe-db-instances" run into a DatabaseEndpoint, or into an
 * Unreachable error that says why no tunnel can be opened yet. read builds the arguments with
 * describeArguments, has the AWS context decode the printed JSON into Answer, and hands it to
 * from. from picks the instance by identifier and checks its endpoint before its VPC, so the first
 * missing piece is the one reported.
 */
#include "services/DatabaseEndpoint.h"

#include "services/TunnelCandidates.h"

namespace {

// Why a database cannot be reached through a tunnel yet, in the user's terms.
class Unreachable final : public Error {
public:
    explicit Unreachable(QString message) : m_message(std::move(message)) {}
    [[nodiscard]] QString description() const override { return m_message; }

private:
    QString m_message;
};

} // namespace

QStringList DatabaseEndpoint::describeArguments(const QString& identifier) {
    return {QStringLiteral("rds"), QStringLiteral("describe-db-instances"),
            QStringLiteral("--db-instance-identifier"), identifier};
}

DatabaseEndpoint DatabaseEndpoint::from(const Answer& answer, const QString& identifier) {
    // Matches on the identifier rather than taking the first instance, so an answer that holds
    // other instances, or none, still fails with a precise message; the first match wins.
    const auto found =
        std::ranges::find(answer.dbInstances, identifier, &Answer::Instance::dbInstanceIdentifier);
    if (found == answer.dbInstances.end())
        throw Unreachable(QStringLiteral("RDS did not describe %1.").arg(identifier));
    const Answer::Instance& instance = *found;
    // value_or(0) makes a missing port fail the same test as a zero or negative one, so the later
    // dereference of port is known to hold a value; anything above 65535 is rejected too.
    if (!instance.endpoint || !instance.endpoint->address ||
        instance.endpoint->address->isEmpty() || instance.endpoint->port.value_or(0) <= 0 ||
        *instance.endpoint->port > 65535)
        throw Unreachable(
            QStringLiteral("%1 has no address yet. Open a tunnel once it is available.")
                .arg(identifier));
    // A missing subnet group and a missing VpcId end in the same id, which the check below rejects
    // along with any malformed one.
    const QString vpcId =
        instance.dbSubnetGroup ? instance.dbSubnetGroup->vpcId.value_or(QString()) : QString();
    // The id goes into a filter of a later run: only a well-formed one is used.
    if (!TunnelCandidates::isVpcId(vpcId))
        throw Unreachable(
            QStringLiteral("%1 is not in a VPC, so no instance can carry a tunnel to it.")
                .arg(identifier));
    // Engine, master user and database name are optional in the answer and become empty strings in
    // the login; they never stop an endpoint from being built.
    return {identifier,
            *instance.endpoint->address,
            *instance.endpoint->port,
            vpcId,
            {instance.engine.value_or(QString()), instance.masterUsername.value_or(QString()),
             instance.dbName.value_or(QString())}};
}

QCoro::Task<DatabaseEndpoint> DatabaseEndpoint::read(AWSContext aws, QString identifier,
                                                     std::stop_token stop) {
    // Named, not a temporary of the co_await: g++ 12 destroys those twice.
    QCoro::Task<Answer> reading = aws.decode<Answer>(describeArguments(identifier), stop);
    const Answer answer = co_await reading;
    co_return from(answer, identifier);
}
