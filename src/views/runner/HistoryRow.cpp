#include "views/runner/HistoryRow.h"

#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/runner/HistoryView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimeZone>
#include <QToolTip>

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

using Typography::TextStyle;
using Typography::Tone;

// Texts

QString HistoryRow::shortCommand() const {
    static const QRegularExpression ownOptions(
        QStringLiteral(" --profile \\S+ --region \\S+ --output json$"));
    QString text = entry.command;
    if (text.startsWith(QStringLiteral("aws ")))
        text.remove(0, 4);
    const QRegularExpressionMatch match = ownOptions.match(text);
    if (match.hasMatch())
        text.remove(match.capturedStart(), match.capturedLength());
    return text;
}

void HistoryRow::copyCommand(const QString& command) {
    // A fresh clipboard holding only the text, as the whole command: never the shortened one.
    QGuiApplication::clipboard()->setText(command);
}

QStringList HistoryRow::details(const QDateTime& now, const icu::Locale& locale) const {
    QStringList parts{relativeDate(entry.date, now, locale), QStringLiteral("·"),
                      QLocale().toString(entry.duration, 'f', 1) + u's'};
    if (entry.exitCode != 0)
        parts << QStringLiteral("· exit ") + QString::number(entry.exitCode);
    return parts;
}

namespace {

struct FormatterDeleter {
    void operator()(icu::RelativeDateTimeFormatter* formatter) const noexcept { delete formatter; }
};
using Formatter = std::unique_ptr<icu::RelativeDateTimeFormatter, FormatterDeleter>;

// Building a formatter loads locale data; painting asks for one per visible row.
const icu::RelativeDateTimeFormatter* formatterFor(const icu::Locale& locale) {
    static thread_local std::string cachedName;
    static thread_local Formatter cached;
    if (!cached || cachedName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        Formatter made(new icu::RelativeDateTimeFormatter(locale, nullptr, UDAT_STYLE_SHORT,
                                                          UDISPCTX_CAPITALIZATION_NONE, status));
        if (U_FAILURE(status))
            return nullptr;
        cached = std::move(made);
        cachedName = locale.getName();
    }
    return cached.get();
}

// The largest calendar unit with a whole count between from and to (from not after to), as
// the user's calendar counts: months by the calendar, the rest by elapsed time.
std::pair<double, URelativeDateTimeUnit> largestUnit(const QDateTime& from, const QDateTime& to) {
    const QDate start = from.date();
    const QDate end = to.date();
    int months = (end.year() - start.year()) * 12 + end.month() - start.month();
    if (months > 0 && from.addMonths(months) > to)
        --months;
    if (months >= 12)
        return {months / 12, UDAT_REL_UNIT_YEAR};
    if (months > 0)
        return {months, UDAT_REL_UNIT_MONTH};
    const qint64 seconds = from.secsTo(to);
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    constexpr qint64 day = 24 * hour;
    if (seconds >= 7 * day)
        return {double(seconds / (7 * day)), UDAT_REL_UNIT_WEEK};
    if (seconds >= day)
        return {double(seconds / day), UDAT_REL_UNIT_DAY};
    if (seconds >= hour)
        return {double(seconds / hour), UDAT_REL_UNIT_HOUR};
    if (seconds >= minute)
        return {double(seconds / minute), UDAT_REL_UNIT_MINUTE};
    return {double(seconds), UDAT_REL_UNIT_SECOND};
}

} // namespace

