#include "services/S3EntryList.h"

#include "core/UserLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

struct S3EntryList::Row {
    S3Entry entry;
    std::string sortKey; // collation key of the name, compared bytewise
    QString folded;      // the name as filtered() compares it
};

// The rows live in one immutable chunk per merged page; the order is a list of pointers into
// them, so a merge copies pointers, never rows.
struct S3EntryList::Data {
    std::vector<std::shared_ptr<const std::vector<Row>>> chunks;
    std::vector<const Row*> folders;
    std::vector<const Row*> objects;
};

namespace {

// The order a file browser uses: case-insensitive (secondary strength keeps accents apart),
// digit runs by value, in the user's collation (LC_COLLATE).
std::unique_ptr<icu::Collator> makeCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(
        UserLocale::forCategory(UserLocale::Category::collation), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error("no collator available");
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// Nearly every object of a level has one of a few storage classes; a level of 100,000 rows then
// holds one copy of each text instead of one per row.
S3Object withSharedStorageClass(S3Object object) {
    static const std::array<QString, 5> common{
        QStringLiteral("STANDARD"), QStringLiteral("STANDARD_IA"),
        QStringLiteral("INTELLIGENT_TIERING"), QStringLiteral("GLACIER"),
        QStringLiteral("DEEP_ARCHIVE")};
    if (object.storageClass) {
        const auto shared = std::ranges::find(common, *object.storageClass);
        if (shared != common.end())
            object.storageClass = *shared;
    }
    return object;
}

std::string sortKey(const icu::Collator& collator, const QString& name) {
    const auto* text = reinterpret_cast<const UChar*>(name.utf16());
    const auto length = static_cast<int32_t>(name.size());
    std::string key(std::max<std::size_t>(64, std::size_t(name.size()) * 4), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    int32_t needed = collator.getSortKey(text, length, bytes, static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(std::size_t(needed));
        bytes = reinterpret_cast<uint8_t*>(key.data());
        needed = collator.getSortKey(text, length, bytes, needed);
    }
    key.resize(std::size_t(std::max(needed, 0)));
    // Kept for every row of a level that may hold 100,000: give back the guess's spare room.
    key.shrink_to_fit();
    return key;
}

} // namespace

qsizetype S3EntryList::size() const noexcept {
    return d ? qsizetype(d->folders.size() + d->objects.size()) : 0;
}

qsizetype S3EntryList::folderCount() const noexcept {
    return d ? qsizetype(d->folders.size()) : 0;
}

const S3Entry& S3EntryList::at(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    const auto folders = qsizetype(d->folders.size());
    return index < folders ? d->folders[std::size_t(index)]->entry
                           : d->objects[std::size_t(index - folders)]->entry;
}

qsizetype S3EntryList::indexOf(const QString& key) const {
    for (qsizetype i = 0, n = size(); i < n; ++i)
        if (at(i).key == key)
            return i;
    return -1;
}

const S3Entry* S3EntryList::find(const QString& key) const {
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : &at(index);
}

QList<S3Entry> S3EntryList::toList() const {
    QList<S3Entry> list;
    list.reserve(size());
    for (const S3Entry& entry : *this)
        list.append(entry);
    return list;
}

S3EntryList S3EntryList::merged(const S3Listing& page, const QString& prefix) const {
    const std::unique_ptr<icu::Collator> collator = makeCollator();
    auto chunk = std::make_shared<std::vector<Row>>();
    chunk->reserve(std::size_t(page.folders.size() + page.objects.size()));
    const auto addRow = [&](const QString& key, S3Entry::Kind kind) {
        QString name = S3Entry::relativeName(key, prefix);
        std::string collationKey = sortKey(*collator, name);
        QString foldedName = folded(name);
        chunk->push_back(Row{S3Entry{key, std::move(name), std::move(kind)},
                             std::move(collationKey), std::move(foldedName)});
    };
    for (const QString& folder : page.folders)
        addRow(folder, S3Entry::Folder{});
    const auto folderRows = chunk->size();
    for (const S3Object& object : page.objects)
        if (object.key != prefix) // the object standing for the level itself
            addRow(object.key, withSharedStorageClass(object));

    const auto byKey = [](const Row* a, const Row* b) { return a->sortKey < b->sortKey; };
    // Splices the sorted new rows into the sorted old ones; a new row goes after every equal
    // old row, so earlier pages come first among equals.
    const auto merge = [&](const std::vector<const Row*>& old, auto first, auto last) {
        std::vector<const Row*> fresh;
        fresh.reserve(std::size_t(last - first));
        for (auto it = first; it != last; ++it)
            fresh.push_back(&*it);
        std::stable_sort(fresh.begin(), fresh.end(), byKey);
        std::vector<const Row*> out;
        out.reserve(old.size() + fresh.size());
        auto from = old.begin();
        for (const Row* row : fresh) {
            const auto to = std::upper_bound(from, old.end(), row, byKey);
            out.insert(out.end(), from, to);
            out.push_back(row);
            from = to;
        }
        out.insert(out.end(), from, old.end());
        return out;
    };

    auto data = std::make_shared<Data>();
    const std::vector<const Row*> none;
    data->folders = merge(d ? d->folders : none, chunk->cbegin(), chunk->cbegin() + folderRows);
    data->objects = merge(d ? d->objects : none, chunk->cbegin() + folderRows, chunk->cend());
    if (d)
        data->chunks = d->chunks;
    data->chunks.push_back(std::move(chunk));
    return S3EntryList(std::move(data));
}

S3EntryList S3EntryList::filtered(const QString& text) const {
    const QString needle = folded(text.trimmed());
    if (needle.isEmpty() || !d)
        return *this;
    auto data = std::make_shared<Data>();
    data->chunks = d->chunks;
    const auto keep = [&](const Row* row) { return row->folded.contains(needle); };
    std::ranges::copy_if(d->folders, std::back_inserter(data->folders), keep);
    std::ranges::copy_if(d->objects, std::back_inserter(data->objects), keep);
    return S3EntryList(std::move(data));
}

QString S3EntryList::folded(const QString& text) {
    // Plain ASCII has no accents to strip: folding is lower-casing, which shares the text when
    // nothing changes. Most keys take this path.
    if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            out.append(c);
    }
    QString result = std::move(out).toCaseFolded();
    // Most names are already folded; the row then shares the name's text instead of a copy.
    return result == text ? text : result;
}

bool operator==(const S3EntryList& a, const S3EntryList& b) {
    if (a.d == b.d)
        return true;
    if (a.size() != b.size() || a.folderCount() != b.folderCount())
        return false;
    return std::equal(a.begin(), a.end(), b.begin());
}
