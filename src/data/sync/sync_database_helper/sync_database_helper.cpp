#include "data/sync/sync_database_helper/sync_database_helper.h"

#include "core/async/abandoned.h"
#include "core/async/release.h"
#include "core/async/shared_task.h"
#include "data/repository/database/helpers/task_row_changes.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/helpers/task_visibility.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "data/repository/database/schema.h"
#include "data/repository/database/sqflite_service.h"
#include "core/utils/logger/logger.h"
#include "domain/models/put_all_response/put_all_response.h"

#include <QAnyStringView>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUtf8StringView>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

// The most rows one piece of a table's write holds (see syncData).
constexpr int kRowsPerPiece = 400;
// The longest a turn of the database thread writes pieces for, in ms (see syncData).
constexpr qint64 kTurnMs = 8;
// The stored tasks changing in this many columns or fewer are written a slice's worth at a time
// (a slice's values then stay well within a statement's parameters).
constexpr qsizetype kMostGroupedColumns = 8;

// Tables whose update of an existing row is guarded by the send flag.
const QSet<QString> &guardedTables() {
    static const QSet<QString> t = {"Projects",      "Tasks",        "Tags",       "Markers",
                                    "Task_messages", "Task_files",   "Card_files", "Cards",
                                    "Card_messages", "Users_groups", "Users",      "Boards"};
    return t;
}

const QString kGuard = QStringLiteral(" AND (needSendObject = 0 OR needSendObject IS NULL)");

// Where a failure happened inside a table's job.
struct FailureContext {
    QString stage = QStringLiteral("SyncDatabaseHelper._syncData.prepare");
    DiagnosticWork work = DiagnosticWork::convert;
    QString table;
    std::optional<QString> uid;
};

std::optional<QString> singleUid(const QStringList &uids) {
    if (uids.size() != 1) return std::nullopt;
    return DiagnosticReport::safeUid(uids.first());
}

void record(const std::shared_ptr<DiagnosticReport> &report, std::exception_ptr error, const QString &stage,
            const QString &table, DiagnosticWork work, const std::optional<QString> &uid = std::nullopt) {
    if (!report) return;
    RecordErrorOptions o;
    o.work = work;
    o.consequence = DiagnosticConsequence::notApplied;
    o.table = table;
    if (uid) o.uid = *uid;
    report->recordError(error, stage, o);
}

void startStep(const std::shared_ptr<SyncTimingLogger> &timing, const QString &name, const QString &label,
               const QString &group, const std::optional<QString> &table = std::nullopt,
               const QString &countUnit = QStringLiteral("записей")) {
    if (!timing) return;
    TimingStepOptions o;
    o.label = label;
    o.group = group;
    o.table = table;
    o.countUnit = countUnit;
    timing->startStep(name, o);
}

void completeStep(const std::shared_ptr<SyncTimingLogger> &timing, const QString &name,
                  std::optional<int> count = std::nullopt) {
    if (timing) timing->completeStep(std::optional<QString>(name), count);
}

// Deletes rows whose column is one of the values, in chunks of 400 bound values.
void deleteIn(sqlite::Connection &c, const QString &table, const QString &column, const QStringList &values,
              const QString &extra = {}) {
    schema::requireColumn(table, column);
    for (const auto &chunk : sql::chunks(values))
        c.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + column +
                          QStringLiteral(" IN (") + sql::placeholders(chunk.size()) + QLatin1Char(')') + extra,
                  sql::toParams(chunk));
}

// Tasks pointing at these markers lose the link and wait to be sent. Each marker uid is bound four
// times, so the list goes in chunks of 100 (400 parameters per statement).
void clearDeletedMarkerLinksInTasks(sqlite::Connection &c, const QStringList &markerUids) {
    for (const auto &chunk : sql::chunks(markerUids, sql::kChunkSize / 4)) {
        const QString in = QStringLiteral(" IN (") + sql::placeholders(chunk.size()) + QLatin1Char(')');
        sqlite::DbParams params;
        for (int i = 0; i < 4; ++i)
            for (const auto &u : chunk) params.push_back(u);
        c.execute(QStringLiteral("UPDATE Tasks SET markerUid = CASE WHEN markerUid") + in +
                          QStringLiteral(" THEN '' ELSE markerUid END, userMarkerUid = CASE WHEN userMarkerUid") + in +
                          QStringLiteral(" THEN '' ELSE userMarkerUid END, usn = 0 WHERE markerUid") + in +
                          QStringLiteral(" OR userMarkerUid") + in,
                  params);
    }
}

// The stored uid of every addition found in the table, by lookup key. The lookup ignores case: a
// uid stored in another case is the same object and must be updated (under the send-flag guard),
// never replaced.
QHash<QString, QString> existingUids(sqlite::Connection &c, const QString &table, const PackedRows &rows) {
    QHash<QString, QString> out;
    QStringList keys;
    keys.reserve(qsizetype(rows.size()) * 3);
    for (const auto &row : rows) {
        const QString uid = row.value(QStringLiteral("uid")).textOr();
        keys << uid;
        const QString up = uid.toUpper(), low = uid.toLower();
        if (up != uid) keys << up;
        if (low != uid && low != up) keys << low;
    }
    for (const auto &chunk : sql::chunks(keys)) {
        const auto found = c.query(QStringLiteral("SELECT uid FROM ") + table + QStringLiteral(" WHERE uid IN (") +
                                           sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                   sql::toParams(chunk));
        for (const auto &r : found) {
            const QString stored = r.value(QStringLiteral("uid")).textOr();
            out.insert(stored.toUpper(), stored);
        }
    }
    return out;
}

// Whether writing `value` over the stored column the statement stands on leaves it as it is: the
// same kind and the same value (a real bit for bit, so that -0.0 is not taken for 0.0), read where
// it lies, without a text or a row made of the stored value.
template <class Source>
bool storedAlready(const DbValue &value, const Source &st, int i) {
    using Kind = sqlite::Statement::Kind;
    switch (st.kind(i)) {
    case Kind::Null: return value.isNull();
    case Kind::Integer: {
        const auto *v = std::get_if<qint64>(&value.storage());
        return v && *v == st.integer(i);
    }
    case Kind::Real: {
        const auto *v = std::get_if<double>(&value.storage());
        const double stored = st.real(i);
        return v && std::memcmp(v, &stored, sizeof(double)) == 0;
    }
    case Kind::Text: {
        const auto *v = std::get_if<QString>(&value.storage());
        if (!v) return false;
        const std::string_view text = st.text(i);
        return QAnyStringView::equal(QUtf8StringView(text.data(), qsizetype(text.size())), *v);
    }
    case Kind::Blob: return value.isBlob() && value == st.column(i);
    }
    return false;
}

// What the apply needs of a stored task: its uid as stored, the columns of the answer's record
// whose values differ from the stored ones, and its visibility and send flags.
struct StoredTask {
    QString uid;
    DbRow changed;
    DbValue canShowTask;
    DbValue needSendObject;
};

// A stored row's values as SQLite gave them, kept after its statement has gone: read like the
// statement's current row (kind, number, UTF-8 bytes), so that a comparison with the copy decides
// as one with the statement would.
class StoredCopy {
    enum Tag : char { Null, Byte, Integer, Real, Text, Blob };

public:
    using Kind = sqlite::Statement::Kind;
    StoredCopy() = default;
    // Columns from `first` on of the statement's current row.
    StoredCopy(const sqlite::Statement &st, int first, QByteArray &scratch) {
        const int n = st.columnCount() - first;
        scratch.resize(0);
        const auto put = [&scratch](const void *p, qsizetype bytes) {
            scratch.append(static_cast<const char *>(p), bytes);
        };
        const auto putLength = [&scratch](quint64 n) {
            while (n >= 0x80) {
                scratch.append(char(quint8(n) | 0x80));
                n >>= 7;
            }
            scratch.append(char(quint8(n)));
        };
        for (int i = 0; i < n; ++i) {
            switch (st.kind(first + i)) {
            case Kind::Null: scratch.append(char(Null)); break;
            case Kind::Integer: {
                const qint64 v = st.integer(first + i);
                if (v >= 0 && v < 256) {
                    scratch.append(char(Byte));
                    scratch.append(char(quint8(v)));
                } else {
                    scratch.append(char(Integer));
                    put(&v, 8);
                }
                break;
            }
            case Kind::Real: {
                const double v = st.real(first + i);
                scratch.append(char(Real));
                put(&v, 8);
                break;
            }
            case Kind::Text: {
                const std::string_view text = st.text(first + i);
                scratch.append(char(Text));
                putLength(text.size());
                put(text.data(), qsizetype(text.size()));
                break;
            }
            case Kind::Blob: {
                const DbValue value = st.column(first + i);
                const QByteArray *found = std::get_if<QByteArray>(&value.storage());
                const QByteArray blob = found ? *found : QByteArray();
                scratch.append(char(Blob));
                putLength(quint64(blob.size()));
                put(blob.constData(), blob.size());
                break;
            }
            }
        }
        _data = QByteArray(scratch.constData(), scratch.size());
    }

