#include "terminal/TerminalView.h"

#include "core/ProcessGroup.h"
#include "terminal/EscapeStringBuffer.h"
#include "terminal/TerminalDelegate.h"
#include "terminal/TerminalInputGuard.h"
#include "terminal/TerminalScrollback.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <span>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vterm.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int scrollbackCapacity = 10000;
constexpr qsizetype readBufferSize = 64 * 1024;
// Bytes read per wake-up, so a flood of output leaves the event loop room for input and paints.
constexpr qsizetype readBudget = 256 * 1024;
// Output still in the pty when the child exits is shown before the exit is reported.
constexpr qsizetype exitDrainBudget = 8 * 1024 * 1024;
constexpr int blinkInterval = 500;
constexpr int maxLinks = 4096;
constexpr qsizetype maxLinkLength = 2083;
constexpr int pixelSize = 13;

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return m_fd; }
    [[nodiscard]] bool valid() const noexcept { return m_fd >= 0; }
    void reset(int fd = -1) noexcept {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct VTermDeleter {
    void operator()(VTerm* vt) const noexcept { vterm_free(vt); }
};

// A classic wait status from what waitid reports, so callers can use WIFEXITED and friends.
int waitStatusFrom(const siginfo_t& info) noexcept {
    switch (info.si_code) {
    case CLD_EXITED:
        return (info.si_status & 0xff) << 8;
    case CLD_DUMPED:
        return (info.si_status & 0x7f) | 0x80;
    default:
        return info.si_status & 0x7f;
    }
}

QColor toColour(std::uint32_t value, const QColor& fallback) {
    if (value == TerminalScrollback::defaultColour) {
        return fallback;
    }
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xff),
                           static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff));
}

