/*
 * Checks that row models turn into database rows and back without losing or bending a value. The
 * usual path is a model filled by hand, its toMap, an insert through svc, a getModel by key and a
 * fromMap whose result is compared with the start. Raw SQL through db() steps in where a test
 * needs stored values that it does not want to write through a model, such as 2 in a flag or NULL
 * in a switch. Later tests send stored rows through the server response types as well, and the
 * last one pins the column list of the models' maps. A column added, dropped or moved in a model
 * therefore has to be changed here too.
 */
#include "db_fixture.h"

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/schema.h"
#include "support/fake_clock.h"
#include "support/scoped_tz.h"

using namespace vel;
using namespace vel::test;
using rowmodel::wallClock;

namespace {

// Shared starting point of the Task tests. Several of them rely on its exact values: the key t-1,
// usn 7 and usnStatus 3 that a copy must reset, usnNotifyDetails 4 that it must keep. Change a
// value here only together with those expectations.
Task sampleTask() {
    Task t;
    t.uid = "t-1";
    // Capitals in Cyrillic are deliberate input for the _lc columns: SQLite's built-in lower()
    // folds ASCII only, so the lower-case copy has to be made in toMap, before the row reaches the
    // database.
    t.name = "ПОЗВОНИТЬ Олегу";
    t.comment = "Про ДОГОВОР";
    t.status = 4;
    t.orderNew = 2.5;
    // The widest dates used here, 1900 and 9000, put the millisecond mirrors to the test on both
    // sides of the epoch: the first gives a negative number, the second one far beyond 32 bits.
    t.termBegin = wallClock(1900, 1, 1);
    t.termEnd = wallClock(9000, 1, 1, 23, 59, 59);
    t.termBeginCustomer = wallClock(2025, 3, 10, 9, 30);
    t.termEndCustomer = wallClock(2025, 3, 11, 18, 0);
    t.createTime = t.reminder = t.performTime = t.completeTime = t.seriesEnd = t.inWorkTime =
            wallClock(2025, 1, 2, 3, 4, 5);
    t.emailCustomer = "me@x.io";
    t.readed = true;
    t.focus = true;
    t.seriesMonthDay = 15;
    t.usn = 7;
    t.usnStatus = 3;
    t.usnNotifyDetails = 4;
    t.canShowTask = 1;
    t.uidMarker = "M";
    t.checkList = "[ ] one";
    return t;
}

// First looks at the map itself, then sends the same task through the database. The two halves
// catch different mistakes: a wrong mirror column would not show in the round trip if fromMap
// reads only the text columns.
TEST_F(DbTest, TaskRowRoundTripWithMirrorsAndLowerCase) {
    open();
    const Task t = sampleTask();
    const DbRow map = t.toMap();
    EXPECT_EQ(map.size(), 93);
    // A column name the schema does not know is caught here by name, before the insert further
    // down could fail on it.
    for (const auto &e : map) EXPECT_TRUE(schema::isKnownColumn("Tasks", e.first)) << e.first.toStdString();
    // These names must stay out of the map, so an insert leaves them to the database.
    // needSendObject is a real column of the table all the same, as the NULL read at the end of
    // the test shows.
    for (const char *absent : {"needSendObject", "isTempEntity", "prevStatus", "sharedAccess", "plugin"})
        EXPECT_FALSE(map.contains(absent)) << absent;
    EXPECT_EQ(map.columns().first(), "uid");
    EXPECT_EQ(map.columns().last(), "notifyDetailsUsn");
    // The int mirrors count milliseconds since 1970 with the wall-clock fields taken as UTC,
    // whatever the local zone. For 10.03.2025 09:30 midnight UTC is 1741564800 s, plus 34200 s for
    // the time makes 1741599000 s, stored as 1741599000000.
    EXPECT_EQ(map["intTermBegin"], DbValue(qint64(-2208988800000)));
    EXPECT_EQ(map["intTermEnd"], DbValue(qint64(221845478399000)));
    EXPECT_EQ(map["intCustomerTermBegin"], DbValue(qint64(1741599000000)));
    EXPECT_EQ(map["name_lc"], DbValue("позвонить олегу"));
    EXPECT_EQ(map["comment_lc"], DbValue("про договор"));
    // Dates are stored as text, day first with two digits for day and month, then the time to the
    // second.
    EXPECT_EQ(map["termEnd"], DbValue("01.01.9000 23:59:59"));

    vel::test::waitFor(svc.insertModel(t));
    const DbRow row = vel::test::waitFor(svc.getModel("Tasks", "t-1"));
    // Equality of whole models covers the fields that have no check of their own above.
    EXPECT_EQ(Task::fromMap(row), t);
    EXPECT_TRUE(row["needSendObject"].isNull());
}

// Damaged or unusual rows: which values fromMap accepts, which it replaces and which it refuses
// with FormatError.
TEST_F(DbTest, TaskFlagsDatesAndFailures) {
    open();
    vel::test::waitFor(svc.insertModel(sampleTask()));
    // toMap writes these flags as 0 or 1, so a 2 has to be put in by SQL. The flags follow
    // different rules: 2 reads as true for isReaded but as false for isFocused, and writing the
    // task back settles them to 1 and 0.
    db().exec("UPDATE Tasks SET isReaded = 2, isFocused = 2, completeTime = ''");
    DbRow row = vel::test::waitFor(svc.getModel("Tasks", "t-1"));
    Task t = Task::fromMap(row);
    EXPECT_TRUE(t.readed);
    EXPECT_FALSE(t.focus);
    // An empty completeTime is replaced by the current time at the moment of reading. The clock
    // moves on between fromMap and this line, hence the tolerance of five seconds instead of
    // equality.
    EXPECT_LE(std::abs(t.completeTime.secsTo(rowmodel::nowWallClock())), 5);
    EXPECT_EQ(t.toMap()["isReaded"], DbValue(1));
    EXPECT_EQ(t.toMap()["isFocused"], DbValue(0));

    // One column to spoil and the value to put there.
    struct Bad {
        const char *column;
        DbValue value;
    };
    // Empty text is refused for reminder although completeTime accepts it, and completeTime in
    // turn refuses text that is neither empty nor a date. The ISO form fails because stored dates
    // are day first; a NULL status and a number in name fail by type.
    for (const Bad &b : {Bad{"reminder", ""}, Bad{"termBegin", "2025-03-10"}, Bad{"status", DbValue()}, Bad{"name", 5},
                         Bad{"completeTime", "yesterday"}}) {
        // A fresh copy per case keeps one bad column per row, so a throw can come from no other
        // column.
        DbRow broken = row;
        broken.set(b.column, b.value);
        EXPECT_THROW(Task::fromMap(broken), FormatError) << b.column;
    }
    // NULL in the contact columns is legal and gives an absent value, unlike NULL in status above.
    DbRow noContacts = row;
    noContacts.set("contactUids", DbValue());
    noContacts.set("contactUidsUsn", DbValue());
    EXPECT_FALSE(Task::fromMap(noContacts).contacts.has_value());
    DbRow missing = row;
    // A column that is not in the row at all is an error, so a query feeding Task::fromMap has to
    // select usn even when the caller has no use for it.
    missing.remove("usn");
    EXPECT_THROW(Task::fromMap(missing), FormatError);
}

// copyWith takes the new uid, the parent uid, two addresses and the order; what is not passed
// comes from the source, apart from the change counters checked below.
TEST_F(DbTest, TaskCopyForReassignment) {
    const Task src = sampleTask();
    const Task copy = src.copyWith("t-2", "t-1", "boss@x.io", "me@x.io", 9.0);
    EXPECT_EQ(copy.uid, "t-2");
    EXPECT_EQ(copy.parentUid, "t-1");
    EXPECT_EQ(copy.emailCustomer, "boss@x.io");
    EXPECT_EQ(copy.orderNew, 9.0);
    EXPECT_EQ(copy.checkList, src.checkList);
    EXPECT_EQ(copy.reminder, src.reminder);
    EXPECT_EQ(copy.uidMarker, "M");
    EXPECT_EQ(copy.canShowTask, 1);
    // The counters do not share one rule: usn 7 and usnStatus 3 fall back to 0 in the copy, while
    // usnNotifyDetails keeps its 4.
    EXPECT_EQ(copy.usn, 0);
    EXPECT_EQ(copy.usnStatus, 0);
    EXPECT_EQ(copy.usnNotifyDetails, 4);
    EXPECT_EQ(copy.name, src.name);
    // Optional overrides win over the source. A canShowTask of 0 counts as given, so zero must not
    // be treated as "keep the old value", which would be 1.
    const Task given = src.copyWith("t-3", "t-1", "a", "b", 1, {.canShowTask = 0, .checkList = QString("x")});
    EXPECT_EQ(given.canShowTask, 0);
    EXPECT_EQ(given.checkList, "x");
}

// Boards differ from tasks in that toMap changes the key: the uid is stored in upper case.
TEST_F(DbTest, BoardStageAndCoverRows) {
    open();
    Board b;
    b.uid = "ab-cd";
    b.name = "Доска";
    b.orderNew = 3;
    b.favoriteOrder = 1;
    b.favorite = true;
    const DbRow map = b.toMap();
    EXPECT_EQ(map.size(), 33);
    EXPECT_EQ(map["uid"], DbValue("AB-CD"));
    EXPECT_EQ(map["name_lc"], DbValue("доска"));
    // The order must be written as a real even for a whole number such as 3, because fromMap
    // refuses an integer there, as the last board check shows.
    EXPECT_TRUE(map["orderNew"].isReal());
    vel::test::waitFor(svc.insertModel(b));
    // NULL in showDate reads as false and is written back as 0, so a board that is read and saved
    // no longer holds the NULL.
    db().exec("UPDATE Boards SET showDate = NULL");
    // The lookup needs the upper-case key; the row was stored as AB-CD although the model was
    // filled with ab-cd.
    Board back = Board::fromMap(vel::test::waitFor(svc.getModel("Boards", "AB-CD")));
    EXPECT_FALSE(back.showDate);
    EXPECT_TRUE(back.favorite);
    EXPECT_EQ(back.toMap()["showDate"], DbValue(0));
    // toMap upper-cases only the row and leaves the model as it was, so b has to be brought to the
    // stored form before the two are compared.
    b.uid = "AB-CD";
    EXPECT_EQ(back, b);
    DbRow intOrder = b.toMap();
    // Same number, other type: integer 3 in place of real 3.0 is enough for fromMap to throw.
    intOrder.set("orderNew", 3);
    EXPECT_THROW(Board::fromMap(intOrder), FormatError);

    const Stage s{"s1", "В работе", "#EF7665", "AB-CD", 1.0};
    EXPECT_EQ(s.toMap().columns(), (QStringList{"uid", "name", "name_lc", "color", "boardUid", "orderNew"}));
    vel::test::waitFor(svc.insertModel(s));
    EXPECT_EQ(Stage::fromMap(vel::test::waitFor(svc.getModel("Stages", "s1"))), s);

    const BoardPhotoModel p{"AB-CD", 0, ""};
    // The photo goes in as a bare map with the table named by the caller, whereas insertModel
    // above is given no table name.
    vel::test::waitFor(svc.insertRow("Board_photo", p.toMap()));
    EXPECT_EQ(BoardPhotoModel::fromMap(vel::test::waitFor(svc.getModel("Board_photo", "AB-CD"))), p);
}

} // namespace

