#include "task_db_fixture.h"

#include "data/services/tasks_service/task_list_loader.h"
#include "domain/models/calendar/calendar_utils.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_list_release.h"
#include "sqlite/sqlite_error.h"

#include <QThreadPool>

using namespace vel;
using namespace vel::test;

namespace {

const char *kTag1 = "TAG-1";
const char *kTag12 = "TAG-12";

// One file for the whole suite: each row stands for one rule of the lists.
class TaskLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        now = std::make_unique<FixedNow>();
        file = std::make_unique<TaskDb>();
        file->open();
        file->exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Garden')"));
        file->exec(QStringLiteral("INSERT INTO Markers (uid, name, backColor, textColor, orderInt, isUpperCase) VALUES "
                                  "('M1', 'Red', '#f00', '#fff', 5, 1)"));
        file->exec(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES ('TAG-1', 'one', '#111'), "
                                  "('TAG-12', 'twelve', '#121')"));
        file->exec(QStringLiteral("INSERT INTO Employees (email, name) VALUES ('boss@x.ru', 'Boss')"));
        file->exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('U-BOSS', 'boss@x.ru', 'The boss')"));
        file->insert({
                {.uid = "today-own", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 11:00:00", .order = 1},
                {.uid = "overdue-own", .begin = "04.03.2024 09:00:00", .end = "04.03.2024 23:59:59", .order = 2},
                {.uid = "ends-midnight", .begin = "04.03.2024 10:00:00", .end = "05.03.2024 00:00:00", .order = 3},
                {.uid = "old-note",
                 .status = 3,
                 .begin = "01.03.2024 09:00:00",
                 .end = "01.03.2024 10:00:00",
                 .order = 4},
                {.uid = "given-today",
                 .customer = kBoss,
                 .customerBegin = "05.03.2024 08:00:00",
                 .customerEnd = "05.03.2024 18:00:00",
                 .order = 5},
                {.uid = "given-own-later",
                 .customer = kBoss,
                 .begin = "10.03.2024 08:00:00",
                 .end = "10.03.2024 09:00:00",
                 .customerBegin = "05.03.2024 08:00:00",
                 .customerEnd = "05.03.2024 18:00:00",
                 .order = 6},
                {.uid = "gave-away",
                 .performer = kBoss,
                 .begin = "05.03.2024 12:00:00",
                 .end = "05.03.2024 13:00:00",
                 .order = 7},
                {.uid = "done-own",
                 .status = 1,
                 .begin = "05.03.2024 12:00:00",
                 .end = "05.03.2024 13:00:00",
                 .order = 8},
                {.uid = "ready-given",
                 .status = 5,
                 .customer = kBoss,
                 .begin = "05.03.2024 12:00:00",
                 .end = "05.03.2024 13:00:00",
                 .order = 9},
                {.uid = "shared-me", .customer = kBoss, .performer = kJan, .emails = "jan@x.ru..me@x.ru", .order = 10},
                {.uid = "shared-jan", .customer = kBoss, .performer = kBoss, .emails = "jan@x.ru", .order = 11},
                {.uid = "in-progress",
                 .status = 4,
                 .project = "P1",
                 .marker = "M1",
                 .tags = "TAG-1..TAG-12",
                 .order = 12},
                {.uid = "paused", .status = 6, .tags = "TAG-12", .read = false, .order = 13},
                {.uid = "inbox", .read = false, .order = 14},
                {.uid = "inbox-missing-project", .project = "P-gone", .marker = "default", .order = 15},
                {.uid = "hidden-row", .read = false, .canShow = 0, .order = 16},
                {.uid = "parent", .begin = "05.03.2024 14:00:00", .end = "05.03.2024 15:00:00", .order = 17},
                {.uid = "child-open", .parent = "parent", .status = 4, .order = 18},
                {.uid = "child-done", .parent = "parent", .status = 1, .order = 19},
                {.uid = "grandchild", .parent = "child-open", .order = 20},
                {.uid = "cycle-root", .parent = "cycle-child", .focused = true, .order = 21},
                {.uid = "cycle-child", .parent = "cycle-root", .order = 22},
                {.uid = "five-in", .begin = "31.05.2024 00:00:00", .end = "31.05.2024 01:00:00", .order = 23},
                {.uid = "five-late", .begin = "31.05.2024 08:00:00", .end = "31.05.2024 09:00:00", .order = 24},
                {.uid = "year-day", .begin = "10.06.2024 00:00:00", .end = "10.06.2024 23:59:59", .order = 25},
                {.uid = "year-exact-own", .begin = "11.06.2024 00:00:00", .end = "11.06.2024 23:59:50", .order = 26},
                {.uid = "year-exact-given",
                 .customer = kBoss,
                 .begin = "12.06.2024 00:00:00",
                 .end = "12.06.2024 23:59:50",
                 .order = 27},
                {.uid = "ten-week", .begin = "01.07.2024 09:00:00", .end = "07.07.2024 10:00:00", .order = 28},
                {.uid = "ten-six-days", .begin = "08.07.2024 09:00:00", .end = "13.07.2024 10:00:00", .order = 29},
                {.uid = "feb-first", .begin = "01.02.2021 09:00:00", .end = "01.02.2021 10:00:00", .order = 30},
                {.uid = "feb-after-grid", .begin = "01.03.2021 09:00:00", .end = "01.03.2021 10:00:00", .order = 31},
                {.uid = "jan-before-grid", .begin = "31.01.2021 09:00:00", .end = "31.01.2021 10:00:00", .order = 32},
                {.uid = "search-percent", .name = "50% off", .order = 33},
                {.uid = "search-underscore", .name = "a_b", .order = 34},
                {.uid = "search-plain", .name = "axb 50 off", .comment = "Привет мир", .order = 35},
                {.uid = "repeat-daily",
                 .begin = "04.03.2024 10:00:00",
                 .end = "04.03.2024 11:00:00",
                 .order = 36,
                 .seriesType = 1,
                 .seriesAfterCount = 2},
                {.uid = "repeat-done",
                 .status = 1,
                 .begin = "04.03.2024 10:00:00",
                 .end = "04.03.2024 11:00:00",
                 .order = 37,
                 .seriesType = 1,
                 .seriesAfterCount = 1},
        });
    }
    static void TearDownTestSuite() {
        file.reset();
        now.reset();
    }

    TaskListResult load(TaskArgument arg, bool hide = true, bool overdueInToday = false, bool repeats = false,
                        QString login = kMe) {
        TaskRowReader reader(file->db.database());
        TaskListRequest r;
        r.argument = std::move(arg);
        r.login = login;
        r.canShowTask = hide ? 1 : 0;
        r.overdueInToday = overdueInToday;
        r.needRepeatTasks = repeats;
        r.now = taskListNow();
        return getTasksByFilter(reader, r);
    }
    QStringList flat(TaskArgument arg, bool hide = true, QString login = kMe) {
        return sorted(uidsOf(load(std::move(arg), hide, false, false, login).flat));
    }

    static inline std::unique_ptr<FixedNow> now;
    static inline std::unique_ptr<TaskDb> file;
};

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC); }

