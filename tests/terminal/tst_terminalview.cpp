/*
 * Drives TerminalView end to end in three ways. Some tests start a real /bin/sh on the view's pty
 * and wait for processExited. Some feed bytes straight into the emulator through FeedView. Some
 * paint the widget and read its pixels. Delegate subclasses stand in for the application and
 * record what the view asks of them: writes to the child, clipboard copies, links, titles, bells
 * and paste confirmations. EscapeStringBuffer, which sits in front of the emulator, is checked on
 * its own first. The helpers work out cell rectangles from the input-method cursor rectangle, so
 * pixel checks follow the font in use.
 */
#include "terminal/EscapeStringBuffer.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <csignal>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// Every child gets this environment. PATH limits lookups to the system folders, TERM gives tput an
// xterm-256color entry, and the UTF-8 locale lets the shell's printf pass multibyte characters
// through untouched.
const QStringList environment{u"PATH=/usr/bin:/bin"_s, u"TERM=xterm-256color"_s, u"LANG=C.UTF-8"_s};

// Every request the view makes, with the defaults still applied where the view relies on them.
class RecordingDelegate final : public TerminalDelegate {
public:
    QList<QByteArray> clipboard;
    QStringList links, titles, directories;
    QList<QSize> sizes;
    int bells = 0;

    // This is the only override that also calls the base class. The others replace the default, so
    // a copy, a link or a bell from the child goes no further than these lists.
    void sizeChanged(TerminalView& view, int columns, int rows) override {
        sizes.append(QSize(columns, rows));
        TerminalDelegate::sizeChanged(view, columns, rows);
    }
    void titleChanged(TerminalView&, const QString& title) override { titles.append(title); }
    void directoryChanged(TerminalView&, const QString& directory) override {
        directories.append(directory);
    }
    void openLink(TerminalView&, const QString& link, const QString&) override {
        links.append(link);
    }
    void bell(TerminalView&) override { ++bells; }
    void clipboardCopy(TerminalView&, QByteArrayView content) override {
        clipboard.append(content.toByteArray());
    }
};

// Takes bytes as if the child had written them.
class FeedView final : public TerminalView {
public:
    // Each call counts as one read from the child, so a list of chunks reproduces output split
    // across reads at chosen bytes.
    void feed(QByteArrayView chunk) { dataReceived(chunk); }
    void feed(const QList<QByteArray>& chunks) {
        for (const QByteArray& chunk : chunks)
            feed(chunk);
    }
};

// Rows are joined with LF. Blank rows at the bottom leave trailing newlines, which several tests
// chop before comparing.
QString screenText(const TerminalView& view) {
    QStringList lines;
    for (int row = 0; row < view.rows(); ++row) {
        lines.append(view.lineText(row));
    }
    return lines.join(u'\n');
}

// Runs a shell script on the view's pty and waits for it to exit; the exit status, or none.
std::optional<int> runToEnd(TerminalView& view, const QString& script) {
    // The spy exists before the child starts, so an exit that comes at once is still caught.
    QSignalSpy exited(&view, &TerminalView::processExited);
    if (!view.startProcess(u"/bin/sh"_s, {u"-c"_s, script}, environment)) {
        return std::nullopt;
    }
    // Twenty seconds allows for slow machines. A timeout and a failed start both give no status.
    if (!exited.wait(20000)) {
        return std::nullopt;
    }
    // The signal's one argument is an optional wait status, decoded by callers with WIFEXITED,
    // WEXITSTATUS and WTERMSIG.
    return exited.first().first().value<std::optional<int>>();
}

// The cell at row and column of the view, in its own coordinates.
QRect cellRect(const TerminalView& view, int row, int column) {
    // The cursor rectangle gives the size of one cell, and cells are laid out from the top left of
    // contentsRect. With 8×16 cells and contents starting at (2, 2), row 1, column 3 is (26, 18,
    // 8, 16).
    const QRect cursor = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect area = view.contentsRect();
    return {area.left() + column * cursor.width(), area.top() + row * cursor.height(),
            cursor.width(), cursor.height()};
}

// Moves the pointer over the view with no button held.
void hoverAt(TerminalView& view, QPoint point) {
    // sendEvent delivers the move at once, so hover state, the underline and the tool tip are up
    // to date when the next line checks them.
    QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}

// Contrast of two colours as WCAG defines it, from 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is made linear and the three are weighted by how
    // bright the eye sees them.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance goes on top and both get 0.05 added, so the ratio never falls below 1.
    // White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The delegate sees what would be written, without a child in between.
class SentBytes final : public TerminalDelegate {
public:
    // Bytes are appended in order, so a test compares everything the view wrote as one byte
    // string.
    QByteArray data;
    void send(TerminalView&, QByteArrayView bytes) override { data.append(bytes); }
};

// Records what would be sent and the pastes asked about, answering with answer.
class PasteDelegate final : public TerminalDelegate {
public:
    // The reply to every confirmation request; it stays true unless the test sets it to false.
    bool answer = true;
    QList<int> asked; // lines of each paste asked about
    QByteArray sent;
    void send(TerminalView&, QByteArrayView bytes) override { sent.append(bytes); }
    // Records each question and answers it; with false the view must send nothing of that paste.
    bool confirmPaste(TerminalView&, const QString&, int lines) override {
        asked.append(lines);
        return answer;
    }
};

} // namespace

