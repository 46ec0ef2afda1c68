/*
 * Builds the aws run panel from AppState and keeps it in step with that state. The constructor
 * lays out, top to bottom, the input row, a note, the recent lines, the quick-command catalogue in
 * a scroll area, and a stacked output area. It connects each AppState change signal to the render
 * method that redraws the part affected, then calls every render once so the panel starts current.
 * Typing, runs and cancels go to AppState (setRunnerCommand, startRun, cancelRun), and its signals
 * come back through the render methods. Every make method must run before any render method,
 * because the renders use the member widgets those methods create.
 */
#include "views/runner/CommandRunnerView.h"

#include "core/QuickCommands.h"
#include "core/ShellSplit.h"
#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/runner/AdaptiveGridLayout.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDateTime>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

using Layouts::label;

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Takes the system fixed-pitch font at the pixel size of the given style, so command text matches
// the size of the proportional text beside it.
QFont monospaced(TextStyle style) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(Typography::font(style).pixelSize());
    return font;
}

// Takes the tone's colour and replaces its alpha; for example, faded(Tone::tertiary, 0.12f) gives
// the background of the disabled Run button.
QColor faded(Tone tone, float alpha) {
    QColor color = Typography::textColor(tone);
    color.setAlphaF(alpha);
    return color;
}

// Formats a colour for a style sheet with the alpha to two decimals, so an alpha of 0.12 ends the
// string with ", 0.12)".
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

// Icons are sized to the line height of a style's font, so a symbol stands as tall as the text
// beside it.
int symbolSize(TextStyle style) {
    return QFontMetrics(Typography::font(style)).height();
}

