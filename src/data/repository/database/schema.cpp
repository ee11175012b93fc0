/*
 * Describes the local SQLite database as data and turns that description into SQL. Small builder
 * functions make column, table and index records; buildTables assembles them once, and
 * createStatements prints the tables, then the indexes, then the triggers for a new database.
 * Columns added later also carry a step number and a second clause for upgrades, so one list
 * describes both a new table and the change to an old one. The same records feed a name lookup,
 * which the isKnown and require functions use to check table and column names. The lists are built
 * on first use and stay unchanged afterwards, so references and pointers into them remain valid.
 */
#include "data/repository/database/schema.h"

#include "core/errors/errors.h"

#include <QHash>

namespace vel {

// The switch has no default, so a compiler can warn when an enumerator is added without a case.
// The return after it serves only a value outside the enum, which becomes TEXT.
QString SqliteTypeExtension::toSqlString(SqfliteType type) {
    switch (type) {
    case SqfliteType::integer: return QStringLiteral("INTEGER");
    case SqfliteType::real: return QStringLiteral("REAL");
    case SqfliteType::text: return QStringLiteral("TEXT");
    case SqfliteType::blob: return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

// Gives the enumerator's qualified name, not SQL; column definitions must use toSqlString. A value
// outside the enum gives a null QString here rather than a fallback type.
QString toString(SqfliteType type) {
    switch (type) {
    case SqfliteType::integer: return QStringLiteral("SqfliteType.integer");
    case SqfliteType::real: return QStringLiteral("SqfliteType.real");
    case SqfliteType::text: return QStringLiteral("SqfliteType.text");
    case SqfliteType::blob: return QStringLiteral("SqfliteType.blob");
    }
    return {};
}

} // namespace vel

namespace vel::schema {

namespace {

using T = SqfliteType;

// clause goes into CREATE TABLE, up into the upgrade definition, and step 0 marks a column that
// has been there from the start. The two clauses are independent, so a default wanted in both
// cases must be given twice. Names are read as Latin-1, which suits plain ASCII identifiers.
ColumnDef col(const char *name, T type, const char *clause = "", int step = 0, const char *up = "") {
    return ColumnDef{QString::fromLatin1(name), type, QString::fromLatin1(clause), step, QString::fromLatin1(up)};
}
ColumnDef I(const char *n, const char *c = "", int s = 0, const char *u = "") { return col(n, T::integer, c, s, u); }
ColumnDef R(const char *n, const char *c = "", int s = 0, const char *u = "") { return col(n, T::real, c, s, u); }
ColumnDef X(const char *n, const char *c = "", int s = 0, const char *u = "") { return col(n, T::text, c, s, u); }
ColumnDef B(const char *n, const char *c = "", int s = 0, const char *u = "") { return col(n, T::blob, c, s, u); }
// Makes a TEXT key. An integer key has to be written with col() instead, because in SQLite only
// INTEGER PRIMARY KEY becomes the rowid itself.
ColumnDef PK(const char *n = "uid") { return col(n, T::text, "PRIMARY KEY"); }

// Takes the columns by value and moves them in, so a caller can hand over a temporary list.
// constraint is for rules that span several columns, such as a composite key.
TableDef table(const char *name, std::vector<ColumnDef> cols, int step = 0, const char *constraint = "") {
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(cols);
    t.tableConstraint = QString::fromLatin1(constraint);
    t.addedInStep = step;
    // The key is found by an exact match of the clause, so "PRIMARY KEY NOT NULL" would not count.
    // A table whose key stands in the table constraint, or that has none, gets no keyColumn from
    // this loop; Users_ft_segdir and Notifications are such tables.
    for (const auto &c : t.columns)
        if (c.clause == QLatin1String("PRIMARY KEY")) t.keyColumn = c.name;
    return t;
}

// A table with a single key column, holding nothing about a removed row but its key. For Board_rem
// the result is CREATE TABLE Board_rem (uid TEXT PRIMARY KEY), and the key constraint means one
// removal can be recorded only once. Each such table also needs an entry in tombstones().
TableDef tombstone(const char *name, const char *key = "uid", int step = 0) { return table(name, {PK(key)}, step); }

// Shared shape of the two message tables.
std::vector<ColumnDef> messageColumns(const char *owner) {
    // owner is the name of the column that links a message to its parent, taskUid or cardUid. On a
    // new table type and emotions have no default, so an insert that omits them stores NULL, while
    // on an upgraded table the same insert stores 0 and an empty text. emotionsUsn has its default
    // in both cases.
    return {PK(),
            I("usn"),
            I("isTempEntity"),
            I("needSendObject"),
            X(owner),
            X("creatorEmail"),
            X("message"),
            I("messageUsn"),
            I("isDeleted"),
            I("isDeletedUsn"),
            X("createdDate"),
            X("modifyDate"),
            I("nowDownloaded"),
            X("quoteUid"),
            I("type", "", 15, "DEFAULT 0"),
            X("emotions", "", 30, "DEFAULT ''"),
            I("emotionsUsn", "DEFAULT 0", 30, "DEFAULT 0")};
}

// Shared shape of the two attachment tables.
std::vector<ColumnDef> fileColumns(const char *owner) {
    // Same owner parameter as for messages. The columns with a step here repeat their default in
    // both clauses, so an insert that leaves them out gives the same values on a new and on an
    // upgraded database: isLoaded is 1 and audioText is empty.
    return {PK(),
            I("usn"),
            I("isTempEntity"),
            I("needSendObject"),
            I("orderInt"),
            I("orderIntUsn"),
            X(owner),
            X("fileUid"),
            X("creatorEmail"),
            X("fileName"),
            I("fileNameUsn"),
            I("fileSize"),
            I("fileSizeUsn"),
            I("fileVersion"),
            I("fileVersionUsn"),
            X("createdDate"),
            I("isLoaded", "DEFAULT 1", 25, "DEFAULT 1"),
            X("audioText", "DEFAULT ''", 27, "DEFAULT ''"),
            I("audioTextUnwrapped", "DEFAULT 1", 27, "DEFAULT 1"),
            X("quoteUid", "DEFAULT ''", 29, "DEFAULT ''"),
            X("emotions", "DEFAULT ''", 30, "DEFAULT ''"),
            I("emotionsUsn", "DEFAULT 0", 30, "DEFAULT 0")};
}

// Used for Board_photo and User_photos, so a column added here appears in both. There is no
// needSendObject, which the need-send trigger would require.
std::vector<ColumnDef> photoColumns() {
    return {PK(), I("usn"), I("flag"), I("errorCode"), X("pathToFile"), X("pathToOrigFile"), I("fileSize")};
}

// The first 23 columns shared by projects and tags.
std::vector<ColumnDef> treeColumns() {
    // The count matters: the Projects table inserts its own columns at position 23, right after
    // creatorEmail. A column added to or taken from this list shifts that position, and the number
    // there has to follow.
    return {PK(),
            I("usn"),
            I("isTempEntity"),
            I("needSendObject"),
            I("orderInt"),
            I("orderIntUsn"),
            X("name"),
            X("name_lc", "", 31, "DEFAULT ''"),
            I("nameUsn"),
            X("parentUid"),
            I("parentUidUsn"),
            I("collapsed"),
            I("collapsedUsn"),
            X("comment"),
            I("commentUsn"),
            X("idsPath"),
            I("isFavorite"),
            I("isFavoriteUsn"),
            I("isGroup"),
            I("isGroupUsn"),
            I("isShow"),
            I("isShowUsn"),
            X("creatorEmail")};
}

// Holds every column that Task::fromMap reads and Task::toMap writes, plus some that toMap leaves
// out, among them needSendObject, idsPath, prevStatus and sharedAccess. A new table has no default
// for those four, so inserting just the columns of toMap leaves them NULL.
std::vector<ColumnDef> taskColumns() {
    // The list order is the column order of a new table. SQLite adds a later column at the end of
    // an existing table, so name_lc stands in a different place on an upgraded database. Rows
    // therefore have to be read by column name, not by position.
    std::vector<ColumnDef> c = {PK(),
                                I("usn"),
                                I("isTempEntity"),
                                I("needSendObject"),
                                I("orderInt"),
                                I("orderIntUsn"),
                                X("name"),
                                I("nameUsn"),
                                X("parentUid"),
                                I("parentUidUsn"),
                                I("collapsed"),
                                I("collapsedUsn"),
                                X("comment"),
                                I("commentUsn"),
                                X("idsPath"),
                                I("prevStatus", "", 24, "DEFAULT 0"),
                                I("status", "DEFAULT 0"),
                                I("statusUsn"),
                                X("customerEmail"),
                                X("performerEmail"),
                                I("performerEmailUsn"),
                                X("tagUidsStr"),
                                I("tagUidsStrUsn"),
                                R("orderNew"),
                                I("orderNewUsn"),
                                X("termBegin"),
                                X("termEnd"),
                                I("termUsn"),
                                X("projectUid"),
                                I("projectUidUsn"),
                                X("markerUid"),
                                I("markerUidUsn"),
                                X("userMarkerUid", "", 18, "DEFAULT ''"),
                                I("userMarkerUidUsn", "", 18, "DEFAULT 0"),
                                I("isReaded"),
                                I("isReadedUsn"),
                                I("isPerformerReaded"),
                                I("isPerformerReadedUsn"),
                                I("customerOrder"),
                                I("customerOrderUsn"),
                                X("customerTermBegin"),
                                X("customerTermEnd"),
                                I("customerTermUsn"),
                                X("contactUids"),
                                I("contactUidsUsn"),
                                X("createdTime"),
                                X("reminder", "", 4, ""),
                                I("usnReminder", "", 4, "DEFAULT 0"),
                                I("createdTimeUsn"),
                                X("performTime"),
                                I("performTimeUsn"),
                                X("completeTime"),
                                I("completeTimeUsn"),
                                I("seriesType"),
                                I("seriesAfterType"),
                                I("seriesAfterCount"),
                                I("seriesWeekCount"),
                                I("seriesWeekMon"),
                                I("seriesWeekTue"),
                                I("seriesWeekWed"),
                                I("seriesWeekThu"),
                                I("seriesWeekFri"),
                                I("seriesWeekSat"),
                                I("seriesWeekSun"),
                                I("seriesMonthType"),
                                I("seriesMonthCount"),
                                I("seriesMonthDay"),
                                I("seriesMonthWeekType"),
                                I("seriesMonthDayOfWeek"),
                                I("seriesYearType"),
                                I("seriesYearMonth"),
                                I("seriesYearMonthDay"),
                                I("seriesYearWeekType"),
                                I("seriesYearDayOfWeek"),
                                X("seriesEnd"),
                                I("seriesUsn"),
                                I("v1f"),
                                I("customerIsCurrentUser"),
                                I("performerIsCurrentUser"),
                                I("existPerformer"),
                                I("existProjectInBase"),
                                I("showUnreadInList"),
                                I("ordinalDayInEra"),
                                I("existUnreadNotCompletedSubtasks"),
                                I("notCompletedSubtasksCount"),
                                I("existUnreadCompletedSubtasks"),
                                I("completedSubtasksCount"),
                                X("name_lc", "", 31, "DEFAULT ''"),
                                X("comment_lc", "", 31, "DEFAULT ''"),
                                X("inWorkTime"),
                                I("inWorkTimeUsn"),
                                I("time"),
                                I("timeUsn"),
                                I("plan"),
                                I("planUsn"),
                                X("planFireDate"),
                                I("isFocused"),
                                X("emails"),
                                I("isFocusedUsn"),
                                I("showFocusInList"),
                                X("sharedAccess"),
                                I("sharedAccessUsn"),
                                X("checkList"),
                                I("checkListUsn"),
                                I("intTermBegin", "", 2, "DEFAULT 1"),
                                I("intTermEnd", "", 2, "DEFAULT 1"),
                                I("canShowTask", "", 3, "DEFAULT 1"),
                                I("intCustomerTermBegin", "", 5, "DEFAULT 1"),
                                I("intCustomerTermEnd", "", 5, "DEFAULT 1"),
                                X("notifyDetails", "DEFAULT ''", 26, "DEFAULT ''"),
                                I("notifyDetailsUsn", "DEFAULT 0", 26, "DEFAULT 0")};
    return c;
}

// Builds the full list in the order in which the tables are created. No table refers to another
// through a foreign key, so the order carries no dependency. A table pushed here is picked up by
// createStatements and by the name lookup without further work.
std::vector<TableDef> buildTables() {
    std::vector<TableDef> t;
    t.push_back(table("Board_photo", photoColumns()));
    t.push_back(tombstone("Board_rem"));
    // Each editable value has a version column of its own beside it, for example color and
    // colorUsn, so changes to different values can be told apart. stock came in step 23 and gets 0
    // on upgrade, but no default on a new table.
    t.push_back(table("Boards",
                      {PK(),
                       I("usn"),
                       I("isTempEntity"),
                       I("needSendObject"),
                       X("name"),
                       X("name_lc", "", 31, "DEFAULT ''"),
                       I("nameUsn"),
                       X("creatorEmail"),
                       X("parentUid"),
                       I("parentUidUsn"),
                       X("color"),
                       I("colorUsn"),
                       X("admins"),
                       I("adminsUsn"),
                       X("reads"),
                       I("readsUsn"),
                       I("collapsed"),
                       I("collapsedUsn"),
                       R("orderNew"),
                       I("orderNewUsn", "DEFAULT 0"),
                       I("showDate"),
                       I("showDateUsn"),
                       X("writes"),
                       I("writesUsn"),
                       I("favorite"),
                       I("favoriteUsn"),
                       I("publicLinkStatus"),
                       I("publicLinkStatusUsn"),
                       X("stages"),
                       I("stagesUsn"),
                       I("creatorIsCurrentUser"),
                       X("comment"),
                       X("comment_lc", "", 31, "DEFAULT ''"),
                       I("commentUsn"),
                       I("showCount"),
                       R("favoriteOrder"),
                       I("favoriteOrderUsn"),
                       I("stock", "", 23, "DEFAULT 0"),
                       I("usnStock", "", 23, "DEFAULT 0")}));
    t.push_back(tombstone("Card_file_rem"));
    t.push_back(table("Card_files", fileColumns("cardUid")));
    t.push_back(tombstone("Card_message_rem"));
    t.push_back(table("Card_messages", messageColumns("cardUid")));
    t.push_back(tombstone("Card_rem"));
    // Term dates are text with the day first. The defaults lie at the far ends, years 1900 and
    // 9000, so a card without dates of its own has a term that spans practically any date. The
    // inner single quotes are part of the SQL literal and must stay.
    t.push_back(table("Cards",
                      {PK(),
                       I("usn"),
                       I("isTempEntity"),
                       I("needSendObject"),
                       X("name"),
                       X("name_lc", "", 31, "DEFAULT ''"),
                       I("nameUsn"),
                       X("board"),
                       I("boardUsn"),
                       X("comment"),
                       X("comment_lc", "", 31, "DEFAULT ''"),
                       I("commentUsn"),
                       X("contact"),
                       I("contactUsn"),
                       I("cost"),
                       I("costUsn"),
                       R("orderNew"),
                       I("orderNewUsn"),
                       X("coverFile"),
                       I("coverUsn"),
                       X("createdDate"),
                       X("dateMove"),
                       I("dateMoveUsn"),
                       X("termBegin", "DEFAULT '01.01.1900 00:00:00'", 34, "DEFAULT '01.01.1900 00:00:00'"),
                       X("termEnd", "DEFAULT '01.01.9000 23:59:59'", 34, "DEFAULT '01.01.9000 23:59:59'"),
                       I("termUsn", "DEFAULT 0", 34, "DEFAULT 0"),
                       X("stage"),
                       I("stageUsn"),
                       I("status"),
                       I("statusUsn"),
                       X("user"),
                       I("userUsn"),
                       I("coverSizeY"),
                       I("coverSizeX"),
                       X("coverColor"),
                       X("checkList"),
                       I("checkListUsn"),
                       X("creatorEmail")}));
    // Keyed by email, not uid, which is why its removal table Employees_rem and its tombstone
    // entry use email as well. Whatever joins this table to a uid must go through another column.
    t.push_back(table("Employees",
                      {PK("email"), X("uid_global", "DEFAULT ''", 32, "DEFAULT ''"), X("name"), I("isCurrentUser"),
                       X("phone"), I("isAdmin", "", 6, "DEFAULT 0"), I("invite", "", 8, "DEFAULT 0"),
                       I("isAdminUsn", "", 17, "DEFAULT 1")}));
    t.push_back(tombstone("File_rem"));
    t.push_back(tombstone("Marker_rem"));
    // uid is an ordinary text column here, so SQLite does not reject a second row with the same
    // uid and table() finds no key column.
    t.push_back(table("Notifications",
                      {X("uid"), I("needSendObject"), X("title"), X("text"), X("link"), X("image"), I("readed"),
                       I("readedUsn"), X("createdDate"), I("isTempEntity"), I("hided"), I("hidedUsn"), I("usn"),
                       X("action")}));
    t.push_back(tombstone("Notifications_rem"));
    t.push_back(tombstone("Project_rem"));
    t.push_back(tombstone("Stage_rem"));
    // Stages carries neither usn nor needSendObject, so the need-send trigger cannot serve this
    // table.
    t.push_back(table("Stages",
                      {PK(), X("name"), X("name_lc", "", 31, "DEFAULT ''"), X("color"), X("boardUid"), R("orderNew")}));
    t.push_back(tombstone("Tag_rem"));
    t.push_back(tombstone("Task_file_rem"));
    t.push_back(table("Task_files", fileColumns("taskUid")));
    t.push_back(tombstone("Task_message_rem"));
    t.push_back(table("Task_messages", messageColumns("taskUid")));
    t.push_back(tombstone("Task_rem"));
    t.push_back(table("Tasks", taskColumns()));
    // EmpPhotoModel::toMap supplies uid, usn and pathToFile; inserting only those leaves the
    // remaining photo columns NULL.
    t.push_back(table("User_photos", photoColumns()));
    t.push_back(table("Users_groups",
                      {PK(), I("usn"), I("isTempEntity"), I("needSendObject"), X("name"), I("nameUsn"), X("parentUid"),
                       I("parentUidUsn"), I("collapsed"), I("collapsedUsn"), X("creatorEmail"), X("emails"),
                       I("emailsUsn"), R("orderNew", "", 0, "DEFAULT 0"), I("orderNewUsn")}));
    t.push_back(tombstone("Users_groups_rem"));
    // FileModel::toMap gives uid and usn alone, so a row inserted from it has NULL in fileName,
    // fileSize and the others. Code that reads them has to accept that.
    t.push_back(table("Files",
                      {PK(), I("usn"), I("isTempEntity"), I("needSendObject"), X("creatorEmail"), X("fileName"),
                       I("fileSize"), I("errorCode"), I("existMini")}));
    t.push_back(table("Grdb_migrations", {PK("identifier")}));
    t.push_back(table("Markers",
                      {PK(), I("usn"), I("isTempEntity"), I("needSendObject"), I("orderInt"), I("orderIntUsn"),
                       X("name"), X("name_lc", "", 31, "DEFAULT ''"), I("nameUsn"), X("creatorEmail"), I("isUpperCase"),
                       I("isUpperCaseUsn"), X("backColor"), I("backColorUsn"), X("textColor"), I("textColorUsn"),
                       I("creatorIsCurrentUser")}));
    {
        // Works on its own copy of the shared columns, so the additions for Projects do not reach
        // Tags. The nine extras go to the end first; the insert below then moves them back by two,
        // giving 23 + 2 + 9 = 34 columns.
        auto c = treeColumns();
        for (auto extra : {I("isQuite"), I("isQuiteUsn"), I("isClosed"), I("isClosedUsn"), I("creatorIsCurrentUser"),
                           X("color"), I("colorUsn"), R("favoriteOrder"), I("favoriteOrderUsn")})
            c.push_back(extra);
        // Projects: after creatorEmail come sharedUsers and its version, then the rest.
        c.insert(c.begin() + 23, {X("sharedUsers"), I("sharedUsersUsn")});
        t.push_back(table("Projects", std::move(c)));
    }
    {
        // The shared 23 columns plus three of its own make 26. The inner braces let this block
        // reuse the name c.
        auto c = treeColumns();
        c.push_back(X("backColor"));
        c.push_back(I("backColorUsn"));
        c.push_back(I("creatorIsCurrentUser"));
        t.push_back(table("Tags", std::move(c)));
    }
    t.push_back(table("Users",
                      {PK(), I("usn"), I("isTempEntity"), I("needSendObject"), I("orderInt"), I("orderIntUsn"),
                       X("login"), X("title"), I("titleUsn"), I("isCurrentUser"), X("phone"), I("phoneUsn")}));
    // These keys are INTEGER, so they are written with col() because PK() would make them TEXT. As
    // INTEGER PRIMARY KEY each one is an alias of the rowid.
    t.push_back(table("Users_ft_docsize", {col("docId", T::integer, "PRIMARY KEY"), B("size")}));
    // The key spans level and idx, so it cannot be a column clause and is passed as the table
    // constraint. The 0 before it is the step and is needed to reach that argument.
    t.push_back(table("Users_ft_segdir",
                      {I("level"), I("idx"), I("start_block"), I("leaves_end_block"), I("end_block"), B("root")}, 0,
                      "PRIMARY KEY (level, idx)"));
    t.push_back(table("Users_ft_segments", {col("blocId", T::integer, "PRIMARY KEY"), B("block")}));
    t.push_back(table("Users_ft_stat", {col("id", T::integer, "PRIMARY KEY"), B("value")}));
    // The only table with a step other than 0: it arrived in step 7, so an older database has to
    // create it during the upgrade.
    t.push_back(tombstone("Employees_rem", "email", 7));
    return t;
}

// columns is pasted between the parentheses as it stands, so it may hold one name or several
// separated by commas. Without ifNotExists the statement fails when the index already exists, so
// such an index suits a database that is being created.
IndexDef idx(const char *name, const char *table, const char *columns, bool ifNotExists = false) {
    const QString n = QString::fromLatin1(name), t = QString::fromLatin1(table);
    return IndexDef{n, t,
                    QStringLiteral("CREATE INDEX %1%2 ON %3(%4)")
                            .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), n, t,
                                 QString::fromLatin1(columns))};
}

// createdDate has the day first, so its text does not sort by time. The expression rearranges it:
// "05.03.2024 14:07:09" becomes "2024030514:07:09". SQLite uses such an index only when the query
// repeats the same expression, so a change here must be made in the queries too. uid comes last to
// give rows of the same second a fixed order.
IndexDef historyIdx(const char *name, const char *table, const char *key) {
    const QString n = QString::fromLatin1(name), t = QString::fromLatin1(table);
    return IndexDef{n, t,
                    QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3, (substr(createdDate, 7, 4) || "
                                   "substr(createdDate, 4, 2) || substr(createdDate, 1, 2) || "
                                   "substr(createdDate, 12, 8)), uid)")
                            .arg(n, t, QString::fromLatin1(key))};
}

// A partial index: only rows with usn 0 are in it, so it stays small when most rows have a
// version. SQLite considers it only if the query's WHERE clause implies usn = 0. A row with a NULL
// usn is not included, since NULL = 0 is not true.
IndexDef usnZeroIdx(const char *name, const char *table) {
    const QString n = QString::fromLatin1(name), t = QString::fromLatin1(table);
    return IndexDef{n, t, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(usn) WHERE usn = 0").arg(n, t)};
}

} // namespace

// Gives the text for CREATE TABLE. The type column of the message tables becomes "type INTEGER"
// here and "type INTEGER DEFAULT 0" in upgradeDefinition.
QString ColumnDef::definition() const {
    QString s = name + QLatin1Char(' ') + SqliteTypeExtension::toSqlString(type);
    if (!clause.isEmpty()) s += QLatin1Char(' ') + clause;
    return s;
}

// The default matters more here than on a new table: when SQLite adds a column, the rows already
// present show its default, or NULL if there is none. A NOT NULL column could be added only with a
// default other than NULL.
QString ColumnDef::upgradeDefinition() const {
    QString s = name + QLatin1Char(' ') + SqliteTypeExtension::toSqlString(type);
    if (!upgradeClause.isEmpty()) s += QLatin1Char(' ') + upgradeClause;
    return s;
}

// SQLite wants table constraints after all columns, so the constraint is appended last. Names go
// in unquoted, so a reserved word such as order or group cannot be used as a column name. There is
// no IF NOT EXISTS: running the statement on an existing table fails.
QString TableDef::createSql() const {
    QStringList defs;
    for (const auto &c : columns) defs << c.definition();
    if (!tableConstraint.isEmpty()) defs << tableConstraint;
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QStringLiteral(", ")));
}

