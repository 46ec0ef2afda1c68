// The terminal widget against xterm, under Xvfb (a real X server, so painting is real):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/bench_terminal
#include "terminal/TerminalView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <time.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Passed to every startProcess call, so each child gets the same small set of variables.
const QStringList environment{u"PATH=/usr/bin:/bin"_s, u"TERM=xterm-256color"_s, u"LANG=C.UTF-8"_s};
// The same grid is given to xterm's -geometry, so both terminals draw an equal area.
constexpr int benchColumns = 120;
constexpr int benchRows = 40;

// A view that notes when output arrives and when a frame is painted.
class TimedView final : public TerminalView {
public:
    // Every timestamp below is nanoseconds on this clock, which starts with the view; -1 means
    // nothing has happened yet.
    QElapsedTimer clock;
    qint64 lastPaint = -1;
    qint64 lastData = -1;
    int paints = 0;

    TimedView() { clock.start(); }
    // Makes the protected data path callable, so benchmarks can push bytes into the view with no
    // child process.
    void feed(QByteArrayView bytes) { dataReceived(bytes); }

protected:
    // Stamped before the base class parses the chunk, so a latency measured from here includes the
    // parsing.
    void dataReceived(QByteArrayView chunk) override {
        lastData = clock.nsecsElapsed();
        TerminalView::dataReceived(chunk);
    }
    // Stamped after the base class paints, so a frame counts only once it is drawn.
    void paintEvent(QPaintEvent* event) override {
        TerminalView::paintEvent(event);
        lastPaint = clock.nsecsElapsed();
        ++paints;
    }
};

// Mixed coloured text: short and long (wrapping) lines, 16/256/24-bit colours, bold, CJK.
QByteArray mixedText(qsizetype size) {
    // A fixed seed gives the same text on every run, so results compare.
    std::mt19937 random(42);
    QByteArray out;
    // The last line may carry out past size, hence the extra room.
    out.reserve(size + 4096);
    const QByteArray words[] = {"alpha",  "beta",      "gamma",     "delta", "instance", "bucket",
                                "region", "eu-west-1", "i-0abc123", "中文",  "終端",     "✓"};
    while (out.size() < size) {
        // One line in eight is long, 30 to 69 words, which wraps at 120 columns; the others have 1
        // to 10 words.
        const bool longLine = random() % 8 == 0;
        const int wordsInLine = longLine ? 30 + int(random() % 40) : 1 + int(random() % 10);
        for (int i = 0; i < wordsInLine; ++i) {
            // Values 0 to 3 add a 16, 256 or 24-bit colour or bold; 4 and 5 leave the word plain,
            // so about a third of the words carry no attribute.
            switch (random() % 6) {
            case 0:
                out += "\x1b[3" + QByteArray::number(int(random() % 8)) + 'm';
                break;
            case 1:
                out += "\x1b[38;5;" + QByteArray::number(int(random() % 256)) + 'm';
                break;
            case 2:
                out += "\x1b[38;2;" + QByteArray::number(int(random() % 256)) + ';' +
                       QByteArray::number(int(random() % 256)) + ";200m";
                break;
            case 3:
                out += "\x1b[1m";
                break;
            default:
                break;
            }
            out += words[random() % std::size(words)];
            // Attributes are reset after each word, so none carries into the next.
            out += "\x1b[0m ";
        }
        out += '\n';
    }
    return out;
}

// Turns the event loop in slices of up to 5 ms until done holds, so output, timers and paints get
// handled; returns false once limit passes. With a predicate that is always false, it serves as a
// pause that keeps the loop running.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The file every cat benchmark prints, written once per process.
class SampleFile {
public:
    SampleFile() {
        QFile file(m_dir.filePath(u"mixed.txt"_s));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(mixedText(32 * 1024 * 1024));
        }
    }
    [[nodiscard]] QString path() const { return m_dir.filePath(u"mixed.txt"_s); }

private:
    QTemporaryDir m_dir;
};

// Built on first call and kept for the process, so the 32 MiB file is generated once, and only if
// some cat benchmark runs.
const SampleFile& sampleFile() {
    static const SampleFile file;
    return file;
}

