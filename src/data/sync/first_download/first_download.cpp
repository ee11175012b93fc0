#include "data/sync/first_download/first_download.h"

#include "core/async/abandoned.h"
#include "core/errors/error_text.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/http_client/http_transport.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/helpers/task_visibility.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/user_service/action_call.h"
#include "data/sync/fast_decode/fast_answer_decoder.h"
#include "data/sync/sync_database_helper/sync_database_helper.h"
#include "domain/models/process_all_request/process_all_request.h"
#include "domain/models/process_all_response/process_all_sections.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <coroutine>
#include <map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vel {

using Json = nlohmann::ordered_json;

namespace {

Json orNull(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

template <class Sink, class M>
void insert(Sink &batch, const M &model) {
    const DbRow row = model.toMap();
    if constexpr (requires { batch.addRow(M::tableName, row); }) {
        batch.addRow(M::tableName, row);
    } else {
        batch.add(sql::insertSql(M::tableName, row, sql::Conflict::None), sql::rowParams(row));
    }
}

// Records whose conversion failed, by table: left out of the download and noted with it.
using SkippedByTable = QHash<QString, QList<SkippedRecord>>;

// Converts and inserts one record; a record that cannot be converted is left out and kept.
template <class M, class Sink, class R>
bool insertOne(Sink &batch, const R &record, SkippedByTable &skipped) {
    std::optional<M> model;
    try {
        model.emplace(M::fromResponse(record));
    } catch (const FormatError &e) {
        skipped[M::tableName].push_back(SyncDatabaseHelper::skippedRecordOf(record, e));
        return false;
    }
    insert(batch, *model);
    return true;
}

template <class M, class Sink, class List>
void insertAll(Sink &batch, const List &records, SkippedByTable &skipped) {
    for (const auto &r : records) insertOne<M>(batch, r, skipped);
}

// A board's row and its columns (a column listed twice keeps its first place).
template <class Sink>
void insertBoard(Sink &batch, const BoardResponse &board, SkippedByTable &skipped) {
    std::optional<Board> row;
    try {
        row.emplace(Board::fromResponse(board));
    } catch (const FormatError &e) {
        skipped[QStringLiteral("Boards")].push_back(SyncDatabaseHelper::skippedRecordOf(board, e));
        return;
    }
    insert(batch, *row);
    QSet<QString> seen;
    for (qsizetype i = 0; i < board.stages.size(); ++i) {
        if (seen.contains(board.stages[i].uid.toUpper())) continue;
        seen.insert(board.stages[i].uid.toUpper());
        insert(batch, Stage::fromResponse(board.stages[i], row->uid, double(i)));
    }
}

// Keeps the records left out (decoding or conversion) with the download, each logged once.
void noteAllSkipped(sqlite::Connection &c, const QList<SkippedRecord> &undecoded, const SkippedByTable &unconverted) {
    SkippedByTable all = unconverted;
    for (const auto &r : undecoded) all[SyncDatabaseHelper::tableOfRecord(r.record)].push_back(r);
    for (auto it = all.cbegin(); it != all.cend(); ++it) SyncDatabaseHelper::noteSkipped(c, it.key(), it.value());
}

// Runs each insert as it is made, inside the caller's transaction, so the rows of a large answer
// are never all held at once. Each table's insert is prepared once, for the columns its model
// writes (a model's rows all have the same columns), and each row's values are bound to it
// straight from the row: no statement text is looked up again per row.
struct DirectInserts {
    sqlite::Connection &connection;
    qint64 written = 0;
    struct Prepared {
        QStringList columns;
        sqlite::Statement statement;
    };
    std::map<QString, Prepared> prepared; // by table (a dozen)
    void add(const QString &sql, const sqlite::DbParams &params) { written += connection.execute(sql, params); }
    void addRow(const QString &table, const DbRow &row) {
        auto it = prepared.find(table);
        if (it == prepared.end() || !sameColumns(it->second.columns, row)) {
            Prepared p{row.columns(), connection.prepare(sql::insertSql(table, row, sql::Conflict::None))};
            it = prepared.insert_or_assign(table, std::move(p)).first;
        }
        sqlite::Statement &st = it->second.statement;
        int i = 1;
        for (const auto &e : row) st.bind(i++, e.second);
        written += st.execute();
    }
    static bool sameColumns(const QStringList &columns, const DbRow &row) {
        if (columns.size() != row.size()) return false;
        qsizetype i = 0;
        for (const auto &e : row)
            if (e.first != columns[i++]) return false;
        return true;
    }
};

template <class Sink>
void saveAllDataTo(Sink &batch, const ResponseProcessAll &a, SkippedByTable &skipped) {
    if (a.tasksResponse.listAddObjects) insertAll<Task>(batch, *a.tasksResponse.listAddObjects, skipped);
    if (a.projectsResponse.listAddObjects) insertAll<Project>(batch, *a.projectsResponse.listAddObjects, skipped);
    insertAll<TaskMessage>(batch, a.taskMessagesResponse.listAddObjects, skipped);
    insertAll<Card>(batch, a.cardsResponse.listAddObjects, skipped);
    insertAll<CardMessage>(batch, a.cardMessagesResponse.listAddObjects, skipped);
    insertAll<Tag>(batch, a.tagsResponse.listAddObjects, skipped);
    insertAll<CardFile>(batch, a.cardFilesResponse.listAddObjects, skipped);
    insertAll<TaskFile>(batch, a.taskFilesResponse.listAddObjects, skipped);
    for (const auto &board : a.boardsResponse.listAddObjects) insertBoard(batch, board, skipped);
    insertAll<MarkerModel>(batch, a.markersResponse.listAddObjects, skipped);
    for (const auto &u : a.usersResponse.listAddObjects) {
        User user;
        try {
            user = User::fromResponse(u);
        } catch (const FormatError &e) {
            skipped[QStringLiteral("Users")].push_back(SyncDatabaseHelper::skippedRecordOf(u, e));
            continue;
        }
        user.isCurrentUser = false;
        user.needSendObject = false;
        user.isTempEntity = false;
        insert(batch, user);
    }
}

// Writes the records of a streamed answer as the decoder hands them over, each into its prepared
// insert, so neither the records nor their rows of a large answer are held at once. The account's
// own record comes as "current_user", as in every sync answer: the first one is stored under the
// user's uid, so the profile and the later syncs find it there.
class StreamedInserts final : public ProcessAllRecordSink {
public:
    StreamedInserts(sqlite::Connection &connection, QString userUid)
        : _rows{connection}, _userUid(std::move(userUid)) {}
    qint64 written() const { return _rows.written; }

    const SkippedByTable &skipped() const { return _skipped; }

    // The tasks stored and the tasks whose files or messages were stored, each once.
    QStringList takeTaskUids() { return std::exchange(_taskUids, {}); }

    void add(const ProjectResponse &r) override { insertOne<Project>(_rows, r, _skipped); }
    void add(const TaskResponse &r) override {
        if (insertOne<Task>(_rows, r, _skipped)) noteTask(r.uid);
    }
    void add(const TagResponse &r) override { insertOne<Tag>(_rows, r, _skipped); }
    void add(const MarkerResponse &r) override { insertOne<MarkerModel>(_rows, r, _skipped); }
    void add(const TaskMessageResponse &r) override {
        if (insertOne<TaskMessage>(_rows, r, _skipped)) noteTask(r.taskUid);
    }
    void add(const TaskFileResponse &r) override {
        if (insertOne<TaskFile>(_rows, r, _skipped)) noteTask(r.taskUid);
    }
    void add(const CardResponse &r) override { insertOne<Card>(_rows, r, _skipped); }
    void add(const CardFileResponse &r) override { insertOne<CardFile>(_rows, r, _skipped); }
    void add(const CardMessageResponse &r) override { insertOne<CardMessage>(_rows, r, _skipped); }
    void add(const BoardResponse &board) override { insertBoard(_rows, board, _skipped); }
    void add(const UserResponse &u) override {
        const bool own = !_ownSeen && !_userUid.isEmpty() && u.uid == process_all::currentUserRecordUid();
        User user;
        try {
            user = User::fromResponse(own ? u.copyWith({.uid = _userUid}) : u);
        } catch (const FormatError &e) {
            _skipped[QStringLiteral("Users")].push_back(SyncDatabaseHelper::skippedRecordOf(u, e));
            return;
        }
        _ownSeen = _ownSeen || own;
        user.isCurrentUser = false;
        user.needSendObject = false;
        user.isTempEntity = false;
        insert(_rows, user);
    }

private:
    void noteTask(const QString &uid) {
        if (uid.isEmpty() || _seenTasks.contains(uid)) return;
        _seenTasks.insert(uid);
        _taskUids << uid;
    }

    DirectInserts _rows;
    QString _userUid;
    bool _ownSeen = false;
    SkippedByTable _skipped;
    QSet<QString> _seenTasks;
    QStringList _taskUids;
};

// Sends a log line for each request, answer and failure of the download's client.
class DownloadLogInterceptor final : public HttpInterceptor {
public:
    explicit DownloadLogInterceptor(std::function<void(QString)> log) : _log(std::move(log)) {}
    void onRequest(HttpRequest &request) override {
        _log(QStringLiteral("*** Request *** %1 %2").arg(request.method, request.url));
    }
    void onResponse(HttpResponse &response) override {
        _log(QStringLiteral("*** Response *** status %1, %2 bytes").arg(response.statusCode).arg(response.body.size()));
    }
    QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError &error) override {
        _log(QStringLiteral("*** DioError *** ") + error.message());
        co_return std::nullopt;
    }

private:
    std::function<void(QString)> _log;
};

struct WorkerReply {
    qint64 written = 0;
    QStringList taskUids;
    std::optional<QString> error;
};

// The largest first download, inflated: about 900 000 tasks.
constexpr qint64 kInflatedAnswerLimit = qint64(2) << 30;

// Runs on the worker thread: inflate, decode and write through a connection of its own, a slice
// at a time, so the answer is held only as it came (compressed).

WorkerReply decodeAndWrite(QByteArray body, const QString &file, const TaskSyncSession &session,
                           const QString &userLogin, const QString &userUid) {
    WorkerReply reply;
    try {
        // The compressed bytes are inflated a slice at a time; each slice's text is decoded and
        // written before the next is inflated.
        static constexpr qsizetype kSlice = qsizetype(64) << 10;
        AnswerPieces pieces = [&body](const std::function<void(const char *, std::size_t)> &take) {
            if (!looksGzipped(body)) {
                for (qsizetype at = 0; at < body.size(); at += kSlice)
                    take(body.constData() + at, std::size_t(std::min(kSlice, body.size() - at)));
                return;
            }
            // Inflated a slice at a time, the answer is never held whole: its limit is the size of
            // an account (300 000 tasks inflate to about 670 MB), not what memory holds.
            InflateLimits limits;
            limits.maxBytes = kInflatedAnswerLimit;
            GzipInflater inflater(limits);
            for (qsizetype at = 0; at < body.size() && !inflater.finished(); at += kSlice) {
                if (!inflater.feed(body.constData() + at, std::min(kSlice, body.size() - at)))
                    throw FormatError(QStringLiteral("The ProcessAll answer is not valid gzip"));
                const QByteArray text = inflater.take();
                take(text.constData(), std::size_t(text.size()));
            }
            if (!inflater.finished()) throw FormatError(QStringLiteral("The ProcessAll answer is not valid gzip"));
        };
        auto connection = SqfliteService::openConfigured(file);
        connection->setBusyTimeout(5000);
        reply.written = applyInitialSyncPieces(*connection, pieces, session, userLogin, userUid, &reply.taskUids);
    } catch (...) {
        reply.error = errorText(std::current_exception());
    }
    return reply;
}

} // namespace

