/*
 * Connects a terminal view to a TerminalSession: the base draws output first and then passes it to
 * the session, and the child's end is reported the same way. The shell zoom is shared through
 * settings.
 */
#include "views/shell/SessionTerminalView.h"

#include "models/TerminalSession.h"

#include <QSettings>

#include <utility>

namespace {

// The zoom the user last chose in a shell, for every shell window after it.
constexpr auto zoomKey = "terminal/zoom";

} // namespace

SessionTerminalView::SessionTerminalView(QWidget* parent)
    : TerminalView(parent), m_delegate(std::make_unique<GuardedTerminalDelegate>(*this)) {
    setDelegate(m_delegate.get());
    // Starts at the last saved zoom, or 0 if none was saved; each change is written back.
    setZoom(QSettings().value(QLatin1StringView(zoomKey), 0).toInt());
    connect(this, &TerminalView::zoomChanged, this,
            [](int steps) { QSettings().setValue(QLatin1StringView(zoomKey), steps); });
}

SessionTerminalView::~SessionTerminalView() {
    // The base is torn down after the members, so it would otherwise still point at the destroyed
    // delegate.
    setDelegate(nullptr);
    // The pointer is cleared before exited runs, so nothing that happens later reaches the
    // session.
    if (m_session)
        std::exchange(m_session, nullptr)->exited(std::nullopt);
}

bool SessionTerminalView::startChild(const QString& executable, const QStringList& arguments,
                                     const QStringList& environment) {
    // No substitute program name and no working directory: the child inherits ours.
    return startProcess(executable, arguments, environment);
}

pid_t SessionTerminalView::processId() const {
    return TerminalView::processId();
}

void SessionTerminalView::setSession(TerminalSession* session) {
    m_session = session;
}

void SessionTerminalView::setGuardedDelegate(std::unique_ptr<GuardedTerminalDelegate> delegate) {
    // The old delegate lives until after the base points at the new one.
    const auto previous = std::exchange(m_delegate, std::move(delegate));
    setDelegate(m_delegate.get());
}

void SessionTerminalView::dataReceived(QByteArrayView chunk) {
    TerminalView::dataReceived(chunk); // shown first
    if (m_session)
        m_session->received(chunk);
}

void SessionTerminalView::processTerminated(std::optional<int> waitStatus) {
    TerminalView::processTerminated(waitStatus);
    if (m_session)
        m_session->exited(waitStatus);
}
