/*
 * Checks the two rules that keep a shown task list current without a reload: one says whether a
 * changed task should join the list, the other whether it should leave. Each test takes a plain
 * task from task(), changes the few fields that matter and judges it against a list argument and a
 * context from ctx(). The clock in that context stands at 10:00 on 5 March 2024, so the dates in
 * the tests are read relative to that moment. No database or bloc takes part.
 */
#include "domain/bloc/task_list/task_list_membership.h"

#include "support/scoped_tz.h"

#include <gtest/gtest.h>

using namespace vel;

namespace task_list_membership_test {
namespace {

const QString kMe = QStringLiteral("me@x.ru");
const QString kBoss = QStringLiteral("boss@x.ru");

// Builds a wall-clock value. The UTC mark keeps the digits as given, whatever zone the machine
// uses and with no daylight-saving gap to fall into.
QDateTime w(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The neutral starting point: the user's own task, read, without dates, project, marker or tags.
// As it stands it belongs in the unassembled list, so each other case must change something to
// make it fit.
TaskElement task() {
    TaskElement t;
    t.uid = QStringLiteral("T");
    t.customerEmail = kMe;
    t.performerEmail = kMe;
    t.termBegin = emptyTaskBegin();
    t.termEnd = emptyTaskEnd();
    t.customerTermBegin = emptyTaskBegin();
    t.customerTermEnd = emptyTaskEnd();
    t.canShow = true;
    t.isRead = true;
    t.type = TaskAssignmentType::my;
    return t;
}

// With the default of 1, a task that ended before today does not count as overdue in the today
// list; 0 makes it count.
MembershipContext ctx(qint64 navShowOverdue = 1) {
    MembershipContext c;
    c.login = kMe;
    c.now = w(2024, 3, 5, 10);
    c.navShowOverdue = navShowOverdue;
    return c;
}

} // namespace

// One row per list kind: a task that belongs, a task that does not, each judged by both rules.
TEST(TaskListMembership, EveryListKindAddsWhatBelongsAndRemovesWhatDoesNot) {
    const ProjectElement project{QStringLiteral("P1")};
    TagElement tag;
    tag.uid = QStringLiteral("G1");
    MarkerElement marker;
    marker.uid = QStringLiteral("M1");
    // Both functions edit a fresh neutral task; an empty one means the neutral task already gives
    // the wanted answer.
    struct Case {
        TaskType type;
        TaskArgumentValue value;
        std::function<void(TaskElement &)> belongs;
        std::function<void(TaskElement &)> doesNot;
    };
    // 09:00 to 11:00 lies around the context's 10:00, so the task is running now and not merely
    // dated today.
    auto today = [](TaskElement &t) {
        t.termBegin = w(2024, 3, 5, 9);
        t.termEnd = w(2024, 3, 5, 11);
    };
    // Exactly seven days later. 12 March falls inside the week of 11 to 17 March used below and
    // outside today, so the same pair serves the date and week lists in reverse.
    auto nextWeek = [](TaskElement &t) {
        t.termBegin = w(2024, 3, 12, 9);
        t.termEnd = w(2024, 3, 12, 11);
    };
    const std::vector<Case> cases = {
            {TaskType::today, {}, today, nextWeek},
            {TaskType::progress, {}, [](TaskElement &t) { t.status = 4; }, [](TaskElement &t) { t.status = 6; }},
            {TaskType::unread, {}, [](TaskElement &t) { t.isRead = false; }, [](TaskElement &) {}},
            {TaskType::unassembled,
             {},
             [](TaskElement &) {},
             [](TaskElement &t) { t.projectUid = QStringLiteral("P1"); }},
            {TaskType::inFocus, {}, [](TaskElement &t) { t.isFocused = true; }, [](TaskElement &) {}},
            {TaskType::readyToApprove,
             {},
             [](TaskElement &t) {
                 // Status 5 is not enough: the task must also be done by someone else for the
                 // user. The opposite case has the same status but the user as performer, and
                 // stays out.
                 t.performerEmail = kBoss;
                 t.status = 5;
             },
             [](TaskElement &t) { t.status = 5; }},
            {TaskType::project, project, [](TaskElement &t) { t.projectUid = QStringLiteral("P1"); },
             [](TaskElement &) {}},
            {TaskType::marker, marker, [](TaskElement &t) { t.markerUid = QStringLiteral("M1"); },
             [](TaskElement &) {}},
            {TaskType::tag, tag,
             [](TaskElement &t) {
                 t.tags = {{{}, {}, QStringLiteral("G1")}};
             },
             [](TaskElement &) {}},
            {TaskType::byMe, TaskListPerson{kBoss, {}, {}}, [](TaskElement &t) { t.performerEmail = kBoss; },
             [](TaskElement &) {}},
            {TaskType::employee, TaskListPerson{{}, kBoss, {}}, [](TaskElement &t) { t.performerEmail = kBoss; },
             [](TaskElement &) {}},
            {TaskType::shared,
             {},
             [](TaskElement &t) {
                 t.customerEmail = kBoss;
                 t.performerEmail = kBoss;
                 t.sharedEmails = QStringLiteral("a@x.ru..me@x.ru");
             },
             [](TaskElement &t) {
                 t.customerEmail = kBoss;
                 t.performerEmail = kBoss;
                 t.sharedEmails = QStringLiteral("someme@x.ru");
             }},
            {TaskType::date, w(2024, 3, 12), nextWeek, today},
            {TaskType::month, w(2024, 4, 1),
             [](TaskElement &t) {
                 // The argument is 1 April and the task falls on 30 April, so the whole month
                 // counts and not just the day given.
                 t.termBegin = w(2024, 4, 30, 9);
                 t.termEnd = w(2024, 4, 30, 10);
             },
             today},
            {TaskType::week, WeekRange{w(2024, 3, 11), w(2024, 3, 17, 23, 59, 59)}, nextWeek, today},
            {TaskType::paused, {}, [](TaskElement &t) { t.status = 6; }, [](TaskElement &) {}},
            {TaskType::search, SearchQuery{QStringLiteral("ЁЛКА"), false},
             [](TaskElement &t) { t.name = QStringLiteral("новая ёлка"); },
             [](TaskElement &t) { t.name = QStringLiteral("ель"); }},
    };
    for (const Case &c : cases) {
        const TaskArgument a(c.type, c.value);
        // New copies for each case, so that no edit carries over to the next one.
        TaskElement in = task(), out = task();
        c.belongs(in);
        c.doesNot(out);
        // The two rules must give opposite answers for the same task. If both said yes, a task
        // could be added and removed in turn; if both said no for a fitting task, it would never
        // appear.
        EXPECT_TRUE(TaskListMembership::needAddTask(in, a, ctx())) << taskTypeName(c.type).toStdString();
        EXPECT_FALSE(TaskListMembership::needDeleteTaskInList(in, a, ctx())) << taskTypeName(c.type).toStdString();
        EXPECT_FALSE(TaskListMembership::needAddTask(out, a, ctx())) << taskTypeName(c.type).toStdString();
        EXPECT_TRUE(TaskListMembership::needDeleteTaskInList(out, a, ctx())) << taskTypeName(c.type).toStdString();
    }
    // The kinds that rely on full reloads never add and always keep.
    for (TaskType t : {TaskType::none, TaskType::toMe, TaskType::monthCalendar, TaskType::fiveMonths, TaskType::year,
                       TaskType::tenYears, TaskType::tagsAndColors}) {
        EXPECT_FALSE(TaskListMembership::needAddTask(task(), TaskArgument(t), ctx())) << taskTypeName(t).toStdString();
        EXPECT_FALSE(TaskListMembership::needDeleteTaskInList(task(), TaskArgument(t), ctx()))
                << taskTypeName(t).toStdString();
    }
}

TEST(TaskListMembership, TodayRulesForDelegatedForeignAndCompletedTasks) {
    const TaskArgument today(TaskType::today);
    TaskElement delegated = task();
    // The dates fit today and the user is still the customer, yet the task stays out because
    // someone else performs it.
    delegated.performerEmail = kBoss;
    delegated.termBegin = w(2024, 3, 5, 9);
    delegated.termEnd = w(2024, 3, 5, 11);
    EXPECT_FALSE(TaskListMembership::needAddTask(delegated, today, ctx()));
    EXPECT_TRUE(TaskListMembership::needDeleteTaskInList(delegated, today, ctx()));

    TaskElement foreign = task();
    // Here the user is neither customer nor performer, and the span from 4 to 6 March covers
    // today.
    foreign.customerEmail = kBoss;
    foreign.performerEmail = kBoss;
    foreign.termBegin = w(2024, 3, 4);
    foreign.termEnd = w(2024, 3, 6);
    EXPECT_TRUE(TaskListMembership::needAddTask(foreign, today, ctx())); // dates pass the gate

    TaskElement completed = task();
    completed.status = 1;
    const TaskArgument inbox(TaskType::unassembled);
    EXPECT_TRUE(TaskListMembership::needDeleteTaskInList(completed, inbox, ctx()));
    MembershipContext showing = ctx();
    // The context's default takes a completed task out of the list; with 0 here the same task
    // stays.
    showing.canShow = 0;
    EXPECT_FALSE(TaskListMembership::needDeleteTaskInList(completed, inbox, showing));

    MembershipContext nobody = ctx();
    // Without a login neither rule acts, even for a task that would fit the list: nothing is added
    // and nothing removed.
    nobody.login.reset();
    EXPECT_FALSE(TaskListMembership::needAddTask(task(), inbox, nobody));
    EXPECT_FALSE(TaskListMembership::needDeleteTaskInList(task(), inbox, nobody));
}

// The end is compared as a wall-clock value with today's midnight: no zone offset enters, so
// the answer is the same west and east of UTC.
TEST(TaskListMembership, OverdueInTodayComparesWallClockWithMidnightInEveryZone) {
    // One zone lies behind UTC and the other ahead. An offset slipped into the comparison would
    // carry 00:30 back to 4 March in one of them and 23:00 forward to 5 March in the other, so one
    // check would fail in each zone.
    for (const char *zone : {"America/Los_Angeles", "Asia/Tokyo"}) {
        vel::test::ScopedTz tz(zone);
        TaskElement t = task();
        t.termBegin = w(2024, 3, 4, 9);
        t.termEnd = w(2024, 3, 4, 23);
        EXPECT_TRUE(TaskListMembership::isTaskOverdueInToday(t, ctx(0))) << zone;
        // Half past midnight has passed by 10:00, but the task is still not overdue here, because
        // its end is measured against midnight and not against the current time.
        t.termEnd = w(2024, 3, 5, 0, 30);
        EXPECT_FALSE(TaskListMembership::isTaskOverdueInToday(t, ctx(0))) << zone;
        // Back to the end that counted as overdue above, so the flag in the context is the sole
        // difference.
        t.termEnd = w(2024, 3, 4, 23);
        EXPECT_FALSE(TaskListMembership::isTaskOverdueInToday(t, ctx(1))) << zone;
    }
}

TEST(TaskListMembership, SearchHidesClosedTasksByWhoSeesThem) {
    const TaskArgument hide(TaskType::search, SearchQuery{QStringLiteral("task"), true});
    TaskElement mine = task();
    // The name matches the query apart from case, so the removal below comes from the status and
    // not from the text.
    mine.name = QStringLiteral("Task");
    mine.status = 1;
    EXPECT_TRUE(TaskListMembership::needDeleteTaskInList(mine, hide, ctx()));
    // Starts from the closed task, then makes both people someone else and sets status 8, so the
    // hiding is also checked for a viewer who is neither of them.
    TaskElement sharedRejected = mine;
    sharedRejected.customerEmail = kBoss;
    sharedRejected.performerEmail = kBoss;
    sharedRejected.status = 8;
    EXPECT_TRUE(TaskListMembership::needDeleteTaskInList(sharedRejected, hide, ctx()));
    // The same query without hiding: the completed task stays, which shows that the flag and not
    // the search text removed it.
    const TaskArgument show(TaskType::search, SearchQuery{QStringLiteral("task"), false});
    EXPECT_FALSE(TaskListMembership::needDeleteTaskInList(mine, show, ctx()));
}
} // namespace task_list_membership_test