// Returns a pointer into this table's own list, valid as long as the TableDef exists and its
// columns do not change, or nullptr for an unknown name. The comparison is case-sensitive,
// although SQLite itself ignores case in column names.
const ColumnDef *TableDef::column(const QString &n) const {
    for (const auto &c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

QStringList TableDef::columnNames() const {
    QStringList out;
    for (const auto &c : columns) out << c.name;
    return out;
}

// Setting usn to 0 marks the row for sending. The trigger fires only when an UPDATE lists usn
// among its columns, so an inserted row with usn 0 has to get needSendObject from the insert
// itself. The inner UPDATE does not set usn and so does not fire the trigger again. The table must
// have uid, usn and needSendObject.
QString TriggerDef::sql() const {
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF usn ON %2 FOR EACH ROW WHEN NEW.usn = 0 "
                          "BEGIN UPDATE %2 SET needSendObject = 1 WHERE uid = NEW.uid; END;")
            .arg(name, table);
}

// The CHECK allows slot to be 1 only and the key allows each slot once, so the table holds at most
// one row. A new session has to replace the old one. createStatements does not include this
// statement, so it must be run separately.
QString syncSessionCreateSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS Task_sync_session (slot INTEGER PRIMARY KEY CHECK (slot = 1), "
                          "login TEXT, id TEXT)");
}

