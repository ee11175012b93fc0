// The file format of a new database, written out column by column as other releases read it:
// every table with its columns in order, their types and their only constraint or default, the
// tombstone and unused tables, the guard table, the explicit indexes and the triggers. The
// schema code builds its statements from its own table list; this test holds that list to the
// format itself, so a column renamed, retyped, moved or given another default shows here.

#include "db_fixture.h"

#include <map>

using namespace vel;
using namespace vel::test;

namespace {

// One table of the format. The order of its columns is part of the format, since they are compared
// by position and not looked up by name.
struct ExpectedTable {
    QString name;
    // Each entry must equal what declared() builds, character for character. A numeric default is
    // bare, as in status INTEGER DEFAULT 0, while a text default keeps its SQL quotes, as in
    // termBegin TEXT DEFAULT '01.01.1900 00:00:00'. The type is std::string because GoogleTest
    // prints it as readable text when a comparison fails.
    std::vector<std::string> columns; // "name TYPE" and the one constraint or default, as declared
};

// The empty-text defaults are written as the SQL string literal '', the same empty text as the
// double-quoted form "" that SQLite also accepts in a DEFAULT clause.

// clang-format off
const std::vector<ExpectedTable> &expectedTables() {
    // The list is built on the first call and kept until the program ends, so returning a
    // reference is enough. Some tables break the usual pattern and must stay so: Employees is
    // keyed by email, Notifications has a uid without a primary key, and Stages has neither usn
    // nor needSendObject. Most Usn columns put that word last, as nameUsn does, but usnReminder
    // and usnStock put it first. A new column belongs at the position the schema gives it.
    static const std::vector<ExpectedTable> tables = {
        {"Tasks",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "name TEXT",
          "nameUsn INTEGER",
          "parentUid TEXT",
          "parentUidUsn INTEGER",
          "collapsed INTEGER",
          "collapsedUsn INTEGER",
          "comment TEXT",
          "commentUsn INTEGER",
          "idsPath TEXT",
          "prevStatus INTEGER",
          "status INTEGER DEFAULT 0",
          "statusUsn INTEGER",
          "customerEmail TEXT",
          "performerEmail TEXT",
          "performerEmailUsn INTEGER",
          "tagUidsStr TEXT",
          "tagUidsStrUsn INTEGER",
          "orderNew REAL",
          "orderNewUsn INTEGER",
          "termBegin TEXT",
          "termEnd TEXT",
          "termUsn INTEGER",
          "projectUid TEXT",
          "projectUidUsn INTEGER",
          "markerUid TEXT",
          "markerUidUsn INTEGER",
          "userMarkerUid TEXT",
          "userMarkerUidUsn INTEGER",
          "isReaded INTEGER",
          "isReadedUsn INTEGER",
          "isPerformerReaded INTEGER",
          "isPerformerReadedUsn INTEGER",
          "customerOrder INTEGER",
          "customerOrderUsn INTEGER",
          "customerTermBegin TEXT",
          "customerTermEnd TEXT",
          "customerTermUsn INTEGER",
          "contactUids TEXT",
          "contactUidsUsn INTEGER",
          "createdTime TEXT",
          "reminder TEXT",
          "usnReminder INTEGER",
          "createdTimeUsn INTEGER",
          "performTime TEXT",
          "performTimeUsn INTEGER",
          "completeTime TEXT",
          "completeTimeUsn INTEGER",
          "seriesType INTEGER",
          "seriesAfterType INTEGER",
          "seriesAfterCount INTEGER",
          "seriesWeekCount INTEGER",
          "seriesWeekMon INTEGER",
          "seriesWeekTue INTEGER",
          "seriesWeekWed INTEGER",
          "seriesWeekThu INTEGER",
          "seriesWeekFri INTEGER",
          "seriesWeekSat INTEGER",
          "seriesWeekSun INTEGER",
          "seriesMonthType INTEGER",
          "seriesMonthCount INTEGER",
          "seriesMonthDay INTEGER",
          "seriesMonthWeekType INTEGER",
          "seriesMonthDayOfWeek INTEGER",
          "seriesYearType INTEGER",
          "seriesYearMonth INTEGER",
          "seriesYearMonthDay INTEGER",
          "seriesYearWeekType INTEGER",
          "seriesYearDayOfWeek INTEGER",
          "seriesEnd TEXT",
          "seriesUsn INTEGER",
          "v1f INTEGER",
          "customerIsCurrentUser INTEGER",
          "performerIsCurrentUser INTEGER",
          "existPerformer INTEGER",
          "existProjectInBase INTEGER",
          "showUnreadInList INTEGER",
          "ordinalDayInEra INTEGER",
          "existUnreadNotCompletedSubtasks INTEGER",
          "notCompletedSubtasksCount INTEGER",
          "existUnreadCompletedSubtasks INTEGER",
          "completedSubtasksCount INTEGER",
          "name_lc TEXT",
          "comment_lc TEXT",
          "inWorkTime TEXT",
          "inWorkTimeUsn INTEGER",
          "time INTEGER",
          "timeUsn INTEGER",
          "plan INTEGER",
          "planUsn INTEGER",
          "planFireDate TEXT",
          "isFocused INTEGER",
          "emails TEXT",
          "isFocusedUsn INTEGER",
          "showFocusInList INTEGER",
          "sharedAccess TEXT",
          "sharedAccessUsn INTEGER",
          "checkList TEXT",
          "checkListUsn INTEGER",
          "intTermBegin INTEGER",
          "intTermEnd INTEGER",
          "canShowTask INTEGER",
          "intCustomerTermBegin INTEGER",
          "intCustomerTermEnd INTEGER",
          "notifyDetails TEXT DEFAULT ''",
          "notifyDetailsUsn INTEGER DEFAULT 0"}},
        {"Task_messages",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "taskUid TEXT",
          "creatorEmail TEXT",
          "message TEXT",
          "messageUsn INTEGER",
          "isDeleted INTEGER",
          "isDeletedUsn INTEGER",
          "createdDate TEXT",
          "modifyDate TEXT",
          "nowDownloaded INTEGER",
          "quoteUid TEXT",
          "type INTEGER",
          "emotions TEXT",
          "emotionsUsn INTEGER DEFAULT 0"}},
        {"Task_files",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "taskUid TEXT",
          "fileUid TEXT",
          "creatorEmail TEXT",
          "fileName TEXT",
          "fileNameUsn INTEGER",
          "fileSize INTEGER",
          "fileSizeUsn INTEGER",
          "fileVersion INTEGER",
          "fileVersionUsn INTEGER",
          "createdDate TEXT",
          "isLoaded INTEGER DEFAULT 1",
          "audioText TEXT DEFAULT ''",
          "audioTextUnwrapped INTEGER DEFAULT 1",
          "quoteUid TEXT DEFAULT ''",
          "emotions TEXT DEFAULT ''",
          "emotionsUsn INTEGER DEFAULT 0"}},
        {"Boards",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "name TEXT",
          "name_lc TEXT",
          "nameUsn INTEGER",
          "creatorEmail TEXT",
          "parentUid TEXT",
          "parentUidUsn INTEGER",
          "color TEXT",
          "colorUsn INTEGER",
          "admins TEXT",
          "adminsUsn INTEGER",
          "reads TEXT",
          "readsUsn INTEGER",
          "collapsed INTEGER",
          "collapsedUsn INTEGER",
          "orderNew REAL",
          "orderNewUsn INTEGER DEFAULT 0",
          "showDate INTEGER",
          "showDateUsn INTEGER",
          "writes TEXT",
          "writesUsn INTEGER",
          "favorite INTEGER",
          "favoriteUsn INTEGER",
          "publicLinkStatus INTEGER",
          "publicLinkStatusUsn INTEGER",
          "stages TEXT",
          "stagesUsn INTEGER",
          "creatorIsCurrentUser INTEGER",
          "comment TEXT",
          "comment_lc TEXT",
          "commentUsn INTEGER",
          "showCount INTEGER",
          "favoriteOrder REAL",
          "favoriteOrderUsn INTEGER",
          "stock INTEGER",
          "usnStock INTEGER"}},
        {"Stages",
         {"uid TEXT PRIMARY KEY",
          "name TEXT",
          "name_lc TEXT",
          "color TEXT",
          "boardUid TEXT",
          "orderNew REAL"}},
        {"Board_photo",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "flag INTEGER",
          "errorCode INTEGER",
          "pathToFile TEXT",
          "pathToOrigFile TEXT",
          "fileSize INTEGER"}},
        {"Cards",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "name TEXT",
          "name_lc TEXT",
          "nameUsn INTEGER",
          "board TEXT",
          "boardUsn INTEGER",
          "comment TEXT",
          "comment_lc TEXT",
          "commentUsn INTEGER",
          "contact TEXT",
          "contactUsn INTEGER",
          "cost INTEGER",
          "costUsn INTEGER",
          "orderNew REAL",
          "orderNewUsn INTEGER",
          "coverFile TEXT",
          "coverUsn INTEGER",
          "createdDate TEXT",
          "dateMove TEXT",
          "dateMoveUsn INTEGER",
          "termBegin TEXT DEFAULT '01.01.1900 00:00:00'",
          "termEnd TEXT DEFAULT '01.01.9000 23:59:59'",
          "termUsn INTEGER DEFAULT 0",
          "stage TEXT",
          "stageUsn INTEGER",
          "status INTEGER",
          "statusUsn INTEGER",
          "user TEXT",
          "userUsn INTEGER",
          "coverSizeY INTEGER",
          "coverSizeX INTEGER",
          "coverColor TEXT",
          "checkList TEXT",
          "checkListUsn INTEGER",
          "creatorEmail TEXT"}},
        {"Card_messages",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "cardUid TEXT",
          "creatorEmail TEXT",
          "message TEXT",
          "messageUsn INTEGER",
          "isDeleted INTEGER",
          "isDeletedUsn INTEGER",
          "createdDate TEXT",
          "modifyDate TEXT",
          "nowDownloaded INTEGER",
          "quoteUid TEXT",
          "type INTEGER",
          "emotions TEXT",
          "emotionsUsn INTEGER DEFAULT 0"}},
        {"Card_files",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "cardUid TEXT",
          "fileUid TEXT",
          "creatorEmail TEXT",
          "fileName TEXT",
          "fileNameUsn INTEGER",
          "fileSize INTEGER",
          "fileSizeUsn INTEGER",
          "fileVersion INTEGER",
          "fileVersionUsn INTEGER",
          "createdDate TEXT",
          "isLoaded INTEGER DEFAULT 1",
          "audioText TEXT DEFAULT ''",
          "audioTextUnwrapped INTEGER DEFAULT 1",
          "quoteUid TEXT DEFAULT ''",
          "emotions TEXT DEFAULT ''",
          "emotionsUsn INTEGER DEFAULT 0"}},
        {"Projects",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "name TEXT",
          "name_lc TEXT",
          "nameUsn INTEGER",
          "parentUid TEXT",
          "parentUidUsn INTEGER",
          "collapsed INTEGER",
          "collapsedUsn INTEGER",
          "comment TEXT",
          "commentUsn INTEGER",
          "idsPath TEXT",
          "isFavorite INTEGER",
          "isFavoriteUsn INTEGER",
          "isGroup INTEGER",
          "isGroupUsn INTEGER",
          "isShow INTEGER",
          "isShowUsn INTEGER",
          "creatorEmail TEXT",
          "sharedUsers TEXT",
          "sharedUsersUsn INTEGER",
          "isQuite INTEGER",
          "isQuiteUsn INTEGER",
          "isClosed INTEGER",
          "isClosedUsn INTEGER",
          "creatorIsCurrentUser INTEGER",
          "color TEXT",
          "colorUsn INTEGER",
          "favoriteOrder REAL",
          "favoriteOrderUsn INTEGER"}},
        {"Tags",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "name TEXT",
          "name_lc TEXT",
          "nameUsn INTEGER",
          "parentUid TEXT",
          "parentUidUsn INTEGER",
          "collapsed INTEGER",
          "collapsedUsn INTEGER",
          "comment TEXT",
          "commentUsn INTEGER",
          "idsPath TEXT",
          "isFavorite INTEGER",
          "isFavoriteUsn INTEGER",
          "isGroup INTEGER",
          "isGroupUsn INTEGER",
          "isShow INTEGER",
          "isShowUsn INTEGER",
          "creatorEmail TEXT",
          "backColor TEXT",
          "backColorUsn INTEGER",
          "creatorIsCurrentUser INTEGER"}},
        {"Markers",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "name TEXT",
          "name_lc TEXT",
          "nameUsn INTEGER",
          "creatorEmail TEXT",
          "isUpperCase INTEGER",
          "isUpperCaseUsn INTEGER",
          "backColor TEXT",
          "backColorUsn INTEGER",
          "textColor TEXT",
          "textColorUsn INTEGER",
          "creatorIsCurrentUser INTEGER"}},
        {"Employees",
         {"email TEXT PRIMARY KEY",
          "uid_global TEXT DEFAULT ''",
          "name TEXT",
          "isCurrentUser INTEGER",
          "phone TEXT",
          "isAdmin INTEGER",
          "invite INTEGER",
          "isAdminUsn INTEGER"}},
        {"Users",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "orderInt INTEGER",
          "orderIntUsn INTEGER",
          "login TEXT",
          "title TEXT",
          "titleUsn INTEGER",
          "isCurrentUser INTEGER",
          "phone TEXT",
          "phoneUsn INTEGER"}},
        {"Users_groups",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "name TEXT",
          "nameUsn INTEGER",
          "parentUid TEXT",
          "parentUidUsn INTEGER",
          "collapsed INTEGER",
          "collapsedUsn INTEGER",
          "creatorEmail TEXT",
          "emails TEXT",
          "emailsUsn INTEGER",
          "orderNew REAL",
          "orderNewUsn INTEGER"}},
        {"User_photos",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "flag INTEGER",
          "errorCode INTEGER",
          "pathToFile TEXT",
          "pathToOrigFile TEXT",
          "fileSize INTEGER"}},
        {"Files",
         {"uid TEXT PRIMARY KEY",
          "usn INTEGER",
          "isTempEntity INTEGER",
          "needSendObject INTEGER",
          "creatorEmail TEXT",
          "fileName TEXT",
          "fileSize INTEGER",
          "errorCode INTEGER",
          "existMini INTEGER"}},
        {"Notifications",
         {"uid TEXT",
          "needSendObject INTEGER",
          "title TEXT",
          "text TEXT",
          "link TEXT",
          "image TEXT",
          "readed INTEGER",
          "readedUsn INTEGER",
          "createdDate TEXT",
          "isTempEntity INTEGER",
          "hided INTEGER",
          "hidedUsn INTEGER",
          "usn INTEGER",
          "action TEXT"}},
    };
    return tables;
}
// clang-format on

