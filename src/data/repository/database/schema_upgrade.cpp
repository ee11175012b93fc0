// The upgrade steps from an older file (user_version 1 to 37) to version 38. They run inside the
// opening's exclusive transaction; step N runs when the old version is below N.

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/schema.h"
#include "data/repository/database/sqflite_service.h"

namespace vel {

namespace {

// The date text "dd.MM.yyyy HH:mm:ss" of a column as milliseconds, its wall-clock fields read as UTC.
QString msExpr(const QString &column) {
    // The substr calls pick year, month, day and time by fixed position, so '05.03.2021 14:30:00'
    // becomes '2021-03-05 14:30:00', strftime gives 1614954600 seconds and the result is
    // 1614954600000. A NULL column, or text that does not form a date this way, gives NULL. The
    // '%s' survives arg() because only a percent sign followed by a digit is a place marker.
    return QStringLiteral("strftime('%s', substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, 2) || "
                          "' ' || substr(%1, 12, 8)) * 1000")
            .arg(column);
}

// Adds a column the way the step that introduced it did, from the schema's own definition.
void addColumn(sqlite::Connection &db, const QString &table, const QString &column) {
    // Going through the schema means a misspelt name throws here, before any SQL is built. No step
    // that calls this catches the error, so it leaves _onUpgrade. The column gets
    // upgradeDefinition() and not definition(), since the default in a new file may differ from
    // the one the step gives.
    const auto *t = schema::findTable(table);
    const auto *c = t ? t->column(column) : nullptr;
    if (!c) throw ArgumentError(QStringLiteral("Unknown column %1 of table %2").arg(column, table));
    db.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + c->upgradeDefinition() +
            QLatin1Char(';'));
}

// For steps that may meet a file already holding the column: SQLite has no IF NOT EXISTS for ADD
// COLUMN and fails on a duplicate name. A column unknown to the schema still throws, because the
// check answers false and addColumn then rejects it.
void addColumnIfMissing(sqlite::Connection &db, const QString &table, const QString &column) {
    if (!SqfliteService::_columnExists(db, table, column)) addColumn(db, table, column);
}

// Column names in the key migration come from the file itself and not from the schema, so they may
// be keywords or hold odd characters. An inner quote is doubled: a"b becomes "a""b".
QString quoteIdent(const QString &name) {
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// An index of the schema as a statement that leaves an existing index of that name alone.
QString indexIfMissingSql(const schema::IndexDef &index) {
    // A statement that already has the clause must return early, because it also contains "CREATE
    // INDEX " and the replacement below would insert the clause a second time.
    if (index.sql.startsWith(QLatin1String("CREATE INDEX IF NOT EXISTS "))) return index.sql;
    QString sql = index.sql;
    return sql.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
}

// The order carries no dependency, as each table is migrated on its own and a name absent from the
// file is skipped. The names go unquoted into the SQL of migrateTableKey, so they must stay plain
// identifiers.
const QStringList &keyMigrationTables() {
    static const QStringList t = {QStringLiteral("Board_photo"),
                                  QStringLiteral("Board_rem"),
                                  QStringLiteral("Boards"),
                                  QStringLiteral("Card_file_rem"),
                                  QStringLiteral("Card_files"),
                                  QStringLiteral("Card_message_rem"),
                                  QStringLiteral("Card_messages"),
                                  QStringLiteral("Card_rem"),
                                  QStringLiteral("Cards"),
                                  QStringLiteral("Employees"),
                                  QStringLiteral("File_rem"),
                                  QStringLiteral("Marker_rem"),
                                  QStringLiteral("Notifications_rem"),
                                  QStringLiteral("Project_rem"),
                                  QStringLiteral("Stage_rem"),
                                  QStringLiteral("Stages"),
                                  QStringLiteral("Tag_rem"),
                                  QStringLiteral("Task_file_rem"),
                                  QStringLiteral("Task_files"),
                                  QStringLiteral("Task_message_rem"),
                                  QStringLiteral("Task_messages"),
                                  QStringLiteral("Task_rem"),
                                  QStringLiteral("Tasks"),
                                  QStringLiteral("User_photos"),
                                  QStringLiteral("Users_groups"),
                                  QStringLiteral("Users_groups_rem"),
                                  QStringLiteral("Files"),
                                  QStringLiteral("Markers"),
                                  QStringLiteral("Projects"),
                                  QStringLiteral("Tags"),
                                  QStringLiteral("Users"),
                                  QStringLiteral("Employees_rem")};
    return t;
}

// Step 22 for one table: rebuild it keyed by uid, without the integer id. Runs in a savepoint of
// its own, so the table ends either fully migrated or exactly as it was.
void migrateTableKey(sqlite::Connection &db, const QString &table) {
    // An older file need not have each listed table; there is nothing to rebuild then.
    if (db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name = ?"), {table}).empty())
        return;
    // Read before the rebuild and used again below to build the new table, so a column that the
    // file has but the schema does not name is carried over too.
    const DbRows info = db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    bool hasId = false, hasUid = false;
    for (const auto &c : info) {
        const QString n = c.value(QStringLiteral("name")).textOr();
        hasId |= n == QLatin1String("id");
        hasUid |= n == QLatin1String("uid");
    }
    // A table without id is already in the new form, which makes a second run harmless to it, and
    // one without uid has nothing to be keyed by. Employees_rem as step 7 creates it, with email
    // alone, is left as it is.
    if (!hasId || !hasUid) return;

    // The catch stands outside the savepoint so that the exception passes through it first and
    // undoes the half-built table. It is then logged and not rethrown: the remaining tables and
    // the later steps still run.
    try {
        db.savepoint(QStringLiteral("migrate_key"), [&] {
            // Duplicates have to go before the copy, because uid becomes the primary key and a
            // repeated value would make the INSERT fail.
            const DbRows dups =
                    db.query(QStringLiteral("SELECT uid, COUNT(*) as count FROM ") + table +
                             QStringLiteral(" WHERE uid IS NOT NULL AND uid != '' GROUP BY uid HAVING COUNT(*) > 1"));
            if (!dups.empty()) {
                QStringList entries;
                for (const auto &d : dups)
                    entries << QStringLiteral("%1 (%2 times)")
                                       .arg(d.value(QStringLiteral("uid")).textOr())
                                       .arg(d.value(QStringLiteral("count")).intOr());
                logger().warning(QStringLiteral("Found duplicate UIDs in table ") + table + QStringLiteral(": ") +
                                 entries.join(QStringLiteral(", ")));
                // The row with the lowest id survives for each uid: with ids 4 and 9 both holding
                // uid 'a', 4 stays and 9 is deleted. Rows with a NULL or empty uid are not in the
                // subquery's list either, so they are deleted as well.
                db.exec(QStringLiteral("DELETE FROM ") + table +
                        QStringLiteral(" WHERE id NOT IN (SELECT MIN(id) FROM ") + table +
                        QStringLiteral(" WHERE uid IS NOT NULL AND uid != '' GROUP BY uid)"));
            }
            QStringList defs, names;
            // Rebuilds each column definition from what table_info reports: type, NOT NULL and
            // default. Other constraints are not in that result and do not carry over, and the old
            // primary key flag is ignored because uid takes its place.
            for (const auto &c : info) {
                const QString n = c.value(QStringLiteral("name")).textOr();
                if (n == QLatin1String("id")) continue;
                QString def = quoteIdent(n) + QLatin1Char(' ') + c.value(QStringLiteral("type")).textOr();
                if (c.value(QStringLiteral("notnull")).intOr() == 1) def += QStringLiteral(" NOT NULL");
                const DbValue dflt = c.value(QStringLiteral("dflt_value"));
                // dflt_value is the default as SQL text, with its quotes for a string, so it can
                // be pasted back unchanged. A null here means that the column has no default,
                // which differs from a default of ''.
                if (!dflt.isNull()) def += QStringLiteral(" DEFAULT ") + dflt.textOr();
                defs << def;
                names << quoteIdent(n);
            }
            const QString temp = table + QStringLiteral("_temp");
            // A table of this name already in the file would make the CREATE below fail.
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + temp);
            db.exec(QStringLiteral("CREATE TABLE ") + temp + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) +
                    QStringLiteral(", PRIMARY KEY (uid))"));
            const qint64 count = db.scalar(QStringLiteral("SELECT COUNT(*) as count FROM ") + table +
                                           QStringLiteral(" WHERE uid IS NOT NULL AND uid != ''"))
                                         .intOr();
            // With no usable uid the INSERT would copy nothing, so the branch only chooses the log
            // line. The old table is still replaced, by an empty one.
            if (count < 1) {
                logger().warning(QStringLiteral("No valid UIDs found in table ") + table +
                                 QStringLiteral(", creating empty table"));
            } else {
                // The same list names the target and the source columns, so values are paired by
                // name and do not depend on column order.
                const QString cols = names.join(QStringLiteral(", "));
                db.exec(QStringLiteral("INSERT INTO ") + temp + QStringLiteral(" (") + cols +
                        QStringLiteral(") SELECT ") + cols + QStringLiteral(" FROM ") + table +
                        QStringLiteral(" WHERE uid IS NOT NULL AND uid != ''"));
                logger().debug(QStringLiteral("Migrated %1 records from %2").arg(count).arg(table));
            }
            // The old table must go first, since the rename needs its name to be free.
            db.exec(QStringLiteral("DROP TABLE ") + table);
            db.exec(QStringLiteral("ALTER TABLE ") + temp + QStringLiteral(" RENAME TO ") + table);
            // Dropping the old table dropped its indexes and change-tracking triggers: give the
            // rebuilt table back those that the earlier steps made.
            for (const auto *group : {&schema::taskIndexesFirst(), &schema::taskIndexesSecond()})
                for (const auto &i : *group)
                    if (i.table == table) db.exec(indexIfMissingSql(i));
            // Step 21 runs before this one and has created these triggers on the old table. The
            // card, chat history and sync index groups are left to later steps and to
            // _ensureIndexesAndTriggers.
            for (const auto &t : schema::upgradeTriggers())
                if (t.table == table) db.exec(t.sql());
            logger().debug(QStringLiteral("Migrated table ") + table +
                           QStringLiteral(": removed id, set uid as PRIMARY KEY"));
        });
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error migrating table ") + table + QStringLiteral(": ") + errorText(e),
                       errorText(e));
    }
}

