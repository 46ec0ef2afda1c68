/*
 * Puts a terminal emulator in a Qt widget. Bytes the child writes arrive from the pty, go through
 * dataReceived into the screen, and the screen reports back through Private, which marks rows
 * dirty and queues calls for the delegate. A single-shot frame timer gathers those marks into one
 * repaint, and paintEvent draws each view row by its absolute line number, so scrollback,
 * selection, find matches and hovered links all use positions that stay fixed while output
 * scrolls. Keys, input-method text, pastes and the screen's own replies flow the other way, handed
 * to the delegate's send. While the screen is being fed or resized, the feeding flag holds
 * delegate calls back until dispatchRequests runs once it returns.
 */
#include "terminal/TerminalView.h"

#include "terminal/PtyProcess.h"
#include "terminal/TerminalColours.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalFind.h"
#include "terminal/TerminalFindBar.h"
#include "terminal/TerminalInputEncoder.h"
#include "terminal/TerminalLinks.h"
#include "terminal/TerminalRenderer.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSelection.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Shared by the cursor and SGR 5 text timers, each toggling a phase every 500 ms, so one full on
// and off cycle takes a second.
constexpr int blinkInterval = 500;
// In milliseconds, compared with QElapsedTimer::elapsed: a bell within 200 ms of the last one that
// was let through is dropped.
constexpr qint64 bellInterval = 200;
// While a drag holds the pointer past an edge, dragTo repeats this often and scrolls one line each
// time, about 20 lines a second.
constexpr int dragScrollInterval = 50;
// Bounds for setZoom; a zoom step adds one pixel or one point to the owner's font size, depending
// on which the font uses.
constexpr int minZoom = -8;
constexpr int maxZoom = 48;
// Floor for the zoomed size: an 11 pt font at zoom -8 would be 3 pt and is drawn at 5 pt instead.
constexpr int minFontSize = 5;
// A paste goes to the child in pieces of this size, each once the previous one was written, so
// a long one neither holds up the window nor keeps a Ctrl+C waiting behind it.
constexpr qsizetype pasteChunk = 4096;
// Bracketed-paste markers: the start goes out before the first piece, the end is held in
// pendingPasteEnd until the last piece has been sent.
constexpr char pasteStart[] = "\x1b[200~";
constexpr char pasteEnd[] = "\x1b[201~";

// Joins one line's cells into a string, as lineText and scrollbackLineText return it. Continuation
// cells, the right half of a wide character, add nothing, since their text is already in the cell
// before them.
QString trimmedText(const std::vector<TerminalCell>& cells) {
    QString text;
    for (const TerminalCell& cell : cells) {
        // An empty cell stands for a blank, so cells "a", "", "b", "", "" give "a b  " before
        // trimming and "a b" after.
        if (!cell.continuation) {
            text += cell.text.isEmpty() ? u" "_s : cell.text;
        }
    }
    // Only spaces are trimmed; a line that ends in a tab or other blank character keeps it.
    while (text.endsWith(u' ')) {
        text.chop(1);
    }
    return text;
}

} // namespace

// Owns all the view's state and receives the screen's reports through the Observer overrides
// below; the public TerminalView methods mostly forward here.
struct TerminalView::Private final : TerminalScreen::Observer {
    explicit Private(TerminalView* view);

    // A link as the pointer finds it: an OSC 8 link, or a URL written as text.
    struct FoundLink {
        // Compared by value so hover can tell when the pointer stayed on the same link and skip
        // the repaint.
        TerminalPosition start, end; // end exclusive
        QString target, params;
        friend bool operator==(const FoundLink&, const FoundLink&) = default;
    };

    // The widget this state belongs to; Private lives inside it through the unique pointer d, so q
    // never outlives it.
    TerminalView* q;
    TerminalRenderer renderer;
    PtyProcess pty;
    TerminalSelection selection;
    // Stands in whenever no delegate was set, or setDelegate was given null.
    TerminalDelegate defaults;
    TerminalDelegate* delegate = nullptr;

    // Delegate requests made while the emulator runs wait until it is done.
    bool feeding = false;
    // Queued in call order and run in that order by dispatchRequests; each closure holds copies of
    // the values it reports.
    std::vector<std::function<void(TerminalDelegate&, TerminalView&)>> requests;

    // Painting.
    QTimer frameTimer;
    // Repeats every blinkInterval only while the view has focus and the program asked for a
    // blinking cursor.
    QTimer blinkTimer;
    // True while the cursor is drawn; resetBlink sets it so the cursor shows at once after a key
    // or a focus change.
    bool blinkPhase = true;
    // Blinking text (SGR 5): its timer runs while a painted row holds some.
    QTimer textBlinkTimer;
    // True during the phase in which blinking text is drawn hidden; paintEvent passes it on to the
    // renderer.
    bool textHidden = false;
    // One flag per screen row, row 0 at the top of the view; markDirty reallocates it when the row
    // count changed, and allDirty overrides it.
    std::vector<bool> dirtyRows;
    bool allDirty = true;

    // Viewing and selecting.
    int scrollOffset = 0;
    // A left-button press is being dragged; cleared on release and by a double click, so later
    // moves only extend while it holds.
    bool selecting = false;
    // Set once a drag moves the extent off the anchor's cell; on release it tells a click, which
    // may open a link, from a drag.
    bool pressMoved = false;
    // Time and place of the last double click; a press soon after and close by counts as a triple
    // click and selects the line.
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickPos;
    // Invalid until the first bell, so the first one always rings.
    QElapsedTimer lastBell;
    // Shown over the right edge while the view is scrolled back.
    QScrollBar* scrollBar = nullptr;
    // Keeps calling dragTo with dragPoint while the pointer stays past the top or bottom edge and
    // the button is held.
    QTimer dragScrollTimer;
    // The last point dragTo saw, reused by the timer when the pointer itself does not move.
    QPoint dragPoint;
    double wheelRemainder = 0; // part of a line scrolled by small wheel steps
    // The font as the owner chose it, and the zoom over it in pixels (or points).
    QFont baseFont = TerminalRenderer::defaultFont();
    // Zoom steps over baseFont, within minZoom and maxZoom.
    int zoom = 0;
    // Fractions of a wheel notch under Ctrl, carried until they make a whole zoom step.
    double zoomRemainder = 0;

    // The link under the pointer, and where the pointer was over it.
    std::optional<FoundLink> hovered;
    // The cell the pointer rests on, so refreshHover can look there again after new output rewrote
    // it.
    TerminalPosition hoveredAt;

    // Until the owner chooses colours, they follow the palette.
    bool explicitColours = false;

    // Text an input method is composing, drawn at the cursor until it commits.
    QString preedit;

    // A paste being sent, how far it went, and the end of its bracket if it has one.
    QString pasteText;
    // Index into pasteText, in UTF-16 units, of the first unit not yet sent.
    qsizetype pasteSent = 0;
    // Empty when the paste is not bracketed; send skips empty data, so the closing marker then
    // costs nothing.
    QByteArray pendingPasteEnd;
    // Polls every millisecond; sendPastePiece does nothing until the pty has taken all queued
    // bytes.
    QTimer pasteTimer;

    // Finding.
    TerminalFindBar* findBar = nullptr;
    // The last search text and case; findNext and findPrevious search again with these.
    QString findText;
    Qt::CaseSensitivity findCase = Qt::CaseInsensitive;
    std::vector<TerminalFind::Match> matches;
    // Index into matches, or -1 when there is none.
    int currentMatch = -1;

    // Last: it reports to the members above from its constructor on.
    TerminalScreen screen{*this};

    // Every delegate call goes through here, so a null delegate means the defaults.
    TerminalDelegate& currentDelegate() noexcept { return delegate ? *delegate : defaults; }
    // Runs call now, or queues it while the screen is being fed or resized.
    void request(std::function<void(TerminalDelegate&, TerminalView&)> call);
    void dispatchRequests();
    // Writes nothing for empty data, so callers may pass an empty closing marker or arrow sequence
    // freely.
    void send(QByteArrayView data);

