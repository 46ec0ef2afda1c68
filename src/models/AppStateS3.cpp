/*
 * Pairs the recorded and unrecorded contexts for a profile and region into an S3 client, or none.
 */
#include "models/AppState.h"

std::optional<S3Client> AppState::s3(const QString& profile, const QString& region) const {
    auto pair = contexts(profile, region);
    if (!pair)
        return std::nullopt;
    return S3Client{std::move(pair->recorded), std::move(pair->unrecorded)};
}