    // The copy's values where they lie, found once for the comparisons of one row.
    class Reader {
    public:
        explicit Reader(const StoredCopy &copy) {
            const char *at = copy._data.constData();
            const char *end = at + copy._data.size();
            while (at < end) {
                Value v;
                v.tag = Tag(*at++);
                switch (v.tag) {
                case Null: break;
                case Byte: v.number = qint64(quint8(*at++)); break;
                case Integer:
                case Real:
                    v.at = at;
                    at += 8;
                    break;
                case Text:
                case Blob: {
                    quint64 n = 0;
                    int shift = 0;
                    quint8 b;
                    do {
                        b = quint8(*at++);
                        n |= quint64(b & 0x7f) << shift;
                        shift += 7;
                    } while (b & 0x80);
                    v.at = at;
                    v.length = qsizetype(n);
                    at += n;
                    break;
                }
                }
                _values.push_back(v);
            }
        }
        Kind kind(int i) const {
            switch (_values[size_t(i)].tag) {
            case Null: return Kind::Null;
            case Byte:
            case Integer: return Kind::Integer;
            case Real: return Kind::Real;
            case Text: return Kind::Text;
            case Blob: return Kind::Blob;
            }
            return Kind::Null;
        }
        qint64 integer(int i) const {
            const Value &v = _values[size_t(i)];
            if (v.tag == Byte) return v.number;
            qint64 n;
            std::memcpy(&n, v.at, 8);
            return n;
        }
        double real(int i) const {
            double d;
            std::memcpy(&d, _values[size_t(i)].at, 8);
            return d;
        }
        std::string_view text(int i) const {
            const Value &v = _values[size_t(i)];
            return std::string_view(v.at, size_t(v.length));
        }
        // The value as Statement::column gives it.
        DbValue column(int i) const {
            switch (kind(i)) {
            case Kind::Null: return {};
            case Kind::Integer: return DbValue(integer(i));
            case Kind::Real: return DbValue(real(i));
            case Kind::Text: {
                const std::string_view t = text(i);
                return DbValue(QString::fromUtf8(t.data(), qsizetype(t.size())));
            }
            case Kind::Blob: {
                const std::string_view b = text(i);
                return DbValue(b.empty() ? QByteArray() : QByteArray(b.data(), qsizetype(b.size())));
            }
            }
            return {};
        }
        int size() const { return int(_values.size()); }

    private:
        struct Value {
            Tag tag = Null;
            qint64 number = 0;
            const char *at = nullptr;
            qsizetype length = 0;
        };
        std::vector<Value> _values;
    };

private:
    // Each value: its tag, then its number (a small one in a byte) or its length and bytes.
    QByteArray _data;
};

// Where each column of a record stands in a row read (`at`: column to position), worked out once
// for the records of one column list (a long answer's records share theirs): -1 for a column the
// row lacks.
struct ColumnPositions {
    const QHash<QString, int> *at = nullptr;
    QStringList layout;
    std::vector<int> positions;
    const std::vector<int> &of(const DbRow &row) {
        const auto &entries = row.entries();
        bool same = qsizetype(entries.size()) == layout.size();
        for (std::size_t k = 0; same && k < entries.size(); ++k)
            same = entries[k].first.isSharedWith(layout[qsizetype(k)]) || entries[k].first == layout[qsizetype(k)];
        if (!same) {
            layout = row.columns();
            positions.clear();
            for (const QString &column : layout) positions.push_back(at->value(column, -1));
        }
        return positions;
    }
};

// A stored row compared with the record of its key: the columns whose values differ.
template <class Source>
StoredTask compareStored(const Source &st, int uidAt, int markAt, int flagAt, const DbRow &row,
                         const std::vector<int> &in) {
    StoredTask t;
    t.uid = st.column(uidAt).textOr();
    t.canShowTask = st.column(markAt);
    t.needSendObject = st.column(flagAt);
    const auto &entries = row.entries();
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (in[k] < 0 || !storedAlready(entries[k].second, st, in[k]))
            t.changed.append(entries[k].first, entries[k].second);
    return t;
}

// The stored rows of these additions found in the table, by lookup key (the same keys and the same
// last-found-wins as existingUids), each compared with the addition of its key as it is read: the
// stored rows are never made into rows of their own (a sort's answer gives back tens of thousands
// of tasks, each of some eighty columns).
QHash<QString, StoredTask> storedTasks(sqlite::Connection &c, const QString &table,
                                       const std::vector<const DbRow *> &rows) {
    QSet<QString> inTable;
    {
        sqlite::Statement names = c.prepare(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 0"));
        for (int i = 0; i < names.columnCount(); ++i) inTable.insert(names.columnName(i));
    }
    QHash<QString, const DbRow *> byKey;
    QStringList keys;
    QStringList columns{QStringLiteral("uid"), QStringLiteral("canShowTask"), QStringLiteral("needSendObject")};
    QHash<QString, int> at;
    for (int i = 0; i < columns.size(); ++i) at.insert(columns[i], i);
    for (const DbRow *each : rows) {
        const DbRow &row = *each;
        const QString uid = row.value(QStringLiteral("uid")).textOr();
        const QString up = uid.toUpper(), low = uid.toLower();
        byKey.insert(up, &row);
        keys << uid;
        if (up != uid) keys << up;
        if (low != uid && low != up) keys << low;
        for (const auto &[column, value] : row)
            if (!at.contains(column) && inTable.contains(column)) {
                at.insert(column, int(columns.size()));
                columns << column;
            }
    }
    const QString select = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
            table + QStringLiteral(" WHERE uid IN (");
    ColumnPositions positions{&at, {}, {}};
    QHash<QString, StoredTask> out;
    for (const auto &chunk : sql::chunks(keys)) {
        // The connection is held through the walk, as forEachRow holds it: the values are read
        // between the steps.
        std::lock_guard hold(c.gate());
        sqlite::Statement st = c.prepare(select + sql::placeholders(chunk.size()) + QLatin1Char(')'));
        st.bindAll(sql::toParams(chunk));
        while (st.step()) {
            const QString key = st.column(0).textOr().toUpper();
            const DbRow *row = byKey.value(key);
            if (!row) continue;
            out.insert(key, compareStored(st, 0, 1, 2, *row, positions.of(*row)));
        }
    }
    return out;
}

// Whether a stored task's mark -1 can be held for the visibility pass instead of written (see
// SyncDatabaseHelper::holdMarks): the record leaves every column the pass reads as it is stored,
// the stored flag is a decided one, and the row has no unsent change (the guarded update would
// leave it alone, mark and all).
bool markCanBeHeld(const StoredTask &stored) {
    const DbValue *mark = stored.changed.find("canShowTask");
    if (!mark || !mark->isInt() || mark->intOr() != -1) return false;
    const DbValue &flag = stored.canShowTask;
    if (!flag.isInt() || (flag.intOr() != 0 && flag.intOr() != 1)) return false;
    if (!stored.needSendObject.isNull() && stored.needSendObject.intOr(1) != 0) return false;
    const DbRow &changed = stored.changed;
    for (const char *column : {"uid", "parentUid", "status", "customerEmail", "performerEmail"})
        if (changed.find(column)) return false;
    return true;
}

// The tombstone table keyed by uid of an entity table, if it has one.
std::optional<QString> uidTombstoneOf(const QString &table) {
    for (const auto &t : schema::tombstones())
        if (t.entityTable == table && t.key == QLatin1String("uid")) return t.table;
    return std::nullopt;
}

// The rows without those this device deleted and whose deletion the server has not acknowledged
// yet: such a row stays deleted here (its tombstone goes up in the next PutAll), whatever an
// answer adds. The lookup ignores case, like the one of existing rows.
PackedRows withoutTombstoned(sqlite::Connection &c, const QString &table, PackedRows rows) {
    const auto tombstones = uidTombstoneOf(table);
    if (!tombstones) return rows;
    QStringList keys;
    for (const auto &row : rows) {
        const QString uid = row.value(QStringLiteral("uid")).textOr();
        keys << uid;
        if (uid.toUpper() != uid) keys << uid.toUpper();
        if (uid.toLower() != uid && uid.toLower() != uid.toUpper()) keys << uid.toLower();
    }
    QSet<QString> deleted;
    for (const auto &chunk : sql::chunks(keys))
        for (const auto &r :
             c.query(QStringLiteral("SELECT uid FROM ") + *tombstones + QStringLiteral(" WHERE uid IN (") +
                             sql::placeholders(chunk.size()) + QLatin1Char(')'),
                     sql::toParams(chunk)))
            deleted.insert(r.value(QStringLiteral("uid")).textOr().toUpper());
    if (!deleted.isEmpty())
        std::erase_if(rows, [&](const PackedRow &row) {
            return deleted.contains(row.value(QStringLiteral("uid")).textOr().toUpper());
        });
    return rows;
}

// The insert and update texts of a table, made once per column set.
struct StatementTexts {
    QStringList columns;
    QString insert;
    QString update;
};

// How many of the sent tasks one turn of the database thread reads ahead.
constexpr qsizetype kSentTasksPerTurn = 2000;

} // namespace

