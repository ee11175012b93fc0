/*
 * Reads and changes the columns and cards of a kanban board in SQLite. Most reads go straight to
 * the database service, while the archive read and the multi-row changes run as jobs in its write
 * queue. Each UPDATE of Cards sets usn to 0 and adds one to the counter of every field it changes,
 * and changes to a board's columns raise the board's stagesUsn. Jobs capture their arguments by
 * value, and steps that belong together share one transaction. Some methods pass errors on to the
 * caller, others log them and return false.
 */
#include "data/services/kanban_service/kanban_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/language_texts.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/service_helpers/card_rows.h"
#include "data/services/service_helpers/db_reads.h"

#include <QHash>
#include <algorithm>

namespace vel {

using namespace CardRows;

namespace {

// Callers take this time before they queue their job, so dateMove records when the change was
// asked for, not when the write got its turn.
QString nowUtcText() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.toString(rowmodel::dateFormat());
}

// "stage NOT IN (...)" for the shown columns plus the two archive identifiers.
QString notInStages(const QStringList &stages) {
    // Makes one placeholder per entry, so the caller must bind the stages in the same order and
    // number.
    return QStringLiteral("c.stage NOT IN (") + sql::placeholders(stages.size()) + QLatin1Char(')');
}

// Just enough of a card to work out positions, which spares updateCardPosition from loading whole
// rows.
struct CardPos {
    QString uid;
    double order = 0;
};

// The where text is pasted into the statement, so it must be fixed SQL on the alias c with a
// question mark for each value in params, in the same order. A null orderNew is read as 0.
QList<CardPos> positions(sqlite::Connection &db, const QString &where, const sqlite::DbParams &params) {
    QList<CardPos> out;
    for (const auto &r : db.query(QStringLiteral("SELECT c.uid, c.orderNew FROM Cards c WHERE ") + where +
                                          QStringLiteral(" ORDER BY c.orderNew ASC"),
                                  params))
        out.append({r.value("uid").textOr(), r.value("orderNew").realOr(0)});
    return out;
}

} // namespace

// The users pointer may be null; methods that need a login then act as if nobody were signed in.
KanbanServiceImpl::KanbanServiceImpl(SqfliteService &db, std::shared_ptr<KanbanHelper> helper,
                                     std::shared_ptr<UserStorage> users)
    : _db(db), _helper(std::move(helper)), _users(std::move(users)) {}

// The order of the pair matters: readArchive gives first to the success column and second to the
// rejected one.
QPair<QString, QString> KanbanServiceImpl::archiveTitles() {
    return {LanguageTexts{QStringLiteral("Success"), QStringLiteral("Éxito"), QStringLiteral("Sucesso"),
                          QStringLiteral("Успех")}
                    .pick(),
            LanguageTexts{QStringLiteral("Discard"), QStringLiteral("Rechazo"), QStringLiteral("Rejeição"),
                          QStringLiteral("Отказ")}
                    .pick()};
}

// ---- Reading ----

