/*
 * Maps the JSON of "ec2 describe-instances" onto generic Resource rows and turns start, stop and
 * reboot into the matching ec2 commands. The helpers at the top map a raw state name to a status
 * and to the actions allowed in it, and map an action to its command name. list and perform
 * forward to the static listIn and performIn with a copy of the context, so the running coroutine
 * owns its context and never refers back to the provider.
 */
#include "services/EC2.h"

#include "services/ResourceTags.h"

namespace {

// Only blanks and tabs: a tag value is one line as typed in the console.
QString trimBlanks(const QString& text) {
    // Walks inward from both ends, and the two loop bounds stop the ends from crossing, so an
    // all-blank value gives an empty slice; for example, "  web\t" gives "web".
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Any other state, such as pending or stopping, shows as transitioning; an instance that is
// terminated or shutting down shows as failed.
ResourceStatus status(const QString& state) {
    if (state == u"running")
        return ResourceStatus::running;
    if (state == u"stopped")
        return ResourceStatus::stopped;
    if (state == u"terminated" || state == u"shutting-down")
        return ResourceStatus::failed;
    return ResourceStatus::transitioning;
}

// Only the two settled states offer actions; a transitioning or terminated instance gets an empty
// list.
QList<ResourceAction> actions(const QString& state) {
    if (state == u"running")
        return {ResourceAction::stop, ResourceAction::reboot};
    if (state == u"stopped")
        return {ResourceAction::start};
    return {};
}

QString command(ResourceAction action) {
    switch (action) {
    case ResourceAction::start:
        return QStringLiteral("start-instances");
    case ResourceAction::stop:
        return QStringLiteral("stop-instances");
    case ResourceAction::reboot:
        return QStringLiteral("reboot-instances");
    }
    // Reached only if action holds none of the three handled enumerators.
    return {};
}

} // namespace

std::optional<QString> EC2Provider::Instance::name() const {
    if (!tags)
        return std::nullopt;
    for (const Tag& tag : *tags) {
        if (tag.key != u"Name")
            continue;
        // Only the first Name tag counts, even when it is blank.
        QString trimmed = trimBlanks(tag.value);
        // A blank first Name tag hides any later Name tag; resource then falls back to the
        // instance id.
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

QList<Resource> EC2Provider::resources(const Response& response) {
    QList<Resource> rows;
    // Flattens instances across reservations, keeping the order of both lists.
    for (const Reservation& reservation : response.reservations)
        for (const Instance& instance : reservation.instances)
            rows.push_back(resource(instance));
    return rows;
}

Resource EC2Provider::resource(const Instance& instance) {
    const QString& state = instance.state.name;
    // The name falls back to the instance id, and the address shown is the public one when
    // present, else the private one. The raw state text is kept for display beside the mapped
    // status.
    return Resource{
        .id = instance.instanceId,
        .name = instance.name().value_or(instance.instanceId),
        .detail = detailLine(
            {instance.instanceId, instance.instanceType,
             instance.publicIpAddress ? instance.publicIpAddress : instance.privateIpAddress}),
        .status = status(state),
        .statusText = state,
        .actions = actions(state),
        .scope = std::nullopt,
        .tags = ResourceTags::of(instance.tags),
    };
}

QCoro::Task<QList<Resource>> EC2Provider::list(std::stop_token stop) {
    // Copies m_aws into the static coroutine so the task keeps its own context.
    return listIn(m_aws, std::move(stop));
}

QCoro::Task<> EC2Provider::perform(ResourceAction action, Resource resource, std::stop_token stop) {
    return performIn(m_aws, action, std::move(resource), std::move(stop));
}

QCoro::Task<QList<Resource>> EC2Provider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("ec2"), QStringLiteral("describe-instances")};
    const Response response = co_await aws.decode<Response>(std::move(arguments), std::move(stop));
    co_return resources(response);
}

QCoro::Task<> EC2Provider::performIn(AWSContext aws, ResourceAction action, Resource resource,
                                     std::stop_token stop) {
    QStringList arguments{QStringLiteral("ec2"), command(action), QStringLiteral("--instance-ids"),
                          resource.id};
    // Only the run's completion is awaited; nothing from its output is read here.
    co_await aws.runner.check(aws.args(std::move(arguments)), std::move(stop));
}
