/*
 * Shows one row per tunnel of a TunnelList: each row is a Line of widgets built in rebuild() and
 * filled in by render() from the tunnel's phase and definition. A listChanged signal throws all
 * rows away and builds them again in list order; a tunnelChanged signal re-renders only that
 * tunnel's rows. Start and Stop act on the tunnel, Move and Remove on the list, while Sign In
 * Again and Edit only emit signals for the owner. A single-shot timer, re-armed by scheduleTick()
 * and stopped while the widget is hidden, keeps countdowns and ages current.
 */
#include "views/tunnels/TunnelListView.h"

#include "core/InstallHint.h"
#include "models/TunnelList.h"
#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using Typography::TextStyle;
using Typography::Tone;
using Phase = Tunnel::Phase;

namespace {

// Whole units, rounded down: 59 gives "just now", 125 gives "2 min", 7200 gives "2 h" and 90000
// gives "1 d"; a negative age also reads "just now".
QString age(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 d").arg(seconds / 86400);
}

// Starting and reconnecting share the transitioning dot; stopped, and any value the switch does
// not name, fall through to the return after it.
ResourceStatus statusOf(Phase phase) {
    switch (phase) {
    case Phase::open:
        return ResourceStatus::running;
    case Phase::starting:
    case Phase::reconnecting:
        return ResourceStatus::transitioning;
    case Phase::failed:
        return ResourceStatus::failed;
    case Phase::stopped:
        break;
    }
    return ResourceStatus::stopped;
}

// The tooltip and accessible name read "Copy " plus what, e.g. "Copy Address"; the icon takes the
// secondary text colour.
QToolButton* copyButton(QWidget* parent, const QString& what) {
    auto* button = new QToolButton(parent);
    button->setIcon(
        Icons::symbol(QStringLiteral("doc.on.doc"), Typography::textColor(Tone::secondary)));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Copy %1").arg(what));
    button->setAccessibleName(QStringLiteral("Copy %1").arg(what));
    return button;
}

// Labels show what they are given, never markup.
QLabel* plainLabel(QWidget* parent, TextStyle style, Tone tone) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    Typography::apply(label, style, tone);
    return label;
}

} // namespace

// The install command depends only on the distribution named by osReleasePath, so it is worked out
// once and shared by every row's label and copy button.
TunnelListView::TunnelListView(TunnelList& list, QString osReleasePath, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
    , m_installCommand(InstallHint::sessionManagerPlugin(InstallHint::family(osReleasePath)))
    , m_title(plainLabel(this, TextStyle::headline, Tone::secondary)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title->setText(QStringLiteral("Tunnels"));
    layout->addWidget(m_title);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);

    // Single-shot, so each timeout must re-arm through scheduleTick(), which picks the next
    // interval from the phases at that moment.
    m_tick.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        for (Line& line : m_lines)
            render(line);
        scheduleTick();
    });
    connect(&m_list, &TunnelList::listChanged, this, &TunnelListView::rebuild);
    // Only this tunnel's row needs new text, but its phase may have moved to or from reconnecting
    // or open, so the tick interval is chosen again.
    connect(&m_list, &TunnelList::tunnelChanged, this, [this](Tunnel* tunnel) {
        for (Line& line : m_lines)
            if (line.tunnel == tunnel)
                render(line);
        scheduleTick();
    });
    // Builds the rows for the tunnels already in the list and hides the view if there are none.
    rebuild();
}

QString TunnelListView::stateText(const Tunnel& tunnel, const QDateTime& now) {
    switch (tunnel.phase()) {
    case Phase::starting:
        return QStringLiteral("Starting…");
    case Phase::open:
        return QStringLiteral("Open · %1").arg(age(tunnel.since().secsTo(now)));
    case Phase::reconnecting: {
        // Seconds until the next try, clamped at zero: retryAt 5 s ahead on attempt 3 gives
        // "Reconnecting in 5 s (attempt 3)"; once retryAt has passed, the countdown is dropped.
        const qint64 wait = std::max<qint64>(0, now.secsTo(tunnel.retryAt()));
        if (wait == 0)
            return QStringLiteral("Reconnecting (attempt %1)").arg(tunnel.attempt());
        return QStringLiteral("Reconnecting in %1 s (attempt %2)").arg(wait).arg(tunnel.attempt());
    }
    case Phase::failed:
        return QStringLiteral("Failed: %1").arg(tunnel.reason());
    case Phase::stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

void TunnelListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No tick ran while hidden, so ages and countdowns are stale; they are redrawn first, then the
    // timer is re-armed for the phases now shown.
    for (Line& line : m_lines)
        render(line);
    scheduleTick();
}

void TunnelListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // scheduleTick() does nothing while the view is hidden, so the timer stays stopped until
    // showEvent.
    m_tick.stop();
}

