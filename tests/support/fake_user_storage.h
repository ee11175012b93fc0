/*
 * Keeps the signed-in identity in plain public members, so a test can set or inspect the state
 * directly while a service goes through the storage interface. Reads return the members as they
 * are, and writes replace them and report success. Nothing is saved, so the state lasts as long as
 * the object.
 */
#pragma once

// An identity store held in memory, for services that only read who is signed in.

#include "data/storages/user_storage/user_storage.h"

namespace vel::test {

class FakeUserStorage final : public UserStorage {
public:
    // An empty optional means that nothing has been stored, which differs from a stored empty
    // text.
    std::optional<QString> login, password, token, session, uid, aiToken, reports;
    std::optional<EmployeeResponse> data;
    std::optional<OrganisationRecord> organisation;
    QStringList expanded, initialized;

    // Signs a user in with a login, a user uid and a display name.
    void signIn(const QString &l, const QString &u = QStringLiteral("0E0A2B5C-1111-4222-8333-944445555666"),
                const QString &name = QStringLiteral("Me")) {
        // Sets just the login, uid and user data; password, token and session keep their values.
        // The uid is stored as given, without the upper-casing that writeUserUid does.
        login = l;
        uid = u;
        EmployeeResponse e;
        e.name = name;
        e.email = l;
        data = e;
    }

    std::optional<QString> readUserLogin() const override { return login; }
    // The coroutine never suspends and a QCoro task starts at once, so the value is already stored
    // when the call returns, even before the task is awaited. The other writes work alike.
    QCoro::Task<bool> writeUserLogin(const QString &v) override {
        login = v;
        co_return true;
    }
    std::optional<QString> readUserPassword() const override { return password; }
    QCoro::Task<bool> writeUserPassword(const QString &v) override {
        password = v;
        co_return true;
    }
    std::optional<QString> readUserToken() const override { return token; }
    QCoro::Task<bool> writeUserToken(const QString &v) override {
        token = v;
        co_return true;
    }
    std::optional<QString> readSessionId() const override { return session; }
    QCoro::Task<bool> writeSessionId(const QString &v) override {
        session = v;
        co_return true;
    }
    std::optional<QString> readUserUid() const override { return uid; }
    QCoro::Task<bool> writeUserUid(const QString &v) override {
        // Stored in upper case, so "0e0a2b5c" is read back as "0E0A2B5C".
        uid = v.toUpper();
        co_return true;
    }
    std::optional<EmployeeResponse> readUserData() const override { return data; }
    QCoro::Task<bool> writeUserData(const EmployeeResponse &v) override {
        data = v;
        co_return true;
    }
    std::optional<OrganisationRecord> readOrganisation() const override { return organisation; }
    QCoro::Task<bool> writeOrganisation(const std::optional<OrganisationRecord> &v) override {
        // Passing an empty optional removes the stored organisation.
        organisation = v;
        co_return true;
    }
    QCoro::Task<QStringList> getExpandedTasks() const override { co_return expanded; }
    QCoro::Task<> setExpandedTasks(const QStringList &v) override {
        expanded = v;
        co_return;
    }
    QStringList readInitializedLogins() const override { return initialized; }
    void writeInitializedLogins(const QStringList &v) override { initialized = v; }
    std::optional<QString> readAiUserAccessToken() const override { return aiToken; }
    void writeAiUserAccessToken(const QString &v) override { aiToken = v; }
    std::optional<QString> readGeneratedReports() const override { return reports; }
    void writeGeneratedReports(const QString &v) override { reports = v; }
    // Resets the login, uid, user data and organisation; the password, tokens, session, reports
    // and both lists stay.
    QCoro::Task<> clear() override {
        login.reset();
        uid.reset();
        data.reset();
        organisation.reset();
        co_return;
    }
};

} // namespace vel::test
