/*
 * Checks what changes to tasks leave behind in a real database file, and what the reminder and
 * day-count reads then answer. The repeat rules come first and need no file: a task is built in
 * memory and its next occurrence computed. The other tests share a fixture with a fixed clock, a
 * file and one service: they seed rows, run a service call to its end and read the result back
 * with plain SQL. Changes of several statements are also run with failures injected, comparing
 * text dumps of the tables, so that a change is stored whole or not at all.
 */
#include "task_db_fixture.h"

#include "core/errors/errors.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_repeat.h"
#include "sqlite/sqlite_error.h"
#include "support/scoped_tz.h"

#include <QDir>
#include <QFile>

using namespace vel;
using namespace vel::test;

namespace {

// Wall-clock values are written as UTC throughout, so an expected time does not depend on the zone
// the test runs in. Without a time it gives midnight.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::UTC); }

// Both terms get the same hour-long span, so one expected begin serves for the task's own term and
// the customer's, and the end is that begin plus 3600 seconds.
TaskElement seriesTask(const QDateTime &begin, RepeatInfo series) {
    TaskElement t;
    t.uid = QStringLiteral("SRC");
    t.termBegin = t.customerTermBegin = begin;
    t.termEnd = t.customerTermEnd = begin.addSecs(3600);
    t.repeatInfo = std::move(series);
    t.isRepeated = true;
    return t;
}

TEST(TaskRepeat, NextOccurrenceOfEverySeriesKind) {
    struct Case {
        const char *what;
        QDateTime begin;
        RepeatInfo series;
        // The result has to lie after this moment as well as after the begin, so a series that
        // lagged behind skips the occurrences already past.
        QDateTime today;
        QDateTime expected;
    };
    // Some rows traced: every third day from 1 January gives 4, 7, 10 and 13, and 13 is the first
    // after the 11th. The day 31 is cut to 28 in February, yet comes back as 31 in March because
    // the series day counts, not the begin's. 29 February becomes 1 March in 2025, where the
    // monthly rule would stay inside the month.
    const Case cases[] = {
            {"monthly on the 31st into February",
             at(2025, 1, 31, 9),
             {{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 31}},
             at(2025, 1, 1),
             at(2025, 2, 28, 9)},
            {"monthly on the 31st back to March",
             at(2025, 2, 28, 9),
             {{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 31}},
             at(2025, 1, 1),
             at(2025, 3, 31, 9)},
            {"monthly on the 15th, same month",
             at(2026, 1, 10, 9),
             {{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 1}, {"seriesMonthDay", 15}},
             at(2026, 1, 1),
             at(2026, 1, 15, 9)},
            {"monthly on the 15th every third month",
             at(2026, 1, 10, 9),
             {{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthCount", 3}, {"seriesMonthDay", 15}},
             at(2026, 1, 1),
             at(2026, 3, 15, 9)},
            {"monthly on the last Friday",
             at(2026, 1, 30, 9),
             {{"seriesType", 3},
              {"seriesMonthType", 2},
              {"seriesMonthCount", 1},
              {"seriesMonthWeekType", 5},
              {"seriesMonthDayOfWeek", 5}},
             at(2026, 1, 1),
             at(2026, 2, 27, 9)},
            {"yearly on 29 February in a common year",
             at(2024, 2, 29, 9),
             {{"seriesType", 4}, {"seriesYearType", 1}, {"seriesYearMonth", 2}, {"seriesYearMonthDay", 29}},
             at(2025, 2, 1),
             at(2025, 3, 1, 9)},
            {"yearly by weekday goes to the next year",
             at(2026, 1, 1, 9),
             {{"seriesType", 4},
              {"seriesYearType", 2},
              {"seriesYearMonth", 12},
              {"seriesYearWeekType", 1},
              {"seriesYearDayOfWeek", 1}},
             at(2026, 1, 1),
             at(2027, 12, 6, 9)},
            {"daily every third day catches up",
             at(2026, 1, 1, 9),
             {{"seriesType", 1}, {"seriesAfterType", 1}, {"seriesAfterCount", 3}},
             at(2026, 1, 11),
             at(2026, 1, 13, 9)},
            {"weekly on Monday and Thursday",
             at(2026, 1, 5, 10),
             {{"seriesType", 2}, {"seriesWeekCount", 1}, {"seriesWeekMon", 1}, {"seriesWeekThu", 1}},
             at(2026, 1, 7),
             at(2026, 1, 8, 10)},
            {"weekly without a day takes the begin's weekday",
             at(2026, 1, 6, 10),
             {{"seriesType", 2}, {"seriesWeekCount", 1}},
             at(2026, 1, 7),
             at(2026, 1, 13, 10)},
            {"no series type is daily", at(2026, 1, 6, 10), {{"seriesType", 9}}, at(2026, 1, 6), at(2026, 1, 7, 10)},
    };
    // The series keep their wall-clock times whatever the zone, also where a jump of the clocks
    // lies between two occurrences.
    for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        // Lives for one round of the loop, so each zone's cases run entirely under it. In Berlin
        // the clocks jump on 30 March 2025, between the begin on 28 February and the result on 31
        // March; Lord Howe shifts by half an hour instead of an hour.
        ScopedTz tz(zone);
        for (const Case &c : cases) {
            const std::string what = std::string(zone) + ": " + c.what;
            const TaskElement next = task_repeat::repeatTaskOf(seriesTask(c.begin, c.series), c.today);
            EXPECT_EQ(next.termBegin, c.expected) << what;
            EXPECT_EQ(next.customerTermBegin, c.expected) << what;
            // The length of the term is carried over: an hour before, an hour after.
            EXPECT_EQ(next.termEnd, c.expected.addSecs(3600)) << what;
            EXPECT_EQ(next.status, 0) << what;
            // The next occurrence is a task of its own and may not reuse the source's uid; the new
            // one is in upper case.
            EXPECT_NE(next.uid, QStringLiteral("SRC")) << what;
            EXPECT_EQ(next.uid, next.uid.toUpper()) << what;
            ASSERT_TRUE(next.repeatInfo) << what;
            // The cases give between one and five keys, and the result holds the full set of 21,
            // so missing ones are filled in on the way.
            EXPECT_EQ(next.repeatInfo->size(), 21) << what;
        }
    }
}

// Normalising a series fills the keys it lacks and reports their names through the list passed in.
TEST(TaskRepeat, RestoredKeysAndTheStepLimit) {
    QStringList restored;
    const RepeatInfo weekly = task_repeat::normalize(
            seriesTask(at(2026, 1, 6, 10), {{"seriesType", 2}, {"seriesWeekCount", 1}}), at(2026, 1, 7), &restored);
    // 6 January 2026 is a Tuesday, so a weekly series that names no day gets that one.
    EXPECT_EQ(weekly.value("seriesWeekTue"), 1);
    EXPECT_EQ(weekly.value("seriesAfterType"), 2);
    EXPECT_TRUE(restored.contains("seriesWeekTue"));
    EXPECT_TRUE(restored.contains("seriesAfterType"));

    // The list still holds the names from the call above, and the check looks at its first three
    // entries, so each call has to start it afresh. With type 0 the count of 5 is reported as
    // restored too, although it was given.
    task_repeat::normalize(seriesTask(at(2026, 1, 6, 10), {{"seriesType", 0}, {"seriesAfterCount", 5}}), at(2026, 1, 7),
                           &restored);
    EXPECT_EQ(restored.mid(0, 3), (QStringList{"seriesType", "seriesAfterType", "seriesAfterCount"}));

    // Monthly from the year 1000 needs more than 10 000 steps to reach today.
    try {
        // From 1000 to 2026 there are 1026 years, or 12312 monthly steps, which is beyond the
        // limit of 10 000. The walk has to end with an error instead of returning a date that is
        // still in the past.
        task_repeat::repeatTaskOf(seriesTask(at(1000, 1, 1, 9), {{"seriesType", 3}, {"seriesMonthDay", 1}}),
                                  at(2026, 1, 1));
        FAIL() << "the step limit should stop the walk";
    } catch (const StateError &e) {
        // The exact text is compared because the error is told apart by it; another type of
        // exception would leave the test and fail it.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Не удалось вычислить следующую дату повтора за ограниченное число шагов"));
    }
}

// A checklist is stored as pairs of lines, a 0 or 1 and then the text, with an empty line between
// items. Of the three items here, the ticked "Buy milk" is reset to 0, the one holding just spaces
// is dropped together with its separator, and "Call" stays as it is.
TEST(TaskRepeat, ChecklistItemsOpenAgainWithoutBlankOnes) {
    EXPECT_EQ(task_repeat::clearCheckListForRepeat("1\r\nBuy milk\r\n\r\n1\r\n  \r\n\r\n0\r\nCall"),
              QStringLiteral("0\r\nBuy milk\r\n\r\n0\r\nCall"));
    EXPECT_EQ(task_repeat::clearCheckListForRepeat(""), QString());
}

// Every row of the tables a change touches, as text: two equal dumps mean an unchanged file.
QString dump(TaskDb &file) {
    QString out;
    // A table missing from this list would let a half-done change pass unnoticed, so a change that
    // writes elsewhere needs its table added. Folders on disk are not covered.
    for (const char *table : {"Tasks", "Task_messages", "Task_files", "Files", "Task_rem", "Task_message_rem",
                              "Task_file_rem", "File_rem"}) {
        // Sorting by uid keeps two dumps comparable whatever order the rows are stored in. The
        // table name is put into the text because SQL cannot bind a name as a parameter.
        for (const DbRow &row :
             file.db.database().query(QStringLiteral("SELECT * FROM %1 ORDER BY uid").arg(QLatin1String(table)))) {
            out += QLatin1String(table);
            // NULL is written out as a word so that it does not look the same as an empty text.
            for (const auto &e : row) out += QLatin1Char('|') + e.second.textOr(QStringLiteral("<null>"));
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// Gives each test a fresh file and the helpers that seed it and read it back.
class TaskChanges : public ::testing::Test {
protected:
    void SetUp() override { file.open(); }
    // Built at the first call, which comes after SetUp has opened the file, and then kept, so that
    // the calls of one test go to the same service with whatever it remembers between them.
    TasksServiceImpl &service() {
        if (!_service)
            _service = std::make_unique<TasksServiceImpl>(file.db, parts.settings,
                                                          TasksServiceHooks{{}, [] { return kMe; }});
        return *_service;
    }
    // Reads one value for one uid. In SQL a NULL joined with || makes the whole text NULL, which
    // shows here as "<null>"; queries that expect a NULL column therefore wrap it in ifnull.
    QString text(const char *sqlText, const QString &uid) {
        return file.db.database().scalar(QString::fromLatin1(sqlText), {uid}).textOr(QStringLiteral("<null>"));
    }
    // Written by someone else and with usn 5, so that a message made by the code under test, from
    // me and with usn 0, can be told from it.
    void message(const char *uid, const char *task) {
        file.exec(QStringLiteral(
                          "INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, usn) VALUES "
                          "(?, ?, 'boss@x.ru', 'hi', '05.03.2024 08:00:00', 5)"),
                  {QString::fromLatin1(uid), QString::fromLatin1(task)});
    }
    // Stores both the link to the task and the file's own row, since a deletion has to clear the
    // two.
    void attach(const char *uid, const char *task, const QString &fileUid) {
        file.exec(QStringLiteral(
                          "INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, createdDate, usn) "
                          "VALUES (?, ?, ?, 'a.txt', 'boss@x.ru', '05.03.2024 08:00:00', 5)"),
                  {QString::fromLatin1(uid), QString::fromLatin1(task), fileUid});
        file.exec(QStringLiteral("INSERT INTO Files (uid, usn) VALUES (?, 5)"), {fileUid});
    }
    // Runs `attempt` with the n-th statement failing, for n = 1, 2, ... until it succeeds; every
    // failed attempt must leave the file exactly as it was.
    template <class Attempt>
    void eachStatementFails(Attempt attempt) {
        // Taken once before the first attempt: failed attempts may not add up either.
        const QString before = dump(file);
        // When n is larger than the number of statements, the fault is not reached and the attempt
        // succeeds. That last run leaves its change in the file, and the callers check it
        // afterwards. The bound stops a change that never succeeds.
        for (int n = 1; n < 200; ++n) {
            bool ok = false;
            {
                // The inner block ends the fault before the dump is taken; otherwise the dump's
                // own queries could be the ones to fail.
                sqlite::ScopedFault fault(n);
                try {
                    // An attempt may report failure by answering false or by throwing; both count
                    // the same, and both must leave nothing behind.
                    ok = attempt();
                } catch (const std::exception &) {
                    ok = false;
                }
            }
            if (ok) return;
            // A fatal check leaves just this helper, not the test that called it, so the caller's
            // later checks still run.
            ASSERT_EQ(dump(file), before) << "statement " << n << " left a half-done change";
        }
        FAIL() << "the change never succeeded";
    }

    // Declared first, so the clock is fixed before the file and the service are made, and is
    // released after them.
    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    // Declared last and so destroyed first, while the file and the settings it was built from
    // still exist.
    std::unique_ptr<TasksServiceImpl> _service;
};

// Completing a repeating task closes it with its sub-tasks and stores the next occurrence in one
// step; asking again for the same occurrence may not store a second one.
TEST_F(TaskChanges, CompletingARepeatStoresTheNextOccurrenceOnce) {
    file.insert({{.uid = "SRC",
                  .begin = "04.03.2024 09:00:00",
                  .end = "04.03.2024 10:00:00",
                  .seriesType = 1,
                  .seriesAfterCount = 1},
                 {.uid = "SUB", .parent = "SRC", .status = 4}});
    // 3200 characters, meant to be longer than the part a search row holds, so that a cut
    // description would show.
    const QString notes = QStringLiteral("Agenda. ").repeated(400);
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = ?, comment = ? WHERE uid = 'SRC'"),
              {QStringLiteral("1\r\nBuy milk"), notes});
    message("M1", "SRC");
    attach("F1", "SRC", QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000001"));
    // The uid is given in lower case on purpose: it has to find the row stored as "SRC".
    const TaskElement source = *vel::test::waitFor(service().getTask(QStringLiteral("src"), kMe));
    TaskElement next = vel::test::waitFor(service().prepareRepeatTaskForCompletion(source));
    // Completed from a search row, which holds only the start of the description: the next
    // occurrence still takes the whole stored one.
    next.description = notes.left(kSearchRowDescriptionChars);
    // A daily series with a step of one moves 4 March 09:00 to 5 March 09:00.
    EXPECT_EQ(next.termBegin, at(2024, 3, 5, 9));
    EXPECT_EQ(next.checkListString, QStringLiteral("0\r\nBuy milk"));

    // The same prepared task, with the same uid, is used in every attempt. A leftover row from a
    // failed one could make a later attempt look like a duplicate.
    eachStatementFails([&] {
        return vel::test::waitFor(service().completeTaskAndRepeat(0, taskListNow(), next, 1, "SRC", kMe, false))
                       .status == RepeatCompletionStatus::created;
    });
    // Status 1 with 0 remembered as the previous one, and no longer shown. The sub-task below was
    // at 4, so its own 4 is what an undo would bring back.
    EXPECT_EQ(text("SELECT status || '/' || prevStatus || '/' || canShowTask FROM Tasks WHERE uid = ?", "SRC"),
              "1/0/0");
    EXPECT_EQ(text("SELECT status || '/' || prevStatus FROM Tasks WHERE uid = ?", "SUB"), "1/4");
    // In order: open, mine, begin one day on, checklist reset, usn 0 and marked for sending,
    // series kept as daily, and the reminder at the date that stands for an empty one.
    EXPECT_EQ(
            text("SELECT status || '/' || customerEmail || '/' || termBegin || '/' || checkList || '/' || usn || '/' || "
                 "needSendObject || '/' || seriesType || '/' || reminder FROM Tasks WHERE uid = ?",
                 next.uid),
            "0/me@x.ru/05.03.2024 09:00:00/0\r\nBuy milk/0/1/1/01.01.1900 00:00:00");
    EXPECT_EQ(
            file.scalar("SELECT COUNT(*) FROM Task_messages WHERE taskUid = ? AND creatorEmail = 'me@x.ru' AND usn = 0",
                        {next.uid}),
            1);
    // The attachment is a new row with its own uid; the source keeps F1.
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_files WHERE taskUid = ? AND uid != 'F1'", {next.uid}), 1);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Tasks WHERE parentUid = ?", {next.uid}), 0); // sub-tasks stay behind
    // The stored text is complete although the task passed in carried the shortened one.
    EXPECT_EQ(text("SELECT comment FROM Tasks WHERE uid = ?", next.uid), notes);

    // Neither a repeated request nor a missing source may write anything; the dump shows that the
    // answers come without side effects.
    const QString after = dump(file);
    EXPECT_EQ(vel::test::waitFor(service().completeTaskAndRepeat(0, taskListNow(), next, 1, "SRC", kMe, false)).status,
              RepeatCompletionStatus::skippedDuplicate);
    EXPECT_EQ(vel::test::waitFor(service().completeTaskAndRepeat(0, taskListNow(), next, 1, "GONE", kMe, false)).status,
              RepeatCompletionStatus::sourceMissing);
    EXPECT_EQ(dump(file), after);
}

// Completing a parent takes its descendants along, each remembering its own former status for the
// undo.
TEST_F(TaskChanges, StatusChangesOverASubTreeAndTheirUndo) {
    file.insert({{.uid = "P", .status = 0},
                 {.uid = "C", .parent = "P", .status = 4},
                 {.uid = "D", .parent = "C", .status = 1}});
    // Again a lower-case uid for a row stored in upper case.
    eachStatementFails([&] {
        return vel::test::waitFor(service().updateTaskStatusInDatabase(0, taskListNow(), false, 1, "p", kMe, false));
    });
    // C goes from 4 to 1 and keeps the 4 as its previous status. The status change sets statusUsn
    // to 1 while usn stays 0.
    EXPECT_EQ(
            text("SELECT status || '/' || prevStatus || '/' || statusUsn || '/' || usn FROM Tasks WHERE uid = ?", "C"),
            "1/4/1/0");
    EXPECT_EQ(text("SELECT status || '/' || ifnull(prevStatus, 'NULL') FROM Tasks WHERE uid = ?", "D"),
              "1/NULL"); // already done

    // Undo: every row returns to its own previous status; a row without one goes to 0, not NULL.
    EXPECT_TRUE(vel::test::waitFor(service().updateTaskStatusInDatabase(0, taskListNow(), true, 0, "P", kMe, false)));
    EXPECT_EQ(text("SELECT status || '/' || canShowTask FROM Tasks WHERE uid = ?", "P"), "0/1");
    EXPECT_EQ(text("SELECT status FROM Tasks WHERE uid = ?", "C"), "4");
    // D was done before the parent was completed and so had no previous status; the undo opens it
    // at 0 instead of returning it to 1.
    EXPECT_EQ(text("SELECT ifnull(status, 'NULL') FROM Tasks WHERE uid = ?", "D"), "0");

    // In progress on the parent changes the parent's status only.
    EXPECT_TRUE(vel::test::waitFor(service().updateTaskStatusInDatabase(1, taskListNow(), false, 4, "P", kMe, false)));
    // The 4 given to P does not reach D, which stays at the 0 the undo left.
    EXPECT_EQ(text("SELECT status FROM Tasks WHERE uid = ?", "P"), "4");
    EXPECT_EQ(text("SELECT status FROM Tasks WHERE uid = ?", "D"), "0");
    EXPECT_FALSE(
            vel::test::waitFor(service().updateTaskStatusInDatabase(0, taskListNow(), false, 1, "GONE", kMe, false)));
}

// With the last argument true, a change is refused unless the task is still active and the status
// fits the person. A task given to me by someone else can go to 5 but not to 1; one of my own can
// go to 1 but not to 5.
TEST_F(TaskChanges, OnlyIfActiveChecksWhoMayComplete) {
    file.insert({{.uid = "GIVEN", .customer = kBoss}, {.uid = "DONE", .status = 5}, {.uid = "OWN"}});
    auto complete = [&](const char *uid, int status) {
        return vel::test::waitFor(
                service().updateTaskStatusInDatabase(0, taskListNow(), false, status, uid, kMe, true));
    };
    // The refused change runs before the accepted one on the same row, so the second also shows
    // that a refusal leaves the task active.
    EXPECT_FALSE(complete("GIVEN", 1));
    EXPECT_TRUE(complete("GIVEN", 5));
    EXPECT_FALSE(complete("DONE", 1));
    EXPECT_FALSE(complete("OWN", 5));
    EXPECT_TRUE(complete("OWN", 1));
}

// The seed is a chain A, B, G and a separate C with one child. Pasting A below G or below itself
// would close a ring, so both are refused, as is an empty list.
TEST_F(TaskChanges, CutTasksPasteUnderAParentWithoutCycles) {
    file.insert({{.uid = "A", .order = 1},
                 {.uid = "B", .parent = "A", .order = 2},
                 {.uid = "G", .parent = "B", .order = 3},
                 {.uid = "C", .order = 4},
                 {.uid = "C1", .parent = "C", .order = 10}});
    TaskElement underG;
    underG.uid = "G";
    TaskElement underA;
    underA.uid = "A";
    const QString before = dump(file);
    EXPECT_FALSE(vel::test::waitFor(service().pasteSubtaskFromCutInDatabase(underG, {"A"})));
    EXPECT_FALSE(vel::test::waitFor(service().pasteSubtaskFromCutInDatabase(underA, {"A"})));
    EXPECT_FALSE(vel::test::waitFor(service().pasteSubtaskFromCutInDatabase(underA, {})));
    EXPECT_EQ(dump(file), before);

    TaskElement c;
    c.uid = "C";
    TaskElement child;
    // The same order as the stored C1. The pasted task goes one before the first child, which
    // makes 10 - 1 = 9.
    child.orderNew = 10;
    c.subElements = {child};
    // A is named twice but moved once: it ends at 9.0, not lower.
    eachStatementFails([&] { return vel::test::waitFor(service().pasteSubtaskFromCutInDatabase(c, {"A", "A"})); });
    EXPECT_EQ(text("SELECT parentUid || '/' || orderNew || '/' || parentUidUsn FROM Tasks WHERE uid = ?", "A"),
              "C/9.0/1");
    // The moved task leaves its children behind: B loses its parent and is marked for sending,
    // while G still hangs below B.
    EXPECT_EQ(text("SELECT parentUid || '/' || needSendObject FROM Tasks WHERE uid = ?", "B"), "/1"); // now top-level
    EXPECT_EQ(text("SELECT parentUid FROM Tasks WHERE uid = ?", "G"), "B");
}

// The arguments are the new parent, the siblings with their new orders, the moved task and its own
// order. All of it is stored together or not at all.
TEST_F(TaskChanges, DragAndDropRollsBackOnAMissingSibling) {
    file.insert({{.uid = "A", .order = 1}, {.uid = "B", .parent = "A", .order = 2}, {.uid = "X", .order = 3}});
    const QString before = dump(file);
    // B is a child of A, so moving A below it would make a ring.
    EXPECT_FALSE(vel::test::waitFor(service().moveTaskWithNormalizedOrders("B", {{"X", 5.0}}, "A", 0)));
    // X exists and could take its 5.0, but GONE does not, so the order of X has to be taken back
    // as well.
    EXPECT_FALSE(vel::test::waitFor(service().moveTaskWithNormalizedOrders("", {{"X", 5.0}, {"GONE", 6.0}}, "B", 0)));
    EXPECT_EQ(dump(file), before);
    eachStatementFails([&] {
        return vel::test::waitFor(service().moveTaskWithNormalizedOrders("X", {{"A", 7.0}}, "B", 1));
    });
    EXPECT_EQ(text("SELECT parentUid || '/' || orderNew FROM Tasks WHERE uid = ?", "B"), "X/1.0");
    // Joining with an empty text makes SQLite give the number as text, here "7.0".
    EXPECT_EQ(text("SELECT orderNew || '' FROM Tasks WHERE uid = ?", "A"), "7.0");
}

// Pasting copies into the today list makes them mine and gives them today's date. The sources are
// passed as A, B, C but their orders are 5, 1 and 3, so the copies come back as B, C, A.
TEST_F(TaskChanges, CopiesKeepTheirSourcesOrderAndTakeOnTheList) {
    file.insert({{.uid = "A",
                  .customer = kBoss,
                  .begin = "10.03.2024 09:00:00",
                  .end = "12.03.2024 18:30:00",
                  .marker = "M",
                  .order = 5},
                 {.uid = "B", .order = 1},
                 {.uid = "C", .order = 3},
                 {.uid = "CHILD", .parent = "A"}});
    message("M1", "A");
    const QStringList copies = vel::test::waitFor(
            service().pasteTaskFromCopyInDatabase(9, TaskArgument(TaskType::today), {"A", "B", "C"}, kMe));
    ASSERT_EQ(copies.size(), 3);
    // The last copy is A's, one below the given 9. The customer is me and the marker is empty. The
    // term of three days shrinks to one day, 5 March, but keeps its times 09:00 and 18:30.
    EXPECT_EQ(
            text("SELECT orderNew || '/' || customerEmail || '/' || markerUid || '/' || termBegin || '/' || termEnd || '/' "
                 "|| usn FROM Tasks WHERE uid = ?",
                 copies[2]),
            "8.0/me@x.ru//05.03.2024 09:00:00/05.03.2024 18:30:00/0");
    // B had no term, so its copy takes the whole day.
    EXPECT_EQ(text("SELECT termBegin || '/' || termEnd FROM Tasks WHERE uid = ?", copies[0]),
              "05.03.2024 00:00:00/05.03.2024 23:59:59");
    // The discussion of A and, as checked next, its sub-task are not copied.
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_messages WHERE taskUid IN (?, ?, ?)",
                          {copies[0], copies[1], copies[2]}),
              0);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Tasks WHERE parentUid IN (?, ?, ?)", {copies[0], copies[1], copies[2]}),
              0);

