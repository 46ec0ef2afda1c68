/*
 * Shows the session clock's text as a secondary-tone callout, coloured orange while the clock
 * warns and hidden while the text is empty. setClock disconnects every connection from the
 * previous clock to this label before wiring the new clock's text, warning and destroyed signals
 * to render. Because m_clock is a QPointer, a destroyed clock reads as null, so render then clears
 * and hides the line.
 */
#include "views/panel/SessionLine.h"

#include "models/SsoSessionClock.h"
#include "platform/Typography.h"

using Typography::TextStyle;
using Typography::Tone;

SessionLine::SessionLine(QWidget* parent) : QLabel(parent) {
    Typography::apply(this, TextStyle::callout, Tone::secondary);
    setVisible(false);
}

void SessionLine::setClock(SsoSessionClock* clock) {
    if (m_clock)
        disconnect(m_clock.data(), nullptr, this, nullptr);
    m_clock = clock;
    if (m_clock) {
        connect(m_clock, &SsoSessionClock::textChanged, this, &SessionLine::render);
        connect(m_clock, &SsoSessionClock::warningChanged, this, &SessionLine::render);
        connect(m_clock, &QObject::destroyed, this, &SessionLine::render);
    }
    render();
}

void SessionLine::render() {
    const QString text = m_clock ? m_clock->text() : QString();
    setText(text);
    setVisible(!text.isEmpty());
    if (m_clock && m_clock->warning())
        Typography::setForeground(this, Typography::orange());
    else
        Typography::setForeground(this, Typography::textColor(Tone::secondary));
}
