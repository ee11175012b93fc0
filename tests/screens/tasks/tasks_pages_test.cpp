// The list screen over a holder shared by several screens, its menus, the Today page's
// roll-over at midnight on the fake clock, the calendar strip (selections, limits, markers) and
// the headings of a chosen week.

#include "../../desktop_ui/task_list/task_list_fixture.h"

#include "core/l10n/app_localizations.h"
#include "core/helpers/clipboard_text.h"
#include "core/helpers/task_buffer.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/tasks/task_list_screen.h"
#include "screens/today/today_page.h"
#include "screens/today/today_strip.h"
#include "support/wait.h"

#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace vel;
using namespace vel::test;

namespace tasks_pages_test {
namespace {

std::shared_ptr<LoadedTaskByParameterState> loadedFor(std::shared_ptr<const TaskArgument> a,
                                                      const std::vector<T> &tasks = {{"A1", "One"}}) {
    auto s = makeState(tasks);
    return s->copyWith({.argument = a});
}

struct ScreenFixture : ::testing::Test {
    ScopedLanguage lang{QStringLiteral("en")};
    ScopedFakeTime time;
    KitWindow window;
    RecordingHolder holder;
    QStackedWidget *stack = new QStackedWidget(window.page);

    TaskListEnvironment env() {
        TaskListEnvironment e;
        e.login = kListMe;
        e.canShow = [] { return 1; };
        return e;
    }
    // A new state of the holder, delivered.
    void set(TaskListStatePtr s) {
        holder.setState(std::move(s));
        QApplication::processEvents();
    }
    QList<std::shared_ptr<const TaskArgument>> loads() const {
        QList<std::shared_ptr<const TaskArgument>> out;
        for (const auto &e : holder.of<LoadTaskListByParameterEvent>()) out << e.argument;
        return out;
    }
};

TEST_F(ScreenFixture, AnUncoveredScreenReloadsWhenTheSharedHolderHoldsAnotherList) {
    stack->resize(900, 600);
    stack->show();
    auto inbox = std::make_shared<const TaskArgument>(TaskType::unassembled);
    auto *a = new TaskListScreen(holder, inbox, env(), nullptr, stack);
    stack->addWidget(a);
    EXPECT_TRUE(a->showsLoading());
    set(loadedFor(inbox));
    EXPECT_FALSE(a->showsLoading());
    EXPECT_EQ(a->header()->title(), QStringLiteral("Inbox"));
    ASSERT_EQ(loads().size(), 1);

    // Another list on the same holder covers it.
    auto overdue = std::make_shared<const TaskArgument>(TaskType::overdue);
    auto *b = new TaskListScreen(holder, overdue, env(), nullptr, stack);
    stack->addWidget(b);
    stack->setCurrentWidget(b);
    set(loadedFor(overdue));
    EXPECT_TRUE(a->showsLoading()) << "never shows a list loaded for another screen";

    // Uncovered: it asks for its own list again instead of waiting for ever.
    stack->setCurrentWidget(a);
    QApplication::processEvents();
    ASSERT_EQ(loads().size(), 3);
    EXPECT_EQ(loads().last(), inbox);
    set(loadedFor(inbox));
    EXPECT_FALSE(a->showsLoading());

    // An argument equal in value but another object is another screen's list.
    set(loadedFor(std::make_shared<const TaskArgument>(TaskType::unassembled)));
    EXPECT_TRUE(a->showsLoading());

    // Shown again while its own load is still on the way: no second request.
    a->load();
    const auto before = loads().count(inbox);
    stack->setCurrentWidget(b);
    stack->setCurrentWidget(a);
    QApplication::processEvents();
    EXPECT_EQ(loads().count(inbox), before);
}

// A reading of the list that failed ends the loading view: the list says it is empty instead,
// and a later reading shows the list.
TEST_F(ScreenFixture, AFailedReadingShowsTheEmptyListInsteadOfLoadingForEver) {
    stack->resize(900, 600);
    stack->show();
    auto inbox = std::make_shared<const TaskArgument>(TaskType::unassembled);
    auto *a = new TaskListScreen(holder, inbox, env(), nullptr, stack);
    stack->addWidget(a);
    set(std::make_shared<TaskListBlocInitialState>(inbox));
    EXPECT_TRUE(a->showsLoading());
    set(std::make_shared<TaskListBlocInitialState>(std::make_shared<const TaskArgument>(TaskType::overdue), true));
    EXPECT_TRUE(a->showsLoading()) << "another list's failure is not this one's";
    set(std::make_shared<TaskListBlocInitialState>(inbox, true));
    EXPECT_FALSE(a->showsLoading());
    const QImage shot = a->listView()->viewport()->grab().toImage();
    const QColor background = shot.pixelColor(2, 2);
    bool painted = false; // the empty message's picture and text
    for (int y = 0; y < shot.height() && !painted; y += 3)
        for (int x = 0; x < shot.width() && !painted; x += 3) painted = shot.pixelColor(x, y) != background;
    EXPECT_TRUE(painted);
    set(loadedFor(inbox));
    EXPECT_FALSE(a->showsLoading());
}

// Another list chosen: the list on screen stays, untouched by the holder's states in between,
// until the new one can be drawn; a third list chosen meanwhile keeps that same list on screen.
TEST_F(ScreenFixture, AnotherListReplacesTheShownOneOnlyOnceItCanBeDrawn) {
    stack->resize(900, 600);
    stack->show();
    auto inbox = std::make_shared<const TaskArgument>(TaskType::unassembled);
    auto *screen = new TaskListScreen(holder, inbox, env(), nullptr, stack);
    stack->addWidget(screen);
    set(loadedFor(inbox, {{"A1", "Inbox task"}}));
    auto shownRows = [&] {
        auto *view = screen->findChild<QStackedWidget *>()->currentWidget();
        auto *list = qobject_cast<DesktopTaskListView *>(view);
        QStringList names;
        for (int i = 0; list && i < list->listModel()->size(); ++i)
            if (list->listModel()->row(i).node) names << list->listModel()->row(i).node->element().name;
        return names;
    };
    ASSERT_EQ(shownRows(), QStringList{"Inbox task"});

    auto overdue = std::make_shared<const TaskArgument>(TaskType::overdue);
    screen->setArgument(overdue);
    EXPECT_FALSE(screen->showsLoading());
    EXPECT_EQ(shownRows(), QStringList{"Inbox task"});
    set(std::make_shared<TaskListBlocInitialState>(overdue)); // a reset on the way
    EXPECT_EQ(shownRows(), QStringList{"Inbox task"});
    auto unread = std::make_shared<const TaskArgument>(TaskType::unread);
    screen->setArgument(unread);
    set(loadedFor(overdue, {{"B1", "Overdue task"}})); // the list asked for before comes late
    EXPECT_EQ(shownRows(), QStringList{"Inbox task"});

    set(loadedFor(unread, {{"C1", "Unread task"}}));
    EXPECT_EQ(shownRows(), QStringList{"Unread task"});
    EXPECT_EQ(screen->listView(), screen->findChild<QStackedWidget *>()->currentWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChildren<DesktopTaskListView *>().size(), 1) << "the list that left is gone";

    // Without a list on screen the loading view shows meanwhile.
    screen->setArgument(inbox, false);
    EXPECT_TRUE(screen->showsLoading());
}

// A list out of sight in a shown window (a tab not chosen) is read once it shows.
TEST_F(ScreenFixture, AListOutOfSightIsReadWhenItShows) {
    stack->resize(900, 600);
    stack->show();
    auto *front = new QWidget(stack);
    stack->addWidget(front);
    stack->setCurrentWidget(front);
    auto inbox = std::make_shared<const TaskArgument>(TaskType::unassembled);
    auto *screen = new TaskListScreen(holder, inbox, env(), nullptr, stack);
    stack->addWidget(screen);
    QApplication::processEvents();
    EXPECT_TRUE(loads().isEmpty());
    stack->setCurrentWidget(screen);
    QApplication::processEvents();
    ASSERT_EQ(loads().size(), 1);
    EXPECT_EQ(loads().first(), inbox);
}

TEST_F(ScreenFixture, FilterMenuEntriesFollowTheListType) {
    auto keys = [this](TaskType t, bool shown) {
        QStringList out;
        for (const auto &e : taskListFilterEntries(t, shown, holder)) out << e.key;
        return out;
    };
    const QStringList sorts = {"tp_sort_name", "tp_sort_date", "tp_sort_create_date", "tp_sort_color"};
    for (TaskType t : {TaskType::overdue, TaskType::progress, TaskType::paused, TaskType::readyToApprove})
        EXPECT_EQ(keys(t, true), sorts) << taskTypeName(t).toStdString();
    EXPECT_EQ(keys(TaskType::project, true), QStringList{"tp_hide_completed"} + sorts);
    EXPECT_EQ(keys(TaskType::unassembled, false), QStringList{"tp_show_completed"} + sorts);
    // Each entry has its own icon; the completed one shows which way it turns.
    QSet<QString> icons;
    for (const auto &e : taskListFilterEntries(TaskType::project, true, holder)) icons << e.icon;
    EXPECT_EQ(icons.size(), 5);
    EXPECT_EQ(taskListFilterEntries(TaskType::project, true, holder)[0].icon, "assets/icons/hide_completed.svg");
    EXPECT_EQ(taskListFilterEntries(TaskType::project, false, holder)[0].icon, "assets/icons/show_completed.svg");
    auto entries = taskListFilterEntries(TaskType::project, false, holder);
    entries[0].run();
    entries[2].run();
    EXPECT_EQ(holder.of<ToggleShowCompletedEvent>().size(), 1);
    ASSERT_EQ(holder.of<SortTaskListEvent>().size(), 1);
    EXPECT_EQ(holder.of<SortTaskListEvent>()[0].sortType, SortTaskType::date);
}

// ---- Today ----

QDateTime at(QDate d, QTime t = QTime(0, 0)) { return QDateTime(d, t); }

struct TodayFixture : ScreenFixture {
    FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(23, 59, 58), Qt::LocalTime)};
    FakeTimerSource timers{&clock};
    CalendarDates dates{at(QDate(2025, 3, 7))};
    TodayPage *page = nullptr;
    void SetUp() override {
        page = new TodayPage(holder, dates, env(), nullptr, clock, timers, window.page);
        page->resize(900, 600);
        page->show();
        QApplication::processEvents();
    }
    std::shared_ptr<const TaskArgument> lastLoad() const { return loads().isEmpty() ? nullptr : loads().last(); }
};