    void applyColours(const QColor& background, const QColor& foreground);
    void followPalette();
    void updateGrid();
    // Steps larger (positive) or smaller; 0 goes back to the owner's size.
    void zoomBy(int steps);
    // The owner's font at the zoom the user chose.
    void applyFont();
    // Rows are the half-open range [startRow, endRow) of view rows, clamped to the screen.
    void markDirty(int startRow, int endRow);
    void markAllDirty();
    void flushFrame();
    void updateScrollBar();
    void resetBlink();
    void setScrollOffset(int lines);

    // The absolute line shown on a view row: totalPushed lines went above the screen, and
    // scrollOffset moves the view back by that many. With 1000 pushed, an offset of 10 and row 3,
    // the line is 993.
    [[nodiscard]] qint64 displayRowLine(int row) const noexcept {
        return screen.totalPushed() - scrollOffset + row;
    }
    [[nodiscard]] QPoint cellAt(QPoint point) const;
    [[nodiscard]] TerminalPosition positionAt(QPoint point) const;
    [[nodiscard]] QString selectedText() const;
    // Shift lets the user select text even while the program takes the mouse.
    [[nodiscard]] bool reportsMouse(Qt::KeyboardModifiers modifiers) const noexcept {
        return screen.mouseMode() != VTERM_PROP_MOUSE_NONE && !(modifiers & Qt::ShiftModifier);
    }
    void mouseReport(QMouseEvent* event, bool pressed);
    // Extends the selection to point; past the top or bottom edge it scrolls through the
    // scrollback, and keeps scrolling on a timer while the pointer stays there.
    void dragTo(QPoint point);
    // The OSC 8 link at position, or else a URL written there as text.
    [[nodiscard]] std::optional<FoundLink> linkAt(TerminalPosition position) const;
    // Hands the link to the delegate's openLink; a position with no link does nothing.
    void openLinkAt(TerminalPosition position);
    // Underlines the link under the pointer and shows its target in the tool tip; none clears.
    void hover(std::optional<FoundLink> link);
    // Looks again at what is under the pointer, after its cells may have changed.
    void refreshHover();
    // The inclusive columns of the hovered link on line, for underlining, or nothing when the link
    // does not touch it.
    [[nodiscard]] std::optional<std::pair<int, int>> hoveredColumns(qint64 line) const;

    // Sends the next piece of a paste once the child took the previous one.
    void sendPastePiece();
    // Drops what is left of a paste, closing its bracket; true when there was any.
    bool dropPaste();

    // Whether a column of line is in a match other than the current one; empty when the line
    // holds none.
    [[nodiscard]] std::function<bool(int)> matchedOn(qint64 line) const;
    // Searches again, and makes the match picked from the fresh list the current one.
    void search(const std::function<int(const std::vector<TerminalFind::Match>&)>& pick);
    void showMatch();
    void placeFindBar();

    // What the screen reports.
    void rowsChanged(int startRow, int endRow) override;
    // Rows shifted within the screen: the same repaint as for changed rows, and the selection is
    // kept.
    void rowsMoved(int startRow, int endRow) override { markDirty(startRow, endRow); }
    void everythingChanged() override { markAllDirty(); }
    void cursorMoved(int oldRow, int newRow) override;
    void cursorBlinkChanged() override { resetBlink(); }
    void altScreenChanged() override;
    void linePushed() override;
    void linePopped() override;
    void savedLinesErased() override;
    void titleChanged(const QString& title) override;
    void directoryChanged(const QString& directory) override;
    void clipboardCopy(const QByteArray& content) override;
    void bell() override;
    // Bytes the screen generates itself, such as mouse reports, go to the child like typed input.
    void output(QByteArrayView bytes) override { send(bytes); }
};

// Only the screen is built from the member list; here the timers get their intervals and every row
// starts dirty for the first frame.
TerminalView::Private::Private(TerminalView* view) : q(view) {
    dirtyRows.assign(static_cast<size_t>(screen.rows()), true);
    // With QTimer's default interval of 0 it fires on the next pass of the event loop, so all
    // marks made before then make one frame.
    frameTimer.setSingleShot(true);
    blinkTimer.setInterval(blinkInterval);
    dragScrollTimer.setInterval(dragScrollInterval);
    // One millisecond: sendPastePiece polls the pty's queue at this rate until the paste has gone
    // out.
    pasteTimer.setInterval(1);
    textBlinkTimer.setInterval(blinkInterval);
}

// Calling straight through outside feeding keeps delegate calls in the order the screen reported
// them, with any queued ones already dispatched by then.
void TerminalView::Private::request(std::function<void(TerminalDelegate&, TerminalView&)> call) {
    if (feeding) {
        requests.push_back(std::move(call));
    } else {
        call(currentDelegate(), *q);
    }
}

// Runs the queued requests in order; stops early if a call destroyed the view, and then the rest
// are dropped.
void TerminalView::Private::dispatchRequests() {
    if (requests.empty()) {
        return;
    }
    // The queue is moved out first, so a request that triggers more reports adds them to a fresh
    // vector instead of the one being walked.
    auto pending = std::move(requests);
    requests.clear();
    // A request may delete the view, which also deletes this Private; the guard is checked before
    // touching it again.
    const QPointer<TerminalView> guard(q);
    for (auto& call : pending) {
        call(currentDelegate(), *q);
        if (!guard) {
            return;
        }
    }
}

// Every byte for the child from keys, pastes, mouse and the screen passes here to the delegate.
void TerminalView::Private::send(QByteArrayView data) {
    if (!data.isEmpty()) {
        currentDelegate().send(*q, data);
    }
}

// Screen reports --------------------------------------------------------------------------------

void TerminalView::Private::rowsChanged(int startRow, int endRow) {
    // The changed rows always repaint, whether or not they touch the selection.
    markDirty(startRow, endRow);
    // The program rewrote cells under the selection: what was selected is no longer there.
    if (selection.isActive()) {
        const auto [start, end] = selection.ordered();
        if (start.line < screen.totalPushed() + endRow &&
            end.line >= screen.totalPushed() + startRow) {
            selection.clear();
            // The whole view, not just the changed rows, because the dropped highlight may cover
            // rows that did not change.
            markAllDirty();
        }
    }
}

// Both rows repaint, so the cursor disappears from the old one and shows on the new one; when they
// are equal the row is simply marked twice.
void TerminalView::Private::cursorMoved(int oldRow, int newRow) {
    markDirty(oldRow, oldRow + 1);
    markDirty(newRow, newRow + 1);
}

// The other buffer has different text: its links, scroll position and selection do not apply to
// it.
void TerminalView::Private::altScreenChanged() {
    hover(std::nullopt);
    scrollOffset = 0;
    selection.clear();
    markAllDirty();
}

// Each pushed line raises totalPushed by one; raising scrollOffset by one too leaves
// displayRowLine, and so the text on view, unchanged. At the scrollback's size it stops, and then
// the view drifts as old lines are dropped.
void TerminalView::Private::linePushed() {
    if (scrollOffset > 0) {
        // Keep what the user scrolled back to in place while output continues.
        scrollOffset = std::min(scrollOffset + 1, screen.scrollback().size());
    }
}

// A line came back from the scrollback onto the screen, so the offset may now be more than the
// scrollback holds.
void TerminalView::Private::linePopped() {
    scrollOffset = std::min(scrollOffset, screen.scrollback().size());
}

// Every saved line is gone: the view returns to the live screen.
void TerminalView::Private::savedLinesErased() {
    hover(std::nullopt);
    scrollOffset = 0;
    // Only a selection that starts in the erased lines is dropped; one wholly on the screen stays.
    if (selection.isActive() && selection.ordered().first.line < screen.firstKeptLine()) {
        selection.clear();
    }
    markAllDirty();
}

// The title is copied into the closure, so a queued request still has it after the screen moved
// on.
void TerminalView::Private::titleChanged(const QString& title) {
    request([title](TerminalDelegate& delegate, TerminalView& view) {
        delegate.titleChanged(view, title);
    });
}