void TunnelListView::rebuild() {
    // A line's own Remove button may have led here: its widgets go once its click is over.
    for (const Line& line : std::as_const(m_lines)) {
        // Hidden at once, so the old row vanishes now rather than when its deletion runs.
        line.root->hide();
        line.root->deleteLater();
    }
    m_lines.clear();
    // One row per tunnel, in the list's order.
    for (Tunnel* tunnel : m_list.tunnels()) {
        Line line;
        line.tunnel = tunnel;
        line.root = new QWidget(this);
        auto* column = new QVBoxLayout(line.root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);

        // Name and controls; then state, address, client line and install line, as needed.
        auto* top = new QHBoxLayout;
        // A placeholder status; render() below sets the real one.
        line.dot = new StatusDot(ResourceStatus::stopped, line.root);
        line.name = plainLabel(line.root, TextStyle::body, Tone::primary);
        line.toggle = new QPushButton(line.root);
        line.more = new QToolButton(line.root);
        line.more->setText(QStringLiteral("⋯"));
        line.more->setAutoRaise(true);
        // InstantPopup opens the menu on any click, and the style sheet drops the arrow the button
        // would otherwise draw beside "⋯".
        line.more->setPopupMode(QToolButton::InstantPopup);
        line.more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        line.more->setToolTip(QStringLiteral("More"));
        line.more->setAccessibleName(QStringLiteral("More"));
        // Parented to the button, so it is deleted along with the row's widgets.
        auto* menu = new QMenu(line.more);
        line.edit = menu->addAction(QStringLiteral("Edit…"));
        line.moveUp = menu->addAction(QStringLiteral("Move Up"));
        line.moveDown = menu->addAction(QStringLiteral("Move Down"));
        menu->addSeparator();
        line.remove = menu->addAction(QStringLiteral("Remove"));
        line.more->setMenu(menu);
        top->addWidget(line.dot);
        top->addWidget(line.name, 1);
        top->addWidget(line.toggle);
        top->addWidget(line.more);
        column->addLayout(top);

        auto* state = new QHBoxLayout;
        line.state = plainLabel(line.root, TextStyle::caption, Tone::secondary);
        line.state->setWordWrap(true);
        // Shown or hidden by render() from needsSignIn().
        line.signIn = new QPushButton(QStringLiteral("Sign In Again"), line.root);
        state->addWidget(line.state, 1);
        state->addWidget(line.signIn);
        column->addLayout(state);

        auto* address = new QHBoxLayout;
        line.address = plainLabel(line.root, TextStyle::callout, Tone::primary);
        line.address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line.copyAddress = copyButton(line.root, QStringLiteral("Address"));
        address->addWidget(line.address);
        address->addWidget(line.copyAddress);
        address->addStretch(1);
        column->addLayout(address);

        auto* client = new QHBoxLayout;
        line.client = plainLabel(line.root, TextStyle::caption, Tone::secondary);
        line.client->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line.copyClient = copyButton(line.root, QStringLiteral("Client Command"));
        client->addWidget(line.client, 1);
        client->addWidget(line.copyClient);
        column->addLayout(client);

        auto* install = new QHBoxLayout;
        line.install = plainLabel(line.root, TextStyle::caption, Tone::secondary);
        // Set once here; render() only toggles its visibility from needsPlugin().
        line.install->setText(m_installCommand);
        line.install->setWordWrap(true);
        line.install->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system fixed-width font at the caption's own pixel size, so the command matches the
        // size of the other caption text.
        mono.setPixelSize(QFontInfo(line.install->font()).pixelSize());
        line.install->setFont(mono);
        line.install->setToolTip(
            QStringLiteral("Installs Amazon’s session-manager-plugin; then click Start."));
        line.copyInstall = copyButton(line.root, QStringLiteral("Install Command"));
        install->addWidget(line.install, 1);
        install->addWidget(line.copyInstall, 0, Qt::AlignTop);
        column->addLayout(install);

        // The definition is read at click time, so a port changed by an edit is the one copied.
        connect(line.copyAddress, &QToolButton::clicked, this, [tunnel] {
            QGuiApplication::clipboard()->setText(
                QStringLiteral("localhost:%1").arg(tunnel->definition().localPort));
        });
        connect(line.copyClient, &QToolButton::clicked, this, [tunnel] {
            // Only a tunnel with a database has a client line; if clientLine gives none, the
            // clipboard is set to an empty string.
            if (tunnel->definition().database)
                QGuiApplication::clipboard()->setText(
                    PortForwarding::clientLine(*tunnel->definition().database,
                                               tunnel->definition().localPort)
                        .value_or(QString()));
        });
        connect(line.toggle, &QPushButton::clicked, this, [tunnel] {
            // The same idle test render() uses for the button's text: Start from stopped or
            // failed, Stop from starting, open or reconnecting.
            if (tunnel->phase() == Phase::stopped || tunnel->phase() == Phase::failed)
                tunnel->start();
            else
                tunnel->stop();
        });
        connect(line.copyInstall, &QToolButton::clicked, this,
                [this] { QGuiApplication::clipboard()->setText(m_installCommand); });
        connect(line.signIn, &QPushButton::clicked, this,
                [this, tunnel] { Q_EMIT signInRequested(tunnel); });
        connect(line.edit, &QAction::triggered, this,
                [this, tunnel] { Q_EMIT editRequested(tunnel); });
        const auto moveBy = [this, tunnel](qsizetype step) {
            // The index is looked up at click time because moves change it: Move Up on the third
            // tunnel calls move(2, 1).
            const qsizetype from = m_list.tunnels().indexOf(tunnel);
            m_list.move(from, from + step);
        };
        connect(line.moveUp, &QAction::triggered, this, [moveBy] { moveBy(-1); });
        connect(line.moveDown, &QAction::triggered, this, [moveBy] { moveBy(1); });
        // When this leads to rebuild(), the row whose menu was used is among those deleted later,
        // not at once.
        connect(line.remove, &QAction::triggered, this, [this, tunnel] { m_list.remove(tunnel); });
        m_rows->addWidget(line.root);
        m_lines << line;
        // Filled in at once, so a new row never shows the placeholder dot or empty labels.
        render(m_lines.last());
    }
    // The whole view, title included, is hidden when the list has no tunnels.
    setVisible(!m_lines.isEmpty());
    scheduleTick();
}