// xterm's sixteen colours; the 256-colour cube and grey ramp come from libvterm.
constexpr std::array<std::array<uint8_t, 3>, 16> ansiPalette{{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// Indexed colours to RGB; the grey ramp is xterm's (libvterm's own differs slightly).
void toRgb(const VTermScreen* screen, VTermColor& colour) {
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 232) {
        const auto grey = static_cast<uint8_t>(8 + 10 * (colour.indexed.idx - 232));
        const uint8_t flags = colour.type & VTERM_COLOR_DEFAULT_MASK;
        vterm_color_rgb(&colour, grey, grey, grey);
        colour.type |= flags;
        return;
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
}

bool isWordCharacter(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar c = text.front();
    if (c.isSpace()) {
        return false;
    }
    static constexpr QStringView delimiters = u"'\"()[]{}<>|;,`";
    return !delimiters.contains(c);
}

} // namespace

struct TerminalView::Private {
    explicit Private(TerminalView* view);
    ~Private();
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

    // One cell as shown, wherever it comes from (screen or scrollback).
    struct CellData {
        QString text;
        TerminalScrollback::Style style;
        int width = 1;
        bool continuation = false;
    };
    struct Position {
        qint64 line = 0; // absolute: counts every line ever pushed to the scrollback
        int column = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    struct Link {
        Position start, end; // end exclusive
        QString uri, params;
    };
    enum class SelectionMode { cell, word, line };

    TerminalView* q;
    std::unique_ptr<VTerm, VTermDeleter> vt;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    TerminalScrollback scrollback{scrollbackCapacity};
    EscapeStringBuffer strings;
    TerminalInputGuard input;
    // libvterm 0.1.4 copies string sequences with strncpy, reading past the bytes it was given
    // up to a NUL; each piece goes in as a copy that ends in one.
    QByteArray terminated;
    TerminalDelegate defaults;
    TerminalDelegate* delegate = nullptr;

    QFont font, boldFont, italicFont, boldItalicFont;
    int cellWidth = 8;
    int cellHeight = 16;
    int ascent = 12;
    QColor background{28, 28, 31};
    QColor foreground{230, 230, 230};
    int columnCount = 80;
    int rowCount = 24;

    // The child.
    pid_t pid = 0;
    UniqueFd master;
    UniqueFd pidfd;
    // Children of the view; retired with deleteLater, as they may be mid-signal.
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QSocketNotifier* exitNotifier = nullptr;
    void retireNotifiers() noexcept;
    QTimer reapTimer; // without a pidfd, the exit is polled
    QByteArray writeQueue;
    QByteArray readBuffer;

    // Emulator state reported through callbacks.
    bool altScreen = false;
    bool cursorVisible = true;
    bool cursorBlink = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int mouseMode = VTERM_PROP_MOUSE_NONE;
    bool reverseScreen = false;
    VTermPos cursor{0, 0};
    qint64 totalPushed = 0;
    bool feeding = false;
    std::vector<std::function<void(TerminalDelegate&, TerminalView&)>> requests;

    // Painting.
    QTimer frameTimer;
    QElapsedTimer lastFrame;
    QTimer blinkTimer;
    bool blinkPhase = true;
    std::vector<bool> dirtyRows;
    bool allDirty = true;

    // Viewing and selecting.
    int scrollOffset = 0;
    bool hasSelection = false;
    bool selecting = false;
    bool pressMoved = false;
    SelectionMode selectionMode = SelectionMode::cell;
    Position anchor, extent;
    QElapsedTimer lastDoubleClick;
    QPoint lastDoubleClickPos;

    std::vector<Link> links;
    std::optional<Link> openLink;

    TerminalDelegate& currentDelegate() noexcept { return delegate ? *delegate : defaults; }
    void request(std::function<void(TerminalDelegate&, TerminalView&)> call);
    void dispatchRequests();
    void send(QByteArrayView data);

    void feed(QByteArrayView chunk);
    void setDefaultColours();
    void updateMetrics();
    void updateGrid();
    void markDirty(int startRow, int endRow);
    void markAllDirty();
    void scheduleFrame();
    void flushFrame();
    void resetBlink();

    void onReadable();
    void onWritable();
    void onExit();
    void pollExit();
    void drain(qsizetype budget);
    void finishChild(std::optional<int> waitStatus);
    void stopChild() noexcept;

    void handleOsc(QByteArrayView command);

    [[nodiscard]] qint64 firstKeptLine() const noexcept { return totalPushed - scrollback.size(); }
    [[nodiscard]] qint64 displayRowLine(int row) const noexcept {
        return totalPushed - scrollOffset + row;
    }
    [[nodiscard]] std::vector<CellData> lineCells(qint64 line) const;
    [[nodiscard]] CellData screenCell(int row, int column) const;
    [[nodiscard]] Position positionAt(QPoint point) const;
    [[nodiscard]] QPoint cellAt(QPoint point) const;
    [[nodiscard]] bool selected(Position position) const noexcept;
    [[nodiscard]] std::pair<Position, Position> orderedSelection() const noexcept;
    [[nodiscard]] const Link* linkAt(Position position) const noexcept;
    void selectWord(Position position);
    void selectLine(Position position);
    void setScrollOffset(int lines);
    void paintRow(QPainter& painter, int row, const QRect& area) const;
    [[nodiscard]] VTermModifier modifiers(Qt::KeyboardModifiers modifiers) const noexcept;
    [[nodiscard]] bool reportsMouse(Qt::KeyboardModifiers modifiers) const noexcept {
        return mouseMode != VTERM_PROP_MOUSE_NONE && !(modifiers & Qt::ShiftModifier);
    }
    void mouseReport(QMouseEvent* event, bool pressed);

    // libvterm callbacks.
    static int onDamage(VTermRect rect, void* user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onBell(void* user);
    static int onResize(int rows, int columns, void* user);
    static int onPushLine(int columns, const VTermScreenCell* cells, void* user);
    static int onPopLine(int columns, VTermScreenCell* cells, void* user);
    static int onOsc(const char* command, size_t length, void* user);
    static void onOutput(const char* bytes, size_t length, void* user);
};

TerminalView::Private::Private(TerminalView* view) : q(view), vt(vterm_new(24, 80)) {
    dirtyRows.assign(static_cast<size_t>(rowCount), true);
    // Tables libvterm keeps pointers to, so they live as long as the program.
    static constexpr VTermScreenCallbacks screenCallbacks{
        .damage = &TerminalView::Private::onDamage,
        .moverect = nullptr,
        .movecursor = &TerminalView::Private::onMoveCursor,
        .settermprop = &TerminalView::Private::onSetTermProp,
        .bell = &TerminalView::Private::onBell,
        .resize = &TerminalView::Private::onResize,
        .sb_pushline = &TerminalView::Private::onPushLine,
        .sb_popline = &TerminalView::Private::onPopLine,
    };

    static constexpr VTermParserCallbacks fallbackCallbacks{
        .text = nullptr,
        .control = nullptr,
        .escape = nullptr,
        .csi = nullptr,
        .osc = &TerminalView::Private::onOsc,
        .dcs = nullptr,
        .resize = nullptr,
    };

    readBuffer.resize(readBufferSize);
    vterm_set_utf8(vt.get(), 1);
    vterm_output_set_callback(vt.get(), &Private::onOutput, this);
    screen = vterm_obtain_screen(vt.get());
    state = vterm_obtain_state(vt.get());
    vterm_screen_set_callbacks(screen, &screenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen, &fallbackCallbacks, this);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen, 1);
    // Before the reset, so every cell starts out tagged with the default colours.
    setDefaultColours();
    vterm_screen_reset(screen, 1);
    for (int index = 0; index < static_cast<int>(ansiPalette.size()); ++index) {
        VTermColor colour;
        const auto& rgb = ansiPalette[static_cast<size_t>(index)];
        vterm_color_rgb(&colour, rgb[0], rgb[1], rgb[2]);
        vterm_state_set_palette_color(state, index, &colour);
    }
    vterm_state_set_bold_highbright(state, 0);

    frameTimer.setSingleShot(true);
    blinkTimer.setInterval(blinkInterval);
    reapTimer.setInterval(50);
    dirtyRows.assign(static_cast<size_t>(rowCount), true);
}

TerminalView::Private::~Private() {
    stopChild();
}

void TerminalView::Private::stopChild() noexcept {
    retireNotifiers();
    reapTimer.stop();
    if (pid <= 0) {
        master.reset();
        pidfd.reset();
        return;
    }
    // Hang up the child's whole group, as closing a terminal window does.
    ProcessGroup::signal(pid, pidfd.get(), SIGHUP);
    master.reset();
    for (int attempt = 0; attempt < 40; ++attempt) {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            pid = 0;
            pidfd.reset();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // It ignored the hang-up: no stray process and no zombie either way.
    ProcessGroup::signal(pid, pidfd.get(), SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
    pidfd.reset();
}

void TerminalView::Private::retireNotifiers() noexcept {
    for (QSocketNotifier** notifier : {&readNotifier, &writeNotifier, &exitNotifier}) {
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
}

void TerminalView::Private::setDefaultColours() {
    // Cells keep a "default" tag; the colours they are painted with are ours, looked up late.
    VTermColor fg;
    VTermColor bg;
    vterm_color_rgb(&fg, static_cast<uint8_t>(foreground.red()),
                    static_cast<uint8_t>(foreground.green()),
                    static_cast<uint8_t>(foreground.blue()));
    vterm_color_rgb(&bg, static_cast<uint8_t>(background.red()),
                    static_cast<uint8_t>(background.green()),
                    static_cast<uint8_t>(background.blue()));
    vterm_state_set_default_colors(state, &fg, &bg);
}

void TerminalView::Private::request(std::function<void(TerminalDelegate&, TerminalView&)> call) {
    if (feeding) {
        requests.push_back(std::move(call));
    } else {
        call(currentDelegate(), *q);
    }
}

void TerminalView::Private::dispatchRequests() {
    if (requests.empty()) {
        return;
    }
    auto pending = std::move(requests);
    requests.clear();
    const QPointer<TerminalView> guard(q);
    for (auto& call : pending) {
        call(currentDelegate(), *q);
        if (!guard) {
            return;
        }
    }
}

void TerminalView::Private::send(QByteArrayView data) {
    if (!data.isEmpty()) {
        currentDelegate().send(*q, data);
    }
}

void TerminalView::Private::feed(QByteArrayView chunk) {
    feeding = true;
    strings.push(chunk, [this](QByteArrayView bytes) {
        // A QByteArray ends in NUL, which libvterm's string parser reads up to.
        terminated.resize(0);
        input.filter(bytes, terminated);
        vterm_input_write(vt.get(), terminated.constData(), static_cast<size_t>(terminated.size()));
    });
    vterm_screen_flush_damage(screen);
    feeding = false;
    dispatchRequests();
}

void TerminalView::Private::updateMetrics() {
    font.setKerning(false);
    font.setStyleHint(QFont::TypeWriter);
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'M');
    cellWidth = std::max(1, qRound(advance));
    // Letter spacing makes every advance exactly one cell, so runs of text can be drawn whole.
    font.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - advance);
    cellHeight = std::max(1, qCeil(metrics.height()));
    ascent = qRound(metrics.ascent());
    boldFont = font;
    boldFont.setBold(true);
    italicFont = font;
    italicFont.setItalic(true);
    boldItalicFont = boldFont;
    boldItalicFont.setItalic(true);
}

void TerminalView::Private::updateGrid() {
    const QRect area = q->contentsRect();
    const int columns = std::max(2, area.width() / cellWidth);
    const int rows = std::max(1, area.height() / cellHeight);
    if (columns != columnCount || rows != rowCount) {
        currentDelegate().sizeChanged(*q, columns, rows);
    }
}

void TerminalView::Private::markDirty(int startRow, int endRow) {
    const int rows = static_cast<int>(dirtyRows.size());
    startRow = std::clamp(startRow, 0, rows);
    endRow = std::clamp(endRow, 0, rows);
    for (int row = startRow; row < endRow; ++row) {
        dirtyRows[static_cast<size_t>(row)] = true;
    }
    scheduleFrame();
}

void TerminalView::Private::markAllDirty() {
    allDirty = true;
    scheduleFrame();
}

void TerminalView::Private::scheduleFrame() {
    if (!frameTimer.isActive()) {
        frameTimer.start();
    }
}

void TerminalView::Private::flushFrame() {
    if (allDirty || scrollOffset != 0) {
        q->update();
    } else {
        const QRect area = q->contentsRect();
        QRegion region;
        for (int row = 0; row < rowCount; ++row) {
            if (dirtyRows[static_cast<size_t>(row)]) {
                region +=
                    QRect(area.left(), area.top() + row * cellHeight, area.width(), cellHeight);
            }
        }
        if (!region.isEmpty()) {
            q->update(region);
        }
    }
    allDirty = false;
    std::fill(dirtyRows.begin(), dirtyRows.end(), false);
}

void TerminalView::Private::resetBlink() {
    blinkPhase = true;
    if (q->hasFocus() && cursorBlink) {
        blinkTimer.start();
    } else {
        blinkTimer.stop();
    }
    markDirty(cursor.row, cursor.row + 1);
}

// Process plumbing ------------------------------------------------------------------------------

void TerminalView::Private::onReadable() {
    const QPointer<TerminalView> guard(q);
    qsizetype total = 0;
    while (master.valid() && total < readBudget) {
        const ssize_t count = ::read(master.get(), readBuffer.data(), readBuffer.size());
        if (count > 0) {
            total += count;
            q->dataReceived(QByteArrayView(readBuffer.constData(), count));
            if (!guard) {
                return;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // EIO (or end of file): every holder of the slave side has gone; the exit is reported
        // from the process side.
        if (readNotifier) {
            readNotifier->setEnabled(false);
        }
        return;
    }
}

void TerminalView::Private::drain(qsizetype budget) {
    const QPointer<TerminalView> guard(q);
    qsizetype total = 0;
    while (master.valid() && total < budget) {
        const ssize_t count = ::read(master.get(), readBuffer.data(), readBuffer.size());
        if (count > 0) {
            total += count;
            q->dataReceived(QByteArrayView(readBuffer.constData(), count));
            if (!guard) {
                return;
            }
        } else if (!(count < 0 && errno == EINTR)) {
            return;
        }
    }
}

void TerminalView::Private::onWritable() {
    while (!writeQueue.isEmpty() && master.valid()) {
        const ssize_t written =
            ::write(master.get(), writeQueue.constData(), static_cast<size_t>(writeQueue.size()));
        if (written > 0) {
            writeQueue.remove(0, written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        writeQueue.clear(); // the child is gone
    }
    if (writeNotifier) {
        writeNotifier->setEnabled(false);
    }
}

void TerminalView::Private::onExit() {
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &info,
                 WEXITED | WNOHANG) < 0) {
        if (errno == EINTR) {
            return;
        }
        // Kernels that cannot wait on pidfds (before 5.4, some sandboxes): wait on the pid.
        // When that fails too, it was reaped elsewhere and the status is unknown.
        int status = 0;
        const pid_t reaped = pid > 0 ? ::waitpid(pid, &status, WNOHANG) : -1;
        if (reaped == 0) {
            return; // spurious wake-up
        }
        if (reaped > 0) {
            pid = 0;
        }
        const QPointer<TerminalView> guard(q);
        drain(exitDrainBudget);
        if (guard) {
            finishChild(reaped > 0 ? std::optional<int>(status) : std::nullopt);
        }
        return;
    }
    if (info.si_pid == 0) {
        return; // spurious wake-up
    }
    pid = 0; // reaped: never signal this number again
    const int status = waitStatusFrom(info);
    const QPointer<TerminalView> guard(q);
    drain(exitDrainBudget);
    if (guard) {
        finishChild(status);
    }
}

void TerminalView::Private::pollExit() {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
        return;
    }
    pid = 0;
    const QPointer<TerminalView> guard(q);
    drain(exitDrainBudget);
    if (guard) {
        finishChild(reaped == -1 ? std::nullopt : std::optional<int>(status));
    }
}

void TerminalView::Private::finishChild(std::optional<int> waitStatus) {
    retireNotifiers();
    reapTimer.stop();
    master.reset();
    pidfd.reset();
    pid = 0;
    writeQueue.clear();
    const QPointer<TerminalView> guard(q);
    q->processTerminated(waitStatus);
    if (guard) {
        Q_EMIT q->processExited(waitStatus);
    }
}

// Emulator callbacks ----------------------------------------------------------------------------

int TerminalView::Private::onDamage(VTermRect rect, void* user) {
    static_cast<Private*>(user)->markDirty(rect.start_row, rect.end_row);
    return 1;
}

int TerminalView::Private::onMoveCursor(VTermPos pos, VTermPos oldpos, int, void* user) {
    auto* d = static_cast<Private*>(user);
    d->cursor = pos;
    d->markDirty(oldpos.row, oldpos.row + 1);
    d->markDirty(pos.row, pos.row + 1);
    return 1;
}

int TerminalView::Private::onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* d = static_cast<Private*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN:
        d->altScreen = value->boolean != 0;
        d->scrollOffset = 0;
        d->hasSelection = false;
        d->links.clear();
        d->openLink.reset();
        d->markAllDirty();
        break;
    case VTERM_PROP_CURSORVISIBLE:
        d->cursorVisible = value->boolean != 0;
        d->markDirty(d->cursor.row, d->cursor.row + 1);
        break;
    case VTERM_PROP_CURSORBLINK:
        d->cursorBlink = value->boolean != 0;
        d->resetBlink();
        break;
    case VTERM_PROP_CURSORSHAPE:
        d->cursorShape = value->number;
        d->markDirty(d->cursor.row, d->cursor.row + 1);
        break;
    case VTERM_PROP_MOUSE:
        d->mouseMode = value->number;
        break;
    case VTERM_PROP_REVERSE:
        d->reverseScreen = value->boolean != 0;
        d->markAllDirty();
        break;
    case VTERM_PROP_TITLE: {
        const QString title = QString::fromUtf8(value->string);
        d->request([title](TerminalDelegate& delegate, TerminalView& view) {
            delegate.titleChanged(view, title);
        });
        break;
    }
    default:
        break;
    }
    return 1;
}

int TerminalView::Private::onBell(void* user) {
    static_cast<Private*>(user)->request(
        [](TerminalDelegate& delegate, TerminalView& view) { delegate.bell(view); });
    return 1;
}

int TerminalView::Private::onResize(int rows, int columns, void* user) {
    auto* d = static_cast<Private*>(user);
    d->rowCount = rows;
    d->columnCount = columns;
    d->dirtyRows.assign(static_cast<size_t>(rows), true);
    d->markAllDirty();
    return 1;
}

int TerminalView::Private::onPushLine(int columns, const VTermScreenCell* cells, void* user) {
    auto* d = static_cast<Private*>(user);
    std::vector<VTermScreenCell> line(cells, cells + columns);
    for (VTermScreenCell& cell : line) {
        toRgb(d->screen, cell.fg);
        toRgb(d->screen, cell.bg);
    }
    d->scrollback.push(line.data(), columns);
    ++d->totalPushed;
    if (d->scrollOffset > 0) {
        // Keep what the user scrolled back to in place while output continues.
        d->scrollOffset = std::min(d->scrollOffset + 1, d->scrollback.size());
    }
    const qint64 first = d->firstKeptLine();
    std::erase_if(d->links, [first](const Link& link) { return link.end.line < first; });
    return 1;
}

int TerminalView::Private::onPopLine(int columns, VTermScreenCell* cells, void* user) {
    auto* d = static_cast<Private*>(user);
    if (!d->scrollback.pop(cells, columns)) {
        return 0;
    }
    --d->totalPushed;
    d->scrollOffset = std::min(d->scrollOffset, d->scrollback.size());
    return 1;
}

int TerminalView::Private::onOsc(const char* command, size_t length, void* user) {
    static_cast<Private*>(user)->handleOsc(QByteArrayView(command, static_cast<qsizetype>(length)));
    return 1;
}

void TerminalView::Private::onOutput(const char* bytes, size_t length, void* user) {
    static_cast<Private*>(user)->send(QByteArrayView(bytes, static_cast<qsizetype>(length)));
}

void TerminalView::Private::handleOsc(QByteArrayView command) {
    const qsizetype separator = command.indexOf(';');
    if (separator < 0) {
        return;
    }
    const QByteArrayView code = command.first(separator);
    const QByteArrayView payload = command.sliced(separator + 1);
    if (code == "7") {
        const QString directory = QString::fromUtf8(payload);
        request([directory](TerminalDelegate& delegate, TerminalView& view) {
            delegate.directoryChanged(view, directory);
        });
    } else if (code == "8") {
        // OSC 8 ; params ; uri: a non-empty uri opens a link, an empty one closes it.
        const qsizetype uriStart = payload.indexOf(';');
        if (uriStart < 0) {
            return;
        }
        VTermPos position;
        vterm_state_get_cursorpos(state, &position);
        const Position here{totalPushed + position.row, position.col};
        if (openLink && openLink->start < here) {
            openLink->end = here;
            links.push_back(std::move(*openLink));
            if (static_cast<int>(links.size()) > maxLinks) {
                links.erase(links.begin());
            }
        }
        openLink.reset();
        const QByteArrayView uri = payload.sliced(uriStart + 1);
        // Longer links are ignored (as VTE does), so thousands of them stay small.
        if (!uri.isEmpty() && uri.size() <= maxLinkLength && uriStart <= maxLinkLength) {
            openLink = Link{here, here, QString::fromUtf8(uri),
                            QString::fromUtf8(payload.first(uriStart))};
        }
    } else if (code == "52") {
        // OSC 52 ; targets ; base64 data. A query ("?") is never answered: the local clipboard
        // is not the remote side's to read.
        const qsizetype dataStart = payload.indexOf(';');
        if (dataStart < 0) {
            return;
        }
        const QByteArrayView data = payload.sliced(dataStart + 1);
        if (data == "?") {
            return;
        }
        const QByteArray content = QByteArray::fromBase64(data.toByteArray());
        request([content](TerminalDelegate& delegate, TerminalView& view) {
            delegate.clipboardCopy(view, content);
        });
    }
}

// Cells -----------------------------------------------------------------------------------------

TerminalView::Private::CellData TerminalView::Private::screenCell(int row, int column) const {
    CellData data;
    VTermScreenCell cell{};
    if (vterm_screen_get_cell(screen, VTermPos{row, column}, &cell) == 0) {
        return data;
    }
    if (cell.chars[0] == static_cast<uint32_t>(TerminalScrollback::continuation)) {
        data.continuation = true;
        data.width = 0;
    } else {
        int count = 0;
        while (count < VTERM_MAX_CHARS_PER_CELL && cell.chars[count] != 0) {
            ++count;
        }
        data.text = QString::fromUcs4(reinterpret_cast<const char32_t*>(cell.chars), count);
        data.width = std::max(1, static_cast<int>(cell.width));
    }
    toRgb(screen, cell.fg);
    toRgb(screen, cell.bg);
    data.style = TerminalScrollback::styleOf(cell);
    return data;
}

std::vector<TerminalView::Private::CellData> TerminalView::Private::lineCells(qint64 line) const {
    std::vector<CellData> cells(static_cast<size_t>(columnCount));
    if (line >= totalPushed) {
        const int row = static_cast<int>(line - totalPushed);
        if (row < rowCount) {
            for (int column = 0; column < columnCount; ++column) {
                cells[static_cast<size_t>(column)] = screenCell(row, column);
            }
        }
        return cells;
    }
    if (line < firstKeptLine()) {
        return cells;
    }
    const TerminalScrollback::Line& stored =
        scrollback.line(static_cast<int>(line - firstKeptLine()));
    for (int column = 0; column < columnCount; ++column) {
        CellData& cell = cells[static_cast<size_t>(column)];
        if (column < static_cast<int>(stored.cells.size())) {
            const char32_t first = stored.cells[static_cast<size_t>(column)];
            if (first == TerminalScrollback::continuation) {
                cell.continuation = true;
                cell.width = 0;
            } else {
                const std::u32string text = stored.textAt(column);
                cell.text = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
                const bool wide = column + 1 < static_cast<int>(stored.cells.size()) &&
                                  stored.cells[static_cast<size_t>(column) + 1] ==
                                      TerminalScrollback::continuation;
                cell.width = wide ? 2 : 1;
            }
        }
        cell.style = stored.styleAt(column);
    }
    return cells;
}

QPoint TerminalView::Private::cellAt(QPoint point) const {
    const QRect area = q->contentsRect();
    const int column = std::clamp((point.x() - area.left()) / cellWidth, 0, columnCount - 1);
    const int row = std::clamp((point.y() - area.top()) / cellHeight, 0, rowCount - 1);
    return {column, row};
}

TerminalView::Private::Position TerminalView::Private::positionAt(QPoint point) const {
    const QPoint cell = cellAt(point);
    return {displayRowLine(cell.y()), cell.x()};
}

std::pair<TerminalView::Private::Position, TerminalView::Private::Position>
TerminalView::Private::orderedSelection() const noexcept {
    return anchor < extent ? std::pair{anchor, extent} : std::pair{extent, anchor};
}

bool TerminalView::Private::selected(Position position) const noexcept {
    if (!hasSelection) {
        return false;
    }
    const auto [start, end] = orderedSelection();
    return start <= position && position <= end;
}

const TerminalView::Private::Link* TerminalView::Private::linkAt(Position position) const noexcept {
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (it->start <= position && position < it->end) {
            return &*it;
        }
    }
    if (openLink && openLink->start <= position) {
        VTermPos cursorNow;
        vterm_state_get_cursorpos(state, &cursorNow);
        if (position < Position{totalPushed + cursorNow.row, cursorNow.col}) {
            return &*openLink;
        }
    }
    return nullptr;
}

void TerminalView::Private::selectWord(Position position) {
    const std::vector<CellData> cells = lineCells(position.line);
    const auto wordAt = [&cells](int column) {
        return column >= 0 && column < static_cast<int>(cells.size()) &&
               (cells[static_cast<size_t>(column)].continuation ||
                isWordCharacter(cells[static_cast<size_t>(column)].text));
    };
    int start = position.column;
    int end = position.column;
    if (wordAt(position.column)) {
        while (wordAt(start - 1)) {
            --start;
        }
        while (wordAt(end + 1)) {
            ++end;
        }
    }
    anchor = {position.line, start};
    extent = {position.line, end};
    hasSelection = true;
}

void TerminalView::Private::selectLine(Position position) {
    anchor = {position.line, 0};
    extent = {position.line, columnCount - 1};
    hasSelection = true;
}

void TerminalView::Private::setScrollOffset(int lines) {
    const int clamped = altScreen ? 0 : std::clamp(lines, 0, scrollback.size());
    if (clamped != scrollOffset) {
        scrollOffset = clamped;
        markAllDirty();
    }
}

VTermModifier TerminalView::Private::modifiers(Qt::KeyboardModifiers modifiers) const noexcept {
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier) {
        mod |= VTERM_MOD_SHIFT;
    }
    if (modifiers & Qt::AltModifier) {
        mod |= VTERM_MOD_ALT;
    }
    if (modifiers & Qt::ControlModifier) {
        mod |= VTERM_MOD_CTRL;
    }
    return static_cast<VTermModifier>(mod);
}

