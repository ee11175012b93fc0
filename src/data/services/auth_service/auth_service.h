#pragma once

// The account calls that are not about synchronised data: login check, sign-up, user
// verification, sync sessions, invitations, account deletion and the Yandex sign-in.

#include "domain/models/auth/check_login/check_login_response.h"
#include "domain/models/auth/create_user/create_user_response.h"
#include "domain/models/auth/verify_user/verify_user_response.h"
#include "domain/models/create_session/create_session_response.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

class DiagnosticReport;
class SyncTimingLogger;
class SettingsService;

// The answer of the Yandex sign-in of the web API. The four texts are the text form of whatever
// the answer holds ("null" for a missing key).
struct AuthBySocialResponse {
    qint64 errorCode = 0;
    QString errorString;
    QString login;
    QString password;
    QString name;
    bool isNewUser = false;
    QString userToken;

    static AuthBySocialResponse fromJson(const Json &json);
};

enum class YandexAuthFailure { invalidState, tokenMissing };

// The Yandex token step failed.
class YandexAuthException : public AppError {
public:
    YandexAuthException(YandexAuthFailure kind, std::optional<QString> error = std::nullopt);
    YandexAuthFailure kind() const noexcept { return _kind; }
    const std::optional<QString> &error() const noexcept { return _error; }
    // "YandexAuthException(YandexAuthFailure.<kind>)" with ": <error>" when there is one.
    QString toString() const;

private:
    YandexAuthFailure _kind;
    std::optional<QString> _error;
};

class CancelToken;

class AuthService {
public:
    virtual ~AuthService() = default;

    // As UserService::followCancelToken, for the account calls of a sync run.
    virtual void followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) { Q_UNUSED(source); }

    // VerifyUser. Fails with "Password and SessionId are null" when both are none. The answer is
    // returned whatever its code; a non-zero code leaves a finding in the report.
    virtual QCoro::Task<VerifyUserResponse> verifyUser(QString login, std::optional<QString> password,
                                                       std::optional<QString> sessionId, SettingsService *settings,
                                                       std::shared_ptr<SyncTimingLogger> timing,
                                                       std::shared_ptr<DiagnosticReport> diagnostic) = 0;
    // CreateSession; every failure is a GeneralError "Error with method createSession() [AuthService]: ...".
    virtual QCoro::Task<CreateSessionResponse>
    createSession(std::optional<QString> login, std::optional<QString> password, std::optional<QString> userToken,
                  std::shared_ptr<DiagnosticReport> diagnostic, std::shared_ptr<SyncTimingLogger> timing) = 0;
    virtual QCoro::Task<CreateUserResponse> createUser(QString email, bool subscribe, QString fullLanguageName,
                                                       QString password, QString phone, QString userName) = 0;
    virtual QCoro::Task<CheckLoginResponse> checkUserEmail(QString login) = 0;
    virtual QCoro::Task<> acceptInvite(QString inviteUid, bool accept) = 0;
    virtual QCoro::Task<> deleteAccount() = 0;
    virtual QCoro::Task<QString> yandexGetToken() = 0;
    // Whether this platform has the outside identity service's sign-in component at all.
    virtual bool hasYandexSignIn() const { return true; }
    virtual QCoro::Task<AuthBySocialResponse> authByYandex(QString fullLanguageName, QString yandexToken) = 0;
};

} // namespace vel