Json buildFirstDownloadRequest(const FirstDownloadStart &s) {
    Json r = Json::object();
    r["name"] = s.login.toStdString();
    r["password"] = orNull(s.password);
    r["str_uid_session"] = orNull(s.sessionUid);
    r["system_name"] = "iphoneos";
    r["user_token"] = orNull(s.userToken);
    const Json empty = Json::array();
    for (const char *key : {"ver_prjs", "ver_boards", "ver_cards", "ver_users_groups", "ver_emps_fotos",
                            "ver_user_foto", "rem_files", "rem_card_msgs", "ver_card_msgs"})
        r[key] = empty;
    r["ver_emps"] = Json::array({Json{{"uid", "current_user"}, {"usn", 0}}});
    for (const char *key :
         {"rem_card_files", "ver_tasks", "rem_cards", "rem_boards", "rem_task_msgs", "rem_tags", "ver_card_files",
          "ver_task_msgs", "ver_task_files", "ver_markers", "rem_tasks", "ver_tags", "ver_notifications",
          "ver_boards_fotos", "rem_task_files", "rem_prjs", "ver_files", "rem_users_groups", "rem_markers"})
        r[key] = empty;
    r["clear_session_changes"] = Json{{"str_order", "1000000000"}};
    return r;
}

void saveAllData(sqlite::Batch &batch, const ResponseProcessAll &a) {
    SkippedByTable skipped;
    saveAllDataTo(batch, a, skipped);
}

