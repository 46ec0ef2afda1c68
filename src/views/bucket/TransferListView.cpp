/*
 * Lists the transfer queue's rows as lines of widgets under a foldable header. rebuild deletes and
 * recreates every line when the queue resets, while rowChanged refreshes only that one line and
 * the summary. The lines are kept in the same order as the queue's rows, so one index addresses
 * both. statusText turns a row into its one-line text, and deletions count keys rather than bytes.
 * The scroll area shows at most four lines, and the whole strip hides while the queue is empty.
 */
#include "views/bucket/TransferListView.h"

#include "models/TransferQueue.h"
#include "platform/FileReveal.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/bucket/BucketText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Typography::TextStyle;
using Typography::Tone;

namespace {

using State = TransferRow::State;

// The bar runs from 0 to 1000, so progress moves in tenths of a percent: 3 of 7 MB gives 0.4285 ×
// 1000, truncated to 428.
constexpr int barRange = 1000;
// The scroll area is sized for at most this many lines; any further lines scroll.
constexpr int visibleLines = 4;

// Under a minute it shows seconds, at least 1, so "0 s" never appears. Minutes are rounded to the
// nearest: 89 s gives (89+30)/60 = 1 min and 90 s gives 2 min. Hours truncate the minutes: 3725 s
// gives 1 h 2 min.
QString timeLeft(std::int64_t seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s left").arg(std::max<std::int64_t>(seconds, 1));
    if (seconds < 3600)
        return QStringLiteral("%1 min left").arg((seconds + 30) / 60);
    return QStringLiteral("%1 h %2 min left").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

QPushButton* lineButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    Typography::makeBorderless(button);
    return button;
}

// Deletions count keys, not bytes.
QString deletionText(const TransferRow& row) {
    // Built once up front; the running and cancelled cases use it, and so does a failed case that
    // had already deleted some keys.
    const QString progress =
        BucketText::number(row.done) + u" of " + BucketText::number(row.total) + u" deleted";
    switch (row.state) {
    case State::queued:
        return QStringLiteral("Waiting");
    case State::running:
        return row.message.isEmpty() ? progress : progress + u" · " + row.message;
    case State::done:
        return u"Deleted " + BucketText::objects(row.total);
    case State::cancelled:
        return u"Stopped · " + progress;
    case State::failed: {
        // Without a list of failed keys, the message stands alone unless some keys were already
        // deleted.
        if (row.failures.isEmpty())
            return row.done > 0 ? progress + u" · " + row.message : row.message;
        const qsizetype count = row.failures.size();
        // Names only the first failed key and counts the rest: three failures give "3 objects
        // couldn't be deleted: <first> and 2 more".
        QString text = (count == 1 ? QStringLiteral("1 object")
                                   : BucketText::number(count) + QStringLiteral(" objects")) +
                       u" couldn\u2019t be deleted: " + row.failures.first();
        if (count > 1)
            text += u" and " + BucketText::number(count - 1) + u" more";
        return text;
    }
    }
    // Reached only for a state value outside the enum's cases.
    return {};
}

} // namespace