TEST_F(TaskLists, EachListKindSelectsItsRows) {
    const TaskListPerson boss{kBoss, kBoss, QStringLiteral("Boss")};
    struct Case {
        const char *what;
        TaskArgument arg;
        QStringList expected;
    };
    const Case cases[] = {
            {"today without overdue",
             TaskArgument(TaskType::today),
             {"ends-midnight", "given-today", "parent", "today-own", "child-open", "grandchild"}},
            {"progress", TaskArgument(TaskType::progress), {"child-open", "grandchild", "in-progress"}},
            {"paused", TaskArgument(TaskType::paused), {"paused"}},
            {"overdue",
             TaskArgument(TaskType::overdue),
             {"overdue-own", "repeat-daily", "feb-first", "feb-after-grid", "jan-before-grid"}},
            {"unread", TaskArgument(TaskType::unread), {"inbox", "paused"}},
            {"inbox",
             TaskArgument(TaskType::unassembled),
             {"inbox", "inbox-missing-project", "search-percent", "search-plain", "search-underscore"}},
            {"ready to approve", TaskArgument(TaskType::readyToApprove), {}},
            {"project", TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P1")}), {"in-progress"}},
            {"marker", TaskArgument(TaskType::marker, MarkerElement{.uid = QStringLiteral("M1")}), {"in-progress"}},
            // A tag uid inside a longer one does not match it.
            {"tag", TaskArgument(TaskType::tag, TagElement{.uid = QString::fromLatin1(kTag1)}), {"in-progress"}},
            {"tag 12",
             TaskArgument(TaskType::tag, TagElement{.uid = QString::fromLatin1(kTag12)}),
             {"in-progress", "paused"}},
            {"to me", TaskArgument(TaskType::toMe, boss), {"given-own-later", "given-today", "year-exact-given"}},
            {"by me", TaskArgument(TaskType::byMe, boss), {"gave-away"}},
            {"shared", TaskArgument(TaskType::shared), {"shared-me"}},
            {"ten years", TaskArgument(TaskType::tenYears, day(2024, 3, 15)), {"ten-week"}},
            {"tags page", TaskArgument(TaskType::tagsAndColors), {}},
            {"date without a date", TaskArgument(TaskType::date), {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flat(c.arg), sorted(c.expected)) << c.what;
    }
}

TEST_F(TaskLists, WindowsAtTheirEdges) {
    // February 2021 starts on a Monday and has 28 days: four weeks exactly, but its page draws
    // six, up to Sunday 14 March, and every drawn day is loaded.
    const DateWindow feb = task_windows::monthGrid(day(2021, 2, 10));
    EXPECT_EQ(feb.start, QDateTime(QDate(2021, 2, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(feb.end, QDateTime(QDate(2021, 3, 14), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(flat(TaskArgument(TaskType::monthCalendar, day(2021, 2, 10))),
              (QStringList{"feb-after-grid", "feb-first"}));
    // March 2024 would be five weeks (26.02 to 31.03): it gets a sixth.
    EXPECT_EQ(task_windows::monthGrid(day(2024, 3, 5)).end, QDateTime(QDate(2024, 4, 7), QTime(23, 59, 59), Qt::UTC));
    // The five months end at 00:00:00 of their last day: a task later that day is outside.
    const DateWindow five = task_windows::fiveMonths(day(2024, 3, 15));
    EXPECT_EQ(five.start, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(five.end, QDateTime(QDate(2024, 5, 31), QTime(0, 0), Qt::UTC));
    const QStringList fiveRows = flat(TaskArgument(TaskType::fiveMonths, day(2024, 3, 15)));
    EXPECT_TRUE(fiveRows.contains("five-in"));
    EXPECT_FALSE(fiveRows.contains("five-late"));
    // The rolling year: a whole day passes; exactly 86 390 000 ms passes for the user's own
    // task inside the window and not for a task given to the user.
    const DateWindow year = task_windows::rollingYear(day(2024, 3, 15));
    EXPECT_EQ(year.end, QDateTime(QDate(2025, 2, 28), QTime(23, 59, 59), Qt::UTC));
    const QStringList yearRows = flat(TaskArgument(TaskType::year, day(2024, 3, 15)));
    EXPECT_TRUE(yearRows.contains("year-day"));
    EXPECT_TRUE(yearRows.contains("year-exact-own"));
    EXPECT_FALSE(yearRows.contains("year-exact-given"));
    EXPECT_FALSE(yearRows.contains("today-own"));
    // Ten years: Monday to Sunday is seven calendar days, Monday to Saturday is not.
    EXPECT_EQ(task_windows::tenYears(day(2024, 3, 15)).end, QDateTime(QDate(2033, 12, 31), QTime(23, 59, 59), Qt::UTC));
}

TEST_F(TaskLists, TodayOverdueRuleAndVisibility) {
    const QStringList withOverdue = sorted(uidsOf(load(TaskArgument(TaskType::today), true, true).flat));
    EXPECT_TRUE(withOverdue.contains("overdue-own"));
    EXPECT_FALSE(withOverdue.contains("old-note")); // a note is never overdue
    // The same list without the visibility block shows closed and hidden rows too.
    const QStringList all = flat(TaskArgument(TaskType::today), false);
    for (const char *uid : {"done-own", "ready-given"}) {
        EXPECT_TRUE(all.contains(uid)) << uid;
        EXPECT_FALSE(flat(TaskArgument(TaskType::today)).contains(uid)) << uid;
    }
    // A date of today is today's list; the same date for the calendar stays one day.
    EXPECT_EQ(flat(TaskArgument(TaskType::date, day(2024, 3, 5))), flat(TaskArgument(TaskType::today)));
    TaskArgument calendar(TaskType::date, day(2024, 3, 5), {}, QStringList{});
    TaskListQueryInput input{calendar, kMe, 1, true, std::nullopt, taskListNow()};
    EXPECT_EQ(buildTaskListStatement(input)->effectiveType, TaskType::date);
    // Without chosen projects the calendar lists what the user performs, at the customer's
    // dates when the task has none of its own.
    const QStringList calendarRows = flat(calendar);
    EXPECT_TRUE(calendarRows.contains("given-today"));
    EXPECT_TRUE(calendarRows.contains("today-own"));
    EXPECT_FALSE(calendarRows.contains("gave-away"));
    EXPECT_FALSE(calendarRows.contains("overdue-own"));
}

TEST_F(TaskLists, TreesNestOnceAndCutCycles) {
    const TaskListResult today = load(TaskArgument(TaskType::today));
    const auto parent =
            std::find_if(today.mine.begin(), today.mine.end(), [](const TaskElement &e) { return e.uid == "parent"; });
    ASSERT_NE(parent, today.mine.end());
    ASSERT_EQ(uidsOf(parent->subElements), QStringList{"child-open"}); // the completed child is hidden
    EXPECT_EQ(uidsOf(parent->subElements.front().subElements), QStringList{"grandchild"});
    // The children follow all roots in the flat list, and no root repeats a nested row.
    EXPECT_EQ(uidsOf(today.flat).indexOf("child-open"), today.flat.size() - 2);
    for (const TaskElement &root : today.mine + today.others) EXPECT_NE(root.uid, "child-open");
    EXPECT_EQ(uidsOf(today.others), QStringList{"given-today"});

    // A task in progress shows its sub-tasks whatever their own status.
    const TaskListResult progress = load(TaskArgument(TaskType::progress));
    EXPECT_EQ(uidsOf(progress.mine), (QStringList{"in-progress", "child-open"}));

    // A ↔ B: the descent from A reads B once and stops.
    const TaskListResult focus = load(TaskArgument(TaskType::inFocus));
    ASSERT_EQ(uidsOf(focus.mine), QStringList{"cycle-root"});
    EXPECT_EQ(uidsOf(focus.mine.front().subElements), QStringList{"cycle-child"});
    EXPECT_TRUE(focus.mine.front().subElements.front().subElements.isEmpty());
    EXPECT_EQ(focus.flat.size(), 2);
}

TEST_F(TaskLists, RepeatingTasksGiveOneOccurrencePerDateOfTheMonthGrid) {
    const TaskListResult grid = load(TaskArgument(TaskType::monthCalendar, day(2024, 3, 5)), true, false, true);
    QList<QDateTime> begins;
    for (const TaskElement &e : grid.mine)
        if (e.uid == "repeat-daily" && e.termBeginRepeat) {
            begins << *e.termBeginRepeat;
            EXPECT_EQ(e.termBeginRepeat->secsTo(*e.termEndRepeat), 3600);
        }
    // Every second day from 06.03 10:00 while the walk is inside the grid (ends 07.04), and one
    // more step past its end.
    ASSERT_EQ(begins.size(), 18);
    EXPECT_EQ(begins.front(), QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(begins.back(), QDateTime(QDate(2024, 4, 9), QTime(10, 0), Qt::UTC));
    for (const TaskElement &e : grid.flat) EXPECT_NE(e.uid, "repeat-done");
}

// The occurrences of every repeating task over a day, the Today list's day, a week and a month's
// grid are those of walking each series from its start, for series that start long before, just
// before, inside and after the range (a monthly or yearly one starting after it can still give a
// date past its end), anchored at their own begin or at their customer's.
TEST(TaskRepeatedOccurrences, AreTheStepsOfEverySeriesFromItsStart) {
    FixedNow now;
    TaskDb file;
    file.open();
    struct Rule {
        const char *name;
        int type;
        const char *columns; // the rule's other values
    };
    const Rule rules[] = {
            {"daily", 1, "seriesAfterCount = 1"},
            {"every 3 days", 1, "seriesAfterCount = 3"},
            {"every 2 weeks on Mon and Thu", 2, "seriesWeekCount = 2, seriesWeekMon = 1, seriesWeekThu = 1"},
            {"monthly on the 25th", 3, "seriesMonthType = 1, seriesMonthCount = 1, seriesMonthDay = 25"},
            {"every 2 months on the 31st", 3, "seriesMonthType = 1, seriesMonthCount = 2, seriesMonthDay = 31"},
            {"the last Friday", 3, "seriesMonthType = 2, seriesMonthWeekType = 5, seriesMonthDayOfWeek = 5"},
            {"yearly on 25 December", 4, "seriesYearType = 1, seriesYearMonth = 12, seriesYearMonthDay = 25"},
            {"the 2nd Wednesday of March", 4,
             "seriesYearType = 2, seriesYearMonth = 3, seriesYearWeekType = 2, seriesYearDayOfWeek = 3"},
    };
    const char *starts[] = {"14.05.2019 10:00:00", "03.02.2024 07:30:00", "04.03.2024 10:00:00", "05.03.2024 23:00:00",
                            "06.03.2024 09:00:00", "20.03.2024 09:00:00", "08.04.2024 09:00:00", "02.01.2025 09:00:00"};
    int order = 0;
    for (const Rule &rule : rules)
        for (const char *start : starts)
            for (const bool customers : {false, true}) {
                const QByteArray uid = QByteArray(rule.name) + " from " + start + (customers ? " (customer)" : "");
                // Orders out of the rows' order, many shared: the series come by order, then by row.
                TaskRow row{.uid = uid.constData(), .order = double((++order * 7) % 5), .seriesType = rule.type};
                // A task given by another without dates of its own stands at its customer's.
                if (customers) {
                    row.customer = kBoss;
                    row.customerBegin = start;
                    row.customerEnd = "31.12.2025 23:00:00";
                } else {
                    row.begin = start;
                    row.end = "31.12.2025 23:00:00";
                }
                file.insert({row});
                file.exec(QStringLiteral("UPDATE Tasks SET %1 WHERE uid = ?").arg(QLatin1String(rule.columns)),
                          {QString::fromLatin1(uid)});
            }
    const std::pair<QDateTime, QDateTime> ranges[] = {
            {wall("05.03.2024 00:00:00"), wall("06.03.2024 00:00:00")},
            {wall("05.03.2024 00:00:00"), wall("05.03.2024 23:59:59")},
            {wall("04.03.2024 00:00:00"), wall("10.03.2024 23:59:59")},
            {wall("26.02.2024 00:00:00"), QDateTime(QDate(2024, 4, 7), QTime(23, 59, 59, 999), Qt::UTC)},
    };
    TaskRowReader reader(file.db.database());
    SqlQuery every;
    every.add(taskSelectFrom(true)).add(QStringLiteral("t.seriesType != 0 ORDER BY t.orderNew, t.rowid"));
    const QList<TaskElement> series = reader.read(every, kMe, taskListNow());
    ASSERT_EQ(series.size(), order);
    int occurrences = 0;
    for (const auto &[from, to] : ranges) {
        SCOPED_TRACE(from.toString(Qt::ISODate).toStdString() + " .. " + to.toString(Qt::ISODate).toStdString());
        QStringList expected;
        for (const TaskElement &e : series) {
            const QDateTime start = e.termBegin != emptyTaskBegin() ? e.termBegin : e.customerTermBegin;
            for (const QDateTime &d : CalendarUtils::generateRepeatedDatesStepped(*e.repeatInfo, start, from, to))
                expected << e.uid + QStringLiteral(" at ") + d.toString(Qt::ISODate);
        }
        QStringList found;
        for (const TaskElement &e : getRepeatedTasks(reader, from, to, kMe, taskListNow()))
            found << e.uid + QStringLiteral(" at ") + e.termBeginRepeat->toString(Qt::ISODate);
        EXPECT_EQ(found, expected);
        occurrences += int(found.size());
    }
    EXPECT_GT(occurrences, 100);
}

TEST_F(TaskLists, SearchTreatsPercentAndUnderscoreAsText) {
    auto search = [&](const char *text) {
        return flat(TaskArgument(TaskType::search, SearchQuery{QString::fromUtf8(text), false}), false);
    };
    EXPECT_EQ(search("%"), QStringList{"search-percent"});
    EXPECT_EQ(search("a_b"), QStringList{"search-underscore"});
    EXPECT_EQ(search("50 OFF"), QStringList{"search-plain"});
    EXPECT_EQ(search("ПРИВЕТ"), QStringList{"search-plain"});
}

// A search row reads only the start of a long description: the word is still found past it,
// the row still knows it has one, a sub-task read under it is bounded too, and the other lists
// read the description whole.
TEST(TaskSearchRows, ReadOnlyTheStartOfALongDescription) {
    FixedNow now;
    TaskDb file;
    file.open();
    const QString notes = QStringLiteral("line of the notes\n").repeated(500) + QStringLiteral("Budget MEETING");
    Task parent = taskOf({.uid = "long", .name = "Plan", .order = 1});
    parent.comment = notes;
    file.insert(parent);
    Task child = taskOf({.uid = "long-child", .parent = "long", .name = "Step", .order = 2});
    child.comment = notes;
    file.insert(child);
    file.insert({{.uid = "short", .name = "Call", .comment = "about the meeting", .order = 3},
                 {.uid = "other", .name = "Walk", .comment = "nothing here", .order = 4}});
    ASSERT_GT(notes.size(), kSearchRowDescriptionChars + 100);

    auto read = [&](TaskArgument arg) {
        TaskRowReader reader(file.db.database());
        TaskListRequest r;
        r.argument = std::move(arg);
        r.login = kMe;
        r.now = taskListNow();
        QHash<QString, QString> descriptions;
        for (const TaskElement &t : getTasksByFilter(reader, r).flat) descriptions.insert(t.uid, t.description);
        return descriptions;
    };
    const auto found = read(TaskArgument(TaskType::search, SearchQuery{QStringLiteral("meeting"), true}));
    EXPECT_EQ(sorted(found.keys()), (QStringList{"long", "long-child", "short"}));
    EXPECT_EQ(found.value("long"), notes.left(kSearchRowDescriptionChars));
    EXPECT_EQ(found.value("long-child"), notes.left(kSearchRowDescriptionChars));
    EXPECT_EQ(found.value("short"), "about the meeting");
    EXPECT_EQ(read(TaskArgument(TaskType::unassembled)).value("long"), notes);
}

// The search reads its narrow index, made at any opening of a file that lacks it, and finds
// exactly the rows and the order that a read of every whole row finds (equal orders included).
TEST(TaskSearchRows, ComeFromTheSearchIndexAsAFullReadFindsThem) {
    FixedNow now;
    TaskDb file;
    file.open();
    const char *words[] = {"Budget", "garden", "Звонок", "50%", "a_b", "meeting"};
    const char *owners[] = {"me@x.ru", "boss@x.ru", "jan@x.ru"};
    for (int i = 0; i < 240; ++i) {
        Task t = taskOf({.uid = "t", .status = (i % 9), .order = double(i % 37)});
        t.uid = QStringLiteral("task-%1").arg(i, 3, 10, QLatin1Char('0'));
        t.name = QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 6])).arg(i);
        t.comment = i % 4 ? QString::fromUtf8(words[(i / 6) % 6]) + QStringLiteral(" notes") : QString();
        t.emailCustomer = QString::fromLatin1(owners[i % 3]);
        t.emailPerformer = QString::fromLatin1(owners[(i / 3) % 3]);
        file.insert(t);
    }
    // A file of the current version made before the index: it is added at the next opening.
    file.exec(QStringLiteral("DROP INDEX idx_tasks_search_text"));
    vel::test::waitFor(file.db.close());
    SqfliteService again;
    again.setLegacyDatabasesFolder({});
    vel::test::waitFor(again.initDatabase(file.dir));
    sqlite::Connection &db = again.database();
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'idx_tasks_search_text'"))
                      .intOr(),
              1);

    for (const char *text : {"budget", "ЗВОНОК", "notes", "50%", "a_b", "7", "nothing"})
        for (const bool hide : {false, true}) {
            SCOPED_TRACE(std::string(text) + (hide ? " hiding closed" : ""));
            const TaskArgument arg(TaskType::search, SearchQuery{QString::fromUtf8(text), hide});
            const TaskListQueryInput in{arg, kMe, hide ? 1 : 0, false, std::nullopt, taskListNow()};
            const auto statement = buildTaskListStatement(in);
            ASSERT_TRUE(statement);
            QString plan;
            for (const DbRow &r :
                 db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement->list.sql, statement->list.params))
                plan += r.value(QStringLiteral("detail")).textOr() + QLatin1Char('\n');
            EXPECT_TRUE(plan.contains(QStringLiteral("idx_tasks_search_text"))) << plan.toStdString();

            const QString p = searchPattern(QString::fromUtf8(text));
            SqlQuery full;
            full.add(QStringLiteral("SELECT t.uid FROM Tasks t NOT INDEXED WHERE (t.name_lc LIKE ? ESCAPE '\\' OR "
                                    "t.comment_lc LIKE ? ESCAPE '\\')"),
                     {p, p});
            if (hide) full.add(QStringLiteral(" AND ")).add(task_conditions::visibility(kMe));
            full.add(QStringLiteral(" ORDER BY t.orderNew, t.rowid"));
            QStringList expected;
            for (const DbRow &r : db.query(full.sql, full.params)) expected << r.value(QStringLiteral("uid")).textOr();
            QStringList got;
            for (const DbRow &r : db.query(statement->list.sql, statement->list.params))
                got << r.value(QStringLiteral("uid")).textOr();
            EXPECT_EQ(got, expected);
        }
}

TEST_F(TaskLists, SharedMeansAWholeAddressOfTheList) {
    // "an@x.ru" is part of "jan@x.ru" but not one of the addresses.
    EXPECT_EQ(flat(TaskArgument(TaskType::shared), true, kAn), QStringList{});
    EXPECT_EQ(flat(TaskArgument(TaskType::shared), true, kJan), QStringList{"shared-jan"});
}

TEST_F(TaskLists, RowsCarryTheirJoinedNames) {
    const TaskListResult progress = load(TaskArgument(TaskType::progress));
    const TaskElement &e = progress.mine.front();
    EXPECT_EQ(e.projectName, "Garden");
    EXPECT_EQ(e.colorName, "Red");
    EXPECT_EQ(e.markerOrder, 5);
    EXPECT_TRUE(e.isUppercased);
    ASSERT_EQ(e.tags.size(), 2);
    EXPECT_EQ(e.tags[1].tagName, "twelve");
    const TaskListResult toMe = load(TaskArgument(TaskType::toMe, TaskListPerson{kBoss, kBoss, QString()}));
    EXPECT_EQ(toMe.others.front().customerName, "Boss");
    EXPECT_EQ(toMe.others.front().customerUid, "U-BOSS");
    // A marker uid that names no marker joins nothing.
    const TaskListResult inbox = load(TaskArgument(TaskType::unassembled));
    for (const TaskElement &t : inbox.mine)
        EXPECT_EQ(t.markerOrder, TaskElement::kNoMarkerOrder) << t.uid.toStdString();
}

TEST_F(TaskLists, CountsPerCategory) {
    sqlite::Connection &db = file->db.database();
    const auto tags = getTasksCountByFilter(TaskCountFilterType::byTags, db);
    EXPECT_EQ(tags.value("TAG-1"), 1);
    EXPECT_EQ(tags.value("TAG-12"), 2);
    EXPECT_EQ(getTasksCountByFilter(TaskCountFilterType::byProjects, db).value("P1"), 1);
    const auto markers = getTasksCountByFilter(TaskCountFilterType::byMarkers, db);
    EXPECT_EQ(markers.value("M1"), 1);
    EXPECT_EQ(markers.value("default"), 1);
}

} // namespace

namespace {

// Trees whose shape the lists must keep exactly: sub-trees with hidden and out-of-list middles,
// children read in order, cycles, a row that is its own parent, a repeating task with a child.
class TaskListTrees : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        now = std::make_unique<FixedNow>();
        file = std::make_unique<TaskDb>();
        file->open();
        file->exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Garden')"));
        const char *today = "05.03.2024 09:00:00";
        const char *todayEnd = "05.03.2024 10:00:00";
        file->insert({
                {.uid = "r1", .begin = today, .end = todayEnd, .project = "P1", .order = 10},
                {.uid = "m1", .parent = "r1", .order = 12},
                {.uid = "c1", .parent = "m1", .begin = today, .end = todayEnd, .project = "P1", .order = 11},
                {.uid = "c2", .parent = "m1", .status = 1, .order = 13},
                {.uid = "g2", .parent = "c2", .project = "P1", .order = 14},
                {.uid = "m2", .parent = "r1", .read = false, .order = 9},
                {.uid = "m2-kid", .parent = "m2", .order = 8},
                {.uid = "loop-a", .parent = "loop-b", .read = false, .order = 20},
                {.uid = "loop-b", .parent = "loop-a", .order = 21},
                {.uid = "self", .parent = "self", .order = 22},
                {.uid = "series",
                 .begin = "04.03.2024 10:00:00",
                 .end = "04.03.2024 11:00:00",
                 .project = "P1",
                 .order = 30,
                 .seriesType = 1,
                 .seriesAfterCount = 1},
                {.uid = "series-kid", .parent = "series", .order = 31},
                {.uid = "given", .customer = kBoss, .begin = today, .end = todayEnd, .order = 5},
                {.uid = "given-kid", .parent = "given", .performer = kBoss, .order = 6},
                {.uid = "orphan", .parent = "gone", .read = false, .order = 40},
        });
        // Discussions: every list counts them alike, whichever way it reads them.
        file->exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid) VALUES ('msg-1', 'r1'), ('msg-2', 'r1'),"
                                  " ('msg-3', 'c2'), ('msg-4', 'gone')"));
        file->exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid) VALUES ('file-1', 'm2'), ('file-2', 'r1')"));
    }
    static void TearDownTestSuite() {
        file.reset();
        now.reset();
    }

    // The list assembled literally: one read per parent with children, the roots' sub-trees
    // appended once per uid, then nesting, the nested-root cut and the split.
    static TaskListResult literal(TaskRowReader &reader, const TaskListRequest &r) {
        const auto statement =
                buildTaskListStatement({r.argument, r.login, r.canShowTask, r.overdueInToday, r.uid, r.now});
        if (!statement) return {};
        const QList<TaskElement> rows = reader.read(statement->list, r.login, r.now);
        QSet<QString> uids;
        for (const TaskElement &e : rows) uids.insert(e.uid);
        // A row whose parents lead back to a row already passed on the way closes a loop and is
        // a root as well; rows met on an earlier walk end a later one.
        QHash<QString, QString> parentOf;
        for (const TaskElement &e : rows) parentOf.insert(e.uid, e.parentUid);
        QSet<QString> closers, walked;
        for (const TaskElement &e : rows) {
            QStringList path;
            for (QString at = e.uid; !walked.contains(at) && uids.contains(at); at = parentOf.value(at)) {
                walked.insert(at);
                path << at;
                if (path.contains(parentOf.value(at))) {
                    closers.insert(at);
                    break;
                }
            }
        }
        QList<TaskElement> roots;
        QSet<QString> withChildren;
        for (const TaskElement &e : rows)
            if (!uids.contains(e.parentUid) || closers.contains(e.uid)) {
                roots << e;
                if (e.hasChilds) withChildren.insert(e.uid);
            }
        if (r.needRepeatTasks && r.argument->taskType == TaskType::monthCalendar) {
            const DateWindow w = task_windows::monthGrid(*r.argument->date());
            roots << getRepeatedTasks(reader, w.start, w.end.addMSecs(999), r.login, r.now);
        }
        QList<TaskElement> flat = roots;
        QSet<QString> done;
        for (qsizetype i = 0; i < roots.size(); ++i) {
            const QString uid = roots[i].uid;
            if (!withChildren.contains(uid) || done.contains(uid)) continue;
            done.insert(uid);
            QSet<QString> visited;
            RelatedTasks related =
                    getRelatedTasksWithFlat(reader, statement->related, r.canShowTask, uid, r.login, r.now, visited);
            flat << related.flat;
            roots[i].subElements << related.children;
        }
        TaskListResult out;
        if (r.needRepeatTasks) {
            out.flat = flat;
        } else {
            for (const TaskElement &e : flat)
                if (!out.flat.contains(e)) out.flat << e;
        }
        for (const TaskElement &e : removeNestedDuplicateRoots(sortElements(roots))) {
            const bool mine = e.type == TaskAssignmentType::my || e.type == TaskAssignmentType::byMe;
            (mine ? out.mine : out.others) << e;
        }
        std::stable_sort(out.others.begin(), out.others.end(),
                         [](const TaskElement &a, const TaskElement &b) { return a.orderNew < b.orderNew; });
        return out;
    }

    static inline std::unique_ptr<FixedNow> now;
    static inline std::unique_ptr<TaskDb> file;
};

