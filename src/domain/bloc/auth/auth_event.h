/*
 * Declares the requests that AuthBloc takes as plain value structs and gathers them in one
 * variant, so the alternative a variant holds selects the request. Each struct supplies its own
 * operator==, which comparing two variants relies on. The e-mail check, sign-in and sign-up
 * compare by some of their fields, the others by type alone, so the data they carry never makes
 * two of them differ.
 */
#pragma once

#include <QString>
#include <variant>

namespace vel {

struct CheckUserEmailEvent {
    QString email;
    bool operator==(const CheckUserEmailEvent &o) const { return email == o.email; }
};
struct VerifyUserEvent {
    QString login;
    QString password;
    bool isNewUser = false;
    // The flag isNewUser stays out of the comparison: two sign-ins with the same login and
    // password are equal even when it differs.
    bool operator==(const VerifyUserEvent &o) const { return login == o.login && password == o.password; }
};
struct CreateUserEvent {
    QString email, name, password, languageName;
    bool agreeToMessages = false;
    bool operator==(const CreateUserEvent &o) const {
        return email == o.email && name == o.name && password == o.password;
    }
};
struct ProcessAllEvent {
    bool operator==(const ProcessAllEvent &) const { return true; }
};
struct LogOutEvent {
    bool removePushToken = false;
    bool operator==(const LogOutEvent &) const { return true; }
};
struct DeleteAccountEvent {
    bool operator==(const DeleteAccountEvent &) const { return true; }
};
struct AcceptInviteEvent {
    bool accept = false;
    QString inviteUid;
    // An acceptance and a refusal compare equal, even for different invitations.
    bool operator==(const AcceptInviteEvent &) const { return true; }
};
struct AuthWithYandexEvent {
    QString languageName;
    bool operator==(const AuthWithYandexEvent &) const { return true; }
};
struct VerifyUserFromServiceEvent {
    QString login, userToken, sessionId;
    bool operator==(const VerifyUserFromServiceEvent &) const { return true; }
};

// Stops the e-mail check, sign-in or sign-up in progress: its requests end at once and the
// holder returns to its initial state.
struct CancelAuthEvent {
    bool operator==(const CancelAuthEvent &) const { return true; }
};

using AuthEvent = std::variant<CheckUserEmailEvent, VerifyUserEvent, CreateUserEvent, ProcessAllEvent, LogOutEvent,
                               DeleteAccountEvent, AcceptInviteEvent, AuthWithYandexEvent, VerifyUserFromServiceEvent,
                               CancelAuthEvent>;

} // namespace vel
