#pragma once

// One statement read on the database thread (SqfliteService::read): the main loop goes on while
// it runs, and the caller resumes there with its rows. Name the task before awaiting it:
//     auto reading = readRows(_db, sql, params);
//     const DbRows rows = co_await std::move(reading);

#include "data/repository/database/sqflite_service.h"

#include <QCoroTask>

namespace vel {

inline QCoro::Task<DbRows> readRows(SqfliteService &db, QString sql, sqlite::DbParams params) {
    auto reading = db.read([sql = std::move(sql), params = std::move(params)](sqlite::Connection &conn) {
        return conn.query(sql, params);
    });
    co_return co_await std::move(reading);
}

// The same as an interactive read (SqfliteService::interactiveRead), for what the user waits for.
inline QCoro::Task<DbRows> readRowsNow(SqfliteService &db, QString sql, sqlite::DbParams params) {
    auto reading = db.interactiveRead([sql = std::move(sql), params = std::move(params)](sqlite::Connection &conn) {
        return conn.query(sql, params);
    });
    co_return co_await std::move(reading);
}

inline QCoro::Task<DbValue> readScalar(SqfliteService &db, QString sql, sqlite::DbParams params) {
    auto reading = db.read([sql = std::move(sql), params = std::move(params)](sqlite::Connection &conn) {
        return conn.scalar(sql, params);
    });
    co_return co_await std::move(reading);
}

} // namespace vel
