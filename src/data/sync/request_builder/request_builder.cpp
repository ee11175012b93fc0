#include "data/sync/request_builder/request_builder.h"

#include "core/async/abandoned.h"
#include "core/async/release.h"
#include "core/async/slices.h"
#include "core/async/worker_thread.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/schema.h"
#include "data/repository/database/sqflite_service.h"
#include "sqlite/sqlite_error.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <thread>

namespace vel {

namespace {

void startStep(const std::shared_ptr<SyncTimingLogger> &timing, const QString &name, const QString &label,
               const QString &group, const std::optional<QString> &table = std::nullopt,
               const std::optional<QString> &sqlTemplate = std::nullopt) {
    if (!timing) return;
    TimingStepOptions o;
    o.label = label;
    o.group = group;
    o.table = table;
    o.sqlTemplate = sqlTemplate;
    timing->startStep(name, o);
}

void completeStep(const std::shared_ptr<SyncTimingLogger> &timing, const QString &name,
                  std::optional<int> count = std::nullopt, std::optional<int> inputCount = std::nullopt) {
    if (timing) timing->completeStep(std::optional<QString>(name), count, inputCount);
}

QString typeName(const DbValue *v) {
    if (!v || v->isNull()) return QStringLiteral("Null");
    if (v->isInt()) return QStringLiteral("int");
    if (v->isReal()) return QStringLiteral("double");
    if (v->isText()) return QStringLiteral("String");
    return QStringLiteral("Uint8List");
}

const QString kRead = QStringLiteral("Ожидание чтения SQLite");

// Pages of the log past which a commit of the flag reset copies the log into the file itself
// (the copy beside it fell behind): about 32 MB.
constexpr int kFoldLimit = 8000;
// A table with at least this many rows to send has its flags reset while its rows are converted.
constexpr std::size_t kResetBesideRows = 4096;

// The versions of one table the ProcessAll names. Records of the server that could not be read
// count as held at the version they came with, so the server does not send them again until
// they change.
QString versionsSql(const QString &table) {
    return QStringLiteral("SELECT uid, usn FROM ") + table +
            QStringLiteral(" UNION ALL SELECT s.uid, s.usn FROM Skipped_records s WHERE s.tableName = ? AND NOT "
                           "EXISTS (SELECT 1 FROM ") +
            table + QStringLiteral(" t WHERE t.uid = s.uid)");
}
QString versionsTemplate(const QString &table) { return QStringLiteral("SELECT uid, usn FROM ") + table; }

// One row of versionsSql, added to `out` or, with a uid that is no text or a usn that is no
// integer, to the rows left out.
void convertVersion(const DbValue *uid, const DbValue *usn, QList<ProcessAllRequestObject> &out,
                    std::vector<RequestBuilder::SkippedVersion> &skipped) {
    const bool uidOk = uid && uid->isText();
    const bool usnOk = !usn || usn->isNull() || usn->isInt();
    if (!uidOk || !usnOk) {
        skipped.push_back({uidOk, typeName(uidOk ? usn : uid), uidOk ? uid->textOr() : QString()});
        return;
    }
    out.push_back(ProcessAllRequestObject{.uid = uid->textOr(), .usn = usn ? usn->intOr(0) : 0});
}

// The tables of a full ProcessAll's versions, in the order its build reads them.
const char *const kVersionTables[] = {"Projects",      "Boards",     "Cards",       "Users_groups",
                                      "Card_messages", "Users",      "Tasks",       "Card_files",
                                      "Task_messages", "Task_files", "Markers",     "Tags",
                                      "Notifications", "Files",      "Board_photo", "User_photos"};
const QString kUserPhotosSql = QStringLiteral("SELECT * FROM User_photos");
const QString kUsersSql = QStringLiteral("SELECT * FROM Users");

// The statements of a PutAll build.
QString changedRowsSql(const QString &table) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE usn = ?");
}
QString requestedRowsSql(const QString &table, qsizetype n) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uid IN (") + sql::placeholders(n) +
            QLatin1Char(')');
}
QString removalsSql(const QString &table) { return QStringLiteral("SELECT uid FROM ") + table; }
const QString kStagesSql = QStringLiteral("SELECT * FROM Stages WHERE boardUid = ? ORDER BY orderNew ASC");

// The rows of a statement, each packed as soon as it is read: the whole rows are never held all
// at once.
PackedRows packedQuery(sqlite::Connection &db, const QString &sql, const sqlite::DbParams &arguments,
                       const std::function<void(const DbRow &)> &also = {}) {
    PackedRows rows;
    std::shared_ptr<const DbColumnIndex> names;
    if (also) {
        db.forEachRow(sql, arguments, [&](const DbRow &row) {
            also(row);
            rows.emplace_back(row, names);
        });
        return rows;
    }
    // Packed straight from the statement's columns: tens of thousands of whole task rows after a
    // sort are never made rows of their own first.
    std::lock_guard hold(db.gate());
    sqlite::Statement st = db.prepare(sql);
    st.bindAll(arguments);
    QByteArray scratch;
    while (st.step()) {
        if (!names) {
            const DbRow first = st.row();
            rows.emplace_back(first, names);
            if (first.size() != st.columnCount()) {
                // Repeated column names: each row keeps the last value under each, as a DbRow does.
                while (st.step()) rows.emplace_back(st.row(), names);
                break;
            }
            continue;
        }
        rows.emplace_back(
                names, [&st](int i) { return st.column(i); }, scratch);
    }
    return rows;
}

// The key of one read in a snapshot: its statement and its arguments.
QString snapshotKey(const QString &sql, const sqlite::DbParams &arguments) {
    QString key = sql;
    for (const auto &a : arguments) {
        key += QChar(0x1f);
        if (a.isInt()) key += QLatin1Char('i') + QString::number(a.intOr());
        else if (a.isText()) key += QLatin1Char('t') + a.textOr();
        else if (a.isNull()) key += QLatin1Char('n');
        else key += QLatin1Char('x') + a.toText().value_or(QString());
    }
    return key;
}

// Outer steps of a build, numbered in order.
struct Outer {
    QString prefix;
    QString labelPrefix;
    int number = 0;
    QString open(const std::shared_ptr<SyncTimingLogger> &timing, const QString &word) {
        const QString name = prefix + QString::number(++number);
        startStep(timing, name, labelPrefix + word, QStringLiteral("prepare"));
        return name;
    }
};

// A read the request cannot do without failed: it is recorded in the run's report (with its table,
// when it reads one), its step is closed, and the failure goes on to the caller.
[[noreturn]] void readFailed(std::exception_ptr error, const QString &step, const QString &table,
                             const std::shared_ptr<SyncLogger> &logger,
                             const std::shared_ptr<SyncTimingLogger> &timing) {
    if (logger && logger->report()) {
        RecordErrorOptions o;
        if (!table.isEmpty()) o.table = table;
        o.work = DiagnosticWork::sqlRead;
        o.consequence = DiagnosticConsequence::requestNotCompleted;
        logger->report()->recordError(error, step, o);
    }
    completeStep(timing, step);
    std::rethrow_exception(error);
}

} // namespace

