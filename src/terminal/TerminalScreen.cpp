#include "terminal/TerminalScreen.h"

#include "terminal/TerminalColours.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr int scrollbackCapacity = 10000;
constexpr int maxLinks = 4096;
constexpr qsizetype maxLinkLength = 2083;

// Indexed colours to RGB; the grey ramp is xterm's (libvterm's own differs slightly). The tags
// for the default colours stay, which libvterm's conversion drops.
void toRgb(const VTermScreen* screen, VTermColor& colour) {
    if (VTERM_COLOR_IS_RGB(&colour)) {
        return; // nothing to convert, and the tags stay
    }
    const uint8_t flags = colour.type & VTERM_COLOR_DEFAULT_MASK;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 232) {
        const auto grey = static_cast<uint8_t>(8 + 10 * (colour.indexed.idx - 232));
        vterm_color_rgb(&colour, grey, grey, grey);
    } else {
        vterm_screen_convert_color_to_rgb(screen, &colour);
    }
    colour.type |= flags;
}

// A cell as libvterm 0.1.4 hands it out, to RGB colours, mending two of its faults. Cells it
// adds in a resize, and the blanks of lines it takes back from the scrollback, come zeroed: black
// on black, where they should have the default colours. With the reverse-screen mode on, every
// cell comes reversed, explicit colours too, where only the defaults should swap (which the
// renderer does).
void toShownColours(const VTermScreen* screen, VTermScreenCell& cell, bool reverseScreen) {
    if (reverseScreen) {
        cell.attrs.reverse = !cell.attrs.reverse;
    }
    const auto zeroed = [](const VTermColor& colour) {
        return colour.type == VTERM_COLOR_RGB && colour.rgb.red == 0 && colour.rgb.green == 0 &&
               colour.rgb.blue == 0;
    };
    const bool blank = cell.chars[0] == 0 && zeroed(cell.fg) && zeroed(cell.bg);
    toRgb(screen, cell.fg);
    toRgb(screen, cell.bg);
    if (blank) {
        cell.fg.type |= VTERM_COLOR_DEFAULT_FG;
        cell.bg.type |= VTERM_COLOR_DEFAULT_BG;
    }
}

VTermColor toVTerm(const QColor& colour) noexcept {
    VTermColor result;
    vterm_color_rgb(&result, static_cast<uint8_t>(colour.red()),
                    static_cast<uint8_t>(colour.green()), static_cast<uint8_t>(colour.blue()));
    return result;
}

} // namespace

