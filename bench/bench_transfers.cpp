// Transfers against a local S3 server (s3rver from tests/e2e), Skylet's queue against the aws
// tool alone, in turns in the same run:
//   build/release/bench/bench_transfers
// Goals: 1 GiB down and up at least 0.95 of the tool's speed; a folder of 2,000 objects of
// 4 KiB at least 0.9; the same 2,000 selected as rows within 1.2 of the folder; the GUI thread
// under 1 ms per progress update; resident memory flat (within 5 MB) through 1 GiB.
#include "Memory.h"
#include "models/TransferQueue.h"
#include "support/S3rver.h"
#include "views/bucket/TransferListView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr qint64 bigSize = qint64(1) << 30;
constexpr int smallCount = 2000;
constexpr int smallSize = 4096;

void writeFile(const QString& path, const QByteArray& bytes) {
    if (!test::writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
}

// An object written straight into s3rver's store, as the end-to-end test does.
void storeObject(const QString& bucket, const QString& key, const QString& from) {
    const QString path = bucket + u'/' + key + QStringLiteral("._S3rver_object");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::link(from, path))
        qFatal("cannot link %s", qPrintable(path));
    QFile source(from);
    source.open(QIODevice::ReadOnly);
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(&source);
    writeFile(bucket + u'/' + key + QStringLiteral("._S3rver_object.md5"), md5.result().toHex());
    writeFile(bucket + u'/' + key + QStringLiteral("._S3rver_metadata.json"),
              "{\n  \"content-type\": \"binary/octet-stream\"\n}");
}

// s3rver with a bucket holding big.bin and many/k1..k2000, and a wrapper tool that points the
// aws tool at it.
struct Server {
    QTemporaryDir home;
    std::optional<test::S3rver> s3rver;
    QString tool;

    Server() {
        const QString data = home.filePath(QStringLiteral("data"));
        const QString bucket = data + QStringLiteral("/bk");
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131) ^ (i >> 7));
        QFile big(home.filePath(QStringLiteral("big.bin")));
        big.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < bigSize; written += chunk.size())
            big.write(chunk);
        big.close();
        storeObject(bucket, QStringLiteral("big.bin"), big.fileName());
        for (int i = 1; i <= smallCount; ++i) {
            const QString file = home.filePath(QStringLiteral("small/k%1").arg(i));
            writeFile(file, QByteArray(smallSize, char('a' + i % 26)));
            storeObject(bucket, QStringLiteral("many/k%1").arg(i), file);
        }
        s3rver.emplace(home.path(), QStringLiteral("b"));
        if (!s3rver->isReady())
            qFatal("s3rver did not start");
        tool = s3rver->tool();
    }

    [[nodiscard]] AWSContext context() const {
        return AWSContext{Runner{tool, {}}, QStringLiteral("b"), QStringLiteral("us-east-1")};
    }
    // The tool alone, as a user would type it (it reports progress as Skylet's runs do).
    void runTool(const QStringList& arguments) const {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(tool,
                      arguments + QStringList{QStringLiteral("--profile"), QStringLiteral("b")});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            qFatal("the tool failed: %s", process.readAllStandardError().constData());
    }
};

Server& server() {
    static Server instance;
    return instance;
}

S3Entry object(const QString& key, qint64 size) {
    return S3Entry{key, key.mid(key.lastIndexOf(u'/') + 1), S3Object{key, size, {}, std::nullopt}};
}