// The key is the pair of table and uid, so a record is noted once per table, and noting it again
// needs an update or a replace. The columns say NOT NULL explicitly because SQLite otherwise
// accepts NULL in such a key.
QString skippedRecordsCreateSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS Skipped_records (tableName TEXT NOT NULL, uid TEXT NOT NULL, "
                          "usn INTEGER NOT NULL DEFAULT 0, reason TEXT, PRIMARY KEY (tableName, uid))");
}

// Holds both folded texts, so a search that needs only these columns can be answered from the
// index without reading the wide task rows. On an older database name_lc and comment_lc arrive in
// step 31, so this must run after that step.
QString searchTextIndexCreateSql() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS idx_tasks_search_text ON Tasks(name_lc, comment_lc)");
}

// One row per uid, with both times required. Like the session table it is not part of tables(),
// and it is not added to the name lookup either, so requireTable rejects its name.
QString repeatSeriesTimesCreateSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS Repeat_series_times (uid TEXT PRIMARY KEY, termBegin TEXT NOT "
                          "NULL, seriesTime TEXT NOT NULL)");
}

// The local static is initialised once, on the first call, and C++ guarantees this also when
// several threads call at the same time. The vector never changes afterwards, which lookup relies
// on when it keeps pointers to its elements.
const std::vector<TableDef> &tables() {
    static const std::vector<TableDef> t = buildTables();
    return t;
}

