/*
 * Hashes every field operator== compares, and also whether a storage class is present.
 */
#include "services/S3Object.h"

size_t qHash(const S3Object& object, size_t seed) noexcept {
    return qHashMulti(seed, object.key, object.size, object.lastModified,
                      object.storageClass.value_or(QString()), object.storageClass.has_value());
}
