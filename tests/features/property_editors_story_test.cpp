// Given a signed-in account on the loopback server with a colleague, when I create a project
// with the colleague's access, a tag and a colour from the pickers' add buttons, give them to a
// task and search a word of its description, then the search finds it and, after a sync, the
// server holds the project, tag and colour, and another device of the account receives them.

#include "data/sync/sync_service_fixture.h"

#include "core/locator/service_locator.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/cubit/search/search_cubit.h"
#include "screens/support/kit_window.h"

#include <QLineEdit>

namespace vel::test {
namespace property_editors_story {

template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

class PropertyEditorsStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        EmployeeResponse me;
        me.name = QStringLiteral("Owner");
        me.email = QString::fromStdString(kLogin);
        identity.data = me;
        users = borrowed<UserStorage>(&identity);
        db.database().execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, ?)"),
                              {colleague, QStringLiteral("Colleague")});
        auto &l = locator();
        l.resetForTests();
        auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, users));
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SyncService>(borrowed<SyncService>(service.get()));
        l.registerSingleton<EmployeesService>(employees);
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, users)));
        l.registerSingleton<TagsService>(std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users)));
        l.registerSingleton<MarkersService>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users)));
        l.registerSingleton<SearchService>(std::make_shared<SearchServiceImpl>(db));
        editors::installPickerEditors();
        // The access picker: the user ticks the colleague.
        saved = editors::editorDialogs();
        editors::editorDialogs().grantAccess = [this](QWidget *, QList<Persons> candidates)
                -> QCoro::Task<std::optional<QList<Persons>>> {
            QList<Persons> chosen;
            for (const Persons &p : candidates)
                if (p.email == colleague) chosen << p;
            co_return chosen;
        };
    }
    void TearDown() override {
        editors::editorDialogs() = saved;
        locator().resetForTests();
        SyncStoryTest::TearDown();
    }
    void settle() {
        pump(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(0);
    }
    template <class Dialog>
    Dialog *openFromPicker(const std::function<void(QWidget *)> &add) {
        add(window.page);
        settle();
        return window.findChild<Dialog *>();
    }
    void save(kit::DesktopEntityForm *form) {
        auto *button = form->header()->saveButton();
        window.click(button->mapTo(&window, button->rect().center()));
        settle();
    }
    QString one(const QString &sql) { return db.database().scalar(sql).textOr(); }

    const QString colleague = QStringLiteral("colleague@example.com");
    std::shared_ptr<UserStorage> users;
    editors::EditorDialogs saved;
    KitWindow window;
};

