// The projects state over a real file: adding and leaving projects, and handing one over to a
// new owner through the loopback sync server.

#include "../../../data/services/boards/boards_fixture.h"

#include "core/config/app_config.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/user_service/user_service_impl.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "domain/stream/event_buses.h"
#include "support/fake_sync_server.h"
#include "support/closed_holder.h"
#include "support/db_settle.h"
#include "support/fake_sync_service.h"
#include "support/forwarding_projects_service.h"
#include "support/gate.h"

using namespace vel;
using namespace vel::test;

namespace {

// Projects over the real file with a sync that only records. Rows go in through project() or plain
// SQL, so sync->requests holds nothing but what a holder asked for.
class ProjectsBlocTest : public BoardsTest {
protected:
    void SetUp() override {
        BoardsTest::SetUp();
        auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(svc, users));
        projects = std::make_shared<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, employees, users));
        sync = std::make_shared<FakeSyncService>();
    }
    // Writes the row past the service. The members are one string, with ".." between the addresses
    // when there are several. Neither orders nor the favourite mark are set here; tests that need
    // them add them with SQL.
    void project(const char *uid, const QString &creator, const QString &shared) {
        Project p;
        p.uid = QString::fromLatin1(uid);
        p.creatorEmail = creator;
        p.name = QStringLiteral("Project ") + p.uid;
        p.sharedUsers = shared;
        p.isShow = true;
        // Not 0, so that a change can be seen: leaving a project sets it to 0.
        p.usn = 5;
        insert(Project::tableName, p.toMap());
    }
    std::shared_ptr<ProjectsServiceImpl> projects;
    std::shared_ptr<FakeSyncService> sync;
};

TEST_F(ProjectsBlocTest, AnAddedProjectIsStoredWithACleanNameAndOpenPickersReload) {
    ProjectsBloc bloc(projects, sync, nullptr, users);
    int pickerReloads = 0;
    // Listening starts before the add, so an event sent early in the handling is counted too.
    auto sub = TasksEventBus::instance().listenTo<ProjectPickerUpdatedEvent>(
            [&](const ProjectPickerUpdatedEvent &) { ++pickerReloads; });
    // No load is asked for in this test: the loaded state awaited below has to come from the add
    // itself. The name loses its outer blanks, and the run of blanks and tab inside becomes one
    // space, giving "Garden plans".
    bloc.add(AddProjectEvent{QString(),
                             QStringLiteral("  Garden \t  plans  "),
                             true,
                             true,
                             QStringLiteral("#3D8BFD"),
                             {Persons{.email = QStringLiteral("jan@x.com")}}});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedProjectsState>(bloc.state()); }));
    // These queries need no condition because the added project is the only row in the table.
    EXPECT_EQ(value("SELECT name FROM Projects").textOr(), QStringLiteral("Garden plans"));
    EXPECT_EQ(value("SELECT creatorEmail FROM Projects").textOr(), kBoardsMe);
    EXPECT_EQ(count("SELECT isQuite FROM Projects"), 1);
    EXPECT_EQ(count("SELECT isFavorite FROM Projects"), 1);
    EXPECT_EQ(value("SELECT sharedUsers FROM Projects").textOr(), QStringLiteral("jan@x.com"));
    const auto &loaded = std::get<LoadedProjectsState>(bloc.state());
    // Stops the test on an empty list, on which front() below would be undefined.
    ASSERT_EQ(loaded.projects.size(), 1);
    EXPECT_EQ(loaded.projects.front().color, QStringLiteral("#3D8BFD"));
    // The loaded state may show before the pickers are told and the sync is asked for, so both are
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return pickerReloads == 1 && sync->requests.size() == 1; }));
    vel::test::waitFor(bloc.close());
}

TEST_F(ProjectsBlocTest, LeavingASharedProjectTakesTheUserOffItsMembers) {
    project("P1", QStringLiteral("boss@x.com"), QStringLiteral("jan@x.com..me@x.com"));
    ProjectsBloc bloc(projects, sync, nullptr, users);
    // The holder has loaded nothing at this point; leaving works from the uid alone.
    bloc.add(LeaveFromProjectEvent{QStringLiteral("P1")});
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; }));
    EXPECT_EQ(value("SELECT sharedUsers FROM Projects WHERE uid = 'P1'").textOr(), QStringLiteral("jan@x.com"));
    EXPECT_EQ(count("SELECT usn FROM Projects WHERE uid = 'P1'"), 0);
    // A project that is not there fails the leave: logged, nothing synchronised.
    bloc.add(LeaveFromProjectEvent{QStringLiteral("NOPE")});
    // A failed leave stores nothing that could be waited for, so the log line is the sign that it
    // has been handled.
    ASSERT_TRUE(waitUntil([&] { return log->count(QStringLiteral("Error with method _leaveFromProject()")) == 1; }));
    // Still the one request of the first leave.
    EXPECT_EQ(sync->requests.size(), 1u);
    vel::test::waitFor(bloc.close());
}

