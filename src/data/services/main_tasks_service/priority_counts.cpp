/*
 * Counts the main page's figures in one scan of Tasks. The uids of Markers, Projects and Tasks are
 * loaded into sets first, so that the inbox rule can look up a row's marker, project and parent
 * without a join. Each row is then read into cells, reduced to a few shared flags and weighed
 * against every figure, one row often adding to several. The conditions mirror those of
 * MainTasksServiceImpl::buildPriorityCountsQuery and have to change together with them.
 */
#include "data/services/main_tasks_service/priority_counts.h"

#include "data/repository/database/models/model_support.h"
#include "sqlite/sqlite_cell.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace vel {

namespace {

using Kind = sqlite::Statement::Kind;
using sqlite::Cell;

// Stored texts that mean "no term". They are compared as exact text, so another spelling of the
// same moment would count as a real term.
constexpr std::string_view kNoBegin = "01.01.1900 00:00:00";
constexpr std::string_view kNoEnd = "01.01.9000 23:59:59";

// lower() of SQLite without ICU: ASCII letters only.
void appendAsciiLowered(std::string &out, std::string_view text) {
    // Bytes outside A to Z pass unchanged, so UTF-8 sequences stay whole: "Q" becomes "q", while a
    // Cyrillic capital stays a capital.
    for (char ch : text) out.push_back(ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch);
}

// Collects the text uids of a table, skipping NULL and numeric ones; duplicates collapse. The
// table name is pasted into the SQL, so pass only fixed names.
std::unordered_set<std::string> textUidsOf(sqlite::Connection &db, const QString &table) {
    std::unordered_set<std::string> out;
    sqlite::Statement st = db.prepare(QStringLiteral("SELECT uid FROM ") + table);
    while (st.step())
        if (st.kind(0) == Kind::Text) out.emplace(st.text(0));
    return out;
}

} // namespace

// KeptAnswerCodec writes and reads the figures in this order without names, so reordering entries
// changes the meaning of data already written. A new figure needs an entry here, a new array size
// and a new count in the codec's static_assert; that assert checks the struct's size, not this
// list.
const std::array<std::pair<const char *, qint64 PriorityCounts::*>, 20> &PriorityCounts::fields() {
    static const std::array<std::pair<const char *, qint64 PriorityCounts::*>, 20> all{{
            {"taskCount", &PriorityCounts::taskCount},
            {"inWorkTotal", &PriorityCounts::inWorkTotal},
            {"inWorkUnread", &PriorityCounts::inWorkUnread},
            {"pausedTotal", &PriorityCounts::pausedTotal},
            {"pausedUnread", &PriorityCounts::pausedUnread},
            {"inFocusTotal", &PriorityCounts::inFocusTotal},
            {"inFocusUnread", &PriorityCounts::inFocusUnread},
            {"inFocusTotalNotes", &PriorityCounts::inFocusTotalNotes},
            {"overdueTotal", &PriorityCounts::overdueTotal},
            {"overdueUnread", &PriorityCounts::overdueUnread},
            {"unreadTotal", &PriorityCounts::unreadTotal},
            {"unreadNotes", &PriorityCounts::unreadNotes},
            {"unassembledTasks", &PriorityCounts::unassembledTasks},
            {"unassembledUnread", &PriorityCounts::unassembledUnread},
            {"unassembledNotes", &PriorityCounts::unassembledNotes},
            {"readyToReviewTotal", &PriorityCounts::readyToReviewTotal},
            {"readyToReviewUnread", &PriorityCounts::readyToReviewUnread},
            {"sharedToMeTotal", &PriorityCounts::sharedToMeTotal},
            {"sharedToMeNotes", &PriorityCounts::sharedToMeNotes},
            {"sharedToMeUnread", &PriorityCounts::sharedToMeUnread},
    }};
    return all;
}