qint64 applyInitialSync(sqlite::Connection &connection, const ResponseProcessAll &answer,
                        const TaskSyncSession &session, const QString &userLogin) {
    qint64 written = 0;
    // The rows and the visibility pass share one transaction: a failure of either leaves the
    // database as it was, so a broken download never looks like a finished one.
    sqlite::Transaction tx(connection, sqlite::TransactionMode::Immediate);
    if (!session.isCurrentSync(connection)) {
        logger().debug(QStringLiteral("[TASK_SYNC] skipped closed session"));
        return 0;
    }
    // One savepoint inside the transaction, as a batch has: the rows go in as they are made.
    // Each plain insert changes exactly one row, so the rows changed are the rows written.
    written = connection.savepoint(QStringLiteral("vel_batch"), [&] {
        DirectInserts inserts{connection};
        SkippedByTable skipped;
        saveAllDataTo(inserts, answer, skipped);
        noteAllSkipped(connection, answer.skipped, skipped);
        return inserts.written;
    });
    if (!userLogin.isEmpty()) updateTaskVisibilitySync(connection, userLogin, session, true);
    tx.commit();
    return written;
}

qint64 applyInitialSyncStreamed(sqlite::Connection &connection, QByteArray &body, const TaskSyncSession &session,
                                const QString &userLogin, const QString &userUid, QStringList *taskUids) {
    const QByteArray text = std::exchange(body, QByteArray());
    return applyInitialSyncPieces(
            connection,
            [&text](const std::function<void(const char *, std::size_t)> &take) {
                take(text.constData(), std::size_t(text.size()));
            },
            session, userLogin, userUid, taskUids);
}