TEST_F(TodayFixture, MidnightShowsTheNewDayWithoutTheLoadingView) {
    auto first = lastLoad();
    ASSERT_TRUE(first && first->date());
    EXPECT_EQ(first->taskType, TaskType::date);
    EXPECT_EQ(*first->date(), at(QDate(2025, 3, 7)));
    set(loadedFor(first));
    EXPECT_EQ(page->list()->header()->title(), QStringLiteral("Today: 7 March, Fri"));

    timers.advance(1000); // 23:59:59: still the same day
    EXPECT_EQ(loads().size(), 1);
    timers.advance(1000); // 00:00:00
    ASSERT_EQ(loads().size(), 2);
    auto next = lastLoad();
    EXPECT_EQ(*next->date(), at(QDate(2025, 3, 8)));
    EXPECT_FALSE(page->list()->showsLoading()) << "yesterday's list stays until today's arrives";
    EXPECT_EQ(dates.selectedDate(), at(QDate(2025, 3, 8)));
    EXPECT_EQ(dates.focusedDay(), at(QDate(2025, 3, 8)));
    set(loadedFor(next));
    EXPECT_FALSE(page->list()->showsLoading());
    EXPECT_EQ(page->list()->header()->title(), QStringLiteral("Today: 8 March, Sat"));

    // Another day chosen in the strip: the list shows the new day at midnight, and so do the
    // strip and the title.
    dates.setSelectedDate(at(QDate(2025, 3, 12)));
    dates.setFocusedDay(at(QDate(2025, 3, 12)));
    clock.set(QDateTime(QDate(2025, 3, 9), QTime(0, 0), Qt::LocalTime));
    timers.advance(1000);
    EXPECT_EQ(*lastLoad()->date(), at(QDate(2025, 3, 9)));
    EXPECT_EQ(dates.selectedDate(), at(QDate(2025, 3, 9)));
    EXPECT_EQ(dates.focusedDay(), at(QDate(2025, 3, 9)));
    EXPECT_EQ(page->list()->header()->title(), QStringLiteral("Today: 9 March, Sun"));

    // A wake-up a day later: the first tick moves on; a chosen week stays chosen.
    dates.selectedWeek = 10;
    dates.setSelectedDate(at(QDate(2025, 3, 3)));
    clock.set(QDateTime(QDate(2025, 3, 10), QTime(8, 0), Qt::LocalTime));
    timers.advance(1000);
    EXPECT_EQ(*lastLoad()->date(), at(QDate(2025, 3, 10)));
    EXPECT_EQ(dates.selectedWeek, 10);
    EXPECT_EQ(dates.selectedDate(), at(QDate(2025, 3, 3)));
}

