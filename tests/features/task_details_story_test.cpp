// A user's story against the loopback server, told through the window's own controls: a task
// of today opens from the Today page in its window; the user renames it, picks a date, a weekly
// repeat, a reminder and a tag in their pickers, adds a checklist point and attaches a file (one
// too large is refused with a notice);
// after a sync the server (what another device reads) holds every change, and a notification
// tap for another task opens it.
//
// Every step waits for the state it needs (the picker shown, the value stored, the holder and
// the sync quiet), never for a length of time: the properties column is rebuilt after each
// state of its holder, so a widget is looked up only once nothing more is on its way.

#include "desktop_ui/card_details/card_file_picker.h"
#include "data/sync/sync_service_fixture.h"
#include "domain/bloc/add_task/add_task_fixture.h"
#include "features/walker/ui_walker.h"
#include "core/helpers/clipboard_text.h"
#include "screens/widgets/overlays/glass_menu.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tags_service/tags_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "domain/bloc/add_task/task_attachment_rows.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "domain/bloc/upload/upload_bloc.h"
#include "domain/services/checklist/checklist_codec.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "screens/discussion/task_discussion.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "support/type_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include "support/db_settle.h"

namespace vel::test {
namespace task_details_story_test {
namespace {

class QuietReminders final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoAwards final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};
// The system's open-file dialog, answering with the prepared file.
class ChosenFile final : public FileDialogs {
public:
    QString path;
    int asked = 0;
    QCoro::Task<QStringList> openFiles(OpenFileRequest) override {
        ++asked;
        co_return QStringList{path};
    }
};

template <class T>
std::shared_ptr<T> lent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

class TaskDetailsStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        auto &l = locator();
        l.resetForTests();
        auto user = lent<UserStorage>(identity);
        TasksServiceHooks hooks;
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        rows = std::make_shared<DatabaseTaskAttachmentRows>(db);
        l.registerSingleton<AchievmentService>(lent<AchievmentService>(awards));
        l.registerSingleton<SyncService>(lent<SyncService>(*service));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<TaskPropertiesService>(properties);
        l.registerSingleton<TaskNotificationPlanner>(lent<TaskNotificationPlanner>(reminders));
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(lent<SettingsService>(*settings));
        l.registerSingleton<PreferencesStore>(prefs);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        auto helper =
                std::make_shared<EmployeesHelper>(db, user, [this] { return int(settings->getCanShow().value_or(1)); });
        auto employees = std::make_shared<EmployeesServiceImpl>(helper);
        l.registerSingleton<EmployeesService>(employees);
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, employees, user)));
        auto tags = std::make_shared<TagsServiceImpl>(db, std::make_shared<TagsHelper>(db, user));
        l.registerSingleton<TagsService>(tags);
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        upload = std::make_shared<UploadBloc>(
                UploadBlocServices{*service, *properties, *rows, identity, env.path(QStringLiteral("files"))});
        l.registerSingleton<UploadBloc>(upload);
        auto history = std::make_shared<ChatHistoryServiceImpl>(db);
        l.registerSingleton<ChatHistoryService>(history);
        l.registerSingleton<TaskDiscussionPreviewService>(
                std::make_shared<TaskDiscussionPreviewServiceImpl>(db, *history));
        auto sources = std::make_shared<pickers::TaskPropertySources>();
        sources->tags = [tags]() -> QCoro::Task<QList<TagElement>> {
            auto read = tags->getTags();
            co_return co_await std::move(read);
        };
        l.registerSingleton<pickers::TaskPropertySources>(sources);
        dialogs = std::make_shared<ChosenFile>();
        FileDialogs::setCurrent(dialogs);
    }
    void TearDown() override {
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>()) w->closeWindow();
        pump(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return TaskPropertiesBloc::instances() == 0; }, 10000);
        delete home;
        window.reset();
        for (int i = 0; i < 20; ++i) pump();
        if (upload) vel::test::closeAndIdle(*upload);
        FileDialogs::setCurrent(nullptr);
        locator().resetForTests();
        SyncStoryTest::TearDown();
    }

    task_details::TaskDetailsWindow *shown(const QString &uid) {
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>())
            if (kit::Route::of(w) && kit::Route::of(w)->isActive() && w->holder().task() &&
                w->holder().task()->uid == uid)
                return w;
        return nullptr;
    }
    std::string field(const QString &uid, const char *name) {
        const auto r = server.record(kLogin, "tasks", uid.toStdString());
        return r && r->contains(name) ? (*r)[name].get<std::string>() : std::string();
    }
    QString column(const QString &uid, const char *name) {
        return db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QString::fromLatin1(name)), {uid})
                .textOr();
    }
    template <class W = QWidget>
    W *named(const char *name) {
        for (auto *w : window->findChildren<W *>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Nothing more is on its way to the window: the holder has no handler running, no sync runs
    // and no checklist sync is due, and that stays so while the main loop turns.
    void quiet(task_details::TaskDetailsWindow *w) {
        for (int calm = 0; calm < 3;) {
            ASSERT_TRUE(waitUntil(
                    [&] { return !w->holder().busy() && !service->isSyncing() && !w->holder().checklistSyncDue(); },
                    20000));
            pump(10);
            calm = !w->holder().busy() && !service->isSyncing() && !w->holder().checklistSyncDue() ? calm + 1 : 0;
        }
    }
    // A click where the user would click: on the widget's left part, through the window.
    void press(QWidget *target) {
        ASSERT_NE(target, nullptr);
        window->click(target->mapTo(window.get(), QPoint(std::min(40, target->width() / 2), target->height() / 2)));
    }
    void clickButton(const char *name) {
        QWidget *b = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (b = named<QAbstractButton>(name)) != nullptr && b->isEnabled(); })) << name;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }
    // Opens the picker of a property from its field (a set value) or its offer, and waits for it.
    void openPicker(task_details::TaskDetailsWindow *w, TaskCreationProperty p, const char *picker) {
        quiet(w);
        task_details::TaskPropertiesColumn *c = w->propertiesColumn();
        QWidget *target = c->field(p) ? c->field(p) : c->offer(p);
        press(target);
        ASSERT_TRUE(waitUntil([&] { return named(picker) != nullptr; })) << picker;
    }
    void pickerClosed(const char *picker) {
        ASSERT_TRUE(waitUntil([&] { return named(picker) == nullptr; })) << picker;
    }

    ScopedLanguage en{QStringLiteral("en")};
    NoAwards awards;
    QuietReminders reminders;
    std::shared_ptr<TasksServiceImpl> tasks;
    std::shared_ptr<TaskPropertiesServiceImpl> properties;
    std::shared_ptr<DatabaseTaskAttachmentRows> rows;
    std::shared_ptr<UploadBloc> upload;
    std::shared_ptr<ChosenFile> dialogs;
    std::unique_ptr<KitWindow> window = std::make_unique<KitWindow>();
    QWidget *home = nullptr;
};

