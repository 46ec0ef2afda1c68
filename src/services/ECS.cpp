/*
 * Lists the ECS services of every cluster and scales or redeploys them through the command-line
 * tool. listIn lists the cluster ARNs, and for each cluster servicesIn lists the service ARNs and
 * describes them in slices of describeLimit, with their tags included. resources then sorts all
 * the services by name into rows. describe runs each slice itself through CLI::run and logs the
 * run whether it succeeds, fails or throws. perform takes the cluster from the row's scope and
 * issues update-service with a desired count of 1 or 0, or with a forced new deployment.
 */
#include "services/ECS.h"

#include "core/CLI.h"
#include "core/Error.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

// The last non-empty piece of "arn:aws:ecs:region:account:cluster/name".
QString clusterName(const QString& arn) {
    // An ARN without a slash comes back whole as its only piece; only an empty or all-slash string
    // takes the fallback. For example, ".../cluster/prod" gives "prod".
    const QStringList pieces = arn.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? arn : pieces.back();
}

// A service that is not ACTIVE is always transitioning. With a desired count of 0 and nothing
// running it is stopped, and it is running only when the running count meets the desired count
// with nothing pending. For example, desired 2, running 2, pending 0 is running, while desired 0
// with 1 still running is transitioning.
ResourceStatus status(const ECSProvider::Service& service) {
    if (service.status != u"ACTIVE")
        return ResourceStatus::transitioning;
    if (service.desiredCount == 0 && service.runningCount == 0)
        return ResourceStatus::stopped;
    if (service.runningCount == service.desiredCount && service.pendingCount == 0)
        return ResourceStatus::running;
    return ResourceStatus::transitioning;
}

} // namespace

QList<Resource> ECSProvider::resources(QList<Service> services) {
    // The stable sort keeps the listing order among equal names, which can come from different
    // clusters.
    std::stable_sort(services.begin(), services.end(), [](const Service& a, const Service& b) {
        return QString::compare(a.serviceName, b.serviceName, Qt::CaseSensitive) < 0;
    });
    QList<Resource> rows;
    rows.reserve(services.size());
    for (const Service& service : services)
        rows.push_back(resource(service));
    return rows;
}

Resource ECSProvider::resource(const Service& service) {
    // For example, 1 task running of 2 desired reads "1/2 running".
    const QString counts = QString::number(service.runningCount) + u'/' +
                           QString::number(service.desiredCount) + QStringLiteral(" running");
    // Actions follow the desired count, not the status: a service scaled to zero can be started
    // even while its tasks drain, and any other service can be stopped or redeployed.
    return Resource{
        .id = service.serviceArn,
        .name = service.serviceName,
        .detail = detailLine({clusterName(service.clusterArn), service.launchType, counts}),
        .status = status(service),
        .statusText = service.status.toLower(),
        .actions = service.desiredCount == 0
                       ? QList<ResourceAction>{ResourceAction::start}
                       : QList<ResourceAction>{ResourceAction::stop, ResourceAction::reboot},
        .scope = Resource::Scope::ecsCluster(service.clusterArn),
        .tags = ResourceTags::of(service.tags),
    };
}

QCoro::Task<QList<Resource>> ECSProvider::list(std::stop_token stop) {
    return listIn(m_aws, std::move(stop));
}

QCoro::Task<> ECSProvider::perform(ResourceAction action, Resource resource, std::stop_token stop) {
    return performIn(m_aws, action, std::move(resource), std::move(stop));
}

QCoro::Task<QList<ECSProvider::Service>> ECSProvider::services(QString clusterArn,
                                                               std::stop_token stop) {
    return servicesIn(m_aws, std::move(clusterArn), std::move(stop));
}

