// Given a signed-in account on the loopback server with a colleague and a task, when I open the
// task in its window and, from its Project, Tags and Color pickers, add a project with the
// colleague's access, a tag and a colour marker through the pickers' add buttons and pick them
// for the task, then a search for a word of its description finds it and, after a sync, the
// server holds the project, tag and colour, and another device of the account receives them with
// the task that carries them.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/search_service/search_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "screens/widgets/kit/svg_icon.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/cubit/search/search_cubit.h"
#include "screens/support/kit_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>
#include "support/db_settle.h"

namespace vel::test {
namespace property_editors_story {

// Wraps a raw pointer in a shared_ptr whose deleter does nothing, so that objects owned by a
// fixture can go where a shared_ptr is asked for. The pointer gives no lifetime of its own: the
// object must outlive the copies that still use it, which is why TearDown empties the locator
// before the base class tears down.
template <class T>
std::shared_ptr<T> borrowed(T *p) {
    return std::shared_ptr<T>(p, [](T *) {});
}

// Each coroutine finishes at once with co_return, so code that awaits a reminder being planned or
// cancelled carries on without planning anything.
class SilentReminders final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
// Drops the values it is given, so work on tasks can report achievements without a store behind
// them.
class NoAchievements final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// Builds the service implementations over the base fixture's database and registers them in the
// locator, so what the window writes can be read back by plain SQL in the tests. The helpers come
// in two kinds: void ones assert by themselves, while those that return a pointer give null on
// failure and leave it to the test to assert on it.
class PropertyEditorsStory : public SyncStoryTest {
protected:
    void SetUp() override {
        // The base set-up goes first, because the lines below dereference service and settings and
        // build on db and identity, which the base classes hold.
        SyncStoryTest::SetUp();
        EmployeeResponse me;
        me.name = QStringLiteral("Owner");
        me.email = QString::fromStdString(kLogin);
        // The owner's email equals kLogin, the login that the tests sync with and use as creator,
        // performer and customer of the task. The first test also relies on it when it checks that
        // the user is not offered as a person to grant access to.
        identity.data = me;
        users = borrowed<UserStorage>(&identity);
        auto &l = locator();
        l.resetForTests();
        auto employees = std::make_shared<EmployeesServiceImpl>(std::make_shared<EmployeesHelper>(db, users));
        auto projects =
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, users));
        auto tags = std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, users));
        auto markers = std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, users));
        l.registerSingleton<UserStorage>(users);
        l.registerSingleton<SyncService>(borrowed<SyncService>(service.get()));
        l.registerSingleton<EmployeesService>(employees);
        l.registerSingleton<ProjectsService>(projects);
        l.registerSingleton<TagsService>(tags);
        l.registerSingleton<MarkersService>(markers);
        l.registerSingleton<SearchService>(std::make_shared<SearchServiceImpl>(db));

        // What the task window needs, as the program registers it.
        TasksServiceHooks hooks;
        // The login is read again at each call, so a later change of identity is seen, and a
        // missing login becomes an empty string. The hook captures this fixture, so it must not be
        // called once the fixture is gone.
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        rows = std::make_shared<DatabaseTaskAttachmentRows>(db);
        l.registerSingleton<AchievmentService>(borrowed<AchievmentService>(&awards));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<TaskPropertiesService>(properties);
        l.registerSingleton<TaskNotificationPlanner>(borrowed<TaskNotificationPlanner>(&reminders));
        l.registerSingleton<SettingsService>(borrowed<SettingsService>(settings.get()));
        l.registerSingleton<PreferencesStore>(prefs);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        // The operations get dereferenced objects instead of shared pointers, so the fixture keeps
        // the owning pointers as members. The last argument hands back a null prompt, so no
        // subtask date prompt is supplied here.
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        upload = std::make_shared<UploadBloc>(
                UploadBlocServices{*service, *properties, *rows, identity, env.path(QStringLiteral("files"))});
        l.registerSingleton<UploadBloc>(upload);
        auto history = std::make_shared<ChatHistoryServiceImpl>(db);
        l.registerSingleton<ChatHistoryService>(history);
        l.registerSingleton<TaskDiscussionPreviewService>(
                std::make_shared<TaskDiscussionPreviewServiceImpl>(db, *history));
        // The pickers read the real services.
        auto sources = std::make_shared<pickers::TaskPropertySources>();
        // The sources capture the service pointers by value, so the services live at least as long
        // as the registered sources do, even after the local variables of SetUp are gone.
        sources->projects = [projects]() { return pickers::pickerProjectGroups(projects); };
        // This lambda is itself a coroutine and reaches its captured service through the lambda
        // object, not through a copy in the coroutine frame. The stored function must therefore
        // stay alive until a read that has started is finished.
        sources->tags = [tags]() -> QCoro::Task<QList<TagElement>> {
            auto read = tags->getTags();
            co_return co_await std::move(read);
        };
        // The marker read yields an optional list. An absent result is turned into an empty list,
        // so the picker gets no markers instead of an error.
        sources->markers = [markers]() -> QCoro::Task<QList<MarkerElement>> {
            auto read = markers->getMarkersForPicker();
            const std::optional<QList<MarkerElement>> all = co_await std::move(read);
            co_return all.value_or(QList<MarkerElement>{});
        };
        l.registerSingleton<pickers::TaskPropertySources>(sources);
        // The hooks are copied before installPickerEditors runs, since a copy taken afterwards
        // would hold the installed editors and TearDown could no longer put back what was there
        // before this test.
        savedHooks = pickers::pickerEntityEditors();
        editors::installPickerEditors();
    }
    void TearDown() override {
        // The task windows are closed first, while the services they use are still registered. The
        // order from here on is windows, their blocs, the host window, the uploads, and last the
        // locator and the base fixture.
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>()) w->closeWindow();
        pump(20);
        // Processing events may leave objects passed to deleteLater waiting, so their deletion is
        // sent explicitly. The wait below counts the remaining blocs and goes on after at most ten
        // seconds, whether or not the count has reached zero.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return TaskPropertiesBloc::instances() == 0; }, 10000);
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
        // The upload bloc is missing when set-up ended before creating it, hence the check. It is
        // closed while the service and the rows it was built with still exist.
        if (upload) vel::test::closeAndIdle(*upload);
        pickers::pickerEntityEditors() = savedHooks;
        // The locator holds borrowed pointers to service, settings and identity, so it is emptied
        // before the base class tears down.
        locator().resetForTests();
        SyncStoryTest::TearDown();
    }
    // The first pump delivers what an action has posted, which may include deleteLater calls.
    // Those deletions are then carried out, and the second pump handles the events that they
    // posted in turn.
    void settle() {
        pump(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pump(0);
    }
    // Returns the first visible widget of that object name and type below the window, or null.
    // Hidden ones are passed over, because a closed picker or editor may still exist as a child of
    // the window until its deletion is processed.
    template <class W = QWidget>
    W *named(const char *name) {
        for (auto *w : window->findChildren<W *>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Finds a widget by its type where named() goes by object name, again skipping hidden ones.
    // With two visible widgets of the type the first one found wins, so the tests wait for one
    // dialog or palette to close before they look for the next.
    template <class W>
    W *shownOne() {
        for (auto *w : window->findChildren<W *>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A click where the user would click, through the window.
    void click(QWidget *target) {
        // A fatal assertion leaves this helper but not the test that called it, and it can stand
        // only in a function returning void. That is why the helpers returning a pointer use
        // EXPECT and an early null return.
        ASSERT_NE(target, nullptr);
        window->click(target->mapTo(window.get(), target->rect().center()));
        settle();
    }
    // Nothing more is on its way to the task window.
    void quiet(task_details::TaskDetailsWindow *w) {
        // One idle moment is not enough, because handling pending events can start new work. Three
        // idle readings in a row are needed: calm, calm, busy counts 1, 2, 0, and three more calm
        // ones must follow. If the wait runs out after 20 seconds, the assertion ends the loop.
        for (int calm = 0; calm < 3;) {
            ASSERT_TRUE(waitUntil([&] { return !w->holder().busy() && !service->isSyncing(); }, 20000));
            pump(10);
            calm = !w->holder().busy() && !service->isSyncing() ? calm + 1 : 0;
        }
    }
    // Opens a property's picker from its field or its offer in the window's properties column.
    void openPicker(task_details::TaskDetailsWindow *w, TaskCreationProperty p, const char *picker) {
        // The window must be idle before its column is asked for widgets. A redraw after that
        // could replace the field, and the pointer taken below would then be stale.
        quiet(w);
        task_details::TaskPropertiesColumn *c = w->propertiesColumn();
        QWidget *target = c->field(p) ? c->field(p) : c->offer(p);
        ASSERT_NE(target, nullptr) << picker;
        // The click lands at most 40 pixels from the left edge and halfway down. A target 300 wide
        // is hit at x = 40, one 60 wide at x = 30, so the point stays inside narrow targets too.
        window->click(target->mapTo(window.get(), QPoint(std::min(40, target->width() / 2), target->height() / 2)));
        ASSERT_TRUE(waitUntil([&] { return named(picker) != nullptr; })) << picker;
    }
    // The picker's add button: the picker closes and the editor opens over the window.
    template <class Dialog>
    // The project list instead stays open under its editor.
    Dialog *addFromPicker(task_details::TaskDetailsWindow *w, TaskCreationProperty p, const char *picker,
                          bool staysOpen = false) {
        openPicker(w, p, picker);
        QAbstractButton *add = nullptr;
        // The result of the wait is not asserted, since a function with a return value cannot use
        // ASSERT. The null check that follows reports the failure to the caller instead.
        waitUntil([&] { return (add = named<QAbstractButton>("AddButton")) != nullptr; });
        if (!add) return nullptr;
        click(add);
        Dialog *dialog = nullptr;
        waitUntil([&] { return (dialog = shownOne<Dialog>()) != nullptr; });
        // Checks both ways: the picker must still be visible when staysOpen is true, as for
        // projects, and must be gone when it is false, as for colour markers.
        EXPECT_EQ(named(picker) != nullptr, staysOpen) << picker;
        return dialog;
    }
    // "Add tag" in the Tags picker: the editor opens over the picker, which stays open and, once
    // the tag is stored, lists it.
    editors::DesktopTagDialog *createTagFromPicker(task_details::TaskDetailsWindow *w, const QString &name) {
        openPicker(w, TaskCreationProperty::tags, "TagPicker");
        QAbstractButton *add = nullptr;
        waitUntil([&] { return (add = named<QAbstractButton>("AddButton")) != nullptr; });
        if (!add) return nullptr;
        click(add);
        editors::DesktopTagDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = shownOne<editors::DesktopTagDialog>()) != nullptr; });
        if (!dialog) return nullptr;
        EXPECT_NE(named("TagPicker"), nullptr) << "the picker stays open under the editor";
        typeName(dialog->nameField(), name);
        save(dialog->form());
        // The dialog has to disappear before the list is examined. As it may be deleted by then,
        // the returned pointer serves the callers just as a sign of success, to be compared with
        // null.
        EXPECT_TRUE(waitUntil([&] { return shownOne<editors::DesktopTagDialog>() == nullptr; }));
        EXPECT_TRUE(waitUntil([&] {
            auto *tree = named<QTreeWidget>("PickerList");
            return tree && !tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
        })) << "the new tag shows in the open picker";
        return dialog;
    }
    // Picks the row of that name in the open picker's list.
    void pickRow(const QString &text) {
        QTreeWidget *tree = nullptr;
        // The tree is looked up anew at each poll, so a list that is rebuilt meanwhile does not
        // leave an old pointer behind. The recursive match also finds rows nested under a group
        // row.
        ASSERT_TRUE(waitUntil([&] {
            tree = named<QTreeWidget>("PickerList");
            return tree && !tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
        })) << text.toStdString();
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        // Scrolling comes before the click because visualItemRect gives coordinates in the
        // viewport, and a row scrolled out of sight would lie outside it. The viewport is the
        // widget of an item view that receives the mouse. If several rows share the name, the
        // first is clicked.
        tree->scrollToItem(found.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(found.first()).center());
        settle();
    }
    void typeName(kit::DesktopEditorName *name, const QString &text) {
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name->field(), text);
        settle();
    }
    void save(kit::DesktopEntityForm *form) { click(form->header()->saveButton()); }
    // A colour row of an editor: its palette opens and the swatch of that colour is clicked.
    void chooseColor(kit::DesktopFormColor *row, const QString &hex) {
        ASSERT_NE(row, nullptr);
        click(row->labelView());
        kit::DesktopColorPalette *palette = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (palette = shownOne<kit::DesktopColorPalette>()) != nullptr; }));
        // The colour must be one that the palette offers as a swatch; any other value stops here
        // with the value in the message.
        ASSERT_NE(palette->swatch(hex), nullptr) << hex.toStdString();
        click(palette->swatch(hex));
        // Waiting for the palette to vanish matters when two colours are chosen one after the
        // other: shownOne could otherwise return the first row's palette for the second row.
        ASSERT_TRUE(waitUntil([&] { return shownOne<kit::DesktopColorPalette>() == nullptr; }));
    }
    // Reads a single value as text. The tests poll with it and take an empty answer to mean that
    // the row or value is not stored yet.
    QString one(const QString &sql, const sqlite::DbParams &args = {}) {
        return db.database().scalar(sql, args).textOr();
    }
    QString taskColumn(const char *name) {
        // A column name cannot be bound as an SQL parameter, so it is placed into the text, while
        // the uid is bound. Pass only fixed column names, as the tests do.
        return one(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QString::fromLatin1(name)), {taskUid});
    }

    const QString colleague = QStringLiteral("colleague@example.com");
    const QString taskUid = QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-00000000AAAA");
    ScopedLanguage en{QStringLiteral("en")};
    std::shared_ptr<UserStorage> users;
    pickers::PickerEntityEditors savedHooks;
    NoAchievements awards;
    SilentReminders reminders;
    // Members are destroyed in reverse order of declaration, so upload goes before the rows and
    // properties it was built with, and those before tasks.
    std::shared_ptr<TasksServiceImpl> tasks;
    std::shared_ptr<TaskPropertiesServiceImpl> properties;
    std::shared_ptr<DatabaseTaskAttachmentRows> rows;
    std::shared_ptr<UploadBloc> upload;
    // Created along with the fixture, before SetUp runs, and after the language object declared
    // above it. TearDown destroys it early, while the services are still registered.
    std::unique_ptr<KitWindow> window = std::make_unique<KitWindow>();
};