// The stored rows of a PutAll's tasks, read while its answer is awaited. Filled on the database
// thread, one turn at a time, and read by the apply on the same thread once the reading has ended.
struct SyncDatabaseHelper::SentTasks {
    std::optional<TaskSyncSession> session;
    QStringList uids; // the tasks sent, each once
    std::atomic<bool> stop{false};
    bool usable = true;  // false once something was met that the notes cannot tell about
    bool marked = false; // the notes' mark is taken with the first turn
    task_row_changes::Mark mark;
    QStringList columns;    // of each copy, in its order (every column of the table)
    QHash<QString, int> at; // column to its place in the copies
    int uidAt = -1, markAt = -1, flagAt = -1;
    QSet<QString> askedFor; // the uids whose lookup keys were read
    struct Found {
        qint64 rowid = 0;
        StoredCopy copy;
    };
    QHash<QString, Found> byKey; // by stored uid, upper-cased
    QSet<QString> ambiguous;     // keys of more than one stored row (the uid in two cases)
    QHash<qint64, QString> keyOfRowid;
    // Set by the apply: where the notes stood as its job began, and the keys of rows written since
    // the reading began.
    task_row_changes::Mark atJob;
    QSet<QString> stale;
    async::SharedTask<bool> reading;

    // Reads the next turn's tasks from `from` on; false when the reading cannot be used.
    void readTurn(sqlite::Connection &c, qsizetype from) {
        if (!usable) return;
        // A transaction open on the connection (a job between its steps) may still be taken back,
        // and the notes would not tell.
        if (c.inTransaction()) {
            usable = false;
            return;
        }
        if (!marked) {
            mark = task_row_changes::mark(c);
            marked = true;
            if (mark.opening == 0) {
                usable = false;
                return;
            }
            // A task sent twice is read once.
            QSet<QString> seen;
            seen.reserve(uids.size());
            uids.removeIf([&seen](const QString &uid) {
                if (seen.contains(uid)) return true;
                seen.insert(uid);
                return false;
            });
        }
        const qsizetype to = std::min(uids.size(), from + kSentTasksPerTurn);
        QStringList keys;
        keys.reserve((to - from) * 3);
        for (qsizetype i = from; i < to; ++i) {
            const QString &uid = uids[i];
            const QString up = uid.toUpper(), low = uid.toLower();
            keys << uid;
            if (up != uid) keys << up;
            if (low != uid && low != up) keys << low;
        }
        QByteArray scratch;
        for (const auto &chunk : sql::chunks(keys)) {
            std::lock_guard hold(c.gate());
            sqlite::Statement st = c.prepare(QStringLiteral("SELECT rowid, * FROM Tasks WHERE uid IN (") +
                                             sql::placeholders(chunk.size()) + QLatin1Char(')'));
            st.bindAll(sql::toParams(chunk));
            while (st.step()) {
                if (columns.isEmpty()) {
                    for (int i = 1; i < st.columnCount(); ++i) {
                        at.insert(st.columnName(i), int(columns.size()));
                        columns << st.columnName(i);
                    }
                    uidAt = at.value(QStringLiteral("uid"), -1);
                    markAt = at.value(QStringLiteral("canShowTask"), -1);
                    flagAt = at.value(QStringLiteral("needSendObject"), -1);
                    if (uidAt < 0 || markAt < 0 || flagAt < 0) {
                        usable = false;
                        return;
                    }
                }
                Found found{st.integer(0), StoredCopy(st, 1, scratch)};
                const QString key = st.column(1 + uidAt).textOr().toUpper();
                if (const auto before = byKey.constFind(key);
                    before != byKey.constEnd() && before->rowid != found.rowid)
                    ambiguous.insert(key);
                keyOfRowid.insert(found.rowid, key);
                byKey.insert(key, std::move(found));
            }
        }
        for (qsizetype i = from; i < to; ++i) askedFor.insert(uids[i]);
    }

    // At the start of the apply's job, outside its transaction: the rows written since the
    // reading began, by this connection (anything else, and the reading is not used).
    void beginJob(sqlite::Connection &c) {
        if (!usable || !marked) {
            usable = false;
            return;
        }
        const auto written = task_row_changes::changedSince(c, mark, task_row_changes::Changes::every);
        atJob = task_row_changes::mark(c);
        if (!written) {
            usable = false;
            return;
        }
        markStale(c, *written);
    }
    // Inside the job's transaction, before the rows are compared: what the job itself wrote first
    // (the answer's deletions).
    void beforeCompare(sqlite::Connection &c) {
        if (!usable) return;
        const auto written = task_row_changes::writtenSince(c, atJob);
        if (!written) {
            usable = false;
            return;
        }
        markStale(c, *written);
    }
    void markStale(sqlite::Connection &c, const std::vector<qint64> &rowids) {
        QStringList unknown;
        for (const qint64 rowid : rowids) {
            if (const auto key = keyOfRowid.constFind(rowid); key != keyOfRowid.constEnd()) stale.insert(*key);
            unknown << QString::number(rowid);
        }
        // The rows there now under those rowids (inserted since, or given another uid).
        for (const auto &chunk : sql::chunks(unknown)) {
            sqlite::DbParams params;
            for (const QString &r : chunk) params.push_back(DbValue(r.toLongLong()));
            for (const auto &r : c.query(QStringLiteral("SELECT uid FROM Tasks WHERE rowid IN (") +
                                                 sql::placeholders(chunk.size()) + QLatin1Char(')'),
                                         params))
                stale.insert(r.value(QStringLiteral("uid")).textOr().toUpper());
        }
    }
    // Whether a record of this uid, alone with its key among the records compared together, is
    // compared with the copy read ahead.
    bool serves(const QString &uid, const QString &key) const {
        return usable && askedFor.contains(uid) && !stale.contains(key) && !ambiguous.contains(key);
    }
};

void SyncDatabaseHelper::readAheadSentTasks(std::optional<TaskSyncSession> session, QStringList uids) {
    dropSentTasks();
    if (!session || uids.isEmpty()) return;
    auto ahead = std::make_shared<SentTasks>();
    ahead->session = std::move(session);
    ahead->uids = std::move(uids);
    auto reading = [](SqfliteService &database, std::shared_ptr<SentTasks> ahead) -> QCoro::Task<bool> {
        for (qsizetype from = 0; from < ahead->uids.size() && !ahead->stop && ahead->usable;
             from += kSentTasksPerTurn) {
            auto turn = database.read([ahead, from](sqlite::Connection &c) { ahead->readTurn(c, from); });
            co_await std::move(turn);
        }
        co_return ahead->usable;
    };
    auto started = reading(_database, ahead);
    ahead->reading = async::SharedTask<bool>::start(std::move(started));
    _sentTasks = std::move(ahead);
}

void SyncDatabaseHelper::dropSentTasks() {
    if (!_sentTasks) return;
    _sentTasks->stop = true;
    // The copies are let go by the reading's last holder (a turn still under way holds it).
    async::releaseOnWorker(std::exchange(_sentTasks, nullptr));
}

QCoro::Task<> SyncDatabaseHelper::sentTasksRead() {
    const std::shared_ptr<SentTasks> ahead = _sentTasks;
    if (!ahead || !ahead->reading.isValid()) co_return;
    try {
        auto done = ahead->reading.result();
        co_await std::move(done);
    } catch (const async::Abandoned &) {
        throw;
    } catch (const std::exception &) {
        ahead->usable = false;
    }
}

namespace {

// Where the records of a section stand against the copies read ahead: each record alone with its
// key in the section and served by the copies is compared with its copy, side by side on a few
// threads (the records are unpacked for it and let go again); the others are read as before.
struct AheadOfRecord {
    bool served = false;
    bool found = false; // a stored row under its key
    QString key;
    StoredTask stored;
};
std::vector<AheadOfRecord> compareWithCopies(const PackedRows &rows, const QHash<QString, int> &timesInAnswer,
                                             const SyncDatabaseHelper::SentTasks &ahead) {
    std::vector<AheadOfRecord> out(rows.size());
    const auto compareRange = [&](std::size_t from, std::size_t to) {
        ColumnPositions positions{&ahead.at, {}, {}};
        for (std::size_t i = from; i < to; ++i) {
            const DbRow row = rows[i].unpack();
            const QString uid = row.value(QStringLiteral("uid")).textOr();
            AheadOfRecord &a = out[i];
            a.key = uid.toUpper();
            if (timesInAnswer.value(a.key) != 1 || !ahead.serves(uid, a.key)) continue;
            a.served = true;
            const auto found = ahead.byKey.constFind(a.key);
            if (found == ahead.byKey.constEnd()) continue; // not stored when read, nor written since
            const StoredCopy::Reader copy(found->copy);
            // Read for another uid of the same letters: this record's own lookup may not meet it.
            if (const QString stored = copy.column(ahead.uidAt).textOr();
                stored != uid && stored != a.key && stored != uid.toLower()) {
                a.served = false;
                continue;
            }
            a.stored = compareStored(copy, ahead.uidAt, ahead.markAt, ahead.flagAt, row, positions.of(row));
            a.found = true;
        }
    };
    const int slices = SyncDatabaseHelper::slicesFor(qsizetype(rows.size()));
    const std::size_t step = (rows.size() + std::size_t(slices) - 1) / std::size_t(std::max(1, slices));
    std::vector<std::exception_ptr> errors(std::size_t(std::max(1, slices)));
    {
        std::vector<std::jthread> helpers;
        for (int s = 1; s < slices; ++s)
            helpers.emplace_back([&, s] {
                try {
                    compareRange(std::min(rows.size(), std::size_t(s) * step),
                                 std::min(rows.size(), std::size_t(s + 1) * step));
                } catch (...) {
                    errors[std::size_t(s)] = std::current_exception();
                }
            });
        compareRange(0, std::min(rows.size(), step));
    }
    for (const auto &e : errors)
        if (e) std::rethrow_exception(e);
    return out;
}

} // namespace