QCoro::Task<QList<KanbanColumnElement>> KanbanServiceImpl::getKanbanColumn(QString boardUid) {
    try {
        // The board's columns and cards are read and made into elements on the database thread;
        // a card that cannot be read is left out and its error logged back in the main loop.
        struct Read {
            // Carries the columns and the error texts together from the database thread to the
            // coroutine, which does the logging.
            QList<KanbanColumnElement> columns;
            QStringList errors;
        };
        auto reading = _db.read([boardUid](sqlite::Connection &db) {
            Read out;
            const QList<Stage> stages = KanbanHelper::stagesOf(db, boardUid);
            // The leading column gathers the cards whose stage is none of the board's columns.
            QList<KanbanColumnElement> &result = out.columns;
            result.reserve(stages.size() + 1);
            // This column has an empty uid and must stay at index 0 while cards are handed out,
            // because 0 is the fallback index for an unknown stage. Its order of -10000 puts it
            // ahead of columns numbered from 0 upwards.
            result.append(KanbanColumnElement{QString(), QString(), QString(), boardUid, -10000.0, {}});
            // Maps a stage uid to its index in result. With stages A and B the indexes are 1 and
            // 2, and a card whose stage is X finds no entry and lands in 0.
            QHash<QString, qsizetype> columnOf;
            for (const Stage &stage : stages) {
                columnOf.insert(stage.uid, result.size());
                result.append(KanbanColumnElement{stage.uid, stage.name, stage.color, boardUid, stage.orderNew, {}});
            }
            // The message counts first, then every card of the board outside the archive in one read,
            // in position order, each made into its element as it is read.
            QHash<QString, qint64> messageCounts;
            // One grouped query replaces a count per card. Cards without messages have no row here
            // and get 0 from the lookup below.
            for (const auto &r : db.query(QStringLiteral("SELECT m.cardUid AS cardUid, COUNT(*) AS n FROM "
                                                         "Card_messages m JOIN Cards c ON c.uid = m.cardUid WHERE "
                                                         "c.board = ? GROUP BY m.cardUid"),
                                          {boardUid}))
                messageCounts.insert(r.value("cardUid").textOr(), r.value("n").intOr(0));
            // Each column's list is made once at its final size (a card is a large value to move).
            for (const auto &r : db.query(QStringLiteral("SELECT c.stage AS stage, COUNT(*) AS n FROM Cards c WHERE "
                                                         "c.board = ? AND c.stage NOT IN (?, ?) GROUP BY c.stage"),
                                          {boardUid, kSuccessStage, kFailStage})) {
                // Several unknown stages can all map to column 0, so the new count is added to the
                // capacity already there. With 3 cards in X and 2 in Y, room is made for 3 and
                // then for at least 5; reserving only n would leave the second group without
                // space.
                auto &cards = result[columnOf.value(r.value("stage").textOr(), 0)].cards;
                cards.reserve(cards.capacity() + r.value("n").intOr(0));
            }
            db.forEachRow(listingSql(QStringLiteral("c.board = ? AND c.stage NOT IN (?, ?)"), false),
                          {boardUid, kSuccessStage, kFailStage}, [&](const DbRow &row) {
                              // The try block is inside the row callback, so an exception from one
                              // card does not end the walk over the remaining rows.
                              try {
                                  Card card = Card::fromMap(row);
                                  card.countMessages = messageCounts.value(card.uid, 0);
                                  // The stage must be looked up before the next line moves the
                                  // card away.
                                  const qsizetype column = columnOf.value(card.stage, 0);
                                  result[column].cards.append(toElement(std::move(card)));
                              } catch (const std::exception &e) {
                                  out.errors.append(what(e));
                              }
                          });
            // Dropping the leading column shifts every index by one and makes columnOf stale, so
            // this has to come after the last card is placed.
            if (result.front().cards.isEmpty()) result.removeFirst();
            return out;
        });
        Read read = co_await std::move(reading);
        for (const QString &error : std::as_const(read.errors))
            logger().error(QStringLiteral("Error with method getKanbanColumn() [KanbanServiceImpl]"), error);
        // The columns are moved out of the member; a plain co_return of it would copy the list
        // handle.
        co_return std::move(read.columns);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getKanbanColumn() [KanbanServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<QList<KanbanColumnElement>> KanbanServiceImpl::getKanbanArchive(QString boardUid) {
    try {
        // Read in the write queue's turn: an archive opened right after cards were archived shows
        // them even while that write still waits behind others (a sync's, say).
        auto job = _db.queue().add([this, boardUid](sqlite::Connection &db) { return readArchive(db, boardUid); });
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getKanbanArchive() [KanbanServiceImpl]"), what(e));
        throw;
    }
}

// Builds both archive columns on the caller's connection: one listing query per column, then one
// query for messages and one for files per card. The result always has the success column first,
// unless the missing login below empties it.
QList<KanbanColumnElement> KanbanServiceImpl::readArchive(sqlite::Connection &db, const QString &boardUid) {
    {
        const auto titles = archiveTitles();
        // The uid of each column is the archive stage itself, which is why it can be bound as the
        // stage in the listing query below.
        QList<KanbanColumnElement> columns{{kSuccessStage, titles.first, QString(), boardUid, 0.0, {}},
                                           {kFailStage, titles.second, QString(), boardUid, 1.0, {}}};
        const QString root = _db.databasePath();
        for (auto &column : columns) {
            const DbRows rows =
                    db.query(listingSql(QStringLiteral("c.stage = ? AND c.board = ?"), true), {column.uid, boardUid});
            // One unreadable card is left out, not the rest of its column.
            for (const auto &row : rows) {
                try {
                    const Card card = Card::fromMap(row);
                    QList<MessageElement> items;
                    // The subquery finds the author's title by login; LIMIT 1 keeps it to one
                    // value, and authorName is null when no user matches.
                    for (const auto &m :
                         db.query(QStringLiteral("SELECT m.*, (SELECT title FROM Users u WHERE u.login = "
                                                 "m.creatorEmail LIMIT 1) AS authorName FROM Card_messages "
                                                 "m WHERE m.cardUid = ?"),
                                  {card.uid}))
                        items.append(messageFromRow(m, card.uid));
                    // Files go into the same list as the messages, so the sort below can merge the
                    // two into one timeline.
                    for (const auto &f :
                         db.query(QStringLiteral("SELECT f.*, (SELECT title FROM Users u WHERE u.login = "
                                                 "f.creatorEmail LIMIT 1) AS authorName FROM Card_files f "
                                                 "WHERE f.cardUid = ?"),
                                  {card.uid}))
                        items.append(fileFromRow(f, card.uid, root, true));
                    const auto login = _users ? _users->readUserLogin() : std::nullopt;
                    // This leaves the whole method with an empty list and drops cards already
                    // gathered. It is reached only once a card has been read, so a board with
                    // nothing archived still yields its two empty columns without a login.
                    if (!login) return {};
                    // The sort is stable, so entries with the same createTime keep the order they
                    // were added in: messages before files.
                    std::stable_sort(items.begin(), items.end(), [](const MessageElement &a, const MessageElement &b) {
                        return a.createTime < b.createTime;
                    });
                    column.cards.append(toElement(card, items));
                } catch (const std::exception &e) {
                    // The error is logged and the loop goes on with the next card of this column.
                    logger().error(QStringLiteral("Error with method getKanbanArchive() [KanbanServiceImpl]"), what(e));
                }
            }
        }
        return columns;
    }
}

// Maps stage uid to name. QMap orders its entries by key, so the result follows the uids and not
// the order of the columns on the board.
QCoro::Task<QMap<QString, QString>> KanbanServiceImpl::getStages(QString boardUid) {
    auto reading = readRows(_db, QStringLiteral("SELECT uid, name FROM Stages WHERE boardUid = ?"), {boardUid});
    const DbRows rows = co_await std::move(reading);
    QMap<QString, QString> out;
    for (const auto &r : rows) {
        // A row without a uid or a name is skipped, so it never shows up as an empty entry.
        if (r.value("uid").isNull() || r.value("name").isNull()) continue;
        out.insert(r.value("uid").textOr(), r.value("name").textOr());
    }
    co_return out;
}

// Gives one row per card user, busiest first, and leaves out cards without a user. Someone with 5
// cards, 1 of them in SuccessStage and 1 in FailStage, gets 3 in progress, 1 success, 1 fail and 5
// in total. The name columns are null when no matching user or employee exists.
QCoro::Task<DbRows> KanbanServiceImpl::getBoardStat(QString boardUid) {
    auto reading = readRows(
            _db,
            QStringLiteral("SELECT c.user AS email, "
                           "SUM(CASE WHEN c.stage != 'FailStage' AND c.stage != 'SuccessStage' THEN 1 ELSE 0 END) AS "
                           "cards_in_progress, "
                           "SUM(CASE WHEN c.stage = 'SuccessStage' THEN 1 ELSE 0 END) AS cards_success, "
                           "SUM(CASE WHEN c.stage = 'FailStage' THEN 1 ELSE 0 END) AS cards_fail, "
                           "COUNT(*) AS total_cards, "
                           "(SELECT uid FROM Users u WHERE u.login = c.user LIMIT 1) AS user_uid, "
                           "(SELECT title FROM Users u WHERE u.login = c.user LIMIT 1) AS user_name, "
                           "(SELECT name FROM Employees e WHERE e.email = c.user LIMIT 1) AS emp_name "
                           "FROM Cards c WHERE c.board = ? AND c.user IS NOT NULL AND c.user != '' "
                           "GROUP BY c.user ORDER BY total_cards DESC"),
            {boardUid});
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<MessageElement>> KanbanServiceImpl::getCardCoverFileByUid(QString fileUid) {
    auto reading = readRows(_db, QStringLiteral("SELECT * FROM Card_files WHERE fileUid = ? LIMIT 1"), {fileUid});
    const DbRows rows = co_await std::move(reading);
    // An unknown file uid is an ordinary result here and gives nullopt, not an error.
    if (rows.empty()) co_return std::nullopt;
    co_return fileFromRow(rows.front(), rows.front().value("cardUid").textOr());
}

// Works out an order that puts a new card at the top, since columns are listed by ascending
// orderNew. If the smallest order is 0 the result is -1, and -3.5 gives -4.5. Nothing is written,
// so the caller has to store the value with the card.
QCoro::Task<double> KanbanServiceImpl::getOrderForNewCard(QString boardUid, QString columnUid) {
    auto reading = readScalar(_db, QStringLiteral("SELECT MIN(orderNew) FROM Cards WHERE stage = ? AND board = ?"),
                              {columnUid, boardUid});
    const DbValue v = co_await std::move(reading);
    // MIN over no rows is null, so the first card of an empty column gets 0.
    if (v.isNull()) co_return 0.0;
    co_return v.realOr(0) - 1;
}

// ---- Changing ----

QCoro::Task<> KanbanServiceImpl::addColumn(Stage stage) {
    try {
        // Inserts the Stage row only. The board's counter is raised by
        // updateBoardAfterCreateColumn, which is a separate job.
        co_await _db.insertModel(stage);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addColumn() [KanbanServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<> KanbanServiceImpl::updateBoardAfterCreateColumn(QString boardUid) {
    try {
        auto job =
                _db.queue().addOffLoop([boardUid](sqlite::Connection &db) { KanbanHelper::bumpBoard(db, boardUid); });
        co_await std::move(job);
    } catch (const std::exception &e) {
        // The error stops here: a missing board is logged, and the awaiting caller sees a normal
        // finish.
        logger().error(QStringLiteral("Error with method updateBoardAfterCreateColumn() [KanbanService]"), what(e));
    }
}

// Creates a column and moves one card into it as a single change. It returns false, with nothing
// written, when the card is no longer in currentColumnUid on that board; later failures are thrown
// to the caller.
QCoro::Task<bool> KanbanServiceImpl::addColumnWithCard(QString currentColumnUid, QString cardUid, Stage stage) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        return sql::inTransaction(db, [&] {
            // The check runs inside the transaction and before the insert, so a card that has gone
            // elsewhere does not leave a new empty column behind.
            const DbRows found =
                    db.query(QStringLiteral("SELECT uid FROM Cards WHERE uid = ? AND board = ? AND stage = ? LIMIT 1"),
                             {cardUid, stage.boardUid, currentColumnUid});
            if (found.empty()) return false;
            const DbRow row = stage.toMap();
            db.execute(sql::insertSql(Stage::tableName, row, sql::Conflict::None), sql::rowParams(row));
            if (db.execute(QStringLiteral(
                                   "UPDATE Boards SET usn = 0, stagesUsn = COALESCE(stagesUsn, 0) + 1 WHERE uid = ?"),
                           {stage.boardUid}) != 1)
                throw StateError(QStringLiteral("The board for the new column was not found"));
            // The card is the only one in the new column, so its order simply starts at 0. The
            // conditions repeat the earlier check, and any count other than 1 is treated as a
            // failure.
            if (db.execute(QStringLiteral(
                                   "UPDATE Cards SET stage = ?, stageUsn = stageUsn + 1, orderNew = 0, "
                                   "orderNewUsn = orderNewUsn + 1, usn = 0 WHERE uid = ? AND board = ? AND stage = ?"),
                           {stage.uid, cardUid, stage.boardUid, currentColumnUid}) != 1)
                throw StateError(QStringLiteral("The card could not be moved to the new column"));
            return true;
        });
    });
    co_return co_await std::move(job);
}

QCoro::Task<> KanbanServiceImpl::updateColumn(KanbanColumnElement column) {
    // Six characters are taken as a colour without its hash sign: FF8800 becomes #FF8800, while
    // #FF8800 has seven and is kept as it is.
    const QString color = column.color.size() == 6 ? QStringLiteral("#") + column.color : column.color;
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            // name_lc is the lower-case copy of the name and has to be written together with it,
            // or the two would drift apart.
            if (db.execute(QStringLiteral("UPDATE Stages SET name = ?, name_lc = ?, color = ? WHERE uid = ?"),
                           {column.name, column.name.toLower(), color, column.uid}) != 1)
                throw NotFoundError(QStringLiteral("No model found with UID: ") + column.uid);
            KanbanHelper::bumpBoard(db, column.boardUid);
        });
    });
    co_await std::move(job);
}