QCoro::Task<DbRows> RequestBuilder::readRows(QString step, QString table, QString sql, QString sqlTemplate,
                                             sqlite::DbParams arguments, std::shared_ptr<SyncLogger> logger,
                                             std::shared_ptr<SyncTimingLogger> timing) {
    startStep(timing, step, kRead, QStringLiteral("sqlRead"), table, sqlTemplate);
    if (_snapshot) {
        auto found = _snapshot->find(snapshotKey(sql, arguments));
        if (found != _snapshot->end() && !found->second.empty()) {
            const PackedRows packed = std::move(found->second.front());
            found->second.pop_front();
            DbRows rows;
            rows.reserve(packed.size());
            for (const PackedRow &row : packed) rows.push_back(row.unpack());
            completeStep(timing, step, int(rows.size()));
            co_return rows;
        }
    }
    std::exception_ptr error;
    try {
        auto reading = _database.read([sql, arguments](sqlite::Connection &db) { return db.query(sql, arguments); });
        DbRows rows = co_await std::move(reading);
        completeStep(timing, step, int(rows.size()));
        co_return rows;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    readFailed(error, step, table, logger, timing);
}

QCoro::Task<PackedRows> RequestBuilder::readPackedRows(QString step, QString table, QString sql, QString sqlTemplate,
                                                       sqlite::DbParams arguments, std::shared_ptr<SyncLogger> logger,
                                                       std::shared_ptr<SyncTimingLogger> timing) {
    startStep(timing, step, kRead, QStringLiteral("sqlRead"), table, sqlTemplate);
    if (_snapshot) {
        auto found = _snapshot->find(snapshotKey(sql, arguments));
        if (found != _snapshot->end() && !found->second.empty()) {
            PackedRows rows = std::move(found->second.front());
            found->second.pop_front();
            completeStep(timing, step, int(rows.size()));
            co_return rows;
        }
    }
    std::exception_ptr error;
    try {
        auto reading =
                _database.read([sql, arguments](sqlite::Connection &db) { return packedQuery(db, sql, arguments); });
        PackedRows rows = co_await std::move(reading);
        completeStep(timing, step, int(rows.size()));
        co_return rows;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    readFailed(error, step, table, logger, timing);
}

void RequestBuilder::recordSkipped(const std::shared_ptr<SyncLogger> &logger, std::exception_ptr error,
                                   const QString &step, const QString &table, const DbRow &row) {
    if (!logger || !logger->report()) return;
    RecordErrorOptions o;
    o.table = table;
    o.work = DiagnosticWork::convert;
    o.consequence = DiagnosticConsequence::skippedFromRequest;
    if (auto uid = DiagnosticReport::safeUid(row.value(QStringLiteral("uid")).textOr())) o.uid = *uid;
    logger->report()->recordError(error, step, o);
}

QCoro::Task<QList<ProcessAllRequestObject>> RequestBuilder::fetchData(QString table, std::shared_ptr<SyncLogger> logger,
                                                                      std::shared_ptr<SyncTimingLogger> timing,
                                                                      QString userUid) {
    schema::requireTable(table);
    const QString step = QStringLiteral("RequestBuilder._fetchData.convert");
    ConvertedVersions converted;
    const auto kept = _versions ? _versions->find(table) : decltype(_versions->end())();
    if (_versions && kept != _versions->end()) {
        // Read with every other table's by readVersions.
        const QString read = QStringLiteral("RequestBuilder._fetchData.sql");
        startStep(timing, read, kRead, QStringLiteral("sqlRead"), table, versionsTemplate(table));
        completeStep(timing, read, int(kept->second.read));
        startStep(timing, step, QStringLiteral("Преобразование UID/USN"), QStringLiteral("convert"), table);
        converted = std::move(kept->second);
        _versions->erase(kept);
    } else {
        auto reading = readRows(QStringLiteral("RequestBuilder._fetchData.sql"), table, versionsSql(table),
                                versionsTemplate(table), {table}, logger, timing);
        DbRows rows = co_await std::move(reading);
        startStep(timing, step, QStringLiteral("Преобразование UID/USN"), QStringLiteral("convert"), table);
        // A table of 100 000 rows is converted (and its rows freed) on a worker, not in the loop;
        // the rows left out are reported here.
        auto converting = async::onWorkerThread([rows = std::move(rows)]() mutable {
            ConvertedVersions c;
            c.read = qsizetype(rows.size());
            c.out.reserve(qsizetype(rows.size()));
            for (const auto &row : rows)
                convertVersion(row.find(QStringLiteral("uid")), row.find(QStringLiteral("usn")), c.out, c.skipped);
            DbRows().swap(rows);
            return c;
        });
        converted = co_await std::move(converting);
    }
    QList<ProcessAllRequestObject> out = std::move(converted.out);
    if (logger && logger->report()) {
        for (const SkippedVersion &bad : converted.skipped) {
            RecordErrorOptions o;
            o.table = table;
            o.work = DiagnosticWork::convert;
            o.consequence = DiagnosticConsequence::skippedFromRequest;
            o.field = bad.uidOk ? QStringLiteral("usn") : QStringLiteral("uid");
            o.expectedType = bad.uidOk ? QStringLiteral("int") : QStringLiteral("String");
            o.actualType = bad.actualType;
            if (bad.uidOk)
                if (auto safe = DiagnosticReport::safeUid(bad.uid)) o.uid = *safe;
            logger->report()->recordError(
                    std::make_exception_ptr(FormatError(QStringLiteral("%1 has the wrong type").arg(*o.field))), step,
                    o);
        }
    }
    if (table == QLatin1String("Users")) out = process_all::withCurrentUser(out, userUid);
    completeStep(timing, step, int(out.size()), int(converted.read));
    co_return out;
}

QCoro::Task<QList<ProcessAllRequestUserPhotoObject>>
RequestBuilder::fetchUserPhotos(std::shared_ptr<SyncLogger> logger, std::shared_ptr<SyncTimingLogger> timing) {
    auto photosRead = readRows(QStringLiteral("RequestBuilder._fetchUserPhotos.sqlPhotos"),
                               QStringLiteral("User_photos"), kUserPhotosSql, kUserPhotosSql, {}, logger, timing);
    const DbRows photos = co_await std::move(photosRead);
    auto usersRead = readRows(QStringLiteral("RequestBuilder._fetchUserPhotos.sqlUsers"), QStringLiteral("Users"),
                              kUsersSql, kUsersSql, {}, logger, timing);
    const DbRows users = co_await std::move(usersRead);
    const QString step = QStringLiteral("RequestBuilder._fetchUserPhotos.match");
    startStep(timing, step, QStringLiteral("Сопоставление фото с сотрудниками"), QStringLiteral("convert"));
    QHash<QString, const DbRow *> byUid;
    for (const auto &u : users) {
        const QString uid = u.value(QStringLiteral("uid")).textOr();
        if (!byUid.contains(uid)) byUid.insert(uid, &u);
    }
    QList<ProcessAllRequestUserPhotoObject> out;
    for (const auto &photo : photos) {
        const QString uid = photo.value(QStringLiteral("uid")).textOr();
        auto user = byUid.constFind(uid);
        if (user == byUid.constEnd()) continue;
        const DbValue *login = (*user)->find(QStringLiteral("login"));
        const DbValue *usn = photo.find(QStringLiteral("usn"));
        const bool loginBad = login && !login->isNull() && !login->isText();
        const bool usnBad = usn && !usn->isNull() && !usn->isInt();
        if (loginBad || usnBad) {
            auto error = std::make_exception_ptr(FormatError(loginBad ? QStringLiteral("login is not text")
                                                                      : QStringLiteral("usn is not an integer")));
            if (logger && logger->report()) {
                RecordErrorOptions o;
                o.table = loginBad ? QStringLiteral("Users") : QStringLiteral("User_photos");
                o.expectedType = loginBad ? QStringLiteral("String") : QStringLiteral("int_or_null");
                o.actualType = typeName(loginBad ? login : usn);
                o.work = DiagnosticWork::convert;
                o.consequence = DiagnosticConsequence::requestNotCompleted;
                if (auto safe = DiagnosticReport::safeUid(uid)) o.uid = *safe;
                logger->report()->recordError(error, step, o);
            }
            completeStep(timing, step);
            std::rethrow_exception(error);
        }
        if (!login || login->isNull() || !usn || usn->isNull()) continue;
        out.push_back(ProcessAllRequestUserPhotoObject{.login = login->textOr(), .usn = usn->intOr()});
    }
    completeStep(timing, step, int(out.size()), int(photos.size()));
    co_return out;
}

QCoro::Task<QList<PutAllRemovedObject>> RequestBuilder::fetchRemovals(QString table, std::shared_ptr<SyncLogger> logger,
                                                                      std::shared_ptr<SyncTimingLogger> timing) {
    schema::requireTable(table);
    auto reading = readRows(QStringLiteral("RequestBuilder._fetchRemovals.sql"), table, removalsSql(table),
                            removalsSql(table), {}, logger, timing);
    const DbRows rows = co_await std::move(reading);
    const QString step = QStringLiteral("RequestBuilder._fetchRemovals.convert");
    startStep(timing, step, QStringLiteral("Подготовка удалений"), QStringLiteral("convert"), table);
    QList<PutAllRemovedObject> out;
    for (const auto &row : rows) {
        const DbValue *uid = row.find(QStringLiteral("uid"));
        if (!uid || !uid->isText()) {
            if (logger && logger->report()) {
                RecordErrorOptions o;
                o.table = table;
                o.field = QStringLiteral("uid");
                o.expectedType = QStringLiteral("String");
                o.actualType = typeName(uid);
                o.work = DiagnosticWork::convert;
                o.consequence = DiagnosticConsequence::skippedFromRequest;
                logger->report()->recordError(std::make_exception_ptr(FormatError(QStringLiteral("uid is not text"))),
                                              step, o);
            }
            continue;
        }
        out.push_back(PutAllRemovedObject{.uid = uid->textOr()});
    }
    completeStep(timing, step, int(out.size()), int(rows.size()));
    co_return out;
}

QCoro::Task<> RequestBuilder::flagUnsentRowsAgain() {
    // Exactly the rows whose flags the last build took down and that no answer gave a version
    // (usn 0 still), the signed-in user's own row included: a row of another table or one the
    // build did not carry keeps its flag as it is.
    std::map<QString, QStringList> cleared = std::exchange(_cleared, {});
    if (cleared.empty()) co_return;
    for (const auto &[table, uids] : cleared) schema::requireTable(table);
    // One job for every table; tried twice, since a passing failure of this write would leave
    // the unsent rows open to the next answers (the statements may safely run again). After a
    // sort the uids are tens of thousands: they are freed on the database thread, with the job,
    // not where the queue lets go of it.
    auto job = _database.queue().addOffLoop([cleared = std::move(cleared)](sqlite::Connection &c) mutable {
        const auto held = std::move(cleared);
        const auto mark = [&] {
            c.transaction([&] {
                for (const auto &[table, uids] : held)
                    for (const auto &chunk : sql::chunks(uids))
                        c.execute(QStringLiteral("UPDATE ") + table +
                                          QStringLiteral(" SET needSendObject = 1 WHERE usn = 0 AND uid IN (") +
                                          sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                  sql::toParams(chunk));
            });
        };
        try {
            mark();
        } catch (const sqlite::SqliteError &) {
            mark();
        }
    });
    co_await std::move(job);
}

// The chunks of a flag reset: chunk i may be taken once ready[i] has finished (all of them at once
// when the uids were known before the reset began; one after another as a long table's rows are
// converted when the reset runs beside the conversion). `between` runs on the loop before each chunk
// is taken and once after the last.
struct RequestBuilder::ResetSource {
    struct Chunk {
        int size = 0;
        std::vector<std::pair<QString, PackedRow>> rows;
    };
    std::vector<Chunk> chunks;
    std::vector<QFuture<void>> ready;
    std::function<void()> between;
};

QCoro::Task<> RequestBuilder::updateNeedSendObject(QString table, QStringList uids, QHash<QString, PackedRow> read,
                                                   std::optional<QString> currentUserUid,
                                                   std::shared_ptr<SyncLogger> logger,
                                                   std::shared_ptr<SyncTimingLogger> timing, QString step) {
    if (uids.isEmpty()) co_return;
    schema::requireTable(table);
    // A flag comes down only on a row still as the build read it, so every chunk carries the rows
    // read for its uids. The uids of a sort's sync are tens of thousands: they are made unique,
    // cut into chunks and paired with their rows on a worker (the rows are moved, not copied:
    // the build is their last user), and what is left of the read rows is freed there.
    using Chunk = ResetSource::Chunk;
    const bool users = table == QLatin1String("Users");
    auto preparing =
            async::onWorkerThread([uids = std::move(uids), read = std::move(read), currentUserUid, users]() mutable {
                if (currentUserUid && users && uids.contains(process_all::currentUserRecordUid()))
                    uids << *currentUserUid;
                uids.removeDuplicates();
                auto source = std::make_shared<ResetSource>();
                for (const auto &chunk : sql::chunks(uids)) {
                    Chunk c;
                    c.size = int(chunk.size());
                    c.rows.reserve(size_t(chunk.size()));
                    for (const auto &uid : chunk) {
                        auto it = read.find(uid);
                        if (it != read.end()) c.rows.emplace_back(uid, std::move(*it));
                    }
                    source->chunks.push_back(std::move(c));
                    source->ready.push_back(QtFuture::makeReadyFuture());
                }
                return source;
            });
    std::shared_ptr<ResetSource> source = co_await std::move(preparing);
    auto reset =
            resetChunks(std::move(table), std::move(source), std::move(logger), std::move(timing), std::move(step));
    co_await std::move(reset);
}

QCoro::Task<> RequestBuilder::resetChunks(QString table, std::shared_ptr<ResetSource> source,
                                          std::shared_ptr<SyncLogger> logger, std::shared_ptr<SyncTimingLogger> timing,
                                          QString step) {
    // The chunks were made on a worker: the last of their memory freed here would hand the
    // worker's whole heap back to the system on the loop. They are let go on a pool thread.
    struct ReleaseOffLoop {
        std::shared_ptr<ResetSource> &source;
        ~ReleaseOffLoop() { async::releaseOnWorker(std::move(source)); }
    } releaseChunks{source};
    using Chunk = ResetSource::Chunk;
    // The flags of a long table come down in many commits: their log is copied into the file
    // beside them (the first job takes the folding over), and the folding is handed back when the
    // last has ended or one has failed; the copy of what they left runs on while the request goes.
    std::shared_ptr<sqlite::LogFolder> foldBeside = source->chunks.size() > 1 ? _database.logFolder() : nullptr;
    struct HandBackFolds {
        std::shared_ptr<sqlite::LogFolder> folder;
        ~HandBackFolds() {
            if (folder) folder->handBack();
        }
    } handBackFolds{foldBeside};
    for (std::size_t i = 0; i < source->chunks.size(); ++i) {
        if (source->between) source->between();
        if (!source->ready[i].isFinished()) {
            QFuture<void> ready = source->ready[i];
            co_await ready;
        }
        Chunk &chunk = source->chunks[i];
        if (chunk.size == 0) continue; // every row of it failed to convert: their flags stay
        const QString sqlTemplate =
                QStringLiteral("UPDATE ") + table + QStringLiteral(" SET needSendObject = ? WHERE uid IN (?)");
        startStep(timing, step, QStringLiteral("Ожидание записи флага отправки SQLite"), QStringLiteral("sqlWrite"),
                  table, sqlTemplate);
        try {
            // Every other job of the queue waits while this one runs, so an edit that reached the
            // row since (a job that waited in the queue) keeps its flag, and the answer to the
            // older values never overwrites it. The rows are freed on the database thread, with
            // the job, not where the queue lets go of it.
            using FileState = SqfliteService::FileState;
            auto job = _database.queue().addOffLoop([table, rows = std::move(chunk.rows),
                                                     unwritten = _unwrittenSinceSnapshot,
                                                     folder = foldBeside](sqlite::Connection &c) mutable {
                const auto held = std::move(rows);
                if (folder) folder->takeOver(c, kFoldLimit);
                // Nothing written since the snapshot: every row is as it was read, and the flags of
                // the chunk come down in one statement, without reading the rows back. (Each read
                // row must name its own uid, as the rows found by uid would.)
                const bool asRead = unwritten && !c.inTransaction() && FileState::of(c) == *unwritten &&
                        std::all_of(held.begin(), held.end(), [](const auto &entry) {
                                        return entry.second.value("uid").textOr() == entry.first;
                                    });
                if (asRead) {
                    QStringList uids, cleared;
                    uids.reserve(qsizetype(held.size()));
                    for (const auto &[uid, row] : held) {
                        uids << uid;
                        if (row.value("needSendObject").intOr(0) != 0) cleared << uid;
                    }
                    c.transaction([&] {
                        c.execute(QStringLiteral("UPDATE ") + table +
                                          QStringLiteral(" SET needSendObject = 0 WHERE uid IN (") +
                                          sql::placeholders(uids.size()) + QLatin1Char(')'),
                                  sql::toParams(uids));
                    });
                    return std::make_pair(cleared, std::optional<FileState>(FileState::of(c)));
                }
                const QStringList down = c.transaction([&] {
                    // The flag comes down only where the row is still as it was read.
                    // The rows as they are now are read back in one statement: one that
                    // is unchanged loses its flag with the others in one update; only a
                    // row that changed meanwhile (or is not found as it was) is tried on
                    // its own, under every column it was read with.
                    QStringList uids;
                    uids.reserve(qsizetype(held.size()));
                    for (const auto &entry : held) uids << entry.first;
                    const DbRows now =
                            c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uid IN (") +
                                            sql::placeholders(uids.size()) + QLatin1Char(')'),
                                    sql::toParams(uids));
                    QHash<QString, const DbRow *> current;
                    current.reserve(qsizetype(now.size()));
                    for (const DbRow &r : now) current.insert(r.value(QStringLiteral("uid")).textOr(), &r);
                    const auto unchanged = [&](const QString &uid, const DbRow &row) {
                        const DbRow *stored = current.value(uid);
                        if (!stored) return false;
                        for (const auto &[column, value] : row) {
                            if (column == QLatin1String("uid") || !schema::isKnownColumn(table, column)) continue;
                            const DbValue *there = stored->find(column);
                            if (!there || !(*there == value)) return false;
                        }
                        return true;
                    };
                    QStringList cleared, same;
                    for (const auto &[uid, packed] : held) {
                        const DbRow row = packed.unpack();
                        const bool wasMarked = row.value(QStringLiteral("needSendObject")).intOr(0) != 0;
                        if (unchanged(uid, row)) {
                            same << uid;
                            if (wasMarked) cleared << uid;
                            continue;
                        }
                        QString sql = QStringLiteral("UPDATE ") + table +
                                QStringLiteral(" SET needSendObject = ? WHERE uid = ?");
                        sqlite::DbParams params{DbValue(0), DbValue(uid)};
                        for (const auto &[column, value] : row) {
                            if (column == QLatin1String("uid") || !schema::isKnownColumn(table, column)) continue;
                            sql += QStringLiteral(" AND ") + column + QStringLiteral(" IS ?");
                            params.push_back(value);
                        }
                        if (c.execute(sql, params) > 0 && wasMarked) cleared << uid;
                    }
                    if (!same.isEmpty())
                        c.execute(QStringLiteral("UPDATE ") + table +
                                          QStringLiteral(" SET needSendObject = 0 WHERE uid IN (") +
                                          sql::placeholders(same.size()) + QLatin1Char(')'),
                                  sql::toParams(same));
                    return cleared;
                });
                return std::make_pair(down, std::optional<FileState>());
            });
            auto [cleared, state] = co_await std::move(job);
            _unwrittenSinceSnapshot = state;
            _cleared[table] << cleared;
        } catch (...) {
            auto error = std::current_exception();
            if (logger && logger->report()) {
                RecordErrorOptions o;
                o.table = table;
                o.work = DiagnosticWork::sqlWrite;
                o.consequence = DiagnosticConsequence::requestNotCompleted;
                logger->report()->recordError(error, step, o);
            }
            completeStep(timing, step);
            throw;
        }
        completeStep(timing, step, chunk.size);
    }
    if (source->between) source->between();
}

namespace {

// Rows of one table converted for the request, with their uids in the same order and the first
// row read of each uid (for the flag reset, kept packed), and the rows that could not be converted.
template <class R>
struct ConvertedRows {
    QList<R> out;
    QStringList uids;
    QHash<QString, PackedRow> read;
    std::vector<std::pair<std::exception_ptr, DbRow>> skipped;
    int made = 0;
};

// Converts rows [from, to) into their places; a row that fails leaves its place as it was and its
// failure beside it.
template <class R>
void convertInto(const std::function<R(const DbRow &)> &convert, const PackedRows &rows, R *places,
                 std::vector<std::exception_ptr> &failures, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        try {
            places[i] = convert(rows[i].unpack());
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
}

// Converts `rows` into `into` on a worker thread: a sort renumbers tens of thousands of tasks,
// whose conversion, the gathering of their uids (a walk over every record made) and the freeing of
// their rows would hold the loop. The rows are freed there.
template <class R>
QCoro::Task<ConvertedRows<R>> convertOnWorker(std::function<R(const DbRow &)> convert, PackedRows rows,
                                              ConvertedRows<R> into) {
    into.made = 0;
    into.skipped.clear();
    if (rows.empty()) co_return into;
    auto converting = async::onWorkerThread([convert = std::move(convert), rows = std::move(rows),
                                             c = std::move(into)]() mutable {
        // Each row is converted on its own: a long table (a sort's tasks) is converted in
        // slices side by side, each record made in its own place at the end of the list, so that
        // the records are held once; a row that fails gives up its place, in row order.
        const qsizetype base = c.out.size();
        c.out.resize(base + qsizetype(rows.size()));
        R *places = c.out.data() + base;
        std::vector<std::exception_ptr> failures(rows.size());
        const auto convertSlice = [&](std::size_t from, std::size_t to) {
            convertInto(convert, rows, places, failures, from, to);
        };
        constexpr std::size_t kRowsPerSlice = 4096;
        const std::size_t slices =
                std::clamp<std::size_t>(rows.size() / kRowsPerSlice, 1,
                                        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 12));
        async::inSlices(rows.size(), slices,
                        [&](std::size_t, std::size_t from, std::size_t to) { convertSlice(from, to); });
        c.uids.reserve(c.uids.size() + qsizetype(rows.size()));
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (failures[i]) {
                c.skipped.emplace_back(failures[i], rows[i].unpack());
                continue;
            }
            if (kept != i) places[kept] = std::move(places[i]);
            const QString &uid = places[kept].uid;
            c.uids << uid;
            if (!c.read.contains(uid)) c.read.insert(uid, std::move(rows[i]));
            ++c.made;
            ++kept;
        }
        c.out.resize(base + qsizetype(kept));
        PackedRows().swap(rows);
        return std::move(c);
    });
    co_return co_await std::move(converting);
}

} // namespace

template <class R>
QCoro::Task<QList<R>> RequestBuilder::convertBesideReset(std::function<R(const DbRow &)> convert, PackedRows rows,
                                                         std::shared_ptr<SyncLogger> logger, QString table,
                                                         std::shared_ptr<SyncTimingLogger> timing, QString step,
                                                         int count) {
    // A long table's rows (a sort's tasks) are converted a round of chunks at a time, the chunks
    // of a round side by side, and each chunk (the uids of its rows that converted, with those
    // rows) goes to the flag reset as soon as its round is done: the first flags come down while
    // the rest is still being converted. A row that fails to convert keeps its flag.
    struct Beside {
        std::shared_ptr<ResetSource> source = std::make_shared<ResetSource>();
        std::vector<QPromise<void>> promises;
        ConvertedRows<R> converted;
        std::exception_ptr error;
        QPromise<void> ended;
    };
    auto beside = std::make_shared<Beside>();
    const std::size_t n = rows.size();
    const std::size_t per = std::size_t(sql::kChunkSize);
    const std::size_t chunkCount = (n + per - 1) / per;
    beside->source->chunks.resize(chunkCount);
    beside->promises.resize(chunkCount);
    for (auto &promise : beside->promises) {
        promise.start();
        beside->source->ready.push_back(promise.future());
    }
    QFuture<void> ended = beside->ended.future();
    beside->ended.start();
    // (The pool takes a copyable function: the state is shared with it.)
    async::workerPool().start([beside, convert, held = std::make_shared<PackedRows>(std::move(rows)), n, per,
                               chunkCount] {
        PackedRows &rows = *held;
        ConvertedRows<R> &c = beside->converted;
        std::size_t published = 0;
        try {
            c.out.resize(qsizetype(n));
            R *places = c.out.data();
            std::vector<std::exception_ptr> failures(n);
            const auto convertSlice = [&](std::size_t from, std::size_t to) {
                convertInto(convert, rows, places, failures, from, to);
            };
            const std::size_t width =
                    std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 12) * per;
            for (std::size_t from = 0; from < n; from += width) {
                const std::size_t to = std::min(n, from + width);
                async::inSlices(to - from, (to - from + per - 1) / per,
                                [&](std::size_t, std::size_t a, std::size_t b) { convertSlice(from + a, from + b); });
                for (; published * per < to; ++published) {
                    ResetSource::Chunk &chunk = beside->source->chunks[published];
                    const std::size_t end = std::min(n, (published + 1) * per);
                    for (std::size_t i = published * per; i < end; ++i)
                        if (!failures[i]) chunk.rows.emplace_back(places[i].uid, rows[i]);
                    chunk.size = int(chunk.rows.size());
                    beside->promises[published].finish();
                }
            }
            c.uids.reserve(qsizetype(n));
            std::size_t kept = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (failures[i]) {
                    c.skipped.emplace_back(failures[i], rows[i].unpack());
                    continue;
                }
                if (kept != i) places[kept] = std::move(places[i]);
                c.uids << places[kept].uid;
                ++c.made;
                ++kept;
            }
            c.out.resize(qsizetype(kept));
        } catch (...) {
            beside->error = std::current_exception();
        }
        // Whatever happened, the reset waits for no chunk that will never come.
        for (; published < chunkCount; ++published) {
            beside->source->chunks[published] = {};
            beside->promises[published].finish();
        }
        PackedRows().swap(rows);
        beside->ended.finish();
    });
    // The conversion's end is taken in between two chunks of the reset: its failures are recorded,
    // its step completed, and the tasks handed to whoever waits for them.
    ConvertedRows<R> converted;
    bool taken = false;
    const auto take = [&] {
        if (taken || !ended.isFinished() || beside->error) return;
        taken = true;
        converted = std::move(beside->converted);
        for (const auto &[error, row] : converted.skipped) recordSkipped(logger, error, step, table, row);
        completeStep(timing, step, converted.made, count);
        if constexpr (std::is_same_v<R, TaskResponse>)
            if (auto told = std::exchange(_tasksConverted, {})) told(converted.out);
    };
    beside->source->between = take;
    auto reset = resetChunks(table, beside->source, logger, timing,
                             QStringLiteral("RequestBuilder._updateNeedSendObject.sqlReset"));
    co_await std::move(reset);
    if (!ended.isFinished()) co_await ended;
    if (beside->error) std::rethrow_exception(beside->error);
    take();
    co_return std::move(converted.out);
}