QString TransferListView::statusText(const TransferRow& row) {
    if (row.direction == TransferRow::Direction::deletion)
        return deletionText(row);
    const bool down = row.direction == TransferRow::Direction::download;
    switch (row.state) {
    case State::queued:
        return QStringLiteral("Waiting");
    case State::running: {
        // A negative total means the size is not known yet, so a byte count would be meaningless.
        if (row.total < 0)
            return down ? QStringLiteral("Finding files…") : QStringLiteral("Preparing…");
        QString text = BucketText::size(row.done) + u" of " + BucketText::size(row.total);
        if (row.rate > 0) {
            text += u" · " + BucketText::size(row.rate) + u"/s";
            // Remaining bytes divided by bytes per second, in whole seconds: 30 MB left at 3 MB/s
            // gives 10 s. The rate > 0 check above keeps this from dividing by zero.
            if (row.total > row.done)
                text += u" · " + timeLeft((row.total - row.done) / row.rate);
        }
        return text;
    }
    case State::done: {
        QString text = down ? QStringLiteral("Saved") : QStringLiteral("Uploaded");
        // An unknown total, marked by a negative value, adds no size.
        if (row.total >= 0)
            text += u" · " + BucketText::size(row.total);
        if (!row.message.isEmpty())
            text += u" · " + row.message;
        return text;
    }
    case State::failed:
        return row.message.isEmpty() ? QStringLiteral("Failed") : row.message;
    case State::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

TransferListView::TransferListView(TransferQueue& queue, QWidget* parent)
    : QWidget(parent)
    , m_queue(queue)
    , m_summary(new QLabel(this))
    , m_cancelAll(new QPushButton(QStringLiteral("Cancel All"), this))
    , m_clear(new QPushButton(QStringLiteral("Clear"), this))
    , m_fold(new QToolButton(this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget(m_scroll))
    , m_listLayout(new QVBoxLayout(m_list)) {
    setAccessibleName(QStringLiteral("Transfers"));
    auto* column = Layouts::column(this, 0);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    column->addWidget(rule);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 4, 12, 4);
    headerRow->setSpacing(8);
    m_fold->setAutoRaise(true);
    m_fold->setAccessibleName(QStringLiteral("Show or hide transfers"));
    // Folding only hides or shows the scroll area; the lines and their widgets are kept.
    connect(m_fold, &QToolButton::clicked, this, [this] {
        m_folded = !m_folded;
        renderHeader();
    });
    headerRow->addWidget(m_fold);
    auto* title = Layouts::label(QStringLiteral("Transfers"), header);
    Typography::apply(title, TextStyle::callout, QFont::DemiBold, Tone::primary);
    headerRow->addWidget(title);
    Typography::apply(m_summary, TextStyle::callout, Tone::secondary);
    headerRow->addWidget(m_summary, 1);
    Typography::makeBorderless(m_cancelAll);
    Typography::makeBorderless(m_clear);
    m_clear->setToolTip(QStringLiteral("Removes finished transfers from the list"));
    // The buttons act on the queue directly; this view redraws only when the queue emits rowsReset
    // or rowChanged.
    connect(m_cancelAll, &QPushButton::clicked, &m_queue, &TransferQueue::cancelAll);
    connect(m_clear, &QPushButton::clicked, &m_queue, &TransferQueue::clearFinished);
    headerRow->addWidget(m_cancelAll);
    headerRow->addWidget(m_clear);
    column->addWidget(header);

    m_listLayout->setContentsMargins(12, 0, 12, 6);
    m_listLayout->setSpacing(4);
    // The stretch always stays last so the lines stack at the top; rebuild inserts each line
    // before it.
    m_listLayout->addStretch();
    // The lines' buttons take focus themselves; the area holding them only scrolls.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setAccessibleName(QStringLiteral("Transfer list"));
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);

    connect(&m_queue, &TransferQueue::rowsReset, this, &TransferListView::rebuild);
    // Progress arrives several times a second: only the line and the summary change.
    connect(&m_queue, &TransferQueue::rowChanged, this, [this](int index) {
        renderLine(index);
        renderSummary();
    });
    rebuild();
}

void TransferListView::rebuild() {
    // Deleting a root also deletes its child widgets, and with them their button connections.
    for (const Line& line : std::as_const(m_lines))
        delete line.root;
    m_lines.clear();
    const QList<TransferRow>& rows = m_queue.rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The buttons capture the transfer's id rather than its index, and the queue looks the
        // transfer up by that id when a button is clicked.
        const quint64 id = rows.at(i).id;
        Line line;
        line.root = new QWidget(m_list);
        auto* grid = new QHBoxLayout(line.root);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        auto* direction = new QLabel(line.root);
        const int side = QFontMetrics(font()).height();
        const TransferRow::Direction way = rows.at(i).direction;
        // Rows that are neither downloads nor uploads, that is deletions, get the xmark symbol.
        direction->setPixmap(
            Icons::symbol(way == TransferRow::Direction::download ? QStringLiteral("arrow.down")
                          : way == TransferRow::Direction::upload ? QStringLiteral("arrow.up")
                                                                  : QStringLiteral("xmark.circle"),
                          Typography::textColor(Tone::secondary, palette()))
                .pixmap(side, side));
        grid->addWidget(direction);
        line.title = Layouts::label(QString(), line.root);
        line.title->setMinimumWidth(80);
        line.title->setMaximumWidth(260);
        grid->addWidget(line.title);
        line.bar = new QProgressBar(line.root);
        line.bar->setTextVisible(false);
        line.bar->setMaximumHeight(6);
        line.bar->setMinimumWidth(80);
        line.bar->setMaximumWidth(200);
        grid->addWidget(line.bar);
        line.status = Layouts::label(QString(), line.root);
        line.status->setMinimumWidth(40);
        line.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(line.status, 1);
        line.cancel = lineButton(QStringLiteral("Cancel"), line.root);
        connect(line.cancel, &QPushButton::clicked, this, [this, id] { m_queue.cancel(id); });
        grid->addWidget(line.cancel);
        line.retry = lineButton(QStringLiteral("Retry"), line.root);
        connect(line.retry, &QPushButton::clicked, this, [this, id] { m_queue.retry(id); });
        grid->addWidget(line.retry);
        line.reveal = lineButton(QStringLiteral("Show in Folder"), line.root);
        connect(line.reveal, &QPushButton::clicked, this, [this, id] {
            // The row is looked up again at click time, because it may be gone or may have no
            // saved location by then.
            if (const TransferRow* row = m_queue.row(id); row && !row->location.isEmpty())
                FileReveal::reveal(row->location, this);
        });
        grid->addWidget(line.reveal);
        // count() - 1 is the stretch's position, so the new line goes just before it.
        m_listLayout->insertWidget(m_listLayout->count() - 1, line.root);
        m_lines.append(line);
        // The line is appended before rendering because renderLine ignores any index at or beyond
        // m_lines.size().
        renderLine(static_cast<int>(i));
    }
    // Runs after all lines exist, because the scroll height is taken from the first line's size
    // hint.
    renderHeader();
}

