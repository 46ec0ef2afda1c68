/*
 * Hashes rows of a level and names them relative to its prefix; entries builds the sorted rows by
 * merging one listing into an empty S3EntryList.
 */
#include "services/S3Entry.h"

#include "services/S3EntryList.h"

size_t qHash(const S3Entry& entry, size_t seed) noexcept {
    const S3Object* object = entry.object();
    return qHashMulti(seed, entry.key, entry.name, object != nullptr,
                      object ? qHash(*object) : size_t(0));
}

QString S3Entry::relativeName(const QString& key, const QString& prefix) {
    // "logs/2024/" under "logs/" gives "2024"; a key outside prefix keeps its full text.
    QString name = key.startsWith(prefix) ? key.mid(prefix.size()) : key;
    if (name.endsWith(u'/'))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("(empty)") : name;
}

QList<S3Entry> S3Entry::entries(const S3Listing& listing, const QString& prefix) {
    return S3EntryList().merged(listing, prefix).toList();
}
