// An owner's story on the loopback sync server: the owner invites a colleague, puts them in a new
// department and makes them an administrator; the colleague signs in on her own computer,
// accepts the invitation and sees the organisation; finally the owner removes her. Each step
// goes through the real sync engines of both computers.

#include "data/sync/sync_service_fixture.h"
#include "data/sync/colleague_device.h"

#include "core/utils/logger/logger.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "domain/bloc/employees/add_employee_bloc.h"
#include "domain/bloc/employees/employee_roles.h"
#include "domain/bloc/employees/employees_settings_bloc.h"

#include <mutex>

namespace vel::test {
namespace employees_story_test {

// The warnings of the run, shown when a step fails.
class StoryLog : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard<std::mutex> lock(_m);
        if (r.level >= LogLevel::Warning) lines << r.message;
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(_m);
        return lines.join(QLatin1Char('\n')).toStdString();
    }
    QStringList lines;

private:
    std::mutex _m;
};

template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

class EmployeesStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        EmployeeResponse me;
        me.email = QString::fromStdString(kLogin);
        me.name = QStringLiteral("Owner");
        me.admin = QStringLiteral("1");
        identity.data = me;
        identity.organisation = OrganisationRecord{QString::fromStdString(kLogin), std::nullopt};
        usersPtr = borrowed<UserStorage>(&identity);
        employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, usersPtr));
        syncPtr = borrowed<SyncService>(service.get());
        logger().addSink(log);
        // The account is synchronised once before the story starts.
        ASSERT_EQ(runSync(SyncRequest{true}), std::nullopt);
    }
    bool serverHasMember(const std::string &email, const char *admin = nullptr) const {
        for (const auto &e : server.employees(kLogin))
            if (e.value("email", "") == email && (!admin || e.value("admin", "") == admin)) return true;
        return false;
    }
    void TearDown() override {
        logger().removeSink(log);
        SyncStoryTest::TearDown();
    }
    std::shared_ptr<StoryLog> log = std::make_shared<StoryLog>();
    std::shared_ptr<UserStorage> usersPtr;
    std::shared_ptr<SyncService> syncPtr;
    std::shared_ptr<EmployeesServiceImpl> employees;
};

