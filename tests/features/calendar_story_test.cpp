// The calendar on real files: a signed-in account on the loopback sync server, the real services
// in the locator, the Calendar tab's page and the Today page with its daily planner in a window.
// The user moves a task on the week grid, drops a task from the list into the planner, resizes
// it, and another device sees the new dates after a sync.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/main_tasks_service/main_tasks_service_impl.h"
#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "domain/bloc/task_list/tasks_service_task_changes.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_filter_sheet.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_ten_year_view.h"
#include "screens/calendar/calendar_week_view.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/calendar/data_grid.h"
#include "screens/calendar/daily_planner.h"
#include "screens/support/kit_window.h"
#include "screens/tasks/tasks_pages.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>

namespace vel::test {
namespace calendar_story_test {
namespace {

// Each method finishes at once, so changing tasks in these stories schedules and cancels no
// notifications.
class QuietPlanner final : public TaskNotificationPlanner {
public:
    QCoro::Task<> scheduleTaskNotifications() override { co_return; }
    QCoro::Task<> scheduleDailyNotifications() override { co_return; }
    QCoro::Task<> cancelNotification(QString) override { co_return; }
};
class NoCounts final : public AchievmentService {
public:
    void addValue(AchievmentType, qint64) override {}
};

// Wraps an object owned elsewhere in a shared_ptr whose deleter does nothing. The pointer does not
// keep the object alive, so the locator has to let go of it before the fixture's members are
// destroyed.
template <class T>
std::shared_ptr<T> lent(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// The same text form serves the server records and the term columns of the database, so the tests
// compare dates as strings. No time zone is written: 14:00 local and 14:00 UTC give equal text.
QString wireText(const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// Sends the event straight to the widget, and its handler has run by the time this returns. The
// position is local to the widget; buttons is the state after the event, hence NoButton on
// release.
void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// A short step of 12 px towards the target comes before the jump, so the widget sees a drag begin
// and then travel. From y 100 to y 300 the first move goes to 112; from y 100 to y 50 it goes to
// 88.
void dragOn(QWidget *w, QPointF from, QPointF to) {
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, from + QPointF(0, to.y() > from.y() ? 12 : -12), Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Builds on the sync fixture, which brings the database, settings, identity, sync service and
// server, and puts the services that the calendar and Today pages look up into the locator.
class CalendarStory : public SyncServiceTest {
protected:
    void SetUp() override {
        // The base goes first, because the lines below dereference settings and service, which
        // come from it.
        SyncServiceTest::SetUp();
        auto &l = locator();
        auto user = lent<UserStorage>(identity);
        TasksServiceHooks hooks;
        // The login is read when the hook is called, not when it is set; it is an empty string if
        // nobody is signed in.
        hooks.currentLogin = [this] { return identity.readUserLogin().value_or(QString()); };
        auto tasks = std::make_shared<TasksServiceImpl>(db, *settings, hooks);
        auto properties = std::make_shared<TaskPropertiesServiceImpl>(db);
        l.registerSingleton<UserStorage>(user);
        l.registerSingleton<SettingsService>(lent<SettingsService>(*settings));
        l.registerSingleton<SyncService>(lent<SyncService>(*service));
        l.registerSingleton<TasksService>(tasks);
        l.registerSingleton<MainTasksService>(std::make_shared<MainTasksServiceImpl>(db, identity, *settings));
        // The operations get the two services dereferenced, with no share in their ownership. The
        // prompt factory returns a null pointer, so no subtask date prompt is created in these
        // stories.
        l.registerSingleton<TaskChangeOperations>(std::make_shared<TasksServiceTaskChanges>(
                *tasks, *properties, *settings, identity, [] { return std::shared_ptr<SubtaskDatePrompt>(); }));
        l.registerSingleton<TaskNotificationPlanner>(lent<TaskNotificationPlanner>(planner));
        l.registerSingleton<AchievmentService>(lent<AchievmentService>(counts));
        l.registerSingleton<ProjectsService>(
                std::make_shared<ProjectsServiceImpl>(db, std::make_shared<ProjectHelper>(db, nullptr, user)));
        l.registerSingleton<MarkersService>(
                std::make_shared<MarkersServiceImpl>(db, std::make_shared<MarkersHelper>(db, user)));
        // Nothing else owns properties once SetUp returns, as it is not registered in the locator.
        // Without this entry it would be destroyed while the registered operations were still in
        // use.
        keep = {tasks, properties};
    }
    void TearDown() override {
        // The order matters: the window's widgets go while their services still exist, the pumping
        // gives pending events and coroutines a chance to finish, then the locator and keep
        // release the services, and the base is taken down last because they work on its database.
        window.reset();
        for (int i = 0; i < 30; ++i) pump();
        locator().resetForTests();
        keep.clear();
        SyncServiceTest::TearDown();
    }
    QString stored(const QString &uid, const char *column) {
        return db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QLatin1String(column)), {uid})
                .textOr();
    }
    // Changes the server's copy only; the app's database gets the task at the next runSync. The
    // customer's and the performer's terms are equal and both people are the signed-in user. The
    // marker and the project are empty unless given.
    void serverTask(const QString &uid, const char *name, const QDateTime &begin, const QDateTime &end,
                    const char *marker = "", const char *project = "") {
        server.edit(kLogin, "tasks",
                    serverRecord<TaskResponse>(uid,
                                               {{"Name", name},
                                                {"UidMarker", marker},
                                                {"UidProject", project},
                                                {"Status", "0"},
                                                {"EmailCustomer", kLogin},
                                                {"EmailPerformer", kLogin},
                                                {"TermBegin", wireText(begin).toStdString()},
                                                {"TermEnd", wireText(end).toStdString()},
                                                {"TermBeginCustomer", wireText(begin).toStdString()},
                                                {"TermEndCustomer", wireText(end).toStdString()},
                                                {"Readed", "1"},
                                                {"PerformerReaded", "1"}}));
    }

    ScopedLanguage english{QStringLiteral("en")};
    QuietPlanner planner;
    NoCounts counts;
    // A shared_ptr<void> still destroys its object through the right destructor, so services of
    // different types can share one list.
    std::vector<std::shared_ptr<void>> keep;
    std::unique_ptr<KitWindow> window;
};

TEST_F(CalendarStory, IMoveATaskOnTheWeekDropOneIntoThePlannerResizeItAndAnotherDeviceSeesTheDates) {
    // Given a signed-in account with a task on Monday of this week and a task for the whole of today.
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Wednesday this adds 1 - 3 = -2 days,
    // on a Sunday -6, on a Monday 0.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate thursday = monday.addDays(3);
    const QString review = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-000000000001");
    const QString slides = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-000000000002");
    serverTask(review, "Weekly review", QDateTime(monday, QTime(10, 0)), QDateTime(monday, QTime(11, 0)));
    serverTask(slides, "Prepare slides", QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
    ASSERT_EQ(runSync(), std::nullopt);

    // When I open the Calendar tab and switch to the week.
    window = std::make_unique<KitWindow>();
    auto parts = calendar::makeCalendarRoot(window->page);
    ASSERT_TRUE(parts.body && parts.panel);
    auto *row = new QHBoxLayout(window->page);
    row->setContentsMargins(0, 0, 0, 0);
    parts.panel->setFixedWidth(320);
    row->addWidget(parts.panel);
    row->addWidget(parts.body, 1);
    // The cast is unchecked and relies on makeCalendarRoot returning a CalendarPage as its body.
    auto *page = static_cast<calendar::CalendarPage *>(parts.body);
    page->sidebar()->row(1)->click();
    calendar::TimeGrid *week = page->weekView()->grid();
    // The rectangle stays empty until the grid has an entry for the task, so this waits for
    // loading and layout together.
    ASSERT_TRUE(waitUntil([&] { return !week->entryRect(review).isEmpty(); }, 5000)) << "the task is not on the week";

    // And drag the task to Thursday 14:00 (the week opens at the current hour, which may be any).
    week->scrollToHour(9);
    // The scroll has to be processed before any coordinates are read, since the entry's rectangle
    // and yOfTime are used as viewport positions below.
    QApplication::processEvents();
    const QRectF entry = week->entryRect(review);
    // Takes hold 2 px below the top edge. The target has the same 2 px added, so the start of the
    // task travels from the 10:00 line to the 14:00 line.
    const QPointF from(entry.center().x(), entry.top() + 2);
    // Columns count from Monday as 0, which makes Thursday column 3.
    const double thursdayX = week->dayColumn(int(monday.daysTo(thursday))).center().x();
    dragOn(week->viewport(), from, QPointF(thursdayX, week->yOfTime(QTime(14, 0), thursday) + 2));
    ASSERT_TRUE(
            waitUntil([&] { return stored(review, "termBegin") == wireText(QDateTime(thursday, QTime(14, 0))); }, 5000))
            << stored(review, "termBegin").toStdString();
    // A move keeps the length: 10:00 to 11:00 becomes 14:00 to 15:00.
    EXPECT_EQ(stored(review, "termEnd"), wireText(QDateTime(thursday, QTime(15, 0))));

    // When I open the planner beside Today and drop the list's task at 16:00.
    auto today_ = tasks_pages::makeTodayRoot(window->page, {});
    ASSERT_TRUE(today_.body);
    // Deleting the widgets also takes them out of the row. From here on page and week point to
    // destroyed objects and must not be used.
    delete parts.body;
    delete parts.panel;
    row->addWidget(today_.body, 1);
    auto *plannerView = today_.body->findChild<calendar::DesktopDailyPlanner *>();
    ASSERT_TRUE(plannerView);
    ASSERT_TRUE(waitUntil([&] { return plannerView->initialized() && plannerView->isVisible(); }, 5000));
    // Being initialized is not enough: the planner gives no duration for this uid until it can
    // take the task, and a drop before that would prove nothing.
    ASSERT_TRUE(
            waitUntil([&] { return plannerView->dragDuration(TaskElement{.uid = slides}, false).has_value(); }, 5000))
            << "the planner does not take the list's task";
    calendar::TimeGrid *grid = plannerView->dayView()->grid();
    grid->scrollToHour(12);
    QApplication::processEvents();
    tasks_pane::ExternalDragChannel *channel = plannerView->channel();
    ASSERT_TRUE(channel);
    // The drag carries a whole task, so it is read through the service after the sync instead of
    // being built by hand.
    auto fresh =
            vel::test::waitFor(locator().get<TaskChangeOperations>()->getTask(slides, QString::fromStdString(kLogin)));
    ASSERT_TRUE(fresh);
    // The channel works in global coordinates. The point lies 4 px below the 16:00 line, so
    // rounding the position down to whole pixels cannot put it in the slot above.
    const QPoint at16 = grid->viewport()->mapToGlobal(QPoint(120, int(grid->yOfTime(QTime(16, 0), today)) + 4));
    // Drives the channel directly in place of mouse events in the list. The order is that of a
    // real drag: set the task, move over the grid, then drop; the preview must exist before the
    // drop.
    channel->set(tasks_pane::ExternalTaskDrag{at16, plannerView->list(), *fresh});
    channel->moveTo(at16);
    ASSERT_TRUE(plannerView->dayView()->preview());
    ASSERT_TRUE(channel->drop());
    ASSERT_TRUE(
            waitUntil([&] { return stored(slides, "termBegin") == wireText(QDateTime(today, QTime(16, 0))); }, 5000))
            << stored(slides, "termBegin").toStdString();
    // The task covered the whole day, 00:00 to 23:59:59, and the drop turns it into a one-hour
    // entry, 16:00 to 17:00.
    EXPECT_EQ(stored(slides, "termEnd"), wireText(QDateTime(today, QTime(17, 0))));

    // And pull its end down to 17:30.
    ASSERT_TRUE(waitUntil(
            [&] {
                // The stored row can be ahead of the screen. The resize may start only when the
                // entry is drawn, no save is running and the planner's own state holds the 17:00
                // end; otherwise the drag would start from an outdated rectangle.
                if (grid->entryRect(slides).isEmpty() || !plannerView->savingUids().isEmpty()) return false;
                // The planner's state keeps wall-clock times marked as UTC, so the expected value
                // needs Qt::UTC too. A local 17:00 would be another moment wherever the zone is
                // not at offset zero.
                for (const TaskElement &t : plannerView->calendar().state().tasks)
                    if (t.uid == slides && t.termEnd == QDateTime(today, QTime(17, 0), Qt::UTC)) return true;
                return false;
            },
            5000));
    const QRectF r = grid->entryRect(slides);
    // Takes hold 2 px above the bottom edge, which pulls the end of the entry. The week drag above
    // took hold near the top and moved the whole entry.
    dragOn(grid->viewport(), QPointF(r.center().x(), r.bottom() - 2),
           QPointF(r.center().x(), grid->yOfTime(QTime(17, 30), today)));
    ASSERT_TRUE(waitUntil([&] { return stored(slides, "termEnd") == wireText(QDateTime(today, QTime(17, 30))); }, 5000))
            << stored(slides, "termEnd").toStdString();

    // Then another device sees the new dates after a sync.
    ASSERT_TRUE(waitUntil(
            [&] {
                // The test has not called runSync since the drop, so the change has to reach the
                // server through the app's own sync.
                const auto rec = server.record(kLogin, "tasks", slides.toStdString());
                return rec &&
                        rec->value("TermEnd", std::string()) == wireText(QDateTime(today, QTime(17, 30))).toStdString();
            },
            10000))
            << "the planner's change did not reach the server";
    ASSERT_EQ(runSync(), std::nullopt);
    const auto moved = server.record(kLogin, "tasks", review.toStdString());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->value("TermBegin", std::string()), wireText(QDateTime(thursday, QTime(14, 0))).toStdString());
    const auto resized = server.record(kLogin, "tasks", slides.toStdString());
    EXPECT_EQ(resized->value("TermBegin", std::string()), wireText(QDateTime(today, QTime(16, 0))).toStdString());
}

// Sorted and without duplicates, so two lists can be compared as sets even if a view holds a task
// more than once or in another order.
QStringList uidsOf(const QList<TaskElement> &tasks) {
    QStringList out;
    for (const TaskElement &t : tasks) out << t.uid;
    out.sort();
    out.removeDuplicates();
    return out;
}

TEST_F(CalendarStory, IBrowseTheYearZoomOpenADayAndFilterByAColourAndASharedProject) {
    // Given tasks over three years: one with the red marker in a shared project, one with the
    // marker only, one in the project only, and one with neither.
    const QDate today = QDate::currentDate();
    const char *red = "0C8C7D1E-7777-4A2B-9C3D-0000000000C1";
    const char *launch = "0C8C7D1E-7777-4A2B-9C3D-0000000000D1";
    server.edit(kLogin, "markers",
                serverRecord<MarkerResponse>(QString::fromLatin1(red),
                                             {{"Name", "Red"}, {"EmailCreator", kLogin}, {"Backcolor", "#E5484D"}}));
    // Emails joins two members with "..", which is what makes this project a shared one.
    server.edit(kLogin, "prjs",
                serverRecord<ProjectResponse>(QString::fromLatin1(launch),
                                              {{"Name", "Launch"},
                                               {"EmailCreator", kLogin},
                                               {"Emails", kLogin + std::string("..ann@x.ru")},
                                               {"Show", "1"}}));
    const QString both = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-0000000000E1");
    const QString colourOnly = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-0000000000E2");
    const QString projectOnly = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-0000000000E3");
    const QString plain = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-0000000000E4");
    const QString lastYear = QStringLiteral("0C8C7D1E-7777-4A2B-9C3D-0000000000E5");
    const QDate soon = today.addDays(10), later = today.addDays(40);
    // (The year view takes tasks that span days, the ten-year view those that cover a week.)
    serverTask(both, "Ship it", QDateTime(soon, QTime(9, 0)), QDateTime(soon.addDays(7), QTime(18, 0)), red, launch);
    serverTask(colourOnly, "Red errand", QDateTime(later, QTime(10, 0)), QDateTime(later.addDays(6), QTime(11, 0)),
               red);
    serverTask(projectOnly, "Plan launch", QDateTime(later, QTime(12, 0)), QDateTime(later.addDays(6), QTime(13, 0)),
               "", launch);
    serverTask(plain, "Dentist", QDateTime(soon, QTime(15, 0)), QDateTime(soon.addDays(6), QTime(16, 0)));
    serverTask(lastYear, "Old trip", QDateTime(today.addYears(-1), QTime(0, 0)),
               QDateTime(today.addYears(-1).addDays(3), QTime(23, 59, 59)));
    ASSERT_EQ(runSync(), std::nullopt);

    window = std::make_unique<KitWindow>(QSize(1300, 760));
    auto parts = calendar::makeCalendarRoot(window->page);
    ASSERT_TRUE(parts.body && parts.panel);
    auto *row = new QHBoxLayout(window->page);
    row->setContentsMargins(0, 0, 0, 0);
    parts.panel->setFixedWidth(320);
    row->addWidget(parts.panel);
    row->addWidget(parts.body, 1);
    auto *page = static_cast<calendar::CalendarPage *>(parts.body);

    // When I open the year view, it shows this year's four tasks.
    page->sidebar()->row(3)->click();
    calendar::CalendarYearView *year = page->yearView();
    const QStringList thisYear = QStringList{both, colourOnly, projectOnly, plain};
    // Takes its list by value, so the constant lists passed to it stay as they are.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // isBuilding is asked first, so that the list is not judged while the view is still putting
    // its rows together.
    ASSERT_TRUE(
            waitUntil([&] { return !year->isBuilding() && uidsOf(year->source().tasks()) == sorted(thisYear); }, 8000))
            << uidsOf(year->source().tasks()).join(',').toStdString();

    // And zoom out: the grid follows the zoom.
    page->yearZoom().setZoomLevel(0.8);
    ASSERT_TRUE(waitUntil([&] { return std::abs(year->zoom() - 0.8) < 1e-6; }, 3000));
    // The header is 28 high at zoom 1, so 0.8 should give 22.4.
    EXPECT_NEAR(year->grid()->headerHeight(), 28 * 0.8, 0.01);

    // And tap the day the launch starts: the day view opens on it.
    calendar::DataGrid *grid = year->grid();
    // Stays -1 if no row matches, which the ASSERT below catches before the value is used as a
    // row. Month and year are both compared, as the month number alone could fit another year.
    int monthRow = -1;
    for (int r = 0; r < year->source().rows().size(); ++r)
        if (year->source().rows()[r].month == soon.month() && year->source().rows()[r].year == soon.year())
            monthRow = r;
    ASSERT_GE(monthRow, 0);
    // The month's offset shifts its first day to the right, and day 1 adds nothing. With an offset
    // of 2, the 15th lies 2 + 15 - 1 = 16 columns after kFirstDayColumn.
    const int column = calendar::CalendarYearView::kFirstDayColumn +
            calendar::year_layout::monthOffset(soon.year(), soon.month()) + soon.day() - 1;
    // Brings the cell into sight with 200 px to spare on its left and 100 px above; the scroll
    // bars clamp values outside their range. The rectangle is read again afterwards because
    // scrolling moves the cell within the viewport.
    grid->horizontalScrollBar()->setValue(int(grid->cellRect(monthRow, column).left()) - 200);
    grid->verticalScrollBar()->setValue(int(grid->cellRect(monthRow, column).top()) - 100);
    const QRectF cell = grid->cellRect(monthRow, column);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(cell.center().x()), int(cell.top() + 6)));
    ASSERT_TRUE(waitUntil([&] { return page->shownView() == 0; }, 3000));
    EXPECT_EQ(page->calendar().state().selectedDateOfDay.date(), soon);

