#pragma once

// Turns the local database into the two bulk requests of a sync session: ProcessAll (the version
// of every row the client holds) and PutAll (the rows changed here, the rows the server asked
// for, the uids deleted here). Building PutAll clears the send flag of every row it carries.

#include "core/utils/diagnostics/sync_logger/sync_logger.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "core/db/db_row.h"
#include "core/db/packed_row.h"
#include "data/repository/database/sqflite_service.h"
#include "sqlite/sqlite_connection.h"
#include "domain/models/process_all_request/process_all_request.h"
#include "domain/models/put_all_request/put_all_request.h"

#include <QCoroTask>
#include <QStringList>
#include <QHash>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace vel {

class RequestBuilder {
public:
    explicit RequestBuilder(SqfliteService &database) : _database(database) {}

    QCoro::Task<RequestProcessAll> generateRequestProcessAll(bool isFull, std::shared_ptr<SyncLogger> logger,
                                                             std::shared_ptr<SyncTimingLogger> timing,
                                                             QString sessionId, QString userUid);
    QCoro::Task<PutAllRequest> generateRequestPutAll(std::shared_ptr<SyncLogger> logger, ResponseProcessAll answer,
                                                     QString sessionId, Settings settings,
                                                     std::shared_ptr<SyncTimingLogger> timing, QString userUid);

    // After a PutAll, whether its answer was applied or not (lost, refused as a whole, failed while
    // being built or applied, or silent about some rows): the rows whose send flags the build
    // cleared and that still have no version from the server wait for upload again, so no server
    // answer overwrites them before the next PutAll carries them.
    QCoro::Task<> flagUnsentRowsAgain();

    // Called once by the next PutAll build, as soon as its tasks are converted (the first of their
    // send flags may be down by then, the rest are not), with the request as it will be if every
    // list built after the tasks is empty (the caller may start writing its text meanwhile). A
    // build that fails first never calls it; the build drops it at its end either way.
    void onTasksConverted(std::function<void(PutAllRequest)> fn) { _onTasksConverted = std::move(fn); }

