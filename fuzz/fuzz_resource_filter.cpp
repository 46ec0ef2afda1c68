// The Overview's search over texts a listing brought: a query and a resource whose name, detail
// and tags come from the tool. The two ways of matching agree, and the marks found in a text lie
// inside it, in order and apart. Also the tag answers of load balancers and functions.
#include "FuzzCheck.h"
#include "models/ResourceFilter.h"
#include "services/ELB.h"
#include "services/Lambda.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    // The first line is the query, the rest the resource's texts, one field a line.
    const qsizetype split = bytes.indexOf('\n');
    const QString query = QString::fromUtf8(split < 0 ? bytes : bytes.first(split));
    const QStringList fields =
        split < 0 ? QStringList{} : QString::fromUtf8(bytes.sliced(split + 1)).split(u'\n');
    Resource resource;
    resource.name = fields.value(0);
    resource.detail = fields.value(1);
    for (qsizetype i = 2; i + 1 < fields.size(); i += 2)
        resource.tags.push_back({fields[i], fields[i + 1]});

    for (const QString& text : {query, fuzzUtf16(data, size)}) {
        const ResourceFilter filter(text);
        FUZZ_CHECK(
            filter.matches(resource) ==
                (filter.isEmpty() || filter.matches(ResourceFilter::Searchable::of(resource))),
            text);
        for (const QString& shown : {resource.name, resource.detail, fuzzUtf16(data, size)}) {
            qsizetype end = 0;
            for (const auto& [start, length] : filter.highlights(shown)) {
                FUZZ_CHECK(start >= end && length > 0 && start + length <= shown.size(), shown);
                end = start + length + 1;
            }
        }
    }

    // The load balancers' tags, as describe-tags prints them.
    try {
        const auto described = JSON::decode<ELBProvider::TagDescriptions>(bytes);
        QList<Resource> rows{resource};
        ELBProvider::addTags(rows, described.tagDescriptions);
        FUZZ_CHECK(rows.size() == 1, QString());
    } catch (const Error&) {
    }
    // The functions' tags, as the tagging service prints them.
    try {
        const auto mapped = JSON::decode<LambdaProvider::TagMappings>(bytes);
        QList<Resource> rows{resource};
        LambdaProvider::addTags(rows, mapped.resourceTagMappingList);
        FUZZ_CHECK(rows.size() == 1, QString());
    } catch (const Error&) {
    }
    return 0;
}
