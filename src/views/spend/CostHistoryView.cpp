/*
 * Builds the spend-history panel: a title bar with Back and refresh controls over a scroll area
 * that holds an error line, a slot for the history drawing, a loading row and a signed-out hint.
 * The panel follows AppState through four signals. A new history rebuilds the HistoryBody through
 * renderHistory. Error, task and open changes only re-run render, which sets what is visible from
 * the loading flag, the error and whether a history exists. Back and refresh only send requests to
 * AppState.
 */
#include "views/spend/CostHistoryView.h"

#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/common/SectionErrorLine.h"
#include "views/spend/HistoryBody.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using Layouts::label;
using Layouts::row;

using Typography::TextStyle;
using Typography::Tone;

CostHistoryView::CostHistoryView(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("CostHistoryView"));
    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the title bar and the scroll area reach the panel's edges; the
    // stretch factor 1 below gives the content all the height the bar leaves.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTitleBar());
    layout->addWidget(makeContent(), 1);

    // Only a replaced history rebuilds the body. The other three signals only toggle visibility,
    // so a refresh in progress leaves the current drawing in place.
    connect(&m_state, &AppState::costHistoryChanged, this, &CostHistoryView::renderHistory);
    connect(&m_state, &AppState::costHistoryErrorChanged, this, &CostHistoryView::render);
    connect(&m_state, &AppState::costHistoryTaskChanged, this, &CostHistoryView::render);
    connect(&m_state, &AppState::costHistoryOpenChanged, this, &CostHistoryView::render);
    // renderHistory rather than render, so a history already loaded is drawn at once;
    // renderHistory ends by calling render.
    renderHistory();
}

void CostHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt marks a show that comes from the window system as spontaneous, so restoring a minimised
    // window keeps the reader's place, while a show made by the application scrolls back to the
    // top.
    if (!event->spontaneous())
        m_scroll->verticalScrollBar()->setValue(0);
}

HistoryBody* CostHistoryView::body() const noexcept {
    return m_body;
}

QWidget* CostHistoryView::makeTitleBar() {
    auto* bar = new QWidget(this);
    auto* layout = row(bar, 8);
    layout->setContentsMargins(14, 6, 14, 6);

    auto* back = new QPushButton(QStringLiteral("Back"), bar);
    Typography::makeBorderless(back);
    back->setIcon(
        Icons::symbol(QStringLiteral("chevron.left"), Typography::textColor(Tone::primary)));
    // Escape clicks Back. The handler checks costHistoryOpen first, so a press while the panel is
    // already closed makes no change request.
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_state.costHistoryOpen())
            m_state.setCostHistoryOpen(false);
    });
    layout->addWidget(back, 0, Qt::AlignVCenter);

    auto* title = label(QStringLiteral("Spend, last 14 days"), bar);
    Typography::apply(title, TextStyle::headline);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch();

    // The spinner and the refresh button share one spot: render shows exactly one of them, the
    // spinner while loading.
    m_refreshing = new Spinner(bar);
    layout->addWidget(m_refreshing, 0, Qt::AlignVCenter);
    auto* refresh = new QToolButton(bar);
    Typography::makeBorderless(refresh);
    // The icon is sized to the caption font's line height, so the button stays small next to the
    // headline.
    const int captionHeight = QFontMetrics(Typography::font(TextStyle::caption)).height();
    refresh->setIconSize({captionHeight, captionHeight});
    refresh->setIcon(
        Icons::symbol(QStringLiteral("arrow.clockwise"), Typography::textColor(Tone::primary)));
    refresh->setToolTip(QStringLiteral("Refresh. Cost Explorer bills $0.01 per request."));
    refresh->setAccessibleName(QStringLiteral("Refresh spend history"));
    connect(refresh, &QToolButton::clicked, this, [this] { m_state.loadCostHistory(true); });
    m_refresh = refresh;
    layout->addWidget(refresh, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* CostHistoryView::makeContent() {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows and headers inside take the keyboard, and the area scrolls to whichever has it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // A resizable widget follows the viewport's width, and with the horizontal bar off, wide rows
    // must fit that width instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget(m_scroll);
    // The panel's own background shows through, as it does under the tabs.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 0, 14, 12);
    layout->setSpacing(0);

    m_error = new SectionErrorLine(content);
    layout->addWidget(m_error);

    // A nested layout between the error line and the loading row, so each new HistoryBody lands in
    // the same place.
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodySlot);

    m_loading = new QWidget(content);
    auto* loadingLayout = row(m_loading, 6);
    // The 60-pixel top margin drops the loading row into the empty panel, and the stretches on
    // both sides centre it.
    loadingLayout->setContentsMargins(0, 60, 0, 0);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new Spinner(m_loading));
    auto* loadingText = label(QStringLiteral("Loading…"), m_loading);
    Typography::apply(loadingText, TextStyle::body, Tone::secondary);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch();
    layout->addWidget(m_loading);

    m_signedOut = label(QStringLiteral("Sign in to see spend history"), content);
    Typography::apply(m_signedOut, TextStyle::caption, Tone::secondary);
    m_signedOut->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_signedOut);
    // The trailing stretch holds every row at the top when the content is shorter than the
    // viewport.
    layout->addStretch();

    m_scroll->setWidget(content);
    return m_scroll;
}

void CostHistoryView::renderHistory() {
    const auto& history = m_state.costHistory();
    // A new history is a new drawing; nothing in the old one is worth keeping.
    delete m_body;
    if (history) {
        // The body's parent is the scroll area's content widget, the same parent as the error and
        // loading rows.
        m_body = new HistoryBody(*history, m_scroll->widget());
        m_bodySlot->addWidget(m_body);
    }
    render();
}

void CostHistoryView::render() {
    const bool loading = m_state.isLoadingCostHistory();
    const auto& error = m_state.costHistoryError();
    const bool hasHistory = m_state.costHistory().has_value();

    // Example, refreshing while a history is shown: loading and hasHistory are both true, so the
    // title-bar spinner shows and both m_loading and the signed-out hint stay hidden, leaving the
    // old body readable.
    m_refreshing->setVisible(loading);
    m_refresh->setVisible(!loading);

    m_error->setVisible(error.has_value());
    // The text is cleared when there is no error, so a later error never shows behind an old
    // message.
    m_error->setText(error.value_or(QString()));
    m_loading->setVisible(!hasHistory && loading);
    // The hint appears only when nothing is loaded, loading or failed. For example, with no
    // history, no task and no error, it is the only line shown.
    m_signedOut->setVisible(!hasHistory && !loading && !error);
}