void TerminalView::Private::mouseReport(QMouseEvent* event, bool pressed) {
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::MiddleButton:
        button = 2;
        break;
    case Qt::RightButton:
        button = 3;
        break;
    default:
        return;
    }
    const QPoint cell = cellAt(event->position().toPoint());
    const VTermModifier mod = modifiers(event->modifiers());
    vterm_mouse_move(vt.get(), cell.y(), cell.x(), mod);
    vterm_mouse_button(vt.get(), button, pressed, mod);
}

// Painting --------------------------------------------------------------------------------------

void TerminalView::Private::paintRow(QPainter& painter, int row, const QRect& area) const {
    const qint64 line = displayRowLine(row);
    const std::vector<CellData> cells = lineCells(line);
    const int top = area.top() + row * cellHeight;
    const QColor defaultForeground = reverseScreen ? background : foreground;
    const QColor defaultBackground = reverseScreen ? foreground : background;
    const QPalette& palette = q->palette();

    struct Resolved {
        QColor foreground, background;
    };
    const auto resolve = [&](const CellData& cell, int column) {
        Resolved colours{toColour(cell.style.foreground, defaultForeground),
                         toColour(cell.style.background, defaultBackground)};
        if (cell.style.flags & TerminalScrollback::reverse) {
            std::swap(colours.foreground, colours.background);
        }
        if (selected(Position{line, column})) {
            colours = {palette.color(QPalette::HighlightedText),
                       palette.color(QPalette::Highlight)};
        }
        return colours;
    };

    // Backgrounds in runs of one colour.
    int runStart = 0;
    QColor runColour;
    for (int column = 0; column <= columnCount; ++column) {
        QColor colour;
        if (column < columnCount) {
            colour = resolve(cells[static_cast<size_t>(column)], column).background;
        }
        if (column == columnCount || colour != runColour) {
            if (column > runStart && runColour != defaultBackground) {
                painter.fillRect(area.left() + runStart * cellWidth, top,
                                 (column - runStart) * cellWidth, cellHeight, runColour);
            }
            runStart = column;
            runColour = colour;
        }
    }

    // Text in runs of one style; wide characters on their own, centred over their two cells.
    const auto fontFor = [this](std::uint8_t flags) -> const QFont& {
        const bool bold = flags & TerminalScrollback::bold;
        const bool italic = flags & TerminalScrollback::italic;
        return bold ? (italic ? boldItalicFont : boldFont) : (italic ? italicFont : font);
    };
    const int baseline = top + ascent;
    QString run;
    int textStart = 0;
    std::uint8_t runFlags = 0;
    QColor runForeground;
    const auto flush = [&](int end) {
        if (!run.isEmpty()) {
            painter.setFont(fontFor(runFlags));
            painter.setPen(runForeground);
            painter.drawText(QPointF(area.left() + textStart * cellWidth, baseline), run);
            run.clear();
        }
        const int left = area.left() + textStart * cellWidth;
        const int width = (end - textStart) * cellWidth;
        if (width > 0 && (runFlags & TerminalScrollback::underline)) {
            painter.fillRect(left, baseline + 1, width, 1, runForeground);
        }
        if (width > 0 && (runFlags & TerminalScrollback::strike)) {
            painter.fillRect(left, top + cellHeight / 2, width, 1, runForeground);
        }
    };
    for (int column = 0; column < columnCount; ++column) {
        const CellData& cell = cells[static_cast<size_t>(column)];
        if (cell.continuation) {
            continue;
        }
        const Resolved colours = resolve(cell, column);
        const std::uint8_t flags = cell.style.flags;
        if (cell.width > 1) {
            flush(column);
            textStart = column;
            runFlags = flags;
            runForeground = colours.foreground;
            run = cell.text;
            painter.setFont(fontFor(flags));
            painter.setPen(colours.foreground);
            painter.drawText(
                QRect(area.left() + column * cellWidth, top, cellWidth * cell.width, cellHeight),
                Qt::AlignCenter, run);
            run.clear();
            flush(column + cell.width);
            textStart = column + cell.width;
            continue;
        }
        if (flags != runFlags || colours.foreground != runForeground) {
            flush(column);
            textStart = column;
            runFlags = flags;
            runForeground = colours.foreground;
        }
        run += cell.text.isEmpty() ? u" "_s : cell.text;
    }
    flush(columnCount);

    // The cursor: a block that blinks while focused, hollow while not. A glyph of negative
    // width can leave it left of the grid, where there is nothing to draw.
    if (scrollOffset == 0 && cursorVisible && cursor.row == row && cursor.col >= 0 &&
        cursor.col < columnCount) {
        const CellData& cell = cells[static_cast<size_t>(cursor.col)];
        const QRect box(area.left() + cursor.col * cellWidth, top,
                        cellWidth * std::max(1, cell.width), cellHeight);
        const QColor colour = resolve(cell, cursor.col).foreground;
        if (!q->hasFocus()) {
            painter.setPen(colour);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        } else if (blinkPhase || !cursorBlink) {
            if (cursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE) {
                painter.fillRect(box.left(), box.bottom() - 1, box.width(), 2, colour);
            } else if (cursorShape == VTERM_PROP_CURSORSHAPE_BAR_LEFT) {
                painter.fillRect(box.left(), box.top(), 2, box.height(), colour);
            } else {
                painter.fillRect(box, colour);
                painter.setFont(fontFor(cell.style.flags));
                painter.setPen(resolve(cell, cursor.col).background);
                painter.drawText(box, Qt::AlignCenter, cell.text);
            }
        }
    }
}