TEST_F(TaskDetailsStory, EveryChangeMadeInTheWindowReachesTheOtherDeviceAndANotificationOpensAnotherTask) {
    const QString uid = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-000000000001");
    const QString other = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-000000000002");
    const QString tag = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-0000000000A1");
    const QDate today = QDate::currentDate();
    const QString wireToday = today.toString(QStringLiteral("dd.MM.yyyy"));
    server.edit(kLogin, "tags", serverRecord<TagResponse>(tag, {{"Name", "Errands"}, {"EmailCreator", kLogin}}));
    for (const auto &[u, name] : {std::pair{uid, "Buy milk"}, std::pair{other, "Call Ann"}})
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(u,
                                               {{"Name", name},
                                                {"EmailCreator", kLogin},
                                                {"EmailPerformer", kLogin},
                                                {"EmailCustomer", kLogin},
                                                {"TermBegin", (wireToday + " 00:00:00").toStdString()},
                                                {"TermEnd", (wireToday + " 23:59:59").toStdString()},
                                                {"CheckList", ""},
                                                {"Categories", ""},
                                                {"NotifyDetails", ""}}));
    ASSERT_EQ(runSync(), std::nullopt);

    // Given my task of today, opened from its row on the Today page,
    home = new QWidget(window->page);
    home->setGeometry(0, 0, 1280, 720);
    home->show();
    auto todayTab = tasks_pages::makeTodayRoot(home, {});
    ASSERT_TRUE(todayTab.body);
    todayTab.body->setParent(home);
    // The side panel (the calendar strip, whose day drops hold a calendar holder) belongs to the
    // shell in the program; here it goes with the page, so nothing of this world outlives it.
    if (todayTab.panel) {
        todayTab.panel->setParent(home);
        todayTab.panel->hide();
    }
    todayTab.body->setGeometry(0, 0, 1280, 720);
    todayTab.body->show();
    auto *list = todayTab.body->findChild<TaskListScreen *>();
    ASSERT_NE(list, nullptr);
    DesktopTaskListView *rowsView = list->listView();
    ASSERT_TRUE(waitUntil([&] { return !rowsView->rowRectOf(uid).isEmpty(); })) << "Buy milk is listed for today";
    const QRect row = rowsView->rowRectOf(uid);
    QTest::mouseClick(rowsView->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.center().x(), row.top() + 20));
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shown(uid)) != nullptr; }));

    // when I rename it (blanks at the end are dropped when the focus leaves),
    quiet(w);
    QPlainTextEdit *name = w->nameField()->editor();
    press(w->nameField()->preview());
    name->moveCursor(QTextCursor::End);
    typeText(name, QStringLiteral(" and bread  "));
    w->closeButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return column(uid, "name") == QStringLiteral("Buy milk and bread"); }));

    // pick the 21st of next month in the date picker,
    const QDate day = QDate(today.year(), today.month(), 1).addMonths(1).addDays(20);
    openPicker(w, TaskCreationProperty::date, "TermPicker");
    auto *calendar = named<pickers::MonthCalendar>("MonthCalendar");
    ASSERT_NE(calendar, nullptr);
    calendar->setMonth(QDate(day.year(), day.month(), 1));
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::NoModifier, calendar->dayRect(day).center());
    clickButton("SaveButton");
    pickerClosed("TermPicker");
    const QString wireDay = day.toString(QStringLiteral("dd.MM.yyyy"));
    ASSERT_TRUE(waitUntil([&] { return column(uid, "termBegin").startsWith(wireDay); }))
            << column(uid, "termBegin").toStdString();

    // a weekly repeat from the kind list of the repeat panel,
    openPicker(w, TaskCreationProperty::repeat, "RepeatPanel");
    press(named<QComboBox>("KindDropdown"));
    ASSERT_TRUE(waitUntil([&] { return named("DropdownOption2") != nullptr; }));
    press(named("DropdownOption2"));
    ASSERT_TRUE(waitUntil([&] {
        auto *kind = named<QComboBox>("KindDropdown");
        return kind && kind->currentIndex() == 2;
    }));
    clickButton("SaveButton");
    pickerClosed("RepeatPanel");
    ASSERT_TRUE(waitUntil([&] { return column(uid, "seriesType") == QStringLiteral("2"); }));

    // a reminder (ten minutes ahead, as the picker offers),
    openPicker(w, TaskCreationProperty::reminders, "ReminderPicker");
    ASSERT_TRUE(waitUntil([&] { return named("ReminderTimePicker") != nullptr; }));
    clickButton("SaveButton");
    ASSERT_TRUE(waitUntil([&] { return named("AddReminderButton") != nullptr; }));
    clickButton("SaveButton");
    pickerClosed("ReminderPicker");
    ASSERT_TRUE(waitUntil([&] { return !column(uid, "notifyDetails").isEmpty(); }));

    // the tag Errands from the tag picker,
    openPicker(w, TaskCreationProperty::tags, "TagPicker");
    QTreeWidget *tree = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tree = named<QTreeWidget>("PickerList");
        return tree && !tree->findItems(QStringLiteral("Errands"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }));
    const auto found = tree->findItems(QStringLiteral("Errands"), Qt::MatchExactly | Qt::MatchRecursive);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(found.first()).center());
    clickButton("SaveButton");
    pickerClosed("TagPicker");
    ASSERT_TRUE(waitUntil([&] { return column(uid, "tagUidsStr").toUpper().contains(tag); }))
            << column(uid, "tagUidsStr").toStdString();

    // a checklist point typed in the checklist's first row,
    quiet(w);
    press(named("add-checklist-action-button"));
    QPlainTextEdit *point = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        point = named<QPlainTextEdit>("checklist-input");
        return point && point->hasFocus();
    }));
    typeText(point, QStringLiteral("Oat milk"));
    w->closeButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return column(uid, "checkList").contains(QStringLiteral("Oat milk")); }))
            << column(uid, "checkList").toStdString();

    // and a file attached from the comment entry at the foot of the window,
    QTemporaryDir picked;
    dialogs->path = picked.filePath(QStringLiteral("receipt.txt"));
    {
        QFile f(dialogs->path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("milk 1.20\nbread 2.10\n");
    }
    quiet(w);
    auto *entry = named("ChatInputEntry");
    ASSERT_NE(entry, nullptr);
    auto *attach = entry->findChild<QAbstractButton *>(QStringLiteral("ChatAttach"));
    ASSERT_TRUE(attach && attach->isVisible());
    QTest::mouseClick(attach, Qt::LeftButton, Qt::NoModifier, attach->rect().center());
    // The comment's source picker comes first; the system's dialog opens once it has gone.
    card_details::CardFilePickerDialog *sources = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sources = window->findChild<card_details::CardFilePickerDialog *>()); }));
    ASSERT_EQ(sources->rows().size(), 3);
    EXPECT_EQ(sources->rows()[2]->accessibleName(), QStringLiteral("Document"));
    EXPECT_EQ(dialogs->asked, 0);
    QTest::mouseClick(sources->rows()[2], Qt::LeftButton, Qt::NoModifier, sources->rows()[2]->rect().center());
    ASSERT_TRUE(waitUntil([&] { return dialogs->asked == 1; }));
    EXPECT_FALSE(window->findChild<card_details::CardFilePickerDialog *>()) << "gone before the dialog";
    QString fileUid;
    ASSERT_TRUE(waitUntil([&] {
        fileUid = db.database()
                          .scalar(QStringLiteral("SELECT fileUid FROM Task_files WHERE taskUid = ?"), {uid})
                          .textOr();
        return !fileUid.isEmpty();
    }));
    // A file over the limit is refused with the size notice, as on a card, and stored nowhere.
    const QString huge = picked.filePath(QStringLiteral("huge.bin"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(52'428'801));
    }
    ASSERT_TRUE(w->discussion());
    auto refused = w->discussion()->input().attachFiles({huge});
    ASSERT_TRUE(waitUntil([&] { return named("AttachmentSizeNotice") != nullptr; })) << "the size notice";
    clickButton("AttachmentSizeOk");
    vel::test::waitFor(std::move(refused));
    // Two refused batches: their notices come one after the other, never stacked.
    const auto notices = [&] {
        int n = 0;
        for (QWidget *c : window->findChildren<QWidget *>(QStringLiteral("AttachmentSizeNotice")))
            n += c->isVisible() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return notices() == 0; }));
    auto first = w->discussion()->input().attachFiles({huge});
    auto second = w->discussion()->input().attachFiles({huge});
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return notices() == 1; }));
    pump(10);
    EXPECT_EQ(notices(), 1) << "the second waits for the first";
    QPointer<QWidget> firstNotice(named("AttachmentSizeNotice"));
    clickButton("AttachmentSizeOk");
    ASSERT_TRUE(waitUntil([&] {
        QWidget *n = named("AttachmentSizeNotice");
        return n && n != firstNotice.data() && notices() == 1;
    })) << "then the second shows";
    clickButton("AttachmentSizeOk");
    ASSERT_TRUE(waitUntil([&] { return notices() == 0; }));
    EXPECT_EQ(db.database()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM Task_files WHERE fileName = 'huge.bin'"))
                      .intOr(-1),
              0);

    // Then after a sync the other device reads every change from the server.
    quiet(w);
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(field(uid, "Name"), "Buy milk and bread");
    EXPECT_EQ(field(uid, "TermBegin").substr(0, 10), wireDay.toStdString());
    EXPECT_EQ(field(uid, "SeriesType"), "2");
    EXPECT_FALSE(field(uid, "NotifyDetails").empty());
    EXPECT_NE(QString::fromStdString(field(uid, "Categories")).toUpper().indexOf(tag), -1) << field(uid, "Categories");
    const auto points = ChecklistCodec::decode(QString::fromStdString(field(uid, "CheckList")), QString());
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].text, QStringLiteral("Oat milk"));
    EXPECT_EQ(server.attachment(kLogin, fileUid.toStdString()), std::optional<std::string>("milk 1.20\nbread 2.10\n"));

    // And a tap on a notification about the other task opens it beside this one; a second tap
    // while it is open opens nothing more.
    auto tap = task_details::openTaskByNotification(window->page, other.toLower());
    ASSERT_TRUE(waitUntil([&] { return shown(other) != nullptr; }));
    vel::test::waitFor(task_details::openTaskByNotification(window->page, other));
    pump(20);
    int open2 = 0;
    for (auto *x : window->findChildren<task_details::TaskDetailsWindow *>())
        if (kit::Route::of(x) && kit::Route::of(x)->isActive()) ++open2;
    EXPECT_EQ(open2, 2);
}

} // namespace
} // namespace task_details_story_test
} // namespace vel::test

