#include "services/Lambda.h"

#include <algorithm>

QList<Resource> LambdaProvider::resources(Response response) {
    QList<Function>& functions = response.functions;
    std::stable_sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        return QString::compare(a.functionName, b.functionName, Qt::CaseSensitive) < 0;
    });
    QList<Resource> rows;
    rows.reserve(functions.size());
    for (const Function& function : functions)
        rows.push_back(resource(function));
    return rows;
}

Resource LambdaProvider::resource(const Function& function) {
    std::optional<QString> memory;
    if (function.memorySize)
        memory = QString::number(*function.memorySize) + QStringLiteral(" MB");
    return Resource{
        .id = function.functionName,
        .name = function.functionName,
        .detail = detailLine({function.runtime, memory}),
        .status = ResourceStatus::neutral,
        .statusText = QStringLiteral("function"),
        .actions = {},
        .scope = std::nullopt,
        .tags = {},
    };
}

QCoro::Task<QList<Resource>> LambdaProvider::list(std::stop_token stop) {
    return listIn(m_aws, std::move(stop));
}

QCoro::Task<> LambdaProvider::perform(ResourceAction, Resource, std::stop_token) {
    return nothingToDo();
}

QCoro::Task<QList<Resource>> LambdaProvider::listIn(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("lambda"), QStringLiteral("list-functions")};
    Response response = co_await aws.decode<Response>(std::move(arguments), std::move(stop));
    co_return resources(std::move(response));
}