void TransferListView::renderLine(int index) {
    // Out-of-range indices are ignored, since lines and rows only line up one to one as of the
    // last rebuild.
    if (index < 0 || index >= m_lines.size() || index >= m_queue.rows().size())
        return;
    const TransferRow& row = m_queue.rows().at(index);
    const Line& line = m_lines.at(index);
    // The title is elided in the middle to 260 px, the label's maximum width. It is set only when
    // it changes, and the tooltip keeps the full title.
    const QString title = line.title->fontMetrics().elidedText(row.title, Qt::ElideMiddle, 260);
    if (line.title->text() != title) {
        line.title->setText(title);
        line.title->setToolTip(BucketText::plainTip(row.title));
    }
    if (row.state == State::running && row.total < 0) {
        // A range of 0 to 0 turns the QProgressBar into a busy indicator while the size is
        // unknown.
        line.bar->setRange(0, 0);
    } else {
        line.bar->setRange(0, barRange);
        // A finished row is always full, even with an unknown total; a zero or negative total
        // otherwise shows as empty.
        const double share = row.state == State::done ? 1.0
                             : row.total > 0          ? double(row.done) / double(row.total)
                                                      : 0.0;
        line.bar->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * barRange));
    }
    // Only running and waiting transfers show a bar.
    line.bar->setVisible(row.state == State::running || row.state == State::queued);
    const QString status = statusText(row);
    line.status->setText(status);
    QString tip = status;
    // Renamed and failed entries follow the status in the tooltip, each block after a blank line.
    if (!row.renamed.isEmpty())
        tip += u"\n\n" + row.renamed.join(u'\n');
    if (!row.failures.isEmpty())
        tip += u"\n\n" + row.failures.join(u'\n');
    line.status->setToolTip(BucketText::plainTip(tip));
    const QColor colour = row.state == State::failed
                              ? Typography::red()
                              : Typography::textColor(Tone::secondary, this->palette());
    // The palette is replaced only when the colour changes, so the frequent progress updates don't
    // set it again on every tick.
    if (line.status->palette().color(QPalette::WindowText) != colour) {
        QPalette palette = line.status->palette();
        palette.setColor(QPalette::WindowText, colour);
        line.status->setPalette(palette);
    }
    // Cancel shows while the row is active, Retry after a failure or a cancel, and Show in Folder
    // only for a finished row with a known location.
    line.cancel->setVisible(row.isActive());
    line.retry->setVisible(row.state == State::failed || row.state == State::cancelled);
    line.reveal->setVisible(row.state == State::done && !row.location.isEmpty());
}

void TransferListView::renderHeader() {
    renderSummary();
    m_fold->setIcon(
        Icons::symbol(m_folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                      Typography::textColor(Tone::secondary, palette())));
    m_scroll->setVisible(!m_folded);
    // A line's height is the first line's size hint plus the layout's 4 px spacing. With 20 px
    // lines and 6 transfers, the height is min(6, 4) × 24 + 8 = 104.
    const int lineHeight = m_lines.isEmpty() ? 0 : m_lines.first().root->sizeHint().height() + 4;
    m_scroll->setFixedHeight(
        std::min<int>(static_cast<int>(m_lines.size()), visibleLines) * lineHeight + 8);
}

void TransferListView::renderSummary() {
    const QList<TransferRow>& rows = m_queue.rows();
    // The whole strip hides while the queue has no rows.
    setVisible(!rows.isEmpty());
    int running = 0;
    int queued = 0;
    int failed = 0;
    for (const TransferRow& row : rows) {
        running += row.state == State::running ? 1 : 0;
        queued += row.state == State::queued ? 1 : 0;
        failed += row.state == State::failed ? 1 : 0;
    }
    QStringList parts;
    if (running > 0)
        parts << QStringLiteral("%1 running").arg(running);
    if (queued > 0)
        parts << QStringLiteral("%1 waiting").arg(queued);
    if (failed > 0)
        parts << QStringLiteral("%1 failed").arg(failed);
    // "all finished" also covers done and cancelled rows, since only running, waiting and failed
    // rows are counted.
    if (parts.isEmpty())
        parts << QStringLiteral("all finished");
    m_summary->setText(parts.join(QStringLiteral(", ")));
    // Cancel All is offered while anything is running or waiting, and Clear while at least one row
    // is in some other state.
    m_cancelAll->setVisible(running + queued > 0);
    m_clear->setVisible(static_cast<int>(rows.size()) > running + queued);
}
