/*
 * Runs the task service against a database file and checks what its create, hand-over, setter,
 * filler and day-listing calls leave behind. GoogleTest builds a new fixture for every test, so
 * the rows one test writes are not seen by the next. Service calls return coroutine tasks that do
 * their work while waitFor drives them, and the results are then mostly read back with plain SQL
 * instead of through the service. Many checks join several columns with '/' into one string, so a
 * single comparison pins all of them and their order in the expected text matters.
 */
#include "task_db_fixture.h"

using namespace vel;
using namespace vel::test;

namespace {

// Creating, handing over and single-column edits of tasks, on a real database file.
class TaskCreation : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so the service already holds file.db when the
    // database is opened here.
    void SetUp() override { file.open(); }
    // The column expression is pasted into the statement because SQL cannot bind one, while the
    // uid is bound as a value. In SQL, joining with || gives NULL as soon as one operand is NULL,
    // so a single NULL column turns the whole joined result into "<null>". Wrap a column in
    // quote() or ifnull() where NULL has to be told apart.
    QString row(const char *columns, const char *uid) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QLatin1String(columns)),
                        {QString::fromLatin1(uid)})
                .textOr(QStringLiteral("<null>"));
    }
    // A valid baseline that tests adjust field by field. It leaves performerEmail, orderNew and
    // the customer term unset, so the first test can check the values the service fills in for
    // them. The name has capital Cyrillic letters to exercise lower-casing.
    CreateTaskRequest request(const char *uid) {
        CreateTaskRequest r;
        r.login = kMe;
        r.uid = QString::fromLatin1(uid);
        r.name = QStringLiteral("Позвонить Маме");
        r.termBegin = QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::UTC);
        r.termEnd = QDateTime(QDate(2024, 3, 6), QTime(11, 0), Qt::UTC);
        r.series = {{"seriesType", 2}, {"seriesWeekMon", 1}};
        return r;
    }
    // Only the uid is filled in, so a call given these elements has nothing but the uid to find
    // its rows by.
    static QList<TaskElement> elements(std::initializer_list<const char *> uids) {
        QList<TaskElement> out;
        for (const char *u : uids) {
            TaskElement e;
            e.uid = QString::fromLatin1(u);
            out << e;
        }
        return out;
    }

    // Members are constructed in this order and destroyed in reverse. The service is built from
    // file and parts, so it has to stay below both.
    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    TasksServiceImpl service{file.db, parts.settings};
};

TEST_F(TaskCreation, ANewTaskIsStoredWholeAndOrderedAboveTheList) {
    ASSERT_TRUE(vel::test::waitFor(service.createTask(request("FIRST"))));
    EXPECT_EQ(row("quote(orderNew)", "FIRST"), "-1.0"); // an empty table counts as 0
    // The request named no performer, so the login stands in both roles. The lower-cased name
    // matters because SQLite's built-in lower() by default folds ASCII letters only and would
    // leave the Cyrillic capitals alone.
    EXPECT_EQ(row("name || '/' || name_lc || '/' || customerEmail || '/' || performerEmail", "FIRST"),
              "Позвонить Маме/позвонить маме/me@x.ru/me@x.ru");
    // quote() prints an empty string as '' and a NULL as NULL, so this proves the unset uids are
    // stored as empty text.
    EXPECT_EQ(row("quote(projectUid) || '/' || quote(markerUid) || '/' || quote(userMarkerUid)", "FIRST"), "''/''/''");
    // A missing reminder and a missing series end are stored as far-off dates, 1900 and 9000, not
    // as NULL.
    EXPECT_EQ(row("isReaded || '/' || isPerformerReaded || '/' || canShowTask || '/' || reminder || '/' || seriesEnd",
                  "FIRST"),
              "1/0/1/01.01.1900 00:00:00/01.01.9000 23:59:59");
    // The request sets only the plain term, and the customer term is filled from it. The final 1
    // is the result of the SQL comparison: the integer forms of both begins agree as well.
    EXPECT_EQ(row("termBegin || '/' || customerTermBegin || '/' || customerTermEnd || '/' || (intTermBegin = "
                  "intCustomerTermBegin)",
                  "FIRST"),
              "06.03.2024 10:00:00/06.03.2024 10:00:00/06.03.2024 11:00:00/1");
    // Tuesday is absent from the request's series map and comes out as 0. All three versions start
    // at 0.
    EXPECT_EQ(row("seriesType || '/' || seriesWeekMon || '/' || seriesWeekTue || '/' || usn || '/' || nameUsn || '/' "
                  "|| termUsn",
                  "FIRST"),
              "2/1/0/0/0/0");
    EXPECT_EQ(row("createdTime", "FIRST"), "05.03.2024 10:00:00");

    // A fractional order shows that the new one is computed from the stored value: -3.5 - 1 =
    // -4.5.
    file.exec(QStringLiteral("UPDATE Tasks SET orderNew = -3.5"));
    CreateTaskRequest second = request("SECOND");
    second.performerEmail = kJan;
    second.projectUid = QStringLiteral("P");
    second.description = QStringLiteral("Про ВСЁ");
    second.status = 3;
    second.isFocused = true;
    ASSERT_TRUE(vel::test::waitFor(service.createTask(second)));
    EXPECT_EQ(row("orderNew || '/' || performerEmail || '/' || customerEmail || '/' || projectUid || '/' || "
                  "comment_lc || '/' || status || '/' || isFocused",
                  "SECOND"),
              "-4.5/jan@x.ru/me@x.ru/P/про всё/3/1");

    // The uid of an existing row replaces it; a given order is used as it is.
    CreateTaskRequest again = request("FIRST");
    again.name = QStringLiteral("renamed");
    again.orderNew = 7.25;
    ASSERT_TRUE(vel::test::waitFor(service.createTask(again)));
    // Still two rows after three creates, so the repeated uid replaced FIRST instead of adding to
    // it.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Tasks")), 2);
    EXPECT_EQ(row("name || '/' || orderNew", "FIRST"), "renamed/7.25");
}