int SyncDatabaseHelper::slicesFor(qsizetype n) {
    // Below a few thousand records a slice of its own costs more than it saves.
    constexpr qsizetype kRecordsPerSlice = 4096;
    const qsizetype cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::clamp<qsizetype>(n / kRecordsPerSlice, 1, std::min<qsizetype>(cores, 4)));
}

QString SyncDatabaseHelper::reasonText(const std::exception &e) {
    if (auto *app = dynamic_cast<const AppError *>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}

QString SyncDatabaseHelper::tableOfRecord(const QString &record) {
    static const QHash<QString, QString> tables = {{"ProjectResponse", "Projects"},
                                                   {"TaskResponse", "Tasks"},
                                                   {"TagResponse", "Tags"},
                                                   {"MarkerResponse", "Markers"},
                                                   {"TaskMessageResponse", "Task_messages"},
                                                   {"TaskFileResponse", "Task_files"},
                                                   {"UserResponse", "Users"},
                                                   {"UserGroupResponse", "Users_groups"},
                                                   {"BoardResponse", "Boards"},
                                                   {"StageResponse", "Stages"},
                                                   {"CardResponse", "Cards"},
                                                   {"CardFileResponse", "Card_files"},
                                                   {"CardMessageResponse", "Card_messages"}};
    return tables.value(record);
}

std::optional<QString> SyncDatabaseHelper::leftOutPart(const QList<SkippedRecord> &skipped) {
    for (const SkippedRecord &r : skipped)
        if (r.uid.isEmpty() || tableOfRecord(r.record).isEmpty()) return r.record.left(200);
    return std::nullopt;
}

namespace {
// The notes of owed full sessions sit in Skipped_records under a name that is no table's, so the
// version lists never read them.
const QString kOwedByFullSync = QStringLiteral("ProcessAll");
} // namespace

QCoro::Task<> SyncDatabaseHelper::noteFullSyncOwed(QString part, std::optional<TaskSyncSession> session) {
    auto job = _database.queue().addOffLoop([part = part.left(200), session](sqlite::Connection &c) {
        if (session && !session->isCurrentSync(c)) return;
        c.execute(QStringLiteral("INSERT OR REPLACE INTO Skipped_records (tableName, uid, usn, reason) VALUES (?, ?, "
                                 "0, ?)"),
                  {kOwedByFullSync, part, QStringLiteral("left out of a ProcessAll answer")});
    });
    co_await std::move(job);
}

QCoro::Task<bool> SyncDatabaseHelper::isFullSyncOwed() {
    auto read = _database.read([](sqlite::Connection &c) {
        return !c.query(QStringLiteral("SELECT 1 FROM Skipped_records WHERE tableName = ? LIMIT 1"), {kOwedByFullSync})
                        .empty();
    });
    co_return co_await std::move(read);
}

QCoro::Task<> SyncDatabaseHelper::clearFullSyncOwed(std::optional<TaskSyncSession> session) {
    auto job = _database.queue().addOffLoop([session](sqlite::Connection &c) {
        if (session && !session->isCurrentSync(c)) return;
        c.execute(QStringLiteral("DELETE FROM Skipped_records WHERE tableName = ?"), {kOwedByFullSync});
    });
    co_await std::move(job);
}

int SyncDatabaseHelper::noteSkipped(sqlite::Connection &c, const QString &table, const QList<SkippedRecord> &records,
                                    QList<SkippedRecord> *news) {
    int fresh = 0;
    for (const auto &r : records) {
        const QString where = table.isEmpty() ? r.record : table;
        bool isNew = true;
        if (!r.uid.isEmpty() && !table.isEmpty()) {
            // Kept at the highest version met; a record met again at the same version is not news.
            isNew = c.execute(QStringLiteral("INSERT INTO Skipped_records (tableName, uid, usn, reason) VALUES (?, ?, "
                                             "?, ?) ON CONFLICT (tableName, uid) DO UPDATE SET usn = excluded.usn, "
                                             "reason = excluded.reason WHERE excluded.usn > Skipped_records.usn"),
                              {table, r.uid, r.usn, r.reason.left(500)}) > 0;
        }
        if (!isNew) continue;
        ++fresh;
        if (news) news->push_back(r);
        logger().warning(QStringLiteral("[SYNC_RECORD] skipped a record that cannot be read: table=%1 uid=%2 usn=%3 "
                                        "reason=%4")
                                 .arg(where, r.uid.isEmpty() ? QStringLiteral("?") : r.uid)
                                 .arg(r.usn)
                                 .arg(r.reason.left(500)));
    }
    return fresh;
}

QCoro::Task<> SyncDatabaseHelper::noteSkippedOfAnswer(std::shared_ptr<DiagnosticReport> report,
                                                      QList<SkippedRecord> records) {
    if (records.isEmpty()) co_return;
    auto job = _database.queue().addOffLoop([records](sqlite::Connection &c) {
        QHash<QString, QList<SkippedRecord>> byTable;
        for (const auto &r : records) byTable[tableOfRecord(r.record)].push_back(r);
        QList<SkippedRecord> news;
        for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) noteSkipped(c, it.key(), it.value(), &news);
        return news;
    });
    const QList<SkippedRecord> news = co_await std::move(job);
    if (!report) co_return;
    // What this run left out of the answer for the first time is in its report (a record met again
    // at the version it was left out at is not news); the run then ends as partial.
    for (const SkippedRecord &r : news) {
        report->observe([&] {
            DiagnosticFinding finding;
            finding.site = QStringLiteral("SyncDatabaseHelper.noteSkipped");
            finding.problem = DiagnosticProblem::invalidResponse;
            finding.consequence = DiagnosticConsequence::notApplied;
            finding.work = DiagnosticWork::responseDecode;
            const QString table = tableOfRecord(r.record);
            if (!table.isEmpty()) {
                finding.table = table;
                finding.uid = DiagnosticReport::safeUid(r.uid);
            } else {
                finding.field = r.record.left(200);
            }
            finding.responseType = r.record.left(200);
            report->findings.push_back(std::move(finding));
        });
    }
}

QString SyncDatabaseHelper::compareRemAndRegularTables(const QString &remTable) {
    static const QHash<QString, QString> pairs = {{"Task_file_rem", "Task_files"},
                                                  {"Card_file_rem", "Card_files"},
                                                  {"Task_message_rem", "Task_messages"},
                                                  {"Card_message_rem", "Card_messages"},
                                                  {"Project_rem", "Projects"},
                                                  {"Task_rem", "Tasks"},
                                                  {"Card_rem", "Cards"},
                                                  {"Board_rem", "Boards"},
                                                  {"Tag_rem", "Tags"},
                                                  {"Marker_rem", "Markers"},
                                                  {"File_rem", "Files"}};
    return pairs.value(remTable);
}