TEST_F(ProjectsBlocTest, HandingAProjectOverAsksTheServerWithTheSessionAndNewOwner) {
    FakeSyncServer server;
    // A copy of the process-wide configuration, put back at the end so that later tests don't talk
    // to this test's server.
    const AppConfig before = AppConfig::current();
    AppConfig config;
    config.syncUrl = server.syncUrl();
    config.syncHost = QStringLiteral("127.0.0.1");
    AppConfig::setCurrent(config);
    // The session the server gave the account. It is kept aside and handed to users only after the
    // first attempt, which must find none.
    const QString session = QString::fromStdString(server.addAccount(kBoardsMe.toStdString(), "secret"));
    auto userService = std::make_shared<UserServiceImpl>(std::make_shared<FastAnswerDecoder>());
    {
        // The block type is spelled out only because the user service comes after it in the
        // argument list.
        ProjectsBloc bloc(projects, sync, nullptr, users, ProjectBlocType::normal, userService);
        // Without a session nothing is sent.
        bloc.add(ChangeProjectOwnerEvent{QStringLiteral("P1"), Persons{.email = QStringLiteral("jan@x.com")}});
        pump();
        EXPECT_TRUE(server.requestsFor("changeprojectowner").empty());

        // The same event is sent again below; the session and password are all that has changed.
        users->session = session;
        users->password = QStringLiteral("secret");
        // No row P1 was inserted: the request is made from the event and the user's data, not from
        // the file.
        bloc.add(ChangeProjectOwnerEvent{QStringLiteral("P1"), Persons{.email = QStringLiteral("jan@x.com")}});
        // The log line marks the server's acceptance. The state offers nothing to wait for, as no
        // list is loaded here.
        ASSERT_TRUE(waitUntil([&] { return log->count(QStringLiteral("Владелец проекта изменен")) == 1; }));
        const auto sent = server.requestsFor("changeprojectowner");
        ASSERT_EQ(sent.size(), 1u);
        const Json body = Json::parse(sent.front().body);
        // An absent key reads as an empty string, so it fails the comparison instead of throwing.
        EXPECT_EQ(body.value("uid_prj", ""), "P1");
        EXPECT_EQ(body.value("email_new_owner", ""), "jan@x.com");
        EXPECT_EQ(body.value("str_uid_session", ""), session.toStdString());
        EXPECT_EQ(body.value("login", ""), kBoardsMe.toStdString());
        // Nothing is reloaded or synchronised here: the change arrives with the next sync.
        EXPECT_TRUE(sync->requests.empty());
        vel::test::waitFor(bloc.close());
    }
    // Released while the loopback address is still the current configuration, and after the holder
    // that used it has been closed.
    userService.reset();
    AppConfig::setCurrent(before);
}

// The page goes while a dropped project's new place is written: the answer must not resume the
// holder, and the stored drop still asks for its sync.
TEST_F(ProjectsBlocTest, ClosedWhileReadingADroppedProjectStillAsksForItsSync) {
    project("P1", kBoardsMe, QString());
    project("P2", kBoardsMe, QString());
    // The two projects need different orders, or the comparison at the end would say nothing about
    // the drop.
    db().execute(QStringLiteral("UPDATE Projects SET orderInt = 1 WHERE uid = 'P1'"));
    db().execute(QStringLiteral("UPDATE Projects SET orderInt = 2 WHERE uid = 'P2'"));
    // Keeps watch over the holder's place after destroy(), so that a late touch shows in
    // untouched() instead of passing unnoticed.
    PoisonedHolder<ProjectsBloc> holder;
    ProjectsBloc &bloc = holder.make(projects, sync, nullptr, users);
    bloc.add(LoadProjectsEvent{});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedProjectsState>(bloc.state()); }));
    // The load is finished and the list cleared, so the single request awaited later can only be
    // the drop's.
    settleDatabase(svc);
    sync->requests.clear();
    {
        // While this lives the drop can't finish. It ends with the block, after the holder has
        // been destroyed, so the answer arrives when nobody is left to take it.
        HeldReads held(db());
        bloc.add(DropProjectEvent{QStringLiteral("P2"), QString(), 0});
        pump(5);
        // Without this check the drop might already be over, and the test would pass without
        // having met the case.
        ASSERT_GT(bloc.runningHandlers(), 0) << "the drop waits for its write";
        vel::test::waitFor(bloc.close());
        holder.destroy();
    }
    // The holder is gone by now, so this request has to be made by the part of the drop that
    // outlives it.
    ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; })) << "the stored drop asks for its sync";
    settleDatabase(svc);
    // Checked after the settle, when a late answer has had its chance to resume the holder.
    EXPECT_TRUE(holder.untouched()) << "the drop touched its holder after it was gone";
    EXPECT_LT(count("SELECT orderInt FROM Projects WHERE uid = 'P2'"),
              count("SELECT orderInt FROM Projects WHERE uid = 'P1'"));
}

