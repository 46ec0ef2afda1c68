/*
 * Builds the tray panel as one vertical column: the header, a segmented tab switch, a stacked
 * content area and the footer, with tunnels inserted later between header and switch at a slot
 * index remembered during construction. The content stack holds the three tab pages followed by
 * the spend-history page; renderContent shows spend history whenever AppState reports it open,
 * otherwise the page of the selected tab. Choosing a different tab closes spend history through
 * AppState, and AppState's costHistoryOpenChanged signal also re-renders. Requests from the
 * header, resources page and tunnel list are forwarded as this panel's own signals, and the first
 * show calls AppState::bootstrap.
 */
#include "views/panel/PopoverView.h"

#include "models/AppState.h"
#include "models/Tunnel.h"
#include "platform/Typography.h"
#include "views/common/ToolTipWrapper.h"
#include "views/overview/ResourcesView.h"
#include "views/panel/FooterView.h"
#include "views/panel/HeaderView.h"
#include "views/runner/CommandRunnerView.h"
#include "views/runner/HistoryView.h"
#include "views/spend/CostHistoryView.h"
#include "views/tunnels/TunnelListView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Formats a colour for a style sheet, with alpha as a 0–1 fraction to two decimals; for example,
// black faded to 0.18 becomes "rgba(0, 0, 0, 0.18)".
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

