/*
 * Test rows go straight into the database file, and the code under test reads them back through
 * the real employees service, so what a test sees has passed through the actual queries. SetUp
 * signs the owner in, and a test calls signInAs again to act as someone else. Members and
 * departments are inserted before loadedBloc, which queues one load and waits for its state. After
 * adding an event, a test calls settle before it looks at the state, the tables or the requests
 * recorded by the fake sync.
 */
#pragma once

// An organisation in a real database file: members (with their user rows), departments, the
// signed-in user's role and the workspace owner, and the employees service over it.

#include "data/services/boards/boards_fixture.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "support/fake_sync_service.h"

namespace vel::test {

inline const QString kOrgOwner = QStringLiteral("boss@x.io");

class EmployeesTest : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        sync = std::make_shared<FakeSyncService>();
        signInAs(kOrgOwner, "0");
    }
    // The signed-in user (and the member row of that user); admin "1" or "0".
    void signInAs(const QString &email, const char *admin) {
        users->signIn(email, QStringLiteral("U-") + email.section('@', 0, 0).toUpper(), QStringLiteral("Me"));
        users->data->admin = QString::fromLatin1(admin);
        // The owner stays kOrgOwner whoever signs in. Ownership therefore follows from the e-mail,
        // and the boss signs in with admin "0" and is still the owner.
        users->organisation = OrganisationRecord{kOrgOwner, std::nullopt};
    }
    void member(const QString &email, const QString &name, bool admin = false, qint64 invite = 0,
                std::optional<int> userOrder = 0) {
        Employee e;
        e.email = email;
        e.name = name;
        e.isAdmin = admin;
        e.invite = invite;
        insert(QStringLiteral("Employees"), e.toMap());
        // Passing std::nullopt leaves a member row without a user row, for instance when the user
        // row is already stored.
        if (!userOrder) return;
        User u;
        u.uid = QStringLiteral("U-") + email.section('@', 0, 0).toUpper();
        u.login = email;
        u.title = name;
        u.orderInt = *userOrder;
        u.usn = 1;
        insert(User::tableName, u.toMap());
    }
    UserGroup department(const QString &uid, const QString &name, double order, const QString &emails = {}) {
        UserGroup g;
        g.uid = uid;
        g.name = name;
        g.orderNew = order;
        g.emails = emails;
        g.usn = 3;
        insert(UserGroup::tableName, g.toMap());
        return g;
    }
    QString emailsOf(const QString &uid) {
        return value(QStringLiteral("SELECT emails FROM Users_groups WHERE uid = ?"), {uid}).textOr();
    }
    // The holder, loaded.
    std::unique_ptr<EmployeesSettingsBloc> loadedBloc() {
        auto bloc = std::make_unique<EmployeesSettingsBloc>(sync, users, employees);
        bloc->add(LoadAllEmployeesFromDbEvent{});
        EXPECT_TRUE(waitUntil([&] { return loaded(*bloc) != nullptr; }));
        return bloc;
    }
    static const LoadedEmployeesSettingsState *loaded(EmployeesSettingsBloc &b) {
        return std::get_if<LoadedEmployeesSettingsState>(&b.state());
    }
    // Pumping may deliver queued work that starts another handler, hence the second wait.
    static void settle(EmployeesSettingsBloc &b) {
        waitUntil([&] { return b.runningHandlers() == 0; });
        pump();
        waitUntil([&] { return b.runningHandlers() == 0; });
    }

    std::shared_ptr<EmployeesServiceImpl> employees;
    std::shared_ptr<FakeSyncService> sync;
};

} // namespace vel::test