// TerminalView ----------------------------------------------------------------------------------

TerminalView::TerminalView(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    d->font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    d->font.setPixelSize(pixelSize);
    d->updateMetrics();
    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->flushFrame(); });
    connect(&d->blinkTimer, &QTimer::timeout, this, [this] {
        d->blinkPhase = !d->blinkPhase;
        d->markDirty(d->cursor.row, d->cursor.row + 1);
    });
    connect(&d->reapTimer, &QTimer::timeout, this, [this] { d->pollExit(); });
}

TerminalView::~TerminalView() = default;

bool TerminalView::startProcess(const QString& executable, const QStringList& arguments,
                                const QStringList& environment,
                                const std::optional<QString>& executableName,
                                const std::optional<QString>& workingDirectory) {
    if (d->pid != 0 || d->master.valid() || executable.isEmpty()) {
        return false;
    }

    // Everything the child needs is built before forking: after fork only async-signal-safe
    // calls are allowed.
    QString path = executable;
    if (!executable.contains(u'/')) {
        QStringList searchPath;
        for (const QString& entry : environment) {
            if (entry.startsWith(u"PATH="_s)) {
                searchPath = entry.mid(5).split(u':', Qt::SkipEmptyParts);
            }
        }
        path = QStandardPaths::findExecutable(executable, searchPath);
        if (path.isEmpty()) {
            return false;
        }
    }
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) {
        return false;
    }
    const QByteArray pathBytes = QFile::encodeName(path);
    std::vector<QByteArray> argumentBytes;
    argumentBytes.push_back(executableName.value_or(executable).toLocal8Bit());
    for (const QString& argument : arguments) {
        argumentBytes.push_back(argument.toLocal8Bit());
    }
    std::vector<QByteArray> environmentBytes;
    bool hasTerm = false;
    for (const QString& entry : environment) {
        hasTerm = hasTerm || entry.startsWith(u"TERM="_s);
        environmentBytes.push_back(entry.toLocal8Bit());
    }
    if (!hasTerm) {
        environmentBytes.push_back("TERM=xterm-256color");
    }
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& entry : environmentBytes) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const QByteArray directory =
        workingDirectory ? QFile::encodeName(*workingDirectory) : QByteArray();

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd errorRead(errorPipe[0]);
    UniqueFd errorWrite(errorPipe[1]);

    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigset_t emptyMask;
    sigemptyset(&emptyMask);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(d->rowCount);
    size.ws_col = static_cast<unsigned short>(d->columnCount);
    size.ws_xpixel = static_cast<unsigned short>(d->columnCount * d->cellWidth);
    size.ws_ypixel = static_cast<unsigned short>(d->rowCount * d->cellHeight);

    int masterFd = -1;
    const pid_t child = ::forkpty(&masterFd, nullptr, nullptr, &size);
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The child: forkpty made it a session leader with the pty as its terminal.
        for (int signal = 1; signal < NSIG; ++signal) {
            ::sigaction(signal, &defaultAction, nullptr);
        }
        ::sigprocmask(SIG_SETMASK, &emptyMask, nullptr);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0) {
            const int error = errno;
            [[maybe_unused]] const auto ignored = ::write(errorPipe[1], &error, sizeof error);
            ::_exit(127);
        }
        ::execve(pathBytes.constData(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const auto ignored = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }

    UniqueFd masterOwned(masterFd);
    errorWrite.reset();
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        // exec failed: reap the child now, so nothing is left behind.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }

    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    termios modes{};
    if (::tcgetattr(masterFd, &modes) == 0) {
        modes.c_iflag |= IUTF8; // erase whole UTF-8 characters in cooked mode
        ::tcsetattr(masterFd, TCSANOW, &modes);
    }

    d->pid = child;
    d->master = std::move(masterOwned);
    d->strings.reset();
    d->readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(d->readNotifier, &QSocketNotifier::activated, this, [this] { d->onReadable(); });
    d->writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    d->writeNotifier->setEnabled(false);
    connect(d->writeNotifier, &QSocketNotifier::activated, this, [this] { d->onWritable(); });
    const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (processFd >= 0) {
        d->pidfd.reset(processFd);
        ::fcntl(processFd, F_SETFD, FD_CLOEXEC);
        d->exitNotifier = new QSocketNotifier(processFd, QSocketNotifier::Read, this);
        connect(d->exitNotifier, &QSocketNotifier::activated, this, [this] { d->onExit(); });
    } else {
        d->reapTimer.start();
    }
    return true;
}

