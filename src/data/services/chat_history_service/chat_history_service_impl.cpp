/*
 * Merges the messages and files of a task or card into one timeline, read page by page from two
 * tables with a shared sort key. A page first selects only the keys in order, then byIds loads the
 * full entries, and the page puts them back into key order. Files with a tombstone are left out
 * throughout. The preview service uses the same table names and key for its count, and loads its
 * latest entry through byIds of the history service.
 */
#include "data/services/chat_history_service/chat_history_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/safe_path.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/service_helpers/db_reads.h"

#include <QFileInfo>

namespace vel {

// Any value other than oldestFirst is named newestFirst.
QString chatHistoryOrderName(ChatHistoryOrder order) {
    return order == ChatHistoryOrder::oldestFirst ? QStringLiteral("ChatHistoryOrder.oldestFirst")
                                                  : QStringLiteral("ChatHistoryOrder.newestFirst");
}

namespace {

// The table names of one owner kind (fixed texts, never from outside).
struct Tables {
    // The first three are tables; owner is the column in the message and file tables that holds
    // the uid of the task or card.
    QString messages, files, tombstones, owner;
};
// These names are put into the SQL text, which binding cannot do for identifiers; uids and times
// are bound as parameters instead.
Tables tablesFor(bool isCard) {
    if (isCard)
        return {QStringLiteral("Card_messages"), QStringLiteral("Card_files"), QStringLiteral("Card_file_rem"),
                QStringLiteral("cardUid")};
    return {QStringLiteral("Task_messages"), QStringLiteral("Task_files"), QStringLiteral("Task_file_rem"),
            QStringLiteral("taskUid")};
}

// "yyyyMMddHH:mm:ss" of a "dd.MM.yyyy HH:mm:ss" column, so that text order is time order.
QString sortKey(const QString &alias) {
    // The alias includes its dot: "m." gives m.createdDate, and an empty alias gives the bare
    // column. "05.03.2024 14:07:09" becomes "2024030514:07:09".
    return QStringLiteral(
                   "(substr(%1createdDate, 7, 4) || substr(%1createdDate, 4, 2) || substr(%1createdDate, 1, 2) || "
                   "substr(%1createdDate, 12, 8))")
            .arg(alias);
}

// Media is recognised by the file name's ending alone. The name is lowered first, so "IMG.JPG"
// matches as well.
QString mediaCondition(const QString &alias) {
    return QStringLiteral(
                   "(lower(%1fileName) LIKE '%.jpg' OR lower(%1fileName) LIKE '%.jpeg' OR lower(%1fileName) LIKE "
                   "'%.png' OR lower(%1fileName) LIKE '%.mp4' OR lower(%1fileName) LIKE '%.mov')")
            .arg(alias);
}

// Builds root, file uid and file name into one path. An empty result means that no path could be
// formed, and callers then treat the file as not on disk.
std::optional<QString> localPath(const QString &root, const DbRow &row) {
    return safe_path::join(root, row.value(QStringLiteral("fileUid")).textOr(), safe_path::Kind::Uid,
                           row.value(QStringLiteral("fileName")).textOr(), safe_path::Kind::Name);
}

} // namespace

ChatHistoryServiceImpl::ChatHistoryServiceImpl(SqfliteService &database) : _db(database) {}

// Continues from a cursor instead of an offset, so entries added or removed in earlier pages do
// not shift the next one. The parameters are pushed in the order in which their question marks are
// appended; a new condition needs its value pushed at the same point.
QCoro::Task<ChatPage> ChatHistoryServiceImpl::page(bool isCard, QString ownerUid, std::optional<ChatCursor> cursor,
                                                   bool mediaOnly, ChatHistoryOrder order) {
    const Tables t = tablesFor(isCard);
    const bool newest = order == ChatHistoryOrder::newestFirst;
    const QString beforeOrEqual = newest ? QStringLiteral("<=") : QStringLiteral(">=");
    const QString before = newest ? QStringLiteral("<") : QStringLiteral(">");
    const QString dir = newest ? QStringLiteral("DESC") : QStringLiteral("ASC");
    sqlite::DbParams params;
    QString sqlText =
            QStringLiteral("SELECT uid, sortTime, isFile FROM (SELECT m.uid AS uid, %1 AS sortTime, 0 AS isFile FROM "
                           "%2 m WHERE m.%3 = ?")
                    .arg(sortKey(QStringLiteral("m.")), t.messages, t.owner);
    params.push_back(ownerUid);
    // A false condition empties the message half while the UNION and its parameter order stay the
    // same as for a full page.
    if (mediaOnly) sqlText += QStringLiteral(" AND 0");
    // Each half is narrowed by time first. Equality is kept here because entries of the cursor's
    // own second may still be due; the comparison below sorts those out.
    if (cursor) {
        sqlText += QStringLiteral(" AND %1 %2 ?").arg(sortKey(QStringLiteral("m.")), beforeOrEqual);
        params.push_back(cursor->sortTime);
    }
    sqlText += QStringLiteral(
                       " UNION ALL SELECT f.uid AS uid, %1 AS sortTime, 1 AS isFile FROM %2 f WHERE f.%3 = ? AND f.uid "
                       "NOT IN (SELECT uid FROM %4)")
                       .arg(sortKey(QStringLiteral("f.")), t.files, t.owner, t.tombstones);
    params.push_back(ownerUid);
    if (mediaOnly) sqlText += QStringLiteral(" AND ") + mediaCondition(QStringLiteral("f."));
    if (cursor) {
        sqlText += QStringLiteral(" AND %1 %2 ?").arg(sortKey(QStringLiteral("f.")), beforeOrEqual);
        params.push_back(cursor->sortTime);
    }
    sqlText += QStringLiteral(")");
    if (cursor) {
        // Compares time, uid and kind as one row value. Going oldest first from (T, B, message),
        // the entry (T, A) is dropped, the file (T, B) is kept because 1 is above 0, and (T, C) is
        // kept. The comparison is strict, so the cursor's entry is not repeated.
        sqlText += QStringLiteral(" WHERE (sortTime, uid, isFile) %1 (?, ?, ?)").arg(before);
        params.push_back(cursor->sortTime);
        params.push_back(cursor->uid);
        params.push_back(cursor->isFile ? 1 : 0);
    }
    // The direction is filled in for all three keys. They have to run the same way, or the row
    // comparison above would skip or repeat entries.
    sqlText += QStringLiteral(" ORDER BY sortTime %1, uid %1, isFile %1 LIMIT ?").arg(dir);
    // One row more than a page holds: its presence shows that another page follows, and it is not
    // returned itself.
    params.push_back(kPageSize + 1);
    // The pages of a discussion are read with the user waiting: beside the refreshes on the
    // database thread, not behind them.
    auto reading = readRowsNow(_db, sqlText, params);
    const DbRows rows = co_await std::move(reading);

    const qsizetype taken = std::min<qsizetype>(qsizetype(rows.size()), kPageSize);
    QStringList uids;
    for (qsizetype i = 0; i < taken; ++i) uids << rows[size_t(i)].value(QStringLiteral("uid")).textOr();
    auto load = byIds(uids, isCard, ownerUid);
    const QList<MessageElement> loaded = co_await std::move(load);
    // byIds does not keep the requested order, and a message and a file may carry the same uid, so
    // entries are found by uid and kind together.
    QHash<QPair<QString, bool>, MessageElement> index;
    for (const MessageElement &m : loaded) index.insert({m.uid, m.isFile}, m);

    ChatPage out;
    for (qsizetype i = 0; i < taken; ++i) {
        const DbRow &r = rows[size_t(i)];
        const auto it = index.constFind(
                {r.value(QStringLiteral("uid")).textOr(), r.value(QStringLiteral("isFile")).intOr() == 1});
        // An entry removed between the two reads is passed over. A page can therefore be shorter
        // than kPageSize and still have a next cursor.
        if (it != index.cend()) out.items.push_back(*it);
    }
    // The items are handed out oldest first in both orders; a newest-first query delivers them the
    // other way round.
    if (newest) std::reverse(out.items.begin(), out.items.end());
    if (qsizetype(rows.size()) > kPageSize) {
        // Taken from the last key row of the page in query order, not from the items, so neither
        // the reversal nor a missing entry moves the cursor.
        const DbRow &last = rows[size_t(kPageSize - 1)];
        out.nextCursor =
                ChatCursor{last.value(QStringLiteral("sortTime")).textOr(), last.value(QStringLiteral("uid")).textOr(),
                           last.value(QStringLiteral("isFile")).intOr() == 1};
    }
    co_return out;
}

// The result comes chunk by chunk, messages before files, and not in the order of uids. A uid that
// names both a message and a file yields both. Uids of another owner, unknown ones and deleted
// files are simply absent.
QCoro::Task<QList<MessageElement>> ChatHistoryServiceImpl::byIds(QStringList uids, bool isCard, QString ownerUid) {
    QList<MessageElement> out;
    if (uids.isEmpty()) co_return out;
    const Tables t = tablesFor(isCard);
    const QString root = _db.databasePath();
    // Read beside the database thread (as a page is); whether each file is on disk is looked at there too.
    auto reading = _db.interactiveRead([&](sqlite::Connection &db) {
        // Chunks bound the number of parameters in one statement to kChunk uids plus the owner.
        for (const QStringList &chunk : sql::chunks(uids, kChunk)) {
            sqlite::DbParams params{ownerUid};
            for (const QString &u : chunk) params.push_back(u);
            const QString in = sql::placeholders(chunk.size());
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT m.*, u.title AS authorName FROM %1 m LEFT JOIN Users u ON "
                                         "u.login = m.creatorEmail WHERE m.%2 = ? AND m.uid IN (%3)")
                                  .arg(t.messages, t.owner, in),
                          params))
                out.push_back(MessageElement::fromMap(false, row));
            for (const DbRow &row :
                 db.query(QStringLiteral("SELECT f.*, u.title AS authorName FROM %1 f LEFT JOIN Users u ON "
                                         "u.login = f.creatorEmail WHERE f.%2 = ? AND f.uid IN (%3) AND f.uid "
                                         "NOT IN (SELECT uid FROM %4)")
                                  .arg(t.files, t.owner, in, t.tombstones),
                          params)) {
                // The file counts as present only if a path could be formed and a regular file
                // exists there. The path is passed on even when the file is absent.
                const auto path = localPath(root, row);
                out.push_back(MessageElement::fromMap(true, row, path && QFileInfo(*path).isFile(), path));
            }
        }
    });
    // The lambda holds uids, root, the table names and the result list by reference, so the read
    // has to finish before this function returns.
    co_await std::move(reading);
    co_return out;
}