void TerminalView::Private::directoryChanged(const QString& directory) {
    request([directory](TerminalDelegate& delegate, TerminalView& view) {
        delegate.directoryChanged(view, directory);
    });
}

void TerminalView::Private::clipboardCopy(const QByteArray& content) {
    request([content](TerminalDelegate& delegate, TerminalView& view) {
        delegate.clipboardCopy(view, content);
    });
}

// Rate-limits bells, draws attention to an inactive window, then tells the delegate.
void TerminalView::Private::bell() {
    // A program that rings on every key of a held-down arrow would otherwise beep on and on.
    if (lastBell.isValid() && lastBell.elapsed() < bellInterval) {
        return;
    }
    lastBell.start();
    // The window is only alerted while it is in the background.
    if (QWidget* window = q->window(); !window->isActiveWindow()) {
        QApplication::alert(window);
    }
    request([](TerminalDelegate& delegate, TerminalView& view) { delegate.bell(view); });
}

// Painting --------------------------------------------------------------------------------------

void TerminalView::Private::applyColours(const QColor& background, const QColor& foreground) {
    // The renderer and the screen both take the new colours; the screen's palette comes from the
    // scheme that schemeFor picks for the background.
    renderer.setColours(background, foreground);
    screen.setColours(background, foreground, TerminalColours::schemeFor(background));
    markAllDirty();
}

// Follows the window palette through a colour scheme chosen by the window's background colour.
void TerminalView::Private::followPalette() {
    const TerminalColours::Scheme& scheme =
        TerminalColours::schemeFor(q->palette().color(QPalette::Window));
    // Palette changes that lead to the same scheme as now cause no repaint.
    if (scheme.background != renderer.background()) {
        applyColours(scheme.background, scheme.foreground);
    }
}

// 0 returns to the owner's size; otherwise the change is relative, and setZoom clamps it and emits
// zoomChanged.
void TerminalView::Private::zoomBy(int steps) {
    q->setZoom(steps == 0 ? 0 : zoom + steps);
}

// Builds the renderer's font from baseFont plus zoom and asks for a new grid to fit it.
void TerminalView::Private::applyFont() {
    QFont font = baseFont;
    // A font given in pixels is zoomed in pixels, any other in points; a 12 px font at zoom 3
    // becomes 15 px.
    if (baseFont.pixelSize() > 0) {
        font.setPixelSize(std::max(minFontSize, baseFont.pixelSize() + zoom));
    } else {
        font.setPointSizeF(std::max<qreal>(minFontSize, baseFont.pointSizeF() + zoom));
    }
    renderer.setFont(font);
    // While hidden the grid is left alone; resizeEvent works it out once the widget has a size.
    if (q->isVisible()) {
        updateGrid();
    }
    markAllDirty();
}

// Works out how many cells fit in the contents area and asks the delegate to resize; the screen
// changes only when resizeChild is called.
void TerminalView::Private::updateGrid() {
    const QRect area = q->contentsRect();
    // 805 pixels at 10 pixels a cell give 80 columns; never fewer than two, matching resizeChild's
    // floor.
    const int columns = std::max(2, area.width() / renderer.cellWidth());
    const int rows = std::max(1, area.height() / renderer.cellHeight());
    if (columns != screen.columns() || rows != screen.rows()) {
        // The delegate is asked only when the fit differs from the screen.
        currentDelegate().sizeChanged(*q, columns, rows);
    }
}

// Records dirty rows and starts the frame timer once; later marks before it fires join the same
// frame.
void TerminalView::Private::markDirty(int startRow, int endRow) {
    // After a resize the old flags do not match the rows, so every row counts as dirty.
    if (dirtyRows.size() != static_cast<size_t>(screen.rows())) {
        dirtyRows.assign(static_cast<size_t>(screen.rows()), true);
    }
    const int rows = static_cast<int>(dirtyRows.size());
    // Reports may name rows outside the screen; clamping keeps the loop within the vector.
    startRow = std::clamp(startRow, 0, rows);
    endRow = std::clamp(endRow, 0, rows);
    for (int row = startRow; row < endRow; ++row) {
        dirtyRows[static_cast<size_t>(row)] = true;
    }
    // Starting a running single-shot timer again would delay the frame, so only an idle one is
    // started.
    if (!frameTimer.isActive()) {
        frameTimer.start();
    }
}

// Repaints every row at the next frame, without touching the per-row flags.
void TerminalView::Private::markAllDirty() {
    allDirty = true;
    if (!frameTimer.isActive()) {
        frameTimer.start();
    }
}

// Shows the scroll bar only while the view is scrolled back, laid over the right edge of the
// contents.
void TerminalView::Private::updateScrollBar() {
    const bool scrolledBack = scrollOffset > 0;
    if (scrolledBack) {
        // Blocked so that setting the value does not come back through valueChanged into
        // setScrollOffset.
        const QSignalBlocker blocker(scrollBar);
        const int size = screen.scrollback().size();
        scrollBar->setRange(0, size);
        scrollBar->setPageStep(screen.rows());
        // The bottom is the scrollback's size: with 500 saved lines and an offset of 20 the handle
        // sits at 480.
        scrollBar->setValue(size - scrollOffset);
        const QRect area = q->contentsRect();
        const int width = scrollBar->sizeHint().width();
        // The bar takes its preferred width at the right edge of the contents, full height.
        scrollBar->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    }
    // Hidden at offset 0, so it never covers the live screen.
    scrollBar->setVisible(scrolledBack);
}

// Runs once per frame from the frame timer: places the scroll bar, then repaints either everything
// or just the strips of the dirty rows.
void TerminalView::Private::flushFrame() {
    updateScrollBar();
    const int rowCount = screen.rows();
    // When scrolled back, the screen's row numbers do not match view rows, so the partial path is
    // used only at offset 0.
    if (allDirty || scrollOffset != 0 || dirtyRows.size() != static_cast<size_t>(rowCount)) {
        q->update();
        dirtyRows.assign(static_cast<size_t>(rowCount), false);
    } else {
        // Each dirty row becomes one full-width strip one cell high, joined into a region for a
        // single update.
        const QRect area = q->contentsRect();
        const int height = renderer.cellHeight();
        QRegion region;
        for (int row = 0; row < rowCount; ++row) {
            if (dirtyRows[static_cast<size_t>(row)]) {
                region += QRect(area.left(), area.top() + row * height, area.width(), height);
            }
        }
        if (!region.isEmpty()) {
            q->update(region);
        }
    }
    allDirty = false;
    // All flags are cleared for the next frame, on either path.
    std::fill(dirtyRows.begin(), dirtyRows.end(), false);
}

// Shows the cursor at once and restarts its blinking from that point.
void TerminalView::Private::resetBlink() {
    blinkPhase = true;
    // The cursor blinks only with focus; without it the timer stops and the cursor stays as last
    // drawn.
    if (q->hasFocus() && screen.cursorBlink()) {
        blinkTimer.start();
    } else {
        blinkTimer.stop();
    }
    markDirty(screen.cursor().row, screen.cursor().row + 1);
}

// Scrolls the view, keeping the offset between 0 and the scrollback's size.
void TerminalView::Private::setScrollOffset(int lines) {
    // The alternate screen has no scrollback, so there the offset is always 0.
    const int clamped = screen.altScreen() ? 0 : std::clamp(lines, 0, screen.scrollback().size());
    if (clamped != scrollOffset) {
        scrollOffset = clamped;
        // Other text is under the pointer now; the next move finds what it is.
        hover(std::nullopt);
        markAllDirty();
    }
}

// Pointer ---------------------------------------------------------------------------------------

QPoint TerminalView::Private::cellAt(QPoint point) const {
    const QRect area = q->contentsRect();
    // The clamp keeps a pointer left of or above the contents on column or row 0, which dragTo
    // relies on past the edges.
    const int column =
        std::clamp((point.x() - area.left()) / renderer.cellWidth(), 0, screen.columns() - 1);
    const int row =
        std::clamp((point.y() - area.top()) / renderer.cellHeight(), 0, screen.rows() - 1);
    return {column, row};
}