const std::vector<QString> tombstones = {"Board_rem", "Card_file_rem",   "Card_message_rem",  "Card_rem",
                                         "File_rem",  "Marker_rem",      "Notifications_rem", "Project_rem",
                                         "Stage_rem", "Tag_rem",         "Task_file_rem",     "Task_message_rem",
                                         "Task_rem",  "Users_groups_rem"};

// How PRAGMA table_info shows one column, in the form of the lists above.
QString declared(const DbRow &c) {
    // Turns one row of table_info into the form of the lists. For Tasks.status the row holds the
    // type INTEGER, pk 0 and the default 0, which gives status INTEGER DEFAULT 0.
    QString s = c.value("name").textOr() + QLatin1Char(' ') + c.value("type").textOr();
    // pk is the column's position in the primary key counted from 1, and 0 outside the key.
    // Testing for 1 suits single-column keys; the second column of a longer key has pk 2 and would
    // show no sign of it, so Users_ft_segdir is checked without this function.
    if (c.value("pk").intOr() == 1) s += QStringLiteral(" PRIMARY KEY");
    // SQLite reports a default as the text of its SQL expression, and NULL when none is declared.
    // An empty-text default therefore arrives as two quote characters and is told apart from a
    // missing one.
    if (!c.value("dflt_value").isNull()) s += QStringLiteral(" DEFAULT ") + c.value("dflt_value").textOr();
    // No expected entry contains NOT NULL, so a column that gained the constraint fails through
    // this suffix. A TEXT PRIMARY KEY does not bring it along: SQLite reports notnull 0 for it
    // unless NOT NULL is declared.
    if (c.value("notnull").intOr() != 0) s += QStringLiteral(" NOT NULL");
    return s;
}

