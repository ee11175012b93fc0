#pragma once

#include "domain/models/auth/check_login/check_login_response.h"

#include <QString>
#include <optional>
#include <variant>

namespace vel {

// Why a request failed, so that a screen can show the message that fits.
enum class AuthErrorKind {
    wrongCredentials, // the server refused the login or the password
    attemptLimit,     // too many attempts for now
    serverRefused,    // any other refusal of the server
    yandexRetry,      // the Yandex sign-in asks to try again
    yandexFailed,     // the Yandex sign-in failed otherwise
    unexpected,       // a local failure (code -1)
};

// States compare by class alone, except SuccessCreateUserState; every request starts with
// AuthInProgressState so that a second error after a first one is still seen.
struct InitialAuthState {
    bool operator==(const InitialAuthState &) const { return true; }
};
struct AuthInProgressState {
    bool operator==(const AuthInProgressState &) const { return true; }
};
struct ErrorAuthState {
    QString message;
    qint64 code = -1;
    AuthErrorKind kind = AuthErrorKind::unexpected;
    bool operator==(const ErrorAuthState &) const { return true; }
    QString toString() const { return QStringLiteral("ErrorAuthState(%1, %2)").arg(message).arg(code); }
};
struct ErrorUserState {
    bool operator==(const ErrorUserState &) const { return true; }
};
struct NoInternetConnectionState {
    bool operator==(const NoInternetConnectionState &) const { return true; }
};
struct SuccessCheckUserEmailState {
    CheckLoginResult result = CheckLoginResult::no;
    bool operator==(const SuccessCheckUserEmailState &) const { return true; }
};
struct SuccessCreateUserState {
    QString login, password;
    bool isNewUser = true;
    bool operator==(const SuccessCreateUserState &o) const { return login == o.login && password == o.password; }
    QString toString() const { return QStringLiteral("SuccessCreateUserState(%1)").arg(login); }
};
struct SuccessVerifyUserState {
    bool isNewUser = false;
    bool operator==(const SuccessVerifyUserState &) const { return true; }
};
struct SuccessProcessAllState {
    std::optional<QString> errorText;
    bool operator==(const SuccessProcessAllState &) const { return true; }
};
struct SuccessLogOutState {
    bool operator==(const SuccessLogOutState &) const { return true; }
};

using AuthState = std::variant<InitialAuthState, AuthInProgressState, ErrorAuthState, ErrorUserState,
                               NoInternetConnectionState, SuccessCheckUserEmailState, SuccessCreateUserState,
                               SuccessVerifyUserState, SuccessProcessAllState, SuccessLogOutState>;

// The kind of a server refusal by its code and text.
AuthErrorKind authErrorKindOf(qint64 code, const QString &errorString);

} // namespace vel