// The cellAt point as an absolute line and column, so it stays with the text as the view scrolls.
TerminalPosition TerminalView::Private::positionAt(QPoint point) const {
    const QPoint cell = cellAt(point);
    return {displayRowLine(cell.y()), cell.x()};
}

// The selection's text, read from copies of the cells, so the screen itself is never changed.
QString TerminalView::Private::selectedText() const {
    // Concealed text is often a secret: it is copied as blanks, as it is shown.
    const auto shownCells = [this](qint64 line) {
        std::vector<TerminalCell> cells = screen.lineCells(line);
        for (TerminalCell& cell : cells) {
            if (cell.style.flags & TerminalScrollback::concealed && !cell.text.isEmpty()) {
                cell.text = u" "_s;
            }
        }
        return cells;
    };
    // Wrapped lines join without a newline, as TerminalSelection::text does for them.
    return selection.text(
        shownCells, [this](qint64 line) { return screen.lineWrapped(line); }, screen.columns());
}

// Scrolls one line when the point is above or below the contents, then moves the selection's
// extent to the cell there.
void TerminalView::Private::dragTo(QPoint point) {
    dragPoint = point;
    const QRect area = q->contentsRect();
    // Above the top scrolls back into the scrollback; below the bottom scrolls toward the live
    // screen.
    if (point.y() < area.top()) {
        setScrollOffset(scrollOffset + 1);
    } else if (point.y() > area.bottom()) {
        setScrollOffset(scrollOffset - 1);
    }
    if (point.y() < area.top() || point.y() > area.bottom()) {
        if (!dragScrollTimer.isActive()) {
            dragScrollTimer.start();
        }
    } else {
        dragScrollTimer.stop();
    }
    const TerminalPosition position = positionAt(point);
    selection.extendTo(position, screen.columns());
    // A drag that never leaves the press's cell keeps pressMoved false, so the release still
    // counts as a click.
    if (position != selection.anchor()) {
        pressMoved = true;
    }
    // The whole view repaints, as the highlight may have grown or shrunk over many rows.
    markAllDirty();
}

// Reports a press or release to the program at the pointer's cell.
void TerminalView::Private::mouseReport(QMouseEvent* event, bool pressed) {
    const int button = TerminalInputEncoder::mouseButton(event->button());
    if (button == 0) {
        return;
    }
    const QPoint cell = cellAt(event->position().toPoint());
    const VTermModifier mod = TerminalInputEncoder::modifiers(event->modifiers());
    // The move goes first, so the button is reported at the cell under the pointer, not where the
    // last report left it.
    screen.mouseMove(cell.y(), cell.x(), mod);
    screen.mouseButton(button, pressed, mod);
}

// Finds the OSC 8 link at position, or a URL written in the line's text that covers the column.
// Cells are joined into a string with columnOf mapping each UTF-16 unit back to its column, then
// the URL's first and last units are mapped back to columns.
std::optional<TerminalView::Private::FoundLink>
TerminalView::Private::linkAt(TerminalPosition position) const {
    // An OSC 8 link wins over any URL written in the text.
    if (const TerminalScreen::Link* link = screen.linkAt(position)) {
        return FoundLink{link->start, link->end, link->uri, link->params};
    }
    // The line as text, with the column each of its units comes from.
    QString text;
    std::vector<int> columnOf;
    qsizetype index = -1;
    const std::vector<TerminalCell> cells = screen.lineCells(position.line);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
        // A continuation column points at the last unit of the wide character before it. For cells
        // "a", "b", a wide character with its continuation, and "c", the text is four units,
        // columnOf is 0, 1, 2, 4, and column 3 gives index 2.
        if (column == position.column) {
            index = cells[static_cast<size_t>(column)].continuation ? text.size() - 1 : text.size();
        }
        if (!cells[static_cast<size_t>(column)].continuation) {
            const QString& cellText = cells[static_cast<size_t>(column)].text;
            text += cellText.isEmpty() ? u" "_s : cellText;
            // resize only adds entries, so a cell text of two units, such as a surrogate pair,
            // maps both of them to the same column.
            columnOf.resize(static_cast<size_t>(text.size()), column);
        }
    }
    // index stays -1 when position.column is past the line's cells.
    const std::optional<QString> url = TerminalLinks::urlAt(text, index);
    if (!url) {
        return std::nullopt;
    }
    // The URL covers index, so it starts at the last place it does at or before index.
    const qsizetype start = text.lastIndexOf(*url, index);
    if (start < 0) {
        return std::nullopt;
    }
    // The URL's last unit; its column plus one makes end exclusive, as FoundLink requires.
    const qsizetype last = start + url->size() - 1;
    return FoundLink{{position.line, columnOf[static_cast<size_t>(start)]},
                     {position.line, columnOf[static_cast<size_t>(last)] + 1},
                     *url,
                     QString()};
}

// Used on a Ctrl+click release.
void TerminalView::Private::openLinkAt(TerminalPosition position) {
    if (const std::optional<FoundLink> link = linkAt(position)) {
        currentDelegate().openLink(*q, link->target, link->params);
    }
}

// Changes the hover, tool tip and pointer shape only when the link differs, so moving within one
// link repaints nothing.
void TerminalView::Private::hover(std::optional<FoundLink> link) {
    if (link == hovered) {
        return;
    }
    hovered = std::move(link);
    q->setToolTip(hovered ? hovered->target : QString());
    // The I-beam is the view's resting cursor, as the constructor sets it.
    q->setCursor(hovered ? Qt::PointingHandCursor : Qt::IBeamCursor);
    markAllDirty();
}

// Only an existing hover is checked again, so output under a pointer that rests on plain text
// costs no search.
void TerminalView::Private::refreshHover() {
    if (hovered) {
        hover(linkAt(hoveredAt));
    }
}

std::optional<std::pair<int, int>> TerminalView::Private::hoveredColumns(qint64 line) const {
    // An end at column 0 means the link stopped at the end of the line before, so nothing is
    // underlined on the end line.
    if (!hovered || line < hovered->start.line || line > hovered->end.line ||
        (line == hovered->end.line && hovered->end.column == 0)) {
        return std::nullopt;
    }
    return std::pair{line == hovered->start.line ? hovered->start.column : 0,
                     line == hovered->end.line ? hovered->end.column - 1 : screen.columns() - 1};
}

// Pasting ---------------------------------------------------------------------------------------

void TerminalView::Private::sendPastePiece() {
    // The check makes pieces go one at a time: a 10,000-unit paste goes as 4096, 4096 and 1808
    // units, each after the one before was taken.
    if (pty.queuedBytes() > 0) {
        return; // the child has not taken the previous piece yet
    }
    // end is exclusive, in UTF-16 units.
    qsizetype end = std::min(pasteSent + pasteChunk, pasteText.size());
    // Never between a CR and its LF, nor within a character.
    if (end < pasteText.size() && (pasteText[end - 1].isHighSurrogate() ||
                                   (pasteText[end - 1] == u'\r' && pasteText[end] == u'\n'))) {
        // Taking one more unit keeps a surrogate pair, or a CR with the LF after it, in the same
        // piece.
        ++end;
    }
    const QByteArray piece =
        TerminalInputEncoder::pasteBytes(QStringView(pasteText).sliced(pasteSent, end - pasteSent));
    pasteSent = end;
    // State is reset before the last send, so isPasting is already false when the last piece and
    // the closing marker go out.
    const bool done = pasteSent == pasteText.size();
    if (done) {
        pasteTimer.stop();
        pasteText.clear();
        pasteSent = 0;
    }
    send(piece);
    if (done) {
        // exchange empties pendingPasteEnd, so the closing marker can go out only once.
        send(std::exchange(pendingPasteEnd, QByteArray()));
    }
}