// A symbol that fades with its disabled button, as the title does. (The drawn symbols take no
// alpha, so the fading is painted.)
QIcon buttonSymbol(const QString& name) {
    // Each size gets its Normal pixmap and a Disabled copy painted at 40% opacity, so the icon
    // fades when the button is disabled.
    const QIcon normal = Icons::symbol(name, Typography::textColor(Tone::primary));
    constexpr qreal opacity = 0.4;
    QIcon icon;
    for (const int size : {12, 14, 16, 24, 32}) {
        const QPixmap pixmap = normal.pixmap(size);
        // The copy starts fully transparent, so only the symbol's own pixels, drawn at reduced
        // opacity, end up in it.
        QPixmap faded(pixmap.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(opacity);
        painter.drawPixmap(0, 0, pixmap);
        // Ends painting before the pixmap is handed to the icon, so the icon gets the finished
        // image.
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(faded, QIcon::Disabled);
    }
    return icon;
}

// The disclosure chevron, turned a quarter clockwise while open.
QIcon disclosure(bool open) {
    // The chevron is sized to the caption2 line height, which is also the icon size makeRecent
    // gives the toggle.
    const int side = symbolSize(TextStyle::caption2);
    const QIcon chevron =
        Icons::symbol(QStringLiteral("chevron.right"), Typography::textColor(Tone::secondary));
    // Closed, the chevron is returned as drawn, pointing right.
    if (!open)
        return chevron;
    QIcon turned;
    // Rotated copies are made at device ratios 1 and 2, so the open chevron stays sharp on
    // high-density screens.
    for (const qreal scale : {1.0, 2.0}) {
        const QPixmap pixmap = chevron.pixmap(QSize(side, side), scale);
        QPixmap rotated = pixmap.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        // Keeps the source's device pixel ratio on the rotated copy, so the 2x copy shows at the
        // same logical size as the 1x one.
        rotated.setDevicePixelRatio(pixmap.devicePixelRatio());
        turned.addPixmap(rotated);
    }
    return turned;
}

// A recent command: bezel-less, one line shortened in the middle, as wide as the panel allows.
// text() is the whole command.
class RecentButton final : public QAbstractButton {
    static constexpr int focusInset = 3; // room for the focus ring around the text

public:
    // Horizontally Ignored, the button takes whatever width the layout gives, however long the
    // command; paintEvent elides to fit.
    RecentButton(const QString& command, QWidget* parent) : QAbstractButton(parent) {
        setText(command);
        setFont(monospaced(TextStyle::caption));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(QStringLiteral("Put this back in the box"));
        setAccessibleDescription(QStringLiteral("Puts this command back in the box"));
        Typography::takesKeyboardFocus(this);
    }

    // Full text width plus the inset on each side; for example, a 300 px command asks for 306 px,
    // and the height is one line plus 4.
    [[nodiscard]] QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * focusInset,
                fontMetrics().height() + 4};
    }
    // A zero minimum width keeps a long command from widening the panel.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Primary while pressed or hovered, secondary otherwise.
        const Tone tone = isDown() || underMouse() ? Tone::primary : Tone::secondary;
        painter.setPen(Typography::textColor(tone, palette()));
        // Elides within the width less both insets; a 200 px button has 194 px for text, and the
        // middle of a longer command gives way.
        painter.drawText(
            rect().adjusted(focusInset, 0, -focusInset, 0),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
            fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 2 * focusInset));
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            // Insetting by half the 1.5 px pen keeps the whole stroke inside the widget, where it
            // is not cut off.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
    }
    // These four handlers only add update(), because paintEvent reads hasFocus() and underMouse(),
    // which these events change.
    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractButton::focusOutEvent(event);
        update();
    }
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// Asks for as much height as its content needs at the current width, and scrolls when it gets
// less.
class FittingScrollArea final : public QScrollArea {
public:
    // A resizable widget takes the viewport's width. There is no horizontal bar, because the grid
    // fits its columns to that width instead.
    explicit FittingScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // The buttons inside take the keyboard, and the area scrolls to whichever has it.
        setFocusPolicy(Qt::NoFocus);
    }

    // Asks for the content's height at the width it will actually get. Before the viewport has a
    // width, the content's own hint stands in.
    [[nodiscard]] QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int width =
            viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                        : content->sizeHint().height();
        // Only the height follows the viewport; the width stays the content's own hint.
        return {content->sizeHint().width(), height};
    }
    // With a zero minimum, the layout may shrink the area to nothing and let it scroll. This is
    // what lets the output keep its minimum height.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

    // Keeps the content one width whether the scroll bar shows or not: the room the bar takes
    // is kept free while it is hidden, so the grid never loses a column or narrows as it comes.
    void keepWidthSteady() {
        // The filter sees the scroll bar's Show and Hide events. The first call sets the margin
        // for the bar's current state.
        verticalScrollBar()->installEventFilter(this);
        reserveBarRoom();
    }

protected:
    // Only a width change matters, since a new height alone leaves heightForWidth unchanged.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            updateGeometry(); // the content's height depends on the width
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content's height changes with the width it gets.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        if (watched == verticalScrollBar() &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            reserveBarRoom();
        // Passes every event on, so QScrollArea's own handling still runs.
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // While the bar is hidden, a right margin as wide as the bar keeps its room free. Once the bar
    // shows, it fills that room itself and the margin drops to 0. isVisibleTo(this) also gives the
    // right answer before the area is shown.
    void reserveBarRoom() {
        const int bar =
            verticalScrollBar()->isVisibleTo(this)
                ? 0
                : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        setViewportMargins(0, 0, bar, 0);
    }
};

} // namespace

