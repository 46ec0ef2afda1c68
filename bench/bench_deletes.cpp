// Deleting a folder of 10,000 keys from a local S3 server (s3rver from tests/e2e): Skylet's
// count and batches of 1,000 against "aws s3 rm --recursive" alone, in turns in the same run:
//   build/release/bench/bench_deletes
// Goal: Skylet takes at most 1.2 times the tool's time.
#include "models/TransferQueue.h"
#include "services/S3Deletes.h"
#include "support/S3rver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr int keyCount = 10'000;

// s3rver and a wrapper tool that points the aws tool at it.
struct Server {
    QTemporaryDir home;
    std::optional<test::S3rver> s3rver;
    QString tool;

    Server() {
        s3rver.emplace(home.path(), QStringLiteral("b"));
        if (!s3rver->isReady())
            qFatal("s3rver did not start");
        tool = s3rver->tool();
    }

    // The folder's keys, written straight into s3rver's store as the end-to-end tests do.
    void fill() const {
        for (int i = 0; i < keyCount; ++i)
            if (!test::S3rver::store(home.path(), QStringLiteral("gone/k%1").arg(i), "x"))
                qFatal("cannot write the store");
    }
    [[nodiscard]] AWSContext context() const {
        return AWSContext{Runner{tool, {}}, QStringLiteral("b"), QStringLiteral("us-east-1")};
    }
};

Server& server() {
    static Server instance;
    return instance;
}

QCoro::Task<> listInto(S3Deletes::Listed* out, bool* done) {
    *out =
        co_await S3Deletes::list(server().context(), QStringLiteral("bk"), QStringLiteral("gone/"));
    *done = true;
}

void BM_ToolRemoveRecursive(benchmark::State& state) {
    for (auto _ : state) {
        server().fill();
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(server().tool,
                      {QStringLiteral("s3"), QStringLiteral("rm"), QStringLiteral("s3://bk/gone/"),
                       QStringLiteral("--recursive"), QStringLiteral("--profile"),
                       QStringLiteral("b")});
        process.waitForFinished(-1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
    }
}

// The whole of a folder's deletion as the window does it: the count, then the batches.
void BM_SkyletDelete(benchmark::State& state) {
    for (auto _ : state) {
        server().fill();
        QElapsedTimer clock;
        clock.start();
        S3Deletes::Listed listed;
        bool counted = false;
        QCoro::Task<> counting = listInto(&listed, &counted);
        // Sleeps until something happens: the overload with a time limit ignores
        // WaitForMoreEvents and spun a core the server and the tool need.
        while (!counted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        TransferQueue queue(QStringLiteral("bk"), server().context());
        const quint64 id = queue.remove(QStringLiteral("gone"), listed.keys);
        while (!queue.row(id)->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const TransferRow& row = *queue.row(id);
        if (row.state != TransferRow::State::done || listed.keys.size() != keyCount) {
            const QByteArray why = QByteArray::number(listed.keys.size()) + " keys listed, " +
                                   QByteArray::number(row.done) +
                                   " deleted: " + row.message.toUtf8();
            state.SkipWithError(why.constData());
        }
    }
}

} // namespace

// In turns, so both see the same machine.
BENCHMARK(BM_ToolRemoveRecursive)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_SkyletDelete)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
