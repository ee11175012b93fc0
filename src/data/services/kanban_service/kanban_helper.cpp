/*
 * Holds the column reads and the board counter update that the kanban code shares. stagesOf and
 * bumpBoard work on a connection the caller already has, so they can join a larger job or
 * transaction, while getStagesFromDb wraps stagesOf in a read of its own.
 */
#include "data/services/kanban_service/kanban_helper.h"

#include "core/utils/logger/logger.h"

namespace vel {

QList<Stage> KanbanHelper::stagesOf(sqlite::Connection &db, const QString &boardUid) {
    QList<Stage> out;
    for (const auto &row :
         db.query(QStringLiteral("SELECT * FROM Stages WHERE boardUid = ? ORDER BY orderNew ASC"), {boardUid}))
        out.append(Stage::fromMap(row));
    return out;
}

QCoro::Task<QList<Stage>> KanbanHelper::getStagesFromDb(QString boardUid) {
    try {
        // The uid is captured by value, so the job holds its own copy whenever it runs.
        auto reading = _db.read([boardUid](sqlite::Connection &db) { return stagesOf(db, boardUid); });
        co_return co_await std::move(reading);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getStagesFromDb() [KanbanHelper]"),
                       QString::fromUtf8(e.what()));
        throw;
    }
}

void KanbanHelper::bumpBoard(sqlite::Connection &db, const QString &boardUid) {
    // COALESCE lets a null counter count as 0: null becomes 1, and 4 becomes 5.
    const qint64 n = db.execute(
            QStringLiteral("UPDATE Boards SET usn = 0, stagesUsn = COALESCE(stagesUsn, 0) + 1 WHERE uid = ?"),
            {boardUid});
    if (n != 1) throw NotFoundError(QStringLiteral("No model found with UID: ") + boardUid);
}

} // namespace vel