// Whether a file is on disk is not known to the database, so a COUNT would not do: the rows are
// walked in chunks and each path is checked. Files that are not on disk are not counted.
QCoro::Task<qint64> ChatHistoryServiceImpl::countMedia(bool isCard, QString ownerUid) {
    const Tables t = tablesFor(isCard);
    const QString root = _db.databasePath();
    auto reading = _db.read([&](sqlite::Connection &db) {
        qint64 count = 0;
        QString after;
        for (;;) {
            const DbRows rows = db.query(
                    QStringLiteral(
                            "SELECT uid, fileUid, fileName FROM %1 WHERE %2 = ? AND %3 AND uid NOT IN (SELECT uid FROM %4) "
                            "AND uid > ? ORDER BY uid LIMIT ?")
                            .arg(t.files, t.owner, mediaCondition(QString()), t.tombstones),
                    {ownerUid, after, kChunk});
            for (const DbRow &row : rows) {
                const auto path = localPath(root, row);
                if (path && QFileInfo(*path).isFile()) ++count;
            }
            // A short chunk is the last one. If the count is an exact multiple of kChunk, one more
            // query returns no rows and ends the loop here, before rows.back() is reached.
            if (rows.size() < size_t(kChunk)) break;
            // Works as a position because the query sorts by uid and asks for greater ones.
            after = rows.back().value(QStringLiteral("uid")).textOr();
        }
        return count;
    });
    co_return co_await std::move(reading);
}