TEST_F(PropertyEditorsStory, CreatedFromTheTaskWindowsPickersFoundBySearchAndOnTheOtherDeviceAfterASync) {
    // Given my task, whose description names the invoice, on this computer,
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(taskUid,
                                           {{"Name", "Close the books"},
                                            {"Comment", "Send the invoice to the bank"},
                                            {"EmailCreator", kLogin},
                                            {"EmailPerformer", kLogin},
                                            {"EmailCustomer", kLogin},
                                            {"CheckList", ""},
                                            {"Categories", ""},
                                            {"NotifyDetails", ""}}));
    ASSERT_EQ(runSync(), std::nullopt);
    // The word searched for later stands in the task's description and not in this name, so a hit
    // on "invoice" must come from the description.
    ASSERT_EQ(taskColumn("name"), QStringLiteral("Close the books"));
    // and a colleague in my organisation,
    db.database().execute(QStringLiteral("INSERT INTO Employees (email, name) VALUES (?, ?)"),
                          {colleague, QStringLiteral("Colleague")});
    auto task = test::waitFor(properties->getTask(taskUid, QString::fromStdString(kLogin)));
    task_details::showTaskDetails(window->page, task);
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shownOne<task_details::TaskDetailsWindow>()) != nullptr; }));

    // when I add a project with the colleague's access from the Project picker's add button,
    auto *project =
            addFromPicker<editors::DesktopProjectDialog>(w, TaskCreationProperty::project, "ProjectPicker", true);
    ASSERT_NE(project, nullptr);
    typeName(project->nameField(), QStringLiteral("Quarter close"));
    click(named("GrantAccess"));
    QCheckBox *person = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *box : window->findChildren<QCheckBox *>(QStringLiteral("GrantAccessPerson")))
            if (box->isVisible() && box->property("email").toString() == colleague) person = box;
        return person != nullptr;
    })) << "the colleague is offered; shown: "
        << (named("GrantAccessPicker") != nullptr);
    for (auto *box : window->findChildren<QCheckBox *>(QStringLiteral("GrantAccessPerson")))
        EXPECT_NE(box->property("email").toString(), QString::fromStdString(kLogin)) << "never the user";
    window->click(person->mapTo(window.get(), QPoint(8, person->height() / 2))); // on its box
    settle();
    ASSERT_TRUE(person->isChecked());
    auto *grant = named("GrantAccessPicker");
    ASSERT_NE(grant, nullptr);
    save(grant->findChild<kit::DesktopEntityForm *>());
    // One colleague was ticked and the count becomes two, so the form holds one member besides the
    // colleague. Saving the project before the cubit has taken over the choice could store it
    // without the access that is checked on the server below.
    ASSERT_TRUE(waitUntil([&] { return project->cubit().state().members.size() == 2; }));
    save(project->form());
    ASSERT_TRUE(waitUntil([&] { return !one(QStringLiteral("SELECT uid FROM Projects")).isEmpty(); }, 5000));
    // The query names no project, so it relies on this one being the only row in the table. The
    // same holds for the tag and marker queries further down in this test.
    const QString projectUid = one(QStringLiteral("SELECT uid FROM Projects"));
    // which the open picker lists once it is stored, not chosen,
    ASSERT_TRUE(waitUntil([&] { return shownOne<editors::DesktopProjectDialog>() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        auto *tree = named<QTreeWidget>("PickerList");
        return tree && !tree->findItems(QStringLiteral("Quarter close"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    })) << "the new project shows in the open picker";
    EXPECT_TRUE(taskColumn("projectUid").isEmpty()) << "and is not chosen by itself";
    // and pick it for the task once the picker is opened again,
    QTest::keyClick(named<QTreeWidget>("PickerList"), Qt::Key_Escape);
    // openPicker is content as soon as a picker of that name is visible. The old one must be gone
    // first, or the wait inside it would be met by the picker that is just closing.
    ASSERT_TRUE(waitUntil([&] { return named("ProjectPicker") == nullptr; }));
    openPicker(w, TaskCreationProperty::project, "ProjectPicker");
    pickRow(QStringLiteral("Quarter close"));
    ASSERT_TRUE(waitUntil([&] { return taskColumn("projectUid") == projectUid; }));

    // a tag from the Tags picker, which stays open and then shows it,
    auto *tag = createTagFromPicker(w, QStringLiteral("Finance"));
    ASSERT_NE(tag, nullptr);
    const QString tagUid = one(QStringLiteral("SELECT uid FROM Tags"));
    pickRow(QStringLiteral("Finance"));
    // The Tags picker can hold several ticks and writes them when its save button is clicked. In
    // the project and colour pickers clicking the row is enough, so those steps have no save.
    click(named<QAbstractButton>("SaveButton"));
    // The column can list more than one tag, so the uid is searched for inside it, and both sides
    // are put in upper case so that a difference in letter case does not matter.
    ASSERT_TRUE(waitUntil([&] { return taskColumn("tagUidsStr").toUpper().contains(tagUid.toUpper()); }))
            << taskColumn("tagUidsStr").toStdString();

    // and a red colour marker with white text from the Color picker,
    auto *marker = addFromPicker<editors::DesktopColorDialog>(w, TaskCreationProperty::color, "MarkerPicker");
    ASSERT_NE(marker, nullptr);
    typeName(marker->nameField(), QStringLiteral("Urgent"));
    auto colours = marker->findChildren<kit::DesktopFormColor *>();
    // The rows come in a fixed order that the steps below depend on: the first sets the background
    // and the second the text colour, as the stored pair "#EA3323/#FFFFFF" confirms.
    ASSERT_EQ(colours.size(), 2);
    chooseColor(colours[0], QStringLiteral("#EA3323"));
    colours = marker->findChildren<kit::DesktopFormColor *>(); // the rows are built anew for each choice
    ASSERT_EQ(colours.size(), 2);
    chooseColor(colours[1], QStringLiteral("#FFFFFF"));
    save(marker->form());
    ASSERT_TRUE(waitUntil([&] { return !one(QStringLiteral("SELECT uid FROM Markers")).isEmpty(); }, 5000));
    const QString markerUid = one(QStringLiteral("SELECT uid FROM Markers"));
    EXPECT_EQ(one(QStringLiteral("SELECT backColor || '/' || textColor FROM Markers")),
              QStringLiteral("#EA3323/#FFFFFF"));
    ASSERT_TRUE(waitUntil([&] { return shownOne<editors::DesktopColorDialog>() == nullptr; }));
    openPicker(w, TaskCreationProperty::color, "MarkerPicker");
    pickRow(QStringLiteral("Urgent"));
    ASSERT_TRUE(waitUntil([&] { return taskColumn("markerUid") == markerUid; }));
    // whose row shows the marker's pill: the drop in the marker's text colour before its name,
    kit::SvgIcon *drop = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto *pill = w->findChild<QWidget *>(QStringLiteral("ColorChip"));
        drop = pill ? pill->findChild<kit::SvgIcon *>() : nullptr;
        return drop && pill->findChild<QLabel *>() && pill->findChild<QLabel *>()->text() == QStringLiteral("Urgent");
    }));
    EXPECT_EQ(drop->asset(), QStringLiteral("assets/icons/drop.svg"));
    // QColor::name() writes lower-case hex, so the chosen #FFFFFF reads as "#ffffff" here. A
    // missing tint falls back to an invalid colour, whose name is "#000000", and so fails the
    // comparison.
    EXPECT_EQ(drop->tint().value_or(QColor()).name(), QStringLiteral("#ffffff"));

    // then the search finds the task by a word of its description,
    SearchCubit search(users, locator().get<SearchService>(), nullptr, nullptr);
    search.onChanged(QStringLiteral("invoice"));
    // Both conditions are needed: right after onChanged the cubit may not have begun loading, so
    // an idle state alone could be the one from before the search.
    ASSERT_TRUE(waitUntil([&] { return !search.state().isLoading && search.state().hasTasks; }, 3000));
    EXPECT_EQ(search.state().selectedType, SearchType::tasks);

    // after a sync the server holds the three, the project with the colleague's access, and the task
    // with them,
    quiet(w);
    ASSERT_EQ(runSync(), std::nullopt);
    const auto prj = server.record(kLogin, "prjs", projectUid.toStdString());
    ASSERT_TRUE(prj) << "the project reached the server";
    // Looks for the colleague's email anywhere in the record's JSON text, so it shows that the
    // colleague is named there but not under which key.
    EXPECT_NE(prj->dump().find(colleague.toStdString()), std::string::npos);
    EXPECT_TRUE(server.record(kLogin, "tags", tagUid.toStdString()));
    EXPECT_TRUE(server.record(kLogin, "markers", markerUid.toStdString()));

    // and another device of the account, a fresh database, receives all of it.
    SqfliteService other;
    // Both folders are separate from those of the first database, so what is found in this one
    // after the sync can have come only through the server's answer.
    other.setLegacyDatabasesFolder(env.path(QStringLiteral("other-legacy")));
    test::waitFor(other.initDatabase(env.path(QStringLiteral("other-db"))));
    TaskSyncSession::bindSync(other.database(), QString::fromStdString(kLogin));
    auto otherSession = TaskSyncSession::captureSync(other.database(), QString::fromStdString(kLogin));
    RequestBuilder otherBuilder(other);
    SyncDatabaseHelper otherApplier(other);
    auto request =
            test::waitFor(otherBuilder.generateRequestProcessAll(true, syncLogger(), timing, sessionId, userUid));
    // The qualified name is needed because this fixture declares its own member called users, the
    // user storage, which hides the one of the base class that sends the request.
    auto answer = test::waitFor(SyncTest::users->processAllRequest(request.toJson(), diag()));
    // The answer is dereferenced in the next call, so the test has to stop here when there is
    // none.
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
    EXPECT_EQ(there("SELECT projectUid FROM Tasks WHERE uid = ?", taskUid).toUpper(), projectUid.toUpper());
    EXPECT_TRUE(there("SELECT tagUidsStr FROM Tasks WHERE uid = ?", taskUid).toUpper().contains(tagUid.toUpper()));
    EXPECT_EQ(there("SELECT markerUid FROM Tasks WHERE uid = ?", taskUid).toUpper(), markerUid.toUpper());
}

