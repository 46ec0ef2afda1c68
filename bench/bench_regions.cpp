// Every region at once: 17 regions of every kind through a stand-in tool whose runs each take a
// fixed time, the Overview on screen. The wall time is set against what the run limit allows
// (runs x run time / runs at a time), and the longest stall of the GUI thread's event loop
// while the answers arrive is reported with it.
#include "StallMeter.h"
#include "WaitFor.h"
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "views/overview/ResourcesView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int regionCount = 17;        // as the stand-in lists them
constexpr int instancesPerRegion = 40; // as the stand-in answers each region
constexpr int runMilliseconds = 200;   // every run of the stand-in, once loading starts

bool settled(const AppState& state) {
    for (const ServiceKind kind : allServiceKinds) {
        const SectionState section = state.section(kind);
        if (!section.loaded || section.isLoading)
            return false;
    }
    return !state.regionProgress().loading;
}

void BM_AllRegionsLoad(benchmark::State& bench) {
    for (auto _ : bench) {
        AppStateHarness harness;
        harness.writeConfig("[default]\nregion = xx-region-1\n");
        QStringList everyKind;
        for (const ServiceKind kind : allServiceKinds)
            everyKind << rawValue(kind);
        harness.settings->setValue(QStringLiteral("expandedSections"), everyKind);
        QTemporaryDir tool;
        qputenv("REGION_TOOL_DIR", tool.path().toLocal8Bit());
        const auto setDelay = [&](int milliseconds) {
            QFile delay(tool.filePath(QStringLiteral("delay")));
            if (!delay.open(QIODevice::WriteOnly) ||
                delay.write(QByteArray::number(milliseconds)) < 0)
                qFatal("cannot set the stand-in's delay");
        };
        const auto runsSoFar = [&] {
            QFile runs(tool.filePath(QStringLiteral("runs")));
            return runs.open(QIODevice::ReadOnly) ? runs.readAll().count('\n') : 0;
        };

        AppState state(harness.services(QStringLiteral(REGION_TOOL)));
        ResourcesView view(state);
        view.resize(400, 560);
        view.show();
        state.bootstrap();
        waitFor(state, &AppState::authChanged,
                [&] { return state.auth().is(AuthState::Kind::signedIn); });
        waitFor(state, &AppState::sectionChanged, [&] { return settled(state); });
        waitFor(state, &AppState::costsTaskChanged, [&] { return !state.isLoadingCosts(); });
        setDelay(runMilliseconds);
        const qsizetype runsBefore = runsSoFar();

        StallMeter stalls;
        stalls.start();
        state.setAllRegions(true);
        waitFor(state, &AppState::regionProgressChanged, [&] { return settled(state); });
        const double wall = stalls.elapsedSeconds();
        stalls.stop();
        bench.SetIterationTime(wall);

        const qsizetype runs = runsSoFar() - runsBefore;
        const int concurrency = state.regionRuns();
        const double expected = double(runs) * runMilliseconds / 1000.0 / concurrency;
        if (state.section(ServiceKind::ec2).resources.size() != regionCount * instancesPerRegion)
            qFatal("not every region's instances arrived");
        bench.counters["runs"] = double(runs);
        bench.counters["concurrency"] = concurrency;
        bench.counters["expected_s"] = expected;
        bench.counters["wall_s"] = wall;
        bench.counters["wall_to_expected"] = wall / expected;
        bench.counters["longest_stall_ms"] = stalls.longestStallMs();
        bench.counters["longest_busy_ms"] = stalls.longestBusyMs();
        qunsetenv("REGION_TOOL_DIR");
    }
}

} // namespace

BENCHMARK(BM_AllRegionsLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