template <class R>
QCoro::Task<QList<R>> RequestBuilder::fetchObjectsToSend(std::function<R(const DbRow &)> convert,
                                                         std::shared_ptr<SyncLogger> logger, QString table,
                                                         std::shared_ptr<SyncTimingLogger> timing,
                                                         QStringList requested, std::optional<QString> currentUserUid) {
    schema::requireTable(table);
    ConvertedRows<R> converted;
    const auto report = [&](int rows, const QString &step) {
        for (const auto &[error, row] : converted.skipped) recordSkipped(logger, error, step, table, row);
        completeStep(timing, step, converted.made, rows);
    };
    {
        auto changedRead = readPackedRows(QStringLiteral("RequestBuilder.fetchObjectsToSend.sqlNew"), table,
                                          changedRowsSql(table), changedRowsSql(table), {DbValue(0)}, logger, timing);
        PackedRows changed = co_await std::move(changedRead);
        const QString step = QStringLiteral("RequestBuilder.fetchObjectsToSend.convertNew");
        startStep(timing, step, QStringLiteral("Преобразование новых записей"), QStringLiteral("convert"), table);
        const int count = int(changed.size());
        if (requested.isEmpty() && !currentUserUid && changed.size() >= kResetBesideRows) {
            auto both = convertBesideReset<R>(convert, std::move(changed), logger, table, timing, step, count);
            co_return co_await std::move(both);
        }
        auto converting = convertOnWorker<R>(convert, std::move(changed), std::move(converted));
        converted = co_await std::move(converting);
        report(count, step);
    }
    for (const auto &chunk : sql::chunks(requested)) {
        auto reading = readPackedRows(QStringLiteral("RequestBuilder.fetchObjectsToSend.sqlRequested"), table,
                                      requestedRowsSql(table, chunk.size()),
                                      QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uid IN (?)"),
                                      sql::toParams(chunk), logger, timing);
        PackedRows rows = co_await std::move(reading);
        const QString step = QStringLiteral("RequestBuilder.fetchObjectsToSend.convertRequested");
        startStep(timing, step, QStringLiteral("Преобразование запрошенных записей"), QStringLiteral("convert"), table);
        const int count = int(rows.size());
        auto converting = convertOnWorker<R>(convert, std::move(rows), std::move(converted));
        converted = co_await std::move(converting);
        report(count, step);
    }
    if constexpr (std::is_same_v<R, TaskResponse>)
        if (auto told = std::exchange(_tasksConverted, {})) told(converted.out);
    auto reset = updateNeedSendObject(table, std::move(converted.uids), std::move(converted.read), currentUserUid,
                                      logger, timing, QStringLiteral("RequestBuilder._updateNeedSendObject.sqlReset"));
    co_await std::move(reset);
    co_return std::move(converted.out);
}