#include "data/repository/database/models/message_file_models.h"

namespace {

TEST_F(DbTest, MessagesFilesAndReactions) {
    open();
    // A stored emotions value and the number of reactions expected from it.
    struct Case {
        DbValue stored;
        size_t reactions;
    };
    // Reading reactions never throws for these inputs. NULL, empty text, broken JSON, an array at
    // the top and an object without emoticons all give an empty list; an entry whose emo is a
    // number and which has no author is dropped. Only the complete entry counts.
    for (const Case &c :
         {Case{DbValue(), 0}, Case{"", 0}, Case{"not json", 0}, Case{"[1]", 0}, Case{"{\"other\":1}", 0},
          Case{"{\"emoticons\":[{\"emo\":\"👍\",\"author\":\"a@x.io\"}]}", 1}, Case{"{\"emoticons\":[{\"emo\":1}]}", 0}})
        EXPECT_EQ(EmojiData::fromDb(c.stored).emoticons.size(), c.reactions);
    // No reactions are written as an object with an empty list, not as empty text, so a message
    // stored with '' changes its column text once it is read and saved. The keys are compared as
    // text, which fixes emo before author.
    EXPECT_EQ(EmojiData{}.toJsonText(), "{\"emoticons\":[]}");
    EXPECT_EQ((EmojiData{{{"👍", "a@x.io"}}}).toJsonText(), "{\"emoticons\":[{\"emo\":\"👍\",\"author\":\"a@x.io\"}]}");

    // Written by SQL to get an isDeleted of 2 and empty emotions into the table. As with isFocused
    // on tasks, 2 does not count as set, and toMap then writes 0.
    db().exec(
            "INSERT INTO Task_messages (uid, taskUid, quoteUid, creatorEmail, message, createdDate, modifyDate, isDeleted, "
            "usn, messageUsn, isDeletedUsn, type, emotions, emotionsUsn) VALUES ('m', 't', '', 'a@x.io', 'hi', "
            "'02.01.2025 10:00:00', '02.01.2025 10:05:00', 2, 1, 1, 1, 0, '', 0)");
    const TaskMessage m = TaskMessage::fromMap(vel::test::waitFor(svc.getModel("Task_messages", "m")));
    EXPECT_FALSE(m.isDeleted);
    EXPECT_TRUE(m.emotions.emoticons.empty());
    EXPECT_EQ(m.toMap()["isDeleted"], DbValue(0));
    EXPECT_EQ(m.toMap()["emotions"], DbValue("{\"emoticons\":[]}"));
    EXPECT_EQ(m.toMap().size(), 14);

    TaskFile f;
    f.uid = "f";
    f.createdDate = wallClock(2025, 1, 2, 10);
    vel::test::waitFor(svc.insertModel(f));
    EXPECT_EQ(TaskFile::fromMap(vel::test::waitFor(svc.getModel("Task_files", "f"))), f);
    // This column is not among those TaskFile writes, yet the inserted row holds 1 in it.
    EXPECT_EQ(db().scalar("SELECT audioTextUnwrapped FROM Task_files"), DbValue(1));

    // A card message stored without dates reads as undated.
    CardMessage cm;
    cm.uid = "cm";
    cm.cardUid = QString("c");
    vel::test::waitFor(svc.insertModel(cm));
    const DbRow stored = vel::test::waitFor(svc.getModel("Card_messages", "cm"));
    // A missing date is stored as NULL, not as empty text, and comes back as an absent value.
    EXPECT_TRUE(stored["modifyDate"].isNull());
    const CardMessage back = CardMessage::fromMap(stored);
    EXPECT_FALSE(back.createdDate.has_value());
    EXPECT_EQ(back, cm);

    CardFile cf;
    cf.uid = "cf";
    cf.createdDate = wallClock(2025, 1, 2);
    vel::test::waitFor(svc.insertModel(cf));
    EXPECT_EQ(CardFile::fromMap(vel::test::waitFor(svc.getModel("Card_files", "cf"))), cf);
}

// Card::fromMap serves two kinds of row: the bare table row and the result of a query that adds
// counts and the board name. The added columns are not part of toMap.
TEST_F(DbTest, CardRowsWithAndWithoutJoinedNames) {
    open();
    Card c;
    c.uid = "c1";
    c.name = "Большая КАРТОЧКА";
    c.comment = "ТЕКСТ";
    c.createdDate = c.dateMove = wallClock(2025, 2, 3, 4, 5, 6);
    c.termBegin = wallClock(1900, 1, 1);
    c.termEnd = wallClock(9000, 1, 1, 23, 59, 59);
    c.cost = 1500;
    const DbRow map = c.toMap();
    EXPECT_EQ(map.size(), 36);
    EXPECT_EQ(map["name_lc"], DbValue("большая карточка"));
    EXPECT_EQ(map["comment_lc"], DbValue("текст"));
    vel::test::waitFor(svc.insertModel(c));
    // The bare row has no countFiles column; unlike a missing usn in a task row this is no error,
    // and the count stays 0.
    const Card plain = Card::fromMap(vel::test::waitFor(svc.getModel("Cards", "c1")));
    EXPECT_EQ(plain, c);
    EXPECT_EQ(plain.countFiles, 0);
    // The aliases stand in for real subqueries and joins. NULL for a count reads as 0, the 3 is
    // taken over, and the names of the aliases are what fromMap looks for.
    const DbRows joined =
            db().query("SELECT c.*, NULL AS countFiles, 3 AS countMessages, 'Доска' AS boardName FROM Cards c");
    const Card j = Card::fromMap(joined[0]);
    EXPECT_EQ(j.countFiles, 0);
    EXPECT_EQ(j.countMessages, 3);
    EXPECT_EQ(j.boardName, "Доска");
}

} // namespace