// Stops a paste midway; the closing marker still goes out, so a program in bracketed mode sees the
// paste end.
bool TerminalView::Private::dropPaste() {
    if (pasteText.isEmpty()) {
        return false;
    }
    pasteText.clear();
    pasteSent = 0;
    pasteTimer.stop();
    // Empty for an unbracketed paste, and send then writes nothing.
    send(std::exchange(pendingPasteEnd, QByteArray()));
    return true;
}

// Finding ---------------------------------------------------------------------------------------

void TerminalView::Private::search(
    const std::function<int(const std::vector<TerminalFind::Match>&)>& pick) {
    // Searches the screen from scratch each time, so matches follow new output.
    matches = TerminalFind::find(screen, findText, findCase);
    // pick is called only with a non-empty list, so it may always return an index into it.
    currentMatch = matches.empty() ? -1 : pick(matches);
    showMatch();
}

// Builds, per line, a test for columns inside the matches other than the current one, which
// already shows as the selection.
std::function<bool(int)> TerminalView::Private::matchedOn(qint64 line) const {
    // Matches are in order and never overlap: those that end on or after line, up to the first
    // that starts below it.
    const auto from = std::lower_bound(
        matches.begin(), matches.end(), line,
        [](const TerminalFind::Match& match, qint64 at) { return match.last.line < at; });
    // Inclusive column spans of the matches that touch this line.
    std::vector<std::pair<int, int>> spans;
    for (auto it = from; it != matches.end() && it->first.line <= line; ++it) {
        // The current match is left out; the selection draws it.
        if (it - matches.begin() != currentMatch) {
            spans.emplace_back(it->first.line < line ? 0 : it->first.column,
                               it->last.line > line ? screen.columns() : it->last.column);
        }
    }
    if (spans.empty()) {
        return {};
    }
    // The closure owns its spans, so it can be called after this call returns, as paintEvent does.
    return [spans = std::move(spans)](int column) {
        return std::any_of(spans.begin(), spans.end(), [column](const auto& span) {
            return column >= span.first && column <= span.second;
        });
    };
}

// Selects the current match and scrolls it into view, or clears the selection when there is no
// match.
void TerminalView::Private::showMatch() {
    if (currentMatch >= 0) {
        const TerminalFind::Match& match = matches[static_cast<size_t>(currentMatch)];
        // The current match is shown as a cell-mode selection from its first to its last position.
        selection.selectRange(match.first, match.last);
        // A match already within the view leaves the scroll position alone.
        if (match.first.line < displayRowLine(0) ||
            match.last.line > displayRowLine(screen.rows() - 1)) {
            // Into the middle of the view, as far as the scrollback goes.
            setScrollOffset(
                static_cast<int>(screen.totalPushed() + screen.rows() / 2 - match.first.line));
        }
    } else if (selection.isActive()) {
        selection.clear();
    }
    markAllDirty();
    if (findBar) {
        // The count shown is 1-based, so 0 means no current match.
        findBar->setMatches(currentMatch + 1, static_cast<int>(matches.size()));
    }
}

// Puts the find bar at the top right of the contents, no wider than the contents.
void TerminalView::Private::placeFindBar() {
    if (!findBar || !findBar->isVisible()) {
        return;
    }
    const QRect area = q->contentsRect();
    const QSize size = findBar->sizeHint();
    const int width = std::min(size.width(), area.width());
    // The scroll bar's width is kept clear even while the bar is hidden, so the find bar does not
    // move when it appears.
    findBar->setGeometry(area.right() + 1 - width - scrollBar->sizeHint().width(), area.top(),
                         width, size.height());
}

// TerminalView ----------------------------------------------------------------------------------

TerminalView::TerminalView(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    // paintEvent fills every pixel it is asked for, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Moves arrive without a button held, which the link hover needs.
    setMouseTracking(true);
    // One frame per burst of dirty marks.
    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->flushFrame(); });
    connect(&d->pasteTimer, &QTimer::timeout, this, [this] { d->sendPastePiece(); });
    connect(&d->textBlinkTimer, &QTimer::timeout, this, [this] {
        // Stops once a whole painted phase showed no blinking text; a paint starts it again.
        d->textHidden = !d->textHidden;
        if (!d->textHidden) {
            d->textBlinkTimer.stop();
        }
        // The whole view repaints, since blinking text may be on any row.
        update();
    });
    // Only the cursor's row repaints on each blink.
    connect(&d->blinkTimer, &QTimer::timeout, this, [this] {
        d->blinkPhase = !d->blinkPhase;
        d->markDirty(d->screen.cursor().row, d->screen.cursor().row + 1);
    });
    // This marks everything dirty; the frame runs from the event loop after the constructor, by
    // which time the scroll bar below exists for flushFrame.
    d->followPalette();
    d->scrollBar = new QScrollBar(Qt::Vertical, this);
    d->scrollBar->setCursor(Qt::ArrowCursor);
    d->scrollBar->hide();
    // The inverse of updateScrollBar's mapping: a value at the maximum means offset 0.
    connect(d->scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { d->setScrollOffset(d->screen.scrollback().size() - value); });
    connect(&d->dragScrollTimer, &QTimer::timeout, this, [this] {
        if (d->selecting) {
            d->dragTo(d->dragPoint);
        } else {
            d->dragScrollTimer.stop();
        }
    });
    connect(&d->pty, &PtyProcess::received, this,
            [this](QByteArrayView chunk) { dataReceived(chunk); });
    // processTerminated may destroy the view, so processExited is emitted only if it survived.
    connect(&d->pty, &PtyProcess::finished, this, [this](std::optional<int> waitStatus) {
        const QPointer<TerminalView> guard(this);
        processTerminated(waitStatus);
        if (guard) {
            Q_EMIT processExited(waitStatus);
        }
    });
}

TerminalView::~TerminalView() = default;

// The child -------------------------------------------------------------------------------------

bool TerminalView::startProcess(const QString& executable, const QStringList& arguments,
                                const QStringList& environment,
                                const std::optional<QString>& executableName,
                                const std::optional<QString>& workingDirectory) {
    const int columns = d->screen.columns();
    const int rows = d->screen.rows();
    // The pty gets the grid size in cells and in pixels.
    const PtyProcess::WindowSize size{columns, rows, columns * d->renderer.cellWidth(),
                                      rows * d->renderer.cellHeight()};
    // Programs that read COLORFGBG (vim, mc) pick their dark or light look by it.
    QStringList childEnvironment = environment;
    // A COLORFGBG the caller set is kept; otherwise one is added from the current background.
    if (std::none_of(environment.begin(), environment.end(),
                     [](const QString& entry) { return entry.startsWith(u"COLORFGBG="_s); })) {
        childEnvironment.append(u"COLORFGBG="_s + QString::fromLatin1(TerminalColours::colourFgBg(
                                                      d->renderer.background())));
    }
    if (!d->pty.start(executable, arguments, childEnvironment, executableName, workingDirectory,
                      size)) {
        return false;
    }
    // The screen starts reading input fresh for the new child.
    d->screen.resetInput();
    return true;
}

bool TerminalView::isRunning() const noexcept {
    return d->pty.isRunning();
}

pid_t TerminalView::processId() const noexcept {
    return d->pty.processId();
}

// Goes to the pty directly, without the delegate's send.
void TerminalView::writeToChild(QByteArrayView data) {
    d->pty.write(data);
}

void TerminalView::resizeChild(int columns, int rows) {
    // At least two columns, as the grid itself never has fewer: libvterm 0.1.4 dereferences a
    // null pointer on some input to a one-column screen.
    columns = std::clamp(columns, 2, 4096);
    rows = std::clamp(rows, 1, 4096);
    // An unchanged size only sends the window size again.
    if (columns != d->screen.columns() || rows != d->screen.rows()) {
        // Reports made during the resize are queued and run by the dispatchRequests call at the
        // end.
        d->feeding = true;
        d->screen.resize(rows, columns);
        d->feeding = false;
        d->dirtyRows.assign(static_cast<size_t>(rows), true);
        d->scrollOffset = std::min(d->scrollOffset, d->screen.scrollback().size());
        d->markAllDirty();
    }
    // Sent even when the grid did not change, with the pixel size from the current cell size.
    d->pty.setWindowSize(
        {columns, rows, columns * d->renderer.cellWidth(), rows * d->renderer.cellHeight()});
    // Runs requests queued during the resize; a request may destroy the view, so nothing follows
    // this call.
    d->dispatchRequests();
}