QCoro::Task<QList<BoardResponse>> RequestBuilder::fetchBoardsWithStages(std::shared_ptr<SyncLogger> logger,
                                                                        std::shared_ptr<SyncTimingLogger> timing,
                                                                        QStringList requested) {
    // The requested uids are read in chunks too: one statement for every requested board could
    // pass SQLite's limit of bound parameters.
    DbRows boards;
    QSet<QString> seen;
    auto add = [&](const DbRows &rows) {
        for (const auto &r : rows) {
            const QString uid = r.value(QStringLiteral("uid")).textOr();
            if (seen.contains(uid)) continue;
            seen.insert(uid);
            boards.push_back(r);
        }
    };
    {
        auto reading =
                readRows(QStringLiteral("RequestBuilder._fetchBoardsWithStages.sqlBoards"), QStringLiteral("Boards"),
                         changedRowsSql(QStringLiteral("Boards")),
                         requested.isEmpty() ? QStringLiteral("SELECT * FROM Boards WHERE usn = ?")
                                             : QStringLiteral("SELECT * FROM Boards WHERE uid IN (?) OR usn = ?"),
                         {DbValue(0)}, logger, timing);
        add(co_await std::move(reading));
    }
    for (const auto &chunk : sql::chunks(requested)) {
        auto reading = readRows(QStringLiteral("RequestBuilder._fetchBoardsWithStages.sqlBoards"),
                                QStringLiteral("Boards"), requestedRowsSql(QStringLiteral("Boards"), chunk.size()),
                                QStringLiteral("SELECT * FROM Boards WHERE uid IN (?) OR usn = ?"),
                                sql::toParams(chunk), logger, timing);
        add(co_await std::move(reading));
    }
    QList<BoardResponse> out;
    const QString convertStep = QStringLiteral("RequestBuilder._fetchBoardsWithStages.convert");
    for (const auto &board : boards) {
        const QString uid = board.value(QStringLiteral("uid")).textOr();
        auto stagesRead = readRows(QStringLiteral("RequestBuilder._fetchBoardsWithStages.sqlStages"),
                                   QStringLiteral("Stages"), kStagesSql, kStagesSql, {uid}, logger, timing);
        const DbRows stageRows = co_await std::move(stagesRead);
        startStep(timing, convertStep, QStringLiteral("Подготовка досок и столбцов"), QStringLiteral("convert"),
                  QStringLiteral("Boards"));
        QList<StageResponse> stages;
        for (const auto &s : stageRows) {
            const DbValue *su = s.find(QStringLiteral("uid"));
            const DbValue *sn = s.find(QStringLiteral("name"));
            const DbValue *sc = s.find(QStringLiteral("color"));
            if (!su || !su->isText() || !sn || !sn->isText() || !sc || !sc->isText()) {
                recordSkipped(logger,
                              std::make_exception_ptr(FormatError(QStringLiteral("a column of a board is not text"))),
                              convertStep, QStringLiteral("Stages"), s);
                continue;
            }
            stages.push_back(StageResponse{.uid = su->textOr(), .name = sn->textOr(), .color = sc->textOr()});
        }
        try {
            out.push_back(BoardResponse::fromMap(board, stages));
        } catch (...) {
            auto error = std::current_exception();
            if (logger && logger->report()) {
                RecordErrorOptions o;
                o.table = QStringLiteral("Boards");
                o.work = DiagnosticWork::convert;
                o.consequence = DiagnosticConsequence::requestNotCompleted;
                if (auto safe = DiagnosticReport::safeUid(uid)) o.uid = *safe;
                logger->report()->recordError(error, convertStep, o);
            }
            completeStep(timing, convertStep);
            throw;
        }
        completeStep(timing, convertStep, 1, int(stageRows.size()));
    }
    QStringList uids;
    QHash<QString, PackedRow> read;
    for (const auto &b : out) uids << b.uid;
    for (const auto &board : boards) read.insert(board.value(QStringLiteral("uid")).textOr(), PackedRow(board));
    auto reset = updateNeedSendObject(QStringLiteral("Boards"), uids, std::move(read), std::nullopt, logger, timing,
                                      QStringLiteral("RequestBuilder._fetchBoardsWithStages.sqlReset"));
    co_await std::move(reset);
    co_return out;
}

