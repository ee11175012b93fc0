// Given a task of mine on a real database file shown in a task list, when I add a sub-task from
// its row (the toolbar's "Add subtask" or the row menu's), the add-task sheet opens under the
// parent with its chips; I type a name and press Enter, then the file holds the new task under
// it, in its project and without dates, and the list opens the parent to show it.

#include "data/services/tasks/task_db_fixture.h"
#include "desktop_ui/task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

namespace vel::test {
namespace {

// Follows a new task from a click on a list row, through the add-task sheet and AddTaskBloc, into
// the database and back to the list. SubtaskStory owns the database, the services and the starting
// list state, and ListHarness shows that state in a window. The tests judge the result from two
// sides: the rows stored under T1 and the events the harness's holder has received. The list gets
// bare pointers to the story's members, so the story is declared before the harness and outlives
// it.
class SubtaskStoryPlanner final : public TaskNotificationPlanner {
public:
    // A body of just co_return still makes a coroutine, one that finishes at once, so a caller
    // that awaits it goes on without any notification being planned.
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
// The bloc needs an achievement service to be built; this one drops each value, as no test here
// looks at achievements.
class SubtaskStoryCounts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// Members are initialised in the order they are declared and destroyed in reverse, so the bloc
// comes after everything it is given. Moving it up would hand it objects that are not built yet.
struct SubtaskStory {
    SubtaskStory() {
        db.open();
        // T1 has no parent of its own and sits in project P1, which a sub-task is expected to take
        // over.
        db.insert({TaskRow{.uid = "T1",
                           .name = "Prepare the report",
                           .customer = kListMe,
                           .performer = kListMe,
                           .project = "P1"}});
        user.signIn(kListMe);
        // T1 is read back through the service instead of being built by hand, so the list shows
        // what the database really holds. The task object can only be moved, hence the std::move
        // into waitFor.
        auto read = tasks.getTaskByUid(QStringLiteral("T1"), kListMe);
        const std::optional<TaskElement> stored = test::waitFor(std::move(read));
        TaskMap map;
        // value() throws if the row was not found, so a broken setup ends here and not in a later
        // check on an empty list.
        const TaskRef node = TaskNode::fromElement(stored.value());
        map.insert(node->uid(), node);
        // The list is that of a single day on purpose: a sub-task that wrongly took its date from
        // the list would show it.
        auto argument = std::make_shared<const TaskArgument>(TaskType::date, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        state = std::make_shared<LoadedTaskByParameterState>(argument, map, QList<TaskRef>{node}, QList<TaskRef>{}, 1,
                                                             QStringList{});
    }
    // The body of a destructor runs before the members go, so the bloc finishes closing while the
    // database and services it uses still exist.
    ~SubtaskStory() { test::waitFor(addTask.close()); }

    // The sub-tasks of T1 the file holds: name, project, begin.
    QStringList storedChildren() {
        QStringList out;
        // Sorting by name makes the result independent of insertion order. A child reads as
        // "Collect the figures|P1|01.01.1900 00:00:00".
        auto rows = db.db.database().query(
                QStringLiteral("SELECT name, projectUid, termBegin FROM Tasks WHERE parentUid = 'T1' ORDER BY name"));
        for (const auto &r : rows)
            out << r[QStringLiteral("name")].textOr() + QLatin1Char('|') + r[QStringLiteral("projectUid")].textOr() +
                            QLatin1Char('|') + r[QStringLiteral("termBegin")].textOr();
        return out;
    }

    // Declared first so that English is set before anything else is built. The tests find buttons
    // and menu entries by their English text.
    ScopedLanguage en{QStringLiteral("en")};
    TaskDb db;
    TaskServiceParts parts;
    TasksServiceImpl tasks{db.db, parts.settings};
    TaskPropertiesServiceImpl properties{db.db};
    FakeUserStorage user;
    FakeSyncService sync;
    SubtaskStoryPlanner planner;
    SubtaskStoryCounts counts;
    AddTaskBloc addTask{AddTaskBlocServices{counts, parts.settings, sync, planner, properties, tasks, user}};
    std::shared_ptr<LoadedTaskByParameterState> state;
};

// The sheet opens some time after the click, so it is polled for. The result is null when the wait
// runs out, and each caller asserts on it before use.
quick_add::AddTaskBottomSheet *openSheet(ListHarness &h) {
    quick_add::AddTaskBottomSheet *sheet = nullptr;
    (void)waitUntil([&] { return (sheet = h.window.findChild<quick_add::AddTaskBottomSheet *>()); });
    return sheet;
}

// A sheet that is hidden but not yet deleted counts as gone, and so does having no sheet at all,
// since the loop then finds nothing visible.
bool sheetGone(ListHarness &h) {
    return waitUntil([&] {
        for (auto *sheet : h.window.findChildren<quick_add::AddTaskBottomSheet *>())
            if (sheet->isVisible()) return false;
        return true;
    });
}

TEST(SubtaskStory, ASubTaskAddedFromARowsToolbarIsStoredUnderItAndTheListOpensTheParent) {
    SubtaskStory story;
    ListHarness h(story.state, 1, 1, [&](TaskListEnvironment &env) {
        // The form works with the story's own bloc, user and settings, so what is typed in the
        // sheet ends up in the database that storedChildren reads.
        env.subtaskForm = SubtaskFormServices{&story.addTask, &story.user, &story.parts.settings};
    });

    const QRect row = h.view->rowRectOf(QStringLiteral("T1"));
    // Two moves one pixel apart make sure that the pointer really changes position over the row,
    // wherever it was before. Hovering is what makes the row's toolbar available.
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 41, row.center().y()));
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 40, row.center().y()));
    QAbstractButton *add = nullptr;
    for (QAbstractButton *b : h.view->rowToolbar()->buttons())
        if (b->toolTip() == QStringLiteral("Add subtask")) add = b;
    ASSERT_NE(add, nullptr);
    // A disabled button would swallow the click silently, and the failure would only show later as
    // a missing sheet.
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);

    quick_add::AddTaskBottomSheet *sheet = openSheet(h);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->parentLine()->isVisible());
    EXPECT_EQ(sheet->parentLine()->text(), QStringLiteral("Prepare the report"));
    // The row is marked busy from the opening of the sheet until the sub-task is stored or
    // dropped; the end of that state is what the test waits for below.
    EXPECT_TRUE(h.view->isRowBusy(QStringLiteral("T1")));
    quick_add::DesktopQuickAddTask *form = sheet->form();
    // The sheet's chips show the sub-task's start: no date (the list is a day's), the project.
    EXPECT_FALSE(form->session().hasDate()) << "a sub-task starts without dates, whatever the list";
    // Asserted, not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(form->session().project().project().has_value());
    EXPECT_EQ(form->session().project().project()->uid, QStringLiteral("P1"));
    EXPECT_FALSE(form->sendButton()->isEnabled()) << "nothing to add without a name";
    QPlainTextEdit *name = form->nameField();
    // The field has to take the focus by itself, so that a user can start typing without a click.
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, QStringLiteral("Collect the figures"));
    EXPECT_TRUE(form->sendButton()->isEnabled());
    // Return sends the form here, although a plain text edit would normally start a new line.
    QTest::keyClick(name, Qt::Key_Return);

    // The database is read straight after this wait, so the row may stop being busy only once the
    // sub-task is stored.
    ASSERT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QStringLiteral("T1")); }));
    // A task without dates is stored with 01.01.1900 00:00:00 as its begin, not with an empty
    // value.
    EXPECT_EQ(story.storedChildren(), QStringList{QStringLiteral("Collect the figures|P1|01.01.1900 00:00:00")});
    EXPECT_TRUE(sheetGone(h)) << "the sheet closes once the sub-task is stored";
    // The list opens the parent and puts the new task under it.
    ASSERT_TRUE(waitUntil([&] { return !h.holder.of<AddExistingTaskEvent>().isEmpty(); }));
    // There is no separate wait for this event, so the request to open the parent must have come
    // by the time the new task is handed to the list.
    ASSERT_EQ(h.holder.of<UnwrapTaskEvent>().size(), 1);
    EXPECT_EQ(h.holder.of<UnwrapTaskEvent>().first().uid, QStringLiteral("T1"));
    const TaskElement added = h.holder.of<AddExistingTaskEvent>().first().task;
    EXPECT_EQ(added.name, QStringLiteral("Collect the figures"));
    EXPECT_EQ(added.parentUid, QStringLiteral("T1"));
    // Either route to the sync is enough: a recorded request or a recorded local change.
    EXPECT_FALSE(story.sync.requests.empty() && story.sync.localChanges.empty())
            << "the new task is handed to the sync";
}