// The colour is taken by value, so the caller's colour keeps its alpha and only the returned copy
// changes.
QColor faded(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Every enumerator has a case, so the empty string after the switch is reached only for a value
// outside the enum.
QString PopoverView::rawValue(Tab tab) {
    switch (tab) {
    case Tab::resources:
        return QStringLiteral("Overview");
    case Tab::runner:
        return QStringLiteral("Run");
    case Tab::history:
        return QStringLiteral("History");
    }
    return {};
}

// The reverse of rawValue, by exact, case-sensitive match: "Run" gives runner, while "run" or an
// empty view gives nullopt.
std::optional<PopoverView::Tab> PopoverView::tabNamed(QStringView raw) {
    for (const Tab tab : allTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

PopoverView::PopoverView(AppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    // The width is the design's; the height gives way on short screens, where the tab content
    // scrolls.
    setFixedWidth(panelSize.width());
    setMinimumHeight(minimumHeight);
    resize(panelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Insets are layout margins: style sheets reset the contents margins of widgets.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 14, 14, 12);
    auto* headerView = new HeaderView(m_state, this);
    connect(headerView, &HeaderView::findAccountsRequested, this,
            &PopoverView::findAccountsRequested);
    header->addWidget(headerView);
    layout->addLayout(header);
    // The header layout is item 0, so this stores 1, and showTunnels inserts at that index,
    // between the header and the tab switch.
    m_tunnelSlot = layout->count();

    layout->addWidget(makeTabSwitch());

    m_content = new QStackedWidget(this);
    auto* resources = new ResourcesView(m_state, this);
    connect(resources, &ResourcesView::openWindowRequested, this,
            &PopoverView::openWindowRequested);
    // The order must match the Tab enumerators, because renderContent and showEvent index this
    // array with size_t(tab).
    m_tabContent = {resources, new CommandRunnerView(m_state, this),
                    new HistoryView(m_state, this)};
    for (QWidget* page : m_tabContent)
        m_content->addWidget(page);
    // Spend history is a fourth page outside m_tabContent, so no segment selects it; only
    // AppState's costHistoryOpen flag brings it forward.
    m_costHistory = new CostHistoryView(m_state, this);
    m_content->addWidget(m_costHistory);
    layout->addWidget(m_content, 1);

    layout->addWidget(new FooterView(m_state, this));

    connect(&m_state, &AppState::costHistoryOpenChanged, this, &PopoverView::renderContent);
    renderContent();
    new ToolTipWrapper(this);
}

QWidget* PopoverView::makeTabSwitch() {
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(14, 0, 14, 8);
    barLayout->setSpacing(0);

    // The ink is read from the palette once, at build time; the border uses it at 18% opacity and
    // the unchecked background at 5%.
    const QColor ink = palette().color(QPalette::WindowText);
    // Drawn as one rounded track with the chosen segment raised, like a native segmented control.
    bar->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-left: none; background: %2; "
                       "padding: 3px 0; }"
                       "QToolButton:checked { background: palette(base); }"
                       "QToolButton:pressed { background: %1; }"
                       "QToolButton:focus { border: 2px solid palette(highlight); }"
                       "QToolButton[segment=\"first\"] { border-left: 1px solid %1; "
                       "border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                       "QToolButton[segment=\"last\"] { border-top-right-radius: 6px; "
                       "border-bottom-right-radius: 6px; }")
            .arg(rgba(faded(ink, 0.18f)), rgba(faded(ink, 0.05f))));

    m_tabs = new QButtonGroup(bar);
    m_tabs->setExclusive(true);
    for (const Tab tab : allTabs) {
        auto* segment = new QToolButton(bar);
        segment->setText(rawValue(tab));
        segment->setCheckable(true);
        segment->setChecked(tab == m_tab);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setAccessibleDescription(QStringLiteral("Shows ") + rawValue(tab));
        Typography::takesKeyboardFocus(segment);
        // Only the first and last segments get a property: the first regains the left border and
        // the left corners, the last the right corners, and middle segments have no left border,
        // so neighbours share a single dividing line.
        if (tab == allTabs.front())
            segment->setProperty("segment", QStringLiteral("first"));
        else if (tab == allTabs.back())
            segment->setProperty("segment", QStringLiteral("last"));
        // The button id is the enum's integer value, which idClicked hands back to be cast back to
        // Tab.
        m_tabs->addButton(segment, int(tab));
        barLayout->addWidget(segment);
    }
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { selectTab(Tab(id)); });
    return bar;
}

void PopoverView::selectTab(Tab tab) {
    // Clicking the segment that is already chosen is no change and leaves the spend panel open.
    if (tab == m_tab)
        return;
    m_tab = tab;
    // renderContent is called here as well because m_tab changed even when spend history was
    // already closed.
    m_state.setCostHistoryOpen(false);
    renderContent();
}

void PopoverView::renderContent() {
    m_content->setCurrentWidget(m_state.costHistoryOpen() ? m_costHistory
                                                          : m_tabContent[size_t(m_tab)]);
}

// Each tunnel list view is inserted at m_tunnelSlot, pushing the tab switch and everything after
// it down.
void PopoverView::showTunnels(TunnelList& tunnels) {
    auto* view = new TunnelListView(tunnels, QStringLiteral("/etc/os-release"), this);
    view->setContentsMargins(14, 4, 14, 8);
    connect(view, &TunnelListView::signInRequested, this, &PopoverView::tunnelSignInRequested);
    connect(view, &TunnelListView::editRequested, this, &PopoverView::tunnelEditRequested);
    static_cast<QVBoxLayout*>(layout())->insertWidget(m_tunnelSlot, view);
}

void PopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A panel opened again starts at the top, as it did the first time.
    if (!event->spontaneous())
        static_cast<ResourcesView*>(m_tabContent[size_t(Tab::resources)])
            ->scrollArea()
            ->verticalScrollBar()
            ->setValue(0);
    // Joins the start-up the tray icon began; a panel opened as a plain window starts it here.
    if (!std::exchange(m_shown, true))
        m_state.bootstrap();
}

void PopoverView::paintEvent(QPaintEvent*) {
    // Without a window frame, a hairline keeps the panel apart from whatever lies beneath it.
    if (!isWindow() || !(windowFlags() & Qt::FramelessWindowHint))
        return;
    QPainter painter(this);
    painter.setPen(faded(palette().color(QPalette::WindowText), 0.25f));
    // Shrinking the rectangle by one pixel keeps the right and bottom strokes of the one-pixel pen
    // inside the widget; at 400×560 the frame runs from (0, 0) to (399, 559).
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
