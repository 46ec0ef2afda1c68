// The decoder over every answer shape the adapters and the S3 client read, and what is built
// from each. The first byte picks the shape; the rest is the tool's answer.
#include "FuzzCheck.h"
#include "core/CallerIdentity.h"
#include "core/JSONDecoder.h"
#include "services/CostHistory.h"
#include "services/CostReport.h"
#include "services/Costs.h"
#include "services/EC2.h"
#include "services/ECS.h"
#include "services/ELB.h"
#include "services/Lambda.h"
#include "services/ListObjectsResponse.h"
#include "services/RDS.h"
#include "services/S3.h"
#include "services/S3EntryList.h"
#include "services/S3Listing.h"
#include "services/S3Object.h"

#include <QDateTime>

#include <tuple>

namespace {

// Merges the same page twice under the root prefix and under "a/", so a repeated page is also
// tested; for any answer, the folder count stays within the row count, every row can be found by
// its key, and filtering never adds rows.
void listing(const QByteArray& json) {
    const S3Listing page = JSON::decode<ListObjectsResponse>(json).listing();
    for (const QString& prefix : {QString(), QStringLiteral("a/")}) {
        const S3EntryList rows = S3EntryList().merged(page, prefix).merged(page, prefix);
        FUZZ_CHECK(rows.folderCount() <= rows.size(), prefix);
        for (const S3Entry& row : rows)
            FUZZ_CHECK(rows.indexOf(row.key) >= 0, row.key);
        const S3EntryList some = rows.filtered(QStringLiteral("e"));
        FUZZ_CHECK(some.size() <= rows.size(), prefix);
    }
}

void costs(const QByteArray& json) {
    const QList<CostResponse> pages{JSON::decode<CostResponse>(json)};
    // A fixed time, so each input always gives the same report and history, whatever the clock
    // says.
    const QDateTime now(QDate(2026, 1, 16), QTime(12, 0), Qt::UTC);
    const CostReport report(pages, now);
    for (const CostReport::Service& service : report.services)
        FUZZ_CHECK(service.name != u"Tax", service.name);
    const CostHistory history(pages, now);
    // The history always spans fourteen days, however few or many the answer gives.
    FUZZ_CHECK(history.days.size() == 14, QString());
    FUZZ_CHECK(history.movers.size() <= CostHistory::maxMovers, QString());
    (void)history.changePercent();
}

// The shape byte is taken modulo 11: byte 8 or 19 builds costs, and byte 10 or 21 (remainder 10)
// falls through to the S3 listing.
void decode(std::uint8_t shape, const QByteArray& json) {
    switch (shape % 11) {
    case 0:
        (void)EC2Provider::resources(JSON::decode<EC2Provider::Response>(json));
        break;
    case 1:
        (void)JSON::decode<ECSProvider::ClusterList>(json);
        break;
    case 2:
        (void)JSON::decode<ECSProvider::ServiceList>(json);
        break;
    case 3:
        (void)ECSProvider::resources(JSON::decode<ECSProvider::ServiceDescriptions>(json).services);
        break;
    case 4:
        (void)RDSProvider::resources(JSON::decode<RDSProvider::Response>(json));
        break;
    case 5:
        (void)ELBProvider::resources(JSON::decode<ELBProvider::Response>(json));
        break;
    case 6:
        (void)LambdaProvider::resources(JSON::decode<LambdaProvider::Response>(json));
        break;
    case 7:
        (void)S3Provider::resources(JSON::decode<S3Provider::Response>(json));
        break;
    case 8:
        costs(json);
        break;
    case 9:
        (void)JSON::decode<CallerIdentity>(json).roleName();
        break;
    default:
        listing(json);
        break;
    }
}

} // namespace

// Empty input has no shape byte, so there is nothing to decode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // Only a DecodingError is caught; any other exception leaves the function and ends the run as
    // a crash.
    try {
        decode(data[0], fuzzBytes(data + 1, size - 1));
    } catch (const DecodingError& error) {
        // The one failure the adapters expect; it must say something.
        FUZZ_CHECK(!error.description().isEmpty(), QString());
    }
    return 0;
}