qint64 applyInitialSyncPieces(sqlite::Connection &connection, const AnswerPieces &pieces,
                              const TaskSyncSession &session, const QString &userLogin, const QString &userUid,
                              QStringList *taskUids) {
    // As applyInitialSync, with the answer decoded while it is written: a failure of the decoding,
    // of a row or of the visibility pass takes back the whole transaction.
    sqlite::Transaction tx(connection, sqlite::TransactionMode::Immediate);
    if (!session.isCurrentSync(connection)) {
        logger().debug(QStringLiteral("[TASK_SYNC] skipped closed session"));
        return 0;
    }
    QStringList stored;
    const qint64 written = connection.savepoint(QStringLiteral("vel_batch"), [&] {
        StreamedInserts inserts(connection, userUid);
        ProcessAllStreamDecoder stream(inserts);
        pieces([&stream](const char *data, std::size_t size) { stream.feed(data, size); });
        const ResponseProcessAll rest = stream.finish();
        noteAllSkipped(connection, rest.skipped, inserts.skipped());
        stored = inserts.takeTaskUids();
        return inserts.written();
    });
    // A failure of the pass takes back the whole transaction: the pass needs no savepoint of its own.
    if (!userLogin.isEmpty()) updateTaskVisibilitySync(connection, userLogin, session, true, true);
    tx.commit();
    if (taskUids) *taskUids = std::move(stored);
    return written;
}

struct FirstDownload::Waiter {
    std::coroutine_handle<> handle;
};