TEST(TodayTitle, FollowsTheSelectionOfDayWeekAndMonth) {
    ScopedLanguage lang(QStringLiteral("en"));
    struct Case {
        QDate monday;
        int week;
        QDate today;
        const char *title;
    };
    // A week whose last day lies in the next year is shown as week 1, with that year when it is
    // not the current one.
    const Case cases[] = {
            {QDate(2026, 12, 28), 53, QDate(2026, 12, 1), "Week 1, 2027"},
            {QDate(2025, 12, 29), 1, QDate(2025, 12, 1), "Week 1, 2026"},
            {QDate(2025, 12, 29), 1, QDate(2026, 1, 2), "Week 1"},
            {QDate(2021, 1, 4), 1, QDate(2021, 1, 4), "Week 1"},
            {QDate(2020, 12, 28), 53, QDate(2021, 1, 4), "Week 1"},
            {QDate(2025, 3, 10), 11, QDate(2025, 3, 7), "Week 11"},
            {QDate(2025, 3, 10), 11, QDate(2026, 3, 7), "Week 11, 2025"},
    };
    for (const Case &c : cases) {
        CalendarDates d(at(c.monday));
        d.selectedWeek = c.week;
        EXPECT_EQ(todayTitle(d, c.today), QString::fromLatin1(c.title)) << c.monday.toString().toStdString();
    }
    CalendarDates month(at(QDate(2025, 3, 1)));
    month.selectedMonth = at(QDate(2025, 3, 1));
    EXPECT_EQ(todayTitle(month, QDate(2025, 3, 7)), QStringLiteral("March"));
    EXPECT_EQ(todayTitle(month, QDate(2026, 3, 7)), QStringLiteral("March 2025"));
    CalendarDates day(at(QDate(2025, 3, 9)));
    EXPECT_EQ(todayTitle(day, QDate(2025, 3, 7)), QStringLiteral("9 March,Sun"));
    EXPECT_EQ(todayTitle(day, QDate(2025, 3, 9)), QStringLiteral("Today: 9 March, Sun"));
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(todayTitle(day, QDate(2025, 3, 9)), QStringLiteral("Сегодня: 9 марта, Вс"));
}

