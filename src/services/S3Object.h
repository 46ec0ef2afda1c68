#pragma once

#include "core/JSONDecoder.h"

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>
#include <tuple>

// One object as the tool lists it.
struct S3Object {
    QString key;
    std::int64_t size = 0;
    QString lastModified; // the tool's own text; formatting is the views' business
    std::optional<QString> storageClass;

    static constexpr auto jsonFields =
        std::tuple{JSON::field("Key", &S3Object::key), JSON::field("Size", &S3Object::size),
                   JSON::field("LastModified", &S3Object::lastModified),
                   JSON::field("StorageClass", &S3Object::storageClass)};

    friend bool operator==(const S3Object&, const S3Object&) = default;
};

size_t qHash(const S3Object& object, size_t seed = 0) noexcept;
