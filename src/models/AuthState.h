#pragma once

#include <QString>

// Whether the selected profile is signed in, and if not, why.
struct AuthState {
    enum class Kind { unknown, checking, signedIn, loggingIn, failed };

    Kind kind = Kind::unknown;
    QString message; // only for failed

    static AuthState failed(QString message) { return {Kind::failed, std::move(message)}; }

    [[nodiscard]] bool is(Kind k) const noexcept { return kind == k; }
    friend bool operator==(const AuthState&, const AuthState&) = default;
};