namespace {
// Two indexes over the same definitions: tables leads to the full TableDef, columns to the set of
// names for quick membership tests. They do not hold the same keys, because one table is known by
// its column names only.
struct Lookup {
    QHash<QString, const TableDef *> tables;
    QHash<QString, QSet<QString>> columns;
};
const Lookup &lookup() {
    // Built on first use by a lambda that runs once. It calls tables() before it finishes, so the
    // definitions exist earlier and, at program end, are destroyed later than the pointers that
    // refer to them.
    static const Lookup l = [] {
        Lookup out;
        // The loop variable must remain a reference: the address stored below has to be that of
        // the element in tables(), not of a copy that ends with each round.
        for (const auto &t : tables()) {
            out.tables.insert(t.name, &t);
            QSet<QString> cols;
            for (const auto &c : t.columns) cols.insert(c.name);
            out.columns.insert(t.name, cols);
        }
        // Task_sync_session is created by a statement of its own and has no TableDef. Its names
        // are repeated here so that the checks accept it; a column added to that statement must be
        // added here too.
        out.columns.insert(QStringLiteral("Task_sync_session"),
                           {QStringLiteral("slot"), QStringLiteral("login"), QStringLiteral("id")});
        return out;
    }();
    return l;
}
} // namespace

// Returns nullptr for an unknown name, and also for Task_sync_session, although isKnownTable
// accepts that one. A caller has to test the result even after requireTable.
const TableDef *findTable(const QString &name) { return lookup().tables.value(name, nullptr); }

