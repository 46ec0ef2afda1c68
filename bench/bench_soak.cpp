// A long run of what a tray app does for weeks: tool runs through the runner, a fifth of them
// cancelled at a random moment, then the panel opened and closed over and over. Prints resident
// memory, heap in use and open descriptors at the start, every tenth of the way (the middle is
// marked) and at the end; they must stay flat. Fails when a run leaves a child behind or a plain
// run fails.
//   bench_soak [runs] [panel cycles]   (default 100000 and 10000)
#include "Fixture.h"
#include "Memory.h"
#include "core/Error.h"
#include "core/HistoryStore.h"
#include "core/Runner.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"
#include "views/panel/PopoverView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stop_token>
#include <sys/wait.h>

namespace {

qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size();
}

void report(const char* phase, const char* when) {
    std::printf("%-6s %-7s resident %7.1f MiB  heap %7.1f MiB  descriptors %lld\n", phase, when,
                double(bench::residentBytes()) / (1024.0 * 1024.0),
                double(bench::heapInUse()) / (1024.0 * 1024.0),
                static_cast<long long>(openDescriptors()));
    std::fflush(stdout);
}

// No child of ours may outlive its run for long.
void requireNoChildren() {
    test::drainRuns(std::chrono::seconds(5));
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
        qFatal("a tool run left its process %d behind", info.si_pid);
}

// One run to the end, or cancelled after delay; returns whether it was cancelled.
bool run(const Runner& runner, std::optional<std::chrono::microseconds> delay) {
    std::stop_source stop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&stop] { stop.request_stop(); });
    if (delay) {
        timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(*delay));
    }
    const QStringList arguments =
        delay ? QStringList{QStringLiteral("s3api"), QStringLiteral("list-buckets")}
              : QStringList{QStringLiteral("sts"), QStringLiteral("get-caller-identity")};
    try {
        // A run may finish before its cancel lands; then it counts as a plain run.
        (void)test::awaitTask(runner.check(arguments, stop.get_token()));
        return false;
    } catch (const Error&) {
        if (!delay)
            qFatal("a plain run failed");
        return true;
    }
}

void soakRuns(int runs, const QString& historyPath) {
    HistoryStore history(historyPath);
    qsizetype recorded = 0;
    const Runner runner{QStringLiteral(SOAK_TOOL), [&](const HistoryEntry& entry) {
                            history.record(entry);
                            ++recorded;
                        }};
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> fifth(0, 4);
    // The slow answer takes 40 ms; cancelling anywhere in 0-60 ms hits every stage of a run,
    // from before the spawn to after the exit.
    std::uniform_int_distribution<int> moment(0, 60'000);
    int cancelled = 0;
    report("runs", "start");
    for (int i = 0; i < runs; ++i) {
        if (i > 0 && i % std::max(1, runs / 10) == 0) {
            requireNoChildren();
            report("runs", i == runs / 2 ? "middle" : QByteArray::number(i).constData());
        }
        if (fifth(random) == 0)
            cancelled += run(runner, std::chrono::microseconds(moment(random)));
        else
            run(runner, std::nullopt);
    }
    requireNoChildren();
    history.waitForSaved();
    report("runs", "end");
    std::printf("%d runs, %d ended by cancelling, %lld recorded, %lld kept in the history\n", runs,
                cancelled, static_cast<long long>(recorded),
                static_cast<long long>(history.entries().size()));
}

void soakPanel(int cycles, AppStateHarness& harness) {
    const std::unique_ptr<AppState> state = harness.makeState();
    PopoverView panel(*state);
    panel.resize(PopoverView::panelSize);
    // The first opening starts the sign-in and the loads; let them settle before measuring.
    panel.show();
    for (int round = 0; round < 200; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    panel.hide();
    requireNoChildren();
    report("panel", "start");
    for (int i = 0; i < cycles; ++i) {
        if (i > 0 && i % std::max(1, cycles / 10) == 0) {
            requireNoChildren();
            report("panel", i == cycles / 2 ? "middle" : QByteArray::number(i).constData());
        }
        panel.show();
        QCoreApplication::processEvents();
        panel.hide();
        QCoreApplication::processEvents();
    }
    requireNoChildren();
    report("panel", "end");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 10'000;

    AppStateHarness harness;
    harness.writeConfig("[default]\nregion = eu-west-1\n");
    harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                       fixture(QStringLiteral("get-caller-identity.json")));
    harness.aws.answer(QStringLiteral("s3api-list-buckets"),
                       fixture(QStringLiteral("s3/list-buckets.json")), 0, {}, 0.04);
    harness.aws.answer(QStringLiteral("ec2-describe-instances"),
                       fixture(QStringLiteral("ec2/describe-instances-mixed.json")));
    harness.aws.answer(QStringLiteral("rds-describe-db-instances"), R"({"DBInstances":[]})");
    harness.aws.answer(QStringLiteral("ecs-list-clusters"), R"({"clusterArns":[]})");
    harness.aws.answer(QStringLiteral("elbv2-describe-load-balancers"), R"({"LoadBalancers":[]})");
    harness.aws.answer(QStringLiteral("lambda-list-functions"),
                       fixture(QStringLiteral("lambda/list-functions.json")));
    harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"),
                       fixture(QStringLiteral("ce/get-cost-and-usage.json")));

    const QTemporaryDir dir;
    if (runs > 0)
        soakRuns(runs, dir.filePath(QStringLiteral("history.json")));
    if (cycles > 0)
        soakPanel(cycles, harness);
    return 0;
}