    // The 0 is not a count of changed rows, since B is found at status 4 right after.
    EXPECT_EQ(
            vel::test::waitFor(service().pasteTaskFromCutInDatabase(TaskArgument(TaskType::progress), {"B", "C"}, kMe)),
            0);
    EXPECT_EQ(text("SELECT status || '/' || statusUsn || '/' || performerEmailUsn FROM Tasks WHERE uid = ?", "B"),
              "4/1/1");
}

// Deleting a task takes everything below it, and leaves a record in the matching "_rem" table for
// each row removed.
TEST_F(TaskChanges, DeletingASubTreeTakesItsDiscussionFilesAndFolders) {
    file.insert({{.uid = "ROOT"},
                 {.uid = "CHILD", .parent = "ROOT"},
                 {.uid = "GRAND", .parent = "CHILD"},
                 {.uid = "KEEP"},
                 {.uid = "LOOP1", .parent = "LOOP2"},
                 {.uid = "LOOP2", .parent = "LOOP1"}});
    const QString fileUid = QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000001");
    message("M1", "GRAND");
    attach("F1", "CHILD", fileUid);
    // A file uid that is not a uid but a path leading upwards. Its rows are deleted like the
    // others, while no folder may be touched through it.
    attach("F2", "CHILD", QStringLiteral("../../outside"));
    const QString root = file.db.databasePath();
    QDir().mkpath(root + "/" + fileUid);
    // Opening for writing creates the file, and the temporary closes it at once, so the folder to
    // be deleted is not empty.
    QFile(root + "/" + fileUid + "/a.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(file.env.path("outside"));

    // ROOT brings CHILD and GRAND with it. CHILD is also named on its own but counts once, and
    // NONE adds nothing, which makes 3.
    eachStatementFails([&] {
        return vel::test::waitFor(service().deleteTasksFromDatabaseRecursive({"ROOT", "CHILD", "NONE"})) == 3;
    });
    // KEEP and the two tasks of the loop remain.
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Tasks"), 3);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_rem"), 3);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_message_rem WHERE uid = 'M1'"), 1);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_file_rem"), 2);
    // Both files get a record, the oddly named one too.
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM File_rem"), 2);
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Files"), 0);
    EXPECT_FALSE(QDir(root + "/" + fileUid).exists());
    EXPECT_TRUE(QDir(file.env.path("outside")).exists()); // a name that is not a uid deletes nothing

    EXPECT_EQ(vel::test::waitFor(service().deleteTasksFromDatabaseRecursive({"NONE"})), 0);
    // Each of the two is the other's parent, so a walk down the tree has to stop at a task it has
    // already met. Both are deleted and counted once.
    EXPECT_EQ(vel::test::waitFor(service().deleteTasksFromDatabaseRecursive({"LOOP1"})), 2);
    EXPECT_TRUE(vel::test::waitFor(service().deleteTaskFromDatabase("KEEP")));
    // Three from the first tree, two from the loop and KEEP make 6.
    EXPECT_EQ(file.scalar("SELECT COUNT(*) FROM Task_rem"), 6);
}