#include "data/repository/database/models/organisation_models.h"

namespace {

// Three models with small rules of their own: nullable columns in projects, the lower-case name in
// tags, the upper-case key in markers.
TEST_F(DbTest, ProjectTagAndMarkerRows) {
    open();
    Project p;
    p.uid = "p1";
    p.name = "Проект";
    p.favoriteOrder = 2;
    vel::test::waitFor(svc.insertModel(p));
    db().exec("UPDATE Projects SET isShow = NULL");
    Project back = Project::fromMap(vel::test::waitFor(svc.getModel("Projects", "p1")));
    EXPECT_FALSE(back.isShow);
    // Absent shared users stay absent in both directions: the column reads as no value and is
    // written as NULL again.
    EXPECT_FALSE(back.sharedUsers.has_value());
    EXPECT_TRUE(back.toMap()["sharedUsers"].isNull());
    EXPECT_EQ(back, p);
    EXPECT_EQ(p.toMap().size(), 28);
    EXPECT_TRUE(p.toMap()["favoriteOrder"].isReal());
    // Replacing a row through the generic insert drops what the model does not carry.
    db().exec("UPDATE Projects SET needSendObject = 1");
    vel::test::waitFor(svc.insertModel(p));
    EXPECT_TRUE(db().scalar("SELECT needSendObject FROM Projects").isNull());

    Tag t;
    t.uid = "t1";
    t.name = "Срочно ВАЖНО";
    EXPECT_EQ(t.toMap().size(), 22);
    EXPECT_EQ(t.toMap()["name_lc"], DbValue("срочно важно"));
    vel::test::waitFor(svc.insertModel(t));
    EXPECT_EQ(Tag::fromMap(vel::test::waitFor(svc.getModel("Tags", "t1"))), t);

    MarkerModel m;
    // Markers follow the board rule: stored and looked up in upper case, with the model itself
    // left in lower case until it is adjusted for the comparison.
    m.uid = "ab-c";
    m.backColor = "#BB271A";
    EXPECT_EQ(m.toMap().size(), 14);
    vel::test::waitFor(svc.insertModel(m));
    MarkerModel mb = MarkerModel::fromMap(vel::test::waitFor(svc.getModel("Markers", "AB-C")));
    m.uid = "AB-C";
    EXPECT_EQ(mb, m);
}

// One joined row feeds both Employee::fromMap and User::fromMap, so each must pick its own columns
// and cope with the other side being empty.
TEST_F(DbTest, EmployeesUsersAndDepartments) {
    open();
    // Two kinds of empty name, blanks and no text at all, and only the second employee gets a
    // matching user.
    db().exec(
            "INSERT INTO Employees (email, name, phone, invite) VALUES ('a@x.io', '   ', '+1', 0), ('b@x.io', '', NULL, 1)");
    db().exec("INSERT INTO Users (uid, login, title, usn, phone) VALUES ('ub', 'b@x.io', 'Boris', 4, '+2')");
    const DbRows rows =
            db().query("SELECT e.email, e.name, e.invite, e.uid_global, e.isAdmin, u.uid, u.usn, u.isTempEntity, "
                       "u.needSendObject, u.orderInt, u.orderIntUsn, u.title, u.titleUsn, u.isCurrentUser, "
                       "u.phone, u.phoneUsn FROM Employees e LEFT JOIN Users u ON u.login = e.email ORDER BY e.email");
    const Employee a = Employee::fromMap(rows[0]);
    // For an employee a name of blanks counts as missing and the address takes its place.
    EXPECT_EQ(a.name, "a@x.io");
    const User ua = User::fromMap(rows[0]);
    // Without a user row the NULLs become empty text and 0 instead of an error, and the title
    // falls back to the employee's name.
    EXPECT_EQ(ua.uid, "");
    EXPECT_EQ(ua.usn, 0);
    EXPECT_EQ(ua.title, "   "); // a name of blanks still counts as a name here
    EXPECT_EQ(ua.phone, "");    // the Users phone, not the employee's
    const User ub = User::fromMap(rows[1]);
    EXPECT_EQ(ub.title, "Boris");
    EXPECT_EQ(ub.login, "b@x.io");
    EXPECT_EQ(Employee::fromMap(rows[1]).phone, "+2"); // the joined Users phone
    EXPECT_EQ(Employee::fromMap(rows[1]).copyWith(QString("New")).name, "New");
    EXPECT_EQ(a.toMap().columns(),
              (QStringList{"email", "name", "isCurrentUser", "phone", "isAdmin", "invite", "uid_global"}));
    vel::test::waitFor(svc.insertRow("Employees", a.toMap()));
    EXPECT_EQ(db().scalar("SELECT name FROM Employees WHERE email = 'a@x.io'"), DbValue("a@x.io"));
    vel::test::waitFor(svc.insertModel(ub));

    db().exec("INSERT INTO Users_groups (uid) VALUES ('g')");
    // A group inserted with nothing but its key must still be readable, with an empty name and
    // order 0.
    const UserGroup g = UserGroup::fromMap(vel::test::waitFor(svc.getModel("Users_groups", "g")));
    EXPECT_EQ(g.name, "");
    EXPECT_EQ(g.orderNew, 0.0);
    EXPECT_EQ(g.copyWith("Отдел").name, "Отдел");
    // Inserting the renamed copy under the same uid replaces the row, so the next read finds the
    // new name.
    vel::test::waitFor(svc.insertModel(g.copyWith("Отдел")));
    EXPECT_EQ(UserGroup::fromMap(vel::test::waitFor(svc.getModel("Users_groups", "g"))).name, "Отдел");
    vel::test::waitFor(svc.insertModel(FileModel{"f", 0}));
    vel::test::waitFor(svc.insertModel(EmpPhotoModel{"ph", 3, "/tmp/ph.png"}));
    EXPECT_EQ(count("SELECT count(*) FROM Files") + count("SELECT count(*) FROM User_photos"), 2);
}

} // namespace