QCoro::Task<RequestProcessAll> RequestBuilder::generateRequestProcessAll(bool isFull,
                                                                         std::shared_ptr<SyncLogger> logger,
                                                                         std::shared_ptr<SyncTimingLogger> timing,
                                                                         QString sessionId, QString userUid) {
    process_all::TableVersions v;
    if (isFull) {
        // Whatever ends the build, what readVersions kept goes with it.
        struct DropKept {
            std::optional<std::unordered_map<QString, ConvertedVersions>> &versions;
            std::optional<Snapshot> &snapshot;
            ~DropKept() {
                versions.reset();
                snapshot.reset();
            }
        } dropKept{_versions, _snapshot};
        {
            auto reading = readVersions();
            co_await std::move(reading);
        }
        Outer outer{QStringLiteral("big_generateRequestProcessAll_"), QStringLiteral("Подготовка ProcessAll: ")};
        auto versionsOf = [&](QString word, QString table, process_all::VersionList &into) -> QCoro::Task<> {
            const QString name = outer.open(timing, word);
            auto reading = fetchData(table, logger, timing, userUid);
            into = co_await std::move(reading);
            completeStep(timing, name, int(into.size()));
        };
        {
            auto step = versionsOf("projects", "Projects", v.projects);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("boards", "Boards", v.boards);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("cards", "Cards", v.cards);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("usersGroups", "Users_groups", v.userGroups);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("cardMessages", "Card_messages", v.cardMessages);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("users", "Users", v.employees);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("tasks", "Tasks", v.tasks);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("cardFiles", "Card_files", v.cardFiles);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("taskMessages", "Task_messages", v.taskMessages);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("taskFiles", "Task_files", v.taskFiles);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("markers", "Markers", v.markers);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("tags", "Tags", v.tags);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("notifications", "Notifications", v.notifications);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("files", "Files", v.files);
            co_await std::move(step);
        }
        {
            auto step = versionsOf("boardPhoto", "Board_photo", v.boardsPhotos);
            co_await std::move(step);
        }
        {
            const QString name = outer.open(timing, QStringLiteral("сопоставление фото сотрудников"));
            auto photos = fetchUserPhotos(logger, timing);
            v.userPhotos = co_await std::move(photos);
            completeStep(timing, name, int(v.userPhotos.size()));
        }
        {
            auto step = versionsOf("userPhotos", "User_photos", v.usersPhotos);
            co_await std::move(step);
        }
        co_return process_all::fullRequest(sessionId, v);
    }
    Outer outer{QStringLiteral("small_generateRequestProcessAll_"), QStringLiteral("Подготовка ProcessAll: ")};
    auto versionsOf = [&](QString word, QString table, process_all::VersionList &into) -> QCoro::Task<> {
        const QString name = outer.open(timing, word);
        auto reading = fetchData(table, logger, timing, userUid);
        into = co_await std::move(reading);
        completeStep(timing, name, int(into.size()));
    };
    {
        auto step = versionsOf("files", "Files", v.files);
        co_await std::move(step);
    }
    {
        auto step = versionsOf("boardPhoto", "Board_photo", v.boardsPhotos);
        co_await std::move(step);
    }
    {
        const QString name = outer.open(timing, QStringLiteral("сопоставление фото сотрудников"));
        auto photos = fetchUserPhotos(logger, timing);
        v.userPhotos = co_await std::move(photos);
        completeStep(timing, name, int(v.userPhotos.size()));
    }
    {
        auto step = versionsOf("userPhotos", "User_photos", v.usersPhotos);
        co_await std::move(step);
    }
    {
        auto step = versionsOf("cardFiles", "Card_files", v.cardFiles);
        co_await std::move(step);
    }
    {
        auto step = versionsOf("taskFiles", "Task_files", v.taskFiles);
        co_await std::move(step);
    }
    co_return process_all::smallRequest(sessionId, v);
}

