// The terminal's input path: bytes from the remote side through the escape-string buffer and
// libvterm into the screen, the scrollback and the painting. Nothing the remote side sends may
// reach the clipboard.
#include "FuzzCheck.h"
#include "terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace {

// Reaches the view's input hook without a child process.
class FeedView final : public TerminalView {
public:
    void feed(QByteArrayView chunk) { dataReceived(chunk); }
};

const QString sentinel = QStringLiteral("kept by the user");

int changes = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run; libFuzzer never returns to main.
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(sentinel);
    if (clipboard->supportsSelection())
        clipboard->setText(sentinel, QClipboard::Selection);
    QObject::connect(clipboard, &QClipboard::changed, app.get(), [] { ++changes; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    // The first bytes shape the run: the grid size, how the stream is cut into reads, and
    // whether the screen is painted.
    const int columns = 1 + data[0] % 160;
    const int rows = 1 + data[1] % 60;
    const std::size_t cut = 1 + data[2];
    const bool paint = data[3] & 1;
    data += 4;
    size -= 4;

    FeedView view;
    view.resize(400, 300);
    view.resizeChild(columns, rows);
    for (std::size_t at = 0; at < size; at += cut)
        view.feed(QByteArrayView(data + at, static_cast<qsizetype>(std::min(cut, size - at))));
    QCoreApplication::processEvents();

    for (int row = 0; row < view.rows(); ++row) {
        (void)view.lineText(row);
        (void)view.linkAt(row, 0);
        (void)view.cellAt(row, view.columns() - 1);
    }
    for (int line = 0; line < view.scrollbackLines(); ++line)
        (void)view.scrollbackLineText(line);
    view.setScrollOffset(view.scrollbackLines() / 2);
    (void)view.selectedText();
    if (paint) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
    }
    // The view may resize itself for wide input; a smaller grid must still hold.
    view.resizeChild(columns / 2 + 1, rows / 2 + 1);
    QCoreApplication::processEvents();

    const QClipboard* clipboard = QGuiApplication::clipboard();
    FUZZ_CHECK(changes == 0, clipboard->text());
    FUZZ_CHECK(clipboard->text() == sentinel, clipboard->text());
    if (clipboard->supportsSelection())
        FUZZ_CHECK(clipboard->text(QClipboard::Selection) == sentinel, clipboard->text());
    return 0;
}