std::vector<std::string> columnsOf(sqlite::Connection &db, const QString &table) {
    std::vector<std::string> out;
    for (const DbRow &c : db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        out.push_back(declared(c).toStdString());
    return out;
}

// Builds the expected list from string literals. The two iterators in the returned braces do not
// convert to std::string, so they are taken as a range and not as two elements, and each literal
// becomes one string. The parentheses of the call also keep the commas of its list from splitting
// the arguments of EXPECT_EQ.
std::vector<std::string> strings(std::initializer_list<const char *> list) { return {list.begin(), list.end()}; }

// Each listed table must exist with exactly the listed columns. A table that is in the file but
// not in the list goes unnoticed by the column check; only the foreign key loop visits it.
TEST_F(DbTest, NewFileHoldsTheEntityTablesColumnByColumn) {
    open();
    for (const ExpectedTable &t : expectedTables()) {
        // Names the table in each failure of this round; without it a failed size check would show
        // two numbers and not where they belong.
        SCOPED_TRACE(t.name.toStdString());
        const std::vector<std::string> actual = columnsOf(db(), t.name);
        // The loop below uses one index for both lists, so unequal lengths must stop the test
        // first or t.columns[i] could be read past its end. It also reports a column added or
        // dropped once, instead of as a mismatch in each column after it.
        ASSERT_EQ(actual.size(), t.columns.size());
        // The loop goes on after a mismatch, so two swapped columns show as two failures. The
        // printed position counts from 1.
        for (size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], t.columns[i]) << "column " << i + 1;
    }
    // Relations between tables are plain uids: no table declares a foreign key.
    for (const DbRow &r : db().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        // The names come from sqlite_master and not from the expected list, so the tombstone
        // tables and Task_sync_session are covered too.
        const QString name = r.value("name").textOr();
        // foreign_key_list returns at least one row for each foreign key, so an empty answer means
        // the table declares none.
        EXPECT_TRUE(db().query(QStringLiteral("PRAGMA foreign_key_list(") + name + QLatin1Char(')')).empty())
                << name.toStdString();
    }
}

