#pragma once

#include "core/JSONDecoder.h"
#include "core/Resource.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// The tag lists the services print, and what a row keeps of them.
namespace ResourceTags {

// {"Key": ..., "Value": ...}, as EC2, RDS and load balancers print a tag.
struct Pair {
    QString key;
    QString value;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Key", &Pair::key), JSON::field("Value", &Pair::value)};
};

// {"key": ..., "value": ...}, as ECS prints one.
struct LowerPair {
    QString key;
    QString value;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("key", &LowerPair::key), JSON::field("value", &LowerPair::value)};
};

// The tags in the service's order; an absent list is none. Empty keys and values are kept: the
// console allows an empty value, and a key is what the owner typed.
template <typename T>
[[nodiscard]] QList<Resource::Tag> of(const std::optional<QList<T>>& tags) {
    QList<Resource::Tag> kept;
    if (!tags)
        return kept;
    kept.reserve(tags->size());
    for (const T& tag : *tags)
        kept.push_back(Resource::Tag{tag.key, tag.value});
    return kept;
}

} // namespace ResourceTags
