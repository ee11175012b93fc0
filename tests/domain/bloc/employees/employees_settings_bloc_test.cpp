// The organisation's state over a real database file: grouping and search, department edits,
// membership moves, the signed-in user's rights, removals and the combined profile save.
#include "domain/bloc/employees/employees_fixture.h"
#include "domain/bloc/employees/employee_roles.h"
#include "sqlite/sqlite_error.h"

#include <array>

using namespace vel;
using namespace vel::test;

namespace employees_settings_test {

// Builds a member in memory, with no database row. The administrator flag keeps its default, so a
// test that needs an administrator sets it afterwards.
Employee emp(const QString &email, const QString &name) {
    Employee e;
    e.email = email;
    e.name = name;
    return e;
}
// The name repeats the uid because the grouping tests identify a department by uid alone.
UserGroup dep(const QString &uid, const QString &emails) {
    UserGroup g;
    g.uid = uid;
    g.name = uid;
    g.emails = emails;
    return g;
}
// Turns each group into one line, such as "D:Bob Stone", or "-:Ann,Dee" for members without a
// department. An empty department gives "E:". Groups and members keep their order, so comparing
// two lists checks the order as well as the contents.
QStringList shape(const QList<EmployeeGroup> &groups) {
    QStringList out;
    for (const auto &g : groups) {
        QStringList names;
        for (const auto &e : g.employees) names << e.name;
        out << (g.department ? g.department->uid : QStringLiteral("-")) + QLatin1Char(':') + names.join(',');
    }
    return out;
}

class EmployeesSettings : public EmployeesTest {};

} // namespace employees_settings_test

using namespace employees_settings_test;