class TestTerminalView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // EscapeStringBuffer::push passes plain text and CSI sequences on at once. String sequences
    // (OSC, ESC ], and DCS, ESC P) are held until BEL or ST (ESC \) ends them, or CAN aborts them,
    // and are then handed on in one piece. Each entry in written is one call of the sink.
    void stringSequencesReachTheEmulatorWhole_data() {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("written");

        QTest::newRow("plain text passes at once")
            << QByteArrayList{"abc", "def"} << QByteArrayList{"abc", "def"};
        QTest::newRow("csi is not held")
            << QByteArrayList{"a\x1b[3", "1mb"} << QByteArrayList{"a\x1b[3", "1mb"};
        // Three calls: the text before the OSC, the whole OSC, then the text after it.
        QTest::newRow("osc split across reads arrives in one piece")
            << QByteArrayList{"x\x1b]52;c;aGVs", "bG8=\x07y"}
            << QByteArrayList{"x", "\x1b]52;c;aGVsbG8=\x07", "y"};
        QTest::newRow("string terminator split between reads")
            << QByteArrayList{"\x1b]8;;http://a\x1b", "\\b"}
            << QByteArrayList{"\x1b]8;;http://a\x1b\\", "b"};
        // A lone ESC at the end of a read could start either kind of sequence, so it waits for the
        // next byte.
        QTest::newRow("escape alone at the end waits for the next byte")
            << QByteArrayList{"a\x1b", "]2;t\x07"} << QByteArrayList{"a", "\x1b]2;t\x07"};
        // CAN (0x18) ends the DCS and goes out with it; the z after it is plain text again.
        QTest::newRow("cancel aborts a string")
            << QByteArrayList{"\x1bPq", "abc\x18z"} << QByteArrayList{"\x1bPqabc\x18", "z"};
    }
    void stringSequencesReachTheEmulatorWhole() {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, written);

        EscapeStringBuffer buffer;
        QByteArrayList out;
        for (const QByteArray& chunk : chunks) {
            buffer.push(chunk, [&out](QByteArrayView bytes) { out.append(bytes.toByteArray()); });
        }
        QCOMPARE(out, written);
        // Every row ends on complete input, so nothing may still be held.
        QCOMPARE(buffer.heldBytes(), 0);
    }

    // 150,000 bytes in one push, with an OSC in the middle. Every piece must stay within maxPiece
    // plus 64 bytes, and the pieces joined must equal the input, so splitting loses and reorders
    // nothing.
    void longTextIsPassedOnInBoundedPieces() {
        EscapeStringBuffer buffer;
        QByteArray whole;
        const QByteArray osc = "\x1b]8;;http://a\x07";
        const QByteArray input = QByteArray(100000, 'x') + osc + QByteArray(50000, 'y');
        buffer.push(input, [&whole](QByteArrayView bytes) {
            QVERIFY(bytes.size() <= EscapeStringBuffer::maxPiece + 64);
            whole.append(bytes);
        });
        QCOMPARE(whole, input);
    }

    // With a cap of 1024, an OSC 52 receives 64 × 4096 = 262,144 payload bytes. The held bytes
    // never exceed the cap plus one chunk, and once BEL ends the string only the text outside it,
    // "before" and "after", comes out.
    void oversizedStringIsDroppedWithinItsCap() {
        EscapeStringBuffer buffer(1024);
        QByteArray out;
        const auto sink = [&out](QByteArrayView bytes) { out.append(bytes); };
        buffer.push("before\x1b]52;c;", sink);
        for (int i = 0; i < 64; ++i) {
            buffer.push(QByteArray(4096, 'a'), sink);
            QVERIFY(buffer.heldBytes() <= 1024 + 4096);
        }
        buffer.push("aaa\x07"
                    "after",
                    sink);
        QCOMPARE(out, QByteArray("beforeafter"));
        QCOMPARE(buffer.heldBytes(), 0);
    }

    // format goes through the shell's printf, so "\\033" in the C++ source arrives as \033, which
    // printf turns into ESC. flags packs the expected attributes as bits.
    void colouredTextSetsCellAttributes_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<int>("flags"); // bold 1, italic 2, underline 4, reverse 8

        // These match the view's setColours(background, foreground) call below, where the
        // background comes first.
        const QColor fg(230, 230, 230);
        const QColor bg(28, 28, 31);
        QTest::newRow("default colours") << u"R"_s << fg << bg << 0;
        QTest::newRow("16-colour red") << u"\\033[31mR"_s << QColor(240, 98, 98) << bg << 0;
        QTest::newRow("bright green on blue")
            << u"\\033[92;44mR"_s << QColor(130, 230, 130) << QColor(110, 155, 255) << 0;
        // 196 lies in the 6×6×6 colour cube: 196 − 16 = 180 = 5 × 36, so red is level 5 (255) and
        // green and blue are 0.
        QTest::newRow("256-colour cube") << u"\\033[38;5;196mR"_s << QColor(255, 0, 0) << bg << 0;
        // 244 lies on the grey ramp: 244 − 232 = 12, and 8 + 10 × 12 = 128.
        QTest::newRow("256-colour grey")
            << u"\\033[48;5;244mR"_s << fg << QColor(128, 128, 128) << 0;
        QTest::newRow("24-bit") << u"\\033[38;2;10;20;30;48;2;40;50;60mR"_s << QColor(10, 20, 30)
                                << QColor(40, 50, 60) << 0;
        QTest::newRow("bold italic underline") << u"\\033[1;3;4mR"_s << fg << bg << 7;
        QTest::newRow("reverse") << u"\\033[7mR"_s << fg << bg << 8;
        // SGR 0 returns to the default colours, so nothing of the red is left on the cell.
        QTest::newRow("reset after colour") << u"\\033[31m\\033[0mR"_s << fg << bg << 0;
    }
    void colouredTextSetsCellAttributes() {
        QFETCH(QString, format);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(int, flags);

        TerminalView view;
        view.setColours(QColor(28, 28, 31), QColor(230, 230, 230));
        const auto status = runToEnd(view, u"printf '"_s + format + u"'"_s);
        QVERIFY(status);
        // Only a normal exit is required; printf's exit code is not checked.
        QVERIFY(WIFEXITED(*status));

        const TerminalView::Cell cell = view.cellAt(0, 0);
        QCOMPARE(cell.text, u"R"_s);
        QCOMPARE(cell.foreground, foreground);
        QCOMPARE(cell.background, background);
        QCOMPARE(cell.bold, (flags & 1) != 0);
        QCOMPARE(cell.italic, (flags & 2) != 0);
        QCOMPARE(cell.underline, (flags & 4) != 0);
        QCOMPARE(cell.reverse, (flags & 8) != 0);
        QCOMPARE(cell.width, 1);
        // The next cell is blank on the default colours again only when nothing set them.
        QCOMPARE(view.lineText(0), u"R"_s);
    }

    // With no setColours call, the view takes its default background from the palette's Window
    // colour. The third row sets the background directly, close to (28, 28, 31).
    void namedColoursAreReadable_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark theme") << u"palette"_s << true;
        QTest::newRow("light theme") << u"palette"_s << false;
        QTest::newRow("the shell window's background") << u"explicit"_s << true;
    }
    void namedColoursAreReadable() {
        QFETCH(QString, how);
        QFETCH(bool, dark);

        FeedView view;
        if (how == u"palette"_s) {
            QPalette palette = view.palette();
            palette.setColor(QPalette::Window, dark ? QColor(35, 35, 38) : QColor(239, 239, 239));
            view.setPalette(palette);
        } else {
            view.setColours(QColor::fromRgbF(0.11f, 0.11f, 0.12f), QColor(230, 230, 230));
        }
        QByteArray text;
        // SGR 30 to 37 give colours 0 to 7 and 90 to 97 give 8 to 15, one X each in columns 0 to
        // 15. Index 10, for example, gives SGR 92.
        for (int index = 0; index < 16; ++index)
            text += "\x1b[" + QByteArray::number(index < 8 ? 30 + index : 90 + index - 8) + "mX";
        view.feed(text);
        const QColor background = view.cellAt(0, 0).background;
        // The test first confirms that the background really is dark or light, as the row says.
        QCOMPARE(background.lightnessF() < 0.5, dark);
        for (int index = 0; index < 16; ++index) {
            // Black on a dark background, white on a light one, are their counterparts.
            const bool counterpart = dark ? index == 0 : index == 7 || index == 15;
            const double ratio = contrast(view.cellAt(0, index).foreground, background);
            // 4.5:1 is the WCAG level for normal-sized text.
            QVERIFY2(counterpart || ratio >= 4.5,
                     qPrintable(u"colour %1 has contrast %2"_s.arg(index).arg(ratio)));
        }
    }

    // OSC 10 asks for the foreground and OSC 11 for the background. The answer uses
    // rgb:rrrr/gggg/bbbb with each 8-bit channel doubled to 16 bits: 230 is 0xe6, so e6e6, and 28
    // and 31 give 1c1c and 1f1f. Answers end with ST even when the query ended with BEL.
    void colourQueriesAreAnswered_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("foreground")
            << QByteArray("\x1b]10;?\x07") << QByteArray("\x1b]10;rgb:e6e6/e6e6/e6e6\x1b\\");
        QTest::newRow("background")
            << QByteArray("\x1b]11;?\x1b\\") << QByteArray("\x1b]11;rgb:1c1c/1c1c/1f1f\x1b\\");
        // The second "?" moves on to the next colour number, so one OSC 10 is answered for both 10
        // and 11.
        QTest::newRow("both at once") << QByteArray("\x1b]10;?;?\x07")
                                      << QByteArray("\x1b]10;rgb:e6e6/e6e6/e6e6\x1b\\"
                                                    "\x1b]11;rgb:1c1c/1c1c/1f1f\x1b\\");
        QTest::newRow("setting is not asking")
            << QByteArray("\x1b]11;rgb:0000/0000/0000\x07") << QByteArray();
    }
    void colourQueriesAreAnswered() {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, answer);

        SentBytes sent;
        FeedView view;
        view.setDelegate(&sent);
        view.setColours(QColor(28, 28, 31), QColor(230, 230, 230));
        view.feed(query);
        QCOMPARE(sent.data, answer);
    }

    // COLORFGBG names the foreground and background as colour indexes: "15;0" is white on black
    // for a dark background, and "0;15" is the reverse.
    void childIsToldWhetherTheBackgroundIsDark_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("colourFgBg");
        QTest::newRow("dark") << QColor(28, 28, 31) << u"15;0"_s;
        QTest::newRow("light") << QColor(250, 250, 250) << u"0;15"_s;
    }
    void childIsToldWhetherTheBackgroundIsDark() {
        QFETCH(QColor, background);
        QFETCH(QString, colourFgBg);

        TerminalView view;
        view.setColours(background, background.lightnessF() < 0.5 ? Qt::white : Qt::black);
        // A wait status of 0 means the child exited normally with code 0.
        QCOMPARE(runToEnd(view, u"printf '%s' \"$COLORFGBG\""_s), std::optional<int>(0));
        QCOMPARE(view.lineText(0), colourFgBg);
    }

    // Three ways in and out of the alternate screen: mode 1049, the terminfo smcup and rmcup for
    // xterm-256color, and the older mode 47.
    void alternateScreenIsEnteredAndLeft_data() {
        QTest::addColumn<QString>("enter");
        QTest::addColumn<QString>("leave");
        QTest::newRow("1049") << u"printf '\\033[?1049h'"_s << u"printf '\\033[?1049l'"_s;
        QTest::newRow("tput") << u"tput smcup"_s << u"tput rmcup"_s;
        QTest::newRow("47") << u"printf '\\033[?47h'"_s << u"printf '\\033[?47l'"_s;
    }
    void alternateScreenIsEnteredAndLeft() {
        QFETCH(QString, enter);
        QFETCH(QString, leave);

        TerminalView view;
        QSignalSpy exited(&view, &TerminalView::processExited);
        // The child stops at each read, so the test can check both screens while the child is
        // still alive. Each writeToChild("\n") lets it go on.
        QVERIFY(view.startProcess(u"/bin/sh"_s,
                                  {u"-c"_s, u"printf 'main\\n'; "_s + enter +
                                                u"; printf 'on alt'; read x; "_s + leave +
                                                u"; read y"_s},
                                  environment));
        QTRY_VERIFY_WITH_TIMEOUT(view.altScreen(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screenText(view).contains(u"on alt"_s), 10000);
        // The alternate screen starts without the main screen's text.
        QVERIFY(!screenText(view).contains(u"main"_s));
        view.writeToChild("\n");
        QTRY_VERIFY_WITH_TIMEOUT(!view.altScreen(), 10000);
        // Leaving brings back the main screen's contents as they were.
        QTRY_COMPARE_WITH_TIMEOUT(view.lineText(0), u"main"_s, 10000);
        QVERIFY(!screenText(view).contains(u"on alt"_s));
        view.writeToChild("\n");
        // The second newline answers read y, so the shell exits.
        QVERIFY(exited.wait(10000));
    }

    // CJK and emoji take two cells, so the following x lands in column 2. A combining acute joins
    // the e in one cell, and the cell's text holds both code points. Precomposed é takes one cell.
    void wideAndCombiningCharactersTakeTheirCells_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("nextColumn"); // where the following "x" lands

        QTest::newRow("CJK") << u"中"_s << u"中"_s << 2 << 2;
        QTest::newRow("emoji") << u"😀"_s << u"😀"_s << 2 << 2;
        QTest::newRow("combining acute") << u"e\u0301"_s << u"e\u0301"_s << 1 << 1;
        QTest::newRow("latin") << u"é"_s << u"é"_s << 1 << 1;
    }
    void wideAndCombiningCharactersTakeTheirCells() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(int, width);
        QFETCH(int, nextColumn);

        TerminalView view;
        // Only a status is required here; its value is not checked.
        QVERIFY(runToEnd(view, u"printf '%s' '"_s + text + u"x'"_s));
        const TerminalView::Cell cell = view.cellAt(0, 0);
        QCOMPARE(cell.text, first);
        QCOMPARE(cell.width, width);
        QCOMPARE(view.cellAt(0, nextColumn).text, u"x"_s);
        QCOMPARE(view.lineText(0), text + u"x"_s);
    }

    // The size can change directly through resizeChild, or through the widget's pixel size, which
    // the view turns into columns and rows and reports to sizeChanged.
    void childSeesTheSize_data() {
        QTest::addColumn<bool>("throughWidget");
        QTest::newRow("resizeChild") << false;
        QTest::newRow("widget resized") << true;
    }
    void childSeesTheSize() {
        QFETCH(bool, throughWidget);

        TerminalView view;
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        QSignalSpy exited(&view, &TerminalView::processExited);
        // The child blocks in read until the size has changed; then stty size prints "rows
        // columns".
        QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, u"read x; stty size"_s}, environment));
        if (throughWidget) {
            view.show();
            view.resize(900, 500);
            QVERIFY(!delegate.sizes.isEmpty());
            // The last reported size must match the grid the view now has.
            QCOMPARE(delegate.sizes.last(), QSize(view.columns(), view.rows()));
        } else {
            view.resizeChild(101, 31);
            QCOMPARE(view.columns(), 101);
            QCOMPARE(view.rows(), 31);
        }
        view.writeToChild("\n");
        QVERIFY(exited.wait(10000));
        // stty size prints rows first, then columns.
        const QString expected =
            QString::number(view.rows()) + u' ' + QString::number(view.columns());
        QVERIFY2(screenText(view).contains(expected), qPrintable(screenText(view)));
    }

    void scrollbackKeepsTheLastTenThousandLines() {
        TerminalView view;
        view.resizeChild(80, 24);
        const auto status = runToEnd(view, u"seq 20000"_s);
        QVERIFY(status);
        QCOMPARE(WEXITSTATUS(*status), 0);

        // 20,000 lines and the cursor line: 23 lines stay on screen, 19,977 scrolled off.
        QCOMPARE(view.scrollbackLines(), 10000);
        QCOMPARE(view.lineText(22), u"20000"_s);
        QCOMPARE(view.lineText(0), u"19978"_s);
        // Index 0 is the oldest kept line and 9999 the newest.
        QCOMPARE(view.scrollbackLineText(0), u"9978"_s);
        QCOMPARE(view.scrollbackLineText(9999), u"19977"_s);

        // The offset is clamped to the scrollback's length, and at the full offset the top row
        // shows the oldest kept line.
        view.setScrollOffset(100000);
        QCOMPARE(view.scrollOffset(), 10000);
        QCOMPARE(view.lineText(0), u"9978"_s);
        // At an offset of 1, only the newest scrollback line is above the live screen.
        view.setScrollOffset(1);
        QCOMPARE(view.lineText(0), u"19977"_s);
        QCOMPARE(view.lineText(1), u"19978"_s);

        // Shift+PageUp/PageDown page through it; typing returns to the live screen.
        QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
        // A page is one row less than the screen: 24 rows give 23, which keeps one line of
        // context.
        QCOMPARE(view.scrollOffset(), 1 + 23);
        QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(view.scrollOffset(), 1);
        QTest::keyClick(&view, Qt::Key_A);
        // Any typed key, here a plain A, returns the view to the live screen.
        QCOMPARE(view.scrollOffset(), 0);
    }

    // Lines come back from the scrollback when the screen grows; one that held a wide
    // character where the narrower screen ends loses that character rather than the emulator
    // breaking on it.
    void scrolledOffLineReturnsToANarrowerScreen_data() {
        // "abcdefgh中" takes 8 + 2 = 10 columns. At 10 columns it fits when it comes back; at 9 the
        // wide character would straddle the edge, so it is dropped.
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("returned");
        QTest::newRow("wide character fits") << 10 << u"abcdefgh中"_s;
        QTest::newRow("wide character cut") << 9 << u"abcdefgh"_s;
    }
    void scrolledOffLineReturnsToANarrowerScreen() {
        QFETCH(int, columns);
        QFETCH(QString, returned);
        FeedView view;
        view.resizeChild(20, 4);
        // Five lines on a 4-row screen push the first into the scrollback; the resize to 8 rows
        // brings it back.
        view.feed("abcdefgh"
                  "\xe4\xb8\xad"
                  "\r\n1\r\n2\r\n3\r\n4"); // 中 is three bytes
        QCOMPARE(view.scrollbackLines(), 1);
        view.resizeChild(columns, 8);
        QCOMPARE(view.scrollbackLines(), 0);
        QCOMPARE(view.lineText(0), returned);
        QCOMPARE(view.lineText(1), u"1"_s);
    }

    // A repeat (CSI b) prints the last character again. Where that character has no width,
    // or there is none yet, the repeat is dropped: the emulator would otherwise loop for ever.
    void repeatNeverHangs_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("line");

        using Chunks = QList<QByteArray>;
        // CSI 3 b repeats "b" three more times, after the b already printed.
        QTest::newRow("repeats the last character") << Chunks{"ab\x1b[3b"} << u"abbbb"_s;
        // The repeat's parameter arrives in a read of its own and still counts.
        QTest::newRow("split across reads") << Chunks{"ab\x1b[", "2", "b!"} << u"abbb!"_s;
        QTest::newRow("wide character") << Chunks{"\xe4\xb8\xad\x1b[b"} << u"中中"_s;
        // A colour change between the character and the repeat does not forget the character.
        QTest::newRow("after a colour change") << Chunks{"a\x1b[31m\x1b[b"} << u"aa"_s;
        QTest::newRow("nothing printed yet") << Chunks{"\x1b[b", "x"} << u"x"_s;
        // An explicit length of 4 keeps the NUL in the bytes. The line stays empty.
        QTest::newRow("NUL inside the sequence") << Chunks{QByteArray("\x1b[\0b", 4)} << QString();
        // The cursor goes home and a lone combining mark takes the first cell. The mark has no
        // width, so the repeat of 5 is dropped and the b after it stays.
        QTest::newRow("lone combining mark") << Chunks{"ab\x1b[H\xcc\x81\x1b[5b"} << u"\u0301b"_s;
        QTest::newRow("zero-width space") << Chunks{"\x1b[H\xe2\x80\x8b\x1b[b"} << u"\u200b"_s;
        // U+0085 sent as UTF-8 is a control, not a character that can be repeated.
        QTest::newRow("C1 control as UTF-8") << Chunks{"\xc2\x85\x1b[b"} << QString();
        QTest::newRow("mark split across reads")
            << Chunks{"\x1b[H\xcc", "\x81", "\x1b[", "b"} << u"\u0301"_s;
        // A title is never printed, so it leaves no character to repeat.
        QTest::newRow("a title is not printed") << Chunks{"\x1b]0;title\x07\x1b[b"} << QString();
    }
    void repeatNeverHangs() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, line);
        FeedView view;
        view.resizeChild(20, 4);
        view.feed(chunks);
        QCOMPARE(view.lineText(0), line);
    }

    // Past the sixteenth parameter the emulator wrote beyond its array and crashed.
    void manyParametersKeepTheFirstSixteen_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("bold");

        using Chunks = QList<QByteArray>;
        // Fifteen zero parameters, so in the rows below "1" (bold) is the sixteenth and "22"
        // (normal intensity) the seventeenth. Bold stays only if the seventeenth is dropped.
        const QByteArray fifteen = QByteArray("0;").repeated(15);
        QTest::newRow("sixteenth applies, seventeenth dropped")
            << Chunks{"\x1b[" + fifteen + "1;22mX"} << u"X"_s << true;
        // The count goes across reads: everything past the sixteenth parameter is dropped, however
        // the bytes are split.
        QTest::newRow("split across reads")
            << Chunks{"\x1b[" + fifteen, "1;", "22;22", "mX"} << u"X"_s << true;
        // Forty colons are sub-parameter separators only; X prints, and nothing sets bold.
        QTest::newRow("sub-parameters")
            << Chunks{"\x1b[" + QByteArray(40, ':') + "mX"} << u"X"_s << false;
        QTest::newRow("private sequence")
            << Chunks{"\x1b[?" + QByteArray("1;").repeated(30) + "hX"} << u"X"_s << false;
        // The byte 0x80 after ESC is ignored, and the "[" after it still opens the CSI, so bold
        // applies.
        QTest::newRow("after a byte the escape ignores")
            << Chunks{"\x1b\x80[" + fifteen + "1;22mX"} << u"X"_s << true;
        // An OSC cut off by another ESC ] must not swallow the CSI that follows.
        QTest::newRow("a title cut short by another")
            << Chunks{"\x1b]0;t\x1b]\x1b[" + fifteen + "1;22mX"} << u"X"_s << true;
        // An explicit length of 8 keeps the NUL. NUL and BEL inside a CSI do not count as
        // parameter bytes, so the parameters are still 1 and 22.
        QTest::newRow("NUL and controls inside")
            << Chunks{QByteArray("\x1b[") + fifteen + QByteArray("1\0;\a22mX", 8)} << u"X"_s
            << true;
        // ESC followed by a space is an intermediate; the CSI after it is parsed as usual.
        QTest::newRow("after an intermediate")
            << Chunks{"\x1b [" + fifteen + "1;22mX"} << u"X"_s << true;
    }
    void manyParametersKeepTheFirstSixteen() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, line);
        QFETCH(bool, bold);
        FeedView view;
        view.resizeChild(40, 4);
        view.feed(chunks);
        QCOMPARE(view.lineText(0), line);
        // Bold is checked on the last character of the line, the X.
        QCOMPARE(view.cellAt(0, static_cast<int>(line.size()) - 1).bold, bold);
    }

    // The emulator prints a C1 control sent as UTF-8 with width -1, leaving the cursor left of
    // the grid, where erasing or inserting crashed it; and it keeps a cut-off character across
    // controls, so a later byte could complete one.
    void textReachesTheEmulatorWellFormed_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("line");

        using Chunks = QList<QByteArray>;
        // U+0098, U+0085 and U+009B as UTF-8 are C1 controls. Here they must not move the cursor
        // or leave anything that erasing or inserting would trip over.
        QTest::newRow("C1 control, then erase to the end") << Chunks{"ab\xc2\x98\x1b[K"} << u"ab"_s;
        QTest::newRow("C1 control, then erase characters") << Chunks{"\xc2\x85\x1b[X"} << QString();
        QTest::newRow("C1 control in insert mode") << Chunks{"\x1b[4h\xc2\x98x"} << u"x"_s;
        QTest::newRow("C1 control split across reads")
            << Chunks{"a\xc2", "\x9b", "\x1b[K"} << u"a"_s;
        // The lone 0xc2 is cut off by the CSI and becomes U+FFFD. The stray 0x85 later becomes a
        // second U+FFFD rather than completing it.
        QTest::newRow("cut off by a control, completed later")
            << Chunks{"a\xc2\x1b[m\x85\x1b[K"} << u"a\ufffd\ufffd"_s;
        QTest::newRow("character split across reads") << Chunks{"x\xe4\xb8", "\xad"} << u"x中"_s;
        // Malformed UTF-8 gives one U+FFFD per byte: two for the overlong form, three for the
        // surrogate and four for the code point past U+10FFFF.
        QTest::newRow("overlong form") << Chunks{"\xc0\xaf!"} << u"\ufffd\ufffd!"_s;
        QTest::newRow("surrogate") << Chunks{"\xed\xa0\x80!"} << u"\ufffd\ufffd\ufffd!"_s;
        QTest::newRow("past U+10FFFF")
            << Chunks{"\xf4\x90\x80\x80!"} << u"\ufffd\ufffd\ufffd\ufffd!"_s;
        // A four-byte character split across reads arrives whole.
        QTest::newRow("four bytes") << Chunks{"\xf0\x9f\x98", "\x80!"} << u"😀!"_s;
        // Each mark counted two columns in the glyph it joined, past the 20-column screen.
        QTest::newRow("voiced sound marks") << Chunks{"x" + QByteArray("\xe3\x82\x99").repeated(10)}
                                            << u"x"_s + u"゛"_s.repeated(9);
        QTest::newRow("decomposed kana") << Chunks{"\xe3\x81\x8b\xe3\x82\x9a"} << u"か゜"_s;
        // The tone marks leave nothing in the line text, and the ! follows the x directly.
        QTest::newRow("ideographic tone marks")
            << Chunks{"x" + QByteArray("\xe3\x80\xaa").repeated(11) + "!"} << u"x!"_s;
    }
    void textReachesTheEmulatorWellFormed() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, line);
        FeedView view;
        // The widget gets a real size before the grid is set, so the render below paints actual
        // cells.
        view.resize(400, 300);
        view.resizeChild(20, 4);
        view.feed(chunks);
        QCOMPARE(view.lineText(0), line);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // Painting the resulting grid must also complete, after each row's input.
        view.render(&image);
    }

    void pasteIsBracketedWhenAsked_data() {
        QTest::addColumn<bool>("bracketed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("received");

        // Bracketed paste wraps the text in ESC[200~ and ESC[201~, and the newline inside becomes
        // CR.
        QTest::newRow("bracketed, newline becomes return")
            << true << u"ab\ncd"_s << QByteArray("\x1b[200~ab\rcd\x1b[201~");
        QTest::newRow("plain") << false << u"ab\r\ncd"_s << QByteArray("ab\rcd");
        // The pasted marker loses its ESC, so only the view's own ESC[201~ closes the paste.
        QTest::newRow("pasted end marker cannot end the paste early")
            << true << u"x\x1b[201~y"_s << QByteArray("\x1b[200~x[201~y\x1b[201~");
        QTest::newRow("controls other than tab and newline are removed") << false
                                                                         << u"a\tb\x1b[31m\x03"
                                                                            "c"_s
                                                                         << QByteArray("a\tb[31mc");
    }
    void pasteIsBracketedWhenAsked() {
        QFETCH(bool, bracketed);
        QFETCH(QString, text);
        QFETCH(QByteArray, received);

        TerminalView view;
        QSignalSpy exited(&view, &TerminalView::processExited);
        const QString script =
            (bracketed ? u"printf '\\033[?2004h'; "_s : QString()) +
            u"stty raw -echo; printf 'ready\\r\\n'; head -c %1 | od -An -tx1 | tr -d ' \\n'; "
            u"printf '\\r\\n'"_s.arg(received.size());
        QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, script}, environment));
        // Waiting for "ready" makes sure raw mode, and for bracketed rows mode 2004, are in place
        // before the paste.
        QTRY_COMPARE_WITH_TIMEOUT(view.lineText(0), u"ready"_s, 10000);
        view.paste(text);
        QVERIFY(exited.wait(10000));
        // toHex is lower case, like od's output.
        QCOMPARE(view.lineText(1), QString::fromLatin1(received.toHex()));
    }

    void severalLinesArePastedOnlyWhenConfirmed_data() {
        QTest::addColumn<bool>("bracketed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QByteArray>("sent");
        // Text of one line, with or without its final break, is never confirmed.
        QTest::newRow("one line") << false << u"ls -l"_s << false << QList<int>{}
                                  << QByteArray("ls -l");
        QTest::newRow("one line and its break")
            << false << u"ls\n"_s << false << QList<int>{} << QByteArray("ls\r");
        // Three lines trigger one question with the count 3. Refused, nothing at all is sent.
        QTest::newRow("several lines, refused")
            << false << u"a\r\nb\nc"_s << false << QList<int>{3} << QByteArray();
        QTest::newRow("several lines, accepted")
            << false << u"a\nb\n"_s << true << QList<int>{2} << QByteArray("a\rb\r");
        // In bracketed mode the program receives the paste as a paste, so the view asks nothing.
        QTest::newRow("several lines, bracketed")
            << true << u"a\nb"_s << false << QList<int>{} << QByteArray("\x1b[200~a\rb\x1b[201~");
    }
    void severalLinesArePastedOnlyWhenConfirmed() {
        QFETCH(bool, bracketed);
        QFETCH(QString, text);
        QFETCH(bool, answer);
        QFETCH(QList<int>, asked);
        QFETCH(QByteArray, sent);

        FeedView view;
        PasteDelegate delegate;
        delegate.answer = answer;
        view.setDelegate(&delegate);
        // A long sleep keeps a live child for the whole test; the bytes themselves are caught by
        // the delegate's send.
        QVERIFY(view.startProcess(u"/bin/sleep"_s, {u"30"_s}, environment));
        // Output from the "child" turns on bracketed paste mode, as a program asking for it would.
        if (bracketed)
            view.feed("\x1b[?2004h");
        view.paste(text);
        QCOMPARE(delegate.asked, asked);
        QCOMPARE(delegate.sent, sent);
    }

    void ctrlCDropsTheRestOfALongPaste_data() {
        QTest::addColumn<bool>("bracketed");
        QTest::newRow("plain") << false;
        QTest::newRow("bracketed") << true;
    }
    void ctrlCDropsTheRestOfALongPaste() {
        QFETCH(bool, bracketed);

        FeedView view;
        PasteDelegate delegate;
        view.setDelegate(&delegate);
        QVERIFY(view.startProcess(u"/bin/sleep"_s, {u"30"_s}, environment));
        if (bracketed)
            view.feed("\x1b[?2004h");
        // 1 MiB of x, far too much to send in one go, so it goes out in pieces from the event
        // loop.
        const QString text(1 << 20, u'x');
        const QByteArray start = bracketed ? "\x1b[200~" : "";
        const QByteArray end = bracketed ? "\x1b[201~" : "";

        // Uninterrupted, all of it arrives, in pieces.
        view.paste(text);
        // Right after paste returns, only part has been sent and the paste is still running.
        QVERIFY(view.isPasting());
        QVERIFY(delegate.sent.size() < text.size());
        // QTRY_VERIFY runs the event loop until the last piece has gone.
        QTRY_VERIFY(!view.isPasting());
        QCOMPARE(delegate.sent, start + text.toLatin1() + end);

        // Ctrl+C drops the rest, closes the bracket and goes straight after what was sent.
        delegate.sent.clear();
        view.paste(text);
        QVERIFY(view.isPasting());
        // Ctrl+C stops the paste at once. The rest is dropped, the closing bracket goes out if one
        // was opened, and then ETX (0x03).
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!view.isPasting());
        QVERIFY(delegate.sent.endsWith(QByteArray(end + "\x03")));
        const QByteArray atInterrupt = delegate.sent;
        // Less than half went out before the interrupt, and the 50 ms wait proves nothing more
        // comes afterwards.
        QVERIFY(atInterrupt.size() < text.size() / 2);
        QTest::qWait(50);
        QCOMPARE(delegate.sent, atInterrupt);
    }

    void exitStatusIsReported_data() {
        QTest::addColumn<QString>("script");
        // With -1, the signal column names the signal that ended the shell.
        QTest::addColumn<int>("exitCode"); // -1: killed
        QTest::addColumn<int>("signal");

        QTest::newRow("success") << u"exit 0"_s << 0 << 0;
        QTest::newRow("failure") << u"exit 3"_s << 3 << 0;
        QTest::newRow("terminated") << u"kill -TERM $$"_s << -1 << SIGTERM;
        QTest::newRow("killed") << u"kill -KILL $$"_s << -1 << SIGKILL;
        QTest::newRow("hung up") << u"kill -HUP $$"_s << -1 << SIGHUP;
    }
    void exitStatusIsReported() {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(int, signal);

        TerminalView view;
        QSignalSpy exited(&view, &TerminalView::processExited);
        QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, script}, environment));
        // While the child runs, the view reports it running with a real process id.
        QVERIFY(view.isRunning());
        QVERIFY(view.processId() > 0);
        QVERIFY(exited.wait(10000));
        // Exactly one processExited per child.
        QCOMPARE(exited.size(), 1);
        const auto status = exited.first().first().value<std::optional<int>>();
        QVERIFY(status);
        if (exitCode >= 0) {
            QVERIFY(WIFEXITED(*status));
            QCOMPARE(WEXITSTATUS(*status), exitCode);
        } else {
            QVERIFY(WIFSIGNALED(*status));
            QCOMPARE(WTERMSIG(*status), signal);
        }
        QVERIFY(!view.isRunning());
        // After the exit the process id goes back to 0.
        QCOMPARE(view.processId(), 0);
    }

    void lastOutputIsShownBeforeTheExit() {
        TerminalView view;
        QString seen;
        connect(&view, &TerminalView::processExited, this,
                [&view, &seen] { seen = view.lineText(0); });
        QVERIFY(runToEnd(view, u"printf 'goodbye'"_s));
        QCOMPARE(seen, u"goodbye"_s);
    }

    void programThatCannotStartIsRefused_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("directory");
        // The four rows are a path that does not exist, a name not found on the limited PATH, a
        // file without execute permission, and a working directory that does not exist.
        QTest::newRow("missing") << u"/nonexistent/tool"_s << QString();
        QTest::newRow("not on PATH") << u"no-such-tool-anywhere"_s << QString();
        QTest::newRow("not executable") << u"/etc/hostname"_s << QString();
        QTest::newRow("bad directory") << u"/bin/sh"_s << u"/nonexistent/dir"_s;
    }
    void programThatCannotStartIsRefused() {
        QFETCH(QString, executable);
        QFETCH(QString, directory);

        TerminalView view;
        const auto workingDirectory =
            directory.isEmpty() ? std::nullopt : std::optional<QString>(directory);
        // The fourth argument is the name the child sees as $0 (none keeps the default) and the
        // fifth its working directory.
        QVERIFY(!view.startProcess(executable, {}, environment, std::nullopt, workingDirectory));
        QVERIFY(!view.isRunning());
        QCOMPARE(view.processId(), 0);
        // Nothing is left to reap.
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    }

    void argumentsNameAndDirectoryReachTheChild() {
        TerminalView view;
        QSignalSpy exited(&view, &TerminalView::processExited);
        // "sh" is found through PATH. $0 shows the given name and pwd shows the working directory.
        QVERIFY(view.startProcess(u"sh"_s, {u"-c"_s, u"printf '%s|%s' \"$0\" \"$(pwd)\""_s},
                                  environment, u"custom-name"_s, u"/tmp"_s));
        QVERIFY(exited.wait(10000));
        QCOMPARE(view.lineText(0), u"custom-name|/tmp"_s);
    }

    void destroyingTheViewEndsTheChild_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ignoresHangUp");
        QTest::newRow("ordinary") << u"sleep 100"_s << false;
        // The shell ignores SIGHUP and waits for a sleep in the background, so the hang-up alone
        // does not end it.
        QTest::newRow("ignores hang-up") << u"trap '' HUP; sleep 100 & wait"_s << true;
    }
    void destroyingTheViewEndsTheChild() {
        QFETCH(QString, script);
        QFETCH(bool, ignoresHangUp);

        pid_t child = 0;
        {
            TerminalView view;
            QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, script}, environment));
            // The id is kept for checks after the view is gone.
            child = view.processId();
            QVERIFY(child > 0);
            QTest::qWait(200); // let the shell set up its trap
        }
        if (ignoresHangUp) {
            // The view did not wait for it to end: it is still there, its kill yet to come.
            QCOMPARE(::kill(child, 0), 0);
        }
        // Then reaped (so not even a zombie), and its group is gone.
        QTRY_COMPARE_WITH_TIMEOUT(::kill(child, 0), -1, 5000);
        // Signal 0 only tests for existence. The negative id tests the process group led by the
        // child, so the backgrounded sleep must be gone too.
        QTRY_COMPARE_WITH_TIMEOUT(::kill(-child, 0), -1, 5000);
    }

    void ctrlKeysReachTheChild() {
        TerminalView view;
        QSignalSpy exited(&view, &TerminalView::processExited);
        QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, u"printf 'ready'; sleep 100"_s},
                                  environment));
        QTRY_COMPARE_WITH_TIMEOUT(view.lineText(0), u"ready"_s, 10000);
        // "ready" shows before the shell has started sleep, and an interrupt that comes in
        // between can be lost; a user would press again.
        for (int attempt = 0; attempt < 40 && exited.isEmpty(); ++attempt) {
            // The view sends 0x03, and the pty turns it into SIGINT for the child.
            QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
            exited.wait(500);
        }
        QVERIFY2(!exited.isEmpty(), qPrintable(screenText(view)));
        const auto status = exited.first().first().value<std::optional<int>>();
        QVERIFY(status && WIFSIGNALED(*status));
        QCOMPARE(WTERMSIG(*status), SIGINT);
    }

    void typedKeysAreEncoded_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        // Each row gives the key, its modifiers and the text a platform would attach. The view
        // prefers the encoded special key and otherwise sends the text.
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << u"a"_s
                                << QByteArray("a");
        QTest::newRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << u"\r"_s
                               << QByteArray("\r");
        QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << QString()
                            << QByteArray("\x1b[A");
        QTest::newRow("ctrl-d") << int(Qt::Key_D) << int(Qt::ControlModifier) << u"\x04"_s
                                << QByteArray("\x04");
        QTest::newRow("ctrl-z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << u"\x1a"_s
                                << QByteArray("\x1a");
        QTest::newRow("alt-b") << int(Qt::Key_B) << int(Qt::AltModifier) << u"b"_s
                               << QByteArray("\x1b"
                                             "b");
        QTest::newRow("tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << u"\t"_s
                             << QByteArray("\t");
        QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << QString()
                            << QByteArray("\x1bOP");
        // A key Qt cannot name still sends its text.
        QTest::newRow("non-latin")
            << int(Qt::Key_unknown) << int(Qt::NoModifier) << u"ж"_s << QByteArray("ж");
        // As xterm sends them, never as CSI u, which older shells print as junk.
        QTest::newRow("shift-enter")
            << int(Qt::Key_Return) << int(Qt::ShiftModifier) << u"\r"_s << QByteArray("\r");
        QTest::newRow("ctrl-backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier)
                                        << u"\x08"_s << QByteArray("\x08");
        QTest::newRow("ctrl-tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << u"\t"_s
                                  << QByteArray("\t");
        QTest::newRow("shift-escape")
            << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << u"\x1b"_s << QByteArray("\x1b");
        // A modified cursor key sends xterm's CSI 1;5 form.
        QTest::newRow("ctrl-up") << int(Qt::Key_Up) << int(Qt::ControlModifier) << QString()
                                 << QByteArray("\x1b[1;5A");
        QTest::newRow("keypad enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"\r"_s << QByteArray("\r");
    }
    void typedKeysAreEncoded() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);

        SentBytes sent;
        TerminalView view;
        view.setDelegate(&sent);
        // Delivered synchronously and with no child at all, so the delegate's send alone sees the
        // bytes.
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QApplication::sendEvent(&view, &event);
        QCOMPARE(sent.data, bytes);
    }

    void keysFollowTheModesTheProgramSets_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("normal cursor keys")
            << QByteArray() << int(Qt::Key_Up) << int(Qt::NoModifier) << QByteArray("\x1b[A");
        // DECCKM (CSI ? 1 h) switches the cursor keys to SS3; CSI ? 1 l switches them back.
        QTest::newRow("application cursor keys") << QByteArray("\x1b[?1h") << int(Qt::Key_Up)
                                                 << int(Qt::NoModifier) << QByteArray("\x1bOA");
        QTest::newRow("application cursor keys reset")
            << QByteArray("\x1b[?1h\x1b[?1l") << int(Qt::Key_End) << int(Qt::NoModifier)
            << QByteArray("\x1b[F");
        QTest::newRow("modified keys ignore the mode")
            << QByteArray("\x1b[?1h") << int(Qt::Key_Left) << int(Qt::ShiftModifier)
            << QByteArray("\x1b[1;2D");
        // ESC = sets application keypad mode, so keypad Enter sends SS3 M.
        QTest::newRow("application keypad enter")
            << QByteArray("\x1b=") << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
            << QByteArray("\x1bOM");
    }
    void keysFollowTheModesTheProgramSets() {
        QFETCH(QByteArray, mode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, bytes);

        SentBytes sent;
        FeedView view;
        view.setDelegate(&sent);
        view.feed(mode);
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(&view, &event);
        QCOMPARE(sent.data, bytes);
    }

    void clicksAreReportedOnlyWhenTheProgramAsks_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("no reporting: selection") << QString() << QByteArray();
        // Press and release of the left button over the first cell, X10 encoding.
        QTest::newRow("X10 reporting") << u"\\033[?1000h"_s << QByteArray("\x1b[M !!\x1b[M#!!");
        QTest::newRow("SGR reporting")
            << u"\\033[?1000h\\033[?1006h"_s << QByteArray("\x1b[<0;1;1M\x1b[<0;1;1m");
    }
    void clicksAreReportedOnlyWhenTheProgramAsks() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, sent);

        SentBytes delegate;
        TerminalView view;
        view.resize(400, 300);
        view.show();
        // The modes come from the child's own output, ahead of "ready".
        QVERIFY(view.startProcess(
            u"/bin/sh"_s, {u"-c"_s, u"printf '"_s + mode + u"ready'; sleep 30"_s}, environment));
        QTRY_COMPARE_WITH_TIMEOUT(view.lineText(0), u"ready"_s, 10000);
        // The delegate is set only once "ready" shows, so the click's bytes are all it sees.
        view.setDelegate(&delegate);
        // (2, 2) lies in the first cell.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(delegate.data, sent);
    }

    void hostileOutputNeverReachesTheClipboard_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArrayList>("copies");
        QTest::addColumn<QString>("visible"); // text that must be on screen afterwards

        // OSC 52 asks for the clipboard to be set; the expected copies are the payloads as the
        // delegate receives them.
        QTest::newRow("OSC 52 with BEL")
            << u"printf '\\033]52;c;aGVsbG8=\\007after'"_s << QByteArrayList{"hello"} << u"after"_s;
        QTest::newRow("OSC 52 with ST") << u"printf '\\033]52;p;d29ybGQ=\\033\\\\after'"_s
                                        << QByteArrayList{"world"} << u"after"_s;
        // A query ("?") must not read out the local clipboard.
        QTest::newRow("OSC 52 query is not answered")
            << u"printf '\\033]52;c;?\\007after'"_s << QByteArrayList{} << u"after"_s;
        // A megabyte string is dropped whole, and the text after it still shows.
        QTest::newRow("1 MB escape sequence is dropped")
            << u"printf '\\033]52;c;'; head -c 1048576 /dev/zero | tr '\\0' Q; "
               u"printf '\\007after'"_s
            << QByteArrayList{} << u"after"_s;
        // A quarter megabyte of random bytes, then a reset (ESC c) and SGR 0. The screen's
        // contents cannot be predicted, so only the copies and the painting are checked.
        QTest::newRow("random bytes") << u"head -c 262144 /dev/urandom; printf '\\033c\\033[0m'"
                                         u"; printf 'after'"_s
                                      << QByteArrayList{} << QString();
    }
    void hostileOutputNeverReachesTheClipboard() {
        QFETCH(QString, script);
        QFETCH(QByteArrayList, copies);
        QFETCH(QString, visible);

        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(u"local"_s);
        TerminalView view;
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        QVERIFY(runToEnd(view, script));
        // The system clipboard keeps its own text whatever the child sent.
        QCOMPARE(clipboard->text(), u"local"_s);
        QCOMPARE(delegate.clipboard, copies);
        if (!visible.isEmpty()) {
            QVERIFY2(screenText(view).contains(visible), qPrintable(screenText(view)));
        }
        view.resize(400, 300);
        QVERIFY(!view.grab().isNull()); // paints whatever arrived
    }

    void linksAreRememberedAndOpenedThroughTheDelegate_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("remembered");
        // Any scheme is kept as it is; whether it is opened is up to the delegate.
        QTest::newRow("https") << u"https://example.com/a"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << true;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << true;
        // A URI of more than 3000 characters is not kept at all.
        QTest::newRow("overlong") << u"https://example.com/"_s + QString(3000, u'a') << false;
    }
    void linksAreRememberedAndOpenedThroughTheDelegate() {
        QFETCH(QString, uri);
        QFETCH(bool, remembered);

        TerminalView view;
        view.resize(400, 300);
        view.show();
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        // The URI goes in as printf's %s argument, so its characters are never taken as format.
        QVERIFY(
            runToEnd(view, u"printf '\\033]8;id=1;%s\\033\\\\link\\033]8;;\\033\\\\ plain' '"_s +
                               uri + u"'"_s));
        // "link" takes columns 0 to 3, the space column 4 and "plain" columns 5 to 9.
        QCOMPARE(view.lineText(0), u"link plain"_s);
        if (!remembered) {
            QCOMPARE(view.linkAt(0, 0), QString());
            // A forgotten link opens nothing, even when clicked.
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
            QVERIFY(delegate.links.isEmpty());
            return;
        }
        QCOMPARE(view.linkAt(0, 0), uri);
        QCOMPARE(view.linkAt(0, 3), uri);
        QCOMPARE(view.linkAt(0, 4), QString());
        QCOMPARE(view.linkAt(0, 6), QString());
        QVERIFY(delegate.links.isEmpty()); // nothing opens by itself

        // A plain click selects; Ctrl+click opens.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(delegate.links.isEmpty());
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
        QCOMPARE(delegate.links, QStringList{uri});
    }

    void urlsWrittenAsTextOpenOnCtrlClick_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("opened");
        // Columns: "see: " 0-4, a wide character 5-6, a space, the URL from 8 to 28, a full stop.
        QTest::newRow("on the URL") << 8 << QStringList{u"https://example.com/x"_s};
        QTest::newRow("on its last character") << 28 << QStringList{u"https://example.com/x"_s};
        QTest::newRow("on the full stop after it") << 29 << QStringList{};
        QTest::newRow("on the wide character") << 6 << QStringList{};
        QTest::newRow("before it") << 1 << QStringList{};
    }
    void urlsWrittenAsTextOpenOnCtrlClick() {
        QFETCH(int, column);
        QFETCH(QStringList, opened);

        FeedView view;
        view.resize(600, 300);
        view.show();
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        view.feed("see: \xe6\x97\xa5 https://example.com/x. done");
        // Cell width comes from the advance of M in the terminal font, and the line height from
        // the widget height divided by the row count. The point is the middle of the column on the
        // first row.
        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        const QPoint point(view.contentsRect().left() + column * cell + cell / 2, line / 2);
        // A plain click only selects.
        QTest::mouseClick(&view, Qt::LeftButton, {}, point);
        QVERIFY(delegate.links.isEmpty());
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, point);
        QCOMPARE(delegate.links, opened);
    }

    void titleDirectoryAndBellReachTheDelegate() {
        TerminalView view;
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        QVERIFY(
            runToEnd(view, u"printf '\\033]2;my title\\007\\033]7;file://host/tmp/x\\007\\a'"_s));
        QCOMPARE(delegate.titles, QStringList{u"my title"_s});
        // The directory reaches the delegate as the raw URI, host included.
        QCOMPARE(delegate.directories, QStringList{u"file://host/tmp/x"_s});
        QCOMPARE(delegate.bells, 1);
    }

    void eraseSavedLinesEmptiesTheScrollback_data() {
        QTest::addColumn<QByteArray>("erase");
        QTest::addColumn<bool>("emptied");
        // ED 3 (CSI 3 J) erases the saved lines; clear sends it after going home and clearing the
        // screen.
        QTest::newRow("ED 3, as clear sends it") << QByteArray("\x1b[H\x1b[2J\x1b[3J") << true;
        QTest::newRow("ED 3 alone") << QByteArray("\x1b[3J") << true;
        QTest::newRow("ED 2 keeps it") << QByteArray("\x1b[2J") << false;
        // CSI ? 3 J is the DEC selective form and leaves the scrollback alone.
        QTest::newRow("selective erase keeps it") << QByteArray("\x1b[?3J") << false;
        // A second parameter makes it a different request, which also leaves the scrollback.
        QTest::newRow("other parameters keep it") << QByteArray("\x1b[3;1J") << false;
    }
    void eraseSavedLinesEmptiesTheScrollback() {
        QFETCH(QByteArray, erase);
        QFETCH(bool, emptied);

        FeedView view;
        view.resizeChild(20, 5);
        // Thirty lines on 5 rows leave 4 on screen and 26 scrolled off.
        for (int line = 0; line < 30; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        view.setScrollOffset(4);
        const int kept = view.scrollbackLines();
        QVERIFY(kept > 0);
        // Lines that scroll off in the same read before it go too.
        view.feed(QByteArray("one more\r\n" + erase));
        QCOMPARE(view.scrollbackLines() == 0, emptied);
        // With the scrollback gone there is nothing to stay scrolled back to, so the offset drops
        // to 0.
        if (emptied)
            QCOMPARE(view.scrollOffset(), 0);
    }

    void scrollBarShowsWhileScrolledBack() {
        FeedView view;
        view.resize(400, 200);
        view.show();
        for (int line = 0; line < 100; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        auto* bar = view.findChild<QScrollBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(!bar->isVisible());
        view.setScrollOffset(10);
        QTRY_VERIFY(bar->isVisible());
        // The bar counts from the top, so the offset is the maximum minus its value.
        QCOMPARE(bar->maximum() - bar->value(), 10);
        // Dragging it scrolls the view.
        bar->setValue(bar->maximum() - 30);
        QCOMPARE(view.scrollOffset(), 30);
        bar->setValue(bar->maximum());
        QCOMPARE(view.scrollOffset(), 0);
        QTRY_VERIFY(!bar->isVisible());
    }

    void smallWheelStepsScrollBack() {
        FeedView view;
        view.resizeChild(20, 5);
        for (int line = 0; line < 30; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        // A high-resolution wheel: eight steps of an eighth of a notch make one notch.
        for (int step = 0; step < 8; ++step) {
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 15), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        }
        // 8 × 15 = 120, one notch, which scrolls three lines.
        QCOMPARE(view.scrollOffset(), 3);
    }

    void wheelOnTheAlternateScreenSendsArrowsUnlessTurnedOff_data() {
        QTest::addColumn<QByteArray>("modes");
        QTest::addColumn<QByteArray>("sent");
        // The alternate screen has no scrollback, so a notch sends three Up arrows (three lines a
        // notch) in the current cursor mode.
        QTest::newRow("by default") << QByteArray() << QByteArray("\x1b[A\x1b[A\x1b[A");
        QTest::newRow("application cursor keys")
            << QByteArray("\x1b[?1h") << QByteArray("\x1bOA\x1bOA\x1bOA");
        // Mode 1007 off: the wheel sends nothing.
        QTest::newRow("turned off (1007)") << QByteArray("\x1b[?1007l") << QByteArray();
        QTest::newRow("turned off and on again")
            << QByteArray("\x1b[?1007l\x1b[?1007h") << QByteArray("\x1b[A\x1b[A\x1b[A");
    }
    void wheelOnTheAlternateScreenSendsArrowsUnlessTurnedOff() {
        QFETCH(QByteArray, modes);
        QFETCH(QByteArray, sent);

        FeedView view;
        SentBytes delegate;
        view.setDelegate(&delegate);
        view.resizeChild(20, 5);
        view.feed(QByteArray("\x1b[?1049h" + modes));
        QVERIFY(view.altScreen());
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QCOMPARE(delegate.data, sent);
        // The view itself never scrolls on the alternate screen.
        QCOMPARE(view.scrollOffset(), 0);
    }

    void outputKeepsAScrolledBackViewUntilTyping() {
        FeedView view;
        SentBytes delegate;
        view.setDelegate(&delegate);
        view.resizeChild(20, 5);
        for (int line = 0; line < 30; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        // 30 lines on 5 rows; the view is scrolled back 6 lines.
        view.setScrollOffset(6);
        const QString top = view.lineText(0);
        for (int line = 30; line < 40; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        QCOMPARE(view.lineText(0), top);
        // Ten more lines arrive, and the offset grows by 10 to 16, so the same text stays at the
        // top.
        QCOMPARE(view.scrollOffset(), 16);
        // Modifiers alone keep the place; a typed key goes back to the live screen.
        QTest::keyClick(&view, Qt::Key_Shift);
        QCOMPARE(view.scrollOffset(), 16);
        QTest::keyClick(&view, Qt::Key_X);
        QCOMPARE(view.scrollOffset(), 0);
        // The typed key still reaches the child.
        QCOMPARE(delegate.data, QByteArray("x"));
    }

    void zoomIsReportedAndSet() {
        TerminalView view;
        QSignalSpy changed(&view, &TerminalView::zoomChanged);
        // The zoom is counted in pixels on top of this base size.
        const int size = view.terminalFont().pixelSize();
        // Ctrl+Shift+Plus zooms in by one step and emits zoomChanged with the new value.
        QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.zoom(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().first().toInt(), 1);
        view.setZoom(4);
        QCOMPARE(view.terminalFont().pixelSize(), size + 4);
        QCOMPARE(changed.last().first().toInt(), 4);
        view.setZoom(4); // no change, no report
        // Setting the same value again emits nothing.
        QCOMPARE(changed.size(), 2);
        view.setZoom(1000);
        // The zoom is limited, so 1000 is not taken as it is.
        QVERIFY(view.zoom() < 1000);
    }

    void zoomKeysChangeTheFontSize_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("change");
        QTest::newRow("Ctrl+Shift+Plus") << int(Qt::Key_Plus) << 1;
        // Plus and Equal zoom in, Minus and Underscore zoom out, which covers both the shifted and
        // the unshifted key.
        QTest::newRow("Ctrl+Shift+Equal") << int(Qt::Key_Equal) << 1;
        QTest::newRow("Ctrl+Shift+Minus") << int(Qt::Key_Minus) << -1;
        QTest::newRow("Ctrl+Shift+Underscore") << int(Qt::Key_Underscore) << -1;
    }
    void zoomKeysChangeTheFontSize() {
        QFETCH(int, key);
        QFETCH(int, change);

        SentBytes sent;
        TerminalView view;
        view.setDelegate(&sent);
        QFont font = view.terminalFont();
        font.setPixelSize(14);
        // A known pixel size of 14, so each step moves it by exactly 1.
        view.setTerminalFont(font);
        const Qt::KeyboardModifiers zoom = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::keyClick(&view, Qt::Key(key), zoom);
        QTest::keyClick(&view, Qt::Key(key), zoom);
        QCOMPARE(view.terminalFont().pixelSize(), 14 + 2 * change);
        // Ctrl+Shift+0 goes back to the font's own size.
        QTest::keyClick(&view, Qt::Key_0, zoom);
        QCOMPARE(view.terminalFont().pixelSize(), 14);
        QCOMPARE(sent.data, QByteArray()); // the program sees none of it
    }

    void ctrlWheelZooms() {
        TerminalView view;
        QFont font = view.terminalFont();
        font.setPixelSize(14);
        view.setTerminalFont(font);
        // One notch with Ctrl held zooms in by one pixel.
        QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &up);
        QCOMPARE(view.terminalFont().pixelSize(), 15);
        // The zooming wheel does not scroll the view back.
        QCOMPARE(view.scrollOffset(), 0);
    }

    void bellsInQuickSuccessionBeepOnce() {
        FeedView view;
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        // Three BELs in one read ring the delegate's bell once.
        view.feed("\a\a\a");
        QCOMPARE(delegate.bells, 1);
    }

    void insertKeysPasteAndCopy() {
        SentBytes sent;
        TerminalView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(runToEnd(view, u"printf 'hello world'"_s));
        // A second child runs in the same view; the first child's text stays on screen for the
        // selection.
        QVERIFY(view.startProcess(u"/bin/sh"_s, {u"-c"_s, u"sleep 100"_s}, environment));
        view.setDelegate(&sent);
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        // Shift+Insert pastes the clipboard; a single line needs no confirmation.
        QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(sent.data, QByteArray("pasted"));

        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        // A double-click in column 7 selects the word "world".
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(cell * 7 + 1, line / 2));
        sent.data.clear();
        // Ctrl+Insert copies the selection and sends nothing to the child.
        QTest::keyClick(&view, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(sent.data, QByteArray());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"world"_s);
    }

    void inputMethodsOpenAtTheCursor() {
        FeedView view;
        view.resize(600, 300);
        view.feed("ab\r\ncd");
        const QRect cursor = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        // After "ab\r\ncd" the cursor is at row 1, column 2, in widget coordinates.
        QCOMPARE(cursor.left(), view.contentsRect().left() + 2 * cell);
        QCOMPARE(cursor.width(), cell);
        QCOMPARE(cursor.top(), view.contentsRect().top() + cursor.height());

        SentBytes sent;
        view.setDelegate(&sent);
        QInputMethodEvent commit;
        commit.setCommitString(u"日本"_s);
        QApplication::sendEvent(&view, &commit);
        // Committed input-method text goes to the child as UTF-8.
        QCOMPARE(sent.data, QByteArray("日本"));
    }

    void preeditIsDrawnAtTheCursorUntilCommitted() {
        FeedView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.feed("ab\r\ncd");
        SentBytes sent;
        view.setDelegate(&sent);
        const QRect cursor = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Four cells from the cursor, room for the two wide characters being composed.
        const QRect around(cursor.topLeft(), QSize(cursor.width() * 4, cursor.height()));
        const QRect before(0, 0, cursor.left(), view.height()); // the text left of it
        const QImage plain = view.grab().toImage();

        QInputMethodEvent compose(u"\u306b\u307b"_s, {});
        QApplication::sendEvent(&view, &compose);
        const QImage composing = view.grab().toImage();
        QVERIFY(composing.copy(around) != plain.copy(around));
        // The composing text is drawn from the cursor onwards, and the cells left of it are
        // untouched.
        QCOMPARE(composing.copy(before), plain.copy(before));
        QVERIFY(sent.data.isEmpty()); // nothing reaches the child while composing

        QInputMethodEvent commit;
        commit.setCommitString(u"\u65e5\u672c"_s);
        QApplication::sendEvent(&view, &commit);
        QCOMPARE(sent.data, QByteArray("\xe6\x97\xa5\xe6\x9c\xac"));
        // Nothing echoes the committed text in a FeedView, so once composing ends the area looks
        // as it did before.
        QCOMPARE(view.grab().toImage().copy(around), plain.copy(around));
    }

    void screenFollowsXtermWhereLibvtermDiffers_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("screen");
        // ESC ( 0 makes G0 line drawing, where q is U+2500. ESC 7 saves that choice and ESC 8
        // brings it back, along with the cursor at column 0, so qqq overwrites "ab" with three
        // lines.
        QTest::newRow("ESC 8 brings back line drawing saved by ESC 7") << QByteArray("\x1b(0\x1b"
                                                                                     "7\x1b(Bab\x1b"
                                                                                     "8qqq")
                                                                       << u"\u2500\u2500\u2500"_s;
        // Saved while ASCII, the restore undoes the switch to line drawing, so q stays q.
        QTest::newRow("ESC 8 brings back ASCII saved by ESC 7") << QByteArray("\x1b"
                                                                              "7\x1b(0\x1b"
                                                                              "8qq")
                                                                << u"qq"_s;
        // ESC ) sets G1 and SO shifts into it; ESC 7 and ESC 8 save and restore G1 as well.
        QTest::newRow("G1 too, shifted in with SO") << QByteArray("\x1b)0\x1b"
                                                                  "7\x1b)B\x1b"
                                                                  "8\x0eqq\x0f")
                                                    << u"\u2500\u2500"_s;
        // IL at row 2, column 3 inserts a blank line and puts the cursor in column 1, so the x
        // starts the new line and "def" moves down.
        QTest::newRow("insert line goes to column 1")
            << QByteArray("abc\r\ndef\x1b[2;3H\x1b[Lx") << u"abc\nx\ndef"_s;
        // DL removes "def", "ghi" moves up, and the x overwrites its g from column 1.
        QTest::newRow("delete line goes to column 1")
            << QByteArray("abc\r\ndef\r\nghi\x1b[2;3H\x1b[Mx") << u"abc\nxhi"_s;
    }
    void screenFollowsXtermWhereLibvtermDiffers() {
        QFETCH(QByteArray, output);
        QFETCH(QString, screen);

        FeedView view;
        view.resizeChild(20, 5);
        view.feed(output);
        QString text = screenText(view);
        while (text.endsWith(u'\n'))
            text.chop(1);
        QCOMPARE(text, screen);
    }

    void linesAndBlocksFillTheirCells_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("left");
        // Each row lists which cell edges the character must reach, clockwise from the top.
        QTest::newRow("light cross") << u"\u253c"_s << true << true << true << true;
        QTest::newRow("heavy corner") << u"\u250f"_s << false << true << true << false;
        QTest::newRow("double tee") << u"\u2569"_s << true << true << false << true;
        QTest::newRow("arc") << u"\u256f"_s << true << false << false << true;
        QTest::newRow("full block") << u"\u2588"_s << true << true << true << true;
        QTest::newRow("lower half") << u"\u2584"_s << false << true << true << true;
        QTest::newRow("upper left quadrant") << u"\u2598"_s << true << false << false << true;
    }
    void linesAndBlocksFillTheirCells() {
        QFETCH(QString, character);
        QFETCH(bool, up);
        QFETCH(bool, right);
        QFETCH(bool, down);
        QFETCH(bool, left);

        FeedView view;
        view.setColours(Qt::black, Qt::white);
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The cursor is hidden, and the character is drawn in column 2 of row 1, so the cursor
        // stops just right of it.
        view.feed(QByteArray("\x1b[?25l\r\n  " + character.toUtf8()));
        const QImage image = view.grab().toImage();
        // The cell left of the cursor's.
        const QRect cursor = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect cell = cursor.translated(-cursor.width(), 0);
        // Light text on black, so a pixel brighter than mid-grey counts as drawn.
        const auto lit = [&image](QPoint at) { return qGray(image.pixel(at)) > 128; };
        const auto litAcross = [&lit](QPoint from, QPoint step, int count) {
            for (int i = 0; i < count; ++i) {
                if (lit(from + step * i))
                    return true;
            }
            return false;
        };
        // Each edge is scanned across the middle half of the cell for the arm.
        const int w = cell.width();
        const int h = cell.height();
        // The scan covers the middle half of an edge. For a cell 8 pixels wide it starts 2 pixels
        // in and checks 5 pixels.
        QCOMPARE(litAcross(QPoint(cell.left() + w / 4, cell.top()), QPoint(1, 0), w / 2 + 1), up);
        QCOMPARE(litAcross(QPoint(cell.left() + w / 4, cell.bottom()), QPoint(1, 0), w / 2 + 1),
                 down);
        QCOMPARE(litAcross(QPoint(cell.left(), cell.top() + h / 4), QPoint(0, 1), h / 2 + 1), left);
        QCOMPARE(litAcross(QPoint(cell.right(), cell.top() + h / 4), QPoint(0, 1), h / 2 + 1),
                 right);
    }

    void blinkingTextBlinks() {
        FeedView view;
        view.resize(400, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // SGR 5 starts blinking and SGR 25 ends it, so "blink" takes cells 0 to 4 and "steady"
        // cells 6 to 11.
        view.feed("\x1b[?25l\x1b[5mblink\x1b[25m steady");
        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        const QRect blinking(view.contentsRect().left(), 0, 5 * cell, line);
        const QRect steady(view.contentsRect().left() + 6 * cell, 0, 6 * cell, line);
        const QImage first = view.grab().toImage();
        // It goes and comes back; the steady text stays as it is all the while.
        QTRY_VERIFY(view.grab().toImage().copy(blinking) != first.copy(blinking));
        QCOMPARE(view.grab().toImage().copy(steady), first.copy(steady));
        QTRY_VERIFY(view.grab().toImage().copy(blinking) == first.copy(blinking));
    }

    void selectionGoesWhenItsCellsAreRewritten_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("selected");
        // CUP to column 7 (index 6) writes over the selected "world" in columns 6 to 10.
        QTest::newRow("its cells rewritten") << QByteArray("\x1b[1;7Hthere") << QString();
        QTest::newRow("its line erased") << QByteArray("\x1b[1;1H\x1b[2K") << QString();
        QTest::newRow("another line written") << QByteArray("\x1b[5;1Hmore") << u"world"_s;
        // Row 24 is the last row, and the two newlines scroll everything up two lines, the
        // selection with it.
        QTest::newRow("scrolled up with the text")
            << QByteArray("\x1b[24;1H\r\n\r\n") << u"world"_s;
        // DECSCNM only changes how the screen is drawn; no cell is rewritten.
        QTest::newRow("the screen reversed (a visual bell)")
            << QByteArray("\x1b[?5h") << u"world"_s;
        QTest::newRow("reversed and back") << QByteArray("\x1b[?5h\x1b[?5l") << u"world"_s;
        QTest::newRow("reversed and its cells rewritten")
            << QByteArray("\x1b[?5h\x1b[1;7Hthere") << QString();
    }
    void selectionGoesWhenItsCellsAreRewritten() {
        QFETCH(QByteArray, output);
        QFETCH(QString, selected);

        FeedView view;
        view.resize(600, 300);
        view.show();
        view.feed("hello world");
        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        // The double-click selects "world" before each row's output arrives.
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(cell * 7 + 1, line / 2));
        QCOMPARE(view.selectedText(), u"world"_s);
        view.feed(output);
        QCOMPARE(view.selectedText(), selected);
    }

    void draggingPastTheTopKeepsScrolling() {
        FeedView view;
        view.resize(400, 200);
        view.show();
        for (int line = 0; line < 100; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        // The press starts a selection inside the view.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(5, 30));
        // The move goes 10 pixels above the top with the left button held.
        QMouseEvent above(QEvent::MouseMove, QPointF(5, -10), QPointF(5, -10), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &above);
        // One move, and the view goes on scrolling while the button is held there.
        QTRY_VERIFY(view.scrollOffset() >= 5);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(5, 30));
        // The drag selected text along the way.
        QVERIFY(!view.selectedText().isEmpty());
    }

    void selectionNeverSplitsAWideCharacter_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("selected");
        // 日 takes columns 0 and 1, 本 takes 2 and 3, and ! takes 4. Each end of the drag widens to
        // cover the whole wide character it touches.
        QTest::newRow("from the right half of the first") << 1 << 2 << u"日本"_s;
        QTest::newRow("to the left half of the second") << 0 << 2 << u"日本"_s;
        QTest::newRow("from the right half of the second") << 3 << 4 << u"本!"_s;
    }
    void selectionNeverSplitsAWideCharacter() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, selected);

        FeedView view;
        view.resize(600, 300);
        view.show();
        view.feed("\xe6\x97\xa5\xe6\x9c\xac!");
        const int cell = QFontMetrics(view.terminalFont()).horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        const int left = view.contentsRect().left();
        // One pixel into the column, so the point lies in its left part.
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(left + from * cell + 1, line / 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(left + to * cell + 1, line / 2),
                         view.mapToGlobal(QPointF(left + to * cell + 1, line / 2)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(left + to * cell + 1, line / 2));
        QCOMPARE(view.selectedText(), selected);
    }

    void copyKeepsLinesTheScreenWrapped_data() {
        QTest::addColumn<QList<QByteArray>>("output");
        QTest::addColumn<QString>("copied");
        const QByteArray twenty = "abcdefghijklmnopqrst";
        // 26 letters wrap on a 20-column screen and copy as one line. The explicit CRLF stays a
        // break.
        QTest::newRow("a long line")
            << QList<QByteArray>{twenty + "uvwxyz\r\n$ "} << u"abcdefghijklmnopqrstuvwxyz\n$"_s;
        // Exactly 20 characters followed by CRLF did not wrap, so the break is kept.
        QTest::newRow("a line as wide as the screen")
            << QList<QByteArray>{twenty + "\r\nnext"} << u"abcdefghijklmnopqrst\nnext"_s;
        // The space is the twentieth character, and it is kept where the line is joined.
        QTest::newRow("a space where it wraps")
            << QList<QByteArray>{"abcdefghijklmnopqrs tuv\r\n"} << u"abcdefghijklmnopqrs tuv"_s;
        QTest::newRow("coloured, and cut across reads")
            << QList<QByteArray>{"\x1b[31mabcdefghij", "klmnopq\x1b[0mrstuvw", "xyz\r\n"}
            << u"abcdefghijklmnopqrstuvwxyz"_s;
        // The wide character did not fit in column 19 and moved to the next row, but the two rows
        // still copy as one line.
        QTest::newRow("a wide character that did not fit")
            << QList<QByteArray>{"abcdefghijklmnopqrs\xe6\x97\xa5!\r\n"}
            << u"abcdefghijklmnopqrs\u65e5!"_s;
        // Rows filled through cursor positioning are separate lines, even when one is full.
        QTest::newRow("rows placed by the program")
            << QList<QByteArray>{"\x1b[1;1H" + twenty + "\x1b[2;1Hnext"}
            << u"abcdefghijklmnopqrst\nnext"_s;
        // Clearing the screen also clears the wrap marks, so the new lines are not joined.
        QTest::newRow("rewritten after it wrapped")
            << QList<QByteArray>{twenty + twenty + "\x1b[2J\x1b[Hshort\r\nline"}
            << u"short\nline"_s;
        // A 63-character line wraps over four rows and keeps being joined after part of it has
        // moved into the scrollback.
        QTest::newRow("into the scrollback")
            << QList<QByteArray>{"top\r\n" + twenty + twenty + twenty + "end\r\n1\r\n2\r\n3\r\n"}
            << u"top\n"_s + QString::fromLatin1(twenty + twenty + twenty) + u"end\n1\n2\n3"_s;
    }
    void copyKeepsLinesTheScreenWrapped() {
        QFETCH(QList<QByteArray>, output);
        QFETCH(QString, copied);

        FeedView view;
        view.resize(400, 200);
        view.resizeChild(20, 5);
        view.feed(output);
        // selectAll covers the scrollback and the screen.
        view.selectAll();
        QString text = view.selectedText();
        while (text.endsWith(u'\n'))
            text.chop(1);
        QCOMPARE(text, copied);
    }

    void wrapMarksFollowLinesIntoTheScrollbackAndBack() {
        FeedView view;
        view.resize(400, 200);
        view.resizeChild(10, 4);
        // 15 characters take two rows at 10 columns; with x, y, z and w that is six rows on a
        // 4-row screen, so two scroll off.
        view.feed("0123456789abcde\r\nx\r\ny\r\nz\r\nw");
        QCOMPARE(view.scrollbackLines(), 2);
        // Taller again: the lines come back from the scrollback, still one.
        view.resizeChild(10, 8);
        QCOMPARE(view.scrollbackLines(), 0);
        view.selectAll();
        QVERIFY2(view.selectedText().startsWith(u"0123456789abcde\nx\ny"_s),
                 qPrintable(view.selectedText()));
    }

    void findSearchesScrollbackAndScreen_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("selected");
        QByteArray many;
        for (int line = 0; line < 30; ++line)
            many += "line " + QByteArray::number(line) + (line % 10 == 3 ? " Needle" : "") + "\r\n";
        QTest::newRow("in the scrollback and on screen")
            << many << u"needle"_s << false << 3 << u"Needle"_s;
        // Case-sensitive, only the lowercase needle at the end matches.
        QTest::newRow("with matching case")
            << QByteArray(many + "needle") << u"needle"_s << true << 1 << u"needle"_s;
        // Nineteen digits put "needle" at column 19, so it wraps across two rows and is still
        // found.
        QTest::newRow("across a wrapped line")
            << QByteArray("0123456789012345678needle wraps\r\n$ ") << u"needle"_s << false << 1
            << u"needle"_s;
        // A real line break splits the word, so there is no match.
        QTest::newRow("never across a line break") << QByteArray("0123456789012345678nee\r\ndle")
                                                   << u"needle"_s << false << 0 << QString();
        // Two wide characters and a space move the match to column 5, which find must still
        // locate.
        QTest::newRow("beside wide characters")
            << QByteArray("\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e x") << u"\u8a9e x"_s << false << 1
            << u"\u8a9e x"_s;
        QTest::newRow("nothing") << many << u"haystack"_s << false << 0 << QString();
    }
    void findSearchesScrollbackAndScreen() {
        QFETCH(QByteArray, output);
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(int, count);
        QFETCH(QString, selected);

        FeedView view;
        view.resize(400, 200);
        view.resizeChild(20, 5);
        view.feed(output);
        // find returns the number of matches and selects the current one.
        QCOMPARE(view.find(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive), count);
        QCOMPARE(view.selectedText(), selected);
    }

    void findStepsThroughMatchesAndScrollsToThem() {
        FeedView view;
        view.resize(400, 200);
        view.resizeChild(20, 5);
        for (int line = 0; line < 40; ++line)
            view.feed(QByteArray("line " + QByteArray::number(line) +
                                 (line % 10 == 0 ? " mark" : "") + "\r\n"));
        QCOMPARE(view.find(u"mark"_s), 4);
        // The search starts at the bottom: the newest match above it.
        const auto current = [&view] {
            for (int row = 0; row < view.rows(); ++row) {
                // Finds the row that shows a mark line while "mark" is selected, which is the
                // current match.
                if (view.lineText(row).endsWith(u"mark"_s) && view.selectedText() == u"mark"_s)
                    return view.lineText(row);
            }
            return QString();
        };
        QCOMPARE(current(), u"line 30 mark"_s);
        view.findPrevious();
        QCOMPARE(current(), u"line 20 mark"_s);
        // Going back to an older match scrolls the view to it.
        QVERIFY(view.scrollOffset() > 0);
        view.findPrevious();
        view.findPrevious();
        QCOMPARE(current(), u"line 0 mark"_s);
        view.findPrevious(); // round to the newest
        QCOMPARE(current(), u"line 30 mark"_s);
        view.findNext(); // and back round to the oldest
        QCOMPARE(current(), u"line 0 mark"_s);
        // New output is searched too.
        view.feed("line 40 mark\r\n");
        view.findPrevious();
        QCOMPARE(current(), u"line 40 mark"_s);
    }

    void findBarOpensWithCtrlShiftF() {
        FeedView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.feed("Alpha beta\r\nalpha gamma\r\n$ ");
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        auto* field = view.findChild<QLineEdit*>();
        QVERIFY(field);
        QVERIFY(field->isVisible());
        // The field takes focus, so what is typed goes into the search.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, u"alpha"_s);
        // The count is shown in the only label with text.
        const auto countText = [&view] {
            for (auto* label : view.findChildren<QLabel*>()) {
                if (!label->text().isEmpty())
                    return label->text();
            }
            return QString();
        };
        // The second "alpha" line is the newest match, so it is current.
        QCOMPARE(countText(), u"2 of 2"_s);
        QCOMPARE(view.selectedText(), u"alpha"_s);
        // Return and Shift+Return step through the matches in opposite directions, wrapping
        // between the two.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(countText(), u"1 of 2"_s);
        QCOMPARE(view.selectedText(), u"Alpha"_s);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(countText(), u"2 of 2"_s);
        // The match-case toggle is the only checkable tool button.
        auto* matchCase = [&view] {
            for (auto* button : view.findChildren<QToolButton*>()) {
                if (button->isCheckable())
                    return button;
            }
            return static_cast<QToolButton*>(nullptr);
        }();
        QVERIFY(matchCase);
        matchCase->click();
        QCOMPARE(countText(), u"1 of 1"_s);
        // Typing adds to the field, making "alphazz", which matches nothing.
        QTest::keyClicks(field, u"zz"_s);
        QCOMPARE(countText(), u"No matches"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        // Escape hides the bar and gives focus back to the view.
        QTRY_VERIFY(view.hasFocus());
    }

    void contextMenuCopiesSelectsAllAndClears() {
        FeedView view;
        view.resize(400, 200);
        view.show();
        view.resizeChild(20, 5);
        for (int line = 0; line < 30; ++line)
            view.feed(QByteArray(QByteArray::number(line) + "\r\n"));
        view.feed("last");
        QVERIFY(view.scrollbackLines() > 0);
        const auto trigger = [&view](const QString& text) {
            // Opened as if from the keyboard, at (5, 5) in the view.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                    view.mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&view, &event);
            // The menu is found as a child of the view; it is deleted after each use, so the next
            // findChild sees the new one.
            auto* menu = view.findChild<QMenu*>();
            QVERIFY(menu);
            const QList<QAction*> actions = menu->actions();
            const auto found =
                std::find_if(actions.begin(), actions.end(),
                             [&text](QAction* action) { return action->text() == text; });
            QVERIFY(found != actions.end());
            (*found)->trigger();
            menu->close();
            delete menu;
        };
        trigger(u"Select All"_s);
        // Select All starts at the oldest scrollback line and ends with the last text on screen.
        QVERIFY(view.selectedText().startsWith(view.scrollbackLineText(0)));
        QVERIFY(view.selectedText().endsWith(u"last"_s));
        trigger(u"Copy"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), view.selectedText());
        trigger(u"Clear Scrollback"_s);
        QCOMPARE(view.scrollbackLines(), 0);
        // Clearing the scrollback leaves the screen, with "last" on its bottom row.
        QCOMPARE(view.lineText(view.rows() - 1), u"last"_s);
    }

    void cellsBeyondAnEarlierSizeTakeTheBackground_data() {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(28, 28, 31) << QColor(Qt::white);
    }
    void cellsBeyondAnEarlierSizeTakeTheBackground() {
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);

        FeedView view;
        view.setColours(background, foreground);
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Twenty lines on a 30×10 grid leave eleven in the scrollback.
        view.resizeChild(30, 10);
        for (int line = 0; line < 20; ++line)
            view.feed(QByteArray("line " + QByteArray::number(line) + "\r\n"));
        // Taller and wider: lines come back from the scrollback, rows and columns are added.
        view.resizeChild(60, 20);
        const QImage image = view.grab().toImage();
        for (int row : {0, 5, 12, 19}) {
            for (int column : {10, 25, 45, 59}) {
                QCOMPARE(view.cellAt(row, column).background, background);
                // The colour is checked twice: in the cell the model keeps and in the painted
                // pixel at the cell's centre.
                QCOMPARE(QColor(image.pixel(cellRect(view, row, column).center())), background);
            }
        }
    }

    void reverseScreenSwapsOnlyTheDefaultColours() {
        FeedView view;
        view.setColours(Qt::white, Qt::black);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Two red cells (0 and 1), two default cells (2 and 3), and two blue cells with yellow
        // text (4 and 5), with the cursor hidden; then the screen is reversed.
        view.feed("\x1b[?25l\x1b[41m  \x1b[0m  \x1b[44;33m  \x1b[0m\x1b[?5h");
        const QColor red = view.cellAt(0, 0).background;
        QVERIFY(red != Qt::white && red != Qt::black);
        const QImage image = view.grab().toImage();
        const auto at = [&](int column) {
            return QColor(image.pixel(cellRect(view, 0, column).center()));
        };
        QCOMPARE(at(0), red);
        // A default-background cell takes the default foreground, black here.
        QCOMPARE(at(2), QColor(Qt::black)); // the default background, reversed
        // A cell with its own colours is painted in them, reversed screen or not.
        QCOMPARE(view.cellAt(0, 4).background, at(4));
        QVERIFY(at(4) != Qt::black && at(4) != red);
        view.feed("\x1b[?5l");
        const QImage normal = view.grab().toImage();
        QCOMPARE(QColor(normal.pixel(cellRect(view, 0, 0).center())), red);
        // With the screen back to normal, the default cells are white again.
        QCOMPARE(QColor(normal.pixel(cellRect(view, 0, 2).center())), QColor(Qt::white));
    }

    void concealedTextIsNotShown_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("concealed") << QByteArray("\x1b[8mabc") << true;
        QTest::newRow("among other attributes") << QByteArray("\x1b[1;8;4mabc") << true;
        QTest::newRow("revealed by SGR 28") << QByteArray("\x1b[8m\x1b[28mabc") << false;
        QTest::newRow("revealed by SGR 0") << QByteArray("\x1b[8m\x1b[0mabc") << false;
        QTest::newRow("revealed by SGR with no parameter")
            << QByteArray("\x1b[8m\x1b[mabc") << false;
        // Colour arguments that happen to be 8 are arguments, not SGR 8.
        QTest::newRow("indexed colour 8") << QByteArray("\x1b[38;5;8mabc") << false;
        QTest::newRow("direct colour of 8s") << QByteArray("\x1b[48;2;8;8;8mabc") << false;
        QTest::newRow("colour then conceal") << QByteArray("\x1b[38;5;1;8mabc") << true;
        // SGR 11 picks a font and has no effect on concealment.
        QTest::newRow("a font does not reveal") << QByteArray("\x1b[8m\x1b[11mabc") << true;
        QTest::newRow("a font alone does not conceal") << QByteArray("\x1b[11mabc") << false;
        // ESC 7 saves the concealment and ESC 8 brings it back after SGR 28 had lifted it.
        QTest::newRow("kept by ESC 7 and ESC 8") << QByteArray("\x1b[8m\x1b"
                                                               "7\x1b[28m\x1b"
                                                               "8abc")
                                                 << true;
        QTest::newRow("reset by RIS") << QByteArray("\x1b[8m\x1b"
                                                    "cabc")
                                      << false;
    }
    void concealedTextIsNotShown() {
        QFETCH(QByteArray, output);
        QFETCH(bool, hidden);

        FeedView view;
        view.setColours(Qt::black, Qt::white);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // "abc" lies in columns 0 to 2 and " shown", after a reset, in columns 3 to 8.
        view.feed(QByteArray("\x1b[?25l" + output + "\x1b[0m shown"));
        const QImage image = view.grab().toImage();
        // Any pixel brighter than a quarter grey counts as drawn text on the black background.
        const auto lit = [&image](const QRect& area) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (qGray(image.pixel(x, y)) > 64)
                        return true;
                }
            }
            return false;
        };
        const QRect text = cellRect(view, 0, 0).united(cellRect(view, 0, 2));
        QCOMPARE(lit(text), !hidden);
        // The shown text must be drawn in every case, so a blank picture cannot pass.
        QVERIFY(lit(cellRect(view, 0, 4).united(cellRect(view, 0, 8))));
        // Hidden text stays out of copies too: what is concealed is often a secret.
        view.selectAll();
        // Concealed text is left out of the selection, so the copy does not start with "abc
        // shown".
        QCOMPARE(view.selectedText().startsWith(u"abc shown"_s), !hidden);
        QVERIFY(view.selectedText().contains(u"shown"_s));
    }

    void cursorReportFollowsOriginMode_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("report");
        // CPR (CSI 6 n) answers with row;column, 1-based.
        QTest::newRow("absolute") << QByteArray("\x1b[3;4H\x1b[6n") << QByteArray("\x1b[3;4R");
        // With origin mode (CSI ? 6 h) both the move and the report count from the top of the
        // region, rows 5 to 10 here.
        QTest::newRow("in a region with origin mode")
            << QByteArray("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[6n") << QByteArray("\x1b[2;3R");
        // Without origin mode, rows count from the top of the screen.
        QTest::newRow("in a region without origin mode")
            << QByteArray("\x1b[5;10r\x1b[7;3H\x1b[6n") << QByteArray("\x1b[7;3R");
        QTest::newRow("origin mode turned off")
            << QByteArray("\x1b[5;10r\x1b[?6h\x1b[?6l\x1b[7;3H\x1b[6n") << QByteArray("\x1b[7;3R");
        QTest::newRow("origin mode among other modes")
            << QByteArray("\x1b[5;10r\x1b[?7;6h\x1b[2;3H\x1b[6n") << QByteArray("\x1b[2;3R");
        // A region given only a top runs to the bottom of the screen.
        QTest::newRow("region with only its top")
            << QByteArray("\x1b[4r\x1b[?6h\x1b[2;3H\x1b[6n") << QByteArray("\x1b[2;3R");
        QTest::newRow("a region set in origin mode")
            << QByteArray("\x1b[?6h\x1b[5;10r\x1b[2;3H\x1b[6n") << QByteArray("\x1b[2;3R");
        // A top below the bottom is ignored, so the region stays the whole screen and relative and
        // absolute rows are the same.
        QTest::newRow("an invalid region is ignored")
            << QByteArray("\x1b[10;5r\x1b[?6h\x1b[3;4H\x1b[6n") << QByteArray("\x1b[3;4R");
        QTest::newRow("the region reset")
            << QByteArray("\x1b[5;10r\x1b[r\x1b[?6h\x1b[3;4H\x1b[6n") << QByteArray("\x1b[3;4R");
        QTest::newRow("reset by RIS") << QByteArray("\x1b[5;10r\x1b[?6h\x1b"
                                                    "c\x1b[3;4H\x1b[6n")
                                      << QByteArray("\x1b[3;4R");
        // The DEC form of the request gets an answer with "?".
        QTest::newRow("DEC form") << QByteArray("\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[?6n")
                                  << QByteArray("\x1b[?2;3R");
        // DSR 5 (device status) answers 0n: no fault.
        QTest::newRow("status report untouched") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
    }
    void cursorReportFollowsOriginMode() {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, report);

        FeedView view;
        SentBytes sent;
        view.setDelegate(&sent);
        view.resizeChild(20, 12);
        view.feed(output);
        QCOMPARE(sent.data, report);
    }

    void eachScreenKeepsItsSavedCursor_data() {
        QTest::addColumn<QByteArray>("enter");
        QTest::addColumn<QByteArray>("leave");
        QTest::addColumn<QString>("main");
        // ESC 7 at row 2, column 5 of the main screen; the cursor then moves to row 5, column 1.
        // On the other screen ESC 7 at row 4, column 8, and ESC 8 there brings it back.
        // Back on the main screen, Z goes where the cursor was left (47 and 1047 keep it), and
        // ESC 8 puts Y at the main screen's own saved place.
        QTest::newRow("47") << QByteArray("\x1b[?47h") << QByteArray("\x1b[?47l")
                            << u"\n    Y\n\n        Z"_s;
        QTest::newRow("1047") << QByteArray("\x1b[?1047h") << QByteArray("\x1b[?1047l")
                              << u"\n    Y\n\n        Z"_s;
        // 1049 saves the main screen's cursor as it enters and restores it as it leaves: Z goes
        // there, and ESC 8 brings the cursor back to the same place, where Y replaces it.
        QTest::newRow("1049") << QByteArray("\x1b[?1049h") << QByteArray("\x1b[?1049l")
                              << u"\n\n\n\nY"_s;
    }
    void eachScreenKeepsItsSavedCursor() {
        QFETCH(QByteArray, enter);
        QFETCH(QByteArray, leave);
        QFETCH(QString, main);

        FeedView view;
        view.resizeChild(20, 6);
        view.feed("\x1b[2;5H\x1b"
                  "7\x1b[5;1H");
        view.feed(QByteArray(enter + "\x1b[4;8H\x1b"
                                     "7\x1b[1;1H\x1b"
                                     "8X"));
        QVERIFY(view.altScreen());
        // X at column 8 of row 4: ESC 8 on the other screen brought back its own saved cursor.
        QCOMPARE(view.lineText(3), u"       X"_s);
        // Back on the main screen: its own saved cursor, not the other screen's.
        view.feed(QByteArray(leave + "Z\x1b"
                                     "8Y"));
        QVERIFY(!view.altScreen());
        QString text = screenText(view);
        while (text.endsWith(u'\n'))
            text.chop(1);
        QCOMPARE(text, main);
    }

    void linksShowWhenHovered_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("target");
        QTest::newRow("a URL written as text")
            << QByteArray("see https://example.com/x now") << 4 << 24 << u"https://example.com/x"_s;
        // The OSC 8 link covers "label", columns 4 to 8.
        QTest::newRow("an OSC 8 link") << QByteArray("see \x1b]8;;https://example.com/y\x1b\\"
                                                     "label\x1b]8;;\x1b\\ now")
                                       << 4 << 8 << u"https://example.com/y"_s;
    }
    void linksShowWhenHovered() {
        QFETCH(QByteArray, output);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, target);

        FeedView view;
        view.setColours(Qt::black, Qt::white);
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.feed(QByteArray("\x1b[?25l" + output));
        // An underline: a row of lit pixels under every cell of the link, gaps included.
        const auto underlined = [&view, first, last] {
            const QImage image = view.grab().toImage();
            const QRect link = cellRect(view, 0, first).united(cellRect(view, 0, last));
            // Scans from the vertical middle down to the bottom for one row lit in every pixel
            // across the link.
            for (int y = link.center().y(); y <= link.bottom(); ++y) {
                int x = link.left();
                while (x <= link.right() && qGray(image.pixel(x, y)) > 64)
                    ++x;
                if (x > link.right())
                    return true;
            }
            return false;
        };
        QVERIFY(!underlined());
        // Hovering over the middle of the link underlines it and shows its target as the tool tip.
        hoverAt(view, cellRect(view, 0, (first + last) / 2).center());
        QVERIFY(underlined());
        QCOMPARE(view.toolTip(), target);
        // Off the link: no underline and no tool tip.
        hoverAt(view, cellRect(view, 0, last + 2).center());
        QVERIFY(!underlined());
        QCOMPARE(view.toolTip(), QString());
        // A plain click on it selects and opens nothing; Ctrl+click opens it.
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        // A plain click only selects, even on a link.
        QTest::mouseClick(&view, Qt::LeftButton, {}, cellRect(view, 0, first).center());
        QVERIFY(delegate.links.isEmpty());
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier,
                          cellRect(view, 0, first).center());
        QCOMPARE(delegate.links, QStringList{target});
    }

    void overwrittenLinkIsGone_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("kept");
        QTest::newRow("overwritten") << QByteArray("\r    other text") << false;
        // Writing over any one of its cells drops the whole link.
        QTest::newRow("one of its cells overwritten") << QByteArray("\x1b[1;6HX") << false;
        QTest::newRow("its line erased") << QByteArray("\x1b[2K") << false;
        QTest::newRow("the screen cleared") << QByteArray("\x1b[2J") << false;
        QTest::newRow("another line written") << QByteArray("\x1b[3;1Hmore text") << true;
        // Text after the link on the same line leaves it alone.
        QTest::newRow("the rest of its line written") << QByteArray("\x1b[1;15H more") << true;
        // The cursor goes to the last row and LF scrolls the link's line into the scrollback.
        QTest::newRow("scrolled up with its text") << QByteArray("\x1b[6;1H\n") << true;
    }
    void overwrittenLinkIsGone() {
        QFETCH(QByteArray, output);
        QFETCH(bool, kept);

        FeedView view;
        view.setColours(Qt::black, Qt::white);
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // 40 columns and 6 rows; the link covers "label", columns 4 to 8.
        view.resizeChild(40, 6);
        view.feed("see \x1b]8;;https://example.com/y\x1b\\label\x1b]8;;\x1b\\ now");
        const QString target = u"https://example.com/y"_s;
        QCOMPARE(view.linkAt(0, 4), target);
        hoverAt(view, cellRect(view, 0, 6).center());
        QCOMPARE(view.toolTip(), target);
        view.feed(output);
        // Scrolled off, the line is at the top of the view scrolled back in full.
        view.setScrollOffset(view.scrollbackLines());
        const int row = 0;
        for (int column = 4; column <= 8; ++column)
            QCOMPARE(view.linkAt(row, column), kept ? target : QString());
        if (!kept) {
            hoverAt(view, cellRect(view, row, 6).center());
            QCOMPARE(view.toolTip(), QString());
        }
    }

    void linksLongerThanTheScreenAreDropped_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("kept");
        QTest::newRow("over two rows") << 2 << true;
        // Six lines and "end" are more rows than the screen has; the link is not kept.
        QTest::newRow("over more rows than the screen has") << 6 << false;
    }
    void linksLongerThanTheScreenAreDropped() {
        QFETCH(int, lines);
        QFETCH(bool, kept);

        FeedView view;
        view.resizeChild(20, 4);
        QByteArray text;
        for (int line = 0; line < lines; ++line)
            text += "line " + QByteArray::number(line) + "\r\n";
        view.feed(QByteArray("\x1b]8;;https://example.com/z\x1b\\" + text + "end\x1b]8;;\x1b\\"));
        // With 6 lines the text scrolls, and "end" lands on the bottom row, row 3.
        const int last = std::min(lines, view.rows() - 1); // the row "end" is on
        QCOMPARE(view.lineText(last), u"end"_s);
        QCOMPARE(view.linkAt(last, 1), kept ? u"https://example.com/z"_s : QString());
    }

    void findHighlightsEveryMatch() {
        FeedView view;
        view.setColours(Qt::black, Qt::white);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.resizeChild(30, 6);
        // "needle" in columns 4 to 9 of row 0, 0 to 5 of row 2 and 5 to 10 of row 3. The newest,
        // row 3, is the current match.
        view.feed("\x1b[?25lone needle\r\ntwo\r\nneedle three\r\nfour needle");
        QCOMPARE(view.find(u"needle"_s), 3);
        const QImage image = view.grab().toImage();
        const auto background = [&](int row, int column) {
            // A cell's top-left pixel is clear of its glyph, so it shows the background alone.
            return QColor(image.pixel(cellRect(view, row, column).topLeft()));
        };
        // Every match is marked, the current one apart from the others.
        const QColor current = background(3, 5);
        const QColor other = background(0, 4);
        QVERIFY(current != Qt::black);
        QVERIFY(other != Qt::black);
        QVERIFY(other != current);
        QCOMPARE(background(2, 0), other);
        QCOMPARE(background(2, 5), other);
        // Cells that are not part of a match keep the black background: the space before the first
        // needle, all of "two", and the t of "three".
        QCOMPARE(background(0, 3), QColor(Qt::black));
        QCOMPARE(background(1, 0), QColor(Qt::black));
        QCOMPARE(background(2, 7), QColor(Qt::black));
        // Closing the search takes the marks away.
        view.find(QString());
        const QImage after = view.grab().toImage();
        QCOMPARE(QColor(after.pixel(cellRect(view, 0, 4).topLeft())), QColor(Qt::black));
    }

    void selectionCopiesText() {
        TerminalView view;
        view.resize(600, 300);
        view.show();
        QVERIFY(runToEnd(view, u"printf 'hello world\\nsecond line'"_s));
        const QFontMetrics metrics(view.terminalFont());
        const int cell = metrics.horizontalAdvance(u'M');
        const int line = view.height() / std::max(1, view.rows());
        // A double-click in column 7 selects the word "world" on the first line.
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(cell * 7 + 1, line / 2));
        QCOMPARE(view.selectedText(), u"world"_s);
        // copySelection puts the selected text on the system clipboard.
        view.copySelection();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"world"_s);
    }
};

// QTEST_MAIN creates a QApplication, which the shown widgets and the clipboard need.
QTEST_MAIN(TestTerminalView)
#include "tst_terminalview.moc"
