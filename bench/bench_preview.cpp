// A 25 MB PNG (noise, so it does not compress) previewed in the bucket window's preview view,
// shown at the pane's usual size. Reports the longest stall of the GUI thread's event loop from
// setFile() until the decoded image is on screen. Goal: under 50 ms.
//   build/release/bench/bench_ui --benchmark_filter=LargePng
#include "platform/PreviewView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Processor time of the calling thread, in nanoseconds.
qint64 threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A PNG of random pixels of at least bytes on disk.
QString noisePng(const QTemporaryDir& dir, qint64 bytes) {
    // Random RGB pixels do not compress: about three bytes each.
    const int side = int(std::sqrt(double(bytes) / 3.0)) + 16;
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        random.fillRange(line, image.bytesPerLine() / 4);
    }
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    if (!image.save(path, "PNG", 0) || QFileInfo(path).size() < bytes)
        qFatal("cannot write the test image");
    return path;
}

void BM_LargePngPreview(benchmark::State& bench) {
    QTemporaryDir dir;
    const QString path = noisePng(dir, 25'000'000);
    for (auto _ : bench) {
        PreviewView view;
        view.resize(480, 520);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the view was not shown");

        // A tick every millisecond; the widest gap between two is the longest stall.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestStall = 0;
        qint64 lastBusy = threadTime();
        qint64 longestBusy = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
            const qint64 busy = threadTime();
            longestBusy = std::max(longestBusy, busy - lastBusy);
            lastBusy = busy;
        });
        QEventLoop loop;
        QObject::connect(&view, &PreviewView::imageDecoded, &loop, [&] {
            // Until the decoded image has been painted.
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(std::chrono::minutes(2), &loop,
                           [] { qFatal("the image never arrived"); });
        clock.start();
        ticks.start();
        view.setFile(path);
        loop.exec();
        ticks.stop();
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        bench.SetIterationTime(wall);
        if (view.decodedImageSize().isEmpty())
            bench.SkipWithError("nothing was decoded");
        bench.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
        bench.counters["longest_stall_ms"] = double(longestStall) / 1e6;
        bench.counters["longest_busy_ms"] = double(longestBusy) / 1e6;
    }
}

} // namespace

BENCHMARK(BM_LargePngPreview)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
