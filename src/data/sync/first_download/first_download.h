#pragma once

// The first full download after a sign-in: one ProcessAll request that asks for everything and
// sends nothing, whose answer is decoded and written into the empty database on a worker thread
// with its own connection, in one transaction guarded by the account's sync session. The main
// thread only waits for the network and for the worker's messages, so it keeps animating.

#include "core/http_client/app_interceptor.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "domain/models/process_all_response/process_all_sections.h"
#include "sqlite/sqlite_connection.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

class CancelToken;

// What the download needs, read from the identity store by the caller.
struct FirstDownloadStart {
    QString login;
    std::optional<QString> password;
    std::optional<QString> userToken;
    std::optional<QString> sessionUid;
    QString databaseFolder;      // the folder of local_database.db
    TaskSyncSession taskSession; // captured for the login before the start
    QString userLogin;           // the login of the visibility pass; empty: no pass
    QString userUid;             // the signed-in user's uid: their own "current_user" record is stored under it
};

// The messages of a running download, in this order: any number of log lines, then either the
// commit's count followed by the success, or one failure.
// (LogMessage is the worker's log line of the HTTP client.)
struct ResponseFromCommit {
    qint64 recordsWritten = 0;
    // The tasks the download stored, and those whose files or messages it stored, each once: the
    // lists already open (a new account's home shows while the download runs) take them in.
    QStringList taskUids;
};
struct ResponseFromIsolate {};
struct ExceptionFromIsolate {
    QString error;
    QString stackTrace;
};
using FirstDownloadMessage = std::variant<LogMessage, ResponseFromCommit, ResponseFromIsolate, ExceptionFromIsolate>;

// The request body (key order is part of the protocol).
nlohmann::ordered_json buildFirstDownloadRequest(const FirstDownloadStart &start);

// Adds one plain insert per new object of the answer, table by table; a board's stages follow it.
void saveAllData(sqlite::Batch &batch, const ResponseProcessAll &answer);
// Writes the answer and runs the visibility pass in one transaction, only while the session is
// current: either everything of the answer is stored, visible as it should be, or nothing is.
// Returns the rows written (0 when the session was no longer current).
qint64 applyInitialSync(sqlite::Connection &connection, const ResponseProcessAll &answer,
                        const TaskSyncSession &session, const QString &userLogin);

// The same for the answer's body (inflated JSON) decoded while it is written: each record goes
// into its insert as it is decoded and is let go, the body as soon as it is parsed (body is left
// empty). userUid names the signed-in user whose own record comes as "current_user".
// `taskUids`, when given, gets the uids of the tasks stored and of the tasks whose files or
// messages were stored, each once (none when nothing was committed).
qint64 applyInitialSyncStreamed(sqlite::Connection &connection, QByteArray &body, const TaskSyncSession &session,
                                const QString &userLogin, const QString &userUid, QStringList *taskUids = nullptr);

// The same for an answer whose text `pieces` hands to its callback piece by piece (inflating it
// as it goes, say): each piece is decoded and its records written before the next is asked for,
// so neither the answer's text nor its records are held at once. A failure thrown by `pieces`
// takes back the whole transaction like any other.
using AnswerPieces = std::function<void(const std::function<void(const char *, std::size_t)> &take)>;
qint64 applyInitialSyncPieces(sqlite::Connection &connection, const AnswerPieces &pieces,
                              const TaskSyncSession &session, const QString &userLogin, const QString &userUid,
                              QStringList *taskUids = nullptr);

// One running download. Messages queue up until next() takes them; stop() cancels the request
// and makes a running write end without effect on the caller (the session guard keeps a stopped
// download of a signed-out account from writing).
class FirstDownload : public std::enable_shared_from_this<FirstDownload> {
public:
    static std::shared_ptr<FirstDownload> start(FirstDownloadStart start);
    ~FirstDownload();

    // The next message; none once the download is stopped (a waiting caller is let go on the next
    // turn of the loop). After the last message (success or failure) it never completes.
    QCoro::Task<std::optional<FirstDownloadMessage>> next();
    void stop();
    bool isStopped() const { return _stopped; }

private:
    FirstDownload() = default;
    QCoro::Task<> run(FirstDownloadStart start);
    void push(FirstDownloadMessage message);

    struct Waiter;
    std::deque<FirstDownloadMessage> _messages;
    std::shared_ptr<Waiter> _waiter;
    std::shared_ptr<CancelToken> _cancel;
    std::optional<QCoro::Task<>> _task;
    bool _stopped = false;
};

} // namespace vel