// Given a task carrying the tag Home, when I create the tag Garden from the open Tags picker, the
// picker stays open and lists Garden unticked beside Home still ticked; ticking Garden and
// saving gives the task both.
TEST_F(PropertyEditorsStory, TagPickerCreateKeepsThePickerOpenWithTheNewTagUnticked) {
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(taskUid,
                                           {{"Name", "Plant the roses"},
                                            {"EmailCreator", kLogin},
                                            {"EmailPerformer", kLogin},
                                            {"EmailCustomer", kLogin},
                                            {"CheckList", ""},
                                            {"Categories", ""},
                                            {"NotifyDetails", ""}}));
    ASSERT_EQ(runSync(), std::nullopt);
    auto tags = locator().get<TagsService>();
    // Home is added through the service instead of the picker, because it is just the starting
    // state; the picker's own way of adding a tag is exercised with Garden.
    ASSERT_TRUE(test::waitFor(tags->addTag(QString(), QStringLiteral("Home"))));
    const QString home = one(QStringLiteral("SELECT uid FROM Tags WHERE name = 'Home'"));
    ASSERT_FALSE(home.isEmpty());
    auto task = test::waitFor(properties->getTask(taskUid, QString::fromStdString(kLogin)));
    task_details::showTaskDetails(window->page, task);
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shownOne<task_details::TaskDetailsWindow>()) != nullptr; }));
    openPicker(w, TaskCreationProperty::tags, "TagPicker");
    pickRow(QStringLiteral("Home"));
    click(named<QAbstractButton>("SaveButton"));
    // Home has to be stored on the task before the picker is opened again, since the later check
    // expects its tick to come from the task.
    ASSERT_TRUE(waitUntil([&] { return taskColumn("tagUidsStr").toUpper().contains(home.toUpper()); }));

    ASSERT_NE(createTagFromPicker(w, QStringLiteral("Garden")), nullptr);
    // A sync meanwhile redraws the window's fields only once the picker has closed.
    ASSERT_EQ(runSync(), std::nullopt);
    settle();
    ASSERT_NE(named("TagPicker"), nullptr) << "the picker stays open through a sync";
    // Looked up after the sync, so the pointer belongs to the list as it now stands. The lambda
    // below keeps using it while the picker remains open.
    auto *tree = named<QTreeWidget>("PickerList");
    ASSERT_NE(tree, nullptr);
    const auto state = [&](const char *name) {
        const auto found = tree->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
        // The name is matched in column 0 while the tick sits in column 1. A missing row gives -1,
        // which differs from Qt::Unchecked (0) and Qt::Checked (2), so an absent tag cannot pass
        // for an unticked one.
        return found.isEmpty() ? -1 : int(found.first()->checkState(1));
    };
    EXPECT_EQ(state("Garden"), int(Qt::Unchecked)) << "the new tag is not ticked";
    EXPECT_EQ(state("Home"), int(Qt::Checked)) << "the ticks stay";
    pickRow(QStringLiteral("Garden"));
    EXPECT_EQ(state("Garden"), int(Qt::Checked));
    click(named<QAbstractButton>("SaveButton"));
    // The tag is already stored here, as createTagFromPicker returned only after the picker had
    // listed it. The name filter is needed because the table now holds two tags.
    const QString garden = one(QStringLiteral("SELECT uid FROM Tags WHERE name = 'Garden'"));
    ASSERT_TRUE(waitUntil([&] {
        const QString stored = taskColumn("tagUidsStr").toUpper();
        return stored.contains(home.toUpper()) && stored.contains(garden.toUpper());
    })) << taskColumn("tagUidsStr").toStdString();
}

} // namespace property_editors_story
} // namespace vel::test
