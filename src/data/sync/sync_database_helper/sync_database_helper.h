#pragma once

// Writes what the sync server answers into the local database. The server's record wins over a
// local row unless that row has unsent changes (needSendObject 1); deletions from the server
// always win. One write-queue job per table; the tasks and markers jobs run in one transaction
// that first confirms the run's sync session.

#include "core/db/packed_row.h"
#include "core/utils/diagnostics/diagnostic_report.h"
#include "core/utils/diagnostics/sync_timing_logger.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/put_all_response/put_all_response.h"

#include <QCoroTask>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vel {

class SqfliteService;

class SyncDatabaseHelper {
public:
    explicit SyncDatabaseHelper(SqfliteService &database) : _database(database) {}

    QCoro::Task<> syncDbFromProcessAll(std::shared_ptr<DiagnosticReport> report, ResponseProcessAll answer,
                                       std::optional<TaskSyncSession> session, std::shared_ptr<SyncTimingLogger> timing,
                                       QString login, QString userUid);
    QCoro::Task<> syncDbFromSessionChanges(std::shared_ptr<DiagnosticReport> report, GetSessionChangesResponse answer,
                                           std::optional<TaskSyncSession> session,
                                           std::shared_ptr<SyncTimingLogger> timing, QString userUid);
    QCoro::Task<> syncDbFromPutAll(std::shared_ptr<DiagnosticReport> report, PutAllResponse answer,
                                   std::optional<TaskSyncSession> session, std::shared_ptr<SyncTimingLogger> timing,
                                   QString userUid);
    // The tasks and cards whose files or messages an answer deletes, read before the answer is
    // applied (once applied, the rows that named them are gone).
    struct RemovedRowOwners {
        QStringList taskUids;
        QStringList cardUids;
    };
    QCoro::Task<RemovedRowOwners> ownersOfRemovedRows(const ResponseProcessAll &answer);
    QCoro::Task<RemovedRowOwners> ownersOfRemovedRows(const GetSessionChangesResponse &answer);

    // The stored rows of the tasks a PutAll carries, read while the request is under way (the
    // database thread has nothing else to do then), so that the apply of the answer, which gives
    // those tasks back, compares them without reading them again. Started once the request is
    // built; the apply of the same session's answer takes it and reads again only the rows
    // written since (or all of them when what was written since cannot be named). A new read-ahead
    // replaces the last one; dropSentTasks lets it go (no answer to apply).
    void readAheadSentTasks(std::optional<TaskSyncSession> session, QStringList uids);
    void dropSentTasks();
    // Completes once the read-ahead has ended (at once when none runs).
    QCoro::Task<> sentTasksRead();
    struct SentTasks;

    // The task-visibility pass after a run: the uids whose visibility changed.
    QCoro::Task<QStringList> updateVisibleTasksOptimized(QString login, std::optional<TaskSyncSession> session);

    // The entity table of a tombstone table, or the empty text ("Users_groups_rem", "Employees_rem").
    static QString compareRemAndRegularTables(const QString &remTable);

    // One table's section of an answer, converted to rows (the generic step of all three answers).
    struct TablePart {
        QString table;
        PackedRows rows; // converted additions, in answer order (packed: a sort gives back tens of thousands)
        QStringList deletions;
        QStringList toProcessDeleted;
        std::optional<QString> remTable;
        bool taskSession = false;
        bool upperCaseKey = false; // markers and boards: the lookup key is the uid upper-cased
        // Tasks given back as stored in every column the visibility pass reads, their flag decided
        // (0 or 1): the mark -1 is held for the pass instead of written (see holdMarks).
        bool holdMarks = false;
        std::optional<QString> convertFailure; // unused
        std::exception_ptr convertError;       // the conversion itself failed (the job fails with it)
        QList<SkippedRecord> skipped;          // records that did not convert: left out and noted
        // The conversion, when it runs at the start of the section's job (off the main loop).
        std::function<void(TablePart &)> convertLater;
        // Stored rows read ahead of the section (tasks only; see readAheadSentTasks).
        std::shared_ptr<SentTasks> readAhead;
    };

    // Applies one section in one write-queue job (the `_syncData` step).
    QCoro::Task<> syncData(std::shared_ptr<DiagnosticReport> report, std::shared_ptr<SyncTimingLogger> timing,
                           TablePart part, std::optional<TaskSyncSession> session);

