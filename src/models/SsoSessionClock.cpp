#include "models/SsoSessionClock.h"

#include "core/AWSProfiles.h"
#include "core/ConfigFile.h"
#include "models/AppState.h"
#include "services/SsoTokenCache.h"

using namespace std::chrono;

SsoSessionClock::SsoSessionClock(AppState& state, Services services, QObject* parent)
    : QObject(parent), m_state(state), m_services(std::move(services)) {
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (m_services.cacheDirectory.isEmpty())
        m_services.cacheDirectory = SsoTokenCache::defaultDirectory();
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &SsoSessionClock::update);
}

void SsoSessionClock::start() {
    if (m_started)
        return;
    m_started = true;
    connect(&m_state, &AppState::selectedProfileNameChanged, this, &SsoSessionClock::reload);
    connect(&m_state, &AppState::profilesChanged, this, &SsoSessionClock::reload);
    // A finished sign-in wrote a new token, perhaps for a session renamed in the config.
    connect(&m_state, &AppState::authChanged, this, &SsoSessionClock::reload);
    reload();
}

void SsoSessionClock::warningMissed() {
    m_warned.clear();
}

QString SsoSessionClock::sessionText(milliseconds left) {
    if (left <= 0ms)
        return QStringLiteral("Session ended");
    const auto total = duration_cast<minutes>(left + minutes(1) - 1ms).count();
    const auto hours = total / 60;
    const auto rest = total % 60;
    if (hours == 0)
        return QStringLiteral("Session ends in %1 min").arg(rest);
    if (rest == 0)
        return QStringLiteral("Session ends in %1 h").arg(hours);
    return QStringLiteral("Session ends in %1 h %2 min").arg(hours).arg(rest);
}

void SsoSessionClock::reload() {
    m_profile = m_state.selectedProfileName();
    const QString path = m_services.configPath.isEmpty() ? AWSProfiles::configURL().toLocalFile()
                                                         : m_services.configPath;
    m_key = SsoTokenCache::cacheKey(
        AWSProfiles::parseINI(QString::fromUtf8(ConfigFile::read(path).bytes)), m_profile);
    update();
}

void SsoSessionClock::update() {
    std::optional<QDateTime> expiresAt;
    if (m_key) {
        const auto cached = SsoTokenCache::read(m_services.cacheDirectory, *m_key);
        if (cached.kind == SsoTokenCache::Expiry::Kind::found)
            expiresAt = cached.expiresAt;
    }
    setExpiresAt(expiresAt);
    if (!expiresAt) {
        setText({});
        setWarning(false);
        schedule(std::nullopt);
        return;
    }

    const milliseconds left(m_services.now().msecsTo(*expiresAt));
    setText(sessionText(left));
    setWarning(left <= warningLead);
    schedule(left);

    const QString session = *m_key + u' ' + expiresAt->toString(Qt::ISODate);
    // The sign-in running now will replace the token; its outcome decides.
    if (m_state.isLoggingIn())
        return;
    const QString endedMessage =
        QStringLiteral("The sign-in session of %1 has ended. Sign in again to go on.")
            .arg(m_profile);
    if (left <= 0ms) {
        // Only a signed-in header has anything to take back; after that the user's own retry
        // decides, even if the tool still has credentials from the ended session.
        if (m_ended != session && m_state.auth().is(AuthState::Kind::signedIn)) {
            m_ended = session;
            m_state.endSession(endedMessage);
        }
        return;
    }
    // Signed in again elsewhere (aws sso login in a terminal): the header we signed out
    // checks again rather than waiting for a retry.
    if (m_state.auth() == AuthState::failed(endedMessage))
        m_state.checkAuth();
    if (left <= warningLead && m_warned != session) {
        m_warned = session;
        Q_EMIT aboutToEnd(m_profile,
                          QStringLiteral("The sign-in session of %1 ends in %2 min. Click to sign "
                                         "in again.")
                              .arg(m_profile)
                              .arg(duration_cast<minutes>(left + minutes(1) - 1ms).count()));
    }
}

void SsoSessionClock::schedule(std::optional<milliseconds> left) {
    // Wakes when the minute count changes, which also hits the warning and the end exactly;
    // without a session, looks each minute for a sign-in made elsewhere.
    milliseconds next = minutes(1);
    if (left && *left > 0ms) {
        next = *left % minutes(1);
        if (next == 0ms)
            next = minutes(1);
    }
    m_tick.start(next);
}

void SsoSessionClock::setExpiresAt(std::optional<QDateTime> expiresAt) {
    if (m_expiresAt == expiresAt)
        return;
    m_expiresAt = std::move(expiresAt);
    Q_EMIT expiresAtChanged();
}

void SsoSessionClock::setText(QString text) {
    if (m_text == text)
        return;
    m_text = std::move(text);
    Q_EMIT textChanged();
}

void SsoSessionClock::setWarning(bool warning) {
    if (m_warning == warning)
        return;
    m_warning = warning;
    Q_EMIT warningChanged();
}