TerminalScreen::TerminalScreen(Observer& observer, const TerminalColours::Scheme& colours)
    : m_observer(observer)
    , m_vt(vterm_new(24, 80))
    , m_scrollback(scrollbackCapacity)
    , m_wrapped(24, false)
    , m_otherWrapped(24, false) {
    // Tables libvterm keeps pointers to, so they live as long as the program.
    static constexpr VTermScreenCallbacks screenCallbacks{
        .damage = &TerminalScreen::onDamage,
        .moverect = &TerminalScreen::onMoveRect,
        .movecursor = &TerminalScreen::onMoveCursor,
        .settermprop = &TerminalScreen::onSetTermProp,
        .bell = &TerminalScreen::onBell,
        .resize = &TerminalScreen::onResize,
        .sb_pushline = &TerminalScreen::onPushLine,
        .sb_popline = &TerminalScreen::onPopLine,
    };
    static constexpr VTermParserCallbacks fallbackCallbacks{
        .text = nullptr,
        .control = nullptr,
        .escape = nullptr,
        .csi = nullptr,
        .osc = &TerminalScreen::onOsc,
        .dcs = nullptr,
        .resize = nullptr,
    };

    vterm_set_utf8(m_vt.get(), 1);
    vterm_output_set_callback(m_vt.get(), &TerminalScreen::onOutput, this);
    m_screen = vterm_obtain_screen(m_vt.get());
    m_state = vterm_obtain_state(m_vt.get());
    vterm_screen_set_callbacks(m_screen, &screenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(m_screen, &fallbackCallbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    // Before the reset, so every cell starts out tagged with the default colours.
    setDefaultColours();
    vterm_screen_reset(m_screen, 1);
    setPalette(colours);
    vterm_state_set_bold_highbright(m_state, 0);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(QByteArrayView chunk) {
    m_strings.push(chunk, [this](QByteArrayView bytes) {
        // A QByteArray ends in NUL, which libvterm's string parser reads up to.
        m_terminated.resize(0);
        m_marks.clear();
        m_input.filter(bytes, m_terminated, &m_marks);
        qsizetype done = 0;
        const auto writeTo = [this, &done](qsizetype end) {
            if (end > done) {
                vterm_input_write(m_vt.get(), m_terminated.constData() + done,
                                  static_cast<size_t>(end - done));
                done = end;
            }
        };
        // Cut only after a control sequence or before a control, never inside a string.
        for (const TerminalInputGuard::Mark& mark : m_marks) {
            writeTo(mark.at);
            switch (mark.kind) {
            case TerminalInputGuard::Mark::Kind::eraseSavedLines:
                eraseSavedLines();
                break;
            case TerminalInputGuard::Mark::Kind::lineBreak:
                endSegment();
                writeTo(mark.at + 1);
                startSegment();
                break;
            case TerminalInputGuard::Mark::Kind::jump:
                // Modes 47 and 1047 switch screens without saving or restoring.
                loadSavedCursor(mark);
                startSegment();
                break;
            case TerminalInputGuard::Mark::Kind::conceal:
            case TerminalInputGuard::Mark::Kind::reveal: {
                // Concealed text is kept in the font attribute, which libvterm has and nothing
                // else uses.
                static constexpr char conceal[] = "\x1b[18m";
                static constexpr char reveal[] = "\x1b[10m";
                const bool hide = mark.kind == TerminalInputGuard::Mark::Kind::conceal;
                vterm_input_write(m_vt.get(), hide ? conceal : reveal,
                                  (hide ? sizeof conceal : sizeof reveal) - 1);
                break;
            }
            case TerminalInputGuard::Mark::Kind::cursorReport:
            case TerminalInputGuard::Mark::Kind::decCursorReport:
                reportCursor(mark);
                break;
            case TerminalInputGuard::Mark::Kind::cursorSaved:
            case TerminalInputGuard::Mark::Kind::cursorRestored:
            case TerminalInputGuard::Mark::Kind::alternateEntered:
            case TerminalInputGuard::Mark::Kind::alternateLeft:
                handleCursorMark(mark);
                break;
            }
        }
        writeTo(m_terminated.size());
    });
    vterm_screen_flush_damage(m_screen);
    m_reverseToggled = false;
    if (std::exchange(m_damaged, false) && !m_links.empty()) {
        dropOverwrittenLinks();
    }
}

std::optional<int> TerminalScreen::originTop(const TerminalInputGuard::Mark& mark) const noexcept {
    if (mark.top <= 0) {
        return std::nullopt;
    }
    // The region as libvterm takes it: only when it is valid for the screen as it is.
    const int top = std::min(mark.top - 1, m_rows);
    const int bottom = mark.bottom > 0 ? std::min(mark.bottom, m_rows) : m_rows;
    return bottom <= top ? 0 : top;
}

void TerminalScreen::reportCursor(const TerminalInputGuard::Mark& mark) {
    // In origin mode rows count from the top of the scrolling region.
    const int top = originTop(mark).value_or(0);
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    const QByteArray row = QByteArray::number(std::max(1, position.row - top + 1));
    const QByteArray column = QByteArray::number(position.col + 1);
    const bool dec = mark.kind == TerminalInputGuard::Mark::Kind::decCursorReport;
    m_observer.output(QByteArray((dec ? "\x1b[?" : "\x1b[") + row + ';' + column + 'R'));
}

void TerminalScreen::writeDirect(QByteArrayView bytes) {
    vterm_input_write(m_vt.get(), bytes.data(), static_cast<size_t>(bytes.size()));
}

TerminalScreen::SavedCursor TerminalScreen::currentCursor() const {
    SavedCursor saved;
    vterm_state_get_cursorpos(m_state, &saved.position);
    VTermValue value;
    QByteArray pen = "\x1b[0";
    const auto flag = [&](VTermAttr attr, const char* on) {
        if (vterm_state_get_penattr(m_state, attr, &value) && value.boolean) {
            pen += on;
        }
    };
    flag(VTERM_ATTR_BOLD, ";1");
    flag(VTERM_ATTR_ITALIC, ";3");
    flag(VTERM_ATTR_BLINK, ";5");
    flag(VTERM_ATTR_REVERSE, ";7");
    flag(VTERM_ATTR_STRIKE, ";9");
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_UNDERLINE, &value) && value.number != 0) {
        pen += value.number == VTERM_UNDERLINE_DOUBLE ? ";21" : ";4";
    }
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_FONT, &value) && value.number != 0) {
        pen += ';' + QByteArray::number(10 + value.number);
    }
    const auto colour = [&](VTermAttr attr, const char* select) {
        if (!vterm_state_get_penattr(m_state, attr, &value) ||
            (value.color.type & VTERM_COLOR_DEFAULT_MASK) != 0) {
            return;
        }
        pen += select;
        if (VTERM_COLOR_IS_INDEXED(&value.color)) {
            pen += ";5;" + QByteArray::number(value.color.indexed.idx);
        } else {
            pen += ";2;" + QByteArray::number(value.color.rgb.red) + ';' +
                   QByteArray::number(value.color.rgb.green) + ';' +
                   QByteArray::number(value.color.rgb.blue);
        }
    };
    colour(VTERM_ATTR_FOREGROUND, ";38");
    colour(VTERM_ATTR_BACKGROUND, ";48");
    saved.pen = pen + 'm';
    return saved;
}