#include "domain/models/process_all_response/process_all_response.h"

namespace {

// A task whose dates fall in a daylight-saving gap or overlap of the local zone is written and
// read back unchanged, from the table and from the server's record, in several zones.
TEST_F(DbTest, TaskDatesInGapsAndOverlapsReadBackInEveryZone) {
    open();
    int n = 0;
    // Every date below is tried in every zone, so each one is an ordinary time in most passes and
    // a gap or overlap in the zone named beside it. UTC has neither and serves as the plain case.
    for (const char *zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
        vel::test::ScopedTz tz(zone);
        SCOPED_TRACE(zone);
        Task t = sampleTask();
        // All passes write to the same table, so the counter gives each zone its own key, from
        // t-tz-1 to t-tz-4.
        t.uid = QStringLiteral("t-tz-%1").arg(++n);
        t.termBegin = wallClock(2024, 3, 31, 2, 30);   // Berlin: clocks go forward at 02:00
        t.termEnd = wallClock(2024, 10, 27, 2, 30);    // Berlin: 02:00-03:00 twice
        t.reminder = wallClock(2024, 3, 10, 2, 30);    // New York: gap
        t.performTime = wallClock(2024, 11, 3, 1, 30); // New York: overlap
        t.createTime = wallClock(2024, 10, 6, 2, 15);  // Lord Howe: half-hour gap
        vel::test::waitFor(svc.insertModel(t));
        const DbRow row = vel::test::waitFor(svc.getModel("Tasks", t.uid));
        EXPECT_EQ(row["termBegin"], DbValue("31.03.2024 02:30:00"));
        // The expected mirror is built in UTC, where 02:30 on that day exists even though Berlin
        // skips it: 1711852200000 in all four zones. Going through local time would shift the
        // value by the zone's offset.
        EXPECT_EQ(row["intTermBegin"],
                  DbValue(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC).toMSecsSinceEpoch()));
        EXPECT_EQ(Task::fromMap(row), t);
        // The stored row doubles as a server record because TaskResponse::fromMap accepts the same
        // keys. This covers the second way a date is parsed.
        Task fromServer = Task::fromResponse(TaskResponse::fromMap(row));
        EXPECT_EQ(fromServer.termBegin, t.termBegin);
        EXPECT_EQ(fromServer.termEnd, t.termEnd);
        EXPECT_EQ(fromServer.reminder, t.reminder);
        EXPECT_EQ(fromServer.performTime, t.performTime);
        EXPECT_EQ(fromServer.createTime, t.createTime);
    }
}

