/*
 * Shared base for the database tests: it gives each test its own folder path, a service object and
 * a recorder for log lines. SetUp attaches the recorder to the logger but opens no database; a
 * test calls open() for that, or uses dir and file() to work on the file itself. TearDown undoes
 * what would otherwise reach the next test.
 */
#pragma once

#include "core/utils/logger/logger.h"
#include "data/repository/database/sqflite_service.h"
#include "sqlite/sqlite_connection.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <mutex>

namespace vel::test {

// Records log lines for assertions.
class LogRecorder : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard<std::mutex> lock(_m);
        lines.push_back(r);
    }
    // Matches the level exactly, not as a minimum, and the text as a substring of the message. It
    // takes the same lock as write, so lines can still arrive from other threads while it counts.
    int count(LogLevel level, const QString &contains) {
        std::lock_guard<std::mutex> lock(_m);
        int n = 0;
        for (const auto &l : lines)
            if (l.level == level && l.message.contains(contains)) ++n;
        return n;
    }
    std::vector<LogRecord> lines;

private:
    std::mutex _m;
};

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger().setConsoleEnabled(false);
        log = std::make_shared<LogRecorder>();
        logger().addSink(log);
        dir = env.path(QStringLiteral("support"));
    }
    void TearDown() override {
        // Fault injection is static state, not part of the fixture, so a fault set by one test
        // would otherwise stay active in the next.
        sqlite::FaultInjection::clear();
        logger().removeSink(log);
    }
    // Opens the service on the temp folder.
    SqfliteService &open() {
        // The legacy folder is set before initDatabase runs, and points inside the test's own
        // environment.
        svc.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(svc.initDatabase(dir));
        return svc;
    }
    sqlite::Connection &db() { return svc.database(); }
    QString file() const { return dir + QStringLiteral("/local_database.db"); }
    // A result without an integer gives -1, which no real count can equal, so it cannot pass for
    // zero rows.
    qint64 count(const QString &sql, const sqlite::DbParams &p = {}) { return db().scalar(sql, p).intOr(-1); }
    // A task row with the columns the tests need.
    void task(const QString &uid, const QString &parent = {}, int status = 0, const QString &customer = {},
              const QString &performer = {}, int canShow = -1) {
        db().execute(
                QStringLiteral("INSERT INTO Tasks (uid, parentUid, status, customerEmail, performerEmail, canShowTask, "
                               "usn, parentUidUsn, needSendObject) VALUES (?, ?, ?, ?, ?, ?, 5, 0, 0)"),
                {uid, parent, status, customer, performer, canShow});
    }

    // Declared before svc, and therefore destroyed after it.
    TempEnv env;
    QString dir;
    SqfliteService svc;
    std::shared_ptr<LogRecorder> log;
};

} // namespace vel::test