QByteArray TerminalScreen::placing(const SavedCursor& saved, std::optional<int> top) {
    // Origin mode off, so the position is the screen's; both mode changes home the cursor.
    QByteArray bytes = top ? "\x1b[?6l" : "";
    bytes += "\x1b[" + QByteArray::number(saved.position.row + 1) + ';' +
             QByteArray::number(saved.position.col + 1) + 'H' + saved.pen;
    return bytes;
}

void TerminalScreen::loadSavedCursor(const TerminalInputGuard::Mark& mark) {
    if (m_savedCursorAlt == m_altScreen) {
        return;
    }
    m_savedCursorAlt = m_altScreen;
    const std::optional<int> top = originTop(mark);
    const SavedCursor now = currentCursor();
    // Never saved on this screen: the top left corner with the default pen, as after a reset.
    const SavedCursor saved =
        m_savedCursors[m_altScreen ? 1 : 0].value_or(SavedCursor{{0, 0}, "\x1b[0m"});
    QByteArray bytes = placing(saved, top) + "\x1b"
                                             "7";
    if (top) {
        // Back in origin mode, where the cursor was: inside the region, counted from its top.
        bytes += "\x1b[?6h\x1b[" + QByteArray::number(std::max(1, now.position.row - *top + 1)) +
                 ';' + QByteArray::number(now.position.col + 1) + 'H' + now.pen;
    } else {
        bytes += placing(now, std::nullopt);
    }
    writeDirect(bytes);
}