QCoro::Task<> SyncDatabaseHelper::syncData(std::shared_ptr<DiagnosticReport> report,
                                           std::shared_ptr<SyncTimingLogger> timing, TablePart part,
                                           std::optional<TaskSyncSession> session) {
    if (part.rows.empty() && !part.convertError && !part.convertLater && part.deletions.isEmpty() &&
        part.toProcessDeleted.isEmpty() && part.skipped.isEmpty())
        co_return;
    auto ctx = std::make_shared<FailureContext>();
    ctx->table = part.table;
    schema::requireTable(part.table);

    // The writes of the table's section, at most kRowsPerPiece rows each: they run one piece at a time on the
    // database thread inside the section's one transaction, so the connection's other users (reads of
    // the main loop, reads queued for the database thread) get their turn between two pieces.
    std::vector<sqlite::Batch> pieces;
    int rowsToWrite = 0;
    QStringList held; // the stored uids of the tasks whose marks are held, once the section is written
    auto steps = [&, ctx](sqlite::Connection &c) {
        if (auto later = std::exchange(part.convertLater, nullptr)) later(part);
        if (!part.skipped.isEmpty()) {
            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.noteSkipped");
            ctx->work = DiagnosticWork::sqlWrite;
            noteSkipped(c, part.table, part.skipped);
        }
        // Removed uids: deletions, then acknowledged deletions, each once.
        QStringList removed;
        QSet<QString> seen;
        for (const auto &list : {part.deletions, part.toProcessDeleted})
            for (const auto &u : list)
                if (!seen.contains(u)) {
                    seen.insert(u);
                    removed << u;
                }

        if (!part.deletions.isEmpty()) {
            const QString step = QStringLiteral("SyncDatabaseHelper._syncData.deleteBatch");
            startStep(timing, step, QStringLiteral("Ожидание batch удалений SQLite"), QStringLiteral("sqlWrite"),
                      part.table, QStringLiteral("операций batch"));
            ctx->stage = step;
            ctx->work = DiagnosticWork::sqlWrite;
            ctx->uid = singleUid(part.deletions);
            try {
                sqlite::Batch batch;
                const QString sql = QStringLiteral("DELETE FROM ") + part.table + QStringLiteral(" WHERE uid = ?");
                for (const auto &u : part.deletions) batch.add(sql, {u});
                batch.commit(c);
            } catch (...) {
                completeStep(timing, step, int(part.deletions.size()));
                throw;
            }
            completeStep(timing, step, int(part.deletions.size()));
        }

        if (!part.toProcessDeleted.isEmpty() && part.remTable) {
            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.removeProcessDeleted");
            ctx->work = DiagnosticWork::sqlWrite;
            ctx->table = *part.remTable;
            ctx->uid = singleUid(part.toProcessDeleted);
            // Members removed on this device are keyed by e-mail; the server acknowledges them by
            // the same text.
            const QString remKey =
                    *part.remTable == QLatin1String("Employees_rem") ? QStringLiteral("email") : QStringLiteral("uid");
            const QString entity = compareRemAndRegularTables(*part.remTable);
            for (const auto &chunk : sql::chunks(part.toProcessDeleted)) {
                ctx->table = *part.remTable;
                deleteIn(c, *part.remTable, remKey, chunk);
                if (!entity.isEmpty()) {
                    ctx->table = entity;
                    deleteIn(c, entity, QStringLiteral("uid"), chunk);
                }
            }
            ctx->table = part.table;
        }

        if (part.table == QLatin1String("Markers") && !removed.isEmpty()) {
            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.clearMarkerLinks");
            ctx->work = DiagnosticWork::sqlWrite;
            ctx->table = QStringLiteral("Tasks");
            clearDeletedMarkerLinksInTasks(c, removed);
            ctx->table = part.table;
        }

        if (part.convertError) {
            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.prepare");
            ctx->work = DiagnosticWork::convert;
            ctx->uid.reset();
            std::rethrow_exception(part.convertError);
        }
        if (part.rows.empty()) return;

        ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.readTombstones");
        ctx->work = DiagnosticWork::sqlRead;
        ctx->uid.reset();
        // The section's rows are moved along, never copied: a sort's answer gives back tens of
        // thousands of them.
        PackedRows rows = withoutTombstoned(c, part.table, std::exchange(part.rows, {}));
        // A row whose deletion by this device the same answer acknowledges is not written back: the
        // PutAll carried the row as it was before the deletion and its tombstone, and the row stays
        // deleted (its tombstone has just been removed, so the check above no longer sees it).
        if (!part.toProcessDeleted.isEmpty() && part.remTable && *part.remTable != QLatin1String("Employees_rem")) {
            QSet<QString> acknowledged;
            for (const auto &u : part.toProcessDeleted) acknowledged.insert(u.toUpper());
            std::erase_if(rows, [&](const PackedRow &row) {
                return acknowledged.contains(row.value(QStringLiteral("uid")).textOr().toUpper());
            });
        }
        if (rows.empty()) return;

        if (part.table == QLatin1String("Users")) {
            QStringList logins;
            for (const auto &r : rows) logins << r.value(QStringLiteral("login")).textOr();
            try {
                // Rows with unsent changes stay: they are this device's edits, sent in the next PutAll.
                sql::inTransaction(
                        c, [&] { deleteIn(c, QStringLiteral("Users"), QStringLiteral("login"), logins, kGuard); },
                        QStringLiteral("vel_users_cleanup"));
            } catch (...) {
                record(report, std::current_exception(), QStringLiteral("SyncDatabaseHelper._syncData.usersCleanup"),
                       QStringLiteral("Users"), DiagnosticWork::sqlWrite);
            }
        }

        // What this job wrote so far (the answer's deletions) is read again too.
        if (part.readAhead) part.readAhead->beforeCompare(c);
        const bool guarded = guardedTables().contains(part.table);
        const QString where = QStringLiteral("uid = ? ") + (guarded ? kGuard : QString());
        // A stored task is updated in the columns the answer changes, and not at all when it changes
        // none: every indexed column set anew rewrites its index entries (the table has dozens of
        // indexes), and another device's edit of a few fields would cost as much as the whole row.
        // The stored rows are read a slice at a time, beside the slice's statements. A uid the
        // answer holds more than once is written whole each time, as the rows follow one another.
        const bool onlyChanged = part.table == QLatin1String("Tasks");
        QHash<QString, int> timesInAnswer;
        if (onlyChanged)
            for (const auto &row : rows) ++timesInAnswer[row.value(QStringLiteral("uid")).textOr().toUpper()];
        // The records served by the copies read ahead, compared with them at once.
        std::vector<AheadOfRecord> ahead;
        if (onlyChanged && part.readAhead && part.readAhead->usable)
            ahead = compareWithCopies(rows, timesInAnswer, *part.readAhead);
        // The copies have served (or cannot): let go before the section's statements are made.
        part.readAhead.reset();
        const auto served = [&ahead](std::size_t i) { return !ahead.empty() && ahead[i].served; };
        std::optional<StatementTexts> texts;
        rowsToWrite = int(rows.size());
        ctx->uid = rows.size() == 1 ? DiagnosticReport::safeUid(rows.front().value(QStringLiteral("uid")).textOr())
                                    : std::nullopt;
        QHash<QString, QString> existing;
        // The stored tasks of a slice that change in the same columns, by their column list.
        struct SameColumns {
            QString single; // the statement of one task alone
            QStringList columns;
            int rows = 0;
            sqlite::DbParams params; // each task's stored uid, then its values
        };
        QHash<QString, SameColumns> groups;
        for (std::size_t from = 0; from < rows.size(); from += kRowsPerPiece) {
            const std::size_t to = std::min(rows.size(), from + std::size_t(kRowsPerPiece));
            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.readExisting");
            ctx->work = DiagnosticWork::sqlRead;
            ctx->uid.reset();
            // A piece's tasks are unpacked before their stored rows are read, so that each stored
            // row is compared with its record where it is read.
            // (Those compared with their copies already are unpacked only for a statement of the
            // whole row.)
            std::vector<std::optional<DbRow>> unpacked;
            QHash<QString, StoredTask> stored;
            if (onlyChanged) {
                unpacked.resize(to - from);
                std::vector<const DbRow *> toRead;
                toRead.reserve(to - from);
                for (std::size_t i = from; i < to; ++i) {
                    if (served(i)) continue;
                    unpacked[i - from] = rows[i].unpack();
                    rows[i] = PackedRow();
                    toRead.push_back(&*unpacked[i - from]);
                }
                if (!toRead.empty()) stored = storedTasks(c, part.table, toRead);
            } else if (from == 0) {
                existing = existingUids(c, part.table, rows);
            }

            ctx->stage = QStringLiteral("SyncDatabaseHelper._syncData.prepare");
            ctx->work = DiagnosticWork::convert;
            for (std::size_t i = from; i < to; ++i) {
                // Unpacked one at a time; once its statement holds the values the row goes, so the
                // two are not held side by side (a sort's answer gives back tens of thousands of rows).
                struct LetGo {
                    PackedRow &row;
                    ~LetGo() { row = PackedRow(); }
                } letGo{rows[i]};
                const bool compared = served(i);
                std::optional<DbRow> own;
                if (onlyChanged && !compared) own = std::move(unpacked[i - from]);
                else if (!onlyChanged) own = rows[i].unpack();
                const qsizetype columns = own ? own->size() : rows[i].size();
                // A record compared with its copy is unpacked here only when it is written whole.
                const auto record = [&]() -> const DbRow & {
                    if (!own) own = rows[i].unpack();
                    return *own;
                };
                if (pieces.empty() || pieces.back().size() >= kRowsPerPiece) pieces.emplace_back();
                sqlite::Batch &batch = pieces.back();
                const QString key = compared ? ahead[i].key : record().value(QStringLiteral("uid")).textOr().toUpper();
                // Made when a statement of the whole row is written: a task the answer gives back
                // changed in a few columns (or in none) needs neither text.
                const auto wholeRow = [&]() -> const StatementTexts & {
                    const DbRow &row = record();
                    if (!texts || texts->columns != row.columns())
                        texts = StatementTexts{row.columns(), sql::insertSql(part.table, row, sql::Conflict::Replace),
                                               sql::updateSql(part.table, row, where, sql::Conflict::Replace)};
                    return *texts;
                };
                std::optional<QString> storedUid;
                StoredTask *storedRow = nullptr;
                if (compared) {
                    if (ahead[i].found) {
                        storedRow = &ahead[i].stored;
                        storedUid = storedRow->uid;
                    }
                } else if (onlyChanged) {
                    if (auto found = stored.find(key); found != stored.end()) {
                        storedRow = &*found;
                        storedUid = found->uid;
                    }
                } else if (auto found = existing.constFind(key); found != existing.constEnd()) {
                    storedUid = *found;
                }
                if (!storedUid) {
                    batch.add(wholeRow().insert, sql::rowParams(record()));
                    continue;
                }
                if (storedRow && timesInAnswer.value(key) == 1) {
                    const bool hold = part.holdMarks && markCanBeHeld(*storedRow);
                    DbRow changed = std::move(storedRow->changed);
                    if (hold) {
                        changed.remove(QStringLiteral("canShowTask"));
                        held << *storedUid;
                    }
                    if (changed.size() == 0) continue;
                    if (changed.size() < columns) {
                        if (changed.size() <= kMostGroupedColumns && !changed.find("uid")) {
                            SameColumns &group = groups[changed.columns().join(QLatin1Char(','))];
                            if (group.rows == 0) {
                                // Made (and its columns checked) as the task's own statement would be.
                                group.single = sql::updateSql(part.table, changed, where, sql::Conflict::Replace);
                                group.columns = changed.columns();
                            }
                            ++group.rows;
                            group.params.push_back(*storedUid);
                            for (const auto &e : changed) group.params.push_back(e.second);
                            continue;
                        }
                        sqlite::DbParams params = sql::rowParams(changed);
                        params.push_back(*storedUid);
                        batch.add(sql::updateSql(part.table, changed, where, sql::Conflict::Replace), params);
                        continue;
                    }
                }
                sqlite::DbParams params = sql::rowParams(record());
                params.push_back(*storedUid);
                batch.add(wholeRow().update, params);
            }
            // The slice's tasks that change in the same few columns are written by one statement,
            // their values joined to the rows by uid, after the slice's other statements: each is a
            // task the answer holds once, and the update leaves uid, the table's one unique key, as
            // it is, so no other statement of the answer meets its row.
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                SameColumns &group = *it;
                if (group.rows == 0) continue;
                const qsizetype width = group.columns.size() + 1;
                if (group.rows == 1) {
                    if (pieces.empty() || pieces.back().size() >= kRowsPerPiece) pieces.emplace_back();
                    sqlite::DbParams params(group.params.begin() + 1, group.params.end());
                    params.push_back(group.params.front());
                    pieces.back().add(group.single, params);
                } else {
                    // A piece of its own: a piece holds at most a slice's rows, whatever its count
                    // of statements.
                    if (pieces.empty() || !pieces.back().isEmpty()) pieces.emplace_back();
                    sqlite::Batch &batch = pieces.back();
                    QStringList sets;
                    for (qsizetype k = 0; k < group.columns.size(); ++k)
                        sets << group.columns[k] + QStringLiteral(" = given.column") + QString::number(k + 2);
                    QString one = QStringLiteral("(?");
                    for (qsizetype k = 1; k < width; ++k) one += QStringLiteral(",?");
                    one += QLatin1Char(')');
                    QStringList values(group.rows, one);
                    batch.add(QStringLiteral("UPDATE OR REPLACE ") + part.table + QStringLiteral(" SET ") +
                                      sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM (VALUES ") +
                                      values.join(QLatin1Char(',')) + QStringLiteral(") AS given WHERE ") + part.table +
                                      QStringLiteral(".uid = given.column1 ") + (guarded ? kGuard : QString()),
                              group.params);
                    pieces.emplace_back();
                }
                group = SameColumns{};
            }
        }
        // An answer whose rows are all stored as they are leaves no statement: no piece to write.
        std::erase_if(pieces, [](const sqlite::Batch &b) { return b.isEmpty(); });
    };
    const QString writeStep = QStringLiteral("SyncDatabaseHelper._syncData.writeBatch");
    auto writePiece = [&, ctx](sqlite::Connection &c, std::size_t i) {
        if (i == 0) {
            startStep(timing, writeStep, QStringLiteral("Ожидание batch записей SQLite"), QStringLiteral("sqlWrite"),
                      part.table, QStringLiteral("операций batch"));
            ctx->stage = writeStep;
            ctx->work = DiagnosticWork::sqlWrite;
        }
        try {
            pieces[i].commit(c);
        } catch (...) {
            completeStep(timing, writeStep, rowsToWrite);
            throw;
        }
        if (i + 1 == pieces.size()) completeStep(timing, writeStep, rowsToWrite);
    };

    std::exception_ptr failure;
    try {
        // One transaction for the table's section: a failed write takes back the deletions and the
        // users cleanup before it, so no row is left removed and not written again. The sync
        // service outlives its applies: the section is written off the main loop, as one job of the
        // write queue, so no other job lands inside its transaction.
        const bool guardedBySession = bool(part.taskSession);
        auto open = [&, session, guardedBySession](sqlite::Connection &c) {
            if (guardedBySession && (!session || !session->isCurrentSync(c))) {
                if (session) qDebug().noquote() << "[TASK_SYNC] skipped closed session";
                return false;
            }
            steps(c);
            return true;
        };
        auto job = _database.queue().add([&](sqlite::Connection &) -> QCoro::Task<> {
            bool began = false;
            std::exception_ptr error;
            try {
                auto first = _database.readInJob([&](sqlite::Connection &conn) {
                    if (conn.inTransaction()) {
                        // Inside a transaction someone else holds: all in one piece, under a savepoint
                        // (and every stored row read: what that transaction wrote cannot be named).
                        part.readAhead.reset();
                        sql::inTransaction(conn, [&] {
                            if (open(conn))
                                for (std::size_t i = 0; i < pieces.size(); ++i) writePiece(conn, i);
                        });
                        return false;
                    }
                    if (part.readAhead) part.readAhead->beginJob(conn);
                    conn.begin(sqlite::TransactionMode::Deferred);
                    began = true;
                    return open(conn);
                });
                if (co_await std::move(first)) {
                    // Pieces that go quickly (records given back as they are stored) go several to
                    // a turn, up to a frame's time: each turn is a trip through the main loop.
                    for (std::size_t i = 0; i < pieces.size();) {
                        auto turn = _database.readInJob([&](sqlite::Connection &conn) {
                            QElapsedTimer spent;
                            spent.start();
                            do writePiece(conn, i++);
                            while (i < pieces.size() && spent.elapsed() < kTurnMs);
                        });
                        co_await std::move(turn);
                    }
                }
                if (began) {
                    // The section's rows are let go here too: freeing tens of thousands of them is
                    // work for the database thread, not for the main loop.
                    auto commit = _database.readInJob([&](sqlite::Connection &conn) {
                        conn.commit();
                        std::vector<sqlite::Batch>().swap(pieces);
                        PackedRows().swap(part.rows);
                        part.readAhead.reset();
                    });
                    co_await std::move(commit);
                    began = false;
                }
            } catch (const async::Abandoned &) {
                throw;
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                if (began) {
                    auto rollback = _database.readInJob([&](sqlite::Connection &conn) {
                        conn.rollback();
                        part.readAhead.reset();
                    });
                    co_await std::move(rollback);
                }
                std::rethrow_exception(error);
            }
        });
        co_await std::move(job);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        record(report, failure, ctx->stage, ctx->table, ctx->work, ctx->uid);
        std::rethrow_exception(failure);
    }
    if (!held.isEmpty()) holdMarks(session, held);
}

