// What the aws tool prints for a bucket's region and for a share link: a region read from any
// answer can stand as the value of --region, a link is one web address on one line; anything
// else fails with an error, never a crash.
#include "FuzzCheck.h"
#include "core/Error.h"
#include "services/ResourceProviders.h"
#include "services/S3BucketLocation.h"
#include "services/S3ShareLink.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    try {
        if (const std::optional<QString> region = S3BucketLocation::parse(bytes))
            FUZZ_CHECK(Regions::isRegionName(*region) && !region->startsWith(u'-'), *region);
    } catch (const Error&) {
    }
    try {
        const QString link = S3ShareLink::parse(bytes);
        FUZZ_CHECK(link.startsWith(u"https://") || link.startsWith(u"http://"), link);
        FUZZ_CHECK(!link.contains(u'\n') && !link.contains(u' ') && !link.contains(u'\r'), link);
    } catch (const Error&) {
    }
    return 0;
}
