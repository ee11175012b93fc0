// Inviting a member over a real database file: the stored row, the server's verdicts as the sync
// engine publishes them, and the wait for a run that really sent the row.
#include "domain/bloc/employees/add_employee_bloc.h"
#include "domain/bloc/employees/employees_fixture.h"
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace add_employee_test {

class CountingAchievements : public AchievmentService {
public:
    void addValue(AchievmentType type, qint64 n) override {
        if (type == AchievmentType::threeEmployeesAdded) added += n;
    }
    qint64 added = 0;
};

class AddEmployee : public EmployeesTest {
protected:
    void SetUp() override {
        EmployeesTest::SetUp();
        achievements = std::make_shared<CountingAchievements>();
        bloc = std::make_unique<AddEmployeeBloc>(achievements, sync, employees);
    }
    void submit(const QString &email) {
        bloc->add(AddEmployeeSubmitEvent{QStringLiteral("New One"), email});
        // The member check and the stored row are answered by the database thread.
        settleDatabase(svc);
        ASSERT_TRUE(waitUntil([&] { return !sync->requests.empty() || !isLoading(); }));
        pump();
    }
    bool isLoading() const { return std::holds_alternative<LoadingAddEmployeeState>(bloc->state()); }
    // A full run as the sync engine tells it: started, the answers it got, finished.
    void run(std::vector<AddEmployeeResultEvent> answers) {
        sync->publish(SyncStartedEvent{});
        for (auto &a : answers) sync->publish(a);
        sync->publish(SyncFinishedEvent{});
        pump();
        waitUntil([&] { return bloc->runningHandlers() == 0; });
        pump();
    }
    std::shared_ptr<CountingAchievements> achievements;
    std::unique_ptr<AddEmployeeBloc> bloc;
};

} // namespace add_employee_test

using namespace add_employee_test;

TEST(AddEmployeeVerdict, AnotherOrganisationByCodeOrText) {
    EXPECT_TRUE(isEmployeeInOtherOrganization(10, ""));
    EXPECT_TRUE(isEmployeeInOtherOrganization(4, "User is in ANOTHER Organization"));
    EXPECT_TRUE(isEmployeeInOtherOrganization(4, "Сотрудник из другой организации"));
    EXPECT_FALSE(isEmployeeInOtherOrganization(4, "member exists"));
    EXPECT_FALSE(isEmployeeInOtherOrganization(0, ""));
}

TEST_F(AddEmployee, TheRowIsStoredToBeSentAndTheVerdictAnswers) {
    struct Case {
        qint64 code;
        QString text;
        AddEmployeeState expected;
    } cases[] = {
            {0, "", SuccessAddEmployeeState{"a0@x.io"}},
            {10, "whatever", EmployeeInOtherOrganizationState{"a1@x.io"}},
            {7, "Other organization", EmployeeInOtherOrganizationState{"a2@x.io"}},
            {7, "failed", ErrorAddEmployeeState{}},
    };
    int i = 0;
    for (auto &c : cases) {
        const QString email = QStringLiteral("a%1@x.io").arg(i++);
        sync->requests.clear();
        submit(email);
        EXPECT_TRUE(isLoading());
        ASSERT_EQ(sync->requests.size(), 1u);
        EXPECT_TRUE(sync->requests[0].isFullSync);
        EXPECT_EQ(count("SELECT invite FROM Employees WHERE email = ?", {email}), -1);
        // An answer for someone else changes nothing.
        run({{QStringLiteral("else@x.io"), 0, {}}, {email, c.code, c.text}});
        EXPECT_EQ(bloc->state(), c.expected) << email.toStdString();
    }
    EXPECT_EQ(achievements->added, 4);
}

TEST_F(AddEmployee, AnExistingMemberIsAlreadyAddedWithoutASync) {
    member("ann@x.io", "Ann");
    submit("ann@x.io");
    EXPECT_EQ(bloc->state(), AddEmployeeState(EmployeeAlreadyAdded{"ann@x.io"}));
    EXPECT_TRUE(sync->requests.empty());
    EXPECT_EQ(achievements->added, 0);
}

TEST_F(AddEmployee, ARunThatDidNotSendTheRowKeepsWaiting) {
    submit("new@x.io");
    // A skipped request: no run at all; then a small run that never reached the member step.
    run({});
    EXPECT_TRUE(isLoading());
    // A run that sent the row but got no answer for it ends the wait.
    db().execute(QStringLiteral("UPDATE Employees SET invite = 1 WHERE email = 'new@x.io'"));
    run({});
    EXPECT_EQ(bloc->state(), AddEmployeeState(ErrorAddEmployeeState{}));
}

TEST_F(AddEmployee, TryingAgainWaitsForTheUnsentInvitation) {
    submit("new@x.io");
    ASSERT_TRUE(isLoading());
    // The dialog was closed; a second attempt for the same address.
    auto again = std::make_unique<AddEmployeeBloc>(achievements, sync, employees);
    bloc.swap(again);
    again.reset();
    sync->requests.clear();
    submit("new@x.io");
    EXPECT_TRUE(isLoading());
    ASSERT_EQ(sync->requests.size(), 1u);
    EXPECT_EQ(count("SELECT count(*) FROM Employees WHERE email = 'new@x.io'"), 1);
    run({{QStringLiteral("new@x.io"), 0, {}}});
    EXPECT_EQ(bloc->state(), AddEmployeeState(SuccessAddEmployeeState{"new@x.io"}));
}

TEST_F(AddEmployee, ARunThatBrokeOffEndsTheWaitAndARetrySendsTheKeptRow) {
    submit("new@x.io");
    sync->publish(SyncStartedEvent{});
    sync->publish(SyncFailedEvent{});
    sync->publish(SyncFinishedEvent{});
    pump();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAddEmployeeState>(bloc->state()); }));
    EXPECT_EQ(count("SELECT invite FROM Employees WHERE email = 'new@x.io'"), -1);
    sync->requests.clear();
    submit("new@x.io");
    EXPECT_TRUE(isLoading());
    run({{QStringLiteral("new@x.io"), 0, {}}});
    EXPECT_EQ(bloc->state(), AddEmployeeState(SuccessAddEmployeeState{"new@x.io"}));
}

TEST_F(AddEmployee, AFailedSyncEndsInError) {
    sync->failWith = QStringLiteral("boom");
    submit("new@x.io");
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAddEmployeeState>(bloc->state()); }));
    EXPECT_FALSE(bloc->pendingEmail());
}