TEST_F(TaskCreation, HandingOverCopiesTheDiscussionUnderNewUids) {
    file.insert({{.uid = "SRC", .name = "source", .customer = kBoss, .performer = kMe}});
    // Four different versions make it visible which ones the copy resets and which it carries
    // over: usn and nameUsn become 0, while 3 and 2 survive.
    file.exec(QStringLiteral("UPDATE Tasks SET usn = 5, nameUsn = 4, notifyDetailsUsn = 3, userMarkerUidUsn = 2"));
    // M2 is marked deleted because deleted messages must be copied too, with their flag intact.
    // Both are written by kBoss, so the change of creator to kMe shows in the copies.
    file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, createdDate, message, isDeleted, "
                             "usn) VALUES ('M1', 'SRC', ?, '01.03.2024 10:00:00', 'hi', 0, 3), ('M2', 'SRC', ?, "
                             "'01.03.2024 11:00:00', 'gone', 1, 3)"),
              {kBoss, kBoss});
    file.exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid, creatorEmail, createdDate, fileUid, fileName, usn) "
                             "VALUES ('F1', 'SRC', ?, '01.03.2024 10:00:00', 'FU', 'a.pdf', 3)"),
              {kBoss});
    // With only the uid set, the name "source" expected in the new row has to come from the stored
    // task.
    TaskElement source;
    source.uid = QStringLiteral("SRC");

    // A positive result means the hand-over was written; 0 is returned when nothing was.
    EXPECT_GT(vel::test::waitFor(service.reassignTask(QStringLiteral("[]"), kMe, kJan, source, "NEW", 2.0)), 0);
    EXPECT_EQ(row("parentUid || '/' || customerEmail || '/' || performerEmail || '/' || name || '/' || checkList || "
                  "'/' || orderNew || '/' || usn || '/' || nameUsn || '/' || notifyDetailsUsn || '/' || "
                  "userMarkerUidUsn",
                  "NEW"),
              "SRC/me@x.ru/jan@x.ru/source/[]/2.0/0/0/3/2");
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_messages WHERE taskUid = 'NEW' AND uid NOT IN "
                                         "('M1', 'M2') AND creatorEmail = ? AND usn = 0"),
                          {kMe}),
              2);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_messages WHERE taskUid = 'NEW' AND isDeleted = 1")),
              1);
    // The copied row gets its own uid, without lower-case letters, but keeps fileUid, so both rows
    // refer to the same file.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_files WHERE taskUid = 'NEW' AND uid != 'F1' AND "
                                         "uid = upper(uid) AND fileUid = 'FU'")),
              1);

    // A source that is gone writes nothing; a uid already taken rolls the copies back too.
    source.uid = QStringLiteral("GONE");
    EXPECT_EQ(vel::test::waitFor(service.reassignTask({}, kMe, kJan, source, "NEW2", 1.0)), 0);
    source.uid = QStringLiteral("SRC");
    EXPECT_EQ(vel::test::waitFor(service.reassignTask({}, kMe, kJan, source, "NEW", 1.0)), 0);
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Tasks")), 2);
    // Two originals plus two copies from the successful hand-over. Copies left over from the
    // attempt with the taken uid would make it 6.
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Task_messages")), 4);
}

