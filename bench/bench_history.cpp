#include "core/HistoryStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

HistoryEntry benchEntry(int n) {
    return {QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
            QStringLiteral("aws ec2 describe-instances --profile dev --region eu-west-1 "
                           "--output json --max-items %1")
                .arg(n),
            0, 0.75};
}

// Each record rewrites the whole file; this is the steady state of a full history. With
// waitForSaved the figure includes the write reaching the disk, without it only what the GUI
// thread spends.
void recordFull(benchmark::State& state, bool untilSaved) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("history.json"));
    {
        HistoryStore seed(path);
        for (int n = 0; n < HistoryStore::limit; ++n)
            seed.record(benchEntry(n));
    }
    HistoryStore store(path);
    if (store.entries().size() != HistoryStore::limit) {
        state.SkipWithError("seeded history did not load");
        return;
    }
    int n = HistoryStore::limit;
    for (auto _ : state) {
        store.record(benchEntry(n++));
        if (untilSaved)
            store.waitForSaved();
    }
    store.waitForSaved();
}

void BM_HistoryRecordFull(benchmark::State& state) {
    recordFull(state, false);
}
BENCHMARK(BM_HistoryRecordFull)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_HistoryRecordFullSaved(benchmark::State& state) {
    recordFull(state, true);
}
BENCHMARK(BM_HistoryRecordFullSaved)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace
