#pragma once

#include "terminal/EscapeStringBuffer.h"
#include "terminal/TerminalCell.h"
#include "terminal/TerminalColours.h"
#include "terminal/TerminalInputEncoder.h"
#include "terminal/TerminalInputGuard.h"
#include "terminal/TerminalScrollback.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <vterm.h>

// The emulator: libvterm's screen behind the guards it needs, the string sequences it leaves to
// us (OSC 7, 8 and 52), links and the scrollback. What changes is told to an observer, from
// inside feed() and resize().
class TerminalScreen {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        // Cells written (end exclusive); rowsMoved when they only moved, as in a scroll.
        virtual void rowsChanged(int startRow, int endRow) = 0;
        virtual void rowsMoved(int startRow, int endRow) = 0;
        virtual void everythingChanged() = 0;
        virtual void cursorMoved(int oldRow, int newRow) = 0;
        virtual void cursorBlinkChanged() = 0;
        virtual void altScreenChanged() = 0;
        virtual void linePushed() = 0;
        virtual void linePopped() = 0;
        virtual void savedLinesErased() = 0;
        virtual void titleChanged(const QString& title) = 0;
        virtual void directoryChanged(const QString& directory) = 0;
        virtual void clipboardCopy(const QByteArray& content) = 0;
        virtual void bell() = 0;
        // Bytes the emulator answers or encodes, for the child.
        virtual void output(QByteArrayView bytes) = 0;
    };
    struct Link {
        TerminalPosition start, end; // end exclusive
        QString uri, params;
        QString text; // what its cells held when it closed: once that changes, it is gone
    };

    explicit TerminalScreen(Observer& observer,
                            const TerminalColours::Scheme& colours = TerminalColours::dark());
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Output of the child, in chunks as read.
    void feed(QByteArrayView chunk);
    // Empties the scrollback, as ED 3 does.
    void eraseSavedLines();
    // Forgets a string sequence cut off by a previous child.
    void resetInput() noexcept;
    void resize(int rows, int columns);
    // Cells keep a "default" tag for the background and foreground, which programs may ask for;
    // the sixteen named colours are the scheme's.
    void setColours(const QColor& background, const QColor& foreground,
                    const TerminalColours::Scheme& scheme);

    [[nodiscard]] int rows() const noexcept { return m_rows; }
    [[nodiscard]] int columns() const noexcept { return m_columns; }
    [[nodiscard]] bool altScreen() const noexcept { return m_altScreen; }
    [[nodiscard]] bool cursorVisible() const noexcept { return m_cursorVisible; }
    [[nodiscard]] bool cursorBlink() const noexcept { return m_cursorBlink; }
    [[nodiscard]] int cursorShape() const noexcept { return m_cursorShape; }
    [[nodiscard]] int mouseMode() const noexcept { return m_mouseMode; }
    [[nodiscard]] bool reverse() const noexcept { return m_reverse; }
    [[nodiscard]] bool alternateScroll() const noexcept { return m_input.alternateScroll(); }
    [[nodiscard]] VTermPos cursor() const noexcept { return m_cursor; }

    [[nodiscard]] const TerminalScrollback& scrollback() const noexcept { return m_scrollback; }
    [[nodiscard]] qint64 totalPushed() const noexcept { return m_totalPushed; }
    [[nodiscard]] qint64 firstKeptLine() const noexcept {
        return m_totalPushed - m_scrollback.size();
    }
    // A line as cells, columns() of them; blank where nothing is kept.
    [[nodiscard]] std::vector<TerminalCell> lineCells(qint64 line) const;
    [[nodiscard]] const Link* linkAt(TerminalPosition position) const noexcept;
    // Appends the line's text to text: cells never written are spaces, but at the end, which is
    // left out. Folded: each character in its case-folded form, for searches ignoring case.
    void appendLineText(qint64 line, QString& text, bool folded = false) const;
    // The column of the cell the unit-th UTF-16 unit of that text came from.
    [[nodiscard]] int columnOfUnit(qint64 line, qsizetype unit) const;
    // The screen wrapped the line: its text goes on in the next one.
    [[nodiscard]] bool lineWrapped(qint64 line) const noexcept;

    // The key modes the program has set.
    [[nodiscard]] TerminalInputEncoder::KeyModes keyModes();
    // The program asked for bracketed paste (mode 2004).
    [[nodiscard]] bool bracketedPaste();
    // Input that libvterm frames in the modes the program chose.
    void mouseMove(int row, int column, VTermModifier modifiers);
    void mouseButton(int button, bool pressed, VTermModifier modifiers);
    void focusIn();
    void focusOut();

