/*
 * Benchmarks S3EntryList on a 100,000-key listing, measuring both how the rows are built and how
 * they are filtered. pages() builds the synthetic keys once, sorts them by byte and cuts them into
 * 100 pages. whole() joins those pages for the benchmarks that take everything at once. The four
 * benchmarks are: merging page by page, one merge of all rows, sorting bare ICU collation keys,
 * and filtering the merged rows. Each benchmark first sets the ICU default locale to US English,
 * so collators created from the default locale behave the same on every machine.
 */
#include "services/S3EntryList.h"

#include <QStringList>

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// 100 pages of 1,000 make the 100,000 keys; every key begins with prefix, which each merge
// receives and which the names-only benchmark cuts off.
constexpr int pageCount = 100;
constexpr int pageSize = 1'000;
const QString prefix = u"exports/"_s;

// 100,000 keys as a busy bucket holds them: dated logs, numbered parts, mixed case, some
// non-ASCII names, a few folders; in the byte order S3 lists them, cut into pages of 1,000.
const std::vector<S3Listing>& pages() {
    // The lambda runs once, on the first call; BM_BucketPagesIncremental calls pages() before its
    // loop so this build is not timed.
    static const std::vector<S3Listing> cached = [] {
        QStringList keys;
        keys.reserve(pageCount * pageSize);
        const QStringList words{u"Report"_s,  u"invoice"_s, u"résumé"_s, u"Übersicht"_s,
                                u"IMG_"_s,    u"backup"_s,  u"データ"_s, u"Café-menu"_s,
                                u"summary"_s, u"Draft"_s};
        for (int i = 0; i < pageCount * pageSize; ++i) {
            // Each key takes one of four shapes in turn; for example, i = 13 gives kind 0 and
            // "log-2024-2-2.txt", since 1 + 13 % 12 = 2 and 1 + (13 / 12) % 28 = 2.
            const int kind = i % 4;
            QString name;
            if (kind == 0)
                name = u"log-2024-%1-%2.txt"_s.arg(1 + i % 12).arg(1 + (i / 12) % 28);
            else if (kind == 1)
                name = u"part-%1.parquet"_s.arg(i);
            else if (kind == 2)
                name = words[i % words.size()] + QString::number(i / 7) + u".pdf"_s;
            else
                name = (i % 3 ? u"Photo "_s : u"photo "_s) + QString::number(i % 5000) + u" ("_s +
                       QString::number(i) + u").JPG"_s;
            keys << prefix + name;
        }
        // Comparing UTF-8 bytes puts "Photo" before "photo" and accented names after all ASCII
        // ones. This differs from the case-insensitive numeric collator order in
        // BM_BucketSortNamesOnly.
        std::ranges::sort(
            keys, [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        std::vector<S3Listing> out(pageCount);
        for (int i = 0; i < keys.size(); ++i) {
            // Integer division picks the page: key 1,500 lands in page 1.
            S3Listing& page = out[std::size_t(i / pageSize)];
            // Every 997th key adds a folder to its page, 101 in all; the folder names carry i, so
            // no two are the same.
            if (i % 997 == 0)
                page.folders << prefix + u"folder-%1/"_s.arg(i);
            // The size is the key's index; every object shares one timestamp and storage class.
            page.objects << S3Object{keys[i], i, u"2024-05-06T07:08:09.000Z"_s, u"STANDARD"_s};
        }
        return out;
    }();
    return cached;
}

S3Listing whole() {
    S3Listing all;
    for (const S3Listing& page : pages()) {
        all.folders += page.folders;
        all.objects += page.objects;
    }
    return all;
}

void useEnglish() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
}

// All 100 pages as the browser gets them: each merged into the rows built so far.
void BM_BucketPagesIncremental(benchmark::State& state) {
    useEnglish();
    (void)pages();
    // Each iteration starts empty and folds in all 100 pages, replacing rows with each merged()
    // result.
    for (auto _ : state) {
        S3EntryList rows;
        for (const S3Listing& page : pages())
            rows = rows.merged(page, prefix);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_BucketPagesIncremental)->Unit(benchmark::kMillisecond);

// The baseline: the same 100,000 rows built and sorted at once.
void BM_BucketOneSort(benchmark::State& state) {
    useEnglish();
    const S3Listing all = whole();
    for (auto _ : state) {
        const S3EntryList rows = S3EntryList().merged(all, prefix);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_BucketOneSort)->Unit(benchmark::kMillisecond);

// Only the names: collation keys computed once and sorted.
void BM_BucketSortNamesOnly(benchmark::State& state) {
    useEnglish();
    const S3Listing all = whole();
    QStringList names;
    for (const S3Object& object : all.objects)
        names << object.key.mid(prefix.size());
    UErrorCode status = U_ZERO_ERROR;
    // The collator follows the default locale set by useEnglish. SECONDARY strength ignores case
    // but keeps accents, and numeric collation compares digit runs by value, so "part-9" sorts
    // before "part-10".
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(status));
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    for (auto _ : state) {
        std::vector<std::string> keys;
        keys.reserve(std::size_t(names.size()));
        for (const QString& name : names) {
            // The buffer allows 4 bytes per UTF-16 unit plus 16; getSortKey returns the key's
            // length and resize trims the string to it.
            std::string key(std::size_t(name.size()) * 4 + 16, '\0');
            const int32_t length = collator->getSortKey(
                reinterpret_cast<const UChar*>(name.utf16()), int32_t(name.size()),
                reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
            key.resize(std::size_t(length));
            keys.push_back(std::move(key));
        }
        // Sort keys compare as plain bytes, so the string order of keys is the collator's order of
        // the names.
        std::ranges::stable_sort(keys);
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_BucketSortNamesOnly)->Unit(benchmark::kMillisecond);

// Typing into the filter box over 100,000 loaded rows.
void BM_BucketFilter(benchmark::State& state) {
    useEnglish();
    const S3EntryList rows = S3EntryList().merged(whole(), prefix);
    // These are the prefixes of "cafe" one letter at a time, each run over all 100,000 rows.
    const QStringList typed{u"c"_s, u"ca"_s, u"caf"_s, u"cafe"_s};
    for (auto _ : state)
        for (const QString& text : typed)
            benchmark::DoNotOptimize(rows.filtered(text).size());
}
BENCHMARK(BM_BucketFilter)->Unit(benchmark::kMillisecond);

} // namespace
