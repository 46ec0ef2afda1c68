// Tunnels: what ten open, idle tunnels cost the app, and how soon a dropped one reconnects.
// Each tunnel runs the tests' fake tool, whose plug-in really listens and forwards.
//   build/release/bench/bench --benchmark_filter=Tunnel
// Goals: ten idle tunnels under 0.1 % of a core over 60 s and under 2 MB more resident memory
// than none; the first reconnect starts within 100 ms of the plug-in's exit.
#include "Memory.h"
#include "core/LocalPorts.h"
#include "models/TunnelList.h"
#include "support/FakeAws.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int tunnelCount = 10;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The fake tool answering every start-session with the forwarding plug-in.
struct Setup {
    FakeAws aws;
    QTemporaryDir home;
    QSettings settings{home.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};

    Setup() {
        QFile script(qEnvironmentVariable("FAKE_AWS_ANSWERS") +
                     QStringLiteral("/ssm-start-session.sh"));
        script.open(QIODevice::WriteOnly);
        script.write("exec '" TUNNEL_FORWARDER "' \"$@\"\n");
        qputenv("FAKE_REMOTE_PORT", "1");
        qputenv("FAKE_FORWARDER_PID",
                (qEnvironmentVariable("FAKE_AWS_ANSWERS") + QStringLiteral("/pid")).toLocal8Bit());
    }
    [[nodiscard]] static Runner runner() { return Runner{FakeAws::executable(), {}}; }
    static TunnelDefinition definition(int index) {
        return {QStringLiteral("t%1").arg(index),
                QStringLiteral("dev"),
                QStringLiteral("eu-west-1"),
                TunnelTarget{QStringLiteral("i-0abc"), std::nullopt, 8080},
                *LocalPorts::offer(21000 + index),
                false,
                std::nullopt};
    }
};

bool waitFor(const std::function<bool()>& condition, int milliseconds = 20'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

void BM_TenIdleTunnels(benchmark::State& state) {
    Setup setup;
    const std::size_t before = bench::residentBytes();
    TunnelList list(setup.settings, Setup::runner());
    for (int i = 0; i < tunnelCount; ++i)
        list.add(Setup::definition(i));
    if (!waitFor([&list] { return list.openCount() == tunnelCount; })) {
        state.SkipWithError("the tunnels did not open");
        return;
    }
    const double seconds = double(state.range(0));
    double busy = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        // An event loop left alone, as the app's is: QTest::qWait would wake every 10 ms.
        QEventLoop idle;
        QTimer::singleShot(int(seconds * 1000), &idle, &QEventLoop::quit);
        idle.exec();
        busy = cpuSeconds() - start;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_percent"] = busy / seconds * 100;
    state.counters["rss_growth_MB"] = double(bench::residentBytes() - before) / 1e6;
}

void BM_ReconnectAfterDrop(benchmark::State& state) {
    Setup setup;
    TunnelList list(setup.settings, Setup::runner());
    Tunnel* tunnel = list.add(Setup::definition(0));
    for (auto _ : state) {
        if (!waitFor([tunnel] { return tunnel->phase() == Tunnel::Phase::open; })) {
            state.SkipWithError("the tunnel did not open");
            return;
        }
        QFile pidFile(qEnvironmentVariable("FAKE_FORWARDER_PID"));
        pidFile.open(QIODevice::ReadOnly);
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
        // The run's end is one change, the next run's start (spawning the tool) the second.
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(tunnel, &Tunnel::changed, [&changes] { ++changes; });
        QElapsedTimer clock;
        clock.start();
        ::kill(pid, SIGKILL);
        waitFor([&changes] { return changes >= 2; });
        QObject::disconnect(counting);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_TenIdleTunnels)->Arg(60)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReconnectAfterDrop)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