bool TerminalView::isRunning() const noexcept {
    return d->pid > 0;
}

pid_t TerminalView::processId() const noexcept {
    return d->pid > 0 ? d->pid : 0;
}

void TerminalView::writeToChild(QByteArrayView data) {
    if (!d->master.valid() || data.isEmpty()) {
        return;
    }
    if (!d->writeQueue.isEmpty()) {
        d->writeQueue.append(data);
        return;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written =
            ::write(d->master.get(), data.data() + done, static_cast<size_t>(data.size() - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return; // the child is gone
        }
    }
    if (done < data.size()) {
        d->writeQueue.append(data.sliced(done));
        if (d->writeNotifier) {
            d->writeNotifier->setEnabled(true);
        }
    }
}

void TerminalView::resizeChild(int columns, int rows) {
    // At least two columns, as the grid itself never has fewer: libvterm 0.1.4 dereferences a
    // null pointer on some input to a one-column screen.
    columns = std::clamp(columns, 2, 4096);
    rows = std::clamp(rows, 1, 4096);
    if (columns != d->columnCount || rows != d->rowCount) {
        d->feeding = true;
        vterm_set_size(d->vt.get(), rows, columns);
        vterm_screen_flush_damage(d->screen);
        d->feeding = false;
        d->rowCount = rows;
        d->columnCount = columns;
        d->dirtyRows.assign(static_cast<size_t>(rows), true);
        d->scrollOffset = std::min(d->scrollOffset, d->scrollback.size());
        d->markAllDirty();
    }
    if (d->master.valid()) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_xpixel = static_cast<unsigned short>(columns * d->cellWidth);
        size.ws_ypixel = static_cast<unsigned short>(rows * d->cellHeight);
        ::ioctl(d->master.get(), TIOCSWINSZ, &size);
    }
    d->dispatchRequests();
}