TEST_F(TaskListTrees, EveryListKeepsTheShapeOfItsTrees) {
    const QDateTime march5(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
    struct Case {
        const char *what;
        std::optional<TaskArgument> arg;
        bool repeats = false;
        bool overdueInToday = false;
    };
    const Case cases[] = {
            {"every task", std::nullopt},
            {"today", TaskArgument(TaskType::today)},
            {"today with overdue", TaskArgument(TaskType::today), false, true},
            {"project", TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P1")})},
            {"unread", TaskArgument(TaskType::unread)},
            {"month grid with repeats", TaskArgument(TaskType::monthCalendar, march5), true},
            {"calendar of one project",
             TaskArgument(TaskType::monthCalendar, march5, {}, QStringList{QStringLiteral("P1")}), true},
    };
    TaskRowReader reader(file->db.database());
    for (const Case &c : cases)
        for (int hide : {1, 0}) {
            TaskListRequest r;
            r.argument = c.arg;
            r.login = kMe;
            r.canShowTask = hide;
            r.overdueInToday = c.overdueInToday;
            r.needRepeatTasks = c.repeats;
            r.now = taskListNow();
            const TaskListResult expected = literal(reader, r);
            const TaskListResult got = getTasksByFilter(reader, r);
            const std::string what = std::string(c.what) + (hide ? " (closed hidden)" : "");
            EXPECT_EQ(uidsOf(got.flat), uidsOf(expected.flat)) << what;
            EXPECT_EQ(uidsOf(got.mine), uidsOf(expected.mine)) << what;
            EXPECT_EQ(uidsOf(got.others), uidsOf(expected.others)) << what;
            EXPECT_TRUE(got.flat == expected.flat && got.mine == expected.mine && got.others == expected.others)
                    << what;
            // Whether a row has children counts the hidden ones too (m1 over a closed c2).
            for (qsizetype i = 0; i < std::min(got.flat.size(), expected.flat.size()); ++i)
                EXPECT_EQ(got.flat[i].hasChilds, expected.flat[i].hasChilds)
                        << what << ' ' << got.flat[i].uid.toStdString();
        }
    // The shape they agree on: a row of the project under a middle outside it is nested, not a
    // root; one under a hidden middle stays a root of its own.
    TaskListRequest r;
    r.argument = TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P1")});
    r.login = kMe;
    r.now = taskListNow();
    const TaskListResult project = getTasksByFilter(reader, r);
    r.argument.reset();
    for (const TaskElement &e : getTasksByFilter(reader, r).flat) {
        const auto expect = [&](const char *uid, int messages, int files, bool children) {
            if (e.uid != QLatin1String(uid)) return;
            EXPECT_EQ(e.countMessages, messages) << uid;
            EXPECT_EQ(e.countFiles, files) << uid;
            EXPECT_EQ(e.hasChilds, children) << uid;
        };
        expect("r1", 2, 1, true);
        expect("m1", 0, 0, true);
        expect("m2", 0, 1, true);
        expect("c1", 0, 0, false);
    }
    ASSERT_EQ(uidsOf(project.mine), (QStringList{"r1", "g2", "series"}));
    const TaskElement &r1 = project.mine.front();
    ASSERT_EQ(uidsOf(r1.subElements), (QStringList{"m2", "m1"}));
    EXPECT_EQ(uidsOf(r1.subElements[0].subElements), QStringList{"m2-kid"});
    EXPECT_EQ(uidsOf(r1.subElements[1].subElements), QStringList{"c1"});
    EXPECT_EQ(uidsOf(project.flat), (QStringList{"r1", "c1", "g2", "series", "m2", "m1", "m2-kid", "series-kid"}));
}

} // namespace

namespace {

TEST(TaskListRelease, AHandedOverListIsFreed) {
    TaskElement e;
    e.name = QStringLiteral("a name of task %1").arg(1); // built at run time: counted references
    const QString probe = e.name;
    TaskListResult list;
    list.flat = {e, e};
    list.mine = {e};
    e = TaskElement();
    ASSERT_FALSE(probe.isDetached());
    releaseTaskListOffThread(std::move(list));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(probe.isDetached()); // no element holds the text any more
}

} // namespace

namespace {

// A sub-task row with a field that cannot be read stays in its root's sub-tree (the field reads
// as its empty value); a failing read of the sub-trees fails the load when the caller asks for that.
TEST(TaskListSubTreeFailure, ABrokenSubTaskKeepsItsPlaceInTheSubTree) {
    FixedNow now;
    TaskDb file;
    file.open();
    file.insert({{.uid = "broken-root", .project = "P1", .order = 1},
                 {.uid = "bad-child", .parent = "broken-root", .order = 2},
                 {.uid = "good-child", .parent = "broken-root", .order = 3},
                 {.uid = "root", .project = "P1", .order = 4},
                 {.uid = "child", .parent = "root", .order = 5}});
    file.exec(QStringLiteral("UPDATE Tasks SET termEnd = 'not a date' WHERE uid = 'bad-child'"));
    TaskRowReader reader(file.db.database());
    TaskListRequest r;
    r.argument = TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P1")});
    r.login = kMe;
    r.now = taskListNow();
    const TaskListResult list = getTasksByFilter(reader, r);
    EXPECT_EQ(uidsOf(list.flat), (QStringList{"broken-root", "root", "bad-child", "good-child", "child"}));
    ASSERT_EQ(uidsOf(list.mine), (QStringList{"broken-root", "root"}));
    ASSERT_EQ(uidsOf(list.mine[0].subElements), (QStringList{"bad-child", "good-child"}));
    EXPECT_EQ(list.mine[0].subElements[0].termEnd, emptyTaskEnd());
    EXPECT_EQ(uidsOf(list.mine[1].subElements), QStringList{"child"});
    r.failOnRelatedReadError = true;
    sqlite::ScopedFault fault(2, true); // the list's statement reads; every read after it fails
    EXPECT_THROW(getTasksByFilter(reader, r), std::exception);
}

} // namespace

namespace {

// Rows of one read share their tag lists and repeated texts; each row still gets exactly its
// own tags, whatever rows came before it.
TEST(TaskListSharedTexts, EachRowKeepsItsOwnTags) {
    FixedNow now;
    TaskDb file;
    file.open();
    file.exec(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES ('TAG-1', 'one', '#111'), "
                             "('TAG-12', 'twelve', '#121')"));
    file.insert({{.uid = "a", .tags = "TAG-1..TAG-12", .order = 1},
                 {.uid = "b", .tags = "TAG-1..TAG-12", .order = 2},
                 {.uid = "c", .tags = "tag-12..TAG-12..TAG-9", .order = 3},
                 {.uid = "d", .order = 4},
                 {.uid = "e", .tags = "TAG-1..TAG-12", .order = 5}});
    TaskRowReader reader(file.db.database());
    TaskListRequest r;
    r.login = kMe;
    r.now = taskListNow();
    const TaskListResult list = getTasksByFilter(reader, r);
    ASSERT_EQ(uidsOf(list.flat), (QStringList{"a", "b", "c", "d", "e"}));
    const auto names = [](const TaskElement &t) {
        QStringList out;
        for (const TagByTaskElement &tag : t.tags) out << tag.tagName + QLatin1Char('/') + tag.tagColor;
        return out;
    };
    const QStringList both{"one/#111", "twelve/#121"};
    EXPECT_EQ(names(list.flat[0]), both);
    EXPECT_EQ(names(list.flat[1]), both);
    EXPECT_EQ(names(list.flat[2]), QStringList{"twelve/#121"});
    EXPECT_TRUE(list.flat[3].tags.isEmpty());
    EXPECT_EQ(names(list.flat[4]), both);
    // The same rows read one by one, each through its own reader, are equal element by element.
    for (const TaskElement &t : list.flat) {
        TaskRowReader alone(file.db.database());
        TaskListRequest one = r;
        one.uid = t.uid;
        EXPECT_EQ(getTasksByFilter(alone, one).flat, QList<TaskElement>{t}) << t.uid.toStdString();
    }
}

// Rows that repeat the project, people or markers of the row before them, and rows that change
// them, each carry the names of their own.
TEST(TaskListSharedTexts, EachRowJoinsItsOwnNames) {
    FixedNow now;
    TaskDb file;
    file.open();
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Garden'), ('P2', 'House')"));
    file.exec(QStringLiteral("INSERT INTO Markers (uid, name, backColor, textColor, orderInt, isUpperCase) VALUES "
                             "('M1', 'Red', '#f00', '#fff', 5, 1), ('M2', 'Blue', '#00f', '#000', 7, 0)"));
    file.exec(QStringLiteral("INSERT INTO Employees (email, name) VALUES ('boss@x.ru', 'Boss'), ('jan@x.ru', 'Jan')"));
    file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('U-BOSS', 'boss@x.ru', 'The boss')"));
    file.insert({{.uid = "a", .customer = kBoss, .project = "P1", .marker = "M1", .order = 1},
                 {.uid = "b", .customer = kBoss, .project = "P1", .marker = "M1", .order = 2},
                 {.uid = "c", .performer = kJan, .project = "P2", .marker = "M2", .order = 3},
                 {.uid = "d", .order = 4},
                 {.uid = "e", .customer = kBoss, .performer = kJan, .project = "P1", .marker = "M1", .order = 5}});
    TaskRowReader reader(file.db.database());
    TaskListRequest r;
    r.login = kMe;
    r.now = taskListNow();
    const TaskListResult list = getTasksByFilter(reader, r);
    ASSERT_EQ(uidsOf(list.flat), (QStringList{"a", "b", "c", "d", "e"}));
    const auto joined = [](const TaskElement &t) {
        return QStringList{t.projectName, t.customerName, t.customerUid, t.performerName, t.colorName};
    };
    EXPECT_EQ(joined(list.flat[0]), (QStringList{"Garden", "Boss", "U-BOSS", "", "Red"}));
    EXPECT_EQ(joined(list.flat[1]), joined(list.flat[0]));
    EXPECT_EQ(joined(list.flat[2]), (QStringList{"House", "", "", "Jan", "Blue"}));
    EXPECT_EQ(joined(list.flat[3]), (QStringList{"", "", "", "", ""}));
    EXPECT_EQ(joined(list.flat[4]), (QStringList{"Garden", "Boss", "U-BOSS", "Jan", "Red"}));
    for (const TaskElement &t : list.flat) {
        TaskRowReader alone(file.db.database());
        TaskListRequest one = r;
        one.uid = t.uid;
        EXPECT_EQ(getTasksByFilter(alone, one).flat, QList<TaskElement>{t}) << t.uid.toStdString();
    }
}

// A list's first screen: the first own and the first others' roots of the whole list, each with
// its whole tree, and none that the whole list nests under a parent past the cut; a list no
// longer than the cut is read whole.
TEST(TaskListFirstRows, AreTheStartOfEachOwnersRootsOfTheWholeList) {
    FixedNow now;
    TaskDb file;
    file.open();
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Garden')"));
    for (int i = 0; i < 12; ++i) {
        const QByteArray own = QByteArray("own-") + QByteArray::number(i);
        const QByteArray other = QByteArray("other-") + QByteArray::number(i);
        file.insert(taskOf({.uid = own.constData(), .project = "P1", .order = double(i)}));
        file.insert(taskOf({.uid = other.constData(), .customer = kBoss, .project = "P1", .order = i + 0.5}));
    }
    file.insert({// Under an own root: its tree comes with it.
                 {.uid = "own-0-child", .parent = "own-0", .order = 0},
                 // Early in the list, but nested under a parent of the list that comes late.
                 {.uid = "early-child", .parent = "late-parent", .project = "P1", .order = 0.1},
                 {.uid = "late-parent", .customer = kBoss, .project = "P1", .order = 50},
                 // Its parent is outside the list: a root of its own.
                 {.uid = "outside", .order = -5},
                 {.uid = "under-outside", .parent = "outside", .project = "P1", .order = 0.2}});
    TaskRowReader reader(file.db.database());
    TaskListRequest r;
    r.argument = TaskArgument(TaskType::project, ProjectElement{.uid = QStringLiteral("P1")});
    r.login = kMe;
    r.now = taskListNow();
    const TaskListResult whole = getTasksByFilter(reader, r);
    ASSERT_FALSE(whole.partial);
    r.firstRows = 4;
    const TaskListResult first = getTasksByFilter(reader, r);
    EXPECT_TRUE(first.partial);
    EXPECT_EQ(uidsOf(first.mine), (QStringList{"own-0", "under-outside", "own-1"}));
    EXPECT_EQ(uidsOf(first.others), (QStringList{"other-0", "other-1", "other-2", "other-3"}));
    for (qsizetype i = 0; i < first.mine.size(); ++i) EXPECT_EQ(first.mine[i], whole.mine[i]);
    for (qsizetype i = 0; i < first.others.size(); ++i) EXPECT_EQ(first.others[i], whole.others[i]);
    const QStringList wholeFlat = uidsOf(whole.flat);
    for (const QString &uid : uidsOf(first.flat)) EXPECT_TRUE(wholeFlat.contains(uid)) << uid.toStdString();
    EXPECT_TRUE(uidsOf(first.flat).contains(QStringLiteral("own-0-child")));
    EXPECT_FALSE(uidsOf(first.flat).contains(QStringLiteral("early-child")));

    // Past the list's length the read is the whole list.
    r.firstRows = 40;
    const TaskListResult all = getTasksByFilter(reader, r);
    EXPECT_FALSE(all.partial);
    EXPECT_EQ(all, whole);
}

// A day's list comes whole from its first read, however long (its candidates come from the term
// indexes, which each statement of a cut reads again); Today with the overdue tasks is cut.
TEST(TaskListFirstRows, ADaysListComesWholeAndTodayWithTheOverdueIsCut) {
    FixedNow now;
    TaskDb file;
    file.open();
    for (int i = 0; i < 8; ++i) {
        const QByteArray n = QByteArray::number(i);
        file.insert({{.uid = QByteArray("today-" + n).constData(),
                      .begin = "05.03.2024 09:00:00",
                      .end = "05.03.2024 11:00:00",
                      .order = double(i)},
                     {.uid = QByteArray("given-" + n).constData(),
                      .customer = kBoss,
                      .customerBegin = "05.03.2024 08:00:00",
                      .customerEnd = "05.03.2024 18:00:00",
                      .order = i + 0.5},
                     {.uid = QByteArray("overdue-" + n).constData(),
                      .begin = "04.03.2024 09:00:00",
                      .end = "04.03.2024 10:00:00",
                      .order = i + 0.25}});
    }
    TaskRowReader reader(file.db.database());
    struct Case {
        const char *name;
        TaskArgument argument;
        bool overdueInToday;
        bool cut;
    };
    const Case cases[] = {
            {"today", TaskArgument(TaskType::today), false, false},
            {"a date of today", TaskArgument(TaskType::date, day(2024, 3, 5)), false, false},
            {"another date", TaskArgument(TaskType::date, day(2024, 3, 4)), true, false},
            {"today with the overdue", TaskArgument(TaskType::today), true, true},
            {"a date of today with the overdue", TaskArgument(TaskType::date, day(2024, 3, 5)), true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskListRequest r;
        r.argument = c.argument;
        r.login = kMe;
        r.now = taskListNow();
        r.overdueInToday = c.overdueInToday;
        const TaskListResult whole = getTasksByFilter(reader, r);
        ASSERT_GT(whole.mine.size() + whole.others.size(), 4);
        r.firstRows = 2;
        const TaskListResult first = getTasksByFilter(reader, r);
        EXPECT_EQ(first.partial, c.cut);
        if (!c.cut) EXPECT_EQ(first, whole);
        else EXPECT_EQ(uidsOf(first.mine), uidsOf(whole.mine).mid(0, 2));
    }
}

// In a file of thousands of tasks, a first screen read from the start of the file's order (a list
// that fills it there, or has a few of its rows there), from past it (a list whose rows come late),
// or with a task without an order (which comes first) is the start of the whole list, each owner's
// part alike, or the whole list.
TEST(TaskListFirstRows, AreTheWholeListsStartWhereverItsRowsLieInALargeFile) {
    FixedNow now;
    TaskDb file;
    file.open();
    file.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 4500; ++i)
        file.insert(taskOf({.uid = QByteArray("filler-" + QByteArray::number(i)).constData(), .order = double(i)}));
    auto add = [&](const char *project, double from, double step) {
        for (int i = 0; i < 6; ++i) {
            const QByteArray own = QByteArray(project) + "-own-" + QByteArray::number(i);
            const QByteArray other = QByteArray(project) + "-other-" + QByteArray::number(i);
            file.insert(taskOf({.uid = own.constData(), .project = project, .order = from + i * step}));
            file.insert(taskOf(
                    {.uid = other.constData(), .customer = kBoss, .project = project, .order = from + i * step + 0.5}));
        }
    };
    add("early", 0.25, 7);       // among the first rows of the order
    add("late", 6000.25, 1);     // past the first thousands
    add("spread", 100.25, 2000); // a few among them
    add("unordered", 10.25, 1);
    file.exec(QStringLiteral("UPDATE Tasks SET orderNew = NULL WHERE uid IN ('unordered-own-5', 'unordered-other-5')"));
    file.exec(QStringLiteral("COMMIT"));
    TaskRowReader reader(file.db.database());
    for (const char *project : {"early", "late", "spread", "unordered"}) {
        SCOPED_TRACE(project);
        TaskListRequest r;
        r.argument = TaskArgument(TaskType::project, ProjectElement{.uid = QString::fromLatin1(project)});
        r.login = kMe;
        r.now = taskListNow();
        const TaskListResult whole = getTasksByFilter(reader, r);
        ASSERT_EQ(whole.mine.size(), 6);
        ASSERT_EQ(whole.others.size(), 6);
        r.firstRows = 4;
        const TaskListResult first = getTasksByFilter(reader, r);
        if (!first.partial) {
            EXPECT_EQ(first, whole);
            continue;
        }
        EXPECT_EQ(uidsOf(first.mine), uidsOf(whole.mine).mid(0, 4));
        EXPECT_EQ(uidsOf(first.others), uidsOf(whole.others).mid(0, 4));
    }
}

} // namespace