// Both references are kept, so the database and the history service have to outlive this object.
TaskDiscussionPreviewServiceImpl::TaskDiscussionPreviewServiceImpl(SqfliteService &database,
                                                                   ChatHistoryService &history)
    : _db(database), _history(history) {}

// Adds message rows and files without a tombstone. Messages marked as deleted are included here,
// whereas latest passes over them. An owner without entries gives 0.
QCoro::Task<qint64> TaskDiscussionPreviewServiceImpl::count(QString ownerUid, bool isCard) {
    logger().debug(
            QStringLiteral("[TaskDiscussionPreviewService.count] START isCard=%1").arg(isCard ? "true" : "false"));
    try {
        const Tables t = tablesFor(isCard);
        auto reading =
                readScalar(_db,
                           QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE %3 = ?) + (SELECT COUNT(*) FROM %2 "
                                          "WHERE %3 = ? AND uid NOT IN (SELECT uid FROM %4)) AS messageCount")
                                   .arg(t.messages, t.files, t.owner, t.tombstones),
                           {ownerUid, ownerUid});
        const qint64 n = (co_await std::move(reading)).intOr();
        logger().debug(QStringLiteral("[TaskDiscussionPreviewService.count] END count=%1").arg(n));
        co_return n;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TaskDiscussionPreviewService.count] Failed to read message count"),
                       errorText(e));
        throw;
    }
}