// "Now" for a task completed without a time comes from the process clock, in wall-clock form.
TEST_F(DbTest, MissingCompleteTimeIsTheClocksWallClockNow) {
    open();
    // The 250 ms are there to be lost: the expected time ends at second 7, as a date read from the
    // table would.
    FakeClock clock(QDateTime(QDate(2024, 3, 31), QTime(3, 30, 7, 250)));
    Clock::setInstance(&clock);
    vel::test::waitFor(svc.insertModel(sampleTask()));
    db().exec("UPDATE Tasks SET completeTime = ''");
    const Task t = Task::fromMap(vel::test::waitFor(svc.getModel("Tasks", "t-1")));
    // The fake has to stay installed until fromMap has asked for the time, and has to be taken out
    // before the function ends, since clock is a local object and the global pointer would outlive
    // it.
    Clock::setInstance(nullptr);
    EXPECT_EQ(t.completeTime, wallClock(2024, 3, 31, 3, 30, 7));
}

// Builds models from server records. Rows written by the models are used as the records, so what
// differs afterwards is what fromResponse decides by itself.
TEST_F(DbTest, ServerRecordsBecomeRowModels) {
    open();
    Task t = sampleTask();
    // These fields are set by hand so that the task rebuilt from the record differs from t in
    // canShowTask alone.
    t.canShowTask = 1;
    t.plugin = QString();
    t.contacts = QString();
    t.usnContacts = 0;
    t.usnPlugin = 0;
    vel::test::waitFor(svc.insertModel(t));
    const DbRow row = vel::test::waitFor(svc.getModel("Tasks", "t-1"));
    const Task fromServer = Task::fromResponse(TaskResponse::fromMap(row));
    EXPECT_EQ(fromServer.canShowTask, -1); // always recomputed by the visibility pass
    Task expected = t;
    expected.canShowTask = -1;
    // Comparing the maps limits the check to stored columns; plugin, for one, is not among them.
    EXPECT_EQ(fromServer.toMap(), expected.toMap());

    TaskResponse bad = TaskResponse::fromMap(row);
    // The response keeps dates as text, so a bad one is noticed only when the Task is built from
    // it.
    bad.reminder = "tomorrow";
    EXPECT_THROW(Task::fromResponse(bad), FormatError);

    const StageResponse stages[] = {StageResponse{.uid = "a", .name = "A", .color = ""},
                                    StageResponse{.uid = "b", .name = "B", .color = "#EF7665"}};
    for (int i = 0; i < 2; ++i) {
        // Board and position are arguments rather than part of the record, so the caller numbers
        // the stages; here they get 1.0 and 2.0.
        const Stage s = Stage::fromResponse(stages[i], "BOARD", i + 1.0);
        EXPECT_EQ(s.orderNew, i + 1.0);
        EXPECT_EQ(s.boardUid, "BOARD");
    }

    TaskFile f;
    f.uid = "f";
    f.createdDate = wallClock(2025, 1, 2);
    f.isLoaded = 0;
    f.audioText = "старый текст";
    vel::test::waitFor(svc.insertModel(f));
    const TaskFile ff =
            TaskFile::fromResponse(TaskFileResponse::fromMap(vel::test::waitFor(svc.getModel("Task_files", "f"))));
    // The values put into the row do not survive: isLoaded goes from 0 to 1 and the old text is
    // gone. Code that stores such a model over an existing file row has to carry over the local
    // text itself if it wants to keep it.
    EXPECT_EQ(ff.isLoaded, 1);
    EXPECT_EQ(ff.audioText, "");

    Project p;
    p.uid = "p";
    p.isShow = true;
    // The shared users pass through as plain text, with the empty part between the dots left in
    // place.
    p.sharedUsers = QString("a..b");
    vel::test::waitFor(svc.insertModel(p));
    EXPECT_EQ(
            Project::fromResponse(ProjectResponse::fromMap(vel::test::waitFor(svc.getModel("Projects", "p")))).toMap(),
            p.toMap());
}