// Puts the missing '#' before a colour: 'ff8800' with counter 3 becomes '#ff8800' with counter 4,
// and the row's usn goes to 0. Empty and NULL colours do not match the condition and stay. A
// repaired value starts with '#', so running this again does not raise the counter twice.
void colourRepair(sqlite::Connection &db, const QString &table, const QString &column, const QString &usnColumn) {
    db.exec(QStringLiteral("UPDATE %1 SET %2 = '#' || %2, %3 = %3 + 1, usn = 0 WHERE %2 NOT LIKE '#%' AND %2 != ''")
                    .arg(table, column, usnColumn));
}

} // namespace

bool SqfliteService::_columnExists(sqlite::Connection &db, const QString &table, const QString &column) {
    schema::requireTable(table);
    for (const auto &c : db.query(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        if (c.value(QStringLiteral("name")).textOr() == column) return true;
    return false;
}

// Failures are logged and swallowed, an unknown table name included, so that a column already
// present does not stop the upgrade. This only adds the columns with an empty default;
// backfillLowercaseColumns fills them.
void SqfliteService::addLowercaseColumn(sqlite::Connection &db, bool withComment, const QString &table) {
    try {
        schema::requireTable(table);
        db.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN name_lc TEXT DEFAULT '';"));
        if (withComment)
            db.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN comment_lc TEXT DEFAULT '';"));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addColumn name_lc to ") + table +
                               QStringLiteral(" table [SqfliteService]"),
                       errorText(e));
    }
}