private:
    struct VTermDeleter {
        void operator()(VTerm* vt) const noexcept { vterm_free(vt); }
    };

    [[nodiscard]] TerminalCell screenCell(int row, int column) const;
    [[nodiscard]] qint64 cursorLine() const noexcept;
    // Calls add(column, c) for each code point of the line's text, as appendLineText() has it,
    // until add returns false.
    template <typename Add>
    void forEachCodePoint(qint64 line, Add&& add) const;
    // Output between two line breaks is a segment: the rows its text crossed were wrapped, and
    // the row a line break ends was not. A sequence that may move the cursor to another row
    // starts a segment afresh.
    void startSegment() noexcept;
    void endSegment();
    void markWrapped(qint64 line, bool wrapped);
    void handleOsc(QByteArrayView command);
    // Answers a cursor position report as xterm does, in origin mode from the region's top.
    void reportCursor(const TerminalInputGuard::Mark& mark);
    // The first row of the scrolling region when the mark was made in origin mode, else none.
    [[nodiscard]] std::optional<int> originTop(const TerminalInputGuard::Mark& mark) const noexcept;

    // Each screen keeps its own saved cursor (position and pen), as in xterm; libvterm 0.1.4
    // keeps one for both, which is made to hold the current screen's whenever screens switch.
    struct SavedCursor {
        VTermPos position{0, 0};
        QByteArray pen; // the SGR sequence that sets it again
    };
    [[nodiscard]] SavedCursor currentCursor() const;
    // Writes, past the guard, what puts the cursor and pen as saved; origin mode is off meanwhile.
    [[nodiscard]] static QByteArray placing(const SavedCursor& saved, std::optional<int> top);
    // Puts the current screen's saved cursor in libvterm's one place for it.
    void loadSavedCursor(const TerminalInputGuard::Mark& mark);
    void handleCursorMark(const TerminalInputGuard::Mark& mark);
    void writeDirect(QByteArrayView bytes);
    // The text of the cells from start to end (exclusive), as links keep it.
    // Rows read are kept in lines when given.
    [[nodiscard]] QString
    spanText(TerminalPosition start, TerminalPosition end,
             std::map<qint64, std::vector<TerminalCell>>* lines = nullptr) const;
    // Drops the links on screen whose cells were written over since they closed.
    void dropOverwrittenLinks();
    void setDefaultColours();
    void setPalette(const TerminalColours::Scheme& scheme);

    static int onDamage(VTermRect rect, void* user);
    static int onMoveRect(VTermRect dest, VTermRect src, void* user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
    static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);
    static int onBell(void* user);
    static int onResize(int rows, int columns, void* user);
    static int onPushLine(int columns, const VTermScreenCell* cells, void* user);
    static int onPopLine(int columns, VTermScreenCell* cells, void* user);
    static int onOsc(const char* command, size_t length, void* user);
    static void onOutput(const char* bytes, size_t length, void* user);

    Observer& m_observer;
    std::unique_ptr<VTerm, VTermDeleter> m_vt;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    TerminalScrollback m_scrollback;
    EscapeStringBuffer m_strings;
    TerminalInputGuard m_input;
    // libvterm 0.1.4 copies string sequences with strncpy, reading past the bytes it was given
    // up to a NUL; each piece goes in as a copy that ends in one.
    QByteArray m_terminated;
    std::vector<TerminalInputGuard::Mark> m_marks;
    // Wrap marks of the rows on screen, and those of the other screen (main or alternate).
    std::deque<bool> m_wrapped, m_otherWrapped;
    qint64 m_segmentStart = 0;
    // A row leaving for the scrollback, converted; kept to spare an allocation per line.
    std::vector<VTermScreenCell> m_pushed;
    // Where the emulator's output goes while keyModes() asks it.
    std::optional<QByteArray> m_probe;

    QColor m_background, m_foreground;
    int m_rows = 24;
    int m_columns = 80;
    bool m_altScreen = false;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    int m_cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int m_mouseMode = VTERM_PROP_MOUSE_NONE;
    bool m_reverse = false;
    bool m_reverseToggled = false; // the damage that follows is only the mode's
    VTermPos m_cursor{0, 0};
    qint64 m_totalPushed = 0;

    // Saved cursors of the main and the alternate screen, and which one libvterm holds.
    std::array<std::optional<SavedCursor>, 2> m_savedCursors;
    bool m_savedCursorAlt = false;

    std::vector<Link> m_links;
    // Cells were written or moved during the current feed.
    bool m_damaged = false;
    std::optional<Link> m_openLink;
};