    // And open the ten-year view: the decade from this year holds the same four, not last year's trip.
    page->sidebar()->row(4)->click();
    calendar::CalendarTenYearView *decade = page->tenYearView();
    ASSERT_TRUE(waitUntil([&] { return sorted(uidsOf(decade->source().tasks())) == sorted(thisYear); }, 8000))
            << uidsOf(decade->source().tasks()).join(',').toStdString();

    // And filter by the red marker and the shared project in the filter sheet.
    const QList<MarkerElement> colors = vel::test::waitFor(page->calendar().getAllColors());
    auto *sheet = new calendar::CalendarFilterSheet(page->calendar(), colors, {},
                                                    locator().get<SettingsService>().get(), window->page);
    // Closing merely hides the sheet, so the pointer stays valid for the calls below; as a child
    // of the window's page it is destroyed along with it.
    sheet->onClosed = [sheet] { sheet->hide(); };
    sheet->show();
    // One answer per selector, in the order they are opened: colours, then projects. The keys are
    // in lower case because the selector's keys are compared with them exactly, while the server
    // records use capitals.
    std::vector<QStringList> answers{{QString::fromLatin1(red).toLower()}, {QString::fromLatin1(launch).toLower()}};
    // Answers in place of the user: notes the keys on offer, deletes the selector it was handed
    // and returns the next answer. It takes the front of answers each time, so it must not be
    // called more than twice.
    sheet->setOpenSelector([&](calendar::CalendarSelector *s) -> QCoro::Task<std::optional<QStringList>> {
        // The keys have to be copied out before the selector is deleted on the next line.
        const QStringList offered = s->shownKeys();
        delete s;
        QStringList a = answers.front();
        answers.erase(answers.begin());
        EXPECT_TRUE(offered.contains(a.front())) << offered.join(',').toStdString();
        co_return a;
    });
    // Each step is waited for before the next, so the answers are used up in the right order and
    // both choices are made when apply runs.
    vel::test::waitFor(sheet->selectColors());
    vel::test::waitFor(sheet->selectProjects());
    vel::test::waitFor(sheet->apply());