void SqfliteService::backfillLowercaseColumns(sqlite::Connection &db, const std::optional<QString> &commentColumn,
                                              bool withComment, const QString &nameColumn, const QString &table) {
    // Table and column names are joined into the SQL below, so they have to belong to the schema.
    // Values, in contrast, are bound as parameters.
    schema::requireColumn(table, nameColumn);
    if (withComment) {
        // The optional is dereferenced below whenever withComment is true, so an empty one has to
        // be refused here.
        if (!commentColumn) throw ArgumentError(QStringLiteral("backfillLowercaseColumns needs the comment column"));
        schema::requireColumn(table, *commentColumn);
    }
    sql::inTransaction(
            db,
            [&] {
                const QString update = withComment
                        ? QStringLiteral("UPDATE ") + table +
                                QStringLiteral(" SET name_lc = ?, comment_lc = ? WHERE uid = ?")
                        : QStringLiteral("UPDATE ") + table + QStringLiteral(" SET name_lc = ? WHERE uid = ?");
                // Reads pages of 1000 rows. 2500 rows are read at offsets 0, 1000 and 2000, and
                // the query at 2500 returns nothing and ends the loop. The offsets stay valid
                // between pages because the updates change only the lower-case columns, never uid,
                // which is the sort key.
                qint64 offset = 0;
                for (;;) {
                    QString select = QStringLiteral("SELECT uid AS uid, ") + nameColumn + QStringLiteral(" AS name");
                    if (withComment) select += QStringLiteral(", ") + *commentColumn + QStringLiteral(" AS comment");
                    select += QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY uid LIMIT 1000 OFFSET ") +
                            QString::number(offset);
                    const DbRows page = db.query(select);
                    if (page.empty()) break;
                    // Counts the whole page, including rows skipped below for an empty uid;
                    // counting only updated rows would read some of them again.
                    offset += qint64(page.size());
                    sqlite::Batch batch;
                    for (const auto &r : page) {
                        const QString uid = r.value(QStringLiteral("uid")).textOr();
                        // The update finds its row by uid, so a row without one cannot be
                        // addressed singly.
                        if (uid.isEmpty()) continue;
                        // Full Unicode case mapping (Cyrillic included), unlike SQLite's lower().
                        const QString name = r.value(QStringLiteral("name")).textOr().toLower();
                        if (withComment)
                            batch.add(update, {name, r.value(QStringLiteral("comment")).textOr().toLower(), uid});
                        else batch.add(update, {name, uid});
                    }
                    batch.apply(db);
                }
            },
            QStringLiteral("backfill_lc"));
}

