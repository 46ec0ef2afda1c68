// The bucket window's table: GUI-thread cost of taking the 100th page of a level, and the memory
// a loaded level of 100,000 rows holds over an empty window.
#include "Memory.h"
#include "models/BucketBrowser.h"
#include "services/S3EntryList.h"
#include "views/bucket/BucketBrowserView.h"
#include "views/bucket/BucketRowsModel.h"

#include <QCoreApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int pageSize = 1000;

// Page index of a level whose keys interleave across pages, so every page sorts into the
// middle of the rows already loaded rather than after them.
S3Listing page(int index, int pages) {
    S3Listing listing;
    listing.objects.reserve(pageSize);
    for (int row = 0; row < pageSize; ++row) {
        const int number = row * pages + index;
        listing.objects.append(S3Object{
            QStringLiteral("logs/2026/01/app-%1.json.gz").arg(number, 6, 10, QLatin1Char('0')),
            1000 + number, QStringLiteral("2026-01-15T10:30:00.000Z"), QStringLiteral("STANDARD")});
    }
    return listing;
}

S3EntryList level(int pages, int of) {
    S3EntryList rows;
    for (int index = 0; index < pages; ++index)
        rows = rows.merged(page(index, of), QStringLiteral("logs/2026/01/"));
    return rows;
}

// A bucket window's browser view, shown and painted, with a browser that runs nothing.
struct Window {
    BucketBrowser browser{
        BucketTarget{QStringLiteral("logs"), QStringLiteral("dev"), QStringLiteral("eu-west-1")},
        S3Client{}};
    std::unique_ptr<BucketBrowserView> view =
        std::make_unique<BucketBrowserView>(browser, BucketDialogs{});

    Window() {
        view->resize(860, 560);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Window() { browser.close(); }

    void paint() {
        view->table()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

// The 100th page merged in: the table takes the re-sorted 100,000 rows, the selected row is
// found again by key, and the visible rows are painted. The merge itself runs off the GUI
// thread in the browser and is not counted.
void BM_BucketApplyHundredthPage(benchmark::State& st) {
    const int pages = 100;
    const S3EntryList before = level(pages - 1, pages);
    const S3EntryList after =
        before.merged(page(pages - 1, pages), QStringLiteral("logs/2026/01/"));
    Window window;
    // Selected well down the list, so finding it again is not a lucky first hit.
    window.browser.setSelection(after.at(after.size() / 2).key);
    for (auto _ : st) {
        st.PauseTiming();
        window.view->showRows(before);
        window.paint();
        st.ResumeTiming();
        window.view->showRows(after);
        window.paint();
    }
    st.counters["rows"] = double(after.size());
}

void BM_BucketLevelMemory(benchmark::State& st) {
    const int pages = int(st.range(0)) / pageSize;
    std::pair<double, double> held;
    double viewHeap = 0;
    for (auto _ : st) {
        Window window;
        window.paint();
        malloc_trim(0);
        const size_t heapBefore = bench::heapInUse();
        const size_t rssBefore = bench::residentBytes();
        // The list is shared by the browser and the table; this is its one copy.
        const S3EntryList rows = level(pages, pages);
        malloc_trim(0);
        const size_t heapOfList = bench::heapInUse();
        window.view->showRows(rows);
        window.paint();
        malloc_trim(0);
        viewHeap = double(bench::heapInUse()) - double(heapOfList);
        held = {double(bench::heapInUse()) - double(heapBefore),
                double(bench::residentBytes()) - double(rssBefore)};
    }
    st.counters["rows"] = double(st.range(0));
    st.counters["heap_over_empty_MB"] = held.first / 1e6;
    st.counters["rss_over_empty_MB"] = held.second / 1e6;
    // What the table and its header add over the browser's list of rows.
    st.counters["view_heap_MB"] = viewHeap / 1e6;
}

// 100,000 loaded rows of unrelated sizes sorted by Size, as a header click does, with the
// repaint that follows; each iteration flips the order so every one really sorts.
void BM_BucketSortBySize(benchmark::State& st) {
    S3Listing all;
    all.objects.reserve(100'000);
    for (int number = 0; number < 100'000; ++number)
        all.objects.append(S3Object{
            QStringLiteral("logs/2026/01/app-%1.json.gz").arg(number, 6, 10, QLatin1Char('0')),
            std::int64_t((std::uint64_t(number) * 2654435761u) % 50'000'000u),
            QStringLiteral("2026-01-15T10:30:00.000Z"), QStringLiteral("STANDARD")});
    const S3EntryList rows = S3EntryList().merged(all, QStringLiteral("logs/2026/01/"));
    Window window;
    window.view->showRows(rows);
    window.paint();
    bool descending = false;
    for (auto _ : st) {
        window.view->table()->sortByColumn(BucketRowsModel::size,
                                           descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        window.paint();
        descending = !descending;
    }
    st.counters["rows"] = double(window.view->rows()->rowCount());
}

} // namespace

BENCHMARK(BM_BucketSortBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BucketApplyHundredthPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BucketLevelMemory)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);