TEST(SubtaskStory, TheRowMenuOpensTheSameSheetAndDiscardingStoresNothing) {
    SubtaskStory story;
    ListHarness h(story.state, 1, 1, [&](TaskListEnvironment &env) {
        env.subtaskForm = SubtaskFormServices{&story.addTask, &story.user, &story.parts.settings};
    });
    const QRect row = h.view->rowRectOf(QStringLiteral("T1"));
    // A right click opens the row's menu, so this path needs no hovering first.
    h.click(QPoint(row.left() + 40, row.center().y()), Qt::NoModifier, Qt::RightButton);
    kit::DesktopDropdownItem *entry = nullptr;
    // The menu's items are searched again on each poll, because they may not exist yet right after
    // the click.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *item : h.window.findChildren<kit::DesktopDropdownItem *>())
            if (item->label() == QStringLiteral("Add subtask")) entry = item;
        return entry != nullptr;
    }));
    QTest::mouseClick(entry, Qt::LeftButton);
    quick_add::AddTaskBottomSheet *sheet = openSheet(h);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentLine()->text(), QStringLiteral("Prepare the report"));
    EXPECT_TRUE(h.view->isRowBusy(QStringLiteral("T1"))) << "the row stays busy while its sheet is open";
    quick_add::DesktopQuickAddTask *form = sheet->form();
    ASSERT_TRUE(waitUntil([&] { return form->nameField()->hasFocus(); }));
    // A name is typed so that closing has something to throw away; with an empty field, nothing
    // could have been stored in any case.
    QTest::keyClicks(form->nameField(), QStringLiteral("Not this one"));
    // The sheet's close button leaves without storing.
    auto *close = sheet->findChild<QToolButton *>(QStringLiteral("mac-quick-add-close"));
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(sheetGone(h));
    ASSERT_TRUE(waitUntil([&] { return !h.view->isRowBusy(QStringLiteral("T1")); }));
    // Checks that something did not happen are only worth making once the work is over, so they
    // come after the sheet has gone and the row is free again.
    EXPECT_TRUE(story.storedChildren().isEmpty());
    EXPECT_TRUE(h.holder.of<AddExistingTaskEvent>().isEmpty());
}