// The make methods run before any connection or render, because the render methods dereference the
// widgets they create.
CommandRunnerView::CommandRunnerView(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("CommandRunnerView"));
    auto* layout = new QVBoxLayout(this);
    // Side margins only, plus a small bottom one; the top is left to whatever sits above the
    // panel.
    layout->setContentsMargins(14, 0, 14, 8);
    layout->setSpacing(10);
    layout->addWidget(makeInputRow());
    m_note = label({}, this);
    m_note->setWordWrap(true);
    Typography::apply(m_note, TextStyle::caption, Tone::secondary);
    layout->addWidget(m_note);

    // The lines run lately sit above the catalogue, folded to the newest one, so they stay in
    // sight and cost one line until opened.
    layout->addWidget(m_recent = makeRecent());

    // The quick commands are taller than the panel can spare next to the output; when room is
    // short they scroll, at the same width, and the output keeps its minimum height in sight.
    auto* catalogue = new FittingScrollArea(this);
    // setWidget comes before keepWidthSteady, so the content is in place when the bar margin is
    // first worked out.
    auto* commands = makeQuickCommands();
    catalogue->setWidget(commands);
    catalogue->keepWidthSteady();
    layout->addWidget(catalogue);

    // Stretch 1 gives all spare height to the output. The catalogue, at stretch 0, takes its
    // fitted height.
    layout->addWidget(makeOutput(), 1);
    // Once the output reaches this minimum, the catalogue gives up height and scrolls instead.
    m_output->setMinimumHeight(minimumOutputHeight);

    // A new command can also turn Run on or off, since Run is disabled while the line is blank.
    connect(&m_state, &AppState::runnerCommandChanged, this, [this] {
        renderCommand();
        renderControls();
    });
    // Whether the tool was found is part of canRun, so a change there re-renders the buttons.
    connect(&m_state, &AppState::awsURLChanged, this, &CommandRunnerView::renderControls);
    connect(&m_state, &AppState::runnerTaskChanged, this, [this] {
        renderControls();
        renderOutput();
    });
    connect(&m_state, &AppState::runnerOutputChanged, this, &CommandRunnerView::renderOutput);
    connect(&m_state, &AppState::runnerErrorChanged, this, &CommandRunnerView::renderOutput);
    connect(&m_state, &AppState::recentCommandsChanged, this, &CommandRunnerView::renderRecent);
    // The region is derived from the profiles and the selection.
    connect(&m_state, &AppState::profilesChanged, this, &CommandRunnerView::renderNote);
    connect(&m_state, &AppState::selectedProfileNameChanged, this, &CommandRunnerView::renderNote);
    // One render of each part, so the panel shows the state as it already stands before any signal
    // arrives.
    renderCommand();
    renderControls();
    renderNote();
    renderRecent();
    renderOutput();
}

// Blank commands are checked separately in renderControls, because the quick commands bring their
// own.
bool CommandRunnerView::canRun() const {
    return m_state.awsURL().has_value() && !m_state.isRunningCommand();
}

QWidget* CommandRunnerView::makeInputRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // A fixed prompt, not part of the command.
    auto* prompt = label(QStringLiteral("aws"), row);
    prompt->setFont(monospaced(TextStyle::body));
    Typography::setForeground(prompt, Typography::textColor(Tone::secondary));
    layout->addWidget(prompt);

    m_field = new QLineEdit(row);
    m_field->setPlaceholderText(QStringLiteral("ec2 describe-instances"));
    m_field->setFont(monospaced(TextStyle::body));
    m_field->setClearButtonEnabled(false);
    // textEdited fires only on the user's edits, not on setText. renderCommand's update therefore
    // never loops back into the state.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.setRunnerCommand(text); });
    // startRun ignores a blank line or a second run by itself.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_state.startRun(); });
    layout->addWidget(m_field, 1);

    // The disabled look is added to the prominent style's sheet rather than replacing it.
    m_run = new QPushButton(QStringLiteral("Run"), row);
    Typography::makeProminent(m_run);
    // The filled style would otherwise look ready to click while it is not.
    m_run->setStyleSheet(
        m_run->styleSheet() +
        QStringLiteral("QPushButton:disabled { background: %1; color: %2; }")
            .arg(rgba(faded(Tone::tertiary, 0.12f)), rgba(Typography::textColor(Tone::tertiary))));
    // Run and Return both call startRun; which of them is clicked makes no difference.
    connect(m_run, &QPushButton::clicked, this, [this] { m_state.startRun(); });
    layout->addWidget(m_run);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), row);
    Typography::makeBordered(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state.cancelRun(); });
    layout->addWidget(m_cancel);
    // One width for both, so the field keeps its size when a run starts and ends.
    const int width = std::max(m_run->sizeHint().width(), m_cancel->sizeHint().width());
    // Both buttons get the wider of the two hints, so swapping them during a run leaves the
    // field's width unchanged.
    m_run->setFixedWidth(width);
    m_cancel->setFixedWidth(width);
    m_field->setAccessibleName(QStringLiteral("Command"));
    m_field->setAccessibleDescription(QStringLiteral("An aws command, without the leading aws"));
    return row;
}