// Not owned; null returns to the defaults.
void TerminalView::setDelegate(TerminalDelegate* delegate) noexcept {
    d->delegate = delegate;
}

// Feeds output to the screen with delegate calls held back, then checks the hover and runs the
// held calls.
void TerminalView::dataReceived(QByteArrayView chunk) {
    d->feeding = true;
    d->screen.feed(chunk);
    d->feeding = false;
    // The hover is checked after the feed, so a link under the pointer that output replaced stops
    // showing.
    d->refreshHover();
    d->dispatchRequests();
}

// Repaints so the view shows the final state.
void TerminalView::processTerminated(std::optional<int>) {
    d->markAllDirty();
}

// The screen as text ----------------------------------------------------------------------------

int TerminalView::columns() const noexcept {
    return d->screen.columns();
}

int TerminalView::rows() const noexcept {
    return d->screen.rows();
}

// Row counts from the top of the view, so the text follows scrollOffset.
QString TerminalView::lineText(int row) const {
    if (row < 0 || row >= d->screen.rows()) {
        return {};
    }
    return trimmedText(d->screen.lineCells(d->displayRowLine(row)));
}

int TerminalView::scrollbackLines() const noexcept {
    return d->screen.scrollback().size();
}

// The cell at a view row and column as public data, with colours resolved against the renderer's
// current foreground and background.
TerminalView::Cell TerminalView::cellAt(int row, int column) const {
    if (row < 0 || row >= d->screen.rows() || column < 0 || column >= d->screen.columns()) {
        return {};
    }
    const std::vector<TerminalCell> cells = d->screen.lineCells(d->displayRowLine(row));
    // Each line holds at least the screen's column count of cells; the bounds check above relies
    // on that.
    const TerminalCell& data = cells[static_cast<size_t>(column)];
    Cell cell;
    cell.text = data.text;
    // Default colours in the style resolve to the renderer's own colours.
    cell.foreground = TerminalColours::toColour(data.style.foreground, d->renderer.foreground());
    cell.background = TerminalColours::toColour(data.style.background, d->renderer.background());
    cell.bold = data.style.flags & TerminalScrollback::bold;
    cell.italic = data.style.flags & TerminalScrollback::italic;
    cell.underline = data.style.flags & TerminalScrollback::underline;
    cell.reverse = data.style.flags & TerminalScrollback::reverse;
    cell.width = data.width;
    return cell;
}

bool TerminalView::altScreen() const noexcept {
    return d->screen.altScreen();
}

void TerminalView::setColours(QColor background, QColor foreground) {
    // Once set, palette changes no longer replace these colours.
    d->explicitColours = true;
    d->applyColours(background, foreground);
}

void TerminalView::setTerminalFont(const QFont& font) {
    d->baseFont = font;
    d->applyFont();
}

QFont TerminalView::terminalFont() const {
    return d->renderer.font();
}

int TerminalView::zoom() const noexcept {
    return d->zoom;
}

// Values outside minZoom and maxZoom are clamped; no change emits nothing.
void TerminalView::setZoom(int steps) {
    steps = std::clamp(steps, minZoom, maxZoom);
    if (steps == d->zoom) {
        return;
    }
    d->zoom = steps;
    d->applyFont();
    Q_EMIT zoomChanged(steps);
}

// Only OSC 8 links count here, not URLs written as text; row is a view row.
QString TerminalView::linkAt(int row, int column) const {
    const TerminalScreen::Link* link =
        d->screen.linkAt(TerminalPosition{d->displayRowLine(row), column});
    return link ? link->uri : QString();
}

// Index 0 is the oldest line still kept.
QString TerminalView::scrollbackLineText(int index) const {
    if (index < 0 || index >= d->screen.scrollback().size()) {
        return {};
    }
    // firstKeptLine is the absolute line of the oldest saved line.
    return trimmedText(d->screen.lineCells(d->screen.firstKeptLine() + index));
}

int TerminalView::scrollOffset() const noexcept {
    return d->scrollOffset;
}

void TerminalView::setScrollOffset(int lines) {
    d->setScrollOffset(lines);
}

QString TerminalView::selectedText() const {
    return d->selectedText();
}

// Selects from the first column of the oldest kept line to the last column of the screen's bottom
// row.
void TerminalView::selectAll() {
    const qint64 last = d->screen.totalPushed() + d->screen.rows() - 1;
    d->selection.selectRange({d->screen.firstKeptLine(), 0}, {last, d->screen.columns() - 1});
    d->markAllDirty();
}

int TerminalView::find(const QString& text, Qt::CaseSensitivity sensitivity) {
    d->findText = text;
    d->findCase = sensitivity;
    // One past the last column of the view's bottom row, so a match starting anywhere on that row
    // counts as in view.
    const TerminalPosition bottom{d->displayRowLine(d->screen.rows() - 1), d->screen.columns()};
    d->search([bottom](const std::vector<TerminalFind::Match>& found) {
        // The last match that starts in or above the view, else the first below it.
        const auto after = std::find_if(found.begin(), found.end(), [bottom](const auto& match) {
            return bottom < match.first;
        });
        return after == found.begin() ? 0 : static_cast<int>(after - found.begin()) - 1;
    });
    return static_cast<int>(d->matches.size());
}

// Moves to the match before the current one, wrapping round to the last.
void TerminalView::findPrevious() {
    if (d->findText.isEmpty()) {
        return;
    }
    // The current match's start, taken before search replaces the list.
    const std::optional<TerminalPosition> from =
        d->currentMatch >= 0 ? std::optional(d->matches[static_cast<size_t>(d->currentMatch)].first)
                             : std::nullopt;
    d->search([from](const std::vector<TerminalFind::Match>& found) {
        if (!from) {
            return static_cast<int>(found.size()) - 1;
        }
        // The first match not starting before from; the one before it is the previous match.
        const auto after = std::find_if(found.begin(), found.end(), [from](const auto& match) {
            return !(match.first < *from);
        });
        // When from is at or before every match, the search wraps to the last one.
        return after == found.begin() ? static_cast<int>(found.size()) - 1
                                      : static_cast<int>(after - found.begin()) - 1;
    });
}

// Moves to the match after the current one, wrapping round to the first.
void TerminalView::findNext() {
    if (d->findText.isEmpty()) {
        return;
    }
    const std::optional<TerminalPosition> from =
        d->currentMatch >= 0 ? std::optional(d->matches[static_cast<size_t>(d->currentMatch)].first)
                             : std::nullopt;
    d->search([from](const std::vector<TerminalFind::Match>& found) {
        if (!from) {
            return 0;
        }
        // The first match that starts after from.
        const auto after = std::find_if(found.begin(), found.end(),
                                        [from](const auto& match) { return *from < match.first; });
        // Past the last match the search wraps to the first.
        return after == found.end() ? 0 : static_cast<int>(after - found.begin());
    });
}

void TerminalView::showFindBar() {
    // Built on first use; its connections are made only then, so they never double up.
    if (!d->findBar) {
        d->findBar = new TerminalFindBar(this);
        connect(d->findBar, &TerminalFindBar::searchChanged, this,
                [this] { find(d->findBar->text(), d->findBar->caseSensitivity()); });
        connect(d->findBar, &TerminalFindBar::previousRequested, this, &TerminalView::findPrevious);
        connect(d->findBar, &TerminalFindBar::nextRequested, this, &TerminalView::findNext);
        // Closing drops the match highlights; the current match stays selected.
        connect(d->findBar, &TerminalFindBar::closeRequested, this, [this] {
            d->findBar->hide();
            // With no current match, a later findNext starts again from the first.
            d->matches.clear();
            d->currentMatch = -1;
            setFocus(Qt::OtherFocusReason);
        });
    }
    d->findBar->open();
    d->placeFindBar();
}

