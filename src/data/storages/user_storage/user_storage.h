#pragma once

#include "domain/models/auth/verify_user/verify_user_response.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace vel {

// Keys of the identity store. The four protected ones live in the secret store, never in the
// preferences file.
namespace UserStorageKeys {
inline const QString userLogin = QStringLiteral("userLogin.key");
inline const QString userPassword = QStringLiteral("userPassword.key");
inline const QString userToken = QStringLiteral("userToken.key");
inline const QString sessionId = QStringLiteral("sessionId.key");
inline const QString userUid = QStringLiteral("userUid.key");
inline const QString userData = QStringLiteral("userData.key");
inline const QString expandedTasks = QStringLiteral("expandedTasks.key");
inline const QString initializedLogins = QStringLiteral("initializedLogins.key");
inline const QString aiUserAccessToken = QStringLiteral("aiUserAccessToken.key");
inline const QString generatedReports = QStringLiteral("generatedReportsKey.key");
inline const QString organisationData = QStringLiteral("organisationData.key");
// The login the protected values were stored for (in the protected store beside them).
inline const QString secretsLogin = QStringLiteral("secretsLogin.key");

// The values kept in the protected store.
inline QStringList protectedKeys() { return {userPassword, userToken, sessionId, aiUserAccessToken, secretsLogin}; }
// The preferences that survive a sign-out.
inline QStringList keptOnClear() {
    return {QStringLiteral("reviewFirstShow.key"),
            QStringLiteral("reviewSecondShow.key"),
            QStringLiteral("language.key"),
            QStringLiteral("textSizeByAccount.key"),
            generatedReports,
            initializedLogins,
            QStringLiteral("appUpdateRemindLaterAt.key"),
            QStringLiteral("profilePhonePromptState.key"),
            QStringLiteral("returnWelcomeLastLaunch.key"),
            QStringLiteral("inAppEventsVersion")};
}
} // namespace UserStorageKeys

// The organisation block of the last sign-in answer, as far as the account's rules read it: the
// owner's e-mail and the account's registration date as the server wrote it. Either may be absent.
struct OrganisationRecord {
    std::optional<QString> ownerEmail;
    std::optional<QString> registrationDate;

    static OrganisationRecord fromAnswer(const OrgInfo &org) { return {org.emailDirector, org.registrationDate}; }
    friend bool operator==(const OrganisationRecord &, const OrganisationRecord &) = default;
};

// Who is signed in on this computer, with the credentials of the sync sessions and a few
// per-account values. Reads answer at once; writes answer the store's success flag.
class UserStorage {
public:
    virtual ~UserStorage() = default;

    virtual std::optional<QString> readUserLogin() const = 0;
    virtual QCoro::Task<bool> writeUserLogin(const QString &login) = 0;
    virtual std::optional<QString> readUserPassword() const = 0;
    virtual QCoro::Task<bool> writeUserPassword(const QString &password) = 0;
    virtual std::optional<QString> readUserToken() const = 0;
    virtual QCoro::Task<bool> writeUserToken(const QString &token) = 0;
    virtual std::optional<QString> readSessionId() const = 0;
    // Stored as given; readers that need another case change it themselves.
    virtual QCoro::Task<bool> writeSessionId(const QString &sessionId) = 0;
    virtual std::optional<QString> readUserUid() const = 0;
    // The uid is stored upper-cased.
    virtual QCoro::Task<bool> writeUserUid(const QString &uid) = 0;
    // The signed-in user's own employee record, kept as the JSON text of its wire form; none
    // when absent; a stored text that is not a JSON object fails with a FormatError.
    virtual std::optional<EmployeeResponse> readUserData() const = 0;
    virtual QCoro::Task<bool> writeUserData(const EmployeeResponse &user) = 0;
    // The organisation record, kept beside the user record; none when absent or unreadable.
    virtual std::optional<OrganisationRecord> readOrganisation() const = 0;
    // None removes the record.
    virtual QCoro::Task<bool> writeOrganisation(const std::optional<OrganisationRecord> &organisation) = 0;
    virtual QCoro::Task<QStringList> getExpandedTasks() const = 0;
    virtual QCoro::Task<> setExpandedTasks(const QStringList &uids) = 0;
    virtual QStringList readInitializedLogins() const = 0;
    virtual void writeInitializedLogins(const QStringList &logins) = 0;
    virtual std::optional<QString> readAiUserAccessToken() const = 0;
    virtual void writeAiUserAccessToken(const QString &token) = 0;
    virtual std::optional<QString> readGeneratedReports() const = 0;
    virtual void writeGeneratedReports(const QString &reports) = 0;

    // Sign-out: removes every preference except the keep-list and the four protected values.
    // Completes when every removal has; fails afterwards when one of them failed.
    virtual QCoro::Task<> clear() = 0;
};

} // namespace vel