TEST_F(TaskCreation, ColumnSettersRaiseOneVersionAndFlagTheRows) {
    // A and B are edited, while C stays out of every call to show that other rows are left alone.
    file.insert({{.uid = "A"}, {.uid = "B"}, {.uid = "C"}});
    file.exec(QStringLiteral("UPDATE Tasks SET usn = 9, needSendObject = 0"));
    struct Case {
        const char *what;
        std::function<QCoro::Task<bool>()> call;
        const char *columns;
        const char *expected;
    } cases[] = {
            {"tags",
             [&] {
                 return service.changeTags(QStringLiteral("T1..T2"), elements({"A", "B"}));
             },
             "tagUidsStr || '/' || tagUidsStrUsn", "T1..T2/1"},
            {"marker",
             [&] {
                 return service.changeTaskMarker(QStringLiteral("MK"), {"A", "B"});
             },
             "markerUid || '/' || markerUidUsn", "MK/1"},
            {"project",
             [&] {
                 return service.changeProject(QStringLiteral("P"), elements({"A", "B"}));
             },
             "projectUid || '/' || projectUidUsn", "P/1"},
            {"performer",
             [&] {
                 return service.changeTaskPerformer(kJan, elements({"A", "B"}));
             },
             "performerEmail || '/' || performerEmailUsn", "jan@x.ru/1"},
            {"shared",
             [&] {
                 return service.changeTaskShared(QStringLiteral("an@x.ru"), elements({"A", "B"}));
             },
             "emails || '/' || sharedAccessUsn", "an@x.ru/1"},
            {"read",
             [&] {
                 return service.updateRead(false, elements({"A", "B"}));
             },
             "isReaded || '/' || isReadedUsn", "0/1"},
    };
    // The cases run in turn on the same two rows, and each expects its own column's version to
    // have gone up exactly once, to 1.
    for (const Case &c : cases) {
        EXPECT_TRUE(vel::test::waitFor(c.call())) << c.what;
        for (const char *uid : {"A", "B"}) EXPECT_EQ(row(c.columns, uid), c.expected) << c.what << " " << uid;
    }
    // An edit takes the row's usn from 9 back to 0 and sets needSendObject, while C keeps its 9.
    EXPECT_EQ(row("usn || '/' || needSendObject", "A"), "0/1");
    EXPECT_EQ(row("usn || '/' || ifnull(needSendObject, 0) || '/' || tagUidsStrUsn", "C"), "9/0/0");
    // An empty list succeeds and must touch no row, rather than widen the update to the whole
    // table.
    EXPECT_TRUE(vel::test::waitFor(service.changeTags(QStringLiteral("X"), {})));
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT count(*) FROM Tasks WHERE tagUidsStr = 'X'")), 0);
}

TEST_F(TaskCreation, FillersWriteOnlyEmptyColumns) {
    // The marker "default" counts as empty and gets replaced. HALF has an end but no begin, the
    // case where a term is only partly set.
    file.insert({{.uid = "EMPTY", .marker = "default"},
                 {.uid = "FULL", .begin = "06.03.2024 10:00:00", .project = "P0", .marker = "M0", .focused = true},
                 {.uid = "HALF", .end = "06.03.2024 10:00:00"}});
    file.exec(QStringLiteral("INSERT INTO Tags (uid, name) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c')"));
    file.exec(QStringLiteral("UPDATE Tasks SET tagUidsStr = 'A..B' WHERE uid = 'FULL'"));
    const QDateTime begin(QDate(2024, 3, 7), QTime(9, 0), Qt::UTC), end(QDate(2024, 3, 7), QTime(10, 0), Qt::UTC);
    for (const char *uid : {"EMPTY", "FULL", "HALF"}) {
        const QString u = QString::fromLatin1(uid);
        vel::test::waitFor(service.updateTaskMarkerIfEmpty(QStringLiteral("MK"), u));
        vel::test::waitFor(service.updateTaskProjectIfEmpty(QStringLiteral("P"), u));
        vel::test::waitFor(service.updateTaskFocusIfEmpty(u));
        vel::test::waitFor(service.updateTaskTermIfEmpty(begin, end, u));
    }
    // Read the expected text as MK, P, 1 and the begin date, then four versions raised to 1, then
    // the send flag.
    EXPECT_EQ(row("markerUid || projectUid || isFocused || termBegin || '/' || markerUidUsn || projectUidUsn || "
                  "isFocusedUsn || termUsn || '/' || needSendObject",
                  "EMPTY"),
              "MKP107.03.2024 09:00:00/1111/1");
    EXPECT_EQ(row("markerUid || projectUid || isFocused || termBegin || '/' || markerUidUsn || projectUidUsn || "
                  "isFocusedUsn || termUsn",
                  "FULL"),
              "M0P0106.03.2024 10:00:00/0000");
    // A term is filled only when both ends are missing. Writing just the begin here would put 7
    // March before an end on 6 March.
    EXPECT_EQ(row("termBegin || '/' || termUsn", "HALF"), "01.01.1900 00:00:00/0"); // only one end is a sentinel

    // Unlike the other fillers, this one also adds to a task that already has tags, placing the
    // new tag in front.
    vel::test::waitFor(service.updateTaskTagIfEmpty(QStringLiteral("C"), QStringLiteral("FULL"), kMe));
    EXPECT_EQ(row("tagUidsStr || '/' || tagUidsStrUsn", "FULL"), "C..A..B/1");
    // A is already in the list, so neither the text nor the version changes.
    vel::test::waitFor(service.updateTaskTagIfEmpty(QStringLiteral("A"), QStringLiteral("FULL"), kMe));
    EXPECT_EQ(row("tagUidsStr || '/' || tagUidsStrUsn", "FULL"), "C..A..B/1");
    // No such task exists; the call just has to finish.
    vel::test::waitFor(service.updateTaskTagIfEmpty(QStringLiteral("A"), QStringLiteral("NONE"), kMe));
}