TEST(TaskListTitle, DaysMonthsAndColleaguesByTheListsKind) {
    ScopedFakeTime time; // 7 March 2025
    ScopedLanguage lang(QStringLiteral("en"));
    auto title = [](TaskType type, TaskArgumentValue value) { return taskListTitle(TaskArgument(type, std::move(value))); };
    EXPECT_EQ(title(TaskType::date, at(QDate(2025, 12, 15))), QStringLiteral("15 December, Mon"));
    EXPECT_EQ(title(TaskType::date, at(QDate(2024, 12, 16))), QStringLiteral("16 December 2024, Mon"));
    EXPECT_EQ(title(TaskType::month, at(QDate(2025, 12, 1))), QStringLiteral("December"));
    EXPECT_EQ(title(TaskType::month, at(QDate(2024, 12, 1))), QStringLiteral("December 2024"));
    const TaskListPerson blank{QStringLiteral("ann"), QStringLiteral("ann@x.ru"), QStringLiteral("   ")};
    EXPECT_EQ(title(TaskType::toMe, blank), QStringLiteral("ann"));
    const TaskListPerson named{QStringLiteral("ann"), QStringLiteral("ann@x.ru"), QStringLiteral("Ann")};
    EXPECT_EQ(title(TaskType::employee, named), QStringLiteral("Ann"));
    EXPECT_EQ(title(TaskType::paused, {}), QStringLiteral("Postponed"));
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(title(TaskType::date, at(QDate(2025, 12, 15))), QStringLiteral("15 декабря, Пн"));
    EXPECT_EQ(title(TaskType::month, at(QDate(2025, 12, 1))), QStringLiteral("Декабрь"));
}