// Moves one column and renumbers them all from 0. Moving A to index 2 in A, B, C first leaves B, C
// and then gives B, C, A with orders 0, 1, 2. Any failure is logged and returned as false.
QCoro::Task<bool> KanbanServiceImpl::updateColumnPosition(QString boardUid, QString columnUid, double newIndex) {
    try {
        // The board bump and the new orders of every column are one transaction.
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                KanbanHelper::bumpBoard(db, boardUid);
                QList<Stage> stages = KanbanHelper::stagesOf(db, boardUid);
                const auto it =
                        std::find_if(stages.begin(), stages.end(), [&](const Stage &s) { return s.uid == columnUid; });
                if (it == stages.end()) throw NotFoundError(QStringLiteral("No model found with UID: ") + columnUid);
                // Copied before the erase, which invalidates the iterator.
                const Stage moved = *it;
                stages.erase(it);
                const qsizetype index = qsizetype(newIndex);
                // Checked after the column is taken out, so with three columns the valid indexes
                // are 0 to 2, where 2 means the end. The cast before it cuts off fractions: 1.9
                // becomes 1.
                if (index < 0 || index > stages.size()) throw ArgumentError(QStringLiteral("Index out of range"));
                stages.insert(index, moved);
                for (qsizetype i = 0; i < stages.size(); ++i)
                    db.execute(QStringLiteral("UPDATE Stages SET orderNew = ? WHERE uid = ?"),
                               {double(i), stages[i].uid});
            });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateColumnPosition() [KanbanServiceImpl]"), what(e));
    }
    co_return false;
}