// Asks the columns map, not the tables map, so that the session table counts as known. The match
// is case-sensitive: "tasks" is not "Tasks".
bool isKnownTable(const QString &name) { return lookup().columns.contains(name); }

bool isKnownColumn(const QString &table, const QString &column) {
    // constFind neither inserts the missing name nor copies the set. An unknown table simply gives
    // false, as an unknown column does; requireColumn is the one that tells the two apart.
    auto it = lookup().columns.constFind(table);
    return it != lookup().columns.constEnd() && it->contains(column);
}

// SQL cannot take a table name as a bound parameter, so a name has to be checked before it becomes
// part of a statement. Throws ArgumentError and changes nothing.
void requireTable(const QString &table) {
    if (!isKnownTable(table)) throw ArgumentError(QStringLiteral("Unknown table: %1").arg(table));
}

void requireColumn(const QString &table, const QString &column) {
    // The table is checked first so that the message names the real cause: a misspelt table is
    // reported as an unknown table, not as an unknown column of it.
    requireTable(table);
    if (!isKnownColumn(table, column))
        throw ArgumentError(QStringLiteral("Unknown column %1 of table %2").arg(column, table));
}

// Mostly indexes on Tasks, with four on the task messages and files at the end. They are plain
// CREATE INDEX statements for a new database; taskIndexesIfNotExists gives the form that can be
// repeated. The date ranges use the integer columns, which compare in time order.
const std::vector<IndexDef> &taskIndexesFirst() {
    static const std::vector<IndexDef> v = {
            idx("idx_tasks_uid", "Tasks", "uid"),
            idx("idx_tasks_parentUid", "Tasks", "parentUid"),
            idx("idx_tasks_performerEmail", "Tasks", "performerEmail"),
            idx("idx_tasks_customerEmail", "Tasks", "customerEmail"),
            idx("idx_tasks_projectUid", "Tasks", "projectUid"),
            idx("idx_tasks_markerUid", "Tasks", "markerUid"),
            idx("idx_tasks_status", "Tasks", "status"),
            idx("idx_tasks_orderNew", "Tasks", "orderNew"),
            idx("idx_tasks_canShow", "Tasks", "canShowTask"),
            idx("idx_tasks_termBegin", "Tasks", "intTermBegin"),
            idx("idx_tasks_termEnd", "Tasks", "intTermEnd"),
            idx("idx_tasks_customerTermBegin", "Tasks", "intCustomerTermBegin"),
            idx("idx_tasks_customerTermEnd", "Tasks", "intCustomerTermEnd"),
            idx("idx_tasks_status_can_show", "Tasks", "status, canShowTask"),
            idx("idx_tasks_term_range", "Tasks", "intTermBegin, intTermEnd"),
            idx("idx_tasks_customer_term_range", "Tasks", "intCustomerTermBegin, intCustomerTermEnd"),
            idx("idx_tasks_performer_status", "Tasks", "performerEmail, status"),
            idx("idx_tasks_customer_status", "Tasks", "customerEmail, status"),
            idx("idx_tasks_project_status", "Tasks", "projectUid, status"),
            idx("idx_tasks_marker_status", "Tasks", "markerUid, status"),
            idx("idx_task_messages_task_uid", "Task_messages", "taskUid"),
            idx("idx_task_files_task_uid", "Task_files", "taskUid"),
            idx("idx_task_messages_creator", "Task_messages", "creatorEmail"),
            idx("idx_task_files_creator", "Task_files", "creatorEmail"),
    };
    return v;
}