TEST_F(TaskChanges, StartOfTermCandidatesNeedATimeOfDay) {
    file.insert({{.uid = "TIMED", .begin = "05.03.2024 15:00:00", .end = "05.03.2024 16:00:00"},
                 {.uid = "WHOLE-DAY", .begin = "05.03.2024 00:00:00", .end = "05.03.2024 23:59:59"},
                 {.uid = "GIVEN",
                  .customer = kBoss,
                  .customerBegin = "05.03.2024 15:30:00",
                  .customerEnd = "05.03.2024 16:00:00"},
                 {.uid = "GAVE-AWAY", .performer = kBoss, .begin = "05.03.2024 15:00:00", .end = "05.03.2024 16:00:00"},
                 {.uid = "DONE", .status = 1, .begin = "05.03.2024 15:00:00", .end = "05.03.2024 16:00:00"}});
    // Seventy more tasks on the next day push the total past 64, so the list must be cut. All
    // start later than the two on the 5th, which keeps those in front.
    for (int i = 0; i < 70; ++i) {
        const QByteArray uid = QByteArray("MANY-") + QByteArray::number(100 + i);
        const QByteArray begin = QByteArray("06.03.2024 ") + QByteArray::number(10 + i / 60) + ":" +
                QByteArray::number(10 + i % 50) + ":00";
        file.insert({{.uid = uid.constData(), .begin = begin.constData(), .end = "07.03.2024 10:00:00"}});
    }
    const auto list = vel::test::waitFor(service().getFirst64TaskNotificationObjects(at(2024, 3, 5, 10), kMe));
    ASSERT_EQ(list.size(), 64);
    EXPECT_EQ(list[0].taskUid, "TIMED");
    EXPECT_EQ(list[1].taskUid, "GIVEN");
    // For a task given to me the customer's begin counts, here 15:30.
    EXPECT_EQ(list[1].start, at(2024, 3, 5, 15, 30));
    EXPECT_TRUE(list[0].isTaskTerm && list[0].canComplete);
    for (const auto &o : list) EXPECT_TRUE(o.taskUid != "WHOLE-DAY" && o.taskUid != "GAVE-AWAY" && o.taskUid != "DONE");
    // The lower bound is strict: asked from 15:00 exactly, the task that starts at 15:00 is no
    // longer listed.
    EXPECT_TRUE(
            vel::test::waitFor(service().getFirst64TaskNotificationObjects(at(2024, 3, 5, 15), kMe)).front().taskUid !=
            "TIMED");
}