// ---- the walker over the window ----------------------------------------------------------------
// The walker over the task details window in a plain host window, on a real database file: the
// header (close, focus, menu), the checklist, the status and every field and offer of the
// properties column with the pickers and menus they open, for an own task with values and for a
// task given to the user. Each control is clicked on a freshly opened window.

namespace vel::test::walker {
namespace task_window_walk_test {

template <class T>
std::shared_ptr<T> borrowedHere(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

class TaskWindowWalk : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<AchievmentService>(borrowedHere<AchievmentService>(achievements));
        l.registerSingleton<SyncService>(borrowedHere<SyncService>(sync));
        l.registerSingleton<TasksService>(borrowedHere<TasksService>(*tasks));
        l.registerSingleton<TaskPropertiesService>(borrowedHere<TaskPropertiesService>(*properties));
        l.registerSingleton<TaskNotificationPlanner>(borrowedHere<TaskNotificationPlanner>(planner));
        l.registerSingleton<UserStorage>(borrowedHere<UserStorage>(user));
        l.registerSingleton<SettingsService>(borrowedHere<SettingsService>(parts.settings));
        l.registerSingleton<AddTaskBloc>(borrowedHere<AddTaskBloc>(*bloc));
        auto sources = std::make_shared<pickers::TaskPropertySources>();
        sources->members = []() -> QCoro::Task<QList<Persons>> {
            co_return QList<Persons>{Persons{QStringLiteral("JAN"), QStringLiteral("Jan"), kJan, {}, {}, {}, false, 0}};
        };
        sources->tags = []() -> QCoro::Task<QList<TagElement>> {
            TagElement t;
            t.uid = QStringLiteral("G1");
            t.name = QStringLiteral("work");
            co_return QList<TagElement>{t};
        };
        sources->markers = []() -> QCoro::Task<QList<MarkerElement>> {
            MarkerElement m;
            m.uid = QStringLiteral("RED");
            m.name = QStringLiteral("Urgent");
            m.backgroundColor = QStringLiteral("#E53935");
            co_return QList<MarkerElement>{m};
        };
        sources->projects = []() -> QCoro::Task<QMap<int, QList<ProjectElement>>> {
            ProjectElement p{.uid = QStringLiteral("P1"), .name = QStringLiteral("Company"), .emailCreator = kMe};
            co_return QMap<int, QList<ProjectElement>>{{1, {p}}};
        };
        l.registerSingleton<pickers::TaskPropertySources>(sources);
        ClipboardText::setWriter([this](const QString &t) { clipboard = t; });
    }
    void TearDown() override {
        closeHost();
        sync.holdRuns = false;
        sync.release();
        waitUntil([] { return TaskPropertiesBloc::instances() == 0; });
        ClipboardText::setWriter(nullptr);
        locator().resetForTests();
        AddTaskFixture::TearDown();
    }
    // A fresh file row and a fresh window showing it.
    QWidget *openOn(const char *uid) {
        closeHost();
        file.exec(QStringLiteral("DELETE FROM Tasks"));
        file.insert({TaskRow{.uid = "MINE",
                             .name = "Mine",
                             .comment = "note",
                             .begin = "05.03.2024 09:00:00",
                             .end = "05.03.2024 10:00:00",
                             .tags = "G1"},
                     TaskRow{.uid = "GIVEN", .name = "Given", .customer = kBoss}});
        file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0, checkList = '0\r\nPaper\r\n\r\n' WHERE uid = "
                                 "'MINE'"));
        host = std::make_unique<KitWindow>();
        auto task = vel::test::waitFor(properties->getTask(QString::fromLatin1(uid), kMe));
        task_details::showTaskDetails(host->page, task);
        waitUntil([&] { return host->findChild<task_details::TaskDetailsWindow *>() != nullptr; });
        for (int i = 0; i < 20; ++i) pump();
        return host.get();
    }
    void closeHost() {
        if (!host) return;
        kit::GlassMenuOverlayRegistry::hideAll();
        for (auto *w : host->findChildren<task_details::TaskDetailsWindow *>()) w->closeWindow();
        for (int i = 0; i < 10; ++i) pump();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 10; ++i) pump();
    }
    std::vector<Probe> probes() {
        return {{QStringLiteral("database"),
                 [this] {
                     return file.db.database()
                                    .scalar(QStringLiteral(
                                            "SELECT group_concat(uid || '|' || ifnull(name, '') || '|' || ifnull(status, '') || "
                                            "'|' || ifnull(isFocused, '') || '|' || ifnull(termBegin, '') || '|' || "
                                            "ifnull(termEnd, '') || '|' || ifnull(seriesType, '') || '|' || "
                                            "ifnull(notifyDetails, '') || '|' || ifnull(tagUidsStr, '') || '|' || "
                                            "ifnull(projectUid, '') || '|' || ifnull(markerUid, '') || '|' || "
                                            "ifnull(userMarkerUid, '') || '|' || ifnull(performerEmail, '') || '|' || "
                                            "ifnull(checkList, '') || '|' || ifnull(emails, ''), ',') FROM Tasks"))
                                    .textOr() +
                             QString::number(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks")));
                 }},
                {QStringLiteral("clipboard"), [this] { return clipboard; }}};
    }

    ScopedLanguage en{QStringLiteral("en")};
    std::unique_ptr<KitWindow> host;
    QString clipboard;
};

TEST_F(TaskWindowWalk, EveryControlOfTheTaskWindowHasAnEffect) {
    // The date picker opens on its date tab: choosing the tab already shown changes nothing.
    const std::vector<Exemption> exemptions{{QStringLiteral("*"), QStringLiteral("TermPicker[0]/QPushButton:DateTab"),
                                             QStringLiteral("the tab already shown")}};
    Walker w(exemptions, probes());
    for (const char *uid : {"MINE", "GIVEN"}) {
        Screen s;
        s.name = QStringLiteral("task window ") + QString::fromLatin1(uid);
        s.open = [this, uid] { return openOn(uid); };
        s.close = [this] { closeHost(); };
        const auto findings = w.walk(s);
        EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    }
    const QString clicked = w.clicked().join(QLatin1Char('\n'));
    for (const char *control : {"task-properties-close", "TermPicker", "RepeatPanel", "ReminderPicker", "TagPicker"})
        EXPECT_TRUE(clicked.contains(QString::fromLatin1(control))) << control << " was not walked\n"
                                                                    << clicked.toStdString();
}

} // namespace task_window_walk_test
} // namespace vel::test::walker
