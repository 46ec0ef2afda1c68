/*
 * Lists Lambda functions with "lambda list-functions" and sorts them by name into rows. It then
 * reads the tags of the region's functions with a single resourcegroupstaggingapi run. addTags
 * matches each tagged ARN to a row by the function name cut out of that ARN. A failed tag read
 * only leaves rows untagged, unless the run was cancelled or a stop was requested.
 */
#include "services/Lambda.h"

#include "core/Error.h"

#include <QHash>

#include <algorithm>

QList<Resource> LambdaProvider::resources(Response response) {
    QList<Function>& functions = response.functions;
    // Sorts the by-value copy in place; listIn moves its response in, so nothing else sees the
    // reorder.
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
    // Memory is shown only when reported; for example, 128 becomes "128 MB". A missing runtime or
    // memory is passed on as an absent piece.
    if (function.memorySize)
        memory = QString::number(*function.memorySize) + QStringLiteral(" MB");
    // The id is the bare function name, not an ARN, which is why addTags cuts names out of ARNs.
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
    Response response = co_await aws.decode<Response>(std::move(arguments), stop);
    QList<Resource> rows = resources(std::move(response));
    // No functions means no tag run at all.
    if (rows.isEmpty())
        co_return rows;
    try {
        QStringList ask{QStringLiteral("resourcegroupstaggingapi"), QStringLiteral("get-resources"),
                        QStringLiteral("--resource-type-filters"),
                        QStringLiteral("lambda:function")};
        addTags(rows,
                (co_await aws.decode<TagMappings>(std::move(ask), stop)).resourceTagMappingList);
    } catch (const CancelledError&) {
        throw;
    } catch (const Error&) {
        // Tags are extra: without the tagging permission the functions still list.
        if (stop.stop_requested())
            throw;
    }
    co_return rows;
}

void LambdaProvider::addTags(QList<Resource>& rows, const QList<TagMapping>& mappings) {
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rowOf.insert(rows[i].id, i);
    const QString marker = QStringLiteral(":function:");
    for (const TagMapping& mapping : mappings) {
        // arn:aws:lambda:<region>:<account>:function:<name>, a version or alias after it
        const qsizetype at = mapping.resourceArn.indexOf(marker);
        if (at < 0)
            continue;
        // For example, "arn:aws:lambda:r:a:function:api:prod" slices to "api:prod" and section
        // keeps "api", so a version or alias ARN lands on its function's row. When several ARNs
        // name one function, the last one in the list sets the tags.
        const QString name = mapping.resourceArn.sliced(at + marker.size()).section(u':', 0, 0);
        if (const auto row = rowOf.constFind(name); row != rowOf.cend())
            rows[*row].tags = ResourceTags::of(mapping.tags);
    }
}