namespace {

template <class R>
std::function<R(const DbRow &)> fromMapOf() {
    return [](const DbRow &row) { return R::fromMap(row); };
}

template <class Section>
QStringList requestedOf(const Section &s) {
    if constexpr (requires { s.listSendObjects.has_value(); }) return s.listSendObjects.value_or(QStringList{});
    else return s.listSendObjects;
}

} // namespace

namespace {

// The tables a PutAll sends rows of, with the uids the ProcessAll answer asks for, in build order
// (the boards among them, whose stages come with them), and the tombstone tables it sends.
std::vector<std::pair<QString, QStringList>> sentTables(const ResponseProcessAll &a) {
    return {{QStringLiteral("Projects"), requestedOf(a.projectsResponse)},
            {QStringLiteral("Tasks"), requestedOf(a.tasksResponse)},
            {QStringLiteral("Tags"), requestedOf(a.tagsResponse)},
            {QStringLiteral("Markers"), requestedOf(a.markersResponse)},
            {QStringLiteral("Task_messages"), requestedOf(a.taskMessagesResponse)},
            {QStringLiteral("Task_files"), requestedOf(a.taskFilesResponse)},
            {QStringLiteral("Card_files"), requestedOf(a.cardFilesResponse)},
            {QStringLiteral("Users"), requestedOf(a.usersResponse)},
            {QStringLiteral("Boards"), requestedOf(a.boardsResponse)},
            {QStringLiteral("Cards"), requestedOf(a.cardsResponse)},
            {QStringLiteral("Card_messages"), requestedOf(a.cardMessagesResponse)},
            {QStringLiteral("Users_groups"), requestedOf(a.userGroupsResponse)}};
}

const char *const kSentTombstones[] = {"Project_rem",      "Task_rem",         "Tag_rem",         "Marker_rem",
                                       "Task_message_rem", "Task_file_rem",    "Board_rem",       "Card_rem",
                                       "Card_file_rem",    "Card_message_rem", "Users_groups_rem"};

} // namespace

