/*
 * Creates the provider for a service kind and reads the enabled regions. Every region name is
 * checked before it can be passed on as a tool option.
 */
#include "services/ResourceProviders.h"

#include "services/EC2.h"
#include "services/ECS.h"
#include "services/ELB.h"
#include "services/Lambda.h"
#include "services/RDS.h"
#include "services/S3.h"

#include <algorithm>

std::unique_ptr<ResourceProvider> makeProvider(ServiceKind kind, AWSContext aws) {
    switch (kind) {
    case ServiceKind::ec2:
        return std::make_unique<EC2Provider>(std::move(aws));
    case ServiceKind::rds:
        return std::make_unique<RDSProvider>(std::move(aws));
    case ServiceKind::ecs:
        return std::make_unique<ECSProvider>(std::move(aws));
    case ServiceKind::elb:
        return std::make_unique<ELBProvider>(std::move(aws));
    case ServiceKind::lambda:
        return std::make_unique<LambdaProvider>(std::move(aws));
    case ServiceKind::s3:
        return std::make_unique<S3Provider>(std::move(aws));
    }
    // This is returned only for a kind value outside the listed cases.
    return nullptr;
}

namespace Regions {

bool isRegionName(const QString& text) noexcept {
    // us-east-1, ap-southeast-4, us-gov-west-1: a lower-case word, then words and digits.
    if (text.isEmpty() || text.size() > 32 || !(text.front() >= u'a' && text.front() <= u'z'))
        return false;
    // For ap-southeast-4 every character passes, while a space, an upper-case letter or an
    // underscore anywhere rejects the whole name.
    return std::ranges::all_of(text, [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
}

QStringList enabled(const QByteArray& json) {
    const auto response = JSON::decode<Response>(json);
    QStringList names;
    // A region with no OptInStatus compares unequal to not-opted-in and is kept.
    for (const Region& region : response.regions) {
        // Only asked for enabled ones; an answer that says otherwise is taken at its word.
        if (region.optInStatus == QStringLiteral("not-opted-in"))
            continue;
        if (isRegionName(region.regionName))
            names << region.regionName;
    }
    // Sorting first gives the promised order, and removeDuplicates then keeps a single copy of any
    // name the answer repeated.
    names.sort();
    names.removeDuplicates();
    return names;
}

QCoro::Task<QStringList> list(AWSContext aws, std::stop_token stop) {
    QStringList arguments{QStringLiteral("ec2"), QStringLiteral("describe-regions")};
    // The raw standard output goes to enabled, which decodes it and filters it, instead of going
    // through the context's decoding helper.
    const CLIResult result = co_await aws.runner.check(aws.args(std::move(arguments)), stop);
    co_return enabled(result.stdoutBytes);
}

} // namespace Regions