// Two groups in a fixed order, each filtered from the same catalogue by its security flag.
QWidget* CommandRunnerView::makeQuickCommands() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeGroup(QStringLiteral("Status and cost"), false));
    layout->addWidget(makeGroup(QStringLiteral("Security"), true));
    return block;
}

// Builds one titled group. Its buttons sit in a grid that fits as many columns of at least
// minimumColumnWidth as the width allows.
QWidget* CommandRunnerView::makeGroup(const QString& title, bool security) {
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* heading = label(title, group);
    Typography::apply(heading, TextStyle::subheadline, QFont::DemiBold);
    layout->addWidget(heading);

    // The grid is created without a parent; addLayout at the end puts it under the group's layout.
    auto* grid = new AdaptiveGridLayout(minimumColumnWidth, 6);
    const int iconSize = symbolSize(TextStyle::subheadline);
    // Titles, symbols and help never depend on the date; the command is looked up on click.
    for (const QuickCommand& entry : QuickCommand::all(QDateTime::currentDateTimeUtc())) {
        // Keeps only the entries whose security flag matches this group.
        if (entry.isSecurity != security)
            continue;
        auto* button = new QPushButton(buttonSymbol(entry.symbol), entry.title, group);
        button->setIconSize({iconSize, iconSize});
        button->setFont(Typography::font(TextStyle::subheadline));
        button->setToolTip(entry.help);
        // Width is left to the grid, and the style sheet puts the symbol and title on the left.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 2px 6px; }"));
        // Captures the title, not the command, so a command that depends on the date is built when
        // clicked.
        connect(button, &QPushButton::clicked, this,
                [this, title = entry.title] { runQuickCommand(title); });
        grid->addWidget(button);
        // Kept so renderControls can enable or disable every quick button together.
        m_quickButtons << button;
    }
    layout->addLayout(grid);
    return group;
}

// Builds the toggle and an empty layout; renderRecent fills the layout with one button per line
// shown.
QWidget* CommandRunnerView::makeRecent() {
    auto* block = new QWidget(this);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_recentToggle = new QToolButton(block);
    m_recentToggle->setText(QStringLiteral("Recent"));
    // Checked means open, which lists every recent line; unchecked shows the newest only.
    m_recentToggle->setCheckable(true);
    m_recentToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Typography::makeBorderless(m_recentToggle);
    m_recentToggle->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    const int chevron = symbolSize(TextStyle::caption2);
    m_recentToggle->setIconSize({chevron, chevron});
    m_recentToggle->setAccessibleDescription(QStringLiteral("Shows every recent command"));
    // Folding and unfolding only rebuilds the list; the state is not touched.
    connect(m_recentToggle, &QToolButton::toggled, this, &CommandRunnerView::renderRecent);
    layout->addWidget(m_recentToggle, 0, Qt::AlignLeft);
    m_recentButtons = new QVBoxLayout;
    m_recentButtons->setContentsMargins(0, 0, 0, 0);
    m_recentButtons->setSpacing(2);
    layout->addLayout(m_recentButtons);
    return block;
}

// Four pages in a stack; renderOutput decides which one shows.
QWidget* CommandRunnerView::makeOutput() {
    m_output = new QStackedWidget(this);
    m_output->addWidget(m_running = makeRunning());
    m_output->addWidget(m_error = makeError());
    m_output->addWidget(m_result = makeResult());
    m_output->addWidget(m_placeholder = makePlaceholder());
    return m_output;
}

// Stretches on every side centre the spinner and its text in whatever height the output has.
QWidget* CommandRunnerView::makeRunning() {
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(6);
    middle->addStretch();
    middle->addWidget(new Spinner(page));
    auto* text = label(QStringLiteral("Running…"), page);
    Typography::apply(text, TextStyle::body, Tone::secondary);
    middle->addWidget(text);
    middle->addStretch();
    outer->addStretch();
    outer->addLayout(middle);
    outer->addStretch();
    return page;
}