TEST_F(TaskCreation, DaysWithTasksComeOncePerDay) {
    // A and B share a day and must yield it once. OPEN_END drops out for lack of an end, GIVEN
    // counts through its customer term alone, and SHARED reaches kMe only through the emails list.
    file.insert({{.uid = "A", .begin = "06.03.2024 09:00:00", .end = "06.03.2024 10:00:00"},
                 {.uid = "B", .begin = "06.03.2024 15:00:00", .end = "06.03.2024 16:00:00"},
                 {.uid = "HIDDEN", .begin = "07.03.2024 09:00:00", .end = "07.03.2024 10:00:00", .canShow = 0},
                 {.uid = "OPEN_END", .begin = "08.03.2024 09:00:00"},
                 {.uid = "GIVEN",
                  .customer = kBoss,
                  .customerBegin = "09.03.2024 09:00:00",
                  .customerEnd = "09.03.2024 10:00:00"},
                 {.uid = "SHARED",
                  .customer = kBoss,
                  .performer = kJan,
                  .emails = "jan@x.ru..me@x.ru",
                  .begin = "10.03.2024 09:00:00",
                  .end = "10.03.2024 10:00:00"},
                 {.uid = "OUTSIDE", .begin = "20.03.2024 09:00:00", .end = "20.03.2024 10:00:00"}});
    auto days = [this] {
        return vel::test::waitFor(service.getUniqueTerms(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime),
                                                         QDateTime(QDate(2024, 3, 15), QTime(23, 59), Qt::LocalTime),
                                                         kMe));
    };
    EXPECT_EQ(days(), (QList<QDate>{QDate(2024, 3, 6), QDate(2024, 3, 9), QDate(2024, 3, 10)}));
    // The days are kept from one ask to the next, and follow each change of a task's dates,
    // visibility or people (a rename changes none).
    struct Change {
        const char *what, *sql;
        QList<QDate> days;
    };
    // The changes pile up, so each expected list starts from the state the previous one left. The
    // moved task needs both its text and integer begin changed: 8 * 86400000 ms is 8 days, from 20
    // to 12 March. Its end stays on the 20th, yet only the 12th is listed, so a long task counts
    // on its first day alone.
    const std::vector<Change> changes{
            {"a rename",
             "UPDATE Tasks SET name = 'renamed'",
             {QDate(2024, 3, 6), QDate(2024, 3, 9), QDate(2024, 3, 10)}},
            {"a task moved into the range",
             "UPDATE Tasks SET termBegin = '12.03.2024 09:00:00', intTermBegin = intTermBegin - 8 * 86400000 WHERE uid "
             "= 'OUTSIDE'",
             {QDate(2024, 3, 6), QDate(2024, 3, 9), QDate(2024, 3, 10), QDate(2024, 3, 12)}},
            {"a day's tasks hidden",
             "UPDATE Tasks SET canShowTask = 0 WHERE uid IN ('A', 'B')",
             {QDate(2024, 3, 9), QDate(2024, 3, 10), QDate(2024, 3, 12)}},
            {"the user taken off a shared task",
             "UPDATE Tasks SET emails = 'jan@x.ru' WHERE uid = 'SHARED'",
             {QDate(2024, 3, 9), QDate(2024, 3, 12)}},
    };
    for (const Change &c : changes) {
        // The update goes through the database queue as raw SQL, past the service, so the kept
        // days must notice it without being told by a service call. Waiting here ensures the
        // change is in place before the days are asked for again.
        vel::test::waitFor(file.db.queue().addOffLoop(
                [sql = QString::fromLatin1(c.sql)](sqlite::Connection &db) { db.exec(sql); }));
        EXPECT_EQ(days(), c.days) << c.what;
    }
}

} // namespace