// These pass true for ifNotExists, so the same statements can run on a new database and again on
// an existing one.
const std::vector<IndexDef> &cardIndexes() {
    static const std::vector<IndexDef> v = {
            idx("idx_card_messages_card_uid", "Card_messages", "cardUid", true),
            idx("idx_card_files_card_uid", "Card_files", "cardUid", true),
    };
    return v;
}

// One index for each message and attachment table, led by the parent's uid. A chat can then be
// read for one task or card in time order without a separate sort.
const std::vector<IndexDef> &chatHistoryIndexes() {
    static const std::vector<IndexDef> v = {
            historyIdx("idx_task_messages_history", "Task_messages", "taskUid"),
            historyIdx("idx_task_files_history", "Task_files", "taskUid"),
            historyIdx("idx_card_messages_history", "Card_messages", "cardUid"),
            historyIdx("idx_card_files_history", "Card_files", "cardUid"),
    };
    return v;
}

// Serves the search for rows that have no version yet, such as a fresh copy from Task::copyWith,
// whose usn is 0.
const std::vector<IndexDef> &syncNewObjectsIndexes() {
    static const std::vector<IndexDef> v = {
            usnZeroIdx("idx_tasks_usn_zero", "Tasks"),
            usnZeroIdx("idx_cards_usn_zero", "Cards"),
            usnZeroIdx("idx_task_messages_usn_zero", "Task_messages"),
            usnZeroIdx("idx_card_messages_usn_zero", "Card_messages"),
    };
    return v;
}