// Runs one transfer through a queue with its list view, and reports the GUI thread's time per
// progress update and the growth of resident memory while it ran.
void runQueue(benchmark::State& state, const std::function<quint64(TransferQueue&)>& start) {
    TransferQueue queue(QStringLiteral("bk"), server().context());
    QElapsedTimer update;
    double most = 0;
    double sum = 0;
    int updates = 0;
    // Slots run in the order they were connected: the clock starts before the view's own
    // slot and is read after it.
    QObject::connect(&queue, &TransferQueue::rowChanged, &queue, [&] { update.start(); });
    TransferListView list(queue);
    QObject::connect(&queue, &TransferQueue::rowChanged, &list, [&] {
        const double ms = double(update.nsecsElapsed()) / 1e6;
        most = std::max(most, ms);
        sum += ms;
        ++updates;
    });
    const size_t before = bench::residentBytes();
    size_t peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { peak = std::max(peak, bench::residentBytes()); });
    sampler.start(100);
    QElapsedTimer clock;
    clock.start();
    const quint64 id = start(queue);
    while (!queue.row(id)->isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the sampler wakes it
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    if (queue.row(id)->state != TransferRow::State::done)
        state.SkipWithError(qPrintable(queue.row(id)->message));
    state.counters["gui_ms_max"] = std::max(state.counters["gui_ms_max"].value, most);
    state.counters["gui_ms_mean"] = updates ? sum / updates : 0;
    state.counters["updates"] = updates;
    state.counters["rss_growth_MB"] =
        std::max(state.counters["rss_growth_MB"].value, double(peak - before) / 1e6);
}

void BM_ToolDownload1GiB(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        server().runTool({QStringLiteral("s3"), QStringLiteral("cp"),
                          QStringLiteral("s3://bk/big.bin"),
                          out.filePath(QStringLiteral("big.bin"))});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QFile::remove(out.filePath(QStringLiteral("big.bin")));
    }
}

void BM_SkyletDownload1GiB(benchmark::State& state) {
    QTemporaryDir out;
    for (auto _ : state) {
        runQueue(state, [&](TransferQueue& queue) {
            return queue.downloadFile(*object(QStringLiteral("big.bin"), bigSize).object(),
                                      out.filePath(QStringLiteral("big.bin")));
        });
        QFile::remove(out.filePath(QStringLiteral("big.bin")));
    }
}

void BM_ToolUpload1GiB(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        server().runTool({QStringLiteral("s3"), QStringLiteral("cp"),
                          server().home.filePath(QStringLiteral("big.bin")),
                          QStringLiteral("s3://bk/up/tool.bin")});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void BM_SkyletUpload1GiB(benchmark::State& state) {
    for (auto _ : state)
        runQueue(state, [](TransferQueue& queue) {
            return queue
                .upload(QStringLiteral("up/"), {{server().home.filePath(QStringLiteral("big.bin")),
                                                 QStringLiteral("skylet.bin"), false}})
                .first();
        });
}

void BM_ToolFolder2000(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer clock;
        clock.start();
        server().runTool({QStringLiteral("s3"), QStringLiteral("cp"),
                          QStringLiteral("s3://bk/many/"), out.filePath(QStringLiteral("many")),
                          QStringLiteral("--recursive")});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void BM_SkyletFolder2000(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir out;
        runQueue(state, [&](TransferQueue& queue) {
            return queue.downloadInto(
                QString(),
                {S3Entry{QStringLiteral("many/"), QStringLiteral("many"), S3Entry::Folder{}}},
                out.path());
        });
    }
}

void BM_SkyletSelected2000(benchmark::State& state) {
    QList<S3Entry> rows;
    for (int i = 1; i <= smallCount; ++i)
        rows << object(QStringLiteral("many/k%1").arg(i), smallSize);
    for (auto _ : state) {
        QTemporaryDir out;
        runQueue(state, [&](TransferQueue& queue) {
            // Ctrl+A on a fully listed level, as the view passes it.
            return queue.downloadInto(QStringLiteral("many/"), rows, out.path(), QStringList());
        });
    }
}

// In turns, so a machine that slows down slows both sides.
BENCHMARK(BM_ToolDownload1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SkyletDownload1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_ToolUpload1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SkyletUpload1GiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_ToolFolder2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SkyletFolder2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_SkyletSelected2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!QFile::exists(QStringLiteral(SKYLET_E2E_DIR "/node_modules/.bin/s3rver")))
        qFatal("s3rver is not installed: run scripts/setup");
    server();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