void TerminalScreen::handleCursorMark(const TerminalInputGuard::Mark& mark) {
    using Kind = TerminalInputGuard::Mark::Kind;
    switch (mark.kind) {
    case Kind::cursorSaved:
        m_savedCursors[m_altScreen ? 1 : 0] = currentCursor();
        m_savedCursorAlt = m_altScreen;
        break;
    case Kind::alternateEntered:
        // Saved on the main screen just before the switch; the cursor has not moved since.
        m_savedCursors[0] = currentCursor();
        m_savedCursorAlt = false;
        loadSavedCursor(mark);
        startSegment();
        break;
    case Kind::alternateLeft:
        // libvterm restored whatever it held; the main screen's own comes back instead.
        if (m_savedCursorAlt != m_altScreen) {
            loadSavedCursor(mark);
            writeDirect("\x1b"
                        "8");
        }
        startSegment();
        break;
    default:
        loadSavedCursor(mark);
        startSegment();
        break;
    }
}

QString TerminalScreen::spanText(TerminalPosition start, TerminalPosition end,
                                 std::map<qint64, std::vector<TerminalCell>>* lines) const {
    QString text;
    for (qint64 line = start.line; line <= end.line; ++line) {
        std::vector<TerminalCell> fetched;
        const std::vector<TerminalCell>* cells = &fetched;
        if (lines) {
            auto found = lines->find(line);
            if (found == lines->end()) {
                found = lines->emplace(line, lineCells(line)).first;
            }
            cells = &found->second;
        } else {
            fetched = lineCells(line);
        }
        const int from = line == start.line ? start.column : 0;
        const int to = line == end.line ? end.column : static_cast<int>(cells->size());
        for (int column = std::max(0, from);
             column < std::min({to, m_columns, static_cast<int>(cells->size())}); ++column) {
            const TerminalCell& cell = (*cells)[static_cast<size_t>(column)];
            if (!cell.continuation) {
                text += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
            }
        }
    }
    return text;
}

void TerminalScreen::dropOverwrittenLinks() {
    // Those in the scrollback no longer change; on screen, a link whose text is not what it was
    // has had its cells written over (or moved within a scrolling region) and is gone. Each row
    // is read once however many links it holds.
    std::map<qint64, std::vector<TerminalCell>> lines;
    std::erase_if(m_links, [this, &lines](const Link& link) {
        return link.end.line >= m_totalPushed &&
               spanText(link.start, link.end, &lines) != link.text;
    });
}

void TerminalScreen::eraseSavedLines() {
    m_scrollback.clear();
    const qint64 first = firstKeptLine();
    std::erase_if(m_links, [first](const Link& link) { return link.end.line <= first; });
    m_observer.savedLinesErased();
}

qint64 TerminalScreen::cursorLine() const noexcept {
    VTermPos position;
    vterm_state_get_cursorpos(m_state, &position);
    return m_totalPushed + position.row;
}

void TerminalScreen::startSegment() noexcept {
    m_segmentStart = cursorLine();
}

void TerminalScreen::endSegment() {
    const qint64 end = cursorLine();
    for (qint64 line = std::max(m_segmentStart, firstKeptLine()); line < end; ++line) {
        markWrapped(line, true);
    }
    markWrapped(end, false);
}

void TerminalScreen::markWrapped(qint64 line, bool wrapped) {
    if (line >= m_totalPushed) {
        const auto row = static_cast<size_t>(line - m_totalPushed);
        if (row < m_wrapped.size()) {
            m_wrapped[row] = wrapped;
        }
    } else if (line >= firstKeptLine() && !m_altScreen) {
        m_scrollback.setWrapped(static_cast<int>(line - firstKeptLine()), wrapped);
    }
}

bool TerminalScreen::lineWrapped(qint64 line) const noexcept {
    // A mark left on a row that was erased since is not taken: a wrapped row has text up to
    // its last cell, or the one before when a wide character did not fit there.
    if (line >= m_totalPushed) {
        const auto row = static_cast<size_t>(line - m_totalPushed);
        if (row >= m_wrapped.size() || !m_wrapped[row]) {
            return false;
        }
        for (int column = std::max(0, m_columns - 2); column < m_columns; ++column) {
            VTermScreenCell cell{};
            if (vterm_screen_get_cell(m_screen, VTermPos{static_cast<int>(row), column}, &cell) &&
                cell.chars[0] != 0) {
                return true;
            }
        }
        return false;
    }
    if (line < firstKeptLine()) {
        return false;
    }
    const TerminalScrollback::Line& stored =
        m_scrollback.line(static_cast<int>(line - firstKeptLine()));
    return stored.wrapped && static_cast<int>(stored.cells.size()) + 1 >= m_columns;
}