QCoro::Task<> RequestBuilder::readVersions() {
    for (const char *t : kVersionTables) schema::requireTable(QString::fromLatin1(t));
    struct Read {
        std::unordered_map<QString, ConvertedVersions> versions;
        Snapshot photoRows;
    };
    std::optional<Read> read;
    try {
        // One job of the database thread: no write of the queue comes between its statements. The
        // 100 000 rows of the tasks are converted as they are stepped, never held as rows.
        auto reading = _database.read([](sqlite::Connection &db) {
            Read r;
            for (const char *t : kVersionTables) {
                const QString table = QString::fromLatin1(t);
                ConvertedVersions &c = r.versions[table];
                sqlite::Statement st = db.prepare(versionsSql(table));
                st.bindAll({DbValue(table)});
                while (st.step()) {
                    const DbValue uid = st.column(0);
                    const DbValue usn = st.column(1);
                    ++c.read;
                    convertVersion(&uid, &usn, c.out, c.skipped);
                }
            }
            r.photoRows[snapshotKey(kUserPhotosSql, {})].push_back(packedQuery(db, kUserPhotosSql, {}));
            r.photoRows[snapshotKey(kUsersSql, {})].push_back(packedQuery(db, kUsersSql, {}));
            return r;
        });
        read = co_await std::move(reading);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // Read again table by table, where the failure is recorded with its table and step.
        co_return;
    }
    _versions = std::move(read->versions);
    _snapshot = std::move(read->photoRows);
}