QString HistoryRow::relativeDate(const QDateTime& date, const QDateTime& now,
                                 const icu::Locale& locale) {
    const QDateTime from = date.toLocalTime();
    const QDateTime to = now.toLocalTime();
    // A clock set back makes an entry lie ahead; say so rather than count backwards.
    const bool future = from > to;
    auto [count, unit] = future ? largestUnit(to, from) : largestUnit(from, to);
    const icu::RelativeDateTimeFormatter* formatter = formatterFor(locale);
    if (!formatter)
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(future ? count : -count, unit, text, status);
    if (U_FAILURE(status))
        return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Drawing

namespace {

constexpr int rowPadding = 5; // above and below; the list adds no spacing of its own
constexpr int iconGap = 8;
constexpr int lineGap = 2;   // between the command and the detail line
constexpr int detailGap = 6; // between the parts of the detail line
constexpr int maximumCommandLines = 2;
constexpr int markSize = 15;
constexpr qreal focusRingWidth = 2;
constexpr qreal focusRingRadius = 6;

QFont commandFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(Typography::font(TextStyle::subheadline).pixelSize());
    return font;
}

struct RowGeometry {
    QRect icon;
    QRect command;
    QStringList commandLines;
    int detailTop = 0;
    int height = 0;
};

// The lines text wraps into at the width, at most limit + 1 of them.
QStringList wrapped(const QString& text, const QFont& font, int width, int limit) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() <= limit;
         line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The command on at most two lines; a longer one keeps as much of its start and its end as fits
// and gives up the middle of the whole command.
QStringList commandLines(const QString& text, const QFont& font, int width) {
    QString flat = text;
    flat.replace(u'\n', u' ');
    QStringList lines = wrapped(flat, font, width, maximumCommandLines);
    if (lines.size() <= maximumCommandLines)
        return lines;
    // The most characters, split evenly between both ends, that still wrap into the lines.
    const auto shortened = [&flat](qsizetype kept) -> QString {
        qsizetype head = kept - kept / 2;
        qsizetype tail = kept / 2;
        // Never split a surrogate pair.
        if (head > 0 && flat.at(head - 1).isHighSurrogate())
            --head;
        if (tail > 0 && flat.at(flat.size() - tail).isLowSurrogate())
            --tail;
        return flat.first(head) + QChar(0x2026) + flat.last(tail);
    };
    qsizetype low = 0;
    qsizetype high = flat.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (wrapped(shortened(middle), font, width, maximumCommandLines).size() <=
            maximumCommandLines)
            low = middle;
        else
            high = middle - 1;
    }
    return wrapped(shortened(low), font, width, maximumCommandLines);
}

RowGeometry geometry(const QRect& rect, const QString& command) {
    const QFont mono = commandFont();
    const QFontMetrics monoMetrics(mono);
    const QFontMetrics captionMetrics(Typography::font(TextStyle::caption));

    RowGeometry row;
    // A check or a cross must read as one at a glance, not as a dot: never smaller than this.
    const int iconSize = std::max(markSize, captionMetrics.height() + 3);
    const int left = rect.left() + HistoryRowDelegate::horizontalInset;
    const int textLeft = left + iconSize + iconGap;
    const int textWidth =
        std::max(20, rect.right() - HistoryRowDelegate::horizontalInset - textLeft + 1);
    const int top = rect.top() + rowPadding;

    row.commandLines = commandLines(command, mono, textWidth);
    const int lines = std::max<int>(1, int(row.commandLines.size()));
    row.command = QRect(textLeft, top, textWidth, lines * monoMetrics.lineSpacing());
    // Centred on the first line's capitals, so the mark sits on the text as a symbol would.
    const int capitalsMiddle = top + monoMetrics.ascent() - monoMetrics.capHeight() / 2;
    row.icon = QRect(left, capitalsMiddle - iconSize / 2, iconSize, iconSize);
    row.detailTop = row.command.bottom() + 1 + lineGap;
    row.height = row.detailTop + captionMetrics.height() + rowPadding - rect.top();
    return row;
}

// Drawn from SVG once per colour rather than for every row painted while scrolling.
QIcon statusMark(bool succeeded) {
    static QHash<QPair<bool, QRgb>, QIcon> cache;
    const QColor color = succeeded ? Typography::green() : Typography::red();
    const QPair<bool, QRgb> key{succeeded, color.rgba()};
    auto found = cache.constFind(key);
    if (found == cache.constEnd())
        found = cache.insert(key, Icons::symbol(succeeded ? QStringLiteral("checkmark.circle")
                                                          : QStringLiteral("xmark.circle"),
                                                color));
    return *found;
}

