#pragma once

#include <QLabel>
#include <QPointer>

class SsoSessionClock;

// The identity block's line on how long the sign-in session has left. Hidden until a clock is
// given and while it has nothing to tell (profiles without an SSO session).
class SessionLine final : public QLabel {
    Q_OBJECT

public:
    explicit SessionLine(QWidget* parent = nullptr);

    void setClock(SsoSessionClock* clock);

private:
    void render();

    QPointer<SsoSessionClock> m_clock;
};