// The candidates are read by walking the two begins' indexes; they are the first 64 of a read
// of the whole table, also where the starts of both begins interleave, tie at one minute, or run
// out before 64.
TEST_F(TaskChanges, StartOfTermCandidatesEqualAWholeTableRead) {
    for (int i = 0; i < 90; ++i) {
        // 37 and 90 have no common factor, so i * 37 % 90 meets each number once: the uids are
        // unique but not stored in their own order (100, 137, 174, 121, ...).
        const QByteArray uid = QByteArray("T-") + QByteArray::number(100 + (i * 37) % 90);
        // Hours run from 10 to 21 and minutes from 10 to 49, so two digits come out without
        // padding. The days 5, 6 and 7 take turns.
        const QByteArray stamp = QByteArray("0") + QByteArray::number(5 + i % 3) + ".03.2024 " +
                QByteArray::number(10 + i % 12) + ":" + QByteArray::number(10 + (i * 7) % 40) + ":00";
        // These point into the two byte arrays above, which live until the end of this round and
        // so outlast the insert.
        const char *u = uid.constData(), *t = stamp.constData();
        // Ten rows of each of nine kinds. Kinds 0, 1, 2, 7 and the default can be listed, 50 rows
        // in all; the others must be left out.
        switch (i % 9) {
        case 0: file.insert({{.uid = u, .begin = t, .end = "08.03.2024 10:00:00"}}); break;
        case 1:
            file.insert({{.uid = u, .customer = kBoss, .customerBegin = t, .customerEnd = "08.03.2024 10:00:00"}});
            break;
        case 2: // given without the giver's term: the own begin counts
            file.insert({{.uid = u, .customer = kBoss, .begin = t, .end = "08.03.2024 10:00:00"}});
            break;
        case 3: // the giver's whole day hides the own begin
            file.insert({{.uid = u,
                          .customer = kBoss,
                          .begin = t,
                          .end = "08.03.2024 10:00:00",
                          .customerBegin = "06.03.2024 00:00:00",
                          .customerEnd = "06.03.2024 23:59:59"}});
            break;
        // Closed for this list by status: i = 4 gives 8 and i = 13 gives 5.
        case 4: file.insert({{.uid = u, .status = i % 2 ? 5 : 8, .begin = t, .end = "08.03.2024 10:00:00"}}); break;
        case 5: file.insert({{.uid = u, .begin = t, .end = "08.03.2024 10:00:00", .canShow = 0}}); break;
        case 6: file.insert({{.uid = u, .performer = kBoss, .begin = t, .end = "08.03.2024 10:00:00"}}); break;
        case 7: // both terms with times: the giver's one counts
            file.insert({{.uid = u,
                          .customer = kBoss,
                          .begin = "05.03.2024 10:05:00",
                          .end = "08.03.2024 10:00:00",
                          .customerBegin = t,
                          .customerEnd = "08.03.2024 10:00:00"}});
            break;
        // Ten tasks start at the same minute, so their order among themselves rests on the uid.
        default: file.insert({{.uid = u, .begin = "06.03.2024 12:00:00", .end = "08.03.2024 10:00:00"}}); break;
        }
    }
    // The same rule written as one plain statement over the whole table. A row that fits no branch
    // of the CASE gets NULL, and NULL > ?2 is not true, so it drops out.
    const QString whole = QStringLiteral(
            "SELECT uid FROM (SELECT uid, CASE WHEN customerEmail != ?1 THEN (CASE WHEN customerTermBegin = "
            "'01.01.1900 00:00:00' AND substr(termBegin, -8) != '00:00:00' THEN intTermBegin WHEN customerTermBegin "
            "!= '01.01.1900 00:00:00' AND substr(customerTermBegin, -8) != '00:00:00' THEN intCustomerTermBegin END) "
            "ELSE (CASE WHEN substr(termBegin, -8) != '00:00:00' THEN intTermBegin END) END AS s FROM Tasks WHERE "
            "performerEmail = ?1 AND canShowTask = 1 AND status NOT IN (1, 5, 7, 8)) WHERE s > ?2 ORDER BY s, uid "
            "LIMIT 64");
    // The starting points are chosen for their edges: before everything, between two starts,
    // exactly at the ten tied ones, which the strict bound leaves out, and late on the last day,
    // where three rows remain.
    for (const QDateTime &from : {at(2024, 3, 1), at(2024, 3, 5, 15, 20), at(2024, 3, 6, 12), at(2024, 3, 7, 19)}) {
        QStringList expected;
        for (const DbRow &r : file.db.database().query(whole, {kMe, from.toMSecsSinceEpoch()}))
            expected << r.value(QStringLiteral("uid")).textOr();
        const auto list = vel::test::waitFor(service().getFirst64TaskNotificationObjects(from, kMe));
        QStringList got;
        for (const auto &o : list) got << o.taskUid;
        EXPECT_EQ(got, expected) << from.toString(Qt::ISODate).toStdString();
    }
}