// Copies a column with its cards, their messages and their files under new uids, in one
// transaction. Without a signed-in user it ends quietly and writes nothing, because the copied
// rows need a creator.
QCoro::Task<> KanbanServiceImpl::copyColumn(KanbanColumnElement newColumn, KanbanColumnElement source) {
    const auto login = _users ? _users->readUserLogin() : std::nullopt;
    if (!login) co_return;
    const QString me = *login;
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            // The half step puts the column just behind the given order: 2 is stored as 2.5, which
            // sorts before a column at 3.
            Stage stage{newColumn.uid, newColumn.name, newColumn.color, newColumn.boardUid, newColumn.order + 0.5};
            const DbRow stageRow = stage.toMap();
            db.execute(sql::insertSql(Stage::tableName, stageRow, sql::Conflict::None), sql::rowParams(stageRow));
            db.execute(
                    QStringLiteral("UPDATE Boards SET usn = 0, stagesUsn = COALESCE(stagesUsn, 0) + 1 WHERE uid = ?"),
                    {newColumn.boardUid});
            const DbRows cards = db.query(QStringLiteral("SELECT * FROM Cards WHERE stage = ? AND board = ?"),
                                          {source.uid, source.boardUid});
            for (const DbRow &card : cards) {
                const QString oldUid = card.value("uid").textOr();
                // Generated once per card, because the card row and all its messages and files
                // must carry the same new uid.
                const QString newUid = Uuids::randomUpper();
                // Starts from the full row, so every field not replaced below, orderNew among
                // them, is carried over and the cards keep their sequence.
                DbRow copy = card;
                copy.set("uid", newUid);
                copy.set("stage", newColumn.uid);
                copy.set("usn", 0);
                db.execute(sql::insertSql(Card::tableName, copy, sql::Conflict::None), sql::rowParams(copy));
                // SQL cannot bind a table name as a parameter, so the names come from this fixed
                // list and are joined into the text.
                for (const QString &table : {QStringLiteral("Card_messages"), QStringLiteral("Card_files")}) {
                    for (DbRow row :
                         db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE cardUid = ?"),
                                  {oldUid})) {
                        row.set("uid", Uuids::randomUpper());
                        row.set("cardUid", newUid);
                        row.set("usn", 0);
                        // Copied messages and files are credited to the signed-in user, whoever
                        // wrote the originals.
                        row.set("creatorEmail", me);
                        db.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
                    }
                }
            }
        });
    });
    co_await std::move(job);
}