    // Then every view shows exactly the matching tasks: mine with the red marker, and those of the
    // shared project; the plain one is gone.
    const QStringList matching = sorted({both, colourOnly, projectOnly});
    ASSERT_TRUE(waitUntil([&] { return sorted(uidsOf(decade->source().tasks())) == matching; }, 8000))
            << uidsOf(decade->source().tasks()).join(',').toStdString();
    page->sidebar()->row(3)->click();
    ASSERT_TRUE(waitUntil([&] { return !year->isBuilding() && sorted(uidsOf(year->source().tasks())) == matching; },
                          8000))
            << uidsOf(year->source().tasks()).join(',').toStdString();
    page->chooseView(2);
    // Ten days ahead may already be in the next month, so the page is moved to the month of soon
    // before its tasks are loaded.
    page->calendar().setDate({.month = QDateTime(QDate(soon.year(), soon.month(), 1), QTime(0, 0, 1), Qt::UTC)});
    vel::test::waitFor(page->calendar().loadTasksByIndex());
    ASSERT_TRUE(waitUntil([&] { return page->shownView() == 2; }, 3000));
    QStringList onMonth;
    // Goes through the six week rows of the month page. A task that runs over a week's end can be
    // listed in more than one row, which the contains checks allow.
    for (int r = 0; r < 6; ++r)
        for (const auto &b : page->monthView()->page()->bars(r)) onMonth << b.task.uid;
    EXPECT_TRUE(onMonth.contains(both));
    EXPECT_FALSE(onMonth.contains(plain)) << "the plain task shares the day of the one shown";
    // The tasks 40 days ahead may or may not fall on this page, so they are not required here;
    // whatever is shown must be one of the matching tasks.
    for (const QString &uid : onMonth) EXPECT_TRUE(matching.contains(uid)) << uid.toStdString();
}

} // namespace
} // namespace calendar_story_test
} // namespace vel::test