// Reminders set by hand are read from the task's stored JSON, and the urgent ones are asked for
// separately from the others.
TEST_F(TaskChanges, ReminderListCandidatesAndDayCounts) {
    file.insert({{.uid = "A", .begin = "04.03.2024 10:00:00", .end = "06.03.2024 10:00:00"},
                 {.uid = "B", .status = 8, .begin = "05.03.2024 10:00:00", .end = "05.03.2024 11:00:00"},
                 {.uid = "C",
                  .status = 8,
                  .customer = kBoss,
                  .customerBegin = "05.03.2024 10:00:00",
                  .customerEnd = "05.03.2024 11:00:00"},
                 {.uid = "NONE"}});
    // Two plain reminders, on the 5th at 09:30 and on the 8th, and an urgent one on the 5th at
    // 11:00. This is why the plain list has two entries and the urgent one has one.
    file.exec(
            QStringLiteral("UPDATE Tasks SET notifyDetails = ? WHERE uid = 'A'"),
            {QStringLiteral(
                    R"({"dates":[{"date":"2024-03-05T09:30:00.000","urgently":0},{"date":"2024-03-08T09:30:00.000","urgently":0},{"date":"2024-03-05T11:00:00.000","urgently":1}]})")});
    const auto plain =
            vel::test::waitFor(service().getFirst20UrgentlyNotificationObjects(at(2024, 3, 5, 9), kMe, false));
    ASSERT_EQ(plain.size(), 2);
    // The key joins the uid and the moment in milliseconds, so two reminders of one task get
    // different keys.
    EXPECT_EQ(plain[0].key, QStringLiteral("A_") + QString::number(at(2024, 3, 5, 9, 30).toMSecsSinceEpoch()));
    EXPECT_FALSE(plain[0].isTaskTerm);
    // Asked from 09:30 exactly, the reminder of that minute is past and the one on the 8th is
    // left.
    EXPECT_EQ(vel::test::waitFor(service().getFirst20UrgentlyNotificationObjects(at(2024, 3, 5, 9, 30), kMe, false))
                      .size(),
              1);
    EXPECT_EQ(vel::test::waitFor(service().getFirst20UrgentlyNotificationObjects(at(2024, 3, 5, 9), kMe, true)).size(),
              1);

    const auto day = vel::test::waitFor(service().getTasksForToday(at(2024, 3, 5)));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->myTasksCount, 2);      // spanning the day, and status 8 of an own task
    EXPECT_EQ(day->assignedToMeCount, 0); // an assigned task in status 8 does not count

    // The day's figures asked again follow what was stored meanwhile, also when the figures of
    // the file as it was are kept for the askers that come before any change.
    const auto evening = vel::test::waitFor(service().getTasksOnEndDay(at(2024, 3, 5)));
    ASSERT_TRUE(evening);
    // Stored after both figures were asked for once, so an answer kept from before would now be
    // too low by one.
    file.insert({{.uid = "D", .begin = "05.03.2024 12:00:00", .end = "05.03.2024 13:00:00"}});
    const auto again = vel::test::waitFor(service().getTasksForToday(at(2024, 3, 5)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->myTasksCount, 3);
    const auto later = vel::test::waitFor(service().getTasksOnEndDay(at(2024, 3, 5)));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->remainingCount, evening->remainingCount + 1);
    EXPECT_EQ(vel::test::waitFor(service().getTasksForToday(at(2024, 3, 5)))->myTasksCount, 3);
}

} // namespace