// Moves a column and its cards to another board. Both boards are bumped because both column sets
// change, and a missing row for either one throws. The column keeps its orderNew, which decides
// its place among the target board's columns.
QCoro::Task<> KanbanServiceImpl::moveColumnToBoard(QString targetBoardUid, KanbanColumnElement column) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            // The cards are matched by stage alone, so each card in the column gets the new board,
            // whichever board its row named before.
            db.execute(QStringLiteral("UPDATE Cards SET board = ?, boardUsn = boardUsn + 1, usn = 0 WHERE stage = ?"),
                       {targetBoardUid, column.uid});
            KanbanHelper::bumpBoard(db, column.boardUid);
            KanbanHelper::bumpBoard(db, targetBoardUid);
            if (db.execute(QStringLiteral("UPDATE Stages SET boardUid = ? WHERE uid = ?"),
                           {targetBoardUid, column.uid}) != 1)
                throw NotFoundError(QStringLiteral("No model found with UID: ") + column.uid);
        });
    });
    co_await std::move(job);
}

// Sends the column's cards to an archive stage and leaves the column itself in place. It is a
// single UPDATE, which SQLite applies as a whole, so no explicit transaction is opened. An empty
// column is not an error.
QCoro::Task<> KanbanServiceImpl::archiveColumn(QString boardUid, QString columnUid, QString archiveStage) {
    const QString now = nowUtcText();
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(QStringLiteral("UPDATE Cards SET stage = ?, stageUsn = stageUsn + 1, dateMove = ?, dateMoveUsn = "
                                  "dateMoveUsn + 1, usn = 0 WHERE stage = ? AND board = ?"),
                   {archiveStage, now, columnUid, boardUid});
    });
    co_await std::move(job);
}

