/*
 * Builds a header with the target's name, instance, profile, region and connection status, above a
 * stack that shows a spinner, the plug-in notice or a TerminalHost. render reads the session's
 * phase after every phase or attempt change and updates both parts. status maps a phase to the
 * header's dot, text and Reconnect button. The header button and the notice's Retry both call
 * reconnect, which asks the session to connect again; a new attempt number then makes render
 * replace the terminal.
 */
#include "views/shell/ShellView.h"

#include "models/TerminalSession.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/common/StatusDot.h"
#include "views/shell/PluginMissingView.h"
#include "views/shell/TerminalHost.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// The icon is as tall as a callout line and tinted from the parent's palette, so it sits level
// with callout text.
QLabel* symbolLabel(const QString& name, Tone tone, QWidget* parent) {
    auto* label = new QLabel(parent);
    const int size = QFontMetrics(Typography::font(TextStyle::callout)).height();
    label->setPixmap(
        Icons::symbol(name, Typography::textColor(tone, parent->palette())).pixmap(size));
    return label;
}

// A symbol followed by a text, as the header shows the profile and the region.
QWidget* labelled(const QString& symbol, const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = Layouts::row(box, 4);
    layout->addWidget(symbolLabel(symbol, Tone::secondary, box));
    auto* label = Layouts::label(text, box);
    Typography::apply(label, TextStyle::callout);
    layout->addWidget(label);
    return box;
}

} // namespace

ShellView::ShellView(TerminalSession& session, const QString& osReleasePath, QWidget* parent)
    : QWidget(parent), m_session(&session), m_osReleasePath(osReleasePath) {
    setMinimumSize(480, 320);
    auto* layout = Layouts::column(this, 0);
    // makeHeader must run before render, because it sets the label, dot and button pointers that
    // render uses without checks.
    layout->addWidget(makeHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    // The spinner and plug-in notice pages stay for the view's whole life; render adds and removes
    // the terminal hosts.
    m_content = new QStackedWidget(this);
    m_progress = new QWidget(m_content);
    auto* progressLayout = Layouts::column(m_progress, 0);
    progressLayout->addWidget(new Spinner(m_progress), 0, Qt::AlignCenter);
    m_content->addWidget(m_progress);
    m_pluginMissing = new PluginMissingView(m_osReleasePath, m_content);
    connect(m_pluginMissing, &PluginMissingView::retryRequested, this, &ShellView::reconnect);
    m_content->addWidget(m_pluginMissing);
    layout->addWidget(m_content, 1);

    connect(&session, &TerminalSession::phaseChanged, this, &ShellView::render);
    connect(&session, &TerminalSession::attemptChanged, this, &ShellView::render);
    // Shows the current phase at once, without waiting for a change.
    render();
}

QWidget* ShellView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = Layouts::row(header, 8);
    row->setContentsMargins(12, 8, 12, 8);
    const ShellTarget& target = m_session->target();

    row->addWidget(symbolLabel(QStringLiteral("terminal"), Tone::secondary, header));
    auto* name = new ElidedLabel(header);
    name->setElideMode(Qt::ElideRight);
    Typography::apply(name, TextStyle::headline); // before the text: it sizes by its font
    name->setText(target.name);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(name, 0, Qt::AlignVCenter);
    auto* instance = Layouts::label(target.instanceId, header);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Monospace at the callout style's pixel size, to match the neighbouring labels.
    mono.setPixelSize(QFontInfo(Typography::font(TextStyle::callout)).pixelSize());
    instance->setFont(mono);
    Typography::setForeground(instance, Typography::textColor(Tone::secondary, palette()));
    row->addWidget(instance);
    // Pushes the profile, region and status to the right end.
    row->addStretch(1);
    row->addWidget(labelled(QStringLiteral("person.crop.circle"), target.profile, header));
    row->addWidget(labelled(QStringLiteral("globe"), target.region, header));
    auto* divider = new QFrame(header);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedSize(1, 14);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    // Shown in place of the dot and status while locating.
    m_checking = Layouts::label(QStringLiteral("Checking…"), header);
    Typography::apply(m_checking, TextStyle::callout, Tone::secondary);
    row->addWidget(m_checking);
    // The dot and the text share one widget, so render shows or hides both through the dot's
    // parent.
    auto* indicator = new QWidget(header);
    auto* indicatorRow = Layouts::row(indicator, 6);
    m_dot = new StatusDot(ResourceStatus::neutral, indicator);
    indicatorRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = Layouts::label(QString(), indicator);
    Typography::apply(m_status, TextStyle::callout);
    indicatorRow->addWidget(m_status, 0, Qt::AlignVCenter);
    row->addWidget(indicator);
    m_reconnect = new QPushButton(QStringLiteral("Reconnect"), header);
    Typography::makeBordered(m_reconnect);
    m_reconnect->setFont(Typography::font(TextStyle::callout));
    connect(m_reconnect, &QPushButton::clicked, this, &ShellView::reconnect);
    row->addWidget(m_reconnect);
    // As tall with the button as without it, so the terminal does not jump when it shows.
    header->setMinimumHeight(m_reconnect->sizeHint().height() + 2 * 8);
    return header;
}

