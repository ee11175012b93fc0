/*
 * Declares the identity storage over two stores, the preferences and the secret store. Getters for
 * secret values go through readProtected, which needs the login from the preferences, so the two
 * stores must belong to the same profile.
 */
#pragma once

#include "data/storages/user_storage/user_storage.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secrets/secret_store.h"

#include <atomic>
#include <memory>

namespace vel {

// Holds nothing of its own: every value lives in the shared preferences store or the secret
// store, so several instances over the same stores behave as one.
class UserStorageImpl final : public UserStorage {
public:
    // Both stores must be non-null, since the methods use them without a check.
    UserStorageImpl(std::shared_ptr<PreferencesStore> prefs, std::shared_ptr<SecretStore> secrets);

    // Serves also as the reference for protected reads: as long as the secret store names an
    // owner, no secret is returned unless this login matches it.
    std::optional<QString> readUserLogin() const override;
    QCoro::Task<bool> writeUserLogin(const QString &login) override;
    std::optional<QString> readUserPassword() const override;
    QCoro::Task<bool> writeUserPassword(const QString &password) override;
    std::optional<QString> readUserToken() const override;
    QCoro::Task<bool> writeUserToken(const QString &token) override;
    std::optional<QString> readSessionId() const override;
    QCoro::Task<bool> writeSessionId(const QString &sessionId) override;
    std::optional<QString> readUserUid() const override;
    QCoro::Task<bool> writeUserUid(const QString &uid) override;
    std::optional<EmployeeResponse> readUserData() const override;
    QCoro::Task<bool> writeUserData(const EmployeeResponse &user) override;
    std::optional<OrganisationRecord> readOrganisation() const override;
    QCoro::Task<bool> writeOrganisation(const std::optional<OrganisationRecord> &organisation) override;
    QCoro::Task<QStringList> getExpandedTasks() const override;
    QCoro::Task<> setExpandedTasks(const QStringList &uids) override;
    QStringList readInitializedLogins() const override;
    void writeInitializedLogins(const QStringList &logins) override;
    std::optional<QString> readAiUserAccessToken() const override;
    void writeAiUserAccessToken(const QString &token) override;
    std::optional<QString> readGeneratedReports() const override;
    void writeGeneratedReports(const QString &reports) override;
    QCoro::Task<> clear() override;

private:
    // A protected value, unless it was stored for another login than the profile's.
    std::optional<QString> readProtected(const QString &key) const;
    // Holds the login, uid, user and organisation records, and the lists.
    std::shared_ptr<PreferencesStore> _prefs;
    // Written directly by the secret setters, but read for them through readProtected.
    std::shared_ptr<SecretStore> _secrets;
    // Mutable because the const readProtected sets it, and atomic so that reads on several threads
    // still log the mismatch once per object.
    mutable std::atomic_bool _ownerMismatchLogged{false};
};

} // namespace vel
