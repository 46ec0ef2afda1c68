#include "views/shell/TerminalHost.h"

#include "models/TerminalSession.h"
#include "platform/Layouts.h"
#include "views/shell/SessionTerminalView.h"

#include <QFontDatabase>
#include <QMetaObject>

TerminalHost::TerminalHost(TerminalSession& session, QWidget* parent)
    : QWidget(parent), m_session(&session), m_terminal(new SessionTerminalView(this)) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background());
    setPalette(colours);
    setAutoFillBackground(true);

    auto* layout = Layouts::column(this, 0);
    layout->setContentsMargins(padding, padding, padding, padding);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    m_terminal->setTerminalFont(font);
    m_terminal->setColours(background(), foreground());
    m_terminal->setAccessibleName(QStringLiteral("Terminal"));
    m_terminal->setAccessibleDescription(
        QStringLiteral("Root shell on %1 (%2); typing goes to it")
            .arg(session.target().name, session.target().instanceId));
    layout->addWidget(m_terminal);

    // After the layout has placed the view: the child starts at the size it will be shown at.
    QMetaObject::invokeMethod(this, &TerminalHost::startWhenPlaced, Qt::QueuedConnection);
}

QColor TerminalHost::background() {
    static const QColor colour = QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1.0f);
    return colour;
}

QColor TerminalHost::foreground() {
    return QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f);
}

void TerminalHost::startWhenPlaced() {
    // A host that never made it into a window has nothing to show a shell in.
    if (!m_session || window() == this)
        return;
    m_session->start(*m_terminal);
    // Typing goes to the shell at once; until the child runs the view has nothing to send to.
    m_terminal->setFocus(Qt::OtherFocusReason);
}