// The row menu's "Assign" offers the app's colleagues, as the task window's performer does.
TEST(SubtaskStory, TheRowMenusAssignOffersTheAppsColleagues) {
    SubtaskStory story;
    // The locator is shared by the whole process, so it is emptied both before and after use. As a
    // local declared between the story and the harness, this object is destroyed after the list
    // and before the story.
    struct AppServices {
        AppServices() {
            locator().resetForTests();
            pickers::TaskPropertySources sources;
            // The lambda is a coroutine and captures nothing, so its body doesn't depend on the
            // lambda object staying alive. It answers with one colleague.
            sources.members = []() -> QCoro::Task<QList<Persons>> {
                Persons ann;
                ann.name = QStringLiteral("Ann");
                ann.email = QStringLiteral("ann@x.ru");
                co_return QList<Persons>{ann};
            };
            locator().registerSingleton<pickers::TaskPropertySources>(
                    std::make_shared<pickers::TaskPropertySources>(sources));
        }
        ~AppServices() { locator().resetForTests(); }
    } app;
    ListHarness h(story.state);
    const QRect row = h.view->rowRectOf(QStringLiteral("T1"));
    h.click(QPoint(row.left() + 40, row.center().y()), Qt::NoModifier, Qt::RightButton);
    kit::DesktopDropdownItem *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *item : h.window.findChildren<kit::DesktopDropdownItem *>())
            if (item->label() == QStringLiteral("Assign")) entry = item;
        return entry != nullptr;
    }));
    QTest::mouseClick(entry, Qt::LeftButton);
    // Only a visible picker counts, since one may exist in the window without being shown.
    EXPECT_TRUE(waitUntil([&] {
        for (auto *picker : h.window.findChildren<pickers::AssignPickerView *>())
            if (picker->isVisible()) return true;
        return false;
    })) << "the colleagues' picker opens";
}

