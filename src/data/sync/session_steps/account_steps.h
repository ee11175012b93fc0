#pragma once

// The steps of a full sync session that deal with the account and the organisation: the member
// changes made on this device (removals, invitations, administrator flags), VerifyUser and what
// it returns, and the upload of reached achievements.

#include "data/sync/session_steps/session_context.h"
#include "domain/models/auth/verify_user/verify_user_response.h"

#include <QCoroTask>
#include <variant>

namespace vel {

class AuthService;
class SettingsService;
class UserStorage;

// VerifyUser answered that the server has no such session (code 25).
struct VerifyUserError {
    qint64 code = 0;
    bool operator==(const VerifyUserError &) const = default;
};

// The outcome of the verify step: nothing to do, a pending invitation, or code 25.
using VerifyOutcome = std::variant<std::monostate, InviteInfo, VerifyUserError>;

class AccountSteps {
public:
    AccountSteps(SessionStepContext context, AuthService *auth, UserStorage *userStorage, SettingsService *settings)
        : _ctx(std::move(context)), _auth(auth), _userStorage(userStorage), _settings(settings) {}

    QCoro::Task<> removeEmployees();
    QCoro::Task<> addEmployees();
    QCoro::Task<> updateEmployeeIsAdmin();
    QCoro::Task<VerifyOutcome> verifyUser();
    QCoro::Task<> sendAchievement();
    // Whether the VerifyUser step stored a members list that differs from the one before.
    bool membersChanged() const { return _membersChanged; }

private:
    QCoro::Task<> saveDataVerifyUser(VerifyUserResponse answer);
    // The common failure handling of the remove, add, verify and save-data steps.
    void handleFailure(std::exception_ptr error, const QString &tag, const QString &title, const QString &transportStep,
                       const QString &prefix, bool quietOnSkippable = true);

    SessionStepContext _ctx;
    AuthService *_auth;
    UserStorage *_userStorage;
    SettingsService *_settings;
    bool _membersChanged = false;
};

} // namespace vel