// The screen reports savedLinesErased, which resets the offset and repaints.
void TerminalView::clearScrollback() {
    d->screen.eraseSavedLines();
}

// An empty selection leaves the clipboard as it was.
void TerminalView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TerminalView::paste(const QString& text) {
    // Nothing happens when the pty is not open or the text is empty.
    if (text.isEmpty() || !d->pty.isOpen()) {
        return;
    }
    const bool bracketed = d->screen.bracketedPaste();
    // A program in bracketed mode gets the text marked as a paste, so only an unbracketed paste is
    // confirmed.
    if (!bracketed) {
        // Each line break runs the line before it, so several lines are asked about first.
        const int lines = TerminalInputEncoder::pastedLines(text);
        if (lines > 1 && !d->currentDelegate().confirmPaste(*this, text, lines)) {
            return;
        }
    }
    // What is left of an earlier paste goes first, whole.
    if (!d->pasteText.isEmpty()) {
        // The rest of an unfinished paste is sent at once and unchunked, followed by its closing
        // marker.
        d->send(TerminalInputEncoder::pasteBytes(QStringView(d->pasteText).sliced(d->pasteSent)));
        d->send(std::exchange(d->pendingPasteEnd, QByteArray()));
        d->pasteText.clear();
        d->pasteSent = 0;
    }
    // Pasting returns the view to the live screen.
    d->setScrollOffset(0);
    // The start marker goes out before the first piece; the end waits until the last.
    if (bracketed) {
        d->send(pasteStart);
        d->pendingPasteEnd = pasteEnd;
    }
    d->pasteText = text;
    d->pasteSent = 0;
    // The first piece goes out at once if the pty has nothing queued; a paste of at most 4096
    // units finishes here.
    d->sendPastePiece();
    // The timer runs only when pieces are left.
    if (!d->pasteText.isEmpty()) {
        d->pasteTimer.start();
    }
}

bool TerminalView::isPasting() const noexcept {
    return !d->pasteText.isEmpty();
}

// Room for an 80 by 24 grid at the current cell size, plus the margins.
QSize TerminalView::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {80 * d->renderer.cellWidth() + margins.left() + margins.right(),
            24 * d->renderer.cellHeight() + margins.top() + margins.bottom()};
}

// Events ----------------------------------------------------------------------------------------

void TerminalView::paintEvent(QPaintEvent* event) {
    // Paints only the rows the event's rectangle touches, each from its absolute line.
    QPainter painter(this);
    const TerminalScreen& screen = d->screen;
    // The whole rectangle is filled first, including any space below the last row.
    painter.fillRect(event->rect(), d->renderer.base(screen.reverse()));
    const QRect area = contentsRect();
    const int height = d->renderer.cellHeight();
    // With cells 16 pixels high and a rectangle from y 40 to 79 in the contents, rows 2 to 4 are
    // painted.
    const int first = std::max(0, (event->rect().top() - area.top()) / height);
    const int last = std::min(screen.rows() - 1, (event->rect().bottom() - area.top()) / height);
    const VTermPos cursor = screen.cursor();
    bool blinking = false;
    for (int row = first; row <= last; ++row) {
        const qint64 line = d->displayRowLine(row);
        const std::vector<TerminalCell> cells = screen.lineCells(line);
        std::optional<TerminalRenderer::Cursor> rowCursor;
        // The cursor is drawn only on the live screen, never while scrolled back.
        if (d->scrollOffset == 0 && screen.cursorVisible() && cursor.row == row) {
            rowCursor = TerminalRenderer::Cursor{cursor.col, screen.cursorShape(), hasFocus(),
                                                 d->blinkPhase || !screen.cursorBlink()};
        }
        // Evaluated per column by the renderer against the selection's absolute positions.
        const auto selected = [this, line](int column) {
            return d->selection.contains(TerminalPosition{line, column});
        };
        const TerminalRenderer::Row painted{
            .cells = cells,
            .topLeft = QPoint(area.left(), area.top() + row * height),
            .selected = selected,
            .matched = d->matchedOn(line),
            .link = d->hoveredColumns(line),
            .cursor = rowCursor,
            .reverse = screen.reverse(),
            .blinkHidden = d->textHidden,
        };
        // paintRow reports whether the row had blinking text.
        blinking |= d->renderer.paintRow(painter, painted, palette());
    }
    // Blinking text starts its timer here; the timer stops itself after a phase with none.
    if (blinking && !d->textBlinkTimer.isActive()) {
        d->textBlinkTimer.start();
    }
    // Preedit text is drawn over the cursor's cell, clipped at the contents' right edge.
    if (!d->preedit.isEmpty() && d->scrollOffset == 0 && cursor.row >= first &&
        cursor.row <= last) {
        d->renderer.paintPreedit(painter,
                                 QPoint(area.left() + cursor.col * d->renderer.cellWidth(),
                                        area.top() + cursor.row * height),
                                 d->preedit, area.right() + 1);
    }
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new widget size may fit a different grid; updateGrid asks the delegate about it.
    d->updateGrid();
    d->placeFindBar();
    d->markAllDirty();
}