using Forwarding = ForwardingProjectsService;

// A drop the file refuses reads both trees again; when that read fails too it is logged as the
// recovery after the drop, not as an ordinary load.
class RefusingMoves final : public Forwarding {
public:
    using Forwarding::Forwarding;
    // Answers false without writing, as a refusal does. The reads start to fail only from here, so
    // the first load of the test still succeeds.
    QCoro::Task<bool> moveProjectWithNormalizedOrders(qint64, QString, IntOrderMap, QString) override {
        failReads = true;
        co_return false;
    }
    // No coroutine: the exception leaves the call itself, before there is a task to await. Failing
    // this one read is enough to fail the whole reload.
    QCoro::Task<QSet<QString>> getUnreadProjectUids() override {
        if (failReads) throw std::runtime_error("disk gone");
        return in->getUnreadProjectUids();
    }
    bool failReads = false;
};

TEST_F(ProjectsBlocTest, AFailedReloadAfterARefusedDropIsLoggedAsTheDropsRecovery) {
    project("P1", kBoardsMe, QString());
    project("P2", kBoardsMe, QString());
    db().execute(QStringLiteral("UPDATE Projects SET orderInt = 1 WHERE uid = 'P1'"));
    db().execute(QStringLiteral("UPDATE Projects SET orderInt = 2 WHERE uid = 'P2'"));
    auto refusing = std::make_shared<RefusingMoves>(projects);
    ProjectsBloc bloc(refusing, sync, nullptr, users);
    bloc.add(LoadProjectsEvent{});
    // The trees must be loaded before the drop, so that the failure met later is the one of the
    // recovery.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedProjectsState>(bloc.state()); }));
    bloc.add(DropProjectEvent{QStringLiteral("P2"), QString(), 0});
    ASSERT_TRUE(waitUntil(
            [&] { return log->count(QStringLiteral("Ошибка восстановления проектов после DragAndDrop")) == 1; }));
    EXPECT_EQ(log->count(QStringLiteral("Не удалось сохранить положение проекта после DropProjectEvent")), 1);
    // The recovery reads the same trees as a load does; this count shows that its failure isn't
    // reported a second time under the load's name.
    EXPECT_EQ(log->count(QStringLiteral("Error with method _loadProjects")), 0);
    EXPECT_TRUE(sync->requests.empty()) << "nothing stored, nothing to send";
    vel::test::waitFor(bloc.close());
}

// Own projects P1 and P2, in that order, both favourites in the same order.
class ProjectsDropTest : public ProjectsBlocTest {
protected:
    void SetUp() override {
        ProjectsBlocTest::SetUp();
        project("P1", kBoardsMe, QString());
        project("P2", kBoardsMe, QString());
        // Both orders are set alike, so one test body can run for the own projects and for the
        // favourites.
        db().execute(
                QStringLiteral("UPDATE Projects SET isFavorite = 1, orderInt = 1, favoriteOrder = 1 WHERE uid = 'P1'"));
        db().execute(
                QStringLiteral("UPDATE Projects SET isFavorite = 1, orderInt = 2, favoriteOrder = 2 WHERE uid = 'P2'"));
    }
    // Any state but the loaded one gives an empty list, so a match with "P2 P1" also proves the
    // load. Only the top level of each tree is listed.
    static QStringList order(const ProjectsState &s, bool favorites) {
        QStringList out;
        if (const auto *loaded = std::get_if<LoadedProjectsState>(&s))
            for (const ProjectElement &p : favorites ? loaded->favorites : loaded->projects) out << p.uid;
        return out;
    }
    // Whether the file keeps P2 before P1.
    bool storedSecondFirst(bool favorites) {
        const QString c = favorites ? QStringLiteral("favoriteOrder") : QStringLiteral("orderInt");
        // The column's name is put into the text because SQL can't bind a name as a value; arg()
        // fills both places of %1 at once.
        return count(QStringLiteral("SELECT (SELECT %1 FROM Projects WHERE uid = 'P2') < "
                                    "(SELECT %1 FROM Projects WHERE uid = 'P1')")
                             .arg(c)) == 1;
    }
    // The favourites are a flat list, so their drop names only the uid and the place; the other
    // also names the parent, empty for the top level.
    static ProjectsEvent dropSecondFirst(bool favorites) {
        if (favorites) return DropFavoriteProjectEvent{QStringLiteral("P2"), 0};
        return DropProjectEvent{QStringLiteral("P2"), QString(), 0};
    }
};

