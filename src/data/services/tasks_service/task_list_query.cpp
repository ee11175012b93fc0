/*
 * Turns a requested kind of task list into one SQLite SELECT with its bound values, and counts
 * tasks per marker, project or tag. buildTaskListStatement picks the columns, collects conditions
 * (visibility, uids, ownership, order limit, then the one for the list's type), joins them with
 * AND and adds the order. The date lists first become a DateWindow, which term() or, when the
 * argument carries project uids, calendarTerm() turns into SQL. SQL text and values grow together
 * in SqlQuery, so every fragment must be added along with the values for its own question marks,
 * in the same order.
 */
#include "data/services/tasks_service/task_list_query.h"

#include <QSet>

#include "core/errors/errors.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "domain/models/elements/task_element.h"

namespace vel {

namespace {

// The quotes belong to the constants, since they are pasted into SQL as finished literals.
// Day-first text does not sort by time, so these are compared only with = and !=; ranges use the
// millisecond columns.
const QString kMinText = QStringLiteral("'01.01.1900 00:00:00'");
const QString kMaxText = QStringLiteral("'01.01.9000 23:59:59'");

// Qt::UTC here marks a wall-clock time without a zone. It keeps midnight and 23:59:59 present on
// every date, with no daylight-saving gap to shift them.
QDateTime dayStart(const QDate &d) { return QDateTime(d, QTime(0, 0, 0), Qt::UTC); }
// Windows are closed at both ends, so the last whole second of the day still belongs to the
// window.
QDateTime dayEnd(const QDate &d) { return QDateTime(d, QTime(23, 59, 59), Qt::UTC); }
QDate firstOfMonth(const QDate &d) { return QDate(d.year(), d.month(), 1); }
QDate lastOfMonth(const QDate &d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// The argument is the column prefix with its dot, such as "t.", or an empty string for bare column
// names. A term with just one end set satisfies neither this test nor ownEmpty.
QString ownSet(const QString &a) {
    return QStringLiteral("%1termBegin != %2 AND %1termEnd != %3").arg(a, kMinText, kMaxText);
}
QString ownEmpty(const QString &a) {
    return QStringLiteral("%1termBegin = %2 AND %1termEnd = %3").arg(a, kMinText, kMaxText);
}
QString customerSet(const QString &a) {
    return QStringLiteral("%1customerTermBegin != %2 AND %1customerTermEnd != %3").arg(a, kMinText, kMaxText);
}

// Matches the lower(trim(column)) on the SQL side of calendarTerm; both sides have to be
// normalised or equal addresses would differ by case or spaces.
QString sqlValue(const QString &v) { return v.trimmed().toLower(); }

// Counts calendar days with both ends included and asks for at least seven. A term from the 1st at
// 18:00 to the 7th at 09:00 gives 6 + 1 = 7 and passes, because 'start of day' drops the hours
// first; the 1st to the 6th gives 6 and fails.
QString tenYearsRule(const QString &b, const QString &f) {
    return QStringLiteral("(julianday(%2 / 1000.0, 'unixepoch', 'start of day') - "
                          "julianday(%1 / 1000.0, 'unixepoch', 'start of day') + 1) >= 7")
            .arg(b, f);
}

} // namespace

qint64 DateWindow::startMs() const { return wallClockMillis(start); }
qint64 DateWindow::endMs() const { return wallClockMillis(end); }

namespace task_windows {

DateWindow day(const QDateTime &date) { return {dayStart(date.date()), dayEnd(date.date())}; }

DateWindow month(const QDateTime &date) {
    return {dayStart(firstOfMonth(date.date())), dayEnd(lastOfMonth(date.date()))};
}

DateWindow monthGrid(const QDateTime &date) {
    // The six weeks the month page draws, from the week of the 1st: a month that fills four or
    // five weeks loads the days after it that its page shows as well.
    const QDate first = firstOfMonth(date.date());
    // dayOfWeek() is 1 for Monday, so this steps back to the Monday on or before the 1st. For
    // August 2024 the 1st is a Thursday (4), giving 29 July; 41 days later is Sunday 8 September,
    // the last of 42 days.
    const QDate start = first.addDays(1 - first.dayOfWeek());
    return {dayStart(start), dayEnd(start.addDays(41))};
}

// The start is taken exactly as given, while the end is stretched to the last second of its day,
// so tasks late on the final day are included.
DateWindow week(const WeekRange &range) { return {range.termBegin, dayEnd(range.termEnd.date())}; }

DateWindow fiveMonths(const QDateTime &date) {
    // Months are counted from the 1st because addMonths clips days a shorter month lacks; a date
    // in May gives a window starting on 1 March.
    const QDate first = firstOfMonth(date.date());
    return {dayStart(first.addMonths(-2)), dayStart(lastOfMonth(first.addMonths(2)))};
}

// Twelve whole months from the current one, not the calendar year: any day in March 2024 gives 1
// March 2024 to 28 February 2025.
DateWindow rollingYear(const QDateTime &date) {
    const QDate first = firstOfMonth(date.date());
    return {dayStart(first), dayEnd(first.addYears(1).addDays(-1))};
}

// Whole calendar years with the current one as the first: 2024 gives 1 January 2024 to 31 December
// 2033.
DateWindow tenYears(const QDateTime &date) {
    const int y = date.date().year();
    return {dayStart(QDate(y, 1, 1)), dayEnd(QDate(y + 9, 12, 31))};
}

} // namespace task_windows

// The text may be held as a SearchQuery or as a plain string. Any other kind of value gives
// nullopt, which buildTaskListStatement reports as a missing value.
std::optional<QString> searchText(const TaskArgument &argument) {
    if (const auto *s = std::get_if<SearchQuery>(&argument.currentValue)) return s->text;
    if (const auto *plain = std::get_if<QString>(&argument.currentValue)) return *plain;
    return std::nullopt;
}

// The result must be used with ESCAPE '\', as search() does, or escaped wildcards in the text
// would not match literally. SQLite's LIKE by default ignores case for ASCII letters only, so the
// text is lower-cased here before it meets the _lc columns.
QString searchPattern(const QString &text) {
    return QLatin1Char('%') + sql::escapeLike(text.toLower()) + QLatin1Char('%');
}

QString taskSelectColumns(bool includeHasChilds, bool includeParentName, int descriptionChars) {
    // Has to stay identical to the parentName column in the base list below, including the ", "
    // after it, because it is cut out by text. That also means parentName cannot be the last
    // column of the list.
    static const QString parentName =
            QStringLiteral("(SELECT p.name FROM Tasks p WHERE p.uid = t.parentUid) AS parentName, ");
    // Built once on first use; C++ makes that initialisation safe when the worker and the main
    // thread arrive together. Each call then edits its own copy.
    static const QString base = [] {
        QStringList cols;
        for (const char *c : {"uid",
                              "parentUid",
                              "orderNew",
                              "collapsed",
                              "name",
                              "comment",
                              "customerEmail",
                              "performerEmail",
                              "isPerformerReaded",
                              "emails",
                              "termBegin",
                              "termEnd",
                              "customerTermBegin",
                              "customerTermEnd",
                              "createdTime",
                              "status",
                              "isReaded",
                              "isFocused",
                              "canShowTask",
                              "projectUid",
                              "markerUid",
                              "userMarkerUid",
                              "tagUidsStr",
                              "checkList",
                              "notifyDetails",
                              "intTermEnd",
                              "intCustomerTermEnd",
                              "needSendObject"})
            cols << QStringLiteral("t.") + QLatin1String(c);
        for (const QString &s : repeatSeriesKeys()) cols << QStringLiteral("t.") + s;
        cols << QStringLiteral("(SELECT p.name FROM Tasks p WHERE p.uid = t.parentUid) AS parentName")
             << QStringLiteral("(SELECT COUNT(*) FROM Task_messages m WHERE m.taskUid = t.uid) AS countMessages")
             << QStringLiteral("(SELECT COUNT(*) FROM Task_files f WHERE f.taskUid = t.uid) AS countFiles");
        return cols.join(QStringLiteral(", "));
    }();
    QString cols = base;
    if (!includeParentName) cols.remove(parentName);
    // Shortens the description inside SQLite, so a long text is never carried into the row. The
    // alias keeps the column's name the same for the reader. The search string needs the comma
    // after t.comment, so comment cannot be moved to the end of the columns.
    if (descriptionChars > 0)
        cols.replace(QStringLiteral("t.comment, "),
                     QStringLiteral("substr(t.comment, 1, %1) AS comment, ").arg(descriptionChars));
    if (!includeHasChilds) return cols;
    // EXISTS stops at the first child found. It looks at every row with this parent, so a task
    // whose children are all hidden still reports that it has some.
    return cols + QStringLiteral(", EXISTS (SELECT 1 FROM Tasks c WHERE c.parentUid = t.uid) AS hasChilds");
}

QString taskSelectFrom(bool includeHasChilds, bool includeParentName, int descriptionChars) {
    // Ends in an open WHERE, so the caller must add a condition. buildTaskListStatement also
    // searches for this exact " FROM Tasks t WHERE " to insert index hints, so the two texts must
    // change together.
    return QStringLiteral("SELECT ") + taskSelectColumns(includeHasChilds, includeParentName, descriptionChars) +
            QStringLiteral(" FROM Tasks t WHERE ");
}

namespace task_conditions {

// Three separate cases by the user's role: customer, performer of someone else's task, or neither.
// Each hides its own statuses: a task in status 5 is shown to its customer and to onlookers but
// not to its performer, and one in status 8 only to its customer. The login is bound five times,
// once per question mark.
SqlQuery visibility(const QString &L) {
    SqlQuery q;
    q.add(QStringLiteral("(t.canShowTask != 0 AND ((t.customerEmail = ? AND t.status NOT IN (1, 7))"
                         " OR (t.customerEmail != ? AND t.performerEmail = ? AND t.status NOT IN (1, 5, 7, 8))"
                         " OR (t.customerEmail != ? AND t.performerEmail != ? AND t.status NOT IN (1, 7, 8))))"),
          {L, L, L, L, L});
    return q;
}

// Outside a search, the performer and onlooker cases are merged, so status 5 is hidden from
// everyone but the customer. A search keeps the finer three-way rule.
SqlQuery snapshotVisibility(const QString &L, bool isSearchQuery) {
    if (isSearchQuery) return visibility(L);
    SqlQuery q;
    q.add(QStringLiteral("(t.canShowTask != 0 AND ((t.customerEmail = ? AND t.status NOT IN (1, 7))"
                         " OR (t.customerEmail != ? AND t.status NOT IN (1, 5, 7, 8))))"),
          {L, L});
    return q;
}

// The prefix is given by the caller, so the same text works with an alias or with bare columns.
// Four roles are tested, by whether the user is performer and whether the user is customer. The
// bracket opened at the end of the first fragment is closed only by the last one, so the branches
// cannot be reordered without moving it.
SqlQuery overdue(const QString &L, const QDateTime &now, const QString &a) {
    // The limit is today's midnight, not the current time: a task that ended yesterday at 23:59:59
    // is overdue, while one that ended today at 09:00 counts only from tomorrow.
    const qint64 M = wallClockMillis(dayStart(now.date()));
    const QString noBegin = QStringLiteral("%1termBegin = %2").arg(a, kMinText);
    const QString begin = QStringLiteral("%1termBegin != %2").arg(a, kMinText);
    const QString customerBegin = QStringLiteral("%1customerTermBegin != %2").arg(a, kMinText);
    SqlQuery q;
    q.add(QStringLiteral("(%1canShowTask != 0 AND ((%1customerEmail = ? AND %1status NOT IN (1, 7, 3))"
                         " OR (%1customerEmail != ? AND %1status NOT IN (1, 7, 5, 8, 3))) AND (")
                  .arg(a),
          {L, L});
    q.add(QStringLiteral("(%1performerEmail = ? AND %1customerEmail = ? AND %2 AND %1intTermEnd < ?)").arg(a, begin),
          {L, L, M});
    // The customer's dates decide only when the user performs someone else's task and its own
    // begin is empty; once an own begin is set, the next branch judges the task by its own end.
    q.add(QStringLiteral(
                  " OR (%1performerEmail = ? AND %1customerEmail != ? AND %2 AND %3 AND %1intCustomerTermEnd < ?)")
                  .arg(a, noBegin, customerBegin),
          {L, L, M});
    q.add(QStringLiteral(" OR (%1performerEmail = ? AND %1customerEmail != ? AND %2 AND %1intTermEnd < ?)")
                  .arg(a, begin),
          {L, L, M});
    q.add(QStringLiteral(" OR (%1performerEmail != ? AND %1customerEmail != ? AND %2 AND %1intTermEnd < ?)")
                  .arg(a, begin),
          {L, L, M});
    q.add(QStringLiteral(" OR (%1performerEmail != ? AND %1customerEmail = ? AND %2 AND %1intTermEnd < ?)))")
                  .arg(a, begin),
          {L, L, M});
    return q;
}

// Wrapping both sides in the ".." separator makes only whole entries match: in 'abc..de' the value
// 'de' is found as '..de..', while 'ab' is not, since '..ab..' does not occur. A NULL column
// yields NULL and so does not match.
SqlQuery listContains(const QString &column, const QString &value) {
    SqlQuery q;
    q.add(QStringLiteral("instr('..' || lower(%1) || '..', '..' || lower(?) || '..') > 0").arg(column), {value});
    return q;
}

// Builds 24 alternatives, six groups of people and dates times four ways of meeting the window,
// behind a rowid filter that narrows the candidates. The filter must admit every task the
// alternatives could accept; loosening a case below without widening the ranges would silently
// lose rows.
SqlQuery term(const DateWindow &w, const QString &L, bool isYear, bool isTenYears) {
    const qint64 S = w.startMs(), E = w.endMs();
    struct Group {
        int who; // 1 mine, 2 given to me, 4 shared with me, 6 someone else's
        bool customerDates;
        QString requirement;
    };
    const QString own = ownSet(QStringLiteral("t."));
    // The customer's dates count only while the task's own term is empty at both ends, so a task
    // with its own dates is not also listed under the customer's.
    const QString customerOnly =
            customerSet(QStringLiteral("t.")) + QStringLiteral(" AND ") + ownEmpty(QStringLiteral("t."));
    // A task can meet several groups, which is harmless since they are joined by OR and each row
    // comes back once. A task the user gave to another performer, with the user as customer,
    // belongs to none of them.
    const Group groups[] = {{1, false, own},         {2, true, customerOnly}, {2, false, own},
                            {4, true, customerOnly}, {4, false, own},         {6, false, own}};
    SqlQuery q;
    // The candidates come from the term indexes: a task whose own or customer term starts or ends
    // in the window, spans it, or lies inside it (the four cases below, without their people), so
    // the conditions that follow are weighed for those tasks only, not for every task.
    q.add(QStringLiteral("t.rowid IN ("));
    const qint64 none = wallClockMillis(emptyTaskBegin()), never = wallClockMillis(emptyTaskEnd());
    bool firstRange = true;
    for (const auto &[B, F] :
         {std::pair{"intTermBegin", "intTermEnd"}, std::pair{"intCustomerTermBegin", "intCustomerTermEnd"}}) {
        const QString b = QLatin1String(B), f = QLatin1String(F);
        // UNION goes between the selects and not before the first, which firstRange tracks across
        // both column pairs. UNION also drops rowids found by more than one range.
        auto range = [&](const QString &condition, std::initializer_list<DbValue> values) {
            q.add((firstRange ? QString() : QStringLiteral(" UNION ")) +
                          QStringLiteral("SELECT rowid FROM Tasks WHERE ") + condition,
                  values);
            firstRange = false;
        };
        range(b + QStringLiteral(" BETWEEN ? AND ?"), {S, E});
        range(f + QStringLiteral(" BETWEEN ? AND ?"), {S, E});
        // Spanning the window is asked only of a term that is set (an empty one spans all time).
        range(b + QStringLiteral(" > ? AND ") + b + QStringLiteral(" <= ? AND ") + f + QStringLiteral(" >= ? AND ") +
                      f + QStringLiteral(" < ?"),
              {none, S, E, never});
        // For a term that ends no earlier than it begins, the first range already finds these
        // rows. The pair is still asked because case 0 below tests exactly the same two bounds.
        range(b + QStringLiteral(" >= ? AND ") + f + QStringLiteral(" <= ?"), {S, E});
    }
    q.add(QStringLiteral(") AND ("));
    bool first = true;
    for (const Group &g : groups) {
        const QString B = g.customerDates ? QStringLiteral("t.intCustomerTermBegin") : QStringLiteral("t.intTermBegin");
        const QString F = g.customerDates ? QStringLiteral("t.intCustomerTermEnd") : QStringLiteral("t.intTermEnd");
        for (int c = 0; c < 4; ++c) {
            q.add(first ? QStringLiteral("(") : QStringLiteral(" OR ("));
            first = false;
            switch (g.who) {
            case 1: q.add(QStringLiteral("t.performerEmail = ? AND t.customerEmail = ?"), {L, L}); break;
            case 2: q.add(QStringLiteral("t.performerEmail = ? AND t.customerEmail != ?"), {L, L}); break;
            case 4:
                q.add(task_conditions::listContains(QStringLiteral("t.emails"), L));
                q.add(QStringLiteral(" AND t.customerEmail != ?"), {L});
                break;
            default: q.add(QStringLiteral("t.performerEmail != ? AND t.customerEmail != ?"), {L, L}); break;
            }
            // For a window of the 10th to the 16th: a term of the 11th to 12th is inside it (case
            // 0), the 1st to 30th spans it (case 1), the 8th to 12th ends in it (case 2) and the
            // 14th to 20th begins in it (default).
            switch (c) {
            case 0: q.add(QStringLiteral(" AND %1 >= ? AND %2 <= ?").arg(B, F), {S, E}); break;
            case 1: q.add(QStringLiteral(" AND %1 <= ? AND %2 >= ?").arg(B, F), {S, E}); break;
            case 2: q.add(QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(F), {S, E}); break;
            default: q.add(QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(B), {S, E}); break;
            }
            // The user's own tasks inside the window go without the text check on empty dates: the
            // empty begin of 1900 and the empty end of 9000 already fail the bounds of an ordinary
            // window.
            const bool myInside = g.who == 1 && c == 0;
            if (!myInside) q.add(QStringLiteral(" AND ") + g.requirement);
            // Keeps terms of about a day or longer: 86390000 ms is ten seconds short of 24 hours,
            // so 00:00:00 to 23:59:59 (86399000 ms) passes and a one-hour task does not.
            if (isYear)
                q.add(QStringLiteral(" AND %2 - %1 %3 86390000")
                              .arg(B, F, myInside ? QStringLiteral(">=") : QStringLiteral(">")));
            if (isTenYears) q.add(QStringLiteral(" AND ") + tenYearsRule(B, F));
            q.add(QStringLiteral(")"));
        }
    }
    q.add(QStringLiteral(")"));
    return q;
}

// The calendar's counterpart of term(): it selects by the user as performer or by chosen projects,
// and takes one pair of dates per task. Employees narrow only the project part, so the user's own
// tasks stay whoever is chosen, and without projects the employee list has no effect.
SqlQuery calendarTerm(const DateWindow &w, const QString &login, const QStringList &projectUids,
                      const QStringList &employeeEmails, bool isYear, bool isTenYears) {
    const QString me = sqlValue(login);
    const qint64 minMs = wallClockMillis(emptyTaskBegin());
    const qint64 maxMs = wallClockMillis(emptyTaskEnd());
    // True when the task's own term is empty and the user is not its customer; then the customer's
    // dates stand in for it. The choice is made for the whole term, so begin and end always come
    // from the same pair.
    SqlQuery chooser;
    chooser.add(QStringLiteral("(t.intTermBegin = ? AND t.intTermEnd = ? AND lower(trim(t.customerEmail)) != ?)"),
                {minMs, maxMs, me});
    // Each of these carries the three values bound in chooser, and adding B or F again repeats
    // those values along with its text, which keeps the question marks and parameters in step.
    SqlQuery B, F;
    B.add(QStringLiteral("(CASE WHEN "))
            .add(chooser)
            .add(QStringLiteral(" THEN t.intCustomerTermBegin ELSE t.intTermBegin END)"));
    F.add(QStringLiteral("(CASE WHEN "))
            .add(chooser)
            .add(QStringLiteral(" THEN t.intCustomerTermEnd ELSE t.intTermEnd END)"));

    SqlQuery q;
    q.add(QStringLiteral("((lower(trim(t.performerEmail)) = ?"), {me});
    if (!projectUids.isEmpty()) {
        q.add(QStringLiteral(" OR (lower(t.projectUid) IN (%1)").arg(sql::placeholders(projectUids.size())));
        // The values are appended by hand right after their placeholders; any other fragment added
        // in between would shift the binding.
        for (const QString &p : projectUids) q.params.push_back(sqlValue(p));
        if (!employeeEmails.isEmpty()) {
            q.add(QStringLiteral(" AND lower(trim(t.performerEmail)) IN (%1)")
                          .arg(sql::placeholders(employeeEmails.size())));
            for (const QString &e : employeeEmails) q.params.push_back(sqlValue(e));
        }
        q.add(QStringLiteral(")"));
    }
    q.add(QStringLiteral(") AND ")).add(B).add(QStringLiteral(" != ?"), {minMs});
    q.add(QStringLiteral(" AND ")).add(F).add(QStringLiteral(" != ?"), {maxMs});
    // Two closed ranges overlap when each begins no later than the other ends. This one pair
    // covers inside, spanning and partly overlapping terms, which term() lists as separate cases.
    q.add(QStringLiteral(" AND ")).add(B).add(QStringLiteral(" <= ?"), {w.endMs()});
    q.add(QStringLiteral(" AND ")).add(F).add(QStringLiteral(" >= ?"), {w.startMs()});
    if (isYear)
        q.add(QStringLiteral(" AND ")).add(F).add(QStringLiteral(" - ")).add(B).add(QStringLiteral(" >= 86390000"));
    if (isTenYears) {
        q.add(QStringLiteral(" AND (julianday("))
                .add(F)
                .add(QStringLiteral(" / 1000.0, 'unixepoch', 'start of day') - julianday("));
        q.add(B).add(QStringLiteral(" / 1000.0, 'unixepoch', 'start of day') + 1) >= 7"));
    }
    q.add(QStringLiteral(")"));
    return q;
}

SqlQuery search(const QString &text) {
    const QString p = searchPattern(text);
    SqlQuery q;
    // The same rows as the two LIKEs on t, found by a scan of the narrow search index (both
    // columns side by side) rather than of every whole task row.
    q.add(QStringLiteral("t.rowid IN (SELECT s.rowid FROM Tasks s WHERE s.name_lc LIKE ? ESCAPE '\\' OR "
                         "s.comment_lc LIKE ? ESCAPE '\\')"),
          {p, p});
    return q;
}

// The rowids travel as one JSON array in one parameter, so the statement's text is the same for
// any number of rows and no limit on bound variables applies.
SqlQuery searchedRows(const QString &rowidsJson) {
    SqlQuery q;
    q.add(QStringLiteral("t.rowid IN (SELECT value FROM json_each(?))"), {rowidsJson});
    return q;
}

} // namespace task_conditions

namespace {

// Marked noreturn so that the need functions below can end with this call instead of a return
// value.
[[noreturn]] void missingValue(TaskType type) {
    throw ArgumentError(QStringLiteral("%1 needs a value it was not given").arg(taskTypeName(type)));
}

const QDateTime &needDate(const TaskArgument &a) {
    if (const QDateTime *d = a.date()) return *d;
    missingValue(a.taskType);
}

const TaskListPerson &needEmployee(const TaskArgument &a) {
    if (const TaskListPerson *e = a.person()) return *e;
    missingValue(a.taskType);
}

QString needUid(const TaskArgument &a) {
    if (auto uid = a.entityUid()) return *uid;
    missingValue(a.taskType);
}

} // namespace

// Returns nullopt for requests that have no list: tags and colours, type none without a uid, and a
// date list without a date. A value missing for another type throws ArgumentError instead, so
// callers have to handle both outcomes.
std::optional<TaskListStatement> buildTaskListStatement(const TaskListQueryInput &in) {
    using namespace task_conditions;
    TaskListStatement out;
    const QString &L = in.login;
    std::optional<TaskType> type;
    if (in.argument) {
        type = in.argument->taskType;
        if (*type == TaskType::tagsAndColors) return std::nullopt;
        if (*type == TaskType::none && !in.argument->entityUid()) return std::nullopt;
        if (*type == TaskType::date) {
            const QDateTime *d = in.argument->date();
            if (!d) return std::nullopt;
            // Picking today's date in the date list gives the same list as "today", including
            // overdue tasks if those are asked for. With project uids set the type stays date, so
            // nothing overdue is mixed into the calendar.
            if (!in.argument->projectUids && d->date() == in.now.date()) type = TaskType::today;
        }
    }
    out.effectiveType = type;
    if (type == TaskType::search) out.descriptionChars = kSearchRowDescriptionChars;

    SqlQuery &q = out.list;
    QString select = taskSelectFrom(true, in.withParentName, out.descriptionChars);
    // INDEXED BY is binding in SQLite: the statement fails if the index is absent or cannot be
    // used. The orderNew condition added below goes with it. Only the outer table is changed,
    // because the subqueries in the columns use other aliases than t.
    if (in.orderAtMost)
        select.replace(QStringLiteral(" FROM Tasks t WHERE "),
                       QStringLiteral(" FROM Tasks t INDEXED BY idx_tasks_order WHERE "));
    // The inbox's rows are among the user's own tasks, most of the file: found through an e-mail
    // index they are read one by one all over it, several times slower than a scan in file order.
    else if (type == TaskType::unassembled && !in.uid && !in.uidsJson)
        select.replace(QStringLiteral(" FROM Tasks t WHERE "), QStringLiteral(" FROM Tasks t NOT INDEXED WHERE "));
    q.add(select);
    QStringList parts;
    std::vector<SqlQuery> conditions;
    // Any other value leaves the visibility rule out, so hidden tasks are read as well.
    if (in.canShowTask == 1) conditions.push_back(visibility(L));
    if (in.uid) {
        SqlQuery u;
        u.add(QStringLiteral("t.uid = ?"), {*in.uid});
        conditions.push_back(u);
    }
    if (in.uidsJson) {
        SqlQuery u;
        // By rowid, so that the few uids lead the plan (a plan by the list's own condition reads
        // every row of a long list to find them).
        u.add(QStringLiteral("t.rowid IN (SELECT rowid FROM Tasks WHERE uid IN (SELECT value FROM json_each(?)))"),
              {*in.uidsJson});
        conditions.push_back(u);
    }
    if (in.ownRows) {
        // The same test as the elements' own (a customer equal to the login is the user's).
        // (Never read through the customer index: half the file is the user's own, and a plan by
        // it reads and sorts every such row for a first screen; the list's own condition leads.)
        SqlQuery own;
        // The unary + keeps SQLite from using an index on the column. IS and IS NOT treat NULL as
        // a value, so a task without a customer falls among the others' instead of vanishing from
        // both halves.
        own.add(*in.ownRows ? QStringLiteral("+t.customerEmail IS ?") : QStringLiteral("+t.customerEmail IS NOT ?"),
                {L});
        conditions.push_back(own);
    }
    if (in.orderAtMost) {
        SqlQuery order;
        order.add(QStringLiteral("t.orderNew <= ?"), {*in.orderAtMost});
        conditions.push_back(order);
    }

    if (type) {
        const TaskArgument &arg = *in.argument;
        // The date condition of a window; the calendar's filter also narrows sub-task reads.
        auto period = [&](const DateWindow &w, bool isYear = false, bool isTenYears = false) {
            if (arg.projectUids) {
                // The length rules are left off for sub-tasks: a one-hour sub-task inside the
                // window is still read under a parent that passed the year's rule.
                out.related = calendarTerm(w, L, *arg.projectUids, arg.employeeEmails, false, false);
                return calendarTerm(w, L, *arg.projectUids, arg.employeeEmails, isYear, isTenYears);
            }
            return term(w, L, isYear, isTenYears);
        };
        SqlQuery c;
        switch (*type) {
        case TaskType::today:
            // A task that ended yesterday does not meet today's window, so it has to be let in by
            // this second alternative.
            if (in.overdueInToday) {
                c.add(QStringLiteral("(")).add(period(task_windows::day(in.now))).add(QStringLiteral(" OR "));
                c.add(overdue(L, in.now)).add(QStringLiteral(")"));
            } else {
                c = period(task_windows::day(in.now));
            }
            break;
        case TaskType::progress: c.add(QStringLiteral("t.status = 4 AND t.performerEmail = ?"), {L}); break;
        case TaskType::paused: c.add(QStringLiteral("t.status = 6 AND t.performerEmail = ?"), {L}); break;
        case TaskType::overdue: c = overdue(L, in.now); break;
        case TaskType::unread: c.add(QStringLiteral("t.isReaded = 0")); break;
        case TaskType::unassembled:
            // References that lead nowhere count as empty: a task whose marker, project or parent
            // no longer has a row still belongs to the inbox. Tags are judged by their text alone,
            // so any non-empty tag list keeps a task out.
            c.add(QStringLiteral(
                          "(t.termBegin = %1 OR t.termBegin IS NULL) AND (t.termEnd = %2 OR t.termEnd IS NULL)"
                          " AND (t.markerUid IS NULL OR t.markerUid IN ('default', '', 'null')"
                          " OR NOT EXISTS (SELECT 1 FROM Markers mk WHERE mk.uid = t.markerUid))"
                          " AND (t.projectUid IS NULL OR t.projectUid = ''"
                          " OR NOT EXISTS (SELECT 1 FROM Projects pr WHERE pr.uid = t.projectUid))"
                          " AND (t.tagUidsStr = '' OR t.tagUidsStr IS NULL) AND t.customerEmail = ? AND t.performerEmail = ?"
                          " AND (t.parentUid = '' OR t.parentUid IS NULL"
                          " OR NOT EXISTS (SELECT 1 FROM Tasks pt WHERE pt.uid = t.parentUid)) AND t.isFocused = 0")
                          .arg(kMinText, kMaxText),
                  {L, L});
            break;
        case TaskType::inFocus: c.add(QStringLiteral("t.isFocused = 1")); break;
        case TaskType::readyToApprove:
            c.add(QStringLiteral("t.status = 5 AND t.customerEmail = ? AND t.performerEmail != ?"), {L, L});
            break;
        case TaskType::project:
        // Type none gets here only with a uid, as it was turned away above without one, and is
        // then read as a project's list.
        case TaskType::none: c.add(QStringLiteral("t.projectUid = ?"), {needUid(arg)}); break;
        case TaskType::marker: c.add(QStringLiteral("t.markerUid = ?"), {needUid(arg)}); break;
        case TaskType::tag: c = listContains(QStringLiteral("t.tagUidsStr"), needUid(arg)); break;
        case TaskType::toMe:
            c.add(QStringLiteral("t.customerEmail = ? AND t.performerEmail = ?"), {needEmployee(arg).login, L});
            break;
        case TaskType::byMe:
            c.add(QStringLiteral("t.customerEmail = ? AND t.performerEmail = ?"), {L, needEmployee(arg).login});
            break;
        case TaskType::employee: {
            const QString email = needEmployee(arg).email;
            c.add(QStringLiteral("(t.customerEmail = ? OR t.performerEmail = ?)"), {email, email});
            break;
        }
        case TaskType::shared:
            c.add(QStringLiteral("t.customerEmail != ? AND t.performerEmail != ? AND "), {L, L});
            c.add(listContains(QStringLiteral("t.emails"), L));
            break;
        case TaskType::date: c = period(task_windows::day(needDate(arg))); break;
        case TaskType::month: c = period(task_windows::month(needDate(arg))); break;
        case TaskType::monthCalendar: c = period(task_windows::monthGrid(needDate(arg))); break;
        case TaskType::week: {
            const auto *range = std::get_if<WeekRange>(&arg.currentValue);
            if (!range) missingValue(*type);
            c = period(task_windows::week(*range));
            break;
        }
        case TaskType::fiveMonths: c = period(task_windows::fiveMonths(needDate(arg))); break;
        // The year view passes the rule of about a day or more and the ten-year view the rule of
        // seven days, so short tasks are left out of both.
        case TaskType::year: c = period(task_windows::rollingYear(needDate(arg)), true, false); break;
        case TaskType::tenYears: c = period(task_windows::tenYears(needDate(arg)), false, true); break;
        case TaskType::search: {
            const std::optional<QString> text = searchText(arg);
            if (!text) missingValue(*type);
            // Rowids already found by an earlier search replace the text scan. The text is still
            // required, so a search argument without it throws either way.
            c = in.searchRows ? searchedRows(*in.searchRows) : search(*text);
            break;
        }
        case TaskType::tagsAndColors: return std::nullopt;
        }
        // The inbox is read by a scan, and most rows fail its first test, the term (an early
        // column): asked first, a row's later columns (visibility's far down the row) are never
        // decoded for the tasks with dates.
        if (type == TaskType::unassembled) conditions.insert(conditions.begin(), c);
        else conditions.push_back(c);
    }

    if (conditions.empty()) {
        // The SELECT already ends in WHERE, so a condition that is always true is needed to keep
        // it valid.
        q.add(QStringLiteral("1"));
    } else {
        for (size_t i = 0; i < conditions.size(); ++i) {
            if (i) q.add(QStringLiteral(" AND "));
            // The brackets keep an OR inside one condition from reaching across the ANDs that join
            // them.
            q.add(QStringLiteral("(")).add(conditions[i]).add(QStringLiteral(")"));
        }
    }
    // Tasks of one order come in the order of their rows, however the search found them.
    q.add(type == TaskType::search ? QStringLiteral(" ORDER BY t.orderNew, t.rowid")
                                   : QStringLiteral(" ORDER BY t.orderNew"));
    // Zero or less means no limit.
    if (in.limit > 0) q.add(QStringLiteral(" LIMIT %1").arg(in.limit));
    return out;
}

// Markers and projects are grouped by SQL, while tags are counted here row by row. Identifiers
// without a counted task are absent from the result rather than present with 0.
QHash<QString, qint64> getTasksCountByFilter(TaskCountFilterType type, sqlite::Connection &db) {
    QString sql;
    // A simpler rule than visibility(): it ignores the user's role and drops status 3, so a count
    // can differ from the length of the matching list.
    const QString visible = QStringLiteral("t.canShowTask != 0 AND t.status != 3");
    switch (type) {
    case TaskCountFilterType::byMarkers:
        sql = QStringLiteral(
                      "SELECT t.markerUid AS identifier, COUNT(*) AS count FROM Tasks t WHERE t.markerUid IS NOT NULL"
                      " AND t.markerUid != '' AND %1 GROUP BY t.markerUid")
                      .arg(visible);
        break;
    case TaskCountFilterType::byProjects:
        sql = QStringLiteral(
                      "SELECT t.projectUid AS identifier, COUNT(*) AS count FROM Tasks t WHERE t.projectUid IS NOT NULL"
                      " AND t.projectUid != '' AND %1 GROUP BY t.projectUid")
                      .arg(visible);
        break;
    case TaskCountFilterType::byTags: {
        // Each task's list is read once and split here: matching every task against every tag
        // in SQL reads the task table once per tag.
        QHash<QString, QString> tags; // upper-case uid -> the tag's uid
        // Keyed in upper case to match regardless of case, while the value keeps the uid as
        // stored, which is the key the caller gets back.
        for (const DbRow &row : db.query(QStringLiteral("SELECT uid FROM Tags"))) {
            const QString uid = row.value(QStringLiteral("uid")).textOr();
            if (!uid.isEmpty()) tags.insert(uid.toUpper(), uid);
        }
        QHash<QString, qint64> out;
        if (tags.isEmpty()) return out;
        const DbRows rows =
                db.query(QStringLiteral("SELECT t.tagUidsStr AS tags FROM Tasks t WHERE t.tagUidsStr IS NOT NULL AND "
                                        "t.tagUidsStr != '' AND %1")
                                 .arg(visible));
        QSet<QString> seen;
        for (const DbRow &row : rows) {
            seen.clear();
            const QString list = row.value(QStringLiteral("tags")).textOr().toUpper();
            for (const QString &part : list.split(QStringLiteral(".."), Qt::SkipEmptyParts)) {
                const auto tag = tags.constFind(part);
                // With the single tag 'a', the list 'a..A..x' becomes A, A, X: the first A counts,
                // the second is already seen and X is no known tag, so the task adds 1.
                if (tag == tags.constEnd() || seen.contains(part)) continue;
                seen.insert(part);
                ++out[tag.value()];
            }
        }
        return out;
    }
    }
    QHash<QString, qint64> out;
    for (const DbRow &row : db.query(sql))
        out.insert(row.value(QStringLiteral("identifier")).textOr(), row.value(QStringLiteral("count")).intOr());
    return out;
}

} // namespace vel
