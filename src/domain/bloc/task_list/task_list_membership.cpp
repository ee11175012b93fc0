/*
 * Answers whether a task enters, stays in or leaves an open list, computing only from its inputs
 * and changing nothing. needAddTask and needDeleteTaskInList switch over the list's kind and lean
 * on the same helpers, so that with a login their list rules are opposites; the removal side also
 * filters out closed tasks first. belongsAsNewTask is a variant for new tasks that can decline to
 * answer. Date lists end in isTaskInRange, and Today adds isTaskOverdueInToday. A change to one
 * switch usually needs the same change in the other.
 */
#include "domain/bloc/task_list/task_list_membership.h"

#include "domain/models/calendar/calendar_utils.h"

namespace vel {

namespace {

// Without a login this is false for every email, so a negated isMe is then true; callers that rely
// on the negation also test ctx.login.
bool isMe(const QString &email, const MembershipContext &ctx) { return ctx.login && email == *ctx.login; }

bool customerCompleted(int s) { return s == 1 || s == 7; }
// Differs from customerCompleted by 5 and 8: a task in status 5 is gone for its performer while
// its customer still sees it, which the readyToApprove list depends on.
bool hiddenForPerformer(int s) { return s == 1 || s == 5 || s == 7 || s == 8; }

bool overdue(const TaskElement &t, const MembershipContext &ctx) {
    return TaskElement::getOverdue(t.customerTermEnd, wallClockMillis(t.customerTermEnd), t.status, t.termEnd,
                                   wallClockMillis(t.termEnd), t.type, ctx.now);
}

bool hasTag(const TaskElement &t, const QString &uid) {
    for (const auto &tag : t.tags)
        if (tag.tagUid == uid) return true;
    return false;
}

QString paramUid(const TaskArgument &a) { return a.entityUid().value_or(QString()); }

// The Today rule over a range: a task I gave to someone else shows only when it is overdue.
bool todayRule(const TaskElement &t, const QDateTime &from, const QDateTime &to, const MembershipContext &ctx) {
    // isTaskInRange rejects a task given to someone else, so lateness is the only way such a task
    // can reach Today.
    if (isMe(t.customerEmail, ctx) && !isMe(t.performerEmail, ctx))
        return TaskListMembership::isTaskOverdueInToday(t, ctx);
    return TaskListMembership::isTaskInRange(t, from, to, ctx) || TaskListMembership::isTaskOverdueInToday(t, ctx);
}

// Being the customer or the performer takes precedence: such a task does not count as shared even
// when my email is also among the shared ones.
bool isSharedWithMe(const TaskElement &t, const MembershipContext &ctx) {
    return ctx.login && !t.sharedEmails.isEmpty() && emailListContains(t.sharedEmails, *ctx.login) &&
            !isMe(t.customerEmail, ctx) && !isMe(t.performerEmail, ctx);
}

// A task leaves the inbox as soon as it gets a date, a project, a marker, a tag or another person.
bool isInbox(const TaskElement &t, const MembershipContext &ctx) {
    return ctx.login && TaskListMembership::hasNoDates(t) && isMe(t.customerEmail, ctx) &&
            isMe(t.performerEmail, ctx) && t.projectUid.isEmpty() && t.markerUid.isEmpty() && t.tags.isEmpty();
}

// An argument that holds no WeekRange gives two invalid dates.
std::pair<QDateTime, QDateTime> weekRange(const TaskArgument &a) {
    if (const auto *w = std::get_if<WeekRange>(&a.currentValue)) return {w->termBegin, w->termEnd};
    return {};
}

QDateTime paramDate(const TaskArgument &a) { return a.date() ? *a.date() : QDateTime(); }

bool sameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

} // namespace

// Keeps the calendar day as written and converts no zone: 5 May 10:00 becomes 5 May 00:00. UTC is
// only a uniform label for the wall-clock digits here.
QDateTime TaskListMembership::startOfDay(const QDateTime &d) { return QDateTime(d.date(), QTime(0, 0), Qt::UTC); }
QDateTime TaskListMembership::endOfDay(const QDateTime &d) { return QDateTime(d.date(), QTime(23, 59, 59), Qt::UTC); }
QDateTime TaskListMembership::endOfMonth(const QDateTime &d) {
    // Going through the first of the month avoids clamped month lengths: 15 Feb 2024 gives 1 Feb,
    // then 1 Mar, then 29 Feb at 23:59:59.
    const QDate first(d.date().year(), d.date().month(), 1);
    return QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59), Qt::UTC);
}

// The years 1900 and 9000 stand for an absent begin and an absent end. Both must be present, so a
// task with just one real date counts as dated.
bool TaskListMembership::hasNoDates(const TaskElement &t) {
    return t.termBegin.date().year() == 1900 && t.termEnd.date().year() == 9000;
}

bool TaskListMembership::involvesMe(const TaskElement &t, const MembershipContext &ctx) {
    return isMe(t.customerEmail, ctx) || isMe(t.performerEmail, ctx) ||
            (ctx.login && emailListContains(t.sharedEmails, *ctx.login));
}