TEST_F(DbTest, NewFileHoldsTheTombstoneGuardAndUnusedTables) {
    open();
    // Comparing the whole list also fixes the number of columns: an additional column fails just
    // as a missing table does. The primary key keeps a uid from being stored twice, which the
    // insertToRem test with its repeated uid relies on.
    for (const QString &t : tombstones)
        EXPECT_EQ(columnsOf(db(), t), strings({"uid TEXT PRIMARY KEY"})) << t.toStdString();
    // Stands apart from the loop above because its key column is email, like that of Employees
    // itself.
    EXPECT_EQ(columnsOf(db(), "Employees_rem"), strings({"email TEXT PRIMARY KEY"}));
    EXPECT_EQ(columnsOf(db(), "Grdb_migrations"), strings({"identifier TEXT PRIMARY KEY"}));
    // Names are compared with their exact spelling and letter case, docId and blocId included. In
    // SQLite a column declared INTEGER PRIMARY KEY is an alias of the rowid, so writing INT
    // instead would change how the table behaves and not just its text.
    EXPECT_EQ(columnsOf(db(), "Users_ft_docsize"), strings({"docId INTEGER PRIMARY KEY", "size BLOB"}));
    EXPECT_EQ(columnsOf(db(), "Users_ft_segments"), strings({"blocId INTEGER PRIMARY KEY", "block BLOB"}));
    EXPECT_EQ(columnsOf(db(), "Users_ft_stat"), strings({"id INTEGER PRIMARY KEY", "value BLOB"}));
    // A two-column key: table_info numbers the key's columns 1 and 2.
    const DbRows segdir = db().query(QStringLiteral("PRAGMA table_info(Users_ft_segdir)"));
    // Stops the test if the count differs, because the loop runs over the rows found and reads an
    // array of six rows with the same index.
    ASSERT_EQ(segdir.size(), 6u);
    // Each row holds a name, a type and the pk number, kept as text so that one array can hold all
    // three. level comes first in the key and idx second; 0 stands for a column outside it.
    const char *segdirColumns[][3] = {{"level", "INTEGER", "1"},       {"idx", "INTEGER", "2"},
                                      {"start_block", "INTEGER", "0"}, {"leaves_end_block", "INTEGER", "0"},
                                      {"end_block", "INTEGER", "0"},   {"root", "BLOB", "0"}};
    for (size_t i = 0; i < segdir.size(); ++i) {
        EXPECT_EQ(segdir[i].value("name").textOr().toStdString(), segdirColumns[i][0]);
        EXPECT_EQ(segdir[i].value("type").textOr().toStdString(), segdirColumns[i][1]);
        EXPECT_EQ(segdir[i].value("pk").intOr(), QString::fromLatin1(segdirColumns[i][2]).toInt());
    }
    // The four Users_ft_ tables checked above exist on their own; a schema change that creates
    // Users_ft itself fails here.
    EXPECT_FALSE(db().tableExists("Users_ft"));
    // table_info does not show a CHECK, so this table is compared by the statement kept in
    // sqlite_master, where spacing and letter case count. The primary key together with CHECK
    // (slot = 1) allows at most one row, which is why the session tests can read the first row and
    // ask no further. login and id accept NULL, the state that unbinding leaves behind.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Task_sync_session'"))
                      .textOr()
                      .toStdString(),
              "CREATE TABLE Task_sync_session (slot INTEGER PRIMARY KEY CHECK (slot = 1), login TEXT, id TEXT)");
}

