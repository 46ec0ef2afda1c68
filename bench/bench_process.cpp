#include "core/CLI.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// What a run costs through the whole layer: environment, spawn, pidfd watch, pipes, event loop.
void BM_CliRunTrue(benchmark::State& state) {
    const QString executable = QStringLiteral("/bin/true");
    for (auto _ : state) {
        const CLIResult result = QCoro::waitFor(CLI::run(executable, {}));
        if (result.exitCode != 0)
            state.SkipWithError("true failed");
    }
}
BENCHMARK(BM_CliRunTrue)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor: a bare spawn and wait, no pipes, no event loop.
void BM_BareSpawnTrue(benchmark::State& state) {
    char path[] = "/bin/true";
    char* argv[] = {path, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