// An error page: a red mark beside selectable, wrapped, monospaced text.
QWidget* CommandRunnerView::makeError() {
    auto* page = new QWidget(this);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const int iconSize = symbolSize(TextStyle::caption);
    auto* mark = new QLabel(page);
    mark->setPixmap(
        Icons::symbol(QStringLiteral("exclamationmark.triangle.fill"), Typography::red())
            .pixmap(iconSize));
    // Top alignment keeps the mark on the first line when the error wraps onto several.
    layout->addWidget(mark, 0, Qt::AlignTop);
    m_errorText = label({}, page);
    m_errorText->setFont(monospaced(TextStyle::caption));
    Typography::setForeground(m_errorText, Typography::red());
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_errorText, 1, Qt::AlignTop);
    return page;
}

// A status line (mark, exit code, duration and size, Copy) above the output text.
QWidget* CommandRunnerView::makeResult() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_statusMark = new QLabel(page);
    status->addWidget(m_statusMark);
    m_exitCode = label({}, page);
    m_exitCode->setFont(monospaced(TextStyle::caption));
    Typography::setForeground(m_exitCode, Typography::textColor(Tone::secondary));
    status->addWidget(m_exitCode);
    m_measures = label({}, page);
    Typography::apply(m_measures, TextStyle::caption, Tone::secondary);
    status->addWidget(m_measures);
    status->addStretch();
    auto* copy = new QPushButton(
        Icons::symbol(QStringLiteral("doc.on.doc"), Typography::textColor(Tone::primary)),
        QStringLiteral("Copy"), page);
    Typography::makeBorderless(copy);
    copy->setFont(Typography::font(TextStyle::caption));
    const int iconSize = symbolSize(TextStyle::caption);
    copy->setIconSize({iconSize, iconSize});
    // Reads the state when clicked, so Copy takes the current output; with no output it does
    // nothing.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (const auto& output = m_state.runnerOutput())
            QGuiApplication::clipboard()->setText(output->text);
    });
    status->addWidget(copy);
    layout->addLayout(status);

    // Filled by renderOutput only when the text has changed.
    m_text = new QPlainTextEdit(page);
    m_text->setReadOnly(true);
    // Read, never typed into: selectable without a caret; the keys still scroll it.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setAccessibleName(QStringLiteral("Output"));
    m_text->setFont(monospaced(TextStyle::caption));
    // Tables from the tool are wide: scroll sideways rather than break their lines.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);
    // Keeps the text clear of the rounded background's corners.
    m_text->document()->setDocumentMargin(8);
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 6px; }")
            .arg(rgba(faded(Tone::primary, 0.05f))));
    layout->addWidget(m_text, 1);
    return page;
}

// Shown when nothing is running and there is neither an error nor an output.
QWidget* CommandRunnerView::makePlaceholder() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = label(QStringLiteral("Output appears here."), page);
    Typography::apply(text, TextStyle::body, Tone::tertiary);
    layout->addWidget(text, 0, Qt::AlignCenter);
    return page;
}

void CommandRunnerView::renderCommand() {
    // Only a change from elsewhere (a quick or recent command) replaces the text; the user's
    // own typing is already there, with its cursor.
    if (m_field->text() != m_state.runnerCommand())
        m_field->setText(m_state.runnerCommand());
}

// Run and Cancel swap places during a run. Run also needs a non-blank command, while the quick
// buttons only need canRun.
void CommandRunnerView::renderControls() {
    const bool running = m_state.isRunningCommand();
    m_run->setVisible(!running);
    m_cancel->setVisible(running);
    m_run->setEnabled(canRun() && !trimmedCommandLine(m_state.runnerCommand()).isEmpty());
    for (QPushButton* button : std::as_const(m_quickButtons))
        button->setEnabled(canRun());
}