// Finds the newest key first and then loads that entry through the history service, so it is built
// the same way as in a page. Deleted messages and those whose type is neither 0 nor NULL are not
// considered.
QCoro::Task<std::optional<MessageElement>> TaskDiscussionPreviewServiceImpl::latest(QString ownerUid, bool isCard) {
    logger().debug(
            QStringLiteral("[TaskDiscussionPreviewService.latest] START isCard=%1").arg(isCard ? "true" : "false"));
    try {
        const Tables t = tablesFor(isCard);
        auto reading = readRowsNow(
                _db,
                QStringLiteral(
                        "SELECT uid, sortTime, isFile FROM (SELECT m.uid AS uid, %1 AS sortTime, 0 AS isFile FROM %2 m "
                        "WHERE m.%4 = ? AND ifnull(m.isDeleted, 0) = 0 AND ifnull(m.type, 0) = 0 UNION ALL SELECT f.uid AS "
                        "uid, %5 AS sortTime, 1 AS isFile FROM %3 f WHERE f.%4 = ? AND f.uid NOT IN (SELECT uid FROM %6)) "
                        "ORDER BY sortTime DESC, uid DESC, isFile DESC LIMIT 1")
                        .arg(sortKey(QStringLiteral("m.")), t.messages, t.files, t.owner, sortKey(QStringLiteral("f.")),
                             t.tombstones),
                {ownerUid, ownerUid});
        const DbRows rows = co_await std::move(reading);
        if (rows.empty()) {
            logger().debug(QStringLiteral("[TaskDiscussionPreviewService.latest] END empty"));
            co_return std::nullopt;
        }
        const bool isFile = rows.front().value(QStringLiteral("isFile")).intOr() == 1;
        auto load = _history.byIds({rows.front().value(QStringLiteral("uid")).textOr()}, isCard, ownerUid);
        const QList<MessageElement> loaded = co_await std::move(load);
        std::optional<MessageElement> found;
        // byIds may return a message and a file with the same uid; the kind from the key row
        // decides. If the entry vanished between the two reads, the result stays empty.
        for (const MessageElement &m : loaded)
            if (m.isFile == isFile) {
                found = m;
                break;
            }
        logger().debug(
                QStringLiteral("[TaskDiscussionPreviewService.latest] END found=%1").arg(found ? "true" : "false"));
        co_return found;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[TaskDiscussionPreviewService.latest] Failed to read latest message"),
                       errorText(e));
        throw;
    }
}

} // namespace vel