namespace {
struct MessageAwaiter {
    std::coroutine_handle<> *slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { *slot = h; }
    void await_resume() const noexcept {}
};
} // namespace

std::shared_ptr<FirstDownload> FirstDownload::start(FirstDownloadStart start) {
    std::shared_ptr<FirstDownload> d(new FirstDownload());
    d->_waiter = std::make_shared<Waiter>();
    d->_cancel = CancelToken::create();
    d->_task.emplace(d->run(std::move(start)));
    return d;
}

FirstDownload::~FirstDownload() {
    if (_cancel) _cancel->cancel(QStringLiteral("first download stopped"));
}

void FirstDownload::stop() {
    _stopped = true;
    _messages.clear();
    if (_cancel) _cancel->cancel(QStringLiteral("first download stopped"));
    // The caller waiting for a message learns of the stop instead of waiting for ever.
    if (auto h = std::exchange(_waiter->handle, {})) QTimer::singleShot(0, [h] { h.resume(); });
}

void FirstDownload::push(FirstDownloadMessage message) {
    if (_stopped) return;
    _messages.push_back(std::move(message));
    if (auto h = std::exchange(_waiter->handle, {})) h.resume();
}

QCoro::Task<std::optional<FirstDownloadMessage>> FirstDownload::next() {
    while (_messages.empty()) {
        if (_stopped) co_return std::nullopt;
        MessageAwaiter awaiter{&_waiter->handle};
        co_await awaiter;
    }
    FirstDownloadMessage m = std::move(_messages.front());
    _messages.pop_front();
    co_return m;
}

QCoro::Task<> FirstDownload::run(FirstDownloadStart start) {
    // The object lives while its run does, even when the caller drops it.
    std::weak_ptr<FirstDownload> weak = weak_from_this();
    auto self = shared_from_this();
    auto log = [weak](QString text) {
        if (auto d = weak.lock()) d->push(LogMessage{std::move(text)});
    };
    try {
        if (!start.password && !start.userToken) throw GeneralError(QStringLiteral("Password and userToken are null"));
        const QByteArray body = action::gzipJson(buildFirstDownloadRequest(start));
        DioClient::Config config;
        config.interceptor = std::make_shared<DownloadLogInterceptor>(log);
        DioClient client(std::move(config));
        PostOptions post;
        post.options.cancelToken = _cancel;
        post.options.responseType = ResponseType::Bytes;
        // The first download is a ProcessAll answer like any other: its kind's limit, not the
        // client's, ends one that grows past it.
        post.options.maxAnswerBytes = AnswerLimit::kProcessAll;
        post.options.extras.insert(QString::fromLatin1(kExtraKeepCompressed), true);
        post.options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
        auto sent = client.post(QStringLiteral("ProcessAll"), body, std::move(post));
        HttpResponse response = co_await std::move(sent);
        if (_stopped) co_return;
        if (response.statusCode != 200)
            throw GeneralError(QStringLiteral("ProcessAll was answered with status %1").arg(response.statusCode));

        auto promise = std::make_shared<QPromise<WorkerReply>>();
        QFuture<WorkerReply> future = promise->future();
        promise->start();
        const QString file = start.databaseFolder + QLatin1Char('/') + SqfliteService::databaseFileName();
        QThread *thread = QThread::create([promise, bytes = std::move(response.body), file, session = start.taskSession,
                                           userLogin = start.userLogin, userUid = start.userUid]() mutable {
            WorkerReply reply = decodeAndWrite(std::move(bytes), file, session, userLogin, userUid);
            // The rows, records and pages the download went through are freed by now, but stay in
            // this thread's heap: they go back to the system before the home's first reads map the
            // new file, so the two never add up.
#ifdef __GLIBC__
            malloc_trim(0);
#endif
            promise->addResult(std::move(reply));
            promise->finish();
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        WorkerReply reply = co_await future;
        if (reply.error) throw GeneralError(*reply.error);
        push(ResponseFromCommit{reply.written, std::move(reply.taskUids)});
        push(ResponseFromIsolate{});
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        push(ExceptionFromIsolate{errorText(std::current_exception()), QString()});
    }
}

} // namespace vel