void SyncDatabaseHelper::holdMarks(const std::optional<TaskSyncSession> &session, const QStringList &uids) {
    if (!session) return;
    if (_heldMarks.session != session) _heldMarks = HeldMarks{session, {}};
    if (_heldMarks.uids.isEmpty()) _heldMarks.uids = uids;
    else _heldMarks.uids << uids;
}

namespace {

template <class Model, class R>
DbRow rowOf(const R &record) {
    return Model::fromResponse(record).toMap();
}

template <class Section>
const QStringList &deletionsOf(const Section &s) {
    if constexpr (requires { s.listDeleteObjects.has_value(); }) {
        static const QStringList empty;
        return s.listDeleteObjects ? *s.listDeleteObjects : empty;
    } else {
        return s.listDeleteObjects;
    }
}

using put_all::detail::listOf;

} // namespace

namespace {

// One numbered apply step of an answer: a timing step around the table's job.
struct StepNamer {
    QString prefix;
    int number = 0;
    QString next() { return prefix + QString::number(++number); }
};

} // namespace

QCoro::Task<> SyncDatabaseHelper::applyStages(std::shared_ptr<DiagnosticReport> report,
                                              const QList<BoardResponse> &boards, bool replaceAll, QString stage) {
    for (const auto &board : boards) {
        std::vector<DbRow> rows;
        QSet<QString> seen;
        for (qsizetype i = 0; i < board.stages.size(); ++i) {
            // A column listed twice keeps its first place.
            if (seen.contains(board.stages[i].uid.toUpper())) continue;
            seen.insert(board.stages[i].uid.toUpper());
            rows.push_back(Stage::fromResponse(board.stages[i], board.uid, double(i + 1)).toMap());
        }
        const QString boardUid = board.uid;
        try {
            auto job = _database.queue().addOffLoop([rows, boardUid, replaceAll](sqlite::Connection &c) {
                sql::inTransaction(c, [&] {
                    // A board changed here since the request was built (a column moved or added
                    // meanwhile) keeps its own columns: the next upload sends them.
                    const DbRows local = c.query(QStringLiteral("SELECT usn FROM Boards WHERE uid = ?"), {boardUid});
                    if (!local.empty() && local.front().value("usn").isInt() && local.front().value("usn").intOr() == 0)
                        return;
                    if (replaceAll) c.execute(QStringLiteral("DELETE FROM Stages WHERE boardUid = ?"), {boardUid});
                    for (const auto &r : rows)
                        c.execute(sql::insertSql(QStringLiteral("Stages"), r), sql::rowParams(r));
                });
            });
            co_await std::move(job);
        } catch (...) {
            record(report, std::current_exception(), stage, QStringLiteral("Stages"), DiagnosticWork::sqlWrite);
            throw;
        }
    }
}