void TerminalScreen::resetInput() noexcept {
    m_strings.reset();
}

void TerminalScreen::resize(int rows, int columns) {
    vterm_set_size(m_vt.get(), rows, columns);
    vterm_screen_flush_damage(m_screen);
    m_rows = rows;
    m_columns = columns;
}

void TerminalScreen::setColours(const QColor& background, const QColor& foreground,
                                const TerminalColours::Scheme& scheme) {
    m_background = background;
    m_foreground = foreground;
    setDefaultColours();
    setPalette(scheme);
    // libvterm 0.1.4 leaves the pen with the old default colours, no longer tagged as the
    // default; SGR 39;49 takes up the new ones, so what is written next follows them.
    static constexpr char defaultPen[] = "\x1b[39;49m";
    vterm_input_write(m_vt.get(), defaultPen, sizeof defaultPen - 1);
    vterm_screen_flush_damage(m_screen);
}

void TerminalScreen::setDefaultColours() {
    const VTermColor fg = toVTerm(m_foreground);
    const VTermColor bg = toVTerm(m_background);
    vterm_state_set_default_colors(m_state, &fg, &bg);
}

void TerminalScreen::setPalette(const TerminalColours::Scheme& scheme) {
    for (int index = 0; index < static_cast<int>(scheme.ansi.size()); ++index) {
        const auto& rgb = scheme.ansi[static_cast<size_t>(index)];
        VTermColor colour;
        vterm_color_rgb(&colour, rgb[0], rgb[1], rgb[2]);
        vterm_state_set_palette_color(m_state, index, &colour);
    }
}

// Input -----------------------------------------------------------------------------------------

TerminalInputEncoder::KeyModes TerminalScreen::keyModes() {
    // libvterm 0.1.4 keeps these modes to itself; what it would send for two keys tells them.
    const auto probe = [this](VTermKey key) {
        m_probe.emplace();
        vterm_keyboard_key(m_vt.get(), key, VTERM_MOD_NONE);
        const bool application = m_probe->startsWith("\x1bO");
        m_probe.reset();
        return application;
    };
    return {probe(VTERM_KEY_UP), probe(VTERM_KEY_KP_ENTER)};
}

bool TerminalScreen::bracketedPaste() {
    // As with the key modes: whether libvterm would frame a paste tells the mode.
    m_probe.emplace();
    vterm_keyboard_start_paste(m_vt.get());
    const bool bracketed = !m_probe->isEmpty();
    m_probe.reset();
    return bracketed;
}

void TerminalScreen::mouseMove(int row, int column, VTermModifier modifiers) {
    vterm_mouse_move(m_vt.get(), row, column, modifiers);
}

void TerminalScreen::mouseButton(int button, bool pressed, VTermModifier modifiers) {
    vterm_mouse_button(m_vt.get(), button, pressed, modifiers);
}

void TerminalScreen::focusIn() {
    vterm_state_focus_in(m_state);
}

void TerminalScreen::focusOut() {
    vterm_state_focus_out(m_state);
}

// Emulator callbacks ----------------------------------------------------------------------------

int TerminalScreen::onDamage(VTermRect rect, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    // The reverse-screen mode makes libvterm report every cell as written, which they were not
    // (vim flashes it for its visual bell): only painting follows, a selection stays.
    if (std::exchange(self->m_reverseToggled, false) && rect.start_row == 0 &&
        rect.end_row >= self->m_rows && rect.start_col == 0 && rect.end_col >= self->m_columns) {
        self->m_observer.everythingChanged();
        return 1;
    }
    self->m_damaged = true;
    self->m_observer.rowsChanged(rect.start_row, rect.end_row);
    return 1;
}