// In an index over several columns SQLite can seek only from the left. idx_tasks_filter_performer
// helps a query on performerEmail, or on performerEmail and status, but not one on status alone.
// Columns compared for equality therefore stand before those used as a range.
const std::vector<IndexDef> &taskIndexesSecond() {
    static const std::vector<IndexDef> v = {
            idx("idx_tasks_emails", "Tasks", "emails"),
            idx("idx_tasks_tagUidsStr", "Tasks", "tagUidsStr"),
            idx("idx_tasks_contactUids", "Tasks", "contactUids"),
            idx("idx_tasks_sharedAccess", "Tasks", "sharedAccess"),
            idx("idx_tasks_checkList", "Tasks", "checkList"),
            idx("idx_tasks_filter_main", "Tasks", "status, canShowTask, intTermBegin, intTermEnd"),
            idx("idx_tasks_filter_customer", "Tasks", "customerEmail, intCustomerTermBegin, intCustomerTermEnd"),
            idx("idx_tasks_filter_performer", "Tasks", "performerEmail, status, intTermBegin, intTermEnd"),
            idx("idx_tasks_order", "Tasks", "orderNew, status"),
            idx("idx_tasks_customer_order", "Tasks", "customerOrder, status"),
            idx("idx_tasks_subtasks", "Tasks", "parentUid, status"),
            idx("idx_tasks_unread_subtasks", "Tasks", "parentUid, status, isReaded"),
            idx("idx_tasks_completed_subtasks", "Tasks", "parentUid, status, completeTime"),
    };
    return v;
}

// Covers both task groups, 24 + 13 = 37 statements, in a form that skips indexes already present.
QStringList taskIndexesIfNotExists() {
    QStringList out;
    for (const auto *group : {&taskIndexesFirst(), &taskIndexesSecond()})
        for (const auto &i : *group) {
            // Works on a copy because replace changes the string in place. "CREATE INDEX
            // idx_tasks_uid ON Tasks(uid)" becomes "CREATE INDEX IF NOT EXISTS idx_tasks_uid ON
            // Tasks(uid)". An entry that already had IF NOT EXISTS would get it twice and be
            // invalid SQL, so the two task groups must keep the plain form.
            QString s = i.sql;
            out << s.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
        }
    return out;
}

