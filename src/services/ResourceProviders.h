#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"
#include "core/Resource.h"
#include "core/ServiceKind.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>
#include <tuple>

// The adapter for a kind, bound to one account context.
[[nodiscard]] std::unique_ptr<ResourceProvider> makeProvider(ServiceKind kind, AWSContext aws);

// The regions the account has enabled, from "ec2 describe-regions". Without --all-regions the
// service leaves out opt-in regions the account has not turned on.
namespace Regions {

struct Region {
    QString regionName;
    std::optional<QString> optInStatus; // opt-in-not-required, opted-in, not-opted-in
    static constexpr auto jsonFields = std::tuple{JSON::field("RegionName", &Region::regionName),
                                                  JSON::field("OptInStatus", &Region::optInStatus)};
};

struct Response {
    QList<Region> regions;
    static constexpr auto jsonFields = std::tuple{JSON::field("Regions", &Response::regions)};
};

// Whether text can be a region name. Each one becomes the value of --region in later runs, so
// anything that could read as an option or carry more than a name is refused.
[[nodiscard]] bool isRegionName(const QString& text) noexcept;

// The enabled regions of an answer, by name, each once, sorted. Names that cannot be regions
// are dropped. Throws the decoder's error for an answer of another shape.
[[nodiscard]] QStringList enabled(const QByteArray& json);

// Lists them with the context's profile, asking its own region.
[[nodiscard]] QCoro::Task<QStringList> list(AWSContext aws, std::stop_token stop);

} // namespace Regions