TEST(SubtaskStory, InTheAppTheRowsFormStoresThroughTheAppsAddTaskHolder) {
    SubtaskStory story;
    struct AppServices {
        // Registers the story's own objects as the app's services. Their shared pointers have
        // deleters that do nothing, because the story owns the objects and would otherwise see
        // them deleted twice.
        explicit AppServices(SubtaskStory &s) {
            locator().resetForTests();
            locator().registerSingleton<AddTaskBloc>(std::shared_ptr<AddTaskBloc>(&s.addTask, [](AddTaskBloc *) {}));
            locator().registerSingleton<UserStorage>(std::shared_ptr<UserStorage>(&s.user, [](UserStorage *) {}));
            locator().registerSingleton<SettingsService>(
                    std::shared_ptr<SettingsService>(&s.parts.settings, [](SettingsService *) {}));
        }
        // Runs before the story is destroyed, so the locator never keeps pointers to dead objects.
        ~AppServices() { locator().resetForTests(); }
    } app(story);
    ListHarness h(story.state); // no form of its own: the list takes the app's
    const QRect row = h.view->rowRectOf(QStringLiteral("T1"));
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 41, row.center().y()));
    QTest::mouseMove(h.view->viewport(), QPoint(row.left() + 40, row.center().y()));
    QAbstractButton *add = nullptr;
    for (QAbstractButton *b : h.view->rowToolbar()->buttons())
        if (b->toolTip() == QStringLiteral("Add subtask")) add = b;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    quick_add::AddTaskBottomSheet *sheet = openSheet(h);
    ASSERT_NE(sheet, nullptr);
    QPlainTextEdit *name = sheet->form()->nameField();
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, QStringLiteral("Check the totals"));
    QTest::keyClick(name, Qt::Key_Return);
    // This waits on the database itself: a row there shows that the form found its bloc, user and
    // settings through the locator.
    ASSERT_TRUE(waitUntil([&] { return !story.storedChildren().isEmpty(); }));
    EXPECT_EQ(story.storedChildren(), QStringList{QStringLiteral("Check the totals|P1|01.01.1900 00:00:00")});
    ASSERT_TRUE(waitUntil([&] { return !h.holder.of<AddExistingTaskEvent>().isEmpty(); }));
}

// A root task made while a list is shown appears in that list: a list of one kind of task, and
// the Today page's list of its day, put it at the top; Today, dates and the other sections as
// list pages read themselves again (their selection is the query's), without going back to the
// loading view.
TEST(SubtaskStory, ARootTaskMadeWhileAListIsShownComesIntoThatList) {
    // One kind of list and the reaction expected from it: prepended means the task is put in
    // directly, otherwise the list is loaded again. The rootList flag is passed on to the list's
    // environment.
    struct Case {
        TaskType type;
        bool prepended;
        bool rootList = false;
    };
    // The flag changes the outcome for today and date, which reload as ordinary pages but prepend
    // as root lists. A month reloads even as a root list.
    for (const Case c :
         {Case{TaskType::today, false}, Case{TaskType::date, false}, Case{TaskType::overdue, false},
          Case{TaskType::unassembled, true}, Case{TaskType::project, true}, Case{TaskType::date, true, true},
          Case{TaskType::today, true, true}, Case{TaskType::month, false, true}}) {
        // A new story and harness per case keep the event counts at zero, so the checks for
        // exactly one event hold for each case.
        SubtaskStory story;
        // Only the argument differs from the story's state; T1 remains the one task shown.
        auto shown = story.state->copyWith({.argument = std::make_shared<const TaskArgument>(c.type)});
        ListHarness h(shown, 1, 1, [&](TaskListEnvironment &env) {
            env.subtaskForm = SubtaskFormServices{&story.addTask, &story.user, &story.parts.settings};
            env.rootList = c.rootList;
        });
        const TaskElement task =
                buildNewTask(kListMe, QString(), QString(), std::nullopt, QStringLiteral("Buy milk"), std::nullopt,
                             std::nullopt, NewTaskOptions{}, toWallClock(Clock::instance().now()));
        auto reply = std::make_shared<StoreReply>();
        // The task goes straight to the bloc, without any sheet, so the list has to notice a task
        // that it did not ask for itself.
        story.addTask.add(CreateTaskEvent{reply, task, QString(), {}});
        // Waiting for either event lets a wrong reaction fail in the checks below, with the case
        // named, instead of running into the time limit.
        ASSERT_TRUE(waitUntil([&] {
            return !h.holder.of<PrependTaskEvent>().isEmpty() || !h.holder.of<LoadTaskListByParameterEvent>().isEmpty();
        })) << taskTypeName(c.type).toStdString();
        if (c.prepended) {
            ASSERT_EQ(h.holder.of<PrependTaskEvent>().size(), 1);
            EXPECT_EQ(h.holder.of<PrependTaskEvent>().first().task.name, QStringLiteral("Buy milk"));
        } else {
            ASSERT_EQ(h.holder.of<LoadTaskListByParameterEvent>().size(), 1) << taskTypeName(c.type).toStdString();
            const auto reload = h.holder.of<LoadTaskListByParameterEvent>().first();
            // The pointers are compared, so the reload must carry the very argument object the
            // list already has, not an equal copy.
            EXPECT_EQ(reload.argument.get(), h.view->argument().get());
            EXPECT_FALSE(reload.shouldReset);
            EXPECT_FALSE(reload.navigateToToday);
        }
        // A root task has no parent, so no row should be asked to open.
        EXPECT_TRUE(h.holder.of<UnwrapTaskEvent>().isEmpty());
    }
}

