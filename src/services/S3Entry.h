#pragma once

#include "services/S3Listing.h"
#include "services/S3Object.h"

#include <QList>
#include <QString>

#include <variant>

// One row of a level: a folder (a common prefix) or an object. Its identity is its key.
struct S3Entry {
    struct Folder {
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    using Kind = std::variant<Folder, S3Object>;

    QString key;  // a folder's full prefix (with its "/"), an object's full key
    QString name; // relative to the level's prefix; "(empty)" when nothing is left
    Kind kind;

    [[nodiscard]] bool isFolder() const noexcept { return std::holds_alternative<Folder>(kind); }
    // The object of an object row, null for a folder.
    [[nodiscard]] const S3Object* object() const noexcept { return std::get_if<S3Object>(&kind); }

    friend bool operator==(const S3Entry&, const S3Entry&) = default;

    // The rows of listing under prefix: folders, then objects, each sorted by name as a file
    // browser sorts (case-insensitive, numbers by value, stable). The object standing for the
    // level itself is left out. Pure; safe on any thread.
    [[nodiscard]] static QList<S3Entry> entries(const S3Listing& listing, const QString& prefix);

    // The name of a key or prefix relative to prefix.
    [[nodiscard]] static QString relativeName(const QString& key, const QString& prefix);
};

size_t qHash(const S3Entry& entry, size_t seed = 0) noexcept;