int TerminalScreen::onMoveRect(VTermRect dest, VTermRect src, void* user) {
    // Taken as handled, so scrolled rows are not reported as written.
    static_cast<TerminalScreen*>(user)->m_damaged = true;
    static_cast<TerminalScreen*>(user)->m_observer.rowsMoved(
        std::min(dest.start_row, src.start_row), std::max(dest.end_row, src.end_row));
    return 1;
}

int TerminalScreen::onMoveCursor(VTermPos pos, VTermPos oldpos, int, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    self->m_cursor = pos;
    self->m_observer.cursorMoved(oldpos.row, pos.row);
    return 1;
}

int TerminalScreen::onSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN:
        if (self->m_altScreen != (value->boolean != 0)) {
            std::swap(self->m_wrapped, self->m_otherWrapped);
            if (value->boolean != 0) {
                std::fill(self->m_wrapped.begin(), self->m_wrapped.end(), false);
            }
        }
        self->m_altScreen = value->boolean != 0;
        self->m_links.clear();
        self->m_openLink.reset();
        self->m_observer.altScreenChanged();
        break;
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursorVisible = value->boolean != 0;
        self->m_observer.rowsChanged(self->m_cursor.row, self->m_cursor.row + 1);
        break;
    case VTERM_PROP_CURSORBLINK:
        self->m_cursorBlink = value->boolean != 0;
        self->m_observer.cursorBlinkChanged();
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->m_cursorShape = value->number;
        self->m_observer.rowsChanged(self->m_cursor.row, self->m_cursor.row + 1);
        break;
    case VTERM_PROP_MOUSE:
        self->m_mouseMode = value->number;
        break;
    case VTERM_PROP_REVERSE:
        self->m_reverseToggled = self->m_reverse != (value->boolean != 0);
        self->m_reverse = value->boolean != 0;
        // Its damage goes now, apart from what is written after.
        vterm_screen_flush_damage(self->m_screen);
        self->m_reverseToggled = false;
        self->m_observer.everythingChanged();
        break;
    case VTERM_PROP_TITLE:
        self->m_observer.titleChanged(QString::fromUtf8(value->string));
        break;
    default:
        break;
    }
    return 1;
}

int TerminalScreen::onBell(void* user) {
    static_cast<TerminalScreen*>(user)->m_observer.bell();
    return 1;
}

int TerminalScreen::onResize(int rows, int columns, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    self->m_rows = rows;
    self->m_columns = columns;
    self->m_wrapped.resize(static_cast<size_t>(rows));
    self->m_otherWrapped.resize(static_cast<size_t>(rows));
    self->m_observer.everythingChanged();
    return 1;
}

int TerminalScreen::onPushLine(int columns, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    // Converted from the end, so the blanks that close most lines are looked at and dropped
    // without converting every cell of the row.
    std::vector<VTermScreenCell>& line = self->m_pushed;
    line.assign(cells, cells + columns);
    int used = columns;
    while (used > 0) {
        VTermScreenCell& cell = line[static_cast<size_t>(used) - 1];
        toShownColours(self->m_screen, cell, self->m_reverse);
        if ((cell.chars[0] != 0 && cell.chars[0] != U' ') || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ||
            cell.attrs.reverse) {
            break;
        }
        --used;
    }
    for (int column = 0; column + 1 < used; ++column) {
        toShownColours(self->m_screen, line[static_cast<size_t>(column)], self->m_reverse);
    }
    // The top row leaves the screen with its wrap mark.
    bool wrapped = false;
    if (!self->m_wrapped.empty()) {
        wrapped = self->m_wrapped.front();
        self->m_wrapped.pop_front();
        self->m_wrapped.push_back(false);
    }
    self->m_scrollback.push(line.data(), used, wrapped);
    ++self->m_totalPushed;
    const qint64 first = self->firstKeptLine();
    std::erase_if(self->m_links, [first](const Link& link) { return link.end.line < first; });
    self->m_observer.linePushed();
    return 1;
}

