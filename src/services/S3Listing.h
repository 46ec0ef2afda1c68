#pragma once

#include "services/S3Object.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The folders and objects of one level, as far as it is loaded, in the tool's order.
struct S3Listing {
    QStringList folders; // full prefixes, normally ending in "/"
    QList<S3Object> objects;
    std::optional<QString> nextToken; // only when the tool marked the page as truncated

    friend bool operator==(const S3Listing&, const S3Listing&) = default;
};