QCoro::Task<> KanbanServiceImpl::deleteColumn(KanbanColumnElement column, bool moveCardsToRejected) {
    const QString now = nowUtcText();
    // The column, its tombstone, the board bump and its cards' fate are one transaction.
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            db.execute(QStringLiteral("DELETE FROM Stages WHERE uid = ? AND boardUid = ?"),
                       {column.uid, column.boardUid});
            // The uid is recorded in Stage_rem even if the DELETE found no row; OR IGNORE makes a
            // repeated entry harmless where the uid is already stored.
            db.execute(QStringLiteral("INSERT OR IGNORE INTO Stage_rem (uid) VALUES (?)"), {column.uid});
            KanbanHelper::bumpBoard(db, column.boardUid);
            if (moveCardsToRejected) {
                db.execute(
                        QStringLiteral("UPDATE Cards SET stage = 'FailStage', stageUsn = stageUsn + 1, dateMove = ?, "
                                       "dateMoveUsn = dateMoveUsn + 1, usn = 0 WHERE stage = ? AND board = ?"),
                        {now, column.uid, column.boardUid});
                // Leaves only the inner lambda, so the transaction ends normally and the deletion
                // of cards below is skipped.
                return;
            }
            // The uids are collected before the rows go, because each one is needed afterwards for
            // its Card_rem entry.
            QStringList uids;
            for (const auto &r : db.query(QStringLiteral("SELECT uid FROM Cards WHERE stage = ? AND board = ?"),
                                          {column.uid, column.boardUid}))
                uids << r.value("uid").textOr();
            // Working in chunks limits the number of bound parameters in one statement, which
            // SQLite caps.
            for (const auto &chunk : sql::chunks(uids)) {
                db.execute(QStringLiteral("DELETE FROM Cards WHERE uid IN (") + sql::placeholders(chunk.size()) +
                                   QLatin1Char(')'),
                           sql::toParams(chunk));
                for (const auto &u : chunk)
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO Card_rem (uid) VALUES (?)"), {u});
            }
        });
    });
    co_await std::move(job);
}

QCoro::Task<> KanbanServiceImpl::addCard(Card card) {
    try {
        co_await _db.insertModel(card);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addCard() [KanbanServiceImpl]"), what(e));
        throw;
    }
}

QCoro::Task<bool> KanbanServiceImpl::deleteCard(QString cardUid) {
    auto job = _db.queue().addOffLoop([cardUid](sqlite::Connection &db) {
        return sql::inTransaction(db, [&] {
            // When no row was deleted, no Card_rem entry is written either, and the caller gets
            // false.
            if (db.execute(QStringLiteral("DELETE FROM Cards WHERE uid = ?"), {cardUid}) != 1) return false;
            db.execute(QStringLiteral("INSERT OR IGNORE INTO Card_rem (uid) VALUES (?)"), {cardUid});
            return true;
        });
    });
    co_return co_await std::move(job);
}

