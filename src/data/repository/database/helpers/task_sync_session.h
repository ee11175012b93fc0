#pragma once

#include "sqlite/sqlite_connection.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace vel {

// The per-account sync-session guard. The database holds one row (slot 1) with the signed-in
// login and a random session id; binding an account writes a new id. A run captures the row at
// its start and writes only while the id is still the one it captured.
// An "executor" is the connection, inside or outside an open transaction.
class TaskSyncSession {
public:
    TaskSyncSession(QString login, QString id) : _login(std::move(login)), _id(std::move(id)) {}

    const QString &login() const { return _login; }
    const QString &id() const { return _id; }

    static QString normalizeLogin(const QString &login) { return login.trimmed().toLower(); }

    static QCoro::Task<> createTable(sqlite::Connection &executor);
    static QCoro::Task<> bind(sqlite::Connection &executor, std::optional<QString> login, bool onlyIfMissing = false);
    static QCoro::Task<std::optional<TaskSyncSession>> capture(sqlite::Connection &executor,
                                                               std::optional<QString> login);
    QCoro::Task<bool> isCurrent(sqlite::Connection &executor) const;
    // Runs action in one transaction together with the check, only while this session is current.
    QCoro::Task<> write(sqlite::Connection &connection,
                        std::function<QCoro::Task<>(sqlite::Connection &)> action) const;

    // Synchronous forms, for code that already runs inside a job or transaction.
    static void createTableSync(sqlite::Connection &executor);
    static void bindSync(sqlite::Connection &executor, const std::optional<QString> &login, bool onlyIfMissing = false);
    static std::optional<TaskSyncSession> captureSync(sqlite::Connection &executor,
                                                      const std::optional<QString> &login);
    bool isCurrentSync(sqlite::Connection &executor) const;

    friend bool operator==(const TaskSyncSession &a, const TaskSyncSession &b) {
        return a._login == b._login && a._id == b._id;
    }

private:
    QString _login;
    QString _id;
};

} // namespace vel