// The triggers of a new database, as pairs of table and trigger name. Tasks is not among them, so
// setting usn to 0 on a task does not set needSendObject by itself.
const std::vector<TriggerDef> &triggers() {
    static const std::vector<TriggerDef> v = {
            {QStringLiteral("Boards"), QStringLiteral("boards_need_send_trigger")},
            {QStringLiteral("Card_files"), QStringLiteral("cardFiles_need_send_trigger")},
            {QStringLiteral("Card_messages"), QStringLiteral("cardMessages_need_send_trigger")},
            {QStringLiteral("Cards"), QStringLiteral("cards_need_send_trigger")},
            {QStringLiteral("Task_files"), QStringLiteral("taskFiles_need_send_trigger")},
            {QStringLiteral("Task_messages"), QStringLiteral("taskMessages_need_send_trigger")},
            {QStringLiteral("Users_groups"), QStringLiteral("usersGroups_need_send_trigger")},
            {QStringLiteral("Markers"), QStringLiteral("markers_need_send_trigger")},
            {QStringLiteral("Projects"), QStringLiteral("projects_need_send_trigger")},
            {QStringLiteral("Tags"), QStringLiteral("tags_need_send_trigger")},
            {QStringLiteral("Users"), QStringLiteral("users_need_send_trigger")},
    };
    return v;
}

// The list above plus Notifications and Files. The shared entries are written out twice, so a
// trigger meant for both cases must be added to both lists under the same name; with a different
// name, both would exist side by side.
const std::vector<TriggerDef> &upgradeTriggers() {
    static const std::vector<TriggerDef> v = {
            {QStringLiteral("Boards"), QStringLiteral("boards_need_send_trigger")},
            {QStringLiteral("Card_files"), QStringLiteral("cardFiles_need_send_trigger")},
            {QStringLiteral("Card_messages"), QStringLiteral("cardMessages_need_send_trigger")},
            {QStringLiteral("Cards"), QStringLiteral("cards_need_send_trigger")},
            {QStringLiteral("Notifications"), QStringLiteral("notifications_need_send_trigger")},
            {QStringLiteral("Task_files"), QStringLiteral("taskFiles_need_send_trigger")},
            {QStringLiteral("Task_messages"), QStringLiteral("taskMessages_need_send_trigger")},
            {QStringLiteral("Users_groups"), QStringLiteral("usersGroups_need_send_trigger")},
            {QStringLiteral("Files"), QStringLiteral("files_need_send_trigger")},
            {QStringLiteral("Markers"), QStringLiteral("markers_need_send_trigger")},
            {QStringLiteral("Projects"), QStringLiteral("projects_need_send_trigger")},
            {QStringLiteral("Tags"), QStringLiteral("tags_need_send_trigger")},
            {QStringLiteral("Users"), QStringLiteral("users_need_send_trigger")},
    };
    return v;
}

// Pairs each removal table with its key column and the table its keys come from. The pairs are
// written out because the names follow no single rule: Project_rem belongs to Projects, but
// Users_groups_rem to Users_groups.
const std::vector<TombstoneDef> &tombstones() {
    static const std::vector<TombstoneDef> v = [] {
        std::vector<TombstoneDef> out;
        // The parameters come in a different order from the struct's fields: the key is last here,
        // so that it can default to uid, but second in the record. Only Employees passes its own.
        auto add = [&](const char *t, const char *e, const char *k = "uid") {
            out.push_back({QString::fromLatin1(t), QString::fromLatin1(k), QString::fromLatin1(e)});
        };
        add("Board_rem", "Boards");
        add("Card_file_rem", "Card_files");
        add("Card_message_rem", "Card_messages");
        add("Card_rem", "Cards");
        add("File_rem", "Files");
        add("Marker_rem", "Markers");
        add("Notifications_rem", "Notifications");
        add("Project_rem", "Projects");
        add("Stage_rem", "Stages");
        add("Tag_rem", "Tags");
        add("Task_file_rem", "Task_files");
        add("Task_message_rem", "Task_messages");
        add("Task_rem", "Tasks");
        add("Users_groups_rem", "Users_groups");
        add("Employees_rem", "Employees", "email");
        return out;
    }();
    return v;
}

// Compares with the list instead of testing for the ending _rem, so a new removal table is
// recognised only once it has been added to tombstones().
bool isTombstoneTable(const QString &name) {
    for (const auto &t : tombstones())
        if (t.table == name) return true;
    return false;
}

// Meant for an empty database: the tables and task indexes lack IF NOT EXISTS, so a second run
// fails at the first table. The order must stay, since SQLite needs a table to exist before an
// index or trigger can be put on it. The session, skipped-record, search-index and repeat-series
// statements are not included.
QStringList createStatements() {
    QStringList out;
    for (const auto &t : tables()) out << t.createSql();
    for (const auto &i : taskIndexesFirst()) out << i.sql;
    for (const auto &i : cardIndexes()) out << i.sql;
    for (const auto &i : chatHistoryIndexes()) out << i.sql;
    for (const auto &i : syncNewObjectsIndexes()) out << i.sql;
    for (const auto &i : taskIndexesSecond()) out << i.sql;
    for (const auto &t : triggers()) out << t.sql();
    return out;
}

} // namespace vel::schema