void ShellView::render() {
    if (!m_session)
        return;
    using Session = TerminalSession;
    const Session::Phase& phase = m_session->phase();

    // Header status
    const Status shown = status(phase);
    m_checking->setVisible(!shown.dot);
    m_dot->parentWidget()->setVisible(shown.dot);
    // While the dot is hidden, its status and text are left as they were.
    if (shown.dot) {
        m_dot->setStatus(shown.status);
        m_status->setText(shown.text);
    }
    m_reconnect->setVisible(shown.reconnect);

    // Content
    if (std::holds_alternative<Session::Locating>(phase)) {
        m_content->setCurrentWidget(m_progress);
        return;
    }
    if (std::holds_alternative<Session::PluginMissing>(phase)) {
        m_content->setCurrentWidget(m_pluginMissing);
        return;
    }
    // One terminal per attempt, kept through its end so the last output stays readable.
    if (!m_host || m_hostAttempt != m_session->attempt()) {
        if (m_host) {
            // Removed from the stack and hidden at once, then deleted later from the event loop
            // rather than immediately.
            m_content->removeWidget(m_host);
            m_host->hide();
            m_host->deleteLater();
        }
        // The host starts the session in its terminal itself once it has been placed.
        m_host = new TerminalHost(*m_session, m_content);
        m_hostAttempt = m_session->attempt();
        m_content->addWidget(m_host);
    }
    m_content->setCurrentWidget(m_host);
}

// Checked in order; a Run with a session id is Connected. For Ended, exit 0 gives a stopped dot
// and "Session ended, exit 0", exit 127 gives a failed dot, and both offer Reconnect.
ShellView::Status ShellView::status(const TerminalSession::Phase& phase) {
    using Session = TerminalSession;
    if (std::holds_alternative<Session::Locating>(phase))
        return {false, ResourceStatus::neutral, QStringLiteral("Checking…"), false};
    if (std::holds_alternative<Session::PluginMissing>(phase))
        return {true, ResourceStatus::failed, QStringLiteral("Plugin missing"), false};
    if (const auto* run = std::get_if<Session::Run>(&phase); run && run->sessionId)
        return {true, ResourceStatus::running, QStringLiteral("Connected"), false};
    if (const auto* ended = std::get_if<Session::Ended>(&phase))
        return {true, ended->exitCode == 0 ? ResourceStatus::stopped : ResourceStatus::failed,
                QStringLiteral("Session ended, exit ") + QString::number(ended->exitCode), true};
    // Ready, or running before the plug-in has announced the session.
    return {true, ResourceStatus::transitioning, QStringLiteral("Connecting…"), false};
}

// Called by the header's Reconnect button and by the notice's Retry.
void ShellView::reconnect() {
    // The search runs to its end by itself; the view has nothing to do with its outcome.
    if (m_session)
        m_session->connect();
}