void TerminalView::setDelegate(TerminalDelegate* delegate) noexcept {
    d->delegate = delegate;
}

int TerminalView::columns() const noexcept {
    return d->columnCount;
}

int TerminalView::rows() const noexcept {
    return d->rowCount;
}

QString TerminalView::lineText(int row) const {
    if (row < 0 || row >= d->rowCount) {
        return {};
    }
    QString text;
    for (const Private::CellData& cell : d->lineCells(d->displayRowLine(row))) {
        if (!cell.continuation) {
            text += cell.text.isEmpty() ? u" "_s : cell.text;
        }
    }
    while (text.endsWith(u' ')) {
        text.chop(1);
    }
    return text;
}

int TerminalView::scrollbackLines() const noexcept {
    return d->scrollback.size();
}

TerminalView::Cell TerminalView::cellAt(int row, int column) const {
    if (row < 0 || row >= d->rowCount || column < 0 || column >= d->columnCount) {
        return {};
    }
    const std::vector<Private::CellData> cells = d->lineCells(d->displayRowLine(row));
    const Private::CellData& data = cells[static_cast<size_t>(column)];
    Cell cell;
    cell.text = data.text;
    cell.foreground = toColour(data.style.foreground, d->foreground);
    cell.background = toColour(data.style.background, d->background);
    cell.bold = data.style.flags & TerminalScrollback::bold;
    cell.italic = data.style.flags & TerminalScrollback::italic;
    cell.underline = data.style.flags & TerminalScrollback::underline;
    cell.reverse = data.style.flags & TerminalScrollback::reverse;
    cell.width = data.width;
    return cell;
}

