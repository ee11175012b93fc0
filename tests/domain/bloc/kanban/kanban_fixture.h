/*
 * Builds a kanban state holder over one database file and records the loaded states it emits, so
 * that a test can act on a board and then look at its columns. SetUp creates the services over the
 * database and users of BoardsTest, and open() creates the holder, subscribes to it, loads a board
 * and waits until things are quiet. After an action a test calls settle() and reads the result
 * through now(), column() or columnUids(). TearDown releases held sync runs before it closes the
 * holder, and the base fixture is torn down last. The planner and employee doubles are not wired
 * in by SetUp.
 */
#pragma once

// An open board over a real database file: the real kanban, boards and card services, a fake
// sync service the test steers and real settings.

#include "../../../data/services/boards/boards_fixture.h"

#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/employees_service/employees_service.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "sqlite/sqlite_error.h"
#include "support/fake_sync_service.h"
#include "support/db_settle.h"

namespace vel::test {

// Counts the reminder reschedulings it is asked for.
class CountingPlanner final : public TaskNotificationPlanner {
public:
    int scheduled = 0;
    // Runs to its end without suspending, so the count is already raised when the caller gets the
    // task back.
    QCoro::Task<> scheduleTaskNotifications() override {
        ++scheduled;
        co_return;
    }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};

// The organisation: nobody but the people the lookup by uid names ("Name <uid>"; "NOBODY" is
// never found); it counts the lookups.
class StubEmployees final : public EmployeesService {
public:
    int lookups = 0;
    QCoro::Task<QList<Persons>> getOrganizationMembers() override { co_return {}; }
    QCoro::Task<DbRows> getOrganizationMembersByAssign(QString) override { co_return {}; }
    QCoro::Task<DbRows> getOrganizationMembersByMap() override { co_return {}; }
    QCoro::Task<Persons> getOrganizationMemberByEmail(QString) override { co_return {}; }
    QCoro::Task<std::optional<Persons>> getUserByUid(QString uid) override {
        // Counted before the uid is checked, so a lookup that finds nobody raises the figure too.
        ++lookups;
        if (uid == QStringLiteral("NOBODY")) co_return std::nullopt;
        Persons p;
        p.uid = uid;
        p.name = QStringLiteral("Name ") + uid;
        co_return p;
    }
    QCoro::Task<QList<Employee>> getAllEmployees() override { co_return {}; }
    QCoro::Task<QList<UserGroup>> getAllUserGroups() override { co_return {}; }
    QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() override { co_return {}; }
    QCoro::Task<std::optional<QString>> getCurrentUserPhone() override { co_return std::nullopt; }
    QCoro::Task<> addEmployee(Employee) override { co_return; }
    QCoro::Task<> deleteEmployee(QString) override { co_return; }
    QCoro::Task<> updateEmployeeName(QString, QString, QString) override { co_return; }
    QCoro::Task<> updateEmployeeIsAdmin(QString, bool) override { co_return; }
    QCoro::Task<> updateNameCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> updatePhoneCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> addUserGroup(UserGroup) override { co_return; }
    QCoro::Task<> deleteUserGroup(QString) override { co_return; }
    QCoro::Task<> updateGroupName(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupEmails(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>>) override { co_return; }
    QCoro::Task<> reorderDepartments(QList<UserGroup>) override { co_return; }
};

class KanbanFixture : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        kanban = std::make_unique<KanbanServiceImpl>(svc, std::make_shared<KanbanHelper>(svc), users);
        boards = std::make_unique<BoardsServiceImpl>(std::make_shared<BoardsHelper>(users, svc), svc);
        cards = std::make_unique<CardPropertiesServiceImpl>(svc);
    }
    void TearDown() override {
        // Held sync runs end first, so that the handlers waiting for them can end.
        sync.holdRuns = false;
        sync.release();
        // The holder is closed and idle before it is destroyed, and both happen before the base
        // fixture goes, so no handler is left working on services that are being torn down.
        if (bloc) vel::test::closeAndIdle(*bloc);
        bloc.reset();
        BoardsTest::TearDown();
    }
    // Opens a board and returns the holder once its first load has settled. A second call replaces
    // the holder, but shown keeps the states gathered before.
    KanbanBloc &open(const QString &boardUid) {
        bloc = std::make_unique<KanbanBloc>(
                KanbanBlocServices{*kanban, *boards, *cards, sync, settings, svc.databasePath()});
        sub = bloc->listen([this](const KanbanState &s) {
            if (const auto *l = std::get_if<LoadedKanbanState>(&s)) shown.push_back(*l);
        });
        bloc->add(LoadKanbanDataEvent{true, boardUid, QStringLiteral("Shown name")});
        // The wait is checked with EXPECT because ASSERT cannot be used in a function that returns
        // a value. If the load never arrives, the failure is recorded and the function goes on.
        EXPECT_TRUE(waitUntil([&] { return bloc->loaded() != nullptr; }));
        settle();
        return *bloc;
    }
    // The holders' deliveries and the database thread's answers, until both are quiet.
    void settle() {
        // One pass is not enough: an answer from the database can wake a handler that queues the
        // next read. Three rounds of twenty pumps, with a wait for the database after each, let
        // such chains run out.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 20; ++i) pump();
            settleDatabase(svc);
        }
    }
    // Needs a loaded state, which open() waits for; before that loaded() is null and must not be
    // dereferenced.
    const LoadedKanbanState &now() const { return *bloc->loaded(); }
    QStringList column(int index) const {
        // An index outside the board falls back to a default column and so gives an empty list. An
        // empty result alone does not prove that the column exists.
        QStringList out;
        for (const auto &c : now().kanbanColumn.value(index).cards) out << c.uid;
        return out;
    }
    QStringList columnUids() const {
        QStringList out;
        for (const auto &c : now().kanbanColumn) out << c.uid;
        return out;
    }
    // A loaded state emitted after this moment.
    bool emittedSince(quint64 serial) const { return now().serial > serial; }

    std::unique_ptr<KanbanServiceImpl> kanban;
    std::unique_ptr<BoardsServiceImpl> boards;
    std::unique_ptr<CardPropertiesServiceImpl> cards;
    FakeSyncService sync;
    // Stays declared above settings, which is initialised from it: members are initialised in the
    // order of their declaration.
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    SettingsServiceImpl settings{prefs};
    std::unique_ptr<KanbanBloc> bloc;
    state::Subscription sub;
    // Loaded states in the order of delivery; states of another kind are left out, so the size
    // tells how many times the board was shown.
    std::vector<LoadedKanbanState> shown;
};

} // namespace vel::test