// Works in both directions: each expected index and trigger must be stored, and nothing may be
// stored beside them except the one index named after the loop.
TEST_F(DbTest, NewFileHoldsTheIndexesAndTriggersAsWritten) {
    // The four history indexes in the list sort createdDate, a text with the day first, in order
    // of time. The substr calls take year, month, day and clock: 31.12.2024 08:05:09 becomes
    // 2024123108:05:09, which compares correctly as text. SQLite uses an index on an expression
    // only for queries that contain the same expression, so a change to it here has to go along
    // with the queries that sort by it.
    open();
    // clang-format off
    const std::vector<QString> indexes = {
        "CREATE INDEX idx_card_messages_card_uid ON Card_messages(cardUid)",
        "CREATE INDEX idx_card_files_card_uid ON Card_files(cardUid)",
        "CREATE INDEX idx_tasks_uid ON Tasks(uid)",
        "CREATE INDEX idx_tasks_parentUid ON Tasks(parentUid)",
        "CREATE INDEX idx_tasks_performerEmail ON Tasks(performerEmail)",
        "CREATE INDEX idx_tasks_customerEmail ON Tasks(customerEmail)",
        "CREATE INDEX idx_tasks_projectUid ON Tasks(projectUid)",
        "CREATE INDEX idx_tasks_markerUid ON Tasks(markerUid)",
        "CREATE INDEX idx_tasks_status ON Tasks(status)",
        "CREATE INDEX idx_tasks_orderNew ON Tasks(orderNew)",
        "CREATE INDEX idx_tasks_canShow ON Tasks(canShowTask)",
        "CREATE INDEX idx_tasks_termBegin ON Tasks(intTermBegin)",
        "CREATE INDEX idx_tasks_termEnd ON Tasks(intTermEnd)",
        "CREATE INDEX idx_tasks_customerTermBegin ON Tasks(intCustomerTermBegin)",
        "CREATE INDEX idx_tasks_customerTermEnd ON Tasks(intCustomerTermEnd)",
        "CREATE INDEX idx_tasks_status_can_show ON Tasks(status, canShowTask)",
        "CREATE INDEX idx_tasks_term_range ON Tasks(intTermBegin, intTermEnd)",
        "CREATE INDEX idx_tasks_customer_term_range ON Tasks(intCustomerTermBegin, intCustomerTermEnd)",
        "CREATE INDEX idx_tasks_performer_status ON Tasks(performerEmail, status)",
        "CREATE INDEX idx_tasks_customer_status ON Tasks(customerEmail, status)",
        "CREATE INDEX idx_tasks_project_status ON Tasks(projectUid, status)",
        "CREATE INDEX idx_tasks_marker_status ON Tasks(markerUid, status)",
        "CREATE INDEX idx_task_messages_task_uid ON Task_messages(taskUid)",
        "CREATE INDEX idx_task_files_task_uid ON Task_files(taskUid)",
        "CREATE INDEX idx_task_messages_creator ON Task_messages(creatorEmail)",
        "CREATE INDEX idx_task_files_creator ON Task_files(creatorEmail)",
        "CREATE INDEX idx_tasks_emails ON Tasks(emails)",
        "CREATE INDEX idx_tasks_tagUidsStr ON Tasks(tagUidsStr)",
        "CREATE INDEX idx_tasks_contactUids ON Tasks(contactUids)",
        "CREATE INDEX idx_tasks_sharedAccess ON Tasks(sharedAccess)",
        "CREATE INDEX idx_tasks_checkList ON Tasks(checkList)",
        "CREATE INDEX idx_tasks_filter_main ON Tasks(status, canShowTask, intTermBegin, intTermEnd)",
        "CREATE INDEX idx_tasks_filter_customer ON Tasks(customerEmail, intCustomerTermBegin, intCustomerTermEnd)",
        "CREATE INDEX idx_tasks_filter_performer ON Tasks(performerEmail, status, intTermBegin, intTermEnd)",
        "CREATE INDEX idx_tasks_order ON Tasks(orderNew, status)",
        "CREATE INDEX idx_tasks_customer_order ON Tasks(customerOrder, status)",
        "CREATE INDEX idx_tasks_subtasks ON Tasks(parentUid, status)",
        "CREATE INDEX idx_tasks_unread_subtasks ON Tasks(parentUid, status, isReaded)",
        "CREATE INDEX idx_tasks_completed_subtasks ON Tasks(parentUid, status, completeTime)",
        "CREATE INDEX idx_task_messages_history ON Task_messages(taskUid, (substr(createdDate, 7, 4) || substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || substr(createdDate, 12, 8)), uid)",
        "CREATE INDEX idx_task_files_history ON Task_files(taskUid, (substr(createdDate, 7, 4) || substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || substr(createdDate, 12, 8)), uid)",
        "CREATE INDEX idx_card_messages_history ON Card_messages(cardUid, (substr(createdDate, 7, 4) || substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || substr(createdDate, 12, 8)), uid)",
        "CREATE INDEX idx_card_files_history ON Card_files(cardUid, (substr(createdDate, 7, 4) || substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || substr(createdDate, 12, 8)), uid)",
        "CREATE INDEX idx_tasks_usn_zero ON Tasks(usn) WHERE usn = 0",
        "CREATE INDEX idx_cards_usn_zero ON Cards(usn) WHERE usn = 0",
        "CREATE INDEX idx_task_messages_usn_zero ON Task_messages(usn) WHERE usn = 0",
        "CREATE INDEX idx_card_messages_usn_zero ON Card_messages(usn) WHERE usn = 0"};
    // clang-format on
    std::map<QString, QString> stored;
    // SQLite creates indexes of its own for primary keys such as a TEXT one and stores them with a
    // NULL sql. They have no statement to compare and would spoil the count of leftovers below, so
    // they are filtered out.
    for (const DbRow &r :
         db().query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
        stored[r.value("name").textOr()] = r.value("sql").textOr();
    // Checks the list itself. A comma lost between two entries would join their literals into one
    // string without a compile error, and the count would drop to 46.
    ASSERT_EQ(indexes.size(), 47u);
    for (const QString &sql : indexes) {
        // section counts the words from 0, so word 2 of CREATE INDEX idx_tasks_uid ON Tasks(uid)
        // is idx_tasks_uid. An entry starting with CREATE UNIQUE INDEX would yield the word INDEX
        // instead.
        const QString name = sql.section(QLatin1Char(' '), 2, 2);
        // Must come before the lookup: operator[] of std::map inserts an empty text for a missing
        // name, which would blur the failure and leave an entry behind.
        ASSERT_TRUE(stored.count(name)) << name.toStdString();
        // The whole statement is compared, so the expression of a history index and the WHERE of a
        // partial one are held as well. The usn_zero indexes contain just the rows with usn 0, and
        // SQLite uses them only for queries whose condition implies that.
        EXPECT_EQ(stored[name].toStdString(), sql.toStdString());
        // Removing each match leaves only the indexes that are not in the list. An entry listed
        // twice would also show, as its name is gone the second time.
        stored.erase(name);
    }
    // Beside them only the task search's own index.
    EXPECT_EQ(stored.size(), 1u);
    // Only the name of this index is checked, not its statement.
    EXPECT_TRUE(stored.count(QStringLiteral("idx_tasks_search_text")));

    // Pairs of table and trigger name, written out because the names do not follow the spelling of
    // the tables: Card_files has cardFiles_need_send_trigger. The rows stand in the order in which
    // the triggers are created, as they are compared by position. Tasks has no such trigger.
    const char *triggers[][2] = {{"Boards", "boards_need_send_trigger"},
                                 {"Card_files", "cardFiles_need_send_trigger"},
                                 {"Card_messages", "cardMessages_need_send_trigger"},
                                 {"Cards", "cards_need_send_trigger"},
                                 {"Task_files", "taskFiles_need_send_trigger"},
                                 {"Task_messages", "taskMessages_need_send_trigger"},
                                 {"Users_groups", "usersGroups_need_send_trigger"},
                                 {"Markers", "markers_need_send_trigger"},
                                 {"Projects", "projects_need_send_trigger"},
                                 {"Tags", "tags_need_send_trigger"},
                                 {"Users", "users_need_send_trigger"}};
    // In a new file the rowids of sqlite_master grow with each object created, so this order gives
    // the triggers as the schema creates them. Moving one in the schema means moving its row
    // above.
    const DbRows storedTriggers = db().query(
            QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"));
    // Guards the array above, which the loop reads with an index that runs over the triggers
    // found.
    ASSERT_EQ(storedTriggers.size(), 11u);
    for (size_t i = 0; i < storedTriggers.size(); ++i) {
        const QString table = QString::fromLatin1(triggers[i][0]);
        EXPECT_EQ(storedTriggers[i].value("name").textOr().toStdString(), triggers[i][1]);
        EXPECT_EQ(storedTriggers[i].value("tbl_name").textOr().toStdString(), table.toStdString());
        // simplified() turns each run of white space into one space and trims the ends, so line
        // breaks and indentation in the schema's trigger text do not matter. The index statements
        // above get no such leniency.
        const QString sql = storedTriggers[i].value("sql").textOr().simplified();
        // Only the part after the trigger's name is compared, hence contains. The trigger reacts
        // to an UPDATE that sets usn and leaves it at 0: setting usn to 0 for a tag makes its
        // needSendObject 1, setting it to 7 changes nothing more, and an INSERT does not fire it.
        // Its own UPDATE does not touch usn, so it does not set itself off again.
        EXPECT_TRUE(sql.contains(QStringLiteral("AFTER UPDATE OF usn ON ") + table +
                                 QStringLiteral(" FOR EACH ROW WHEN NEW.usn = 0 BEGIN UPDATE ") + table +
                                 QStringLiteral(" SET needSendObject = 1 WHERE uid = NEW.uid; END")))
                << sql.toStdString();
    }
}

} // namespace