bool TerminalView::altScreen() const noexcept {
    return d->altScreen;
}

void TerminalView::setColours(QColor background, QColor foreground) {
    d->background = background;
    d->foreground = foreground;
    d->setDefaultColours();
    d->markAllDirty();
}

void TerminalView::setTerminalFont(const QFont& font) {
    d->font = font;
    d->updateMetrics();
    if (isVisible()) {
        d->updateGrid();
    }
    d->markAllDirty();
}

QFont TerminalView::terminalFont() const {
    return d->font;
}

QString TerminalView::linkAt(int row, int column) const {
    const Private::Link* link = d->linkAt(Private::Position{d->displayRowLine(row), column});
    return link ? link->uri : QString();
}

QString TerminalView::scrollbackLineText(int index) const {
    if (index < 0 || index >= d->scrollback.size()) {
        return {};
    }
    QString text;
    for (const Private::CellData& cell : d->lineCells(d->firstKeptLine() + index)) {
        if (!cell.continuation) {
            text += cell.text.isEmpty() ? u" "_s : cell.text;
        }
    }
    while (text.endsWith(u' ')) {
        text.chop(1);
    }
    return text;
}

int TerminalView::scrollOffset() const noexcept {
    return d->scrollOffset;
}

void TerminalView::setScrollOffset(int lines) {
    d->setScrollOffset(lines);
}

QString TerminalView::selectedText() const {
    if (!d->hasSelection) {
        return {};
    }
    const auto [start, end] = d->orderedSelection();
    QStringList lines;
    for (qint64 line = start.line; line <= end.line; ++line) {
        const std::vector<Private::CellData> cells = d->lineCells(line);
        const int first = line == start.line ? start.column : 0;
        const int last = line == end.line ? end.column : d->columnCount - 1;
        QString text;
        for (int column = first; column <= last && column < static_cast<int>(cells.size());
             ++column) {
            const Private::CellData& cell = cells[static_cast<size_t>(column)];
            if (!cell.continuation) {
                text += cell.text.isEmpty() ? u" "_s : cell.text;
            }
        }
        while (text.endsWith(u' ')) {
            text.chop(1);
        }
        lines.append(text);
    }
    return lines.join(u'\n');
}

void TerminalView::copySelection() const {
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TerminalView::paste(const QString& text) {
    if (text.isEmpty() || !d->master.valid()) {
        return;
    }
    QString normalised = text;
    normalised.replace(u"\r\n"_s, u"\r"_s);
    normalised.replace(u'\n', u'\r');
    // Pasted text cannot end a bracketed paste early and run the rest as typed commands.
    normalised.remove(u"\x1b[201~"_s);
    d->setScrollOffset(0);
    vterm_keyboard_start_paste(d->vt.get());
    d->send(normalised.toUtf8());
    vterm_keyboard_end_paste(d->vt.get());
}

QSize TerminalView::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {80 * d->cellWidth + margins.left() + margins.right(),
            24 * d->cellHeight + margins.top() + margins.bottom()};
}

void TerminalView::dataReceived(QByteArrayView chunk) {
    d->feed(chunk);
}

void TerminalView::processTerminated(std::optional<int>) {
    d->markAllDirty();
}

void TerminalView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor base = d->reverseScreen ? d->foreground : d->background;
    painter.fillRect(event->rect(), base);
    const QRect area = contentsRect();
    const int first = std::max(0, (event->rect().top() - area.top()) / d->cellHeight);
    const int last =
        std::min(d->rowCount - 1, (event->rect().bottom() - area.top()) / d->cellHeight);
    for (int row = first; row <= last; ++row) {
        d->paintRow(painter, row, area);
    }
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d->updateGrid();
    d->markAllDirty();
}