    // Converts records to rows; a record that fails to convert is left out and kept in the
    // section's skipped list, the others convert.
    // A long list (a sort's answer gives back tens of thousands of tasks) is cut into slices
    // converted side by side, and put together again in the list's order.
    template <class R, class Convert>
    static TablePart convert(const QString &table, const QList<R> &records, Convert &&toRow) {
        TablePart part;
        part.table = table;
        const auto convertRange = [&records, &toRow](qsizetype from, qsizetype to, TablePart &into) {
            into.rows.reserve(size_t(to - from));
            std::shared_ptr<const DbColumnIndex> names;
            for (qsizetype i = from; i < to; ++i) {
                try {
                    into.rows.emplace_back(toRow(records[i]), names);
                } catch (const std::exception &e) {
                    into.skipped.push_back(skippedRecordOf(records[i], e));
                }
            }
        };
        const int slices = slicesFor(records.size());
        if (slices <= 1) {
            convertRange(0, records.size(), part);
            return part;
        }
        std::vector<TablePart> done(static_cast<size_t>(slices));
        const qsizetype step = (records.size() + slices - 1) / slices;
        {
            std::vector<std::jthread> helpers;
            for (int s = 1; s < slices; ++s)
                helpers.emplace_back([&, s] {
                    try {
                        convertRange(std::min(records.size(), s * step), std::min(records.size(), (s + 1) * step),
                                     done[size_t(s)]);
                    } catch (...) {
                        done[size_t(s)].convertError = std::current_exception();
                    }
                });
            convertRange(0, std::min(records.size(), step), done[0]);
        }
        part.rows.reserve(size_t(records.size()));
        for (TablePart &d : done)
            if (d.convertError) std::rethrow_exception(d.convertError);
        for (TablePart &d : done) {
            std::move(d.rows.begin(), d.rows.end(), std::back_inserter(part.rows));
            part.skipped << d.skipped;
        }
        return part;
    }
    // How many slices convert a list of n records side by side.
    static int slicesFor(qsizetype n);

    template <class R>
    static SkippedRecord skippedRecordOf(const R &r, const std::exception &e) {
        SkippedRecord s{.record = QString::fromLatin1(R::recordName), .uid = r.uid.left(64), .reason = reasonText(e)};
        if constexpr (requires { r.usn.value_or(0); }) s.usn = r.usn.value_or(0);
        else s.usn = r.usn;
        return s;
    }
    static QString reasonText(const std::exception &e);

    // The first part of an answer that was left out whole (a section, one of its lists, an entry
    // of a list), or a record left out without a uid that reads: what it held is unknown, so
    // nothing stored says it was met. A record left out with its uid is kept at its version and
    // passed by (noteSkipped).
    static std::optional<QString> leftOutPart(const QList<SkippedRecord> &skipped);

    // A part of a ProcessAll answer left out whole is owed by the next full session. The note is
    // kept in the database beside the records left out, so the first run after a restart is a
    // full one too; it goes once a full run has ended well without leaving a part out. A note
    // written for a session that is no longer bound is dropped.
    QCoro::Task<> noteFullSyncOwed(QString part, std::optional<TaskSyncSession> session);
    QCoro::Task<bool> isFullSyncOwed();
    QCoro::Task<> clearFullSyncOwed(std::optional<TaskSyncSession> session);

    // The table a record kind is stored in ("TaskResponse": "Tasks"); empty for other records.
    static QString tableOfRecord(const QString &record);
    // Notes records of the server that could not be read, inside the caller's job: each is logged
    // once (with its table and uid) and kept with its version, so the next ProcessAll lists it at
    // that version and the server does not send it again until it changes. Answers how many were
    // new. `news`, when given, gets the new ones.
    static int noteSkipped(sqlite::Connection &c, const QString &table, const QList<SkippedRecord> &records,
                           QList<SkippedRecord> *news = nullptr);
    // The same for an answer's records and parts that did not decode, as one job of the queue; the
    // new ones become findings of the run's report.
    QCoro::Task<> noteSkippedOfAnswer(std::shared_ptr<DiagnosticReport> report, QList<SkippedRecord> records);

    // The same, run at the start of the section's job on the database thread, so a large answer is
    // not converted in the main loop: `records` must outlive the section's apply.
    template <class R, class Convert>
    static TablePart convertInJob(const QString &table, const QList<R> &records, Convert toRow) {
        TablePart part;
        part.table = table;
        if (records.isEmpty()) return part;
        part.convertLater = [&records, toRow](TablePart &p) {
            TablePart done = convert(p.table, records, toRow);
            p.rows = std::move(done.rows);
            p.convertError = done.convertError;
            p.skipped = std::move(done.skipped);
        };
        return part;
    }

private:
    // Marks held for the next visibility pass of their session: the tasks of a PutAll's answer that
    // came back as they are stored but for their versions (a sort's sync gives back tens of
    // thousands) keep their flag, which the pass writes only if it changes, instead of a -1
    // written by the apply and a flag written back by the pass, six index entries each.
    void holdMarks(const std::optional<TaskSyncSession> &session, const QStringList &uids);
    struct HeldMarks {
        std::optional<TaskSyncSession> session;
        QStringList uids;
    };
    HeldMarks _heldMarks;
    std::shared_ptr<SentTasks> _sentTasks;

    // The removed uids of the four owned tables, by table.
    QCoro::Task<RemovedRowOwners> ownersOf(QList<std::pair<QString, QStringList>> removed);
    QCoro::Task<> applyStages(std::shared_ptr<DiagnosticReport> report, const QList<BoardResponse> &boards,
                              bool replaceAll, QString stage);
    QCoro::Task<> usersFromEmployees(std::shared_ptr<DiagnosticReport> report, QString login, QString userUid);

    SqfliteService &_database;
};

} // namespace vel