QCoro::Task<> SyncDatabaseHelper::usersFromEmployees(std::shared_ptr<DiagnosticReport> report, QString login,
                                                     QString userUid) {
    try {
        auto read = _database.read([](sqlite::Connection &db) {
            return std::pair{db.query(QStringLiteral("SELECT login FROM Users")),
                             db.query(QStringLiteral("SELECT * FROM Employees"))};
        });
        const auto [users, employees] = co_await std::move(read);
        QSet<QString> logins;
        for (const auto &r : users) logins.insert(r.value("login").textOr().toLower());
        for (const auto &e : employees) {
            const QString email = e.value("email").textOr();
            // Logins compare without regard to case: the signed-in user's row must not be inserted
            // a second time because the member list spells the e-mail differently.
            if (logins.contains(email.toLower())) continue;
            logins.insert(email.toLower());
            const bool self = email.compare(login, Qt::CaseInsensitive) == 0;
            const QString uid = self ? userUid : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            DbRow row{{"uid", uid},
                      {"usn", 0},
                      {"isTempEntity", 0},
                      {"needSendObject", 0},
                      {"orderInt", 0},
                      {"orderIntUsn", 0},
                      {"login", email},
                      {"title", e.value("name").textOr()},
                      {"titleUsn", 0},
                      {"isCurrentUser", 0},
                      {"phone", e.value("phone").textOr()},
                      {"phoneUsn", 0}};
            auto job = _database.queue().addOffLoop([row](sqlite::Connection &c) {
                c.execute(sql::insertSql(QStringLiteral("Users"), row, sql::Conflict::Ignore), sql::rowParams(row));
            });
            co_await std::move(job);
        }
    } catch (...) {
        record(report, std::current_exception(), QStringLiteral("SyncDatabaseHelper.syncDbFromProcessAll.users"),
               QStringLiteral("Users"), DiagnosticWork::sqlWrite);
        throw;
    }
}

