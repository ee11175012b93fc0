/*
 * Answers the user storage interface from a single login held in memory. Reads of other values
 * come back empty, and writes report success but keep nothing, so a value written is not there on
 * the next read.
 */
#pragma once

// A signed-in identity for the benchmarks: a fixed login (kLogin unless given), nothing else
// stored, every write accepted.

#include "data/storages/user_storage/user_storage.h"

namespace vel::bench {

// Seeded rows use this same constant as creator, customer or performer, which makes them the
// signed-in user's own. Change it here and both sides stay equal.
inline const QString kLogin = QStringLiteral("me@x.com");

// No method changes the object after construction, so one instance can serve a whole run with the
// same answers.
class Storage final : public UserStorage {
public:
    explicit Storage(QString login = kLogin) : _login(std::move(login)) {}
    std::optional<QString> readUserLogin() const override { return _login; }
    // The login read back stays the one given to the constructor, even after this reports success.
    QCoro::Task<bool> writeUserLogin(const QString &) override { co_return true; }
    std::optional<QString> readUserPassword() const override { return {}; }
    QCoro::Task<bool> writeUserPassword(const QString &) override { co_return true; }
    std::optional<QString> readUserToken() const override { return {}; }
    QCoro::Task<bool> writeUserToken(const QString &) override { co_return true; }
    std::optional<QString> readSessionId() const override { return {}; }
    QCoro::Task<bool> writeSessionId(const QString &) override { co_return true; }
    std::optional<QString> readUserUid() const override { return {}; }
    QCoro::Task<bool> writeUserUid(const QString &) override { co_return true; }
    std::optional<EmployeeResponse> readUserData() const override { return {}; }
    QCoro::Task<bool> writeUserData(const EmployeeResponse &) override { co_return true; }
    std::optional<OrganisationRecord> readOrganisation() const override { return {}; }
    QCoro::Task<bool> writeOrganisation(const std::optional<OrganisationRecord> &) override { co_return true; }
    QCoro::Task<QStringList> getExpandedTasks() const override { co_return {}; }
    QCoro::Task<> setExpandedTasks(const QStringList &) override { co_return; }
    QStringList readInitializedLogins() const override { return {}; }
    void writeInitializedLogins(const QStringList &) override {}
    std::optional<QString> readAiUserAccessToken() const override { return {}; }
    void writeAiUserAccessToken(const QString &) override {}
    std::optional<QString> readGeneratedReports() const override { return {}; }
    void writeGeneratedReports(const QString &) override {}
    // Leaves the login in place: the user is still signed in after a clear.
    QCoro::Task<> clear() override { co_return; }

private:
    QString _login;
};

} // namespace vel::bench