// A root task made while a long list is shown: with new tasks at the beginning the list brings
// it to its top edge, otherwise it scrolls to its end. Here the task lands in the middle of the
// list, in view, so that neither case is a plain "make it visible".
TEST(SubtaskStory, ARootTaskMadeHereIsScrolledToAsTheAddAtTheBeginningSettingSays) {
    // 1 stands for adding at the beginning and 0 for adding at the end; each value gets its own
    // story and list.
    for (const qint64 atBegin : {1, 0}) {
        SubtaskStory story;
        std::vector<T> rows;
        static const char *uids[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9",
                                     "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9",
                                     "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9"};
        for (int i = 0; i < 30; ++i) rows.push_back(T{.uid = uids[i], .order = double(i)});
        // An unassembled list takes new root tasks by prepending, as the table in the previous
        // test has it, which is why PrependTaskEvent is awaited below.
        auto shown = makeState(rows, {}, {}, TaskType::unassembled);
        ListHarness h(shown, 1, 1, [&](TaskListEnvironment &env) {
            env.subtaskForm = SubtaskFormServices{&story.addTask, &story.user, &story.parts.settings};
            // The value is captured by copy, as the list keeps this function and asks for the
            // setting later.
            env.addTaskToBegin = [atBegin] { return atBegin; };
        });
        QScrollBar *bar = h.view->verticalScrollBar();
        // Without room to scroll, the maximum would be 0 and the check for the end of the list
        // would pass without any movement.
        ASSERT_GT(bar->maximum(), 0) << "the list is longer than the view";
        ASSERT_EQ(bar->value(), 0);

        const TaskElement task =
                buildNewTask(kListMe, QString(), QString(), std::nullopt, QStringLiteral("Buy milk"), std::nullopt,
                             std::nullopt, NewTaskOptions{}, toWallClock(Clock::instance().now()));
        story.addTask.add(CreateTaskEvent{std::make_shared<StoreReply>(), task, QString(), {}});
        ASSERT_TRUE(waitUntil([&] { return !h.holder.of<PrependTaskEvent>().isEmpty(); }));
        // The holder takes the task in (here in the fourth row).
        const TaskRef node = TaskNode::fromElement(h.holder.of<PrependTaskEvent>().first().task);
        // Index 3 places the task after A0, A1 and A2. The test changes the state itself, since
        // the holder has only recorded the event so far.
        QList<TaskRef> mine = shown->mySortedList;
        mine.insert(3, node);
        TaskMap map = shown->flatMap;
        map.insert(node->uid(), node);
        // The map, the sorted list and the count change together; the count comes from the map, so
        // it includes the new task.
        h.holder.setState(shown->copyWith({.flatMap = map, .mySortedList = mine, .tasksCount = int(map.size())}));
        // The bar is read only after several rounds of event handling, so that work the list has
        // queued in answer to the new state can run first.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();

        if (atBegin == 1) {
            EXPECT_GT(bar->value(), 0) << "the list moved though the task was in view";
            // The row's rectangle is in viewport coordinates, so a top of 0 is the upper edge; up
            // to one row spacing is allowed above the task.
            const int top = h.view->rowRectOf(node->uid()).top();
            EXPECT_TRUE(top >= 0 && top <= DesktopTaskListView::kRowSpacing) << top << ": the task is at the top edge";
        } else {
            // The bar goes to its maximum even though the task sits in the fourth row: the setting
            // decides the target, not the task's place.
            EXPECT_EQ(bar->value(), bar->maximum()) << "the list is at its end";
        }
    }
}

} // namespace
} // namespace vel::test
