#pragma once

// An empty database in a temporary folder, opened and bound to a signed-in account's sync
// session, for the benchmarks that apply answers to it. `await` runs the opening to its end.

#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/sqflite_service.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <optional>

namespace vel::bench {

struct FreshSyncDatabase {
    QTemporaryDir dir;
    SqfliteService db;
    std::optional<TaskSyncSession> session;
    template <class Await>
    explicit FreshSyncDatabase(Await &&await) {
        db.setLegacyDatabasesFolder(dir.filePath(QStringLiteral("legacy")));
        await(db.initDatabase(dir.filePath(QStringLiteral("db"))));
        TaskSyncSession::bindSync(db.database(), QStringLiteral("bench@example.com"));
        session = TaskSyncSession::captureSync(db.database(), QStringLiteral("bench@example.com"));
    }
};

} // namespace vel::bench