void SqfliteService::_onUpgrade(sqlite::Connection &db, int oldVersion, int newVersion) {
    // A step runs when its number lies above the old version and not above the new one: from 20 to
    // 38, step(20) is false and steps 21 to 38 run. Numbers without a block, such as 9, 10 and 12,
    // change nothing. The blocks rely on running in this order, since later ones use columns and
    // tables of earlier ones.
    auto step = [&](int n) { return oldVersion < n && newVersion >= n; };
    const QString tasks = QStringLiteral("Tasks");

    // Out of numeric order on purpose of sequence: as in the create hook, the guard table is there
    // before anything else is created or written.
    if (step(38)) TaskSyncSession::createTableSync(db);
    if (step(2)) {
        addColumn(db, tasks, QStringLiteral("intTermBegin"));
        addColumn(db, tasks, QStringLiteral("intTermEnd"));
        // The new columns start with their default, so existing rows are filled from the date text
        // right after the column is added.
        db.exec(QStringLiteral("UPDATE Tasks SET intTermBegin = ") + msExpr(QStringLiteral("termBegin")));
        db.exec(QStringLiteral("UPDATE Tasks SET intTermEnd = ") + msExpr(QStringLiteral("termEnd")));
    }
    if (step(3)) addColumn(db, tasks, QStringLiteral("canShowTask"));
    if (step(4)) {
        addColumnIfMissing(db, tasks, QStringLiteral("reminder"));
        addColumnIfMissing(db, tasks, QStringLiteral("usnReminder"));
        // Applies to the whole table, not only to rows that hold a reminder.
        db.exec(QStringLiteral("UPDATE Tasks SET usn = 0;"));
    }
    if (step(5)) {
        addColumn(db, tasks, QStringLiteral("intCustomerTermBegin"));
        addColumn(db, tasks, QStringLiteral("intCustomerTermEnd"));
        db.exec(QStringLiteral("UPDATE Tasks SET intCustomerTermBegin = ") +
                msExpr(QStringLiteral("customerTermBegin")));
        db.exec(QStringLiteral("UPDATE Tasks SET intCustomerTermEnd = ") + msExpr(QStringLiteral("customerTermEnd")));
    }
    if (step(6)) addColumn(db, QStringLiteral("Employees"), QStringLiteral("isAdmin"));
    if (step(7)) {
        // If the table already exists, the CREATE fails, the savepoint confines the failure and
        // the upgrade goes on after logging it.
        try {
            db.savepoint(QStringLiteral("step7"),
                         [&] { db.exec(QStringLiteral("CREATE TABLE Employees_rem (email TEXT PRIMARY KEY);")); });
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("TABLE Employees_rem alredy created"), errorText(e));
        }
    }
    if (step(8)) addColumn(db, QStringLiteral("Employees"), QStringLiteral("invite"));
    if (step(11)) db.exec(QStringLiteral("UPDATE Boards SET orderNewUsn = 0;"));
    if (step(13)) {
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS set_time_stamp;"));
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS update_time_stamp;"));
    }
    if (step(14))
        for (const auto &s : schema::taskIndexesIfNotExists()) db.exec(s);
    if (step(15)) {
        addColumn(db, QStringLiteral("Task_messages"), QStringLiteral("type"));
        addColumn(db, QStringLiteral("Card_messages"), QStringLiteral("type"));
    }
    if (step(16)) {
        // The two updates cannot touch the same row, as one needs seriesType 4 and the other 3, so
        // seriesUsn rises by one at most. The week type changed from 0 to 1 also takes the row out
        // of the condition.
        db.exec(QStringLiteral(
                "UPDATE Tasks SET seriesYearWeekType = 1, seriesMonthWeekType = 1, seriesUsn = seriesUsn + 1, "
                "usn = 0 WHERE seriesType = 4 AND seriesYearWeekType = 0 AND seriesYearType = 2;"));
        db.exec(QStringLiteral("UPDATE Tasks SET seriesMonthWeekType = 1, seriesUsn = seriesUsn + 1, usn = 0 WHERE "
                               "seriesType = 3 AND seriesMonthWeekType = 0 AND seriesMonthType = 2;"));
    }
    if (step(17)) addColumn(db, QStringLiteral("Employees"), QStringLiteral("isAdminUsn"));
    if (step(18)) {
        addColumn(db, tasks, QStringLiteral("userMarkerUid"));
        addColumn(db, tasks, QStringLiteral("userMarkerUidUsn"));
    }
    if (step(19)) {
        colourRepair(db, QStringLiteral("Markers"), QStringLiteral("textColor"), QStringLiteral("textColorUsn"));
        colourRepair(db, QStringLiteral("Markers"), QStringLiteral("backColor"), QStringLiteral("backColorUsn"));
        colourRepair(db, QStringLiteral("Boards"), QStringLiteral("color"), QStringLiteral("colorUsn"));
        colourRepair(db, QStringLiteral("Tags"), QStringLiteral("backColor"), QStringLiteral("backColorUsn"));
        colourRepair(db, QStringLiteral("Projects"), QStringLiteral("color"), QStringLiteral("colorUsn"));
    }
    if (step(20)) {
        // The old table is dropped with its rows and created anew from the current schema. It
        // therefore has all of today's columns at once, and a later step that adds one to
        // Users_groups would have to use addColumnIfMissing. Only orderNew takes the step's own
        // default clause.
        db.exec(QStringLiteral("DROP TABLE IF EXISTS Users_groups;"));
        const auto *t = schema::findTable(QStringLiteral("Users_groups"));
        QStringList defs;
        for (const auto &c : t->columns)
            defs << (c.name == QLatin1String("orderNew") ? c.upgradeDefinition() : c.definition());
        db.exec(QStringLiteral("CREATE TABLE Users_groups (") + defs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    if (step(21))
        for (const auto &t : schema::upgradeTriggers()) db.exec(t.sql());
    if (step(22))
        for (const auto &t : keyMigrationTables()) migrateTableKey(db, t);
    if (step(23)) {
        addColumnIfMissing(db, QStringLiteral("Boards"), QStringLiteral("stock"));
        addColumnIfMissing(db, QStringLiteral("Boards"), QStringLiteral("usnStock"));
    }
    if (step(24)) addColumn(db, tasks, QStringLiteral("prevStatus"));
    if (step(25)) {
        addColumn(db, QStringLiteral("Task_files"), QStringLiteral("isLoaded"));
        addColumn(db, QStringLiteral("Card_files"), QStringLiteral("isLoaded"));
    }
    if (step(26)) {
        addColumn(db, tasks, QStringLiteral("notifyDetails"));
        addColumn(db, tasks, QStringLiteral("notifyDetailsUsn"));
    }
    if (step(27))
        for (const char *t : {"Task_files", "Card_files"}) {
            addColumn(db, QString::fromLatin1(t), QStringLiteral("audioText"));
            addColumn(db, QString::fromLatin1(t), QStringLiteral("audioTextUnwrapped"));
        }
    if (step(28)) {
        auto mirror = [](const char *ms, const char *date, const char *sentinel) {
            // Recomputes the milliseconds from the date text unless that is NULL or contains the
            // sentinel, in which case the stored number stays. A termEnd containing 9000 leaves
            // intTermEnd untouched. The four values must go into one arg() call: it substitutes in
            // a single pass, whereas chained calls would take the %19 inside '%1900%' for a place
            // marker.
            return QStringLiteral("%1 = CASE WHEN %2 IS NULL OR %2 LIKE '%3' THEN %1 ELSE %4 END")
                    .arg(QString::fromLatin1(ms), QString::fromLatin1(date), QString::fromLatin1(sentinel),
                         msExpr(QString::fromLatin1(date)));
        };
        db.exec(QStringLiteral("UPDATE Tasks SET ") + mirror("intTermBegin", "termBegin", "%1900%") +
                QStringLiteral(", ") + mirror("intTermEnd", "termEnd", "%9000%") + QStringLiteral(", ") +
                mirror("intCustomerTermBegin", "customerTermBegin", "%1900%") + QStringLiteral(", ") +
                mirror("intCustomerTermEnd", "customerTermEnd", "%9000%"));
        // _ensureIndexesAndTriggers runs after this, so a trigger of this name listed in
        // upgradeTriggers() would be back by the end of the same upgrade.
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS tasks_need_send_trigger;"));
    }
    if (step(29)) {
        addColumn(db, QStringLiteral("Task_files"), QStringLiteral("quoteUid"));
        addColumn(db, QStringLiteral("Card_files"), QStringLiteral("quoteUid"));
    }
    if (step(30))
        for (const char *t : {"Task_messages", "Card_messages", "Task_files", "Card_files"}) {
            addColumn(db, QString::fromLatin1(t), QStringLiteral("emotions"));
            addColumn(db, QString::fromLatin1(t), QStringLiteral("emotionsUsn"));
        }
    if (step(31)) {
        // The flag says whether the table also gets comment_lc. It must agree with the schema,
        // because the backfill checks the comment column there and throws when it is unknown.
        const std::vector<std::pair<QString, bool>> lc = {
                {QStringLiteral("Tasks"), true},    {QStringLiteral("Cards"), true},
                {QStringLiteral("Stages"), false},  {QStringLiteral("Boards"), true},
                {QStringLiteral("Markers"), false}, {QStringLiteral("Tags"), false},
                {QStringLiteral("Projects"), false}};
        for (const auto &[t, withComment] : lc) addLowercaseColumn(db, withComment, t);
        for (const auto &[t, withComment] : lc)
            backfillLowercaseColumns(db, withComment ? std::optional<QString>(QStringLiteral("comment")) : std::nullopt,
                                     withComment, QStringLiteral("name"), t);
    }
    if (step(32)) addColumnIfMissing(db, QStringLiteral("Employees"), QStringLiteral("uid_global"));
    if (step(33)) {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_card_messages_card_uid ON Card_messages(cardUid)"));
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_card_files_card_uid ON Card_files(cardUid)"));
    }
    if (step(34)) {
        addColumn(db, QStringLiteral("Cards"), QStringLiteral("termBegin"));
        addColumn(db, QStringLiteral("Cards"), QStringLiteral("termEnd"));
        addColumn(db, QStringLiteral("Cards"), QStringLiteral("termUsn"));
    }
    if (step(35)) _createChatHistoryIndexes(db);
    if (step(36)) _createSyncNewObjectsIndexes(db);
    // Without these two columns the statement below could not even be prepared and would fail the
    // upgrade, so such a file skips it.
    if (step(37) && _columnExists(db, tasks, QStringLiteral("parentUid")) &&
        _columnExists(db, tasks, QStringLiteral("canShowTask"))) {
        // Collects the tasks reachable from a root, meaning one with no parent or whose parent is
        // not in the table, and sets canShowTask to -1 on the rest. With A under B, B under A and
        // C under A, none is reached and all three are marked; D under a missing parent is a root.
        // Excluding empty parentUid in the join keeps a root with an empty uid from matching
        // parentless tasks. The IS NOT NULL filter matters because a NULL in the list would make
        // NOT IN true for no row.
        db.exec(QStringLiteral(
                "WITH RECURSIVE rooted(uid) AS (SELECT t.uid FROM tasks t WHERE t.parentUid IS NULL OR t.parentUid = '' OR "
                "NOT EXISTS (SELECT 1 FROM tasks parent WHERE parent.uid = t.parentUid) UNION ALL SELECT child.uid FROM "
                "tasks child JOIN rooted ON child.parentUid = rooted.uid WHERE child.parentUid != '') UPDATE tasks SET "
                "canShowTask = -1 WHERE uid NOT IN (SELECT uid FROM rooted WHERE uid IS NOT NULL)"));
    }
    // Outside any step condition and last, when the columns and rebuilt tables of the steps above
    // are in place.
    _ensureIndexesAndTriggers(db);
}

void SqfliteService::_ensureIndexesAndTriggers(sqlite::Connection &db) {
    // The steps above only reach what the current upgrade rebuilt: a file that an older release
    // took past the key migration lost the indexes and change-tracking triggers of every rebuilt
    // table, and without the triggers local edits would never be marked for sending. So every
    // upgrade ends with all of them present.
    for (const auto *group : {&schema::taskIndexesFirst(), &schema::cardIndexes(), &schema::chatHistoryIndexes(),
                              &schema::syncNewObjectsIndexes(), &schema::taskIndexesSecond()})
        for (const auto &i : *group)
            if (db.tableExists(i.table)) db.exec(indexIfMissingSql(i));
    // After step 21 the same statements run here a second time, so the text from TriggerDef::sql()
    // has to accept a trigger that already exists. Tables the file lacks are passed over, as a
    // trigger cannot be created on them.
    for (const auto &t : schema::upgradeTriggers())
        if (db.tableExists(t.table)) db.exec(t.sql());
}

} // namespace vel