// Every row model writes exactly the columns other releases expect, in the order they expect.
void expectColumns(const char *model, const DbRow &map, std::initializer_list<const char *> expected) {
    SCOPED_TRACE(model);
    QStringList want;
    for (const char *c : expected) want << QString::fromLatin1(c);
    // Joining the names into one string makes a missing, extra or swapped column fail a single
    // comparison, and the message shows both complete lists.
    EXPECT_EQ(map.columns().join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString());
}

// Needs no database, hence TEST without the fixture. Apart from the task, default-made models are
// enough, because the set of columns must not depend on the values: an absent date or list still
// has its key in the map.
TEST(RowModels, EveryRowMapHoldsItsColumnsInOrder) {
    expectColumns("Task", sampleTask().toMap(),
                  {"uid",
                   "parentUid",
                   "orderInt",
                   "orderNew",
                   "collapsed",
                   "name",
                   "name_lc",
                   "comment",
                   "comment_lc",
                   "status",
                   "termBegin",
                   "termEnd",
                   "performerEmail",
                   "projectUid",
                   "markerUid",
                   "isReaded",
                   "isPerformerReaded",
                   "time",
                   "plan",
                   "customerOrder",
                   "customerTermBegin",
                   "customerTermEnd",
                   "customerEmail",
                   "contactUids",
                   "createdTime",
                   "reminder",
                   "performTime",
                   "completeTime",
                   "seriesType",
                   "seriesAfterType",
                   "seriesAfterCount",
                   "seriesWeekCount",
                   "seriesWeekMon",
                   "seriesWeekTue",
                   "seriesWeekWed",
                   "seriesWeekThu",
                   "seriesWeekFri",
                   "seriesWeekSat",
                   "seriesWeekSun",
                   "seriesMonthType",
                   "seriesMonthCount",
                   "seriesMonthDay",
                   "seriesMonthWeekType",
                   "seriesMonthDayOfWeek",
                   "seriesYearType",
                   "seriesYearMonth",
                   "seriesYearMonthDay",
                   "seriesYearWeekType",
                   "seriesYearDayOfWeek",
                   "seriesEnd",
                   "inWorkTime",
                   "isFocused",
                   "checkList",
                   "usn",
                   "parentUidUsn",
                   "performerEmailUsn",
                   "nameUsn",
                   "commentUsn",
                   "statusUsn",
                   "orderIntUsn",
                   "projectUidUsn",
                   "markerUidUsn",
                   "termUsn",
                   "isReadedUsn",
                   "collapsedUsn",
                   "customerOrderUsn",
                   "customerTermUsn",
                   "createdTimeUsn",
                   "performTimeUsn",
                   "completeTimeUsn",
                   "contactUidsUsn",
                   "seriesUsn",
                   "orderNewUsn",
                   "isPerformerReadedUsn",
                   "timeUsn",
                   "inWorkTimeUsn",
                   "isFocusedUsn",
                   "emails",
                   "planUsn",
                   "checkListUsn",
                   "tagUidsStr",
                   "tagUidsStrUsn",
                   "sharedAccessUsn",
                   "intTermBegin",
                   "intTermEnd",
                   "canShowTask",
                   "usnReminder",
                   "intCustomerTermBegin",
                   "intCustomerTermEnd",
                   "userMarkerUid",
                   "userMarkerUidUsn",
                   "notifyDetails",
                   "notifyDetailsUsn"});
    expectColumns("TaskMessage", TaskMessage{}.toMap(),
                  {"uid", "taskUid", "quoteUid", "creatorEmail", "message", "createdDate", "modifyDate", "isDeleted",
                   "usn", "messageUsn", "isDeletedUsn", "type", "emotions", "emotionsUsn"});
    // Task files carry audioText between isLoaded and quoteUid; the otherwise parallel list of
    // card files further down does not.
    expectColumns("TaskFile", TaskFile{}.toMap(),
                  {"uid", "taskUid", "fileUid", "creatorEmail", "createdDate", "orderInt", "fileName", "fileSize",
                   "fileVersion", "usn", "orderIntUsn", "fileNameUsn", "fileSizeUsn", "fileVersionUsn", "isLoaded",
                   "audioText", "quoteUid", "emotions", "emotionsUsn"});
    expectColumns("Board", Board{}.toMap(),
                  {"uid",
                   "parentUid",
                   "creatorEmail",
                   "name",
                   "name_lc",
                   "comment",
                   "orderNew",
                   "orderNewUsn",
                   "collapsed",
                   "admins",
                   "writes",
                   "reads",
                   "favoriteOrder",
                   "usn",
                   "nameUsn",
                   "commentUsn",
                   "parentUidUsn",
                   "collapsedUsn",
                   "adminsUsn",
                   "readsUsn",
                   "writesUsn",
                   "favoriteOrderUsn",
                   "color",
                   "colorUsn",
                   "stagesUsn",
                   "publicLinkStatus",
                   "showDate",
                   "favorite",
                   "publicLinkStatusUsn",
                   "showDateUsn",
                   "favoriteUsn",
                   "usnStock",
                   "stock"});
    expectColumns("Stage", Stage{}.toMap(), {"uid", "name", "name_lc", "color", "boardUid", "orderNew"});
    expectColumns("BoardPhotoModel", BoardPhotoModel{}.toMap(), {"uid", "usn", "pathToFile"});
    expectColumns("Card", Card{}.toMap(),
                  {"uid",        "board",       "stage",      "contact",    "coverFile",    "name",
                   "name_lc",    "user",        "comment",    "comment_lc", "createdDate",  "dateMove",
                   "termBegin",  "termEnd",     "termUsn",    "orderNew",   "cost",         "status",
                   "coverSizeX", "coverSizeY",  "coverColor", "checkList",  "creatorEmail", "usn",
                   "nameUsn",    "userUsn",     "commentUsn", "boardUsn",   "stageUsn",     "costUsn",
                   "contactUsn", "dateMoveUsn", "coverUsn",   "statusUsn",  "checkListUsn", "orderNewUsn"});
    expectColumns("CardMessage", CardMessage{}.toMap(),
                  {"uid", "cardUid", "quoteUid", "creatorEmail", "message", "createdDate", "modifyDate", "isDeleted",
                   "usn", "messageUsn", "isDeletedUsn", "type", "emotions", "emotionsUsn"});
    expectColumns("CardFile", CardFile{}.toMap(),
                  {"uid", "cardUid", "fileUid", "creatorEmail", "createdDate", "orderInt", "fileName", "fileSize",
                   "fileVersion", "usn", "orderIntUsn", "fileNameUsn", "fileSizeUsn", "fileVersionUsn", "isLoaded",
                   "quoteUid", "emotions", "emotionsUsn"});
    // Here usn comes before uid, as it does for users and groups, while tasks, boards and cards
    // begin with uid.
    expectColumns("Project", Project{}.toMap(), {"usn",           "uid",
                                                 "orderInt",      "orderIntUsn",
                                                 "name",          "name_lc",
                                                 "nameUsn",       "parentUid",
                                                 "parentUidUsn",  "collapsed",
                                                 "collapsedUsn",  "comment",
                                                 "commentUsn",    "isFavorite",
                                                 "isFavoriteUsn", "isShow",
                                                 "isShowUsn",     "creatorEmail",
                                                 "isQuite",       "isQuiteUsn",
                                                 "isClosed",      "isClosedUsn",
                                                 "color",         "colorUsn",
                                                 "favoriteOrder", "favoriteOrderUsn",
                                                 "sharedUsers",   "sharedUsersUsn"});
    expectColumns("Tag", Tag{}.toMap(),
                  {"uid",        "parentUid", "orderInt",      "creatorEmail", "name",        "name_lc",
                   "comment",    "collapsed", "isGroup",       "isShow",       "isFavorite",  "backColor",
                   "usn",        "nameUsn",   "parentUidUsn",  "commentUsn",   "orderIntUsn", "collapsedUsn",
                   "isGroupUsn", "isShowUsn", "isFavoriteUsn", "backColorUsn"});
    expectColumns("MarkerModel", MarkerModel{}.toMap(),
                  {"uid", "creatorEmail", "name", "name_lc", "orderInt", "isUpperCase", "textColor", "backColor", "usn",
                   "nameUsn", "orderIntUsn", "isUpperCaseUsn", "textColorUsn", "backColorUsn"});
    expectColumns("Employee", Employee{}.toMap(),
                  {"email", "name", "isCurrentUser", "phone", "isAdmin", "invite", "uid_global"});
    // Users and groups do write isTempEntity and needSendObject, the two columns a task map must
    // not contain.
    expectColumns("User", User{}.toMap(),
                  {"usn", "uid", "isTempEntity", "needSendObject", "orderInt", "orderIntUsn", "login", "title",
                   "titleUsn", "isCurrentUser", "phone", "phoneUsn"});
    expectColumns("UserGroup", UserGroup{}.toMap(),
                  {"usn", "uid", "isTempEntity", "needSendObject", "name", "nameUsn", "parentUid", "parentUidUsn",
                   "collapsed", "collapsedUsn", "creatorEmail", "emails", "emailsUsn", "orderNew", "orderNewUsn"});
    expectColumns("EmpPhotoModel", EmpPhotoModel{}.toMap(), {"uid", "usn", "pathToFile"});
    expectColumns("FileModel", FileModel{}.toMap(), {"uid", "usn"});
}

} // namespace
