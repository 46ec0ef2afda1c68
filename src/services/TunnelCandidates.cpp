/*
 * Finds the instances a database tunnel can go through by combining two AWS CLI listings: the
 * Session Manager instances that report Online, and the running EC2 instances in one VPC. find
 * checks the VPC id, then awaits the two listings one after the other through AWSContext::decode.
 * It passes both results to candidates, which keeps the instances that appear in both.
 */
#include "services/TunnelCandidates.h"

#include <QRegularExpression>
#include <QSet>

namespace TunnelCandidates {

bool isVpcId(const QString& vpcId) {
    // The pattern is static, so it is compiled once. The anchors make the whole string match, so
    // "vpc-1f" passes while "vpc-1f,x" or an uppercase id does not.
    static const QRegularExpression pattern(QStringLiteral("^vpc-[0-9a-f]{1,32}$"));
    return pattern.match(vpcId).hasMatch();
}

QStringList managedArguments() {
    return {QStringLiteral("ssm"), QStringLiteral("describe-instance-information"),
            QStringLiteral("--filters"), QStringLiteral("Key=PingStatus,Values=Online")};
}

QStringList runningInVpcArguments(const QString& vpcId) {
    return {QStringLiteral("ec2"), QStringLiteral("describe-instances"),
            QStringLiteral("--filters"), QStringLiteral("Name=vpc-id,Values=") + vpcId,
            QStringLiteral("Name=instance-state-name,Values=running")};
}

QList<TunnelCandidate> candidates(const ManagedInstances& managed,
                                  const EC2Provider::Response& inVpc) {
    QSet<QString> online;
    // An entry without a PingStatus counts as Online. The set lets each instance below be looked
    // up without scanning the whole managed list.
    for (const auto& information : managed.instanceInformationList)
        if (information.pingStatus.value_or(QStringLiteral("Online")) == u"Online")
            online.insert(information.instanceId);
    QList<TunnelCandidate> found;
    for (const auto& reservation : inVpc.reservations)
        for (const auto& instance : reservation.instances)
            if (instance.state.name == u"running" && online.contains(instance.instanceId))
                found.append({instance.instanceId, instance.name().value_or(instance.instanceId)});
    return found;
}

QCoro::Task<QList<TunnelCandidate>> find(AWSContext aws, QString vpcId, std::stop_token stop) {
    // An invalid id returns an empty list before either listing runs, so the id never reaches a
    // filter argument.
    if (!isVpcId(vpcId))
        co_return QList<TunnelCandidate>();
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    QCoro::Task<ManagedInstances> listing = aws.decode<ManagedInstances>(managedArguments(), stop);
    const ManagedInstances managed = co_await listing;
    QCoro::Task<EC2Provider::Response> instances =
        aws.decode<EC2Provider::Response>(runningInVpcArguments(vpcId), stop);
    const EC2Provider::Response inVpc = co_await instances;
    co_return candidates(managed, inVpc);
}

} // namespace TunnelCandidates