QCoro::Task<> SyncDatabaseHelper::syncDbFromProcessAll(std::shared_ptr<DiagnosticReport> report,
                                                       ResponseProcessAll answer,
                                                       std::optional<TaskSyncSession> session,
                                                       std::shared_ptr<SyncTimingLogger> timing, QString login,
                                                       QString userUid) {
    StepNamer steps{QStringLiteral("syncDbFromProcessAll_")};
    {
        auto note = noteSkippedOfAnswer(report, answer.skipped);
        co_await std::move(note);
    }
    auto run = [&](const QString &word, TablePart part) -> QCoro::Task<> {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: ") + word, QStringLiteral("apply"));
        auto job = syncData(report, timing, std::move(part), session);
        co_await std::move(job);
        completeStep(timing, name);
    };
    auto part = [](const QString &table, const auto &section, auto toRow, bool taskSession = false,
                   bool upper = false) {
        TablePart p = convertInJob(table, listOf(section.listAddObjects), toRow);
        p.deletions = deletionsOf(section);
        p.taskSession = taskSession;
        p.upperCaseKey = upper;
        return p;
    };
    {
        auto s = run(QStringLiteral("projects"),
                     part(QStringLiteral("Projects"), answer.projectsResponse, rowOf<Project, ProjectResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("tasks"),
                     part(QStringLiteral("Tasks"), answer.tasksResponse, rowOf<Task, TaskResponse>, true));
        co_await std::move(s);
    }
    {
        auto s =
                run(QStringLiteral("tags"), part(QStringLiteral("Tags"), answer.tagsResponse, rowOf<Tag, TagResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("markers"),
                     part(QStringLiteral("Markers"), answer.markersResponse, rowOf<MarkerModel, MarkerResponse>, true,
                          true));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("taskMessages"),
                     part(QStringLiteral("Task_messages"), answer.taskMessagesResponse,
                          rowOf<TaskMessage, TaskMessageResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("taskFiles"),
                     part(QStringLiteral("Task_files"), answer.taskFilesResponse, rowOf<TaskFile, TaskFileResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(
                QStringLiteral("usersGroups"),
                part(QStringLiteral("Users_groups"), answer.userGroupsResponse, rowOf<UserGroup, UserGroupResponse>));
        co_await std::move(s);
    }
    {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: users"), QStringLiteral("apply"));
        answer = withSignedInUser(answer, userUid);
        completeStep(timing, name);
    }
    {
        auto s = run(QStringLiteral("users"),
                     part(QStringLiteral("Users"), answer.usersResponse, rowOf<User, UserResponse>));
        co_await std::move(s);
    }
    {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: users/employees"), QStringLiteral("apply"));
        auto s = usersFromEmployees(report, login, userUid);
        co_await std::move(s);
        completeStep(timing, name);
    }
    {
        auto s = run(QStringLiteral("boards"),
                     part(QStringLiteral("Boards"), answer.boardsResponse, rowOf<Board, BoardResponse>, false, true));
        co_await std::move(s);
    }
    {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: stages"), QStringLiteral("apply"));
        auto s = applyStages(report, answer.boardsResponse.listAddObjects, false,
                             QStringLiteral("SyncDatabaseHelper.syncDbFromProcessAll.stages"));
        co_await std::move(s);
        completeStep(timing, name);
    }
    {
        auto s = run(QStringLiteral("cards"),
                     part(QStringLiteral("Cards"), answer.cardsResponse, rowOf<Card, CardResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("cardFiles"),
                     part(QStringLiteral("Card_files"), answer.cardFilesResponse, rowOf<CardFile, CardFileResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("cardMessages"),
                     part(QStringLiteral("Card_messages"), answer.cardMessagesResponse,
                          rowOf<CardMessage, CardMessageResponse>));
        co_await std::move(s);
    }
}

QCoro::Task<> SyncDatabaseHelper::syncDbFromSessionChanges(std::shared_ptr<DiagnosticReport> report,
                                                           GetSessionChangesResponse answer,
                                                           std::optional<TaskSyncSession> session,
                                                           std::shared_ptr<SyncTimingLogger> timing, QString userUid) {
    StepNamer steps{QStringLiteral("syncDbFromSessionChanges_")};
    {
        auto note = noteSkippedOfAnswer(report, answer.skipped);
        co_await std::move(note);
    }
    auto run = [&](const QString &word, TablePart part) -> QCoro::Task<> {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: ") + word, QStringLiteral("apply"));
        auto job = syncData(report, timing, std::move(part), session);
        co_await std::move(job);
        completeStep(timing, name);
    };
    auto part = [](const QString &table, const auto &section, auto toRow, bool taskSession = false) {
        TablePart p = convertInJob(table, listOf(section.listAddObjects), toRow);
        p.deletions = deletionsOf(section);
        p.taskSession = taskSession;
        return p;
    };
    {
        auto s = run(QStringLiteral("projects"),
                     part(QStringLiteral("Projects"), answer.projectsResponse, rowOf<Project, ProjectResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("tasks"),
                     part(QStringLiteral("Tasks"), answer.tasksResponse, rowOf<Task, TaskResponse>, true));
        co_await std::move(s);
    }
    {
        auto s =
                run(QStringLiteral("tags"), part(QStringLiteral("Tags"), answer.tagsResponse, rowOf<Tag, TagResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("markers"),
                     part(QStringLiteral("Markers"), answer.markersResponse, rowOf<MarkerModel, MarkerResponse>, true));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("taskMessages"),
                     part(QStringLiteral("Task_messages"), answer.taskMessagesResponse,
                          rowOf<TaskMessage, TaskMessageResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("taskFiles"),
                     part(QStringLiteral("Task_files"), answer.taskFilesResponse, rowOf<TaskFile, TaskFileResponse>));
        co_await std::move(s);
    }
    {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: users"), QStringLiteral("apply"));
        answer = withSignedInUser(answer, userUid);
        completeStep(timing, name);
    }
    {
        auto s = run(QStringLiteral("users"),
                     part(QStringLiteral("Users"), answer.usersResponse, rowOf<User, UserResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("boards"),
                     part(QStringLiteral("Boards"), answer.boardsResponse, rowOf<Board, BoardResponse>));
        co_await std::move(s);
    }
    {
        const QString name = steps.next();
        startStep(timing, name, QStringLiteral("Применение ответа: stages"), QStringLiteral("apply"));
        auto s = applyStages(report, answer.boardsResponse.listAddObjects, true,
                             QStringLiteral("SyncDatabaseHelper.syncDbFromSessionChanges.stages"));
        co_await std::move(s);
        completeStep(timing, name);
    }
    {
        auto s = run(QStringLiteral("cards"),
                     part(QStringLiteral("Cards"), answer.cardsResponse, rowOf<Card, CardResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("cardFiles"),
                     part(QStringLiteral("Card_files"), answer.cardFilesResponse, rowOf<CardFile, CardFileResponse>));
        co_await std::move(s);
    }
    {
        auto s = run(QStringLiteral("cardMessages"),
                     part(QStringLiteral("Card_messages"), answer.cardMessagesResponse,
                          rowOf<CardMessage, CardMessageResponse>));
        co_await std::move(s);
    }
}

QCoro::Task<> SyncDatabaseHelper::syncDbFromPutAll(std::shared_ptr<DiagnosticReport> report, PutAllResponse answer,
                                                   std::optional<TaskSyncSession> session,
                                                   std::shared_ptr<SyncTimingLogger> timing, QString userUid) {
    {
        auto note = noteSkippedOfAnswer(report, answer.skipped);
        co_await std::move(note);
    }
    auto part = [](const QString &table, const auto &section, auto toRow, const QString &rem,
                   bool taskSession = false) {
        TablePart p = convertInJob(table, listOf(section.listChangeObjects), toRow);
        p.deletions = deletionsOf(section);
        for (const auto &d : listOf(section.listProcessDeleted)) p.toProcessDeleted << d.uid;
        p.remTable = rem;
        p.taskSession = taskSession;
        return p;
    };
    auto run = [&](TablePart p) -> QCoro::Task<> {
        auto job = syncData(report, timing, std::move(p), session);
        co_await std::move(job);
    };
    {
        auto s = run(part("Projects", answer.projectsResponse, rowOf<Project, ProjectResponse>, "Project_rem"));
        co_await std::move(s);
    }
    {
        // Acknowledged user-group deletions end only their tombstones.
        auto s = run(part("Users_groups", answer.userGroupsResponse, rowOf<UserGroup, UserGroupResponse>,
                          "Users_groups_rem"));
        co_await std::move(s);
    }
    {
        // The answer to this device's own PutAll gives back what it sent: the marks of the tasks it
        // leaves as they are go to the visibility pass unwritten.
        TablePart tasks = part("Tasks", answer.tasksResponse, rowOf<Task, TaskResponse>, "Task_rem", true);
        tasks.holdMarks = true;
        // The stored rows of the tasks sent, read while the answer was awaited: what is left to
        // read is read with the others.
        if (const std::shared_ptr<SentTasks> ahead = std::exchange(_sentTasks, nullptr)) {
            ahead->stop = true;
            if (ahead->session == session && ahead->reading.isValid()) {
                bool usable = false;
                try {
                    auto done = ahead->reading.result();
                    usable = co_await std::move(done);
                } catch (const async::Abandoned &) {
                    throw;
                } catch (const std::exception &) {}
                if (usable) tasks.readAhead = ahead;
            }
            if (!tasks.readAhead) async::releaseOnWorker(ahead);
        }
        auto s = run(std::move(tasks));
        co_await std::move(s);
    }
    {
        auto s = run(part("Tags", answer.tagsResponse, rowOf<Tag, TagResponse>, "Tag_rem"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Markers", answer.markersResponse, rowOf<MarkerModel, MarkerResponse>, "Marker_rem", true));
        co_await std::move(s);
    }
    {
        auto s = run(part("Task_messages", answer.taskMessagesResponse, rowOf<TaskMessage, TaskMessageResponse>,
                          "Task_message_rem"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Task_files", answer.taskFilesResponse, rowOf<TaskFile, TaskFileResponse>, "Task_file_rem"));
        co_await std::move(s);
    }
    answer = put_all::withSignedInUser(answer, userUid);
    {
        auto s = run(part("Users", answer.usersResponse, rowOf<User, UserResponse>, "Employees_rem"));
        co_await std::move(s);
    }
    for (const auto &uid : answer.boardsResponse.listDeleteObjects) {
        try {
            auto job = _database.queue().addOffLoop([uid](sqlite::Connection &c) {
                c.execute(QStringLiteral("DELETE FROM Board_rem WHERE uid = ?"), {uid});
            });
            co_await std::move(job);
        } catch (...) {
            record(report, std::current_exception(), QStringLiteral("SyncDatabaseHelper.syncDbFromPutAll.boardRem"),
                   QStringLiteral("Board_rem"), DiagnosticWork::sqlWrite);
            throw;
        }
    }
    {
        auto s = applyStages(report, answer.boardsResponse.listChangeObjects, true,
                             QStringLiteral("SyncDatabaseHelper.syncDbFromPutAll.stages"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Boards", answer.boardsResponse, rowOf<Board, BoardResponse>, "Board_rem"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Cards", answer.cardsResponse, rowOf<Card, CardResponse>, "Card_rem"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Card_files", answer.cardFilesResponse, rowOf<CardFile, CardFileResponse>, "Card_file_rem"));
        co_await std::move(s);
    }
    {
        auto s = run(part("Card_messages", answer.cardMessagesResponse, rowOf<CardMessage, CardMessageResponse>,
                          "Card_message_rem"));
        co_await std::move(s);
    }
}

namespace {

template <class Answer>
QList<std::pair<QString, QStringList>> ownedRemovals(const Answer &a) {
    QList<std::pair<QString, QStringList>> out;
    const auto add = [&](const char *table, const QStringList &uids) {
        if (!uids.isEmpty()) out.push_back({QString::fromLatin1(table), uids});
    };
    add("Task_files", deletionsOf(a.taskFilesResponse));
    add("Task_messages", deletionsOf(a.taskMessagesResponse));
    add("Card_files", deletionsOf(a.cardFilesResponse));
    add("Card_messages", deletionsOf(a.cardMessagesResponse));
    return out;
}

} // namespace

QCoro::Task<SyncDatabaseHelper::RemovedRowOwners>
SyncDatabaseHelper::ownersOfRemovedRows(const ResponseProcessAll &answer) {
    return ownersOf(ownedRemovals(answer));
}

QCoro::Task<SyncDatabaseHelper::RemovedRowOwners>
SyncDatabaseHelper::ownersOfRemovedRows(const GetSessionChangesResponse &answer) {
    return ownersOf(ownedRemovals(answer));
}

QCoro::Task<SyncDatabaseHelper::RemovedRowOwners>
SyncDatabaseHelper::ownersOf(QList<std::pair<QString, QStringList>> removed) {
    if (removed.isEmpty()) co_return RemovedRowOwners{};
    // Queued before the answer's deletions, so it reads the rows they remove.
    auto job = _database.queue().addOffLoop([removed](sqlite::Connection &c) {
        RemovedRowOwners out;
        for (const auto &[table, uids] : removed) {
            const bool ofTasks = table.startsWith(QLatin1String("Task_"));
            const QString column = ofTasks ? QStringLiteral("taskUid") : QStringLiteral("cardUid");
            schema::requireColumn(table, column);
            QStringList &into = ofTasks ? out.taskUids : out.cardUids;
            for (const auto &chunk : sql::chunks(uids)) {
                const auto rows = c.query(
                        QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" AS owner FROM ") + table +
                                QStringLiteral(" WHERE uid IN (") + sql::placeholders(chunk.size()) + QLatin1Char(')'),
                        sql::toParams(chunk));
                for (const auto &r : rows) {
                    const QString owner = r.value(QStringLiteral("owner")).textOr();
                    if (!owner.isEmpty() && !into.contains(owner)) into << owner;
                }
            }
        }
        return out;
    });
    co_return co_await std::move(job);
}

QCoro::Task<QStringList> SyncDatabaseHelper::updateVisibleTasksOptimized(QString login,
                                                                         std::optional<TaskSyncSession> session) {
    if (!session) co_return QStringList{};
    // The marks held for this session go to the pass; those of another session are dropped (its
    // database is no longer the one bound). A pass that fails keeps them for the next one.
    QStringList held;
    if (_heldMarks.session == session) held = std::move(_heldMarks.uids);
    _heldMarks = HeldMarks{};
    std::exception_ptr failure;
    try {
        auto job = _database.queue().addOffLoop([login, s = *session, held](sqlite::Connection &c) {
            return updateTaskVisibilitySync(c, login, s, false, false, held);
        });
        co_return co_await std::move(job);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    holdMarks(session, held);
    std::rethrow_exception(failure);
}

} // namespace vel