QCoro::Task<QList<Resource>> ECSProvider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("ecs"), QStringLiteral("list-clusters")};
    const ClusterList clusters = co_await aws.decode<ClusterList>(std::move(arguments), stop);
    // One cluster after another: a listing never floods the account with parallel calls.
    QList<Service> all;
    for (const QString& cluster : clusters.clusterArns)
        all += co_await servicesIn(aws, cluster, stop);
    // Sorting happens once over all clusters, so rows from different clusters interleave by name.
    co_return resources(std::move(all));
}

QCoro::Task<QList<ECSProvider::Service>> ECSProvider::servicesIn(AWSContext aws, QString clusterArn,
                                                                 std::stop_token stop) {
    QStringList arguments{QStringLiteral("ecs"), QStringLiteral("list-services"),
                          QStringLiteral("--cluster"), clusterArn};
    const ServiceList list = co_await aws.decode<ServiceList>(std::move(arguments), stop);
    QList<Service> described;
    // For 23 services the slices start at 0, 10 and 20 and hold 10, 10 and 3 ARNs, because mid
    // clips the last slice; a cluster with no services runs no describe at all.
    for (qsizetype first = 0; first < list.serviceArns.size(); first += describeLimit) {
        // The tags come in the same answer when asked for; no run per service.
        QStringList slice{QStringLiteral("ecs"),       QStringLiteral("describe-services"),
                          QStringLiteral("--cluster"), clusterArn,
                          QStringLiteral("--include"), QStringLiteral("TAGS"),
                          QStringLiteral("--services")};
        slice += list.serviceArns.mid(first, describeLimit);
        described += co_await describe(aws, std::move(slice), stop);
    }
    co_return described;
}

// Runs one describe-services slice the way Runner::check would, through CLI::run and
// Runner::log, so its history record and its error read like every other run's.
QCoro::Task<QList<ECSProvider::Service>>
ECSProvider::describe(AWSContext aws, QStringList arguments, std::stop_token stop) {
    // The context's extra arguments are added once, and the same full list goes to both the run
    // and the log.
    const QStringList full = aws.args(std::move(arguments));
    // Taken before the run so the log records when it began.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    CLIResult result;
    try {
        result = co_await CLI::run(aws.runner.executable, full, std::move(stop));
    } catch (...) {
        aws.runner.log(full, started, -1);
        throw;
    }
    aws.runner.log(full, started, result.exitCode);
    // A non-zero exit becomes a CLIError named after the executable's file name, with the trimmed
    // stderr as its text.
    if (result.exitCode != 0) {
        throw CLIError(QFileInfo(aws.runner.executable).fileName(),
                       result.stderrString().trimmed());
    }
    co_return JSON::decode<ServiceDescriptions>(result.stdoutBytes).services;
}

QCoro::Task<> ECSProvider::performIn(AWSContext aws, ResourceAction action, Resource resource,
                                     std::stop_token stop) {
    const std::optional<QString> cluster = resource.ecsCluster();
    // Only rows this adapter listed carry their cluster; anything else cannot be addressed, and
    // saying so beats pretending the service accepted a request nobody sent.
    if (!cluster)
        throw CLIError(
            QStringLiteral("ecs"),
            QStringLiteral("The service %1 has no cluster to act in.").arg(resource.name));
    // resource.id is the service ARN that resource() stored; the cluster comes from the row's
    // scope.
    QStringList arguments{QStringLiteral("ecs"),       QStringLiteral("update-service"),
                          QStringLiteral("--cluster"), *cluster,
                          QStringLiteral("--service"), resource.id};
    switch (action) {
    case ResourceAction::start:
        // Start always asks for one task, whatever the count was before the service was stopped;
        // reboot keeps the count and only replaces the tasks.
        arguments << QStringLiteral("--desired-count") << QStringLiteral("1");
        break;
    case ResourceAction::stop:
        arguments << QStringLiteral("--desired-count") << QStringLiteral("0");
        break;
    case ResourceAction::reboot:
        arguments << QStringLiteral("--force-new-deployment");
        break;
    }
    co_await aws.runner.check(aws.args(std::move(arguments)), std::move(stop));
}