void BM_CatInTerminalView(benchmark::State& state) {
    const QString path = sampleFile().path();
    for (auto _ : state) {
        // A fresh view per iteration, so scrollback left by the previous run does not slow this
        // one.
        TimedView view;
        view.show();
        view.resizeChild(benchColumns, benchRows);
        bool exited = false;
        qint64 exitTime = 0;
        QObject::connect(&view, &TerminalView::processExited, &view, [&] {
            exited = true;
            exitTime = view.clock.nsecsElapsed();
        });
        const qint64 start = view.clock.nsecsElapsed();
        if (!view.startProcess(u"/bin/cat"_s, {path}, environment)) {
            state.SkipWithError("cat did not start");
            return;
        }
        // Waits for a paint strictly after the exit, the frame that shows the last output, not
        // just the exit.
        if (!waitUntil([&] { return exited && view.lastPaint > exitTime; },
                       std::chrono::minutes(5))) {
            state.SkipWithError("no final frame");
            return;
        }
        // The time from just before the process starts to that final frame.
        state.SetIterationTime(double(view.lastPaint - start) / 1e9);
        // Overwritten each iteration, so the last iteration's frame count is the one reported.
        state.counters["frames"] = view.paints;
    }
    // For example, 3 iterations of a 32 MiB file count 96 MiB.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_CatInTerminalView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CatInXterm(benchmark::State& state) {
    const QString xterm = QStandardPaths::findExecutable(u"xterm"_s);
    if (xterm.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs xterm and an X display (run under xvfb-run)");
        return;
    }
    const QString path = sampleFile().path();
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        // Timed from launch to exit, so xterm's own start-up and window creation are counted; it
        // exits when cat does.
        process.start(xterm, {u"-geometry"_s, u"%1x%2"_s.arg(benchColumns).arg(benchRows), u"-fa"_s,
                              u"Monospace"_s, u"-fs"_s, u"10"_s, u"-e"_s, u"/bin/cat"_s, path});
        if (!process.waitForFinished(5 * 60 * 1000)) {
            state.SkipWithError("xterm did not finish");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_CatInXterm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Key press until the byte is written to the pty (the write is synchronous in the handler).
void BM_KeyPressToPty(benchmark::State& state) {
    // The shell turns off echo and discards input, so no output comes back to trigger paints while
    // keys are sent.
    TimedView view;
    view.show();
    if (!view.startProcess(u"/bin/sh"_s, {u"-c"_s, u"stty raw -echo; cat > /dev/null"_s},
                           environment)) {
        state.SkipWithError("sh did not start");
        return;
    }
    // The loop never turns the event loop, so the time covers only the key handler's synchronous
    // work.
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
        QApplication::sendEvent(&view, &press);
    }
}
BENCHMARK(BM_KeyPressToPty)->Unit(benchmark::kMicrosecond);

// An echoed byte read from the pty until the frame showing it is painted.
void BM_EchoToFrame(benchmark::State& state) {
    TimedView view;
    view.show();
    view.resizeChild(benchColumns, benchRows);
    // Raw mode but with echo left on, so each byte written comes back and must be drawn.
    if (!view.startProcess(u"/bin/sh"_s, {u"-c"_s, u"stty raw; cat > /dev/null"_s}, environment)) {
        state.SkipWithError("sh did not start");
        return;
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(300)); // stty has run
    std::vector<double> latencies;
    for (auto _ : state) {
        // Spaced like typing, so each echo starts a fresh frame.
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
        // Noted before writing, so the wait can tell a new arrival from an old one.
        const qint64 dataBefore = view.lastData;
        view.writeToChild("x");
        if (!waitUntil(
                [&] { return view.lastData != dataBefore && view.lastPaint > view.lastData; },
                std::chrono::seconds(5))) {
            state.SkipWithError("the echo was never painted");
            return;
        }
        // From the echo's arrival to the painted frame; the write and the trip through the pty are
        // not in it.
        const double latency = double(view.lastPaint - view.lastData) / 1e9;
        latencies.push_back(latency);
        state.SetIterationTime(latency);
    }
    std::sort(latencies.begin(), latencies.end());
    // With 200 iterations this is element 100, the upper middle.
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
}
BENCHMARK(BM_EchoToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Find over a full scrollback (10,000 lines) of mixed text and the screen, a word that occurs
// now and then, without matching case; goal under 20 ms.
void BM_FindInScrollback(benchmark::State& state) {
    // Never shown; the search runs over the buffer alone.
    TimedView view;
    view.resizeChild(benchColumns, benchRows);
    QByteArray lines;
    std::mt19937 random(11);
    // 40 lines beyond 10,000, so once a screen of 40 rows is filled the scrollback holds the full
    // 10,000.
    for (int i = 0; i < 10000 + benchRows; ++i) {
        // Column steps 0, 12, ..., 96 give nine fields per line, each a colour code and a
        // 12-character word.
        for (int column = 0; column < benchColumns - 20; column += 12) {
            lines += "\x1b[3" + QByteArray::number(int(random() % 8)) + "m";
            // About one field in 200 holds the needle in mixed case, so the lowercase query only
            // matches when case is ignored.
            lines += random() % 200 == 0 ? "i-0Needle " : "word-";
            lines += QByteArray::number(1000000 + int(random() % 1000000));
        }
        lines += "\x1b[0m\r\n";
    }
    view.feed(lines);
    int found = 0;
    for (auto _ : state) {
        // What find returns is kept and reported as the match count.
        found = view.find(u"i-0needle"_s);
        benchmark::DoNotOptimize(found);
    }
    state.counters["scrollback_lines"] = view.scrollbackLines();
    state.counters["matches"] = found;
}
BENCHMARK(BM_FindInScrollback)->Unit(benchmark::kMillisecond);

// A paste of 1 MiB of lines into a program that reads it: the longest the GUI thread went
// without turning its event loop (the paste call itself included); goal under 16 ms.
void BM_PasteOneMiB(benchmark::State& state) {
    QString text;
    // Lines are appended until the text holds at least 1 << 20 UTF-16 units.
    while (text.size() < (1 << 20)) {
        text += u"echo pasted line number "_s + QString::number(text.size()) + u'\n';
    }
    for (auto _ : state) {
        TimedView view;
        view.show();
        view.resizeChild(benchColumns, benchRows);
        if (!view.startProcess(u"/bin/sh"_s,
                               {u"-c"_s, u"stty raw -echo; printf ready; exec cat >/dev/null"_s},
                               environment)) {
            state.SkipWithError("sh did not start");
            return;
        }
        // The shell prints "ready" only after stty has run, so the pty is raw and silent before
        // the paste starts.
        if (!waitUntil([&] { return view.lineText(0) == u"ready"_s; }, std::chrono::seconds(10))) {
            state.SkipWithError("not ready");
            return;
        }
        // Wall time, and the thread's own CPU time, which a machine busy with other work does
        // not stretch.
        QElapsedTimer clock;
        // This thread's CPU time in nanoseconds.
        const auto cpu = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return qint64{now.tv_sec} * 1000000000 + now.tv_nsec;
        };
        qint64 longest = 0, longestCpu = 0;
        qint64 last = 0, lastCpu = 0;
        QTimer ticker;
        ticker.setInterval(0);
        // An interval of 0 fires on every turn of the event loop, so the largest gap between
        // firings is the longest time the thread was held away from it.
        QObject::connect(&ticker, &QTimer::timeout, &view, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 nowCpu = cpu();
            longest = std::max(longest, now - last);
            longestCpu = std::max(longestCpu, nowCpu - lastCpu);
            last = now;
            lastCpu = nowCpu;
        });
        clock.start();
        lastCpu = cpu();
        view.paste(text); // the bench's delegate-less view takes the paste without a question
        // The paste call counts as the first block: its duration seeds longest, and the gaps start
        // from where it ended.
        longest = last = clock.nsecsElapsed();
        longestCpu = cpu() - lastCpu;
        // Moves the CPU baseline to the end of the paste call, matching last.
        lastCpu += longestCpu;
        ticker.start();
        const bool done = waitUntil([&] { return !view.isPasting(); }, std::chrono::minutes(1));
        ticker.stop();
        if (!done) {
            state.SkipWithError("paste did not finish");
            return;
        }
        // Wall time from just before the paste call to the end of the paste.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["max_block_ms"] = double(longest) / 1e6;
        state.counters["max_block_cpu_ms"] = double(longestCpu) / 1e6;
    }
}
BENCHMARK(BM_PasteOneMiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads a line such as "VmRSS:   12345 kB" and returns 12345; 0 when the file cannot be read or
// has no such line.
long residentKiB() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return 0;
}