// An empty query matches every task, because contains() is true for an empty needle. The same
// happens when the argument holds neither a SearchQuery nor a QString.
bool TaskListMembership::matchesSearch(const TaskElement &t, const TaskArgument &a) {
    QString text;
    if (const auto *q = std::get_if<SearchQuery>(&a.currentValue)) text = q->text;
    else if (const auto *s = std::get_if<QString>(&a.currentValue)) text = *s;
    // toLower is Unicode-aware on both sides ("Ё" and "ё" match).
    const QString needle = text.toLower();
    return t.name.toLower().contains(needle) || t.description.toLower().contains(needle);
}

bool TaskListMembership::isTaskInRange(const TaskElement &task, const QDateTime &start, const QDateTime &end,
                                       const MembershipContext &ctx) {
    if (ctx.login && isMe(task.customerEmail, ctx) && !isMe(task.performerEmail, ctx)) return false;
    const auto [begin, finish] = CalendarUtils::getTaskActualDate(task, ctx.login);
    // With only one of the marker years the task remains open on that side: begin in 1900 and
    // finish on 10 May covers 5 May.
    if (begin.date().year() == 1900 && finish.date().year() == 9000) return false;
    const qint64 a = wallClockMillis(begin), b = wallClockMillis(finish);
    const qint64 c = wallClockMillis(start), d = wallClockMillis(end);
    // The terms in order: the task covers the range, starts inside it and runs on, started earlier
    // and ends inside, or lies wholly within. For ordered ends this means a <= d and b >= c, with
    // touching ends included. For the range 5 May 00:00:00 to 23:59:59, a task from 4 May 10:00 to
    // 5 May 00:00:00 matches the third term, while one starting on 6 May 00:00:00 matches none.
    return (c >= a && b >= d) || (a >= c && d >= a && b >= d) || (c >= a && b >= c && d >= b) || (a >= c && d >= b);
}

bool TaskListMembership::isTaskOverdueInToday(const TaskElement &task, const MembershipContext &ctx) {
    // The setting is inverted: 0 turns overdue tasks on, and other values turn them off.
    if (ctx.navShowOverdue != 0) return false;
    if (ctx.login && isMe(task.customerEmail, ctx)) {
        if (!task.canShow || customerCompleted(task.status) || task.status == 3) return false;
        // A task without a begin is not late here even if its end has passed. The exact day is
        // compared, not just the year as in hasNoDates.
        if (task.termBegin.date() == QDate(1900, 1, 1)) return false;
        // Wall-clock against wall-clock: the end lies before today's midnight. No zone offset
        // enters, so the rule holds on both sides of UTC.
        return wallClockMillis(task.termEnd) < wallClockMillis(startOfDay(ctx.now));
    }
    return overdue(task, ctx);
}

bool TaskListMembership::needAddTask(const TaskElement &t, const TaskArgument &a, const MembershipContext &ctx) {
    // Keeps undated tasks of other people out of the date lists; a dated task passes, and so does
    // one that involves me.
    const bool gate = involvesMe(t, ctx) || !hasNoDates(t);
    switch (a.taskType) {
    case TaskType::today: return ctx.login && gate && todayRule(t, startOfDay(ctx.now), endOfDay(ctx.now), ctx);
    case TaskType::progress: return t.status == 4;
    case TaskType::overdue: return overdue(t, ctx);
    case TaskType::unread: return !t.isRead;
    case TaskType::unassembled: return isInbox(t, ctx);
    case TaskType::inFocus: return t.isFocused;
    case TaskType::readyToApprove:
        return ctx.login && isMe(t.customerEmail, ctx) && !isMe(t.performerEmail, ctx) && t.status == 5;
    case TaskType::project: return t.projectUid == paramUid(a);
    case TaskType::marker: return t.markerUid == paramUid(a);
    case TaskType::tag: return hasTag(t, paramUid(a));
    // The two person lists compare the performer with different fields, login here and email
    // below, and a missing person matches nothing.
    case TaskType::byMe: return a.person() && t.performerEmail == a.person()->login;
    case TaskType::employee: return a.person() && t.performerEmail == a.person()->email;
    case TaskType::shared: return isSharedWithMe(t, ctx);
    case TaskType::date: {
        if (!ctx.login || !gate) return false;
        const QDateTime d = paramDate(a);
        // The list for today's date follows the Today rule, so overdue tasks appear in it too;
        // other days use the plain range. The range starts at d as given, including its time.
        if (sameDay(d, ctx.now)) return todayRule(t, d, endOfDay(d), ctx);
        return isTaskInRange(t, d, endOfDay(d), ctx);
    }
    case TaskType::month: return ctx.login && gate && isTaskInRange(t, paramDate(a), endOfMonth(paramDate(a)), ctx);
    case TaskType::week: {
        const auto [b, e] = weekRange(a);
        return ctx.login && gate && isTaskInRange(t, b, e, ctx);
    }
    case TaskType::paused: return t.status == 6;
    case TaskType::search: return matchesSearch(t, a);
    // Lists of these kinds take no task here, and needDeleteTaskInList removes none from them
    // either.
    case TaskType::none:
    case TaskType::monthCalendar:
    case TaskType::toMe:
    case TaskType::fiveMonths:
    case TaskType::year:
    case TaskType::tenYears:
    case TaskType::tagsAndColors: return false;
    }
    return false;
}

