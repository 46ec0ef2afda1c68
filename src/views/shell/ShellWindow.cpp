#include "views/shell/ShellWindow.h"

#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"
#include "views/shell/NonRestorableWindow.h"
#include "views/shell/SessionTerminalView.h"
#include "views/shell/ShellView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>

#include <exception>
#include <utility>

using Typography::TextStyle;

namespace {

// Once the window is gone, a session that is still running keeps its terminal (and so its
// child) until the child has exited, which records the session. A child that ignores the
// hang-up loses its terminal after the grace time; the terminal then ends it.
void lingerUntilEnded(TerminalSession* session, SessionTerminalView* terminal,
                      std::chrono::milliseconds grace) {
    terminal->hide();
    terminal->setParent(nullptr);
    session->setParent(nullptr);
    auto release = [session, terminal = QPointer(terminal)] {
        if (terminal)
            terminal->deleteLater();
        session->deleteLater();
    };
    QObject::connect(session, &TerminalSession::phaseChanged, session, [session, release] {
        if (std::holds_alternative<TerminalSession::Ended>(session->phase()))
            release();
    });
    QTimer::singleShot(grace, session, [terminal = QPointer(terminal)] {
        if (terminal)
            terminal->deleteLater(); // its session ends with an unknown status, then goes too
    });
}

} // namespace

ShellWindow::ShellWindow(AppState& state, ShellTarget target, TerminalSession::Locate locate,
                         QString osReleasePath, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_target(std::move(target))
    , m_locate(std::move(locate))
    , m_osReleasePath(std::move(osReleasePath))
    , m_content(new QStackedWidget(this))
    , m_progress(new QWidget(m_content))
    , m_notFound(new QWidget(m_content)) {
    setWindowTitle(m_target.name + QStringLiteral(" shell"));
    auto* layout = Layouts::column(this, 0);
    layout->addWidget(m_content);
    new NonRestorableWindow(this); // behind the content, outside the layout

    Layouts::column(m_progress, 0)->addWidget(new Spinner(m_progress), 0, Qt::AlignCenter);
    m_content->addWidget(m_progress);

    auto* notFoundLayout = Layouts::row(m_notFound, 6);
    notFoundLayout->addStretch(1);
    const int height = QFontMetrics(Typography::font(TextStyle::body)).height();
    auto* warning = new QLabel(m_notFound);
    warning->setPixmap(
        Icons::symbol(QStringLiteral("exclamationmark.triangle"), Typography::orange())
            .pixmap(height));
    notFoundLayout->addWidget(warning);
    auto* notFoundText = Layouts::label(QStringLiteral("AWS CLI not found"), m_notFound);
    Typography::setForeground(notFoundText, Typography::orange());
    notFoundLayout->addWidget(notFoundText);
    notFoundLayout->addStretch(1);
    m_content->addWidget(m_notFound);

    connect(&m_state, &AppState::locatedChanged, this, &ShellWindow::render);
    connect(&m_state, &AppState::awsURLChanged, this, &ShellWindow::render);
    // Quitting ends open remote sessions too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ShellWindow::closeSession);
    render();
}

ShellWindow::~ShellWindow() {
    m_startUp.clear();
    if (!m_session)
        return;
    m_session->close();
    if (const auto* run = std::get_if<TerminalSession::Run>(&m_session->phase())) {
        if (auto* terminal = dynamic_cast<SessionTerminalView*>(run->terminal))
            lingerUntilEnded(m_session, terminal, hangUpGrace);
    }
}

void ShellWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again: the running start-up or the existing session carries on.
    if (!m_session && !m_startUp.isRunning())
        m_startUp = TaskHandle::start(
            [self = QPointer(this)](std::stop_token stop) { return startUp(self, stop); });
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    closeSession();
    QWidget::closeEvent(event);
}

QCoro::Task<> ShellWindow::startUp(QPointer<ShellWindow> self, std::stop_token stop) {
    try {
        co_await self->m_state.bootstrap();
        if (!self || stop.stop_requested() || self->m_session)
            co_return;
        const auto contexts = self->m_state.contexts(self->m_target.profile, self->m_target.region);
        if (!contexts) {
            self->render(); // "AWS CLI not found"
            co_return;
        }
        // Recorded: every session shows in the command history.
        auto* session =
            new TerminalSession(self->m_target, contexts->recorded, self->m_locate, {}, self);
        self->m_session = session;
        self->m_view = new ShellView(*session, self->m_osReleasePath, self->m_content);
        self->m_content->addWidget(self->m_view);
        self->render();
        co_await session->connect();
    } catch (...) {
        // Nothing here throws by design; a failure leaves the window as it is.
    }
}

void ShellWindow::render() {
    if (m_view)
        m_content->setCurrentWidget(m_view);
    else if (m_state.located() && !m_state.awsURL())
        m_content->setCurrentWidget(m_notFound);
    else
        m_content->setCurrentWidget(m_progress);
}

void ShellWindow::closeSession() {
    m_startUp.cancel();
    if (m_session)
        m_session->close();
}