TEST_F(ScreenFixture, TheMoreMenuOffersInsertSelectShareAndTheProjectsLink) {
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    buffer.clearBuffer();
    auto keysOf = [](TaskListScreen &s) {
        QStringList out;
        for (const auto &e : s.moreEntries()) out << e.key;
        return out;
    };
    ProjectElement p;
    p.uid = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-0000000000A1");
    auto project = std::make_shared<const TaskArgument>(TaskType::project, p);
    TaskListScreen list(holder, project, env(), nullptr, window.page);
    EXPECT_EQ(keysOf(list), (QStringList{"tp_insert_task", "tp_select_multiple", "tp_share_list"}))
            << "no web host: no link to copy";
    list.projectLink = [](const QString &uid) {
        return QStringLiteral("https://web.example/web/project/") + uid.toLower();
    };
    EXPECT_EQ(keysOf(list), (QStringList{"tp_insert_task", "tp_select_multiple", "tp_share_list", "tp_copy_link"}));
    // An empty buffer dims "Insert task"; three cut tasks enable it with a badge of 3.
    EXPECT_FALSE(list.moreEntries()[0].enabled);
    EXPECT_EQ(list.moreEntries()[0].badge, 0);
    buffer.setCutTasksUids({element({"X1"}), element({"X2"}), element({"X3"})});
    EXPECT_TRUE(list.moreEntries()[0].enabled);
    EXPECT_EQ(list.moreEntries()[0].badge, 3);
    buffer.clearBuffer();

    // Copy link puts the project's web link on the clipboard.
    QString clip;
    ClipboardText::setWriter([&](const QString &t) { clip = t; });
    list.moreEntries()[3].run();
    ClipboardText::setWriter({});
    EXPECT_EQ(clip, QStringLiteral("https://web.example/web/project/0b8c7d1e-7777-4a2b-9c3d-0000000000a1"));

    // Share exports every loaded task, sub-tasks included, once the list has loaded.
    QList<TaskElement> shared;
    list.share = [&](QList<TaskElement> t) { shared = t; };
    list.moreEntries()[2].run();
    EXPECT_TRUE(shared.isEmpty()) << "nothing loaded yet: nothing to share";
    set(loadedFor(project, {{"A1", "One", 0, kListMe, kListMe, 1, {{"S1", "Sub"}}}, {"A2", "Two"}}));
    list.moreEntries()[2].run();
    EXPECT_EQ(shared.size(), 3);

    // "Select multiple" turns the selection on with nothing chosen: a bulk action right after
    // it reaches no task.
    list.resize(800, 600);
    list.show();
    QApplication::processEvents();
    list.moreEntries()[1].run();
    EXPECT_TRUE(list.listView()->selecting());
    EXPECT_TRUE(list.listView()->selectedTasks().isEmpty());
    list.listView()->clearSelection();

    // The inbox has nothing to insert into; a tag list has no link.
    TaskListScreen inbox(holder, std::make_shared<const TaskArgument>(TaskType::unassembled), env(), nullptr,
                         window.page);
    EXPECT_EQ(keysOf(inbox), (QStringList{"tp_select_multiple", "tp_share_list"}));
    TagElement tag;
    tag.uid = QStringLiteral("T1");
    TaskListScreen tags(holder, std::make_shared<const TaskArgument>(TaskType::tag, tag), env(), nullptr, window.page);
    tags.projectLink = list.projectLink;
    EXPECT_EQ(keysOf(tags), (QStringList{"tp_insert_task", "tp_select_multiple", "tp_share_list"}));

    // An empty list explains itself by its kind.
    ScopedLanguage en(QStringLiteral("en"));
    EXPECT_EQ(list.listView()->emptyMessage().title, QStringLiteral("There are no tasks in this project yet"));
    EXPECT_EQ(tags.listView()->emptyMessage().title, QStringLiteral("There are no tasks with this tag yet"));
    EXPECT_EQ(inbox.listView()->emptyMessage().title, QStringLiteral("It's empty for now."));
}