// For example, profile "dev" and region "us-east-1" read "Runs with --profile dev --region
// us-east-1 unless set."
void CommandRunnerView::renderNote() {
    m_note->setText(QStringLiteral("Runs with --profile ") + m_state.selectedProfileName() +
                    QStringLiteral(" --region ") + m_state.region() +
                    QStringLiteral(" unless set."));
}

// Rebuilds the list from scratch: each old button is deleted together with its layout item before
// the new ones are made.
void CommandRunnerView::renderRecent() {
    while (QLayoutItem* item = m_recentButtons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList& recent = m_state.recentCommands();
    // Read before setCheckable below changes the toggle.
    const bool open = m_recentToggle->isChecked();
    // A single line has nothing to unfold.
    m_recentToggle->setIcon(recent.size() > 1 ? disclosure(open) : QIcon());
    // Folded, it shows the newest line; the chevron says there are more.
    m_recentToggle->setCheckable(recent.size() > 1);
    // Open, every line gets a button; folded, only the first. With five lines that is five or one,
    // and with none mid(0, 1) is empty.
    for (const QString& command : open ? recent : recent.mid(0, 1)) {
        // Parented to the recent block, so the buttons hide along with it.
        auto* button = new RecentButton(command, m_recent);
        // Only fills the box: the user may want to change it before running.
        connect(button, &QAbstractButton::clicked, this,
                [this, command] { m_state.setRunnerCommand(command); });
        m_recentButtons->addWidget(button);
    }
    // Hidden when there is no history, so the block costs no space.
    m_recent->setVisible(!recent.isEmpty());
}

// The page is chosen in order: running, then an error, then an output, then the placeholder.
void CommandRunnerView::renderOutput() {
    if (m_state.isRunningCommand()) {
        m_output->setCurrentWidget(m_running);
    } else if (const auto& error = m_state.runnerError()) {
        m_errorText->setText(*error);
        m_output->setCurrentWidget(m_error);
    } else if (const auto& output = m_state.runnerOutput()) {
        // Only exit code 0 counts as success; any other code shows the red cross.
        const bool succeeded = output->exitCode == 0;
        const int iconSize = symbolSize(TextStyle::caption);
        m_statusMark->setPixmap(Icons::symbol(succeeded ? QStringLiteral("checkmark.circle.fill")
                                                        : QStringLiteral("xmark.circle.fill"),
                                              succeeded ? Typography::green() : Typography::red())
                                    .pixmap(iconSize));
        m_statusMark->setAccessibleName(succeeded ? QStringLiteral("Succeeded")
                                                  : QStringLiteral("Failed"));
        m_exitCode->setText(QStringLiteral("exit ") + QString::number(output->exitCode));
        // A default QLocale formats with the user's locale.
        const QLocale locale;
        // For example, 1.23 s and 2048 bytes read "1.2 s · 2.0 kB", counted in powers of 1000.
        m_measures->setText(
            locale.toString(output->duration, 'f', 1) + QStringLiteral(" s · ") +
            locale.formattedDataSize(output->text.toUtf8().size(), 1, QLocale::DataSizeSIFormat));
        // Laying out 200 000 characters again for an unchanged text would stall the panel.
        if (m_shownText != output->text) {
            // m_shownText is set only here, so it always matches what m_text holds.
            m_shownText = output->text;
            m_text->setPlainText(m_shownText);
        }
        m_output->setCurrentWidget(m_result);
    } else {
        m_output->setCurrentWidget(m_placeholder);
    }
}

// Ignored during a run. Otherwise the first entry whose title matches is looked up anew; if no
// title matches, nothing happens.
void CommandRunnerView::runQuickCommand(const QString& title) {
    if (m_state.isRunningCommand())
        return;
    // Asked for now, so the cost entry's dates are today's even after days without a restart.
    for (const QuickCommand& entry : QuickCommand::all(QDateTime::currentDateTimeUtc())) {
        if (entry.title != title)
            continue;
        // The command goes into the state first, so the box shows it before the run starts.
        m_state.setRunnerCommand(entry.command);
        m_state.startRun();
        return;
    }
}
