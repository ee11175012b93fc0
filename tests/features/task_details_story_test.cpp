// A user's story against the loopback server: a task opens in its window, is renamed, gets a
// date, a weekly repeat, a reminder, a tag and a checklist point; after a sync the server (what
// another device reads) holds every change, and a notification tap for another task opens it.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "support/type_text.h"

#include <QPlainTextEdit>

namespace vel::test {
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

template <class T>
std::shared_ptr<T> lent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

class TaskDetailsStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        tasks = std::make_unique<TasksServiceImpl>(db, *settings);
        properties = std::make_unique<TaskPropertiesServiceImpl>(db);
        auto &l = locator();
        l.resetForTests();
        l.registerSingleton<AchievmentService>(lent<AchievmentService>(awards));
        l.registerSingleton<SyncService>(lent<SyncService>(*service));
        l.registerSingleton<TasksService>(lent<TasksService>(*tasks));
        l.registerSingleton<TaskPropertiesService>(lent<TaskPropertiesService>(*properties));
        l.registerSingleton<TaskNotificationPlanner>(lent<TaskNotificationPlanner>(reminders));
        l.registerSingleton<UserStorage>(lent<UserStorage>(identity));
        l.registerSingleton<SettingsService>(lent<SettingsService>(*settings));
    }
    void TearDown() override {
        for (auto *w : window->findChildren<task_details::TaskDetailsWindow *>()) w->closeWindow();
        pump(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return TaskPropertiesBloc::instances() == 0; }, 10000);
        window.reset();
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

    ScopedLanguage en{QStringLiteral("en")};
    NoAwards awards;
    QuietReminders reminders;
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<TaskPropertiesServiceImpl> properties;
    std::unique_ptr<KitWindow> window = std::make_unique<KitWindow>();
};

TEST_F(TaskDetailsStory, EveryChangeMadeInTheWindowReachesTheOtherDeviceAndANotificationOpensAnotherTask) {
    const QString uid = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-000000000001");
    const QString other = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-000000000002");
    const QString tag = QStringLiteral("0B8C7D1E-4242-4A2B-9C3D-0000000000A1");
    server.edit(kLogin, "tags", serverRecord<TagResponse>(tag, {{"Name", "Errands"}, {"EmailCreator", kLogin}}));
    for (const auto &[u, name] : {std::pair{uid, "Buy milk"}, std::pair{other, "Call Ann"}})
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(u,
                                               {{"Name", name},
                                                {"EmailCreator", kLogin},
                                                {"EmailPerformer", kLogin},
                                                {"EmailCustomer", kLogin},
                                                {"TermBegin", "01.01.1900 00:00:00"},
                                                {"TermEnd", "01.01.9000 23:59:59"},
                                                {"CheckList", ""},
                                                {"Categories", ""},
                                                {"NotifyDetails", ""}}));
    ASSERT_EQ(runSync(), std::nullopt);

    // Given my task, open in its window.
    auto open = task_details::openTaskByUid(window->page, uid);
    task_details::TaskDetailsWindow *w = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (w = shown(uid)) != nullptr; }));
    TaskPropertiesBloc &holder = w->holder();

    // When I rename it (blanks at the end are dropped when the focus leaves),
    QPlainTextEdit *name = w->nameField()->editor();
    name->setFocus();
    name->moveCursor(QTextCursor::End);
    typeText(name, QStringLiteral(" and bread  "));
    w->closeButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return holder.task()->name == QStringLiteral("Buy milk and bread"); }));

    // set a date, a weekly repeat on Mondays and a reminder the evening before,
    const QDateTime begin(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC), end(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC);
    holder.add(UpdateTaskPropertiesDateEvent{*holder.task(), begin, end});
    ASSERT_TRUE(waitUntil([&] { return holder.task()->termBegin == begin; }));
    RepeatInfo weekly;
    for (const QString &k : repeatSeriesKeys()) weekly.insert(k, 0);
    weekly[QStringLiteral("seriesType")] = 2;
    weekly[QStringLiteral("seriesWeekCount")] = 1;
    weekly[QStringLiteral("seriesWeekMon")] = 1;
    holder.add(UpdateTaskRepeatEvent{uid, weekly});
    ASSERT_TRUE(waitUntil([&] { return holder.task()->isRepeated; }));
    holder.add(UpdateTaskPropertiesNotifyDetailsEvent{
            uid, {NotifyElement{QDateTime(QDate(2026, 12, 20), QTime(18, 0), Qt::UTC), false}}});
    ASSERT_TRUE(waitUntil([&] { return !holder.task()->notifyDetails.isEmpty(); }));

    // tag it,
    TagElement errands;
    errands.uid = tag;
    errands.name = QStringLiteral("Errands");
    holder.add(UpdateTaskPropertiesTagsEvent{uid, {errands}});
    ASSERT_TRUE(waitUntil([&] { return !holder.task()->tags.isEmpty(); }));

    // and add a checklist point in the window (stored when the window commits its editors).
    auto *section = w->findChild<TaskChecklistSection *>();
    ASSERT_TRUE(section);
    section->editor().requestAddNewItem();
    pump(20);
    auto *row = section->view()->items()->rows().last();
    row->input()->setFocus();
    typeText(row->input(), QStringLiteral("Oat milk"));
    w->closeButton()->setFocus();
    pump(20);
    w->commitEditors();
    const QString login = QString::fromStdString(kLogin);
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = vel::test::waitFor(properties->getTask(uid, login));
        return stored && stored->checkListString.contains(QStringLiteral("Oat milk"));
    }));

    // Then after a sync the other device reads every change from the server.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_EQ(field(uid, "Name"), "Buy milk and bread");
    EXPECT_EQ(field(uid, "TermBegin"), "21.12.2026 09:00:00");
    EXPECT_EQ(field(uid, "TermEnd"), "21.12.2026 10:00:00");
    EXPECT_EQ(field(uid, "SeriesType"), "2");
    EXPECT_EQ(field(uid, "SeriesWeekMon"), "1");
    EXPECT_NE(field(uid, "NotifyDetails").find("2026-12-20T18:00"), std::string::npos) << field(uid, "NotifyDetails");
    EXPECT_NE(QString::fromStdString(field(uid, "Categories")).toUpper().indexOf(tag), -1) << field(uid, "Categories");
    const auto points = ChecklistCodec::decode(QString::fromStdString(field(uid, "CheckList")), QString());
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].text, QStringLiteral("Oat milk"));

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
} // namespace vel::test
