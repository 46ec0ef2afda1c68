// Ending a sign-in from outside: the token's expiry is known before any run fails.
#include "models/AppState.h"

void AppState::endSession(const QString& message) {
    if (m_loginTask || !m_auth.is(AuthState::Kind::signedIn))
        return;
    // A check still running answers for credentials that are running out.
    outdateAuthChecks();
    setIdentity(std::nullopt);
    setAuth(AuthState::failed(message));
}
