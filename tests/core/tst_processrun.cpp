#include "core/CLI.h"
#include "core/Error.h"
#include "core/ProcessRun.h"
#include "core/Runner.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

bool hasChildren() {
    siginfo_t info{};
    // ECHILD: no child of ours exists at all, neither running nor a zombie.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

int openDescriptorCount() {
    return static_cast<int>(QDir(u"/proc/self/fd"_s)
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                .size());
}

QCoro::Task<CLIResult> outcome(Completion<CLIResult> done) {
    co_return co_await done;
}

std::unique_ptr<ProcessRun> sleeper() {
    return std::make_unique<ProcessRun>(u"/bin/sleep"_s, QStringList{u"30"_s}, QList<QByteArray>{});
}

// Children start in order on one thread: once a later run has ended, every earlier launch has
// finished too, including one that ended its own child.
void waitForEarlierLaunches() {
    const CLIResult result = test::awaitTask(CLI::run(u"/bin/true"_s, {}));
    QCOMPARE(result.exitCode, 0);
}

} // namespace

class TestProcessRun final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // However a cancel from another thread lines up with the launch, the run ends, as cancelled
    // or as killed by SIGTERM, and no process is left.
    void cancelRacingTheStartLeavesNoProcess_data() {
        QTest::addColumn<std::chrono::microseconds>("delay");
        QTest::newRow("at once") << 0us;
        QTest::newRow("0.1 ms") << 100us;
        QTest::newRow("1 ms") << 1000us;
        QTest::newRow("5 ms") << 5000us;
    }
    void cancelRacingTheStartLeavesNoProcess() {
        QFETCH(std::chrono::microseconds, delay);
        int prevented = 0;
        int terminated = 0;
        for (int i = 0; i < 20; ++i) {
            auto run = sleeper();
            Completion<CLIResult> done;
            std::atomic<bool> go = false;
            std::thread canceller([&] {
                while (!go)
                    std::this_thread::yield();
                std::this_thread::sleep_for(delay);
                run->cancel();
            });
            go = true;
            run->start(done);
            canceller.join();
            try {
                const CLIResult result = test::awaitTask(outcome(done), 20s);
                QCOMPARE(result.exitCode, 128 + SIGTERM);
                ++terminated;
            } catch (const CancelledError&) {
                ++prevented;
            }
            QVERIFY(!hasChildren());
        }
        QCOMPARE(prevented + terminated, 20);
    }

    // A run destroyed while its child is being started (its coroutine was dropped) leaves
    // neither a process nor a descriptor behind.
    void destroyingWhileStartingLeavesNothing() {
        waitForEarlierLaunches();
        const int descriptorsBefore = openDescriptorCount();
        for (int i = 0; i < 50; ++i) {
            auto run = sleeper();
            run->start(Completion<CLIResult>());
            if (i % 2 == 1)
                std::this_thread::sleep_for(std::chrono::microseconds(i * 40));
            run.reset();
        }
        waitForEarlierLaunches();
        QVERIFY(!hasChildren());
        QCOMPARE(openDescriptorCount(), descriptorsBefore);
    }

    // A runner's niceness reaches its children, relative to the app's own and capped where the
    // system caps it. The child waits until it has been lowered, since that happens just after
    // it starts.
    void nicenessLowersTheChild_data() {
        QTest::addColumn<int>("niceness");
        QTest::newRow("a little") << 3;
        QTest::newRow("the most") << 19;
        QTest::newRow("past the most") << 40;
    }
    void nicenessLowersTheChild() {
        QFETCH(int, niceness);
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        if (own >= 19)
            QSKIP("this process already runs at the lowest priority");
        Runner runner;
        runner.executable = u"/bin/sh"_s;
        runner.niceness = niceness;
        const CLIResult result = test::awaitTask(
            runner.check({u"-c"_s, u"while [ \"$(nice)\" = %1 ]; do :; done; nice"_s.arg(own)}),
            20s);
        QCOMPARE(result.stdoutString().trimmed().toInt(), std::min(own + niceness, 19));
        // The app itself keeps its priority.
        QCOMPARE(::getpriority(PRIO_PROCESS, 0), own);
    }

    // Many runs started at once each get their own output, or their own launch error.
    void manyConcurrentStarts() {
        constexpr int total = 300;
        std::vector<std::unique_ptr<ProcessRun>> runs;
        std::vector<Completion<CLIResult>> outcomes(total);
        for (int i = 0; i < total; ++i) {
            const bool missing = i % 5 == 4;
            runs.push_back(std::make_unique<ProcessRun>(
                missing ? u"/nonexistent/aws-%1"_s.arg(i) : u"/bin/echo"_s,
                QStringList{QString::number(i)}, QList<QByteArray>{}));
            runs.back()->start(outcomes[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < total; ++i) {
            auto done = outcomes[static_cast<std::size_t>(i)];
            if (i % 5 == 4) {
                try {
                    test::awaitTask(outcome(done));
                    QFAIL("a missing executable started");
                } catch (const CLIError& error) {
                    QVERIFY2(error.message.contains(u"/nonexistent/aws-%1:"_s.arg(i)),
                             qPrintable(error.message));
                }
                continue;
            }
            const CLIResult result = test::awaitTask(outcome(done));
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.stdoutBytes, QByteArray::number(i) + '\n');
        }
        QVERIFY(!hasChildren());
    }
};

QTEST_GUILESS_MAIN(TestProcessRun)
#include "tst_processrun.moc"