// The column can show the trees (read on its own, or kept from the last session) before the
// holder has read them: a drop made then is kept, not lost.
TEST_F(ProjectsDropTest, ADropBeforeTheTreesAreReadIsAppliedOnceTheyAre) {
    for (const bool favorites : {false, true}) {
        SCOPED_TRACE(favorites ? "favourites" : "own projects");
        // Both passes use the same file, so the old order is put back first. The comparison is 1
        // for P1 and 0 for P2, which gives P1 the order 1 and P2 the order 2.
        db().execute(
                QStringLiteral("UPDATE Projects SET orderInt = 2 - (uid = 'P1'), favoriteOrder = 2 - (uid = 'P1')"));
        sync->requests.clear();
        // A new holder for each pass: one that had already read the trees would no longer be in
        // the case under test.
        ProjectsBloc bloc(projects, sync, nullptr, users);
        bloc.add(LoadProjectsEvent{});
        // Follows the load without a wait, so the drop comes before the trees have been read.
        bloc.add(dropSecondFirst(favorites));
        ASSERT_TRUE(waitUntil([&] { return bloc.runningHandlers() == 0 && sync->requests.size() == 1; }))
                << "the drop is stored and sent";
        EXPECT_EQ(order(bloc.state(), favorites).join(' '), QStringLiteral("P2 P1"));
        settleDatabase(svc);
        EXPECT_TRUE(storedSecondFirst(favorites));
        vel::test::waitFor(bloc.close());
    }
}

// A load whose reads were answered before a drop was stored, and that ends after the drop's trees
// showed, would put the old order back: it is read again instead.
class HeldOwnReads final : public Forwarding {
public:
    using Forwarding::Forwarding;
    // The rows are read first and held afterwards, so they keep the old order while the drop is
    // stored. Holding this one read keeps the whole load from ending, which is why it serves the
    // favourites' pass as well.
    QCoro::Task<QList<ProjectElement>> loadOwnProjects(std::optional<QSet<QString>> u) override {
        auto read = in->loadOwnProjects(u);
        QList<ProjectElement> rows = co_await std::move(read);
        if (hold) {
            // Cleared before the wait, so that the read made in place of the stale one isn't
            // parked too.
            hold = false;
            co_await gate;
        }
        co_return rows;
    }
    bool hold = false;
    Gate gate;
};

TEST_F(ProjectsDropTest, ALoadReadBeforeADropWasStoredDoesNotPutTheOldOrderBack) {
    for (const bool favorites : {false, true}) {
        SCOPED_TRACE(favorites ? "favourites" : "own projects");
        db().execute(
                QStringLiteral("UPDATE Projects SET orderInt = 2 - (uid = 'P1'), favoriteOrder = 2 - (uid = 'P1')"));
        sync->requests.clear();
        // Each pass gets its own wrapper, so its gate is still shut and nothing is waiting at it.
        auto held = std::make_shared<HeldOwnReads>(projects);
        ProjectsBloc bloc(held, sync, nullptr, users);
        bloc.add(LoadProjectsEvent{});
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<LoadedProjectsState>(bloc.state()); }));
        // Set after the first load, which has to end for the old order to be on show.
        held->hold = true;
        bloc.add(LoadProjectsEvent{});
        ASSERT_TRUE(waitUntil([&] { return held->gate.waiting() == 1; })) << "the load has read the old order";
        bloc.add(dropSecondFirst(favorites));
        // Only the request is waited for: the parked load still counts as a running handler until
        // its gate opens.
        ASSERT_TRUE(waitUntil([&] { return sync->requests.size() == 1; })) << "the drop is stored";
        held->gate.open();
        // Once no handler runs, the stale answer has been dealt with and the state compared next
        // is the final one.
        ASSERT_TRUE(waitUntil([&] { return bloc.runningHandlers() == 0; }));
        EXPECT_EQ(order(bloc.state(), favorites).join(' '), QStringLiteral("P2 P1"));
        vel::test::waitFor(bloc.close());
    }
}

} // namespace