namespace {

// The daily pass's figures of the days near today are counted together in one pass; they equal
// each day's own counts (those of a day further off, read alone).
TEST_F(TaskChanges, NearDaysCountedTogetherMatchEachDayAlone) {
    // The names hint at the day each task belongs to. Spans, handed-in tasks, finished ones and
    // one performed by someone else are mixed, so that days differ in more than one figure.
    file.insert({{.uid = "SPAN", .begin = "04.03.2024 10:00:00", .end = "08.03.2024 10:00:00"},
                 {.uid = "MINE5", .begin = "05.03.2024 10:00:00", .end = "05.03.2024 11:00:00"},
                 {.uid = "HANDED6", .status = 8, .begin = "06.03.2024 09:00:00", .end = "06.03.2024 10:00:00"},
                 {.uid = "DONE6", .status = 1, .begin = "06.03.2024 12:00:00", .end = "06.03.2024 13:00:00"},
                 {.uid = "GIVEN7",
                  .customer = kBoss,
                  .customerBegin = "07.03.2024 10:00:00",
                  .customerEnd = "07.03.2024 11:00:00"},
                 {.uid = "GIVEN-SPAN",
                  .customer = kBoss,
                  .customerBegin = "06.03.2024 10:00:00",
                  .customerEnd = "09.03.2024 11:00:00"},
                 {.uid = "GIVEN-HANDED8",
                  .status = 8,
                  .customer = kBoss,
                  .customerBegin = "08.03.2024 10:00:00",
                  .customerEnd = "08.03.2024 11:00:00"},
                 {.uid = "THEIRS9", .performer = kBoss, .begin = "09.03.2024 10:00:00", .end = "09.03.2024 11:00:00"},
                 {.uid = "MINE9", .begin = "09.03.2024 10:00:00", .end = "09.03.2024 11:00:00"},
                 {.uid = "NONE"}});
    // The day's completed figure needs the time of completion, so it is set by hand here.
    file.exec(QStringLiteral("UPDATE Tasks SET completeTime = '06.03.2024 12:30:00' WHERE uid IN ('DONE6', "
                             "'HANDED6')"));
    file.exec(QStringLiteral("UPDATE Tasks SET completeTime = '08.03.2024 10:30:00' WHERE uid = 'GIVEN-HANDED8'"));

    struct Figures {
        qint64 mine, assigned, done, left, tomorrow;
        bool operator==(const Figures &) const = default;
    };
    // Collects the five figures of one day from the morning and the evening answer. A missing
    // answer is reported and gives zeros, because a fatal check cannot be used in a function that
    // returns a value.
    auto figuresOf = [&](const QDate &day) {
        const QDateTime start(day, QTime(0, 0), Qt::LocalTime);
        const auto morning = vel::test::waitFor(service().getTasksForToday(start));
        const auto evening = vel::test::waitFor(service().getTasksOnEndDay(start));
        EXPECT_TRUE(morning && evening);
        if (!morning || !evening) return Figures{};
        return Figures{morning->myTasksCount, morning->assignedToMeCount, evening->completedCount,
                       evening->remainingCount, evening->tomorrowCount};
    };
    std::vector<Figures> together, alone;
    // Seven days from 4 to 10 March, so index 2 is the 6th and index 3 the 7th.
    for (int k = -1; k <= 5; ++k) together.push_back(figuresOf(QDate(2024, 3, 5).addDays(k)));
    // Moving the clock more than a year on makes the same March days far from today; the rows
    // themselves do not change between the two rounds.
    now.clock.set(QDateTime(QDate(2025, 6, 1), QTime(10, 0), Qt::LocalTime)); // every day read alone
    for (int k = -1; k <= 5; ++k) alone.push_back(figuresOf(QDate(2024, 3, 5).addDays(k)));
    for (size_t i = 0; i < alone.size(); ++i) {
        const Figures &a = alone[i], &t = together[i];
        EXPECT_EQ(t, a) << "day " << i << ": together " << t.mine << '/' << t.assigned << '/' << t.done << '/' << t.left
                        << '/' << t.tomorrow << ", alone " << a.mine << '/' << a.assigned << '/' << a.done << '/'
                        << a.left << '/' << a.tomorrow;
    }
    // The fixture is not all zeros: the 6th has SPAN, a handed-in own task and the shared span.
    EXPECT_EQ(alone[2].mine, 2);
    // The shared span GIVEN-SPAN, which runs from the 6th to the 9th.
    EXPECT_EQ(alone[2].assigned, 1);
    // DONE6 and HANDED6, both completed on the 6th at 12:30.
    EXPECT_EQ(alone[2].done, 2);
    // On the 7th GIVEN7 joins the shared span.
    EXPECT_EQ(alone[3].assigned, 2);
}

} // namespace
