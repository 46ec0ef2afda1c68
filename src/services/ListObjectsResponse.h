/*
 * Decodes one JSON page of an object listing and turns it into an S3Listing. The JSON field table
 * maps each answer key to an optional member, and listing() folds the folder prefixes, the objects
 * and the continuation token into a single page.
 */
#pragma once

#include "core/JSONDecoder.h"
#include "services/S3Listing.h"
#include "services/S3Object.h"

#include <QList>
#include <QString>

#include <optional>
#include <tuple>

// One answer of "s3api list-objects-v2", and the page it stands for.
struct ListObjectsResponse {
    struct CommonPrefix {
        QString prefix;
        static constexpr auto jsonFields = std::tuple{JSON::field("Prefix", &CommonPrefix::prefix)};
    };

    std::optional<QList<S3Object>> contents;
    std::optional<QList<CommonPrefix>> commonPrefixes;
    std::optional<bool> isTruncated;
    std::optional<QString> nextContinuationToken;
    static constexpr auto jsonFields = std::tuple{
        JSON::field("Contents", &ListObjectsResponse::contents),
        JSON::field("CommonPrefixes", &ListObjectsResponse::commonPrefixes),
        JSON::field("IsTruncated", &ListObjectsResponse::isTruncated),
        JSON::field("NextContinuationToken", &ListObjectsResponse::nextContinuationToken)};

    // Every absent field becomes an empty part, so an answer with neither Contents nor
    // CommonPrefixes yields a page with no folders, no objects and no token.
    [[nodiscard]] S3Listing listing() const {
        S3Listing page;
        if (commonPrefixes) {
            page.folders.reserve(commonPrefixes->size());
            for (const CommonPrefix& common : *commonPrefixes)
                page.folders.append(common.prefix);
        }
        page.objects = contents.value_or(QList<S3Object>());
        // A token without the truncation mark continues nothing.
        if (isTruncated.value_or(false))
            page.nextToken = nextContinuationToken;
        return page;
    }
};