bool TerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Control keys belong to the program in the terminal (Ctrl+C, Ctrl+W, ...), not to
        // window shortcuts; Ctrl+Shift combinations stay available for copy and paste.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored, so number pad keys count as plain keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier || mods == Qt::ControlModifier || mods == Qt::AltModifier) {
            // Accepting the override sends the key to keyPressEvent instead of firing a matching
            // shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = event->key();

    // The view's own shortcuts are checked first; everything after them goes to the program.
    if (ctrl && shift && key == Qt::Key_C) {
        copySelection();
        return;
    }
    // Shift+Insert pastes the clipboard, as Ctrl+Shift+V does.
    if ((ctrl && shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert)) {
        paste(QGuiApplication::clipboard()->text());
        return;
    }
    if (ctrl && !shift && key == Qt::Key_Insert) {
        copySelection();
        return;
    }
    if (ctrl && shift && key == Qt::Key_F) {
        showFindBar();
        return;
    }
    // Zoom: Ctrl+Shift with Plus, Minus or 0, whichever key the layout gives them with Shift.
    if (ctrl && shift) {
        switch (key) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            d->zoomBy(1);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            d->zoomBy(-1);
            return;
        case Qt::Key_0:
        case Qt::Key_ParenRight:
            d->zoomBy(0);
            return;
        default:
            break;
        }
    }
    if (shift && !ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // One line less than a page, so a line stays in view across the jump: 23 lines on a 24-row
        // screen.
        const int page = std::max(1, d->screen.rows() - 1);
        d->setScrollOffset(d->scrollOffset + (key == Qt::Key_PageUp ? page : -page));
        return;
    }
    if (TerminalInputEncoder::isModifierKey(key)) {
        return; // a modifier on its own types nothing and keeps the scrollback where it is
    }

    // Any key that reaches the program returns to the live screen and shows the cursor.
    d->setScrollOffset(0);
    d->resetBlink();
    // Special keys are encoded first, using the program's key modes; control bytes and plain text
    // follow.
    if (const std::optional<QByteArray> bytes =
            TerminalInputEncoder::key(key, mods, d->screen.keyModes())) {
        d->send(*bytes);
        return;
    }
    // Ctrl with a key that has a control byte sends that byte.
    if (ctrl && !shift) {
        if (const std::optional<char> control = TerminalInputEncoder::controlByte(key)) {
            // Ctrl+C during a long paste: the rest of it is dropped, and the interrupt goes now.
            if (*control == '\x03') {
                d->dropPaste();
            }
            QByteArray bytes;
            // Alt prefixes ESC, so Alt+Ctrl+C sends ESC then the control byte.
            if (alt) {
                bytes.append('\x1b');
            }
            bytes.append(*control);
            d->send(bytes);
            return;
        }
    }
    // Anything else sends the key's text, with Alt passed to the encoder.
    d->send(TerminalInputEncoder::text(event->text(), alt));
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
    // The row repaints only when the preedit changed.
    if (event->preeditString() != d->preedit) {
        d->preedit = event->preeditString();
        d->markDirty(d->screen.cursor().row, d->screen.cursor().row + 1);
    }
    if (!event->commitString().isEmpty()) {
        d->setScrollOffset(0);
        // Committed text goes to the child as UTF-8 and returns the view to the live screen.
        d->send(event->commitString().toUtf8());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImCursorRectangle: {
        // The cursor's cell, so a candidate window opens next to where the text goes.
        const VTermPos cursor = d->screen.cursor();
        const QRect area = contentsRect();
        const int width = d->renderer.cellWidth();
        const int height = d->renderer.cellHeight();
        // Scrolled back by N lines, the live cursor row sits N rows further down: row 5 at offset
        // 3 is view row 8.
        return QRect(area.left() + std::max(0, cursor.col) * width,
                     area.top() + (cursor.row + d->scrollOffset) * height, width, height);
    }
    case Qt::ImFont:
        return d->renderer.font();
    case Qt::ImEnabled:
        return true;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    // A click focuses the view even when the program takes the mouse.
    setFocus(Qt::MouseFocusReason);
    // Reported presses leave the selection untouched.
    if (d->reportsMouse(event->modifiers())) {
        d->mouseReport(event, true);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Middle-click pastes the primary selection where the platform has one, else the clipboard.
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        paste(clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                             : clipboard->text());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const TerminalPosition position = d->positionAt(point);
    d->pressMoved = false;
    d->selecting = true;
    // A press within the double-click interval after a double click and within the drag distance
    // of it.
    const bool tripleClick =
        d->lastDoubleClick.isValid() &&
        d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (point - d->lastDoubleClickPos).manhattanLength() < QApplication::startDragDistance();
    // The double-click time is cleared, so a fourth click starts a plain selection.
    if (tripleClick) {
        d->selection.selectLine(position, d->screen.columns());
        d->lastDoubleClick.invalidate();
    } else if (event->modifiers() & Qt::ShiftModifier && d->selection.isActive()) {
        // Shift+click moves the end of an active selection; a plain click starts a new one.
        d->selection.setExtent(position);
    } else {
        d->selection.begin(position);
    }
    d->markAllDirty();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    // Moves report only the cell; buttons go out from the press and release handlers.
    if (d->reportsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position().toPoint());
        d->screen.mouseMove(cell.y(), cell.x(),
                            TerminalInputEncoder::modifiers(event->modifiers()));
        return;
    }
    if (!d->selecting || !(event->buttons() & Qt::LeftButton)) {
        // Links show on hover: underlined, with their target in the tool tip.
        const QPoint point = event->position().toPoint();
        // Hover is looked at only with no button held and inside the contents.
        if (event->buttons() == Qt::NoButton && contentsRect().contains(point)) {
            d->hoveredAt = d->positionAt(point);
            d->hover(d->linkAt(d->hoveredAt));
        }
        return;
    }
    // A drag with the left button extends the selection.
    d->dragTo(event->position().toPoint());
}

void TerminalView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The link leaves with the pointer.
    d->hover(std::nullopt);
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (d->reportsMouse(event->modifiers())) {
        d->mouseReport(event, false);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Drag scrolling ends with the release.
    d->selecting = false;
    d->dragScrollTimer.stop();
    // A finished selection goes to the primary selection, and the release opens no link.
    if (d->selection.isActive()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Only platforms with a primary selection get it; elsewhere copying needs Copy.
        if (clipboard->supportsSelection()) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
        return;
    }
    // Ctrl+click opens a link; a plain click only places the selection.
    if (!d->pressMoved && (event->modifiers() & Qt::ControlModifier)) {
        d->openLinkAt(d->positionAt(event->position().toPoint()));
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (d->reportsMouse(event->modifiers())) {
        d->mouseReport(event, true);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const TerminalPosition position = d->positionAt(event->position().toPoint());
    // The word is found in the cells of the line clicked.
    d->selection.selectWord(position, d->screen.lineCells(position.line));
    // Moves after a double click do not extend the word selection.
    d->selecting = false;
    // Marks the time and place a following press compares with to count a triple click.
    d->lastDoubleClick.start();
    d->lastDoubleClickPos = event->position().toPoint();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
    d->markAllDirty();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms, a step per notch.
        d->zoomRemainder += event->angleDelta().y() / 120.0;
        // 120 angle units make one notch; two 60-unit events add up to one step, and the cast
        // truncates toward zero for either direction.
        const int notches = static_cast<int>(d->zoomRemainder);
        d->zoomRemainder -= notches;
        if (notches != 0) {
            d->zoomBy(notches);
        }
        event->accept();
        return;
    }
    // Lines to scroll, positive toward older text, with the fraction kept in wheelRemainder.
    const int steps = TerminalInputEncoder::wheelLines(event->angleDelta(), event->pixelDelta(),
                                                       d->renderer.cellHeight(), d->wheelRemainder);
    // Small steps that make no whole line yet send and scroll nothing.
    if (steps == 0) {
        return;
    }
    // Positive steps report as button 4, negative as button 5, after a move to the pointer's cell.
    if (d->reportsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position().toPoint());
        const VTermModifier mod = TerminalInputEncoder::modifiers(event->modifiers());
        d->screen.mouseMove(cell.y(), cell.x(), mod);
        // One press per three lines, plus one: 1 or 2 lines send one, 3 send two, 6 send three.
        for (int i = 0; i < std::abs(steps) / 3 + 1; ++i) {
            d->screen.mouseButton(steps > 0 ? 4 : 5, true, mod);
        }
    } else if (d->screen.altScreen()) {
        // Full-screen programs without mouse reporting scroll with the arrow keys, unless they
        // turned that off (mode 1007); the alternate screen has no scrollback of its own.
        if (!d->screen.alternateScroll()) {
            event->accept();
            return;
        }
        // The arrow as the program's key modes encode it; positive steps are up.
        const std::optional<QByteArray> arrow = TerminalInputEncoder::key(
            steps > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, d->screen.keyModes());
        for (int i = 0; i < std::abs(steps); ++i) {
            // An arrow with no encoding gives empty data, which send skips.
            d->send(arrow.value_or(QByteArray()));
        }
    } else {
        // On the normal screen the wheel scrolls the scrollback; setScrollOffset clamps it.
        d->setScrollOffset(d->scrollOffset + steps);
    }
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The screen is told first, then the cursor blink restarts or stops, as it depends on focus.
    d->screen.focusIn();
    d->resetBlink();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    d->screen.focusOut();
    d->resetBlink();
}

void TerminalView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only followed until the owner chose colours with setColours.
    if (event->type() == QEvent::PaletteChange && !d->explicitColours) {
        d->followPalette();
    }
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu opened from the keyboard still appears while the program takes the mouse.
    if (d->reportsMouse(event->modifiers()) && event->reason() == QContextMenuEvent::Mouse) {
        return; // the right button belongs to the program
    }
    // Deleted when it closes, so each right-click builds a fresh menu.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(tr("Copy"), this, &TerminalView::copySelection);
    // Copy is disabled while nothing is selected.
    copy->setEnabled(d->selection.isActive());
    menu->addAction(tr("Paste"), this, [this] { paste(QGuiApplication::clipboard()->text()); });
    menu->addSeparator();
    menu->addAction(tr("Select All"), this, &TerminalView::selectAll);
    menu->addAction(tr("Find…"), this, &TerminalView::showFindBar);
    menu->addAction(tr("Clear Scrollback"), this, &TerminalView::clearScrollback);
    menu->popup(event->globalPos());
    event->accept();
}

bool TerminalView::focusNextPrevChild(bool) {
    // Returning false keeps Tab and Shift+Tab from moving focus, so they reach keyPressEvent.
    return false; // Tab belongs to the terminal
}
