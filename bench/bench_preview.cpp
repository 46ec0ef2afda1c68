// A 25 MB PNG (noise, so it does not compress) previewed in the bucket window's preview view,
// shown at the pane's usual size. Reports the longest stall of the GUI thread's event loop from
// setFile() until the decoded image is on screen. Goal: under 50 ms.
//   build/release/bench/bench_ui --benchmark_filter=LargePng
#include "StallMeter.h"
#include "platform/PreviewView.h"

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

namespace {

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

        StallMeter stalls;
        QEventLoop loop;
        QObject::connect(&view, &PreviewView::imageDecoded, &loop, [&] {
            // Until the decoded image has been painted.
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
        });
        QTimer::singleShot(std::chrono::minutes(2), &loop,
                           [] { qFatal("the image never arrived"); });
        stalls.start();
        view.setFile(path);
        loop.exec();
        stalls.stop();
        const double wall = stalls.elapsedSeconds();
        bench.SetIterationTime(wall);
        if (view.decodedImageSize().isEmpty())
            bench.SkipWithError("nothing was decoded");
        bench.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
        bench.counters["longest_stall_ms"] = stalls.longestStallMs();
        bench.counters["longest_busy_ms"] = stalls.longestBusyMs();
    }
}

} // namespace

BENCHMARK(BM_LargePngPreview)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