// Moves a card within a column or to another one by giving it an order between its new neighbours,
// so usually one row changes. If that number cannot be used, the affected columns are renumbered.
// An empty sourceColumnUid means the leading column. Every failure, a missing card included, is
// logged and returned as false.
QCoro::Task<bool> KanbanServiceImpl::updateCardPosition(QString boardUid, QString cardUid, QStringList shownColumnUids,
                                                        int targetIndex, QString targetColumnUid,
                                                        QString sourceColumnUid) {
    try {
        QStringList shown;
        // The leading column has an empty uid and is dropped here. With the two archive stages
        // added, the list names every stage whose cards do not belong to the leading column.
        for (const auto &u : shownColumnUids)
            if (!u.isEmpty()) shown << u;
        shown << kSuccessStage << kFailStage;
        // Reading the lists and writing the new orders is one job and one transaction.
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                // The board comes first and the stages follow, matching the order of the
                // placeholders in looseWhere.
                sqlite::DbParams looseParams{boardUid};
                for (const auto &s : shown) looseParams.emplace_back(s);
                const QString looseWhere = QStringLiteral("c.board = ? AND ") + notInStages(shown);
                DbRows found;
                if (!sourceColumnUid.isEmpty()) {
                    found = db.query(QStringLiteral("SELECT uid FROM Cards WHERE uid = ? AND board = ?"),
                                     {cardUid, boardUid});
                } else {
                    // The card uid goes in front because its placeholder stands before those of
                    // looseWhere.
                    sqlite::DbParams p{cardUid};
                    for (const auto &v : looseParams) p.push_back(v);
                    found = db.query(QStringLiteral("SELECT c.uid FROM Cards c WHERE c.uid = ? AND ") + looseWhere, p);
                }
                if (found.empty()) throw NotFoundError(QStringLiteral("Card not found"));
                QList<CardPos> source = sourceColumnUid.isEmpty()
                        ? positions(db, looseWhere, looseParams)
                        : positions(db, QStringLiteral("c.stage = ? AND c.board = ?"), {sourceColumnUid, boardUid});
                const bool sameColumn = sourceColumnUid == targetColumnUid;
                // Left empty for a move within one column, where source serves as the list to
                // insert into.
                QList<CardPos> target = sameColumn
                        ? QList<CardPos>()
                        : positions(db, QStringLiteral("c.stage = ? AND c.board = ?"), {targetColumnUid, boardUid});
                const auto it =
                        std::find_if(source.begin(), source.end(), [&](const CardPos &c) { return c.uid == cardUid; });
                // With a named source column the first query checked only the board; this is where
                // a card that has since left that column is caught.
                if (it == source.end()) throw NotFoundError(QStringLiteral("Card not found in old stage"));
                // Copied before the erase, which invalidates the iterator and shifts the list.
                const CardPos moved = *it;
                source.erase(it);
                QList<CardPos> &list = sameColumn ? source : target;
                // The index counts positions in the list without the moved card and is forced into
                // range: with 3 cards left, 7 becomes 3 and -2 becomes 0.
                const int p = std::clamp(targetIndex, 0, int(list.size()));
                list.insert(p, moved);
                const int n = int(list.size());
                double value = 0.0;
                // The card is already in the list, so its neighbours sit at p - 1 and p + 1. At
                // the top, before a card with order 4, it gets 3; at the end, after 7, it gets 8;
                // between 1 and 2 it gets 1.5; alone it gets 0.
                if (p == 0) value = n > 1 ? list[1].order - 1 : 0.0;
                else if (p == n - 1) value = list[n - 2].order + 1;
                else value = (list[p - 1].order + list[p + 1].order) / 2;
                // Repeated halving makes the gaps ever smaller, so the value is tested first. When
                // it passes, only the moved card's row is written.
                if (!needsRenumbering(value, 6)) {
                    // A move within the column leaves stage and stageUsn untouched, so only the
                    // order counts as changed.
                    if (sameColumn)
                        db.execute(
                                QStringLiteral("UPDATE Cards SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0 "
                                               "WHERE uid = ?"),
                                {value, cardUid});
                    else
                        db.execute(
                                QStringLiteral("UPDATE Cards SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0, "
                                               "stage = ?, stageUsn = stageUsn + 1 WHERE uid = ?"),
                                {value, targetColumnUid, cardUid});
                    return;
                }
                // The source column is numbered afresh without the moved card. Within one column
                // this is skipped, because list is then source itself and the next loop covers it.
                if (!sameColumn)
                    for (int i = 0; i < source.size(); ++i)
                        db.execute(
                                QStringLiteral("UPDATE Cards SET orderNew = ?, orderNewUsn = orderNewUsn + 1, usn = 0 "
                                               "WHERE uid = ?"),
                                {double(i), source[i].uid});
                // The list already holds the moved card, so each index is the final order:
                // inserted at 1 between a and b, the result is a 0, moved card 1, b 2. The stage
                // is written to every row, though only the moved card's differs in a move between
                // columns.
                for (int i = 0; i < list.size(); ++i)
                    db.execute(QStringLiteral("UPDATE Cards SET stage = ?, stageUsn = stageUsn + 1, orderNew = ?, "
                                              "orderNewUsn = orderNewUsn + 1, usn = 0 WHERE uid = ?"),
                               {targetColumnUid, double(i), list[i].uid});
            });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateCardPosition() [KanbanServiceImpl]"), what(e));
    }
    co_return false;
}

