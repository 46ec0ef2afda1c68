#include "services/ELB.h"

namespace {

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
    const Response response = co_await aws.decode<Response>(std::move(arguments), std::move(stop));
    co_return resources(response);
}