TEST_F(PropertyEditorsStory, CreatedFromThePickersFoundBySearchAndOnTheServerAfterASync) {
    auto &hooks = pickers::pickerEntityEditors();
    ASSERT_TRUE(hooks.addProject && hooks.addTag && hooks.addMarker) << "the pickers show their add buttons";

    // A project with the colleague's access.
    auto *project = openFromPicker<editors::DesktopProjectDialog>(hooks.addProject);
    ASSERT_TRUE(project);
    QTest::keyClicks(project->nameField()->field(), QStringLiteral("Quarter close"));
    test::waitFor(project->grantAccess());
    settle();
    ASSERT_EQ(project->cubit().state().members.size(), 2);
    save(project->form());
    ASSERT_TRUE(waitUntil([&] { return !one(QStringLiteral("SELECT uid FROM Projects")).isEmpty(); }, 5000));

    // A tag and a colour marker.
    auto *tag = openFromPicker<editors::DesktopTagDialog>(hooks.addTag);
    ASSERT_TRUE(tag);
    QTest::keyClicks(tag->nameField()->field(), QStringLiteral("Finance"));
    save(tag->form());
    auto *marker = openFromPicker<editors::DesktopColorDialog>(hooks.addMarker);
    ASSERT_TRUE(marker);
    QTest::keyClicks(marker->nameField()->field(), QStringLiteral("Urgent"));
    marker->cubit().onChangeBgColor(QColor(QStringLiteral("#EA3323")));
    marker->cubit().onChangeFontColor(QColor(Qt::white));
    settle();
    save(marker->form());
    ASSERT_TRUE(waitUntil([&] {
        return !one(QStringLiteral("SELECT uid FROM Tags")).isEmpty() && !one(QStringLiteral("SELECT uid FROM Markers")).isEmpty();
    }, 5000));
    const QString projectUid = one(QStringLiteral("SELECT uid FROM Projects"));
    const QString tagUid = one(QStringLiteral("SELECT uid FROM Tags"));
    const QString markerUid = one(QStringLiteral("SELECT uid FROM Markers"));
    EXPECT_EQ(one(QStringLiteral("SELECT backColor FROM Markers")), QStringLiteral("#EA3323"));

    // Given to a task whose description names the invoice.
    db.database().execute(
            QStringLiteral("INSERT INTO Tasks (uid, name, name_lc, comment, comment_lc, status, customerEmail, "
                           "performerEmail, canShowTask, projectUid, tagUidsStr, markerUid, usn) "
                           "VALUES ('0B8C7D1E-6666-4A2B-9C3D-00000000AAAA', 'Close the books', 'close the books', "
                           "'Send the invoice to the bank', 'send the invoice to the bank', 0, ?, ?, 1, ?, ?, ?, 1)"),
            {QString::fromStdString(kLogin), QString::fromStdString(kLogin), projectUid, tagUid, markerUid});

    // The search finds it by a word of the description.
    SearchCubit search(users, locator().get<SearchService>(), nullptr, nullptr);
    search.onChanged(QStringLiteral("invoice"));
    ASSERT_TRUE(waitUntil([&] { return !search.state().isLoading && search.state().hasTasks; }, 3000));
    EXPECT_EQ(search.state().selectedType, SearchType::tasks);

    // After a sync the server holds the three, the project with the colleague's access.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(), std::nullopt);
    const auto prj = server.record(kLogin, "prjs", projectUid.toStdString());
    ASSERT_TRUE(prj) << "the project reached the server";
    EXPECT_NE(prj->dump().find(colleague.toStdString()), std::string::npos);
    EXPECT_TRUE(server.record(kLogin, "tags", tagUid.toStdString()));
    EXPECT_TRUE(server.record(kLogin, "markers", markerUid.toStdString()));

    // Another device of the account: a fresh database that takes everything from the server.
    SqfliteService other;
    other.setLegacyDatabasesFolder(env.path(QStringLiteral("other-legacy")));
    test::waitFor(other.initDatabase(env.path(QStringLiteral("other-db"))));
    TaskSyncSession::bindSync(other.database(), QString::fromStdString(kLogin));
    auto otherSession = TaskSyncSession::captureSync(other.database(), QString::fromStdString(kLogin));
    RequestBuilder otherBuilder(other);
    SyncDatabaseHelper otherApplier(other);
    auto request = test::waitFor(otherBuilder.generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
    auto answer = test::waitFor(SyncTest::users->processAllRequest(request.toJson(), diag()));
    ASSERT_TRUE(answer) << "the other device's first sync";
    test::waitFor(otherApplier.syncDbFromProcessAll(report, *answer, otherSession, timing,
                                                    QString::fromStdString(kLogin), userUid));
    auto there = [&](const char *sql, const QString &uid) {
        return other.database().scalar(QString::fromLatin1(sql), {uid}).textOr();
    };
    EXPECT_EQ(there("SELECT name FROM Projects WHERE uid = ?", projectUid), QStringLiteral("Quarter close"));
    EXPECT_EQ(there("SELECT name FROM Tags WHERE uid = ?", tagUid), QStringLiteral("Finance"));
    EXPECT_EQ(there("SELECT name || '/' || backColor FROM Markers WHERE uid = ?", markerUid),
              QStringLiteral("Urgent/#EA3323"));
}

} // namespace property_editors_story
} // namespace vel::test