QCoro::Task<> RequestBuilder::readSnapshot(const ResponseProcessAll &answer, std::shared_ptr<SyncLogger> logger,
                                           std::shared_ptr<SyncTimingLogger> timing) {
    const auto tables = sentTables(answer);
    for (const auto &[table, requested] : tables) schema::requireTable(table);
    for (const char *t : kSentTombstones) schema::requireTable(QString::fromLatin1(t));
    const QString step = QStringLiteral("RequestBuilder._readSnapshot.sql");
    startStep(timing, step, kRead, QStringLiteral("sqlRead"));
    std::exception_ptr error;
    try {
        // One job of the database thread: no write of the queue comes between its statements.
        auto reading = _database.read([tables](sqlite::Connection &db) {
            Snapshot snapshot;
            int rows = 0;
            const auto read = [&](const QString &sql, const sqlite::DbParams &arguments,
                                  const std::function<void(const DbRow &)> &also = {}) {
                auto &slot = snapshot[snapshotKey(sql, arguments)];
                slot.push_back(packedQuery(db, sql, arguments, also));
                rows += int(slot.back().size());
            };
            for (const auto &[table, requested] : tables) {
                const bool boards = table == QLatin1String("Boards");
                QStringList boardUids;
                QSet<QString> seen;
                std::function<void(const DbRow &)> noteBoard;
                if (boards)
                    noteBoard = [&](const DbRow &r) {
                        const QString uid = r.value(QStringLiteral("uid")).textOr();
                        if (!seen.contains(uid)) {
                            seen.insert(uid);
                            boardUids << uid;
                        }
                    };
                read(changedRowsSql(table), {DbValue(0)}, noteBoard);
                for (const auto &chunk : sql::chunks(requested))
                    read(requestedRowsSql(table, chunk.size()), sql::toParams(chunk), noteBoard);
                for (const auto &uid : boardUids) read(kStagesSql, {uid});
            }
            for (const char *t : kSentTombstones) read(removalsSql(QString::fromLatin1(t)), {});
            // Rows read inside a transaction still open could yet be taken back without a count.
            std::optional<SqfliteService::FileState> state;
            if (!db.inTransaction()) state = SqfliteService::FileState::of(db);
            return std::make_tuple(std::move(snapshot), rows, state);
        });
        auto [snapshot, rows, state] = co_await std::move(reading);
        _snapshot = std::move(snapshot);
        _unwrittenSinceSnapshot = state;
        completeStep(timing, step, rows);
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    readFailed(error, step, QString(), logger, timing);
}

QCoro::Task<PutAllRequest>
RequestBuilder::generateRequestPutAll(std::shared_ptr<SyncLogger> logger, ResponseProcessAll answer, QString sessionId,
                                      Settings settings, std::shared_ptr<SyncTimingLogger> timing, QString userUid) {
    Outer outer{QStringLiteral("generateRequestPutAll_"), QStringLiteral("Подготовка PutAll: ")};
    // Whatever ends the build, the caller's hook goes with it.
    struct DropHooks {
        RequestBuilder &builder;
        ~DropHooks() {
            builder._onTasksConverted = {};
            builder._tasksConverted = {};
        }
    } dropHooks{*this};
    _cleared.clear();
    _unwrittenSinceSnapshot.reset();
    // Every read below is answered from one snapshot; it is let go when the build ends, however.
    struct DropSnapshot {
        std::optional<Snapshot> &snapshot;
        ~DropSnapshot() { snapshot.reset(); }
    } dropSnapshot{_snapshot};
    {
        auto reading = readSnapshot(answer, logger, timing);
        co_await std::move(reading);
    }
    PutAllRequest r{};
    r.sessionUid = sessionId;
    r.systemName = QString();
    r.userToken = QString();
    r.pushToken = QString();
    r.notificationsToVerify = QString();
    r.settings = settings;
    // One outer step around each table's build.
#define VEL_SEND(word, R, table, section, field)                                                 \
    {                                                                                            \
        const QString name_ = outer.open(timing, QStringLiteral(word));                          \
        auto job_ = fetchObjectsToSend<R>(fromMapOf<R>(), logger, QStringLiteral(table), timing, \
                                          requestedOf(answer.section), std::nullopt);            \
        r.field = co_await std::move(job_);                                                      \
        completeStep(timing, name_, int(r.field.size()));                                        \
    }
    VEL_SEND("projects", ProjectResponse, "Projects", projectsResponse, projects)
    // The request up to its tasks is known once they are converted, when every list built after
    // them is empty: the caller may start on it while their flags come down.
    if (_onTasksConverted)
        _tasksConverted = [this, &r](const QList<TaskResponse> &tasks) {
            PutAllRequest head{};
            head.sessionUid = r.sessionUid;
            head.systemName = r.systemName;
            head.userToken = r.userToken;
            head.pushToken = r.pushToken;
            head.notificationsToVerify = r.notificationsToVerify;
            head.settings = r.settings;
            head.projects = r.projects;
            head.tasks = tasks;
            if (auto told = std::exchange(_onTasksConverted, {})) told(std::move(head));
        };
    VEL_SEND("tasks", TaskResponse, "Tasks", tasksResponse, tasks)
    _tasksConverted = {};
    VEL_SEND("tags", TagResponse, "Tags", tagsResponse, tags)
    VEL_SEND("markers", MarkerResponse, "Markers", markersResponse, markers)
    VEL_SEND("taskMessages", TaskMessageResponse, "Task_messages", taskMessagesResponse, taskMessages)
    VEL_SEND("taskFiles", TaskFileResponse, "Task_files", taskFilesResponse, taskFiles)
    VEL_SEND("cardFiles", CardFileResponse, "Card_files", cardFilesResponse, cardFiles) {
        const QString name = outer.open(timing, QStringLiteral("users"));
        auto job = fetchObjectsToSend<UserResponse>(fromMapOf<UserResponse>(), logger, QStringLiteral("Users"), timing,
                                                    requestedOf(answer.usersResponse), userUid);
        r.employees = put_all::withCurrentUser(co_await std::move(job), userUid);
        completeStep(timing, name, int(r.employees.size()));
    }
    {
        const QString name = outer.open(timing, QStringLiteral("boards"));
        auto job = fetchBoardsWithStages(logger, timing, requestedOf(answer.boardsResponse));
        r.boards = co_await std::move(job);
        completeStep(timing, name, int(r.boards.size()));
    }
    VEL_SEND("cards", CardResponse, "Cards", cardsResponse, cards)
    VEL_SEND("cardMessages", CardMessageResponse, "Card_messages", cardMessagesResponse, cardMessages)
    VEL_SEND("usersGroups", UserGroupResponse, "Users_groups", userGroupsResponse, userGroups)
#undef VEL_SEND
    auto removalsOf = [&](const char *word, const char *table, QList<PutAllRemovedObject> &into) -> QCoro::Task<> {
        const QString name = outer.open(timing, QString::fromLatin1(word));
        auto reading = fetchRemovals(QString::fromLatin1(table), logger, timing);
        into = co_await std::move(reading);
        completeStep(timing, name, int(into.size()));
    };
    {
        auto step = removalsOf("projectRem", "Project_rem", r.projectsRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("taskRem", "Task_rem", r.tasksRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("tagRem", "Tag_rem", r.tagsRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("markerRem", "Marker_rem", r.markersRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("taskMessageRem", "Task_message_rem", r.taskMessagesRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("taskFileRem", "Task_file_rem", r.taskFilesRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("boardRem", "Board_rem", r.boardsRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("cardRem", "Card_rem", r.cardsRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("cardFileRem", "Card_file_rem", r.cardFilesRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("cardMessageRem", "Card_message_rem", r.cardMessagesRem);
        co_await std::move(step);
    }
    {
        auto step = removalsOf("usersGroupsRem", "Users_groups_rem", r.userGroupsRem);
        co_await std::move(step);
    }
    r.notificationsRem = {};
    co_return r;
}

} // namespace vel