int TerminalScreen::onPopLine(int columns, VTermScreenCell* cells, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    bool wrapped = false;
    if (!self->m_scrollback.pop(cells, columns, &wrapped)) {
        return 0;
    }
    if (!self->m_wrapped.empty()) {
        self->m_wrapped.pop_back();
        self->m_wrapped.push_front(wrapped);
    }
    --self->m_totalPushed;
    self->m_observer.linePopped();
    return 1;
}

int TerminalScreen::onOsc(const char* command, size_t length, void* user) {
    static_cast<TerminalScreen*>(user)->handleOsc(
        QByteArrayView(command, static_cast<qsizetype>(length)));
    return 1;
}

void TerminalScreen::onOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    const QByteArrayView data(bytes, static_cast<qsizetype>(length));
    if (self->m_probe) {
        self->m_probe->append(data);
    } else if (!data.isEmpty()) {
        self->m_observer.output(data);
    }
}

void TerminalScreen::handleOsc(QByteArrayView command) {
    const qsizetype separator = command.indexOf(';');
    if (separator < 0) {
        return;
    }
    const QByteArrayView code = command.first(separator);
    const QByteArrayView payload = command.sliced(separator + 1);
    if (code == "10" || code == "11") {
        // OSC 10 ; ? asks for the foreground, OSC 11 ; ? for the background; "10;?;?" for both.
        // Programs such as vim choose their dark or light look by the answer.
        int number = code == "10" ? 10 : 11;
        for (const QByteArrayView item : payload.toByteArray().split(';')) {
            if (item == "?" && number <= 11) {
                m_observer.output(TerminalColours::oscColourReport(
                    number, number == 10 ? m_foreground : m_background));
            }
            ++number;
        }
    } else if (code == "7") {
        m_observer.directoryChanged(QString::fromUtf8(payload));
    } else if (code == "8") {
        // OSC 8 ; params ; uri: a non-empty uri opens a link, an empty one closes it.
        const qsizetype uriStart = payload.indexOf(';');
        if (uriStart < 0) {
            return;
        }
        VTermPos position;
        vterm_state_get_cursorpos(m_state, &position);
        const TerminalPosition here{m_totalPushed + position.row, position.col};
        // A link longer than the screen is no link anyone meant, and checking it for changes
        // would cost more than it is worth.
        if (m_openLink && m_openLink->start < here && here.line - m_openLink->start.line < m_rows) {
            m_openLink->end = here;
            m_openLink->text = spanText(m_openLink->start, here);
            m_links.push_back(std::move(*m_openLink));
            if (static_cast<int>(m_links.size()) > maxLinks) {
                m_links.erase(m_links.begin());
            }
        }
        m_openLink.reset();
        const QByteArrayView uri = payload.sliced(uriStart + 1);
        // Longer links are ignored (as VTE does), so thousands of them stay small.
        if (!uri.isEmpty() && uri.size() <= maxLinkLength && uriStart <= maxLinkLength) {
            m_openLink = Link{here, here, QString::fromUtf8(uri),
                              QString::fromUtf8(payload.first(uriStart)), QString()};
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
        m_observer.clipboardCopy(QByteArray::fromBase64(data.toByteArray()));
    }
}

// Cells -----------------------------------------------------------------------------------------

TerminalCell TerminalScreen::screenCell(int row, int column) const {
    TerminalCell data;
    VTermScreenCell cell{};
    if (vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell) == 0) {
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
    toShownColours(m_screen, cell, m_reverse);
    data.style = TerminalScrollback::styleOf(cell);
    return data;
}

std::vector<TerminalCell> TerminalScreen::lineCells(qint64 line) const {
    std::vector<TerminalCell> cells(static_cast<size_t>(m_columns));
    if (line >= m_totalPushed) {
        const int row = static_cast<int>(line - m_totalPushed);
        if (row < m_rows) {
            for (int column = 0; column < m_columns; ++column) {
                cells[static_cast<size_t>(column)] = screenCell(row, column);
            }
        }
        return cells;
    }
    if (line < firstKeptLine()) {
        return cells;
    }
    const TerminalScrollback::Line& stored =
        m_scrollback.line(static_cast<int>(line - firstKeptLine()));
    for (int column = 0; column < m_columns; ++column) {
        TerminalCell& cell = cells[static_cast<size_t>(column)];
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

template <typename Add>
void TerminalScreen::forEachCodePoint(qint64 line, Add&& add) const {
    if (line >= m_totalPushed) {
        const int row = static_cast<int>(line - m_totalPushed);
        if (row >= m_rows) {
            return;
        }
        // Blanks are held back until text follows them.
        int blanks = 0;
        VTermScreenCell cell{};
        for (int column = 0; column < m_columns; ++column) {
            if (vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell) == 0 ||
                cell.chars[0] == static_cast<uint32_t>(TerminalScrollback::continuation)) {
                continue;
            }
            if (cell.chars[0] == 0) {
                ++blanks;
                continue;
            }
            for (; blanks > 0; --blanks) {
                if (!add(column - blanks, U' ')) {
                    return;
                }
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                if (!add(column, static_cast<char32_t>(cell.chars[i]))) {
                    return;
                }
            }
        }
        return;
    }
    if (line < firstKeptLine()) {
        return;
    }
    const TerminalScrollback::Line& stored =
        m_scrollback.line(static_cast<int>(line - firstKeptLine()));
    for (int column = 0; column < static_cast<int>(stored.cells.size()); ++column) {
        const char32_t c = stored.cells[static_cast<size_t>(column)];
        if (c == TerminalScrollback::continuation) {
            continue;
        }
        if (!add(column, c == 0 ? U' ' : c)) {
            return;
        }
        if (!stored.combining.empty()) {
            for (const auto& [at, marks] : stored.combining) {
                for (const char32_t mark : at == column ? marks : std::u32string()) {
                    if (!add(column, mark)) {
                        return;
                    }
                }
            }
        }
    }
}

void TerminalScreen::appendLineText(qint64 line, QString& text, bool folded) const {
    // Written in place into room for the most a line can hold, then cut to what it held.
    const qsizetype start = text.size();
    int cells = m_columns;
    if (line < m_totalPushed && line >= firstKeptLine()) {
        cells = std::max(
            cells, static_cast<int>(
                       m_scrollback.line(static_cast<int>(line - firstKeptLine())).cells.size()));
    }
    text.resize(start + qsizetype{2} * VTERM_MAX_CHARS_PER_CELL * cells);
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + start;
    char16_t* const begin = out;
    forEachCodePoint(line, [&out, folded](int, char32_t c) {
        if (folded) {
            c = c < 0x80 ? (c >= U'A' && c <= U'Z' ? c + 0x20 : c) : QChar::toCaseFolded(c);
        }
        if (QChar::requiresSurrogates(c)) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = static_cast<char16_t>(c);
        }
        return true;
    });
    text.truncate(start + (out - begin));
}

int TerminalScreen::columnOfUnit(qint64 line, qsizetype unit) const {
    int found = 0;
    qsizetype at = 0;
    forEachCodePoint(line, [&](int column, char32_t c) {
        found = column;
        at += QChar::requiresSurrogates(c) ? 2 : 1;
        return at <= unit;
    });
    return found;
}

const TerminalScreen::Link* TerminalScreen::linkAt(TerminalPosition position) const noexcept {
    for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
        if (it->start <= position && position < it->end) {
            return &*it;
        }
    }
    if (m_openLink && m_openLink->start <= position) {
        VTermPos cursorNow;
        vterm_state_get_cursorpos(m_state, &cursorNow);
        if (position < TerminalPosition{m_totalPushed + cursorNow.row, cursorNow.col}) {
            return &*m_openLink;
        }
    }
    return nullptr;
}