// Memory of a full scrollback of wide coloured lines, over an empty view.
void BM_ScrollbackMemory(benchmark::State& state) {
    QByteArray lines;
    std::mt19937 random(7);
    // 10,100 lines of 20 ten-digit fields, 200 columns, so each line fills one row of the
    // 200-column view exactly.
    for (int i = 0; i < 10000 + 100; ++i) {
        for (int column = 0; column < 200; column += 10) {
            lines += "\x1b[38;5;" + QByteArray::number(int(random() % 256)) + "m";
            // 1,000,000,000 plus less than 1,000,000,000 stays within int and always has ten
            // digits; left(10) keeps exactly those.
            lines += QByteArray::number(1000000000 + int(random() % 1000000000)).left(10);
        }
        lines += "\x1b[0m\r\n";
    }
    for (auto _ : state) {
        TimedView view;
        view.resizeChild(200, 50);
        // Resident size just before and after the feed, so the difference is what the scrollback
        // added.
        const long before = residentKiB();
        view.feed(lines);
        const long after = residentKiB();
        state.counters["scrollback_lines"] = view.scrollbackLines();
        state.counters["MB_over_empty"] = double(after - before) / 1024.0;
    }
}
BENCHMARK(BM_ScrollbackMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The application exists before any benchmark creates a widget; Initialize removes the
    // benchmark's own flags, and any argument left over ends the program with 1.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