bool TerminalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Control keys belong to the program in the terminal (Ctrl+C, Ctrl+W, ...), not to
        // window shortcuts; Ctrl+Shift combinations stay available for copy and paste.
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier || mods == Qt::ControlModifier || mods == Qt::AltModifier) {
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

    if (ctrl && shift && key == Qt::Key_C) {
        copySelection();
        return;
    }
    if (ctrl && shift && key == Qt::Key_V) {
        paste(QGuiApplication::clipboard()->text());
        return;
    }
    if (shift && !ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const int page = std::max(1, d->rowCount - 1);
        d->setScrollOffset(d->scrollOffset + (key == Qt::Key_PageUp ? page : -page));
        return;
    }

    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return; // a modifier on its own types nothing and keeps the scrollback where it is
    default:
        break;
    }

    d->setScrollOffset(0);
    d->resetBlink();
    const VTermModifier mod = d->modifiers(mods);
    const bool keypad = mods & Qt::KeypadModifier;
    VTermKey vtermKey = VTERM_KEY_NONE;
    switch (key) {
    case Qt::Key_Return:
        vtermKey = VTERM_KEY_ENTER;
        break;
    case Qt::Key_Enter:
        vtermKey = keypad ? VTERM_KEY_KP_ENTER : VTERM_KEY_ENTER;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        vtermKey = VTERM_KEY_TAB;
        break;
    case Qt::Key_Backspace:
        vtermKey = VTERM_KEY_BACKSPACE;
        break;
    case Qt::Key_Escape:
        vtermKey = VTERM_KEY_ESCAPE;
        break;
    case Qt::Key_Up:
        vtermKey = VTERM_KEY_UP;
        break;
    case Qt::Key_Down:
        vtermKey = VTERM_KEY_DOWN;
        break;
    case Qt::Key_Left:
        vtermKey = VTERM_KEY_LEFT;
        break;
    case Qt::Key_Right:
        vtermKey = VTERM_KEY_RIGHT;
        break;
    case Qt::Key_Insert:
        vtermKey = VTERM_KEY_INS;
        break;
    case Qt::Key_Delete:
        vtermKey = VTERM_KEY_DEL;
        break;
    case Qt::Key_Home:
        vtermKey = VTERM_KEY_HOME;
        break;
    case Qt::Key_End:
        vtermKey = VTERM_KEY_END;
        break;
    case Qt::Key_PageUp:
        vtermKey = VTERM_KEY_PAGEUP;
        break;
    case Qt::Key_PageDown:
        vtermKey = VTERM_KEY_PAGEDOWN;
        break;
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
            vtermKey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
        } else if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
            vtermKey = static_cast<VTermKey>(VTERM_KEY_KP_0 + (key - Qt::Key_0));
        } else if (keypad) {
            switch (key) {
            case Qt::Key_Asterisk:
                vtermKey = VTERM_KEY_KP_MULT;
                break;
            case Qt::Key_Plus:
                vtermKey = VTERM_KEY_KP_PLUS;
                break;
            case Qt::Key_Comma:
                vtermKey = VTERM_KEY_KP_COMMA;
                break;
            case Qt::Key_Minus:
                vtermKey = VTERM_KEY_KP_MINUS;
                break;
            case Qt::Key_Period:
                vtermKey = VTERM_KEY_KP_PERIOD;
                break;
            case Qt::Key_Slash:
                vtermKey = VTERM_KEY_KP_DIVIDE;
                break;
            case Qt::Key_Equal:
                vtermKey = VTERM_KEY_KP_EQUAL;
                break;
            default:
                break;
            }
        }
        break;
    }
    if (vtermKey != VTERM_KEY_NONE) {
        const VTermModifier keyMod =
            key == Qt::Key_Backtab ? static_cast<VTermModifier>(mod | VTERM_MOD_SHIFT) : mod;
        vterm_keyboard_key(d->vt.get(), vtermKey, keyMod);
        return;
    }

    // Control characters are sent as the classic bytes, which every shell understands.
    if (ctrl && !shift) {
        char control = 0;
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            control = static_cast<char>(key - Qt::Key_A + 1);
        } else {
            switch (key) {
            case Qt::Key_Space:
            case Qt::Key_At:
            case Qt::Key_2:
                control = '\0';
                break;
            case Qt::Key_BracketLeft:
                control = '\x1b';
                break;
            case Qt::Key_Backslash:
                control = '\x1c';
                break;
            case Qt::Key_BracketRight:
                control = '\x1d';
                break;
            case Qt::Key_AsciiCircum:
            case Qt::Key_6:
                control = '\x1e';
                break;
            case Qt::Key_Underscore:
            case Qt::Key_Minus:
                control = '\x1f';
                break;
            case Qt::Key_Question:
                control = '\x7f';
                break;
            default:
                control = -1;
                break;
            }
        }
        if (control != -1) {
            QByteArray bytes;
            if (alt) {
                bytes.append('\x1b');
            }
            bytes.append(control);
            d->send(bytes);
            return;
        }
    }

    const QString text = event->text();
    if (text.isEmpty()) {
        return;
    }
    const auto textMod = static_cast<VTermModifier>(alt ? VTERM_MOD_ALT : VTERM_MOD_NONE);
    for (const char32_t codePoint : text.toUcs4()) {
        if (codePoint < 0x20 || codePoint == 0x7f) {
            d->send(QByteArray(1, static_cast<char>(codePoint)));
        } else {
            vterm_keyboard_unichar(d->vt.get(), static_cast<uint32_t>(codePoint), textMod);
        }
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        d->setScrollOffset(0);
        d->send(event->commitString().toUtf8());
    }
    event->accept();
}

void TerminalView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (d->reportsMouse(event->modifiers())) {
        d->mouseReport(event, true);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        paste(clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                             : clipboard->text());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Private::Position position = d->positionAt(point);
    d->pressMoved = false;
    d->selecting = true;
    const bool tripleClick =
        d->lastDoubleClick.isValid() &&
        d->lastDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
        (point - d->lastDoubleClickPos).manhattanLength() < QApplication::startDragDistance();
    if (tripleClick) {
        d->selectionMode = Private::SelectionMode::line;
        d->selectLine(position);
        d->lastDoubleClick.invalidate();
    } else if (event->modifiers() & Qt::ShiftModifier && d->hasSelection) {
        d->extent = position;
    } else {
        d->selectionMode = Private::SelectionMode::cell;
        d->hasSelection = false;
        d->anchor = d->extent = position;
    }
    d->markAllDirty();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event) {
    if (d->reportsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position().toPoint());
        vterm_mouse_move(d->vt.get(), cell.y(), cell.x(), d->modifiers(event->modifiers()));
        return;
    }
    if (!d->selecting || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const QRect area = contentsRect();
    // Dragging past the top or bottom edge scrolls through the scrollback.
    if (point.y() < area.top()) {
        d->setScrollOffset(d->scrollOffset + 1);
    } else if (point.y() > area.bottom()) {
        d->setScrollOffset(d->scrollOffset - 1);
    }
    const Private::Position position = d->positionAt(point);
    if (d->selectionMode == Private::SelectionMode::line) {
        d->extent = {position.line, position < d->anchor ? 0 : d->columnCount - 1};
    } else {
        d->extent = position;
    }
    if (position != d->anchor) {
        d->pressMoved = true;
        d->hasSelection = true;
    }
    d->markAllDirty();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event) {
    if (d->reportsMouse(event->modifiers())) {
        d->mouseReport(event, false);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    d->selecting = false;
    if (d->hasSelection) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
        return;
    }
    if (!d->pressMoved) {
        if (const Private::Link* link = d->linkAt(d->positionAt(event->position().toPoint()))) {
            const QString uri = link->uri;
            const QString params = link->params;
            d->currentDelegate().openLink(*this, uri, params);
        }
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
    d->selectionMode = Private::SelectionMode::word;
    d->selectWord(d->positionAt(event->position().toPoint()));
    d->selecting = false;
    d->lastDoubleClick.start();
    d->lastDoubleClickPos = event->position().toPoint();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
    d->markAllDirty();
}

void TerminalView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 40; // three lines per notch of 120
    if (steps == 0) {
        return;
    }
    if (d->reportsMouse(event->modifiers())) {
        const QPoint cell = d->cellAt(event->position().toPoint());
        const VTermModifier mod = d->modifiers(event->modifiers());
        vterm_mouse_move(d->vt.get(), cell.y(), cell.x(), mod);
        for (int i = 0; i < std::abs(steps) / 3 + 1; ++i) {
            vterm_mouse_button(d->vt.get(), steps > 0 ? 4 : 5, true, mod);
        }
    } else if (d->altScreen) {
        // Full-screen programs without mouse reporting scroll with the arrow keys.
        for (int i = 0; i < std::abs(steps); ++i) {
            vterm_keyboard_key(d->vt.get(), steps > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN,
                               VTERM_MOD_NONE);
        }
    } else {
        d->setScrollOffset(d->scrollOffset + steps);
    }
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    vterm_state_focus_in(d->state);
    d->resetBlink();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    vterm_state_focus_out(d->state);
    d->resetBlink();
}

bool TerminalView::focusNextPrevChild(bool) {
    return false; // Tab belongs to the terminal
}