// The list's keys work on the page after its header's menus: Ctrl+A right after a sort chosen
// in the filter menu (or after the menu was dismissed) selects the whole list, and a key that
// reaches a header button is the list's too.
TEST_F(ScreenFixture, AfterTheFilterMenuTheListsKeysSelectTheList) {
    auto inbox = std::make_shared<const TaskArgument>(TaskType::unassembled);
    auto *screen = new TaskListScreen(holder, inbox, env(), nullptr, window.page);
    screen->setGeometry(0, 0, 900, 600);
    screen->show();
    set(loadedFor(inbox, {{"A1", "One"}, {"A2", "Two"}}));
    auto menu = [&] { return window.findChild<QWidget *>(QStringLiteral("MenuOverlayView")); };
    auto selectAll = [&] {
        // A real key goes to the widget with the focus (or the window without one).
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, Qt::Key_A, Qt::ControlModifier);
        QApplication::processEvents();
        return screen->listView()->selectedTasks().size();
    };
    struct Case {
        const char *what;
        bool choose; // a sort chosen, or the menu dismissed with Escape
    } cases[] = {{"a sort chosen", true}, {"the menu dismissed", false}};
    for (const Case &c : cases) {
        QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); })) << c.what;
        if (c.choose) {
            auto items = menu()->findChildren<QWidget *>(QStringLiteral("DesktopDropdownItem"));
            ASSERT_GE(items.size(), 2);
            QTest::mouseClick(items[1], Qt::LeftButton, Qt::NoModifier, items[1]->rect().center());
        } else {
            window.key(Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return !menu(); })) << c.what;
        EXPECT_EQ(selectAll(), 2) << c.what;
        screen->listView()->clearSelection();
    }
    EXPECT_EQ(holder.of<SortTaskListEvent>().size(), 1);
    // The focus on a header button (reached with Tab): Ctrl+A and Escape are still the list's.
    screen->moreButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(selectAll(), 2);
    screen->moreButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->moreButton(), Qt::Key_Escape);
    EXPECT_FALSE(screen->listView()->selecting());
}

TEST(MenuCountBadge, LongCountsShrinkToFit) {
    MenuCountBadge small(3), big(1234);
    EXPECT_EQ(small.textSize(), 12);
    EXPECT_LE(big.sizeHint().width(), 36);
    EXPECT_LT(big.textSize(), 12);
    EXPECT_GE(small.sizeHint().width(), 20);
}

TEST_F(TodayFixture, ChoosingTasksShowsTheCountAndHidesNothingElse) {
    auto first = lastLoad();
    set(loadedFor(first, {{"A1", "One"}, {"A2", "Two"}}));
    EXPECT_FALSE(page->selectionLine()->isVisible());
    page->list()->listView()->selectVisible();
    QApplication::processEvents();
    ASSERT_TRUE(page->selectionLine()->isVisible());
    EXPECT_EQ(page->selectionLine()->text(), QStringLiteral("Selected 2 tasks"));
    page->list()->listView()->clearSelection();
    QApplication::processEvents();
    EXPECT_FALSE(page->selectionLine()->isVisible());
    // The feedback banner shows only while allowed, and closing it tells the page.
    EXPECT_FALSE(page->banner()->canShowFeedback());
    page->setFeedbackAllowed([] { return true; });
    EXPECT_TRUE(page->banner()->canShowFeedback());
    QSignalSpy hidden(page, &TodayPage::feedbackHidden);
    Q_EMIT page->banner()->hideRequested();
    EXPECT_EQ(hidden.size(), 1);
    EXPECT_FALSE(page->banner()->canShowFeedback());
}

// ---- strip ----

struct StripFixture : ::testing::Test {
    ScopedLanguage lang{QStringLiteral("en")};
    CalendarDates dates{at(QDate(2025, 3, 7))};
    QList<std::pair<QDateTime, QDateTime>> asked;
    QList<QDate> answer = {QDate(2025, 3, 7), QDate(2025, 3, 20)};
    std::unique_ptr<TodayStrip> strip;
    void SetUp() override {
        strip = std::make_unique<TodayStrip>(dates,
                                             [this](QDateTime from, QDateTime until) -> QCoro::Task<QList<QDate>> {
                                                 asked << std::make_pair(from, until);
                                                 co_return answer;
                                             });
        strip->resize(288, 300);
        strip->show();
        QApplication::processEvents();
    }
};