TEST_F(EmployeesStory, TheOwnerInvitesArrangesPromotesAndRemovesAColleague) {
    const QString colleague = QStringLiteral("kate@example.com");
    // When the owner invites Kate, the server adds her and the invitation answers success.
    AddEmployeeBloc invitations(nullptr, syncPtr, employees);
    invitations.add(AddEmployeeSubmitEvent{QStringLiteral("Kate"), colleague});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessAddEmployeeState>(invitations.state()); }, 20000));
    EXPECT_TRUE(serverHasMember(colleague.toStdString()));

    // And puts her in a new department "Design" and makes her an administrator in one save.
    EmployeesSettingsBloc org(syncPtr, usersPtr, employees);
    org.add(LoadAllEmployeesFromDbEvent{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedEmployeesSettingsState>(org.state()); }));
    org.add(AddDepartmentEvent{QStringLiteral("Design")});
    ASSERT_TRUE(waitUntil([&] {
        const auto *s = std::get_if<LoadedEmployeesSettingsState>(&org.state());
        return s && !s->departments.isEmpty();
    }));
    const QString design = std::get<LoadedEmployeesSettingsState>(org.state()).departments.first().uid;
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    // The profile names her as the list shows her (with her user uid once the server sent one).
    QString kateUid;
    for (const auto &e : std::get<LoadedEmployeesSettingsState>(org.state()).employees)
        if (e.email == colleague) kateUid = e.uid.value_or(QString());
    org.add(SaveEmployeeProfileEvent{QStringLiteral("save-1"), kateUid, colleague, std::nullopt, true, true, design});
    ASSERT_TRUE(waitUntil([&] {
        const auto *s = std::get_if<LoadedEmployeesSettingsState>(&org.state());
        return s && s->profileSaveResult && s->profileSaveResult->status != EmployeeProfileSaveStatus::saving;
    }));
    EXPECT_EQ(std::get<LoadedEmployeesSettingsState>(org.state()).profileSaveResult->status,
              EmployeeProfileSaveStatus::success)
            << log->text();
    // Then the server knows her as an administrator of the department.
    ASSERT_TRUE(waitUntil([&] { return serverHasMember(colleague.toStdString(), "1"); }, 20000));
    ASSERT_TRUE(waitUntil(
            [&] {
                const auto g = server.record(kLogin, "users_groups", design.toStdString());
                return g && g->value("Name", "") == "Design" &&
                        QString::fromStdString(g->value("Emails", "")).split("..").contains(colleague);
            },
            20000));

    // Kate signs in on her own computer: the first sync brings the invitation, she accepts it,
    // and the next one brings the organisation: its owner, herself as an administrator, and the
    // department she is in.
    server.addAccount(colleague.toStdString(), "kate-pass", "Kate");
    auto kateDevice = std::make_unique<ColleagueDevice>(env, server, colleague.toStdString(), "kate-pass");
    {
        ColleagueDevice &kate = *kateDevice;
        kate.fullSync();
        ASSERT_TRUE(waitUntil([&] { return kate.invite.has_value(); }, 5000)) << kate.seen << log->text();
        EXPECT_EQ(kate.invite->emailDirector, QString::fromStdString(kLogin));
        test::waitFor(kate.auth->acceptInvite(kate.invite->uidInvite, true));
        kate.fullSync();
        EXPECT_EQ(kate.identity.organisation->ownerEmail, QString::fromStdString(kLogin));
        EmployeesSettingsBloc seen(borrowed<SyncService>(kate.service.get()), borrowed<UserStorage>(&kate.identity),
                                   kate.employees);
        seen.add(LoadAllEmployeesFromDbEvent{});
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedEmployeesSettingsState>(seen.state()); }));
        const auto &org = std::get<LoadedEmployeesSettingsState>(seen.state());
        QStringList members;
        for (const auto &e : org.employees) members << e.email + (e.isAdmin ? QStringLiteral("(admin)") : QString());
        members.sort();
        EXPECT_EQ(members,
                  (QStringList{colleague + QStringLiteral("(admin)"), QString::fromStdString(kLogin) + "(admin)"}));
        ASSERT_EQ(org.departments.size(), 1);
        EXPECT_EQ(org.departments.first().name, QStringLiteral("Design"));
        ASSERT_EQ(org.groups.size(), 2); // the owner without department, Kate in Design
        EXPECT_EQ(org.groups.last().employees.first().email, colleague);
        EXPECT_TRUE(SignedInRoles::read(kate.identity).isAdmin);
        auto closing = seen.close();
        test::waitFor(std::move(closing));
    }

    // When the owner removes her, she leaves the organisation on the server too.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    std::optional<bool> stored;
    org.add(EmployeesSettingsDeleteEvent{colleague, [&](bool s) { stored = s; }});
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
    EXPECT_TRUE(*stored);
    ASSERT_TRUE(waitUntil([&] { return !serverHasMember(colleague.toStdString()); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    for (const auto &e : std::get<LoadedEmployeesSettingsState>(org.state()).employees)
        EXPECT_NE(e.email, colleague) << "the owner's list no longer shows her";
    auto close = org.close();
    test::waitFor(std::move(close));

    // And Kate's next sync on her computer leaves her on her own: the owner and the
    // administrator role are gone, she heads her own account again.
    kateDevice->fullSync();
    EXPECT_EQ(kateDevice->identity.organisation->ownerEmail, colleague);
    QStringList left;
    for (const auto &e : test::waitFor(kateDevice->employees->getAllEmployees())) left << e.email;
    EXPECT_EQ(left, QStringList{colleague});
    EXPECT_TRUE(SignedInRoles::read(kateDevice->identity).isOwner);
    kateDevice.reset();
}

} // namespace employees_story_test
} // namespace vel::test