// Loads the uid sets, then scans Tasks once. The sets must be complete before the scan, because a
// parent may come later in the table than its sub-task.
std::optional<PriorityCounts> countPriorities(sqlite::Connection &db, qint64 canShow, const QString &login,
                                              const QDateTime &now) {
    // Owns the bytes that L views, so it has to live as long as L.
    const std::string loginUtf8 = login.toStdString();
    const std::string_view L = loginUtf8;
    // Midnight at the start of today, with the time of day dropped. A term counts as past only
    // when it ends before this bound, so one ending exactly on it is not overdue yet.
    const qint64 M = wallClockMillis(QDateTime(now.date(), QTime(0, 0, 0), Qt::UTC));
    // The dots on both sides make the search match whole entries: "..ann.." is found in
    // "..bob..ann.." but not in "..joann..".
    std::string wanted = "..";
    appendAsciiLowered(wanted, L);
    wanted += "..";
    // The inbox looks past a marker or a project that exists (other than the empty and default ones).
    const std::unordered_set<std::string> markers = textUidsOf(db, QStringLiteral("Markers"));
    const std::unordered_set<std::string> projects = textUidsOf(db, QStringLiteral("Projects"));
    // A sub-task whose parent is gone counts with the tasks of no parent, as its list shows it.
    const std::unordered_set<std::string> taskUids = textUidsOf(db, QStringLiteral("Tasks"));

    // The cells below are read by position, so a column added or moved here shifts their indexes,
    // including the second read of column 6.
    sqlite::Statement st = db.prepare(QStringLiteral(
            "SELECT status, isReaded, canShowTask, isFocused, performerEmail, customerEmail, emails, termBegin, "
            "termEnd, customerTermBegin, intTermEnd, intCustomerTermEnd, markerUid, projectUid, tagUidsStr, "
            "parentUid FROM Tasks"));
    PriorityCounts n;
    // Kept outside the loop so its buffer is reused from row to row.
    std::string listed;
    while (st.step()) {
        // Counted before any condition, so hidden tasks also keep the result from being empty.
        ++n.taskCount;
        const Cell status = Cell::of(st, 0), read = Cell::of(st, 1), canShowTask = Cell::of(st, 2),
                   focused = Cell::of(st, 3);
        const Cell performer = Cell::of(st, 4), customer = Cell::of(st, 5), emails = Cell::of(st, 6);
        const Cell begin = Cell::of(st, 7), end = Cell::of(st, 8), customerBegin = Cell::of(st, 9);
        const Cell termEnd = Cell::of(st, 10), customerTermEnd = Cell::of(st, 11);
        const Cell marker = Cell::of(st, 12), project = Cell::of(st, 13), tags = Cell::of(st, 14),
                   parent = Cell::of(st, 15);

        const bool shown = canShowTask.ne(0);
        // With canShow other than 1 this holds for every row, hidden ones included.
        const bool V = canShow != 1 || shown;
        const bool unread = read.eq(0);
        const bool notNote = status.ne(3), note = status.eq(3);
        const bool mePerformer = performer.eq(L), meCustomer = customer.eq(L);
        // Not the negations of the two flags above: under SQL rules a NULL address is neither
        // equal nor unequal to the login, so both flags are false.
        const bool otherPerformer = performer.ne(L), otherCustomer = customer.ne(L);

        if (status.eq(4) && mePerformer && notNote && V) {
            ++n.inWorkTotal;
            if (unread) ++n.inWorkUnread;
        }
        if (status.eq(6) && mePerformer && notNote && V) {
            ++n.pausedTotal;
            if (unread) ++n.pausedUnread;
        }
        // One unread task and two unread notes in focus give a total of 1, an unread figure of 3
        // and 2 notes.
        if (focused.eq(1) && V) {
            if (notNote) ++n.inFocusTotal;
            if (unread) ++n.inFocusUnread;
            if (note) ++n.inFocusTotalNotes;
        }

        // Statuses 1, 7 and 3 are never overdue; 5 and 8 are ruled out only when someone else is
        // the customer. So a status 5 task past its term is overdue for its customer but not for
        // another performer. A performer working for someone else falls back on the customer's
        // term when the task has the "no begin" text. A NULL begin passes neither eq nor ne, so
        // such a task is never overdue.
        const bool overdue = shown &&
                ((meCustomer && status.notIn({1, 7, 3})) || (otherCustomer && status.notIn({1, 7, 5, 8, 3}))) &&
                ((mePerformer && meCustomer && begin.ne(kNoBegin) && termEnd.lt(M)) ||
                 (mePerformer && otherCustomer && begin.eq(kNoBegin) && customerBegin.ne(kNoBegin) &&
                  customerTermEnd.lt(M)) ||
                 (mePerformer && otherCustomer && begin.ne(kNoBegin) && termEnd.lt(M)) ||
                 (otherPerformer && otherCustomer && begin.ne(kNoBegin) && termEnd.lt(M)) ||
                 (otherPerformer && meCustomer && begin.ne(kNoBegin) && termEnd.lt(M)));
        // A shown task is already required by overdue, so the total needs no V.
        if (overdue && notNote) {
            ++n.overdueTotal;
            if (unread && V) ++n.overdueUnread;
        }
        // Tasks and notes go to separate counters, which the service adds up for its tile.
        if (unread && V) {
            if (notNote) ++n.unreadTotal;
            if (note) ++n.unreadNotes;
        }

        // The inbox: no term, no marker, project or tag of its own, mine to myself, not a sub-task
        // of a task that exists.
        const bool knownMarker = marker.kind == Kind::Text && markers.count(std::string(marker.s)) &&
                marker.s != "default" && !marker.s.empty();
        // A project uid without a row in Projects counts as no project, as the statement's LEFT
        // JOIN would leave it NULL.
        const bool knownProject =
                project.kind == Kind::Text && !project.s.empty() && projects.count(std::string(project.s));
        // Absent values and the "no term" texts are equivalent here. A parent bars the task only
        // if its uid is found among the tasks, so an orphaned sub-task enters the inbox. Focused
        // tasks stay out.
        if (begin.eqOrNull(kNoBegin) && end.eqOrNull(kNoEnd) && !knownMarker && !knownProject && tags.eqOrNull("") &&
            meCustomer && mePerformer &&
            (parent.eqOrNull("") || parent.kind != Kind::Text || !taskUids.count(std::string(parent.s))) &&
            focused.eq(0) && V) {
            if (notNote) ++n.unassembledTasks;
            // Includes unread notes, as the statement has no status test for this figure.
            if (unread) ++n.unassembledUnread;
            if (note) ++n.unassembledNotes;
        }

        if (status.eq(5) && meCustomer && otherPerformer && notNote && V) {
            ++n.readyToReviewTotal;
            if (unread) ++n.readyToReviewUnread;
        }

        // A NULL list matches nobody, so the row is skipped before any text is built.
        if (otherCustomer && otherPerformer && V && !emails.isNull()) {
            listed.assign("..");
            // A numeric cell has no text of its own, so the statement is asked to convert the
            // column, which must happen while it still stands on this row.
            appendAsciiLowered(listed, emails.isNumber() ? st.text(6) : emails.s);
            listed += "..";
            if (listed.find(wanted) != std::string::npos) {
                if (notNote) ++n.sharedToMeTotal;
                if (note) ++n.sharedToMeNotes;
                // Unlike the inbox figure, this one leaves notes out.
                if (unread && notNote) ++n.sharedToMeUnread;
            }
        }
    }
    // Lets the caller tell an empty table from tasks that match no figure.
    if (n.taskCount == 0) return std::nullopt;
    return n;
}

} // namespace vel
