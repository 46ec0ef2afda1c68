/*
 * Lists load balancers from "elbv2 describe-load-balancers", then fetches their tags in batches of
 * tagsLimit with describe-tags and joins them to rows by ARN. The tag step is best effort: an
 * Error other than cancellation is swallowed unless a stop was requested. Rows whose tags were
 * never described keep the empty tags that resource gives them. perform does nothing, because no
 * row offers an action.
 */
#include "services/ELB.h"

#include "core/Error.h"

#include <QHash>

namespace {

// provisioning and active_impaired, like any code not named here, show as transitioning.
ResourceStatus status(const QString& code) {
    if (code == u"active")
        return ResourceStatus::running;
    if (code == u"failed")
        return ResourceStatus::failed;
    return ResourceStatus::transitioning;
}

} // namespace

QList<Resource> ELBProvider::resources(const Response& response) {
    QList<Resource> rows;
    rows.reserve(response.loadBalancers.size());
    for (const LoadBalancer& loadBalancer : response.loadBalancers)
        rows.push_back(resource(loadBalancer));
    return rows;
}

Resource ELBProvider::resource(const LoadBalancer& loadBalancer) {
    // A missing State shows as "unknown", which status treats as transitioning.
    const QString code = loadBalancer.state ? loadBalancer.state->code : QStringLiteral("unknown");
    return Resource{
        .id = loadBalancer.loadBalancerArn,
        .name = loadBalancer.loadBalancerName,
        .detail = detailLine({loadBalancer.type, loadBalancer.scheme}),
        .status = status(code),
        .statusText = code,
        .actions = {},
        .scope = std::nullopt,
        .tags = {},
    };
}

QCoro::Task<QList<Resource>> ELBProvider::list(std::stop_token stop) {
    return listIn(m_aws, std::move(stop));
}

QCoro::Task<> ELBProvider::perform(ResourceAction, Resource, std::stop_token) {
    return nothingToDo();
}

QCoro::Task<QList<Resource>> ELBProvider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("elbv2"), QStringLiteral("describe-load-balancers")};
    const Response response = co_await aws.decode<Response>(std::move(arguments), stop);
    QList<Resource> rows = resources(response);
    // The listing carries no tags: one run per twenty load balancers asks for them.
    QList<TagDescription> described;
    try {
        // With 45 rows the runs take 20, 20 and 5 ARNs; with no rows no describe-tags run happens.
        for (qsizetype first = 0; first < rows.size(); first += tagsLimit) {
            QStringList ask{QStringLiteral("elbv2"), QStringLiteral("describe-tags"),
                            QStringLiteral("--resource-arns")};
            for (const Resource& row : rows.mid(first, tagsLimit))
                ask << row.id;
            // Descriptions gathered before a later run fails stay in described and are still
            // applied below.
            described +=
                (co_await aws.decode<TagDescriptions>(std::move(ask), stop)).tagDescriptions;
        }
    } catch (const CancelledError&) {
        // Caught first so that cancellation is never treated as a failed tag read.
        throw;
    } catch (const Error&) {
        // Tags are extra: a role that may list but not read tags still sees its load
        // balancers, only without tags.
        if (stop.stop_requested())
            throw;
    }
    addTags(rows, described);
    co_return rows;
}

void ELBProvider::addTags(QList<Resource>& rows, const QList<TagDescription>& described) {
    // Indexes rows by ARN so each description finds its row in one lookup; an ARN that matches no
    // row is skipped.
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rowOf.insert(rows[i].id, i);
    for (const TagDescription& description : described)
        if (const auto row = rowOf.constFind(description.resourceArn); row != rowOf.cend())
            rows[*row].tags = ResourceTags::of(description.tags);
}