HistoryEntry entryAt(const QModelIndex& index) {
    return index.data(HistoryModel::EntryRole).value<HistoryEntry>();
}

} // namespace

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const HistoryRow row{entryAt(index)};
    RowGeometry layout = geometry(option.rect, row.shortCommand());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QWidget* focus = QApplication::focusWidget();
    if (m_keyboardFocus && view && index == view->currentIndex() && focus &&
        (focus == view || view->isAncestorOf(focus))) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = focusRingWidth / 2.0;
        painter->drawRoundedRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset),
                                 focusRingRadius, focusRingRadius);
    }

    statusMark(row.entry.exitCode == 0).paint(painter, layout.icon);

    const QColor primary = Typography::textColor(Tone::primary, option.palette);
    const QColor secondary = Typography::textColor(Tone::secondary, option.palette);
    const QFont mono = commandFont();
    painter->setFont(mono);
    painter->setPen(primary);
    // An open row shows its command in the selectable box instead.
    if (m_open.isValid() && m_open == index)
        layout.commandLines.clear();
    // Each line on its baseline, unclipped: a box as tall as the line cuts off what reaches
    // below the descent, such as the underscores of monospaced fonts at some scales.
    qreal baseline = layout.command.top() + QFontMetricsF(mono).ascent();
    for (const QString& line : layout.commandLines) {
        painter->drawText(QPointF(layout.command.left(), baseline), line);
        baseline += QFontMetricsF(mono).lineSpacing();
    }

    const QFont caption = Typography::font(TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(secondary);
    int x = layout.command.left();
    for (const QString& part : row.details(QDateTime::currentDateTimeUtc())) {
        const int width = captionMetrics.horizontalAdvance(part);
        painter->drawText(QRect(x, layout.detailTop, width + 1, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                          part);
        x += width + detailGap;
    }
    painter->restore();
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const HistoryRow row{entryAt(index)};
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return {width, geometry(QRect(0, 0, width, 0), row.shortCommand()).height};
}

// The open row's command as read-only text the user can select and copy from.
QWidget* HistoryRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new QPlainTextEdit(parent);
    m_open = index;
    connect(editor, &QObject::destroyed, this, [this] { m_open = QPersistentModelIndex(); });
    editor->setReadOnly(true);
    // Selectable by the pointer, with no caret: the text is read, never typed into.
    editor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editor->setCursorWidth(0);
    editor->setAccessibleName(QStringLiteral("Command"));
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(commandFont());
    // Shows the painted lines as they are, so opening a row changes nothing on screen.
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->document()->setDocumentMargin(0);
    // See-through: the row stops painting the command while the box shows it, and the box may
    // reach into the gap below so no descender is cut.
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor->viewport()->setAutoFillBackground(false);
    // The row's one menu item, as on the rest of the row; Ctrl+C still copies a selection.
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, editor,
            [editor, command = entryAt(index).command](const QPoint& position) {
                auto* menu = new QMenu(editor);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                QAction* copy = menu->addAction(QStringLiteral("Copy Command"));
                connect(copy, &QAction::triggered, menu,
                        [command] { HistoryRow::copyCommand(command); });
                menu->popup(editor->viewport()->mapToGlobal(position));
            });
    return editor;
}

void HistoryRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    editor->setToolTip(entryAt(index).command);
}

void HistoryRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
    // Read-only: the history is never edited.
}

void HistoryRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    const RowGeometry layout = geometry(option.rect, HistoryRow{entryAt(index)}.shortCommand());
    // The text box lays lines out a little taller than the painter and draws nothing outside
    // itself: give it the gap above the details and the last line's descent as room.
    const QFontMetrics metrics(commandFont());
    editor->setGeometry(layout.command.adjusted(0, 0, 0, lineGap + metrics.descent()));
    // The lines depend on the width, known only here.
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        const QString lines = layout.commandLines.join(u'\n');
        if (text->toPlainText() != lines)
            text->setPlainText(lines);
    }
}

bool HistoryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const HistoryEntry entry = entryAt(index);
    // The full command belongs to the command text, not to the whole row.
    if (geometry(option.rect, HistoryRow{entry}.shortCommand()).command.contains(event->pos()))
        QToolTip::showText(event->globalPos(), Typography::wrappedToolTip(entry.command),
                           view->viewport());
    else
        QToolTip::hideText();
    return true;
}
