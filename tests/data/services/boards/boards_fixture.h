/*
 * Gives the board tests an upgraded, empty database in a temporary folder, a signed-in user and
 * helpers that write rows straight into tables. Rows go in by SQL and not through the services
 * under test, so a fault in a service cannot hide in the test's own data. SetUp opens the database
 * and starts collecting log records; TearDown undoes the settings shared by the whole process. The
 * builders do not check that a parent row exists, so a test can also set up a card without its
 * stage.
 */
#pragma once

// A real database file in a temporary home, a signed-in user and small row builders for the
// board, card, project, tag and marker services.

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "sqlite/sqlite_connection.h"
#include "support/fake_user_storage.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <mutex>

namespace vel::test {

// Keeps the log records so that a test can count messages. Both methods take the lock because
// records may come from other threads; read lines directly only once logging has stopped.
class BoardsLog : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard<std::mutex> lock(_m);
        lines.push_back(r);
    }
    int count(const QString &contains) {
        std::lock_guard<std::mutex> lock(_m);
        int n = 0;
        for (const auto &l : lines)
            if (l.message.contains(contains)) ++n;
        return n;
    }
    std::vector<LogRecord> lines;

private:
    std::mutex _m;
};

inline const QString kBoardsMe = QStringLiteral("me@x.com");

class BoardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger().setConsoleEnabled(false);
        log = std::make_shared<BoardsLog>();
        // Added before the database is opened, so that messages logged while opening are collected
        // too.
        logger().addSink(log);
        users = std::make_shared<FakeUserStorage>();
        users->signIn(kBoardsMe);
        // Set before initDatabase, so that the search for old databases stays inside the temporary
        // folder.
        svc.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(svc.initDatabase(env.path(QStringLiteral("db"))));
    }
    void TearDown() override {
        // Injected faults and sinks belong to the process, not to this object; left in place they
        // would reach the next test.
        sqlite::FaultInjection::clear();
        logger().removeSink(log);
    }

    sqlite::Connection &db() { return svc.database(); }
    // Falls back to -1, so a query without a number is not mistaken for a count of zero.
    qint64 count(const QString &sql, const sqlite::DbParams &p = {}) { return db().scalar(sql, p).intOr(-1); }
    DbValue value(const QString &sql, const sqlite::DbParams &p = {}) { return db().scalar(sql, p); }
    // Plain insert with no conflict rule: a uid used twice raises an error instead of silently
    // replacing the first row.
    void insert(const QString &table, const DbRow &row) {
        db().execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
    }

    Board board(const QString &uid, const QString &creator = kBoardsMe, double order = 0, const QString &parent = {}) {
        Board b;
        b.uid = uid;
        b.creatorEmail = creator;
        b.name = QStringLiteral("Board ") + uid;
        b.orderNew = order;
        b.parentUid = parent;
        // Not zero, so a test can see when a service resets usn to 0 to mark a local change.
        b.usn = 7;
        insert(Board::tableName, b.toMap());
        return b;
    }
    Stage stage(const QString &uid, const QString &boardUid, double order) {
        // Filled by position, so a change in the order of Stage's fields has to be followed here.
        Stage s{uid, QStringLiteral("Column ") + uid, QString(), boardUid, order};
        insert(Stage::tableName, s.toMap());
        return s;
    }
    Card card(const QString &uid, const QString &boardUid, const QString &stageUid, double order,
              const QString &performer = {}) {
        Card c;
        c.uid = uid;
        c.board = boardUid;
        c.stage = stageUid;
        c.orderNew = order;
        c.user = performer;
        c.name = QStringLiteral("Card ") + uid;
        c.creatorEmail = kBoardsMe;
        // The four dates share one fixed moment, so a test that expects a date to change can
        // compare with it.
        c.createdDate = c.dateMove = c.termBegin = c.termEnd = rowmodel::wallClock(2026, 1, 1);
        c.usn = 3;
        insert(Card::tableName, c.toMap());
        return c;
    }
    // minute sets the order of messages: 0 and 5 give 10:00 and 10:05 on the day after the card
    // was created.
    void message(const QString &uid, const QString &cardUid, int minute = 0) {
        CardMessage m;
        m.uid = uid;
        m.cardUid = cardUid;
        m.creatorEmail = kBoardsMe;
        m.message = QStringLiteral("text");
        m.createdDate = rowmodel::wallClock(2026, 1, 2, 10, minute);
        m.modifyDate = m.createdDate;
        m.usn = 1;
        m.messageUsn = 0;
        m.isDeletedUsn = 0;
        insert(CardMessage::tableName, m.toMap());
    }
    // Writes the row alone; use storedFile with the same fileUid when the attachment must also
    // exist on disk.
    void cardFile(const QString &uid, const QString &cardUid, const QString &fileUid, const QString &name,
                  int minute = 0) {
        CardFile f;
        f.uid = uid;
        f.cardUid = cardUid;
        f.fileUid = fileUid;
        f.creatorEmail = kBoardsMe;
        f.createdDate = rowmodel::wallClock(2026, 1, 2, 10, minute);
        f.fileName = name;
        insert(CardFile::tableName, f.toMap());
    }
    // A stored attachment: its Files row and the file in its folder.
    QString storedFile(const QString &fileUid, const QString &name) {
        insert(FileModel::tableName, FileModel{fileUid, 1}.toMap());
        // Each attachment has its own folder named by its uid, so two files with the same name do
        // not collide. The folder is returned, not the path of the file.
        const QString folder = svc.databasePath() + QLatin1Char('/') + fileUid;
        QDir().mkpath(folder);
        QFile f(folder + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write("bytes");
        return folder;
    }
    void task(const QString &uid, const QString &parent = {}, int status = 0, const QString &customer = kBoardsMe,
              const QString &performer = kBoardsMe, int isReaded = 0, const QString &extraColumn = {},
              const QString &extraValue = {}) {
        QString cols =
                QStringLiteral("uid, parentUid, status, customerEmail, performerEmail, isReaded, canShowTask, usn");
        QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, 1, 1");
        sqlite::DbParams p{uid, parent, status, customer, performer, isReaded};
        // Columns, marks and parameters have to grow together. The base statement has eight
        // columns, six bound and two fixed at 1; the extra one makes nine columns and seven
        // parameters. The column name becomes part of the SQL, so pass a literal.
        if (!extraColumn.isEmpty()) {
            cols += QStringLiteral(", ") + extraColumn;
            marks += QStringLiteral(", ?");
            p.emplace_back(extraValue);
        }
        db().execute(QStringLiteral("INSERT INTO Tasks (") + cols + QStringLiteral(") VALUES (") + marks +
                             QLatin1Char(')'),
                     p);
    }
    // Every row of the tables as text, to show that a failed change left nothing behind.
    QStringList snapshot(const QStringList &tables) {
        // Rows are sorted by rowid to make two snapshots comparable. NULL is written as a word,
        // which keeps it apart from empty text. Take one snapshot before the failing call and one
        // after, and compare the lists.
        QStringList out;
        for (const auto &t : tables)
            for (const auto &r : db().query(QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" ORDER BY rowid"))) {
                QStringList cells;
                for (const auto &[k, v] : r) cells << k + QLatin1Char('=') + v.textOr(QStringLiteral("NULL"));
                out << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }

    // Declared first so that it is destroyed last, after the service has let go of the database
    // inside the folder.
    TempEnv env;
    SqfliteService svc;
    std::shared_ptr<FakeUserStorage> users;
    std::shared_ptr<BoardsLog> log;
};

} // namespace vel::test