void TunnelListView::render(Line& line) {
    const Tunnel& tunnel = *line.tunnel;
    const TunnelDefinition& definition = tunnel.definition();
    line.dot->setStatus(statusOf(tunnel.phase()));
    line.name->setText(definition.name);
    // The current UTC time is the moment that ages and countdowns are measured against.
    line.state->setText(stateText(tunnel, QDateTime::currentDateTimeUtc()));
    line.address->setText(QStringLiteral("localhost:%1").arg(definition.localPort));
    // A tunnel without a database gets no client line; for a database, clientLine may still give
    // none, and then both the text and its copy button are hidden.
    const std::optional<QString> client =
        definition.database ? PortForwarding::clientLine(*definition.database, definition.localPort)
                            : std::nullopt;
    line.client->setText(client.value_or(QString()));
    line.client->setVisible(client.has_value());
    line.copyClient->setVisible(client.has_value());
    const bool idle = tunnel.phase() == Phase::stopped || tunnel.phase() == Phase::failed;
    line.toggle->setText(idle ? QStringLiteral("Start") : QStringLiteral("Stop"));
    line.signIn->setVisible(tunnel.needsSignIn());
    line.install->setVisible(tunnel.needsPlugin());
    line.copyInstall->setVisible(tunnel.needsPlugin());
    const qsizetype index = m_list.tunnels().indexOf(line.tunnel);
    // With three tunnels, the first has Move Up disabled and the one at index 2 has Move Down
    // disabled, since 3 < 3 fails.
    line.moveUp->setEnabled(index > 0);
    line.moveDown->setEnabled(index + 1 < m_list.tunnels().size());
}

void TunnelListView::scheduleTick() {
    // Hidden views are not ticked; showEvent calls this again once the view is shown.
    if (!isVisible())
        return;
    // A countdown moves every second; ages by the minute; nothing else needs redrawing.
    bool counting = false;
    bool ageing = false;
    for (const Line& line : std::as_const(m_lines)) {
        counting = counting || line.tunnel->phase() == Phase::reconnecting;
        ageing = ageing || line.tunnel->phase() == Phase::open;
    }
    // One reconnecting tunnel among open ones still makes a 1 s tick; with only open tunnels, a 30
    // s tick leaves an "N min" age at most about half a minute late.
    if (counting)
        m_tick.start(1000);
    else if (ageing)
        m_tick.start(30000);
    else
        m_tick.stop();
}