    // The rows of one table to send: those with usn 0, then those the server asked for (whatever
    // their usn, chunk by chunk), converted; their send flags are cleared.
    template <class R>
    QCoro::Task<QList<R>> fetchObjectsToSend(std::function<R(const DbRow &)> convert,
                                             std::shared_ptr<SyncLogger> logger, QString table,
                                             std::shared_ptr<SyncTimingLogger> timing, QStringList requested,
                                             std::optional<QString> currentUserUid);

private:
    // A read of the build on the database thread, timed as one step (values, not references: the
    // callers pass temporaries and the read resumes later).
    QCoro::Task<DbRows> readRows(QString step, QString table, QString sql, QString sqlTemplate,
                                 sqlite::DbParams arguments, std::shared_ptr<SyncLogger> logger,
                                 std::shared_ptr<SyncTimingLogger> timing);
    // The same read with its rows packed as they are read (the rows to send: after a sort, tens of
    // thousands of whole task rows).
    QCoro::Task<PackedRows> readPackedRows(QString step, QString table, QString sql, QString sqlTemplate,
                                           sqlite::DbParams arguments, std::shared_ptr<SyncLogger> logger,
                                           std::shared_ptr<SyncTimingLogger> timing);
    QCoro::Task<QList<ProcessAllRequestObject>> fetchData(QString table, std::shared_ptr<SyncLogger> logger,
                                                          std::shared_ptr<SyncTimingLogger> timing, QString userUid);
    QCoro::Task<QList<ProcessAllRequestUserPhotoObject>> fetchUserPhotos(std::shared_ptr<SyncLogger> logger,
                                                                         std::shared_ptr<SyncTimingLogger> timing);
    QCoro::Task<QList<PutAllRemovedObject>> fetchRemovals(QString table, std::shared_ptr<SyncLogger> logger,
                                                          std::shared_ptr<SyncTimingLogger> timing);
    QCoro::Task<QList<BoardResponse>> fetchBoardsWithStages(std::shared_ptr<SyncLogger> logger,
                                                            std::shared_ptr<SyncTimingLogger> timing,
                                                            QStringList requested);
    // Clears the send flags of the rows built into the request, each only while the row still
    // holds the values read (`read`, by uid); remembers which flags came down.
    QCoro::Task<> updateNeedSendObject(QString table, QStringList uids, QHash<QString, PackedRow> read,
                                       std::optional<QString> currentUserUid, std::shared_ptr<SyncLogger> logger,
                                       std::shared_ptr<SyncTimingLogger> timing, QString step);
    // The rows to send of a long table converted while their flags come down, chunk by chunk.
    template <class R>
    QCoro::Task<QList<R>> convertBesideReset(std::function<R(const DbRow &)> convert, PackedRows rows,
                                             std::shared_ptr<SyncLogger> logger, QString table,
                                             std::shared_ptr<SyncTimingLogger> timing, QString step, int count);
    // The chunks of one table's flag reset, each taken once it is ready (see resetChunks).
    struct ResetSource;
    // Clears the flags chunk by chunk, one awaited job of the write queue per chunk, in order.
    QCoro::Task<> resetChunks(QString table, std::shared_ptr<ResetSource> source, std::shared_ptr<SyncLogger> logger,
                              std::shared_ptr<SyncTimingLogger> timing, QString step);
    void recordSkipped(const std::shared_ptr<SyncLogger> &logger, std::exception_ptr error, const QString &step,
                       const QString &table, const DbRow &row);
    // Reads everything a PutAll build reads (the rows to send of every table, the stages of their
    // boards, the tombstones) in one read of the database, so the request holds one state of the
    // file: a deletion made while it is built is either in it whole (no row, its tombstone) or
    // not at all (the row as it was, no tombstone). The build's reads are then answered from it.
    QCoro::Task<> readSnapshot(const ResponseProcessAll &answer, std::shared_ptr<SyncLogger> logger,
                               std::shared_ptr<SyncTimingLogger> timing);

    // Reads the versions of every table a full ProcessAll names (and the rows its photo match
    // reads) in one job of the database thread, so that the build waits for one turn there, not
    // for seventeen behind the reads the window gives it at start; fetchData and fetchUserPhotos
    // are then answered from it. A read that fails leaves nothing
    // read: the build then reads table by table as before, and its failure is told there.
    QCoro::Task<> readVersions();

public:
    // A table's versions converted, with the rows left out (kept by readVersions until fetchData
    // takes them).
    struct SkippedVersion {
        bool uidOk;
        QString actualType;
        QString uid;
    };
    struct ConvertedVersions {
        QList<ProcessAllRequestObject> out;
        std::vector<SkippedVersion> skipped;
        qsizetype read = 0;
    };

private:
    std::optional<std::unordered_map<QString, ConvertedVersions>> _versions;

    // Rows read by readSnapshot (packed), by statement and arguments; each read is answered once.
    using Snapshot = std::unordered_map<QString, std::deque<PackedRows>>;
    std::optional<Snapshot> _snapshot;
    // The file's state as the snapshot was read, and again after each flag clear of the build
    // that found it so: while the file is found in that state, nothing was written since the
    // snapshot and every row is as it read it. Gone once anything else wrote to the file.
    std::optional<SqfliteService::FileState> _unwrittenSinceSnapshot;

    SqfliteService &_database;
    std::function<void(PutAllRequest)> _onTasksConverted;
    // Set while a PutAll build converts its tasks: hands their list to _onTasksConverted.
    std::function<void(const QList<TaskResponse> &)> _tasksConverted;
    // The uids whose send flags the PutAll build being run or last run took down, by table.
    std::map<QString, QStringList> _cleared;
};

} // namespace vel
