#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "services/ResourceTags.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <tuple>

// The Lambda functions of one account and region, read-only: they have no run state to show.
class LambdaProvider final : public ResourceProvider {
public:
    // What the listing reads from "lambda list-functions".
    struct Function {
        QString functionName;
        std::optional<QString> runtime;         // none for container-image functions
        std::optional<std::int64_t> memorySize; // megabytes
        std::optional<QString> lastModified;

        static constexpr auto jsonFields =
            std::tuple{JSON::field("FunctionName", &Function::functionName),
                       JSON::field("Runtime", &Function::runtime),
                       JSON::field("MemorySize", &Function::memorySize),
                       JSON::field("LastModified", &Function::lastModified)};
    };
    struct Response {
        QList<Function> functions;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("Functions", &Response::functions)};
    };

    // What "resourcegroupstaggingapi get-resources" prints: the tags of every tagged function
    // of the region in one run, where Lambda itself would need one run per function.
    struct TagMapping {
        QString resourceArn;
        std::optional<QList<ResourceTags::Pair>> tags;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("ResourceARN", &TagMapping::resourceArn),
                       JSON::field("Tags", &TagMapping::tags)};
    };
    struct TagMappings {
        QList<TagMapping> resourceTagMappingList;
        static constexpr auto jsonFields =
            std::tuple{JSON::field("ResourceTagMappingList", &TagMappings::resourceTagMappingList)};
    };

    explicit LambdaProvider(AWSContext aws) : m_aws(std::move(aws)) {}

    [[nodiscard]] const AWSContext& aws() const noexcept { return m_aws; }

    [[nodiscard]] QCoro::Task<QList<Resource>> list(std::stop_token stop) override;
    // Functions offer no actions: nothing runs.
    [[nodiscard]] QCoro::Task<> perform(ResourceAction action, Resource resource,
                                        std::stop_token stop) override;

    // One row per function, sorted by name (case-sensitive, stable).
    [[nodiscard]] static QList<Resource> resources(Response response);
    [[nodiscard]] static Resource resource(const Function& function);
    // Gives each row the tags mapped to its function's ARN.
    static void addTags(QList<Resource>& rows, const QList<TagMapping>& mappings);

private:
    static QCoro::Task<QList<Resource>> listIn(AWSContext aws, std::stop_token stop);

    AWSContext m_aws;
};