TEST_F(StripFixture, AWeekNumberSelectsMondayToSunday) {
    // March 2025 starts on a Saturday: the first row begins on Monday 24 February.
    EXPECT_EQ(strip->firstShownDay(), QDate(2025, 2, 24));
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->weekRect(2).center());
    ASSERT_EQ(dates.selectedWeek, 11);
    EXPECT_EQ(dates.selectedYear(), 2025);
    const TaskArgument a = dates.taskArgument();
    ASSERT_EQ(a.taskType, TaskType::week);
    const auto &range = std::get<WeekRange>(a.currentValue);
    EXPECT_EQ(range.termBegin, at(QDate(2025, 3, 10), QTime(0, 0, 0)));
    EXPECT_EQ(range.termEnd, at(QDate(2025, 3, 16), QTime(23, 59, 59)));

    // A day click selects that day alone; the title the month.
    QSignalSpy changed(strip.get(), &TodayStrip::selectionChanged);
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->dayRect(QDate(2025, 3, 20)).center());
    EXPECT_FALSE(dates.selectedWeek);
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::date);
    EXPECT_EQ(dates.selectedDate(), at(QDate(2025, 3, 20)));
    // The same day again: nothing changes and nothing loads.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->dayRect(QDate(2025, 3, 20)).center());
    EXPECT_EQ(changed.size(), 1);
    // A plain click on the title changes nothing; holding it selects the month.
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->titleRect().center());
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::date);
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->titleRect().center());
    EXPECT_TRUE(test::waitUntil([&] { return dates.taskArgument().taskType == TaskType::month; }, 2000));
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->titleRect().center());
    EXPECT_EQ(changed.size(), 2);

    // A check before every selection (a typed quick-add draft): a refusal changes nothing.
    bool allow = false;
    int asked = 0;
    strip->beforeSelect = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    };
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->dayRect(QDate(2025, 3, 21)).center());
    pump(5);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dates.taskArgument().taskType, TaskType::month);
    EXPECT_EQ(changed.size(), 2);
    allow = true;
    QTest::mouseClick(strip.get(), Qt::LeftButton, Qt::NoModifier, strip->dayRect(QDate(2025, 3, 21)).center());
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 3; }));
    EXPECT_EQ(dates.selectedDate(), at(QDate(2025, 3, 21)));
    strip->beforeSelect = {};
}

TEST_F(StripFixture, PagesStopAtJanuary2011AndJanuary2040) {
    dates.setFocusedDay(at(QDate(2011, 2, 15)));
    strip->update();
    QApplication::processEvents();
    EXPECT_TRUE(strip->previousButton()->isEnabled());
    QTest::mouseClick(strip->previousButton(), Qt::LeftButton);
    EXPECT_EQ(dates.focusedDay().date(), QDate(2011, 1, 1));
    EXPECT_FALSE(strip->previousButton()->isEnabled());
    strip->previousPage();
    EXPECT_EQ(dates.focusedDay().date(), QDate(2011, 1, 1)) << "no page before January 2011";

    dates.setFocusedDay(at(QDate(2039, 12, 5)));
    strip->nextPage();
    EXPECT_EQ(dates.focusedDay().date(), QDate(2040, 1, 1));
    EXPECT_FALSE(strip->nextButton()->isEnabled());
    strip->nextPage();
    EXPECT_EQ(dates.focusedDay().date(), QDate(2040, 1, 1)) << "no page after January 2040";
    strip->selectDay(QDate(2040, 1, 2));
    EXPECT_NE(dates.selectedDate().date(), QDate(2040, 1, 2)) << "no day after the last one";
}

TEST_F(StripFixture, MarkersCoverNinetyDaysEachSideOfTheFocusedDay) {
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked[0].first, at(QDate(2025, 3, 7).addDays(-90)));
    EXPECT_EQ(asked[0].second, at(QDate(2025, 3, 7).addDays(90), QTime(23, 59, 59)));
    ASSERT_TRUE(waitUntil([&] { return strip->markers().contains(QDate(2025, 3, 20)); }));
    EXPECT_EQ(strip->markers().size(), 2);

    // Turning the page reads around the new focused day; what it no longer covers goes.
    answer = {QDate(2025, 4, 2)};
    strip->nextPage();
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked[1].first, at(QDate(2025, 4, 1).addDays(-90)));
    ASSERT_TRUE(waitUntil([&] { return strip->markers().contains(QDate(2025, 4, 2)); }));
    EXPECT_FALSE(strip->markers().contains(QDate(2025, 3, 20)));
}

} // namespace
} // namespace tasks_pages_test
