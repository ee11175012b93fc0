#pragma once

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/sqflite_service.h"

#include <QCoroTask>
#include <QList>

namespace vel {

class KanbanHelper {
public:
    explicit KanbanHelper(SqfliteService &db) : _db(db) {}
    // The board's columns in ascending order.
    QCoro::Task<QList<Stage>> getStagesFromDb(QString boardUid);
    static QList<Stage> stagesOf(sqlite::Connection &db, const QString &boardUid);
    // A board's columns changed: usn 0 and stagesUsn + 1. Throws NotFoundError
    // "No model found with UID: <uid>" when the board has no row.
    static void bumpBoard(sqlite::Connection &db, const QString &boardUid);

private:
    SqfliteService &_db;
};

} // namespace vel