TEST(EmployeeGrouping, GroupsEachMemberOnceUnderItsFirstDepartment) {
    const QList<Employee> all = {emp("ann@x.io", "Ann"), emp("bob@x.io", "Bob Stone"), emp("cy@x.io", "Cy"),
                                 emp("dee@y.io", "Dee")};
    // Bob is listed by two departments; "xann@x.io" only ends like Ann's address; E is empty.
    const QList<UserGroup> deps = {dep("D", "..bob@x.io..xann@x.io"), dep("E", ""), dep("F", "..bob@x.io..cy@x.io")};
    struct Case {
        QString search;
        QStringList groups;
    } cases[] = {
            {"", {"-:Ann,Dee", "D:Bob Stone", "E:", "F:Cy"}},
            {"  STONE ", {"D:Bob Stone"}}, // trimmed, any case; empty departments left out
            {"Y.IO", {"-:Dee"}},           // the e-mail counts too
            {"zzz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(groupEmployees(all, deps, c.search)), c.groups) << c.search.toStdString();
    // Every member in a department: no group without one.
    EXPECT_EQ(shape(groupEmployees({emp("cy@x.io", "Cy")}, deps, "")), (QStringList{"D:", "E:", "F:Cy"}));
}

// Adding an address that is already listed returns the list unchanged, so a repeated move cannot
// list a member twice. Removing the last address gives an empty string with no dots left behind.
TEST(EmployeeGrouping, MemberListsKeepTheirDotForm) {
    EXPECT_EQ(departmentWith("", "a@x.io"), "..a@x.io");
    EXPECT_EQ(departmentWithout("..a@x.io", "a@x.io"), "");
    EXPECT_EQ(departmentWith("..a@x.io", "a@x.io"), "..a@x.io");
    EXPECT_FALSE(departmentHolds("..xa@x.io", "a@x.io"));
    EXPECT_FALSE(departmentHolds("..A@x.io", "a@x.io"));
}

// What the signed-in user may change on a profile, for each kind of signed-in user and member.
TEST(EmployeeProfileRules, RolesAndRightsFollowWhoIsSignedInAndWhoIsShown) {
    // The owner carries both flags here, while the administrator below has isAdmin alone. That
    // difference decides who may change a role: in the table, the owner may do so for others and
    // an administrator may not.
    SignedInRoles owner;
    owner.isOwner = owner.isAdmin = true;
    owner.currentEmail = owner.ownerEmail = QStringLiteral("own@x.io");
    SignedInRoles admin;
    admin.isAdmin = true;
    admin.currentEmail = QStringLiteral("adm@x.io");
    admin.ownerEmail = QStringLiteral("own@x.io");
    SignedInRoles user;
    user.currentEmail = QStringLiteral("usr@x.io");
    user.ownerEmail = QStringLiteral("own@x.io");
    // Copied from admin before the owner's address is cleared, so the two differ in that one field
    // and the last case shows what the address alone changes.
    SignedInRoles adminWithoutOwner = admin;
    adminWithoutOwner.ownerEmail.reset();
    Employee ownerRow = emp("own@x.io", "O");
    Employee adminRow = emp("adm@x.io", "A");
    adminRow.isAdmin = true;
    Employee otherAdmin = emp("adm2@x.io", "A2");
    otherAdmin.isAdmin = true;
    const Employee userRow = emp("usr@x.io", "U");
    const Employee upperSelf = emp("ADM@x.io", "A");
    struct Case {
        const char *what;
        SignedInRoles roles;
        // The member shown on the profile, as opposed to roles, which describes the person looking
        // at it. A case is about oneself when the two e-mails are equal.
        Employee member;
        bool readOnly;
        // name, role, department, delete, self
        std::array<bool, 5> rights;
    } cases[] = {
            {"owner, self", owner, ownerRow, false, {true, false, true, false, true}},
            {"owner, admin", owner, adminRow, false, {false, true, true, true, false}},
            {"owner, user", owner, userRow, false, {false, true, true, true, false}},
            {"admin, self", admin, adminRow, false, {true, false, true, false, true}},
            {"admin, owner", admin, ownerRow, false, {false, false, true, false, false}},
            {"admin, another admin", admin, otherAdmin, false, {false, false, true, true, false}},
            {"admin, user", admin, userRow, false, {false, false, true, true, false}},
            {"user, self", user, userRow, false, {true, false, false, false, true}},
            {"user, owner", user, ownerRow, false, {false, false, false, false, false}},
            {"owner, user, read-only", owner, userRow, true, {false, false, false, false, false}},
            {"owner, self, read-only", owner, ownerRow, true, {false, false, false, false, true}},
            // E-mails compare as exact text: another case is somebody else.
            {"admin, self in capitals", admin, upperSelf, false, {false, false, true, true, false}},
            // Without a stored owner nobody is protected as the owner.
            {"admin, no owner known", adminWithoutOwner, ownerRow, false, {false, false, true, true, false}},
    };
    for (const auto &c : cases) {
        const EmployeeProfilePermissions p = EmployeeProfilePermissions::of(c.member, c.readOnly, c.roles);
        // The five rights are compared as one array, so a right granted by mistake fails the case
        // just as a missing one does. The printed text tells which pair of people it was.
        EXPECT_EQ((std::array<bool, 5>{p.canEditName, p.canEditRole, p.canEditDepartment, p.canDelete, p.isSelf}),
                  c.rights)
                << c.what;
    }
    EXPECT_EQ(roleOf(ownerRow, QStringLiteral("own@x.io")), SettingRoleType::owner);
    EXPECT_EQ(roleOf(adminRow, QStringLiteral("own@x.io")), SettingRoleType::admin);
    EXPECT_EQ(roleOf(userRow, QStringLiteral("own@x.io")), SettingRoleType::user);
    // With no owner known, the owner's row is judged by its administrator flag alone. That flag is
    // unset here, so the result is an ordinary user.
    EXPECT_EQ(roleOf(ownerRow, std::nullopt), SettingRoleType::user);
    // An owner flagged as administrator is still the owner.
    Employee flaggedOwner = ownerRow;
    flaggedOwner.isAdmin = true;
    EXPECT_EQ(roleOf(flaggedOwner, QStringLiteral("own@x.io")), SettingRoleType::owner);
}

// The database, the loaded state and the sync request are all checked, because a department that
// is shown but not stored would vanish with the next load.
TEST_F(EmployeesSettings, ANewDepartmentGoesLastWithTheNextOrderAndSyncs) {
    department("A", "Alpha", 0);
    department("B", "Beta", 7); // orders with a gap
    auto bloc = loadedBloc();
    bloc->add(AddDepartmentEvent{"Gamma"});
    settle(*bloc);
    const auto *s = loaded(*bloc);
    ASSERT_EQ(s->departments.size(), 3);
    EXPECT_EQ(s->departments.last().name, "Gamma");
    // Eight is one past Beta's 7. Counting the two departments instead would give 2 and put Gamma
    // between Alpha and Beta.
    EXPECT_EQ(s->departments.last().orderNew, 8);
    const QString uid = s->departments.last().uid;
    // Equal to its own upper-case form, so the generated uid has no lower-case letters.
    EXPECT_EQ(uid, uid.toUpper());
    EXPECT_EQ(count("SELECT orderNew FROM Users_groups WHERE name = 'Gamma'"), 8);
    EXPECT_EQ(value("SELECT creatorEmail FROM Users_groups WHERE name = 'Gamma'").textOr(), kOrgOwner);
    ASSERT_EQ(sync->requests.size(), 1u);
    // A new department asks for a small sync, whereas removing a member or saving a profile asks
    // for a full one.
    EXPECT_FALSE(sync->requests[0].isFullSync);
}

TEST_F(EmployeesSettings, ALoadQueuedBeforeARenameNeverHidesTheNewName) {
    department("A", "Alpha", 0);
    auto bloc = loadedBloc();
    // Both events are added without waiting in between, so the load may read "Alpha" before the
    // rename is stored. If that older result were shown last, the page would go back to the old
    // name although the table holds the new one.
    bloc->add(LoadAllEmployeesFromDbEvent{});
    bloc->add(UpdateDepartmentNameEvent{"A", "Renamed"});
    settle(*bloc);
    EXPECT_EQ(loaded(*bloc)->departments.first().name, "Renamed");
    EXPECT_EQ(value("SELECT name FROM Users_groups WHERE uid = 'A'").textOr(), "Renamed");
}

TEST_F(EmployeesSettings, FailedDepartmentWritesShowWhatIsStored) {
    department("A", "Alpha", 0);
    department("B", "Beta", 1);
    auto bloc = loadedBloc();
    // Taken after the first load and compared at the end, so it shows that neither failed write
    // asked for a sync.
    const auto syncs = sync->requests.size();
    {
        // The fault is limited to this block, and the wait inside keeps it in force until the
        // rename has run. The load that follows then works on a healthy database.
        sqlite::ScopedFault fault(1, true);
        bloc->add(UpdateDepartmentNameEvent{"A", "Lost"});
        waitUntil([&] { return bloc->runningHandlers() == 0; });
    }
    bloc->add(LoadAllEmployeesFromDbEvent{}); // (the reload itself may have hit the fault)
    settle(*bloc);
    EXPECT_EQ(loaded(*bloc)->departments.first().name, "Alpha");
    {
        sqlite::ScopedFault fault(1);
        // The event carries the whole list in its new order, here Beta before Alpha. After the
        // failed write the state must show Alpha first again, as the table still does.
        bloc->add(ReorderDepartmentsEvent{{loaded(*bloc)->departments[1], loaded(*bloc)->departments[0]}});
        settle(*bloc);
    }
    EXPECT_EQ(loaded(*bloc)->departments.first().uid, "A");
    EXPECT_EQ(sync->requests.size(), syncs);
}

// A move takes the address out of one list and puts it into another. If one write could succeed
// without the other, the member would be in both departments or in none.
TEST_F(EmployeesSettings, AMoveWritesBothListsAtOnceOrNeither) {
    member("ann@x.io", "Ann");
    // Every access of the move in turn fails: the member is always in exactly one department.
    for (int n = 1; n <= 6; ++n) {
        // Each round starts from the same two departments, because an earlier round may have
        // completed the move. The bloc is built anew as well, so its state matches the fresh rows.
        // Ann's own rows are not touched and are inserted once.
        db().execute(QStringLiteral("DELETE FROM Users_groups"));
        const UserGroup from = department("FROM", "From", 0, "..ann@x.io");
        const UserGroup to = department("TO", "To", 1, "..bob@x.io");
        auto bloc = loadedBloc();
        {
            sqlite::ScopedFault fault(n);
            // The event takes the current departments, the uid of the target and the member's
            // address. The source is not named; it is the department whose list holds Ann.
            bloc->add(ChangeUserDepartmentEvent{{from, to}, QStringLiteral("TO"), "ann@x.io"});
            settle(*bloc);
        }
        const bool moved = emailsOf("TO") == "..bob@x.io..ann@x.io";
        EXPECT_EQ(emailsOf("FROM"), moved ? "" : "..ann@x.io") << n;
        EXPECT_TRUE(moved || emailsOf("TO") == "..bob@x.io") << n;
    }
}

// The cases share one database, so their order matters. The refused ones come first and must leave
// the rows as they are. The two allowed ones follow: Ann is made an administrator, and then
// another administrator removes her.
TEST_F(EmployeesSettings, ChangesNeedTheRightsOfTheSignedInUser) {
    member(kOrgOwner, "Boss");
    member("adm@x.io", "Adm", true);
    member("ann@x.io", "Ann");
    department("A", "Alpha", 0);
    struct Case {
        QString who;
        // The signed-in user's own flag as text, handed to signInAs. The owner has "0" here, so
        // what the owner may do does not depend on it.
        const char *admin;
        EmployeesSettingsEvent event;
        bool allowed;
    } cases[] = {
            {"ann@x.io", "0", AddDepartmentEvent{"New"}, false},
            {"ann@x.io", "0", DeleteDepartmentEvent{"A"}, false},
            {"ann@x.io", "0", EmployeesSettingsDeleteEvent{"adm@x.io", {}}, false},
            {"adm@x.io", "1", UpdateEmployeeIsAdminEvent{"ann@x.io", true}, false}, // only the owner
            {"adm@x.io", "1", EmployeesSettingsDeleteEvent{kOrgOwner, {}}, false},  // never the owner
            {"adm@x.io", "1", EmployeesSettingsDeleteEvent{"adm@x.io", {}}, false}, // never oneself
            {kOrgOwner, "0", UpdateEmployeeIsAdminEvent{kOrgOwner, false}, false},
            {kOrgOwner, "0", UpdateEmployeeIsAdminEvent{"ann@x.io", true}, true},
            {"adm@x.io", "1", EmployeesSettingsDeleteEvent{"ann@x.io", {}}, true},
    };
    for (auto &c : cases) {
        signInAs(c.who, c.admin);
        auto bloc = loadedBloc();
        // Cleared after the load, so a request counted below can come only from the event under
        // test.
        sync->requests.clear();
        const auto before = loaded(*bloc)->employees.size() + loaded(*bloc)->departments.size();
        const qint64 admins = count("SELECT count(*) FROM Employees WHERE isAdmin = 1");
        bloc->add(c.event);
        settle(*bloc);
        // A sync request stands for a change that was carried out: an allowed event asks for one
        // and a refused event asks for none.
        const bool changed = sync->requests.size() > 0;
        EXPECT_EQ(changed, c.allowed) << c.who.toStdString() << " event " << c.event.index();
        if (!c.allowed) {
            // Adding or deleting changes this sum but a role change does not, which is why the
            // administrators are counted separately below.
            EXPECT_EQ(loaded(*bloc)->employees.size() + loaded(*bloc)->departments.size(), before);
            EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE isAdmin = 1"), admins);
        }
    }
}

TEST_F(EmployeesSettings, ARemovalIsToldOnlyOnceStoredAndAFailedOneStartsNoSync) {
    member("ann@x.io", "Ann");
    member("bob@x.io", "Bob");
    auto bloc = loadedBloc();
    // Has three values: empty while the callback has not run, false after a failed removal and
    // true after a stored one. A plain bool could not tell a callback that reported failure from
    // one that was never called.
    std::optional<bool> told;
    {
        sqlite::ScopedFault fault(1);
        bloc->add(EmployeesSettingsDeleteEvent{"ann@x.io", [&](bool stored) { told = stored; }});
        settle(*bloc);
    }
    EXPECT_EQ(told, false);
    EXPECT_TRUE(sync->requests.empty());
    EXPECT_EQ(loaded(*bloc)->employees.size(), 2);
    // Emptied so the answer of the first attempt cannot pass for that of the second.
    told.reset();
    bloc->add(EmployeesSettingsDeleteEvent{
            "ann@x.io", [&](bool stored) {
                told = stored;
                // Checked inside the callback, where it shows that the row is already gone at the
                // moment the caller is told. The same check after settle would also pass if the
                // callback came too early.
                EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE email = 'ann@x.io'"), 0);
            }});
    settle(*bloc);
    EXPECT_EQ(told, true);
    // The removed address gets a row in Employees_rem, so the removal stays recorded after the
    // member row is gone.
    EXPECT_EQ(count("SELECT count(*) FROM Employees_rem WHERE email = 'ann@x.io'"), 1);
    ASSERT_EQ(sync->requests.size(), 1u);
    EXPECT_TRUE(sync->requests[0].isFullSync);
    EXPECT_EQ(loaded(*bloc)->employees.size(), 1);
}

// A save covers several changes under one request id. Its result must depend on the local writes
// alone, or a slow network would leave the dialog stuck in saving.
TEST_F(EmployeesSettings, AProfileSaveAnswersBeforeItsSyncEnds) {
    member(kOrgOwner, "Boss");
    member("ann@x.io", "Ann", false, 0, 1);
    department("A", "Alpha", 0, "..ann@x.io");
    department("B", "Beta", 1);
    auto bloc = loadedBloc();
    sync->holdRuns = true; // a sync that never ends
    // An empty name or role means that part is left alone. The flag before the last argument says
    // whether the department changes, and the last argument names the target. This save makes Ann
    // an administrator and moves her from A to B.
    bloc->add(SaveEmployeeProfileEvent{"r1", "U-ANN", "ann@x.io", std::nullopt, true, true, QStringLiteral("B")});
    ASSERT_TRUE(waitUntil([&] {
        const auto *s = loaded(*bloc);
        // The state may already carry a result for this save with the status saving, so the
        // presence of a result is not enough to stop waiting.
        return s && s->profileSaveResult && s->profileSaveResult->status != EmployeeProfileSaveStatus::saving;
    }));
    settle(*bloc);
    EXPECT_EQ(*loaded(*bloc)->profileSaveResult, (EmployeeProfileSaveResult{"r1", EmployeeProfileSaveStatus::success}));
    EXPECT_EQ(emailsOf("A"), "");
    EXPECT_EQ(emailsOf("B"), "..ann@x.io");
    EXPECT_EQ(count("SELECT isAdmin FROM Employees WHERE email = 'ann@x.io'"), 1);
    // The role and the department are two changes, yet the save asks for one sync covering both.
    ASSERT_EQ(sync->requests.size(), 1u);
    EXPECT_TRUE(sync->requests[0].isFullSync);
    // Lets the held run finish while the bloc still exists.
    sync->release();
}

// The cases run one after another on one bloc, and each must end in failure with nothing written.
// They cover another person's name, the owner's own role, a department that does not exist and a
// member who is gone.
TEST_F(EmployeesSettings, AProfileSaveFailsForWhatIsNotAllowedOrGone) {
    member(kOrgOwner, "Boss", false, 0, 0);
    member("ann@x.io", "Ann", false, 0, 1);
    auto bloc = loadedBloc();
    struct Case {
        SaveEmployeeProfileEvent save;
        // Runs just before the event is added, after the bloc has loaded. In the last case Ann is
        // therefore still in the loaded state but no longer in the table, so checking the state
        // alone would let the save through.
        std::function<void()> meanwhile;
    } cases[] = {
            {{"n", "U-ANN", "ann@x.io", QStringLiteral("Other"), std::nullopt, false, std::nullopt}, {}}, // not self
            {{"o", "U-BOSS", kOrgOwner, std::nullopt, false, false, std::nullopt}, {}},                   // own role
            {{"d", "U-ANN", "ann@x.io", std::nullopt, std::nullopt, true, QStringLiteral("NONE")}, {}},
            {{"g", "U-ANN", "ann@x.io", std::nullopt, true, false, std::nullopt},
             [&] { db().execute(QStringLiteral("DELETE FROM Employees WHERE email = 'ann@x.io'")); }},
    };
    for (auto &c : cases) {
        if (c.meanwhile) c.meanwhile();
        bloc->add(c.save);
        settle(*bloc);
        ASSERT_TRUE(loaded(*bloc)->profileSaveResult);
        // The request id is part of the comparison. Without it, the failure left by the previous
        // case would satisfy this one.
        EXPECT_EQ(*loaded(*bloc)->profileSaveResult,
                  (EmployeeProfileSaveResult{c.save.requestId, EmployeeProfileSaveStatus::failure}));
    }
    EXPECT_EQ(loaded(*bloc)->employees.size(), 1); // the reload no longer shows the removed member
    EXPECT_TRUE(sync->requests.empty());
    // Two of the cases carry a role, and the last would have made Ann an administrator. A count of
    // zero shows that it was not written.
    EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE isAdmin = 1"), 0);
}

// The store as the holder sees it, with a hook that runs while the departments are read: what
// another device's sync does while a save is under way.
struct StoreWithHook : EmployeesService {
    // Must be set before the bloc makes its first call, because the overrides forward to it
    // without a check.
    std::shared_ptr<EmployeesService> real;
    std::function<void()> onGroupsRead;
    // The forwarding methods are plain functions that return the real service's task, so results
    // and errors reach the bloc unchanged.
    QCoro::Task<QList<Persons>> getOrganizationMembers() override { return real->getOrganizationMembers(); }
    QCoro::Task<DbRows> getOrganizationMembersByAssign(QString l) override {
        return real->getOrganizationMembersByAssign(l);
    }
    QCoro::Task<DbRows> getOrganizationMembersByMap() override { return real->getOrganizationMembersByMap(); }
    QCoro::Task<Persons> getOrganizationMemberByEmail(QString e) override {
        return real->getOrganizationMemberByEmail(e);
    }
    QCoro::Task<std::optional<Persons>> getUserByUid(QString u) override { return real->getUserByUid(u); }
    QCoro::Task<QList<Employee>> getAllEmployees() override { return real->getAllEmployees(); }
    QCoro::Task<QList<UserGroup>> getAllUserGroups() override {
        // The hook is taken out before it is called, so it runs for one read and a later reload
        // does not trigger it again. It runs ahead of the real read, which places its change in
        // the middle of the save.
        if (auto hook = std::exchange(onGroupsRead, nullptr)) hook();
        return real->getAllUserGroups();
    }
    QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() override {
        return real->loadEmployeesFromDisk();
    }
    QCoro::Task<std::optional<QString>> getCurrentUserPhone() override { return real->getCurrentUserPhone(); }
    QCoro::Task<> addEmployee(Employee e) override { return real->addEmployee(e); }
    QCoro::Task<> deleteEmployee(QString e) override { return real->deleteEmployee(e); }
    QCoro::Task<> updateEmployeeName(QString e, QString n, QString u) override {
        return real->updateEmployeeName(e, n, u);
    }
    QCoro::Task<> updateEmployeeIsAdmin(QString e, bool a) override { return real->updateEmployeeIsAdmin(e, a); }
    QCoro::Task<> updateNameCurrentUser(QString u, QString n) override { return real->updateNameCurrentUser(u, n); }
    QCoro::Task<> updatePhoneCurrentUser(QString u, QString p) override {
        return real->updatePhoneCurrentUser(u, p);
    }
    QCoro::Task<> addUserGroup(UserGroup g) override { return real->addUserGroup(g); }
    QCoro::Task<> deleteUserGroup(QString u) override { return real->deleteUserGroup(u); }
    QCoro::Task<> updateGroupName(QString n, QString u) override { return real->updateGroupName(n, u); }
    QCoro::Task<> updateUserGroupEmails(QString e, QString u) override { return real->updateUserGroupEmails(e, u); }
    QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>> l) override {
        return real->updateUserGroupsEmails(l);
    }
    QCoro::Task<> reorderDepartments(QList<UserGroup> g) override { return real->reorderDepartments(g); }
};

// Checking the member at the start of a save is not enough, since the row can disappear before the
// write. Both kinds of write are tried, the role on the member row and the address in a
// department's list.
TEST_F(EmployeesSettings, AMemberRemovedWhileTheSaveRunsIsNotWrittenTo) {
    member(kOrgOwner, "Boss", false, 0, 0);
    member("ann@x.io", "Ann", false, 0, 1);
    department("B", "Beta", 1);
    auto store = std::make_shared<StoreWithHook>();
    store->real = employees;
    // The bloc reads through the hooked store, while the test changes rows directly in the same
    // database.
    EmployeesSettingsBloc bloc(sync, users, store);
    bloc.add(LoadAllEmployeesFromDbEvent{});
    ASSERT_TRUE(waitUntil([&] { return loaded(bloc) != nullptr; }));
    for (const bool role : {true, false}) {
        // The first round ends with Ann removed, so the second has to put her back. Deleting first
        // prevents a duplicate in the first round, where she still exists. Her user row is not
        // deleted, so std::nullopt avoids inserting it a second time.
        db().execute(QStringLiteral("DELETE FROM Employees WHERE email = 'ann@x.io'"));
        member("ann@x.io", "Ann", false, 0, std::nullopt);
        // Ann is there when the save starts and gone before anything is written.
        store->onGroupsRead = [&] { db().execute(QStringLiteral("DELETE FROM Employees WHERE email = 'ann@x.io'")); };
        const QString id = role ? QStringLiteral("role") : QStringLiteral("department");
        bloc.add(role ? SaveEmployeeProfileEvent{id, "U-ANN", "ann@x.io", std::nullopt, true, false, std::nullopt}
                      : SaveEmployeeProfileEvent{id, "U-ANN", "ann@x.io", std::nullopt, std::nullopt, true,
                                                 QStringLiteral("B")});
        settle(bloc);
        ASSERT_TRUE(loaded(bloc)->profileSaveResult);
        EXPECT_EQ(*loaded(bloc)->profileSaveResult, (EmployeeProfileSaveResult{id, EmployeeProfileSaveStatus::failure}));
    }
    // An update that matches no member row would do no harm, but the department row still exists
    // and would accept the address. An empty list shows that no removed member was added to it.
    EXPECT_EQ(emailsOf("B"), "");
    EXPECT_TRUE(sync->requests.empty());
}

// The name is held in four places: the user row, the member row, the signed-in user's data and the
// loaded state. Missing one would show the old name on some pages.
TEST_F(EmployeesSettings, TheOwnNameIsSavedEverywhere) {
    member(kOrgOwner, "Boss", false, 0, 0);
    auto bloc = loadedBloc();
    // The owner may send a name here because the profile is their own; the role is left empty and
    // the department flag is false.
    bloc->add(SaveEmployeeProfileEvent{"r", "U-BOSS", kOrgOwner, QStringLiteral("Big Boss"), std::nullopt, false,
                                       std::nullopt});
    settle(*bloc);
    EXPECT_EQ(loaded(*bloc)->profileSaveResult->status, EmployeeProfileSaveStatus::success);
    EXPECT_EQ(value("SELECT title FROM Users WHERE uid = 'U-BOSS'").textOr(), "Big Boss");
    EXPECT_EQ(value("SELECT name FROM Employees WHERE email = ?", {kOrgOwner}).textOr(), "Big Boss");
    EXPECT_EQ(users->data->name, "Big Boss");
    EXPECT_EQ(loaded(*bloc)->employees.first().name, "Big Boss");
}