// Numbers the cards in the order given, starting from 0, and returns false after logging if
// anything fails. The uids are matched without a board or column check, so the caller decides
// which cards belong together.
QCoro::Task<bool> KanbanServiceImpl::updateCardsOrder(QStringList cardUids) {
    try {
        // One job and one transaction for the whole list, written in statements of 400 rows.
        auto job = _db.queue().addOffLoop([cardUids](sqlite::Connection &db) {
            sql::inTransaction(db, [&] {
                // Declared outside the chunk loop so numbering runs on across statements: with
                // chunks of 400, the 401st card gets order 400, not 0.
                qsizetype position = 0;
                for (const auto &chunk : sql::chunks(cardUids)) {
                    QString cases;
                    sqlite::DbParams params;
                    for (const auto &uid : chunk) {
                        // Each card adds a uid and an order to the CASE, and the uids are bound
                        // once more for the IN list. For a and b the parameters are a, 0, b, 1, a,
                        // b.
                        cases += QStringLiteral(" WHEN ? THEN ?");
                        params.emplace_back(uid);
                        params.emplace_back(double(position++));
                    }
                    for (const auto &uid : chunk) params.emplace_back(uid);
                    // The IN list must name the same uids as the CASE: a row matching no WHEN
                    // would get a null orderNew.
                    db.execute(QStringLiteral("UPDATE Cards SET orderNew = CASE uid") + cases +
                                       QStringLiteral(" END, orderNewUsn = orderNewUsn + 1, usn = 0 WHERE uid IN (") +
                                       sql::placeholders(chunk.size()) + QLatin1Char(')'),
                               params);
                }
            });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateCardsOrder() [KanbanServiceImpl]"), what(e));
    }
    co_return false;
}

// Moves all cards of one column to another, on the same or a different board, in a single
// statement. The cards keep their orderNew, so they mix with the target's cards by number and are
// not appended as a block.
QCoro::Task<> KanbanServiceImpl::moveAllCards(KanbanColumnElement source, Stage target) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        db.execute(QStringLiteral(
                           "UPDATE Cards SET board = ?, boardUsn = boardUsn + 1, stage = ?, stageUsn = stageUsn + 1, "
                           "usn = 0 WHERE stage = ? AND board = ?"),
                   {target.boardUid, target.uid, source.uid, source.boardUid});
    });
    co_await std::move(job);
}

QCoro::Task<> KanbanServiceImpl::archiveCards(QString boardUid, QStringList cardUids, QString archiveStage) {
    const QString now = nowUtcText();
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            for (const auto &chunk : sql::chunks(cardUids)) {
                // The fixed values come first, in the order of the placeholders: stage, time,
                // board, then the uids of this chunk.
                sqlite::DbParams p{archiveStage, now, boardUid};
                for (const auto &u : chunk) p.emplace_back(u);
                // The board condition protects cards elsewhere: a uid that now belongs to another
                // board is passed over without an error.
                db.execute(QStringLiteral("UPDATE Cards SET stage = ?, stageUsn = stageUsn + 1, dateMove = ?, "
                                          "dateMoveUsn = dateMoveUsn + 1, usn = 0 WHERE board = ? AND uid IN (") +
                                   sql::placeholders(chunk.size()) + QLatin1Char(')'),
                           p);
            }
        });
    });
    co_await std::move(job);
}

// Deletes card by card and not in chunks, because Card_rem may only receive uids whose row was
// really removed from this board. For the list a, a, b with both cards present the result is 2,
// since the second a finds no row.
QCoro::Task<qint64> KanbanServiceImpl::deleteCards(QString boardUid, QStringList cardUids) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        return sql::inTransaction(db, [&] {
            qint64 deleted = 0;
            for (const auto &u : cardUids) {
                if (db.execute(QStringLiteral("DELETE FROM Cards WHERE uid = ? AND board = ?"), {u, boardUid}) != 1)
                    continue;
                db.execute(QStringLiteral("INSERT OR IGNORE INTO Card_rem (uid) VALUES (?)"), {u});
                ++deleted;
            }
            return deleted;
        });
    });
    co_return co_await std::move(job);
}

// Gives the named cards a new board and stage but leaves orderNew alone. Cards no longer on
// boardUid are skipped silently, and the caller is not told how many were moved.
QCoro::Task<> KanbanServiceImpl::moveCards(QString boardUid, QStringList cardUids, Stage target) {
    auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
        sql::inTransaction(db, [&] {
            for (const auto &chunk : sql::chunks(cardUids)) {
                // Two boards are bound here: the target first for SET, and the current one last
                // for WHERE. Swapping them would look for the cards on the wrong board.
                sqlite::DbParams p{target.boardUid, target.uid, boardUid};
                for (const auto &u : chunk) p.emplace_back(u);
                db.execute(QStringLiteral("UPDATE Cards SET board = ?, boardUsn = boardUsn + 1, stage = ?, stageUsn = "
                                          "stageUsn + 1, usn = 0 WHERE board = ? AND uid IN (") +
                                   sql::placeholders(chunk.size()) + QLatin1Char(')'),
                           p);
            }
        });
    });
    co_await std::move(job);
}

} // namespace vel