bool TaskListMembership::needDeleteTaskInList(const TaskElement &t, const TaskArgument &a,
                                              const MembershipContext &ctx) {
    // Without a login the roles are unknown, so nothing is removed.
    if (!ctx.login) return false;
    const bool customer = isMe(t.customerEmail, ctx);
    const bool performer = isMe(t.performerEmail, ctx);
    bool closed = customer ? customerCompleted(t.status) : hiddenForPerformer(t.status);
    if (a.taskType == TaskType::search && !customer && !performer)
        closed = customerCompleted(t.status) || t.status == 8;
    // Search obeys its own hide flag and ignores ctx.canShow; the other lists do the reverse.
    // needAddTask does not look at completion, so a task in status 1 can match its project there
    // and still be removed here.
    if (a.taskType == TaskType::search) {
        if (closed && a.hideCompletedInSearch()) return true;
    } else if (closed && ctx.canShow == 1) {
        return true;
    }
    const bool gate = involvesMe(t, ctx) || !hasNoDates(t);
    switch (a.taskType) {
    case TaskType::today: {
        if (!gate) return true;
        return !todayRule(t, startOfDay(ctx.now), endOfDay(ctx.now), ctx);
    }
    case TaskType::progress: return t.status != 4;
    case TaskType::overdue: return !overdue(t, ctx);
    case TaskType::unread: return t.isRead;
    case TaskType::unassembled: return !isInbox(t, ctx);
    case TaskType::inFocus: return !t.isFocused;
    case TaskType::readyToApprove: return !(customer && !performer && t.status == 5);
    case TaskType::project: return t.projectUid != paramUid(a);
    case TaskType::marker: return t.markerUid != paramUid(a);
    case TaskType::tag: return !hasTag(t, paramUid(a));
    case TaskType::byMe: return !(a.person() && t.performerEmail == a.person()->login);
    case TaskType::employee: return !(a.person() && t.performerEmail == a.person()->email);
    case TaskType::shared: return !isSharedWithMe(t, ctx);
    case TaskType::date: {
        if (!gate) return true;
        const QDateTime d = paramDate(a);
        if (sameDay(d, ctx.now)) return !todayRule(t, d, endOfDay(d), ctx);
        return !isTaskInRange(t, d, endOfDay(d), ctx);
    }
    case TaskType::month:
        if (!gate) return true;
        return !isTaskInRange(t, paramDate(a), endOfMonth(paramDate(a)), ctx);
    case TaskType::week: {
        if (!gate) return true;
        const auto [b, e] = weekRange(a);
        return !isTaskInRange(t, b, e, ctx);
    }
    case TaskType::paused: return t.status != 6;
    case TaskType::search: return !matchesSearch(t, a);
    case TaskType::none:
    case TaskType::toMe:
    case TaskType::monthCalendar:
    case TaskType::fiveMonths:
    case TaskType::year:
    case TaskType::tenYears:
    case TaskType::tagsAndColors: return false;
    }
    return false;
}

// No value means the question needs a login and there is none, which differs from false, a
// definite no. The shared and readyToApprove lists answer false in that case. Unlike needAddTask,
// the date cases here do not apply the gate.
std::optional<bool> TaskListMembership::belongsAsNewTask(const TaskElement &t, const TaskArgument &a,
                                                         const MembershipContext &ctx) {
    switch (a.taskType) {
    case TaskType::today:
        if (!ctx.login) return std::nullopt;
        return todayRule(t, startOfDay(ctx.now), endOfDay(ctx.now), ctx);
    case TaskType::unassembled:
        if (!ctx.login) return std::nullopt;
        return isInbox(t, ctx);
    case TaskType::date: {
        const QDateTime d = paramDate(a);
        // Only today's date needs the login; another day is decided by the range even when signed
        // out.
        if (sameDay(d, ctx.now)) {
            if (!ctx.login) return std::nullopt;
            return todayRule(t, d, endOfDay(d), ctx);
        }
        return isTaskInRange(t, d, endOfDay(d), ctx);
    }
    case TaskType::month: return isTaskInRange(t, paramDate(a), endOfMonth(paramDate(a)), ctx);
    case TaskType::week: {
        const auto [b, e] = weekRange(a);
        return isTaskInRange(t, b, e, ctx);
    }
    case TaskType::shared: return isSharedWithMe(t, ctx);
    case TaskType::readyToApprove:
        return ctx.login && isMe(t.customerEmail, ctx) && !isMe(t.performerEmail, ctx) && t.status == 5;
    // Kinds not named above follow needAddTask, so a kind added there takes effect here without a
    // change.
    default: return needAddTask(t, a, ctx);
    }
}

} // namespace vel
