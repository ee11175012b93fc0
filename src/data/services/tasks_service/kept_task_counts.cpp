/*
 * Keeps answers about Tasks rows in memory, as counts per condition or as the rows themselves, and
 * brings them up to date from the rows changed since. A read takes the object's lock, then the
 * connection's gate, asks what changed since the kept mark, takes a new mark, and rereads those
 * rows or walks the table. The mark is what makes kept state usable: a failed read or one inside a
 * transaction resets it, and the next read walks. save() and restore() carry the same state
 * through bytes.
 */
#include "data/services/tasks_service/kept_task_counts.h"

#include "core/errors/errors.h"
#include "data/repository/database/helpers/kept_answer_codec.h"
#include "sqlite/sqlite_connection.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>

#include <algorithm>

namespace vel {

namespace {

// Rowids named in one statement (our own integers, written into its text).
constexpr size_t kRowsPerRead = 500;

// Builds one 0/1 column per condition, c0, c1 and so on, and appends the parameters in the same
// order. Parameters bind in the order their marks stand in the text, so this list has to precede a
// WHERE with parameters of its own.
QString selectList(const std::vector<TaskCondition> &conditions, sqlite::DbParams &params) {
    QStringList columns{QStringLiteral("t.rowid AS r"), QStringLiteral("t.uid AS u")};
    for (size_t i = 0; i < conditions.size(); ++i) {
        columns << QStringLiteral("CASE WHEN (%1) THEN 1 ELSE 0 END AS c%2").arg(conditions[i].sql).arg(i);
        params.insert(params.end(), conditions[i].params.begin(), conditions[i].params.end());
    }
    return columns.join(QStringLiteral(", "));
}

// A row without a uid is told by its rowid.
QString uidOf(const DbRow &row) {
    // The U+0001 prefix keeps the made-up key apart from ordinary uids: a row with rowid 42 and a
    // NULL uid is kept under that character followed by 42.
    const DbValue u = row.value(QStringLiteral("u"));
    return u.isNull() ? QStringLiteral("\x01") + QString::number(row.value(QStringLiteral("r")).intOr()) : u.textOr();
}

// Packs the c columns into a bit mask, bit i for condition i: a row meeting conditions 0 and 2 of
// three gives 1 + 4 = 5. A quint32 has room for 32 conditions, which is the limit count()
// enforces.
quint32 metOf(const DbRow &row, size_t n) {
    quint32 met = 0;
    for (size_t i = 0; i < n; ++i)
        if (row.value(QStringLiteral("c%1").arg(i)).intOr() == 1) met |= quint32(1) << i;
    return met;
}

// The changes that can move counts of these conditions.
task_row_changes::Changes changesFor(const std::vector<TaskCondition> &conditions) {
    QStringList texts;
    for (const TaskCondition &c : conditions) texts << c.sql;
    return task_row_changes::changesReadBy(texts);
}

// The saved bytes' layout; another is not taken.
constexpr qint32 kSavedVersion = 1;

// Feeds a condition to the hash as a stream record. Text is written with its length and the
// parameters with their number, so neighbouring conditions cannot run together. The stream version
// is pinned so that a later run gets the same tag.
void hashCondition(QCryptographicHash &hash, const TaskCondition &c) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << c.sql << qint64(c.params.size());
    for (const DbValue &v : c.params) KeptAnswerCodec<DbValue>::write(out, v);
    hash.addData(bytes);
}

// Brings a kept walk whose file was read at `mark` up to the file as it is now, through `reread`
// of the rows changed since (given as the optional that holds them); false when the changes
// can't be told (the walk stays as it was) or the reread failed (the walk is forgotten).
template <class Reread>
bool catchUp(sqlite::Connection &db, std::optional<task_row_changes::Mark> &mark, task_row_changes::Changes which,
             Reread reread) {
    // The mark moves forward only after the reread has succeeded. Moving it earlier would lose the
    // changed rows if the reread threw.
    const std::optional<std::vector<qint64>> changed = task_row_changes::changedSince(db, *mark, which);
    if (!changed) return false;
    const task_row_changes::Mark now = task_row_changes::mark(db);
    try {
        reread(changed);
    } catch (...) {
        mark.reset();
        return false;
    }
    mark = now;
    return true;
}

} // namespace

// Conditions are hashed in order, since the kept counts and mask bits are told apart by position
// alone: the same two conditions swapped give another tag.
QByteArray KeptTaskCounts::tagOf(const std::vector<TaskCondition> &conditions) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const TaskCondition &c : conditions) hashCondition(hash, c);
    return QByteArrayLiteral("KeptTaskCounts/1/") + hash.result().toHex();
}

std::optional<QByteArray> KeptTaskCounts::save(sqlite::Connection &db, const QString &question,
                                               const std::vector<TaskCondition> &conditions) {
    std::lock_guard hold(_lock);
    std::lock_guard gate(db.gate());
    if (!_mark || _question != question || _counts.size() != conditions.size()) return std::nullopt;
    if (!catchUp(db, _mark, changesFor(conditions), [&](const auto &changed) { reread(db, conditions, *changed); }))
        return std::nullopt;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kSavedVersion;
    out << _question << qint64(_counts.size());
    for (const qint64 c : _counts) out << c;
    out << qint64(_byUid.size());
    // _uidOf is not written, as restore() rebuilds it from the uid and rowid of these entries.
    for (auto it = _byUid.cbegin(); it != _byUid.cend(); ++it) out << it.key() << it->rowid << it->met;
    return bytes;
}

bool KeptTaskCounts::restore(const QString &question, const QByteArray &bytes, const task_row_changes::Mark &mark) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 version = 0;
    QString saved;
    qint64 n = 0;
    in >> version >> saved >> n;
    // The number of counts is checked before it sizes the vector; 32 is the number of bits in
    // Counted::met.
    if (in.status() != QDataStream::Ok || version != kSavedVersion || saved != question || n < 0 || n > 32)
        return false;
    // Everything is decoded into locals and moved into the members only after the last check, so
    // rejected bytes leave the present state as it was.
    std::vector<qint64> counts(size_t(n), 0);
    for (qint64 &c : counts) in >> c;
    qint64 rows = 0;
    if (!kept_codec::readCount(in, rows)) return false;
    QHash<QString, Counted> byUid;
    QHash<qint64, QString> uidOf;
    byUid.reserve(rows);
    uidOf.reserve(rows);
    for (qint64 i = 0; i < rows; ++i) {
        QString uid;
        Counted c;
        in >> uid >> c.rowid >> c.met;
        if (in.status() != QDataStream::Ok) return false;
        byUid.insert(uid, c);
        uidOf.insert(c.rowid, uid);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
    std::lock_guard hold(_lock);
    _question = question;
    _counts = std::move(counts);
    _byUid = std::move(byUid);
    _uidOf = std::move(uidOf);
    _mark = mark;
    return true;
}

// Rows that meet nothing are not kept. An earlier entry of the uid has to be dropped first:
// insert() would replace it here while its old share stayed in _counts.
void KeptTaskCounts::add(const QString &uid, qint64 rowid, quint32 met) {
    if (!met) return;
    _byUid.insert(uid, Counted{rowid, met});
    _uidOf.insert(rowid, uid);
    for (size_t i = 0; i < _counts.size(); ++i)
        if (met & (quint32(1) << i)) ++_counts[i];
}

// Undoes add(): takes the row's old bits off the counts and removes it from both maps. With mask
// 5, counts 0 and 2 go down by one. An unknown uid changes nothing, as for a row that met no
// condition.
void KeptTaskCounts::drop(const QString &uid) {
    const auto it = _byUid.constFind(uid);
    if (it == _byUid.constEnd()) return;
    for (size_t i = 0; i < _counts.size(); ++i)
        if (it->met & (quint32(1) << i)) --_counts[i];
    _uidOf.remove(it->rowid);
    _byUid.erase(it);
}

void KeptTaskCounts::walk(sqlite::Connection &db, const std::vector<TaskCondition> &conditions) {
    ++_walks;
    _counts.assign(conditions.size(), 0);
    _byUid.clear();
    _uidOf.clear();
    sqlite::DbParams params;
    const QString columns = selectList(conditions, params);
    QStringList any;
    // The conditions stand in the statement twice, in the columns and in the WHERE, so their
    // parameters are appended twice. For conditions A and B the list is A, B, A, B.
    for (const TaskCondition &c : conditions) {
        any << QLatin1Char('(') + c.sql + QLatin1Char(')');
        params.insert(params.end(), c.params.begin(), c.params.end());
    }
    const QString sql =
            QStringLiteral("SELECT %1 FROM Tasks t WHERE %2").arg(columns, any.join(QStringLiteral(" OR ")));
    db.forEachRow(sql, params, [&](const DbRow &row) {
        add(uidOf(row), row.value(QStringLiteral("r")).intOr(), metOf(row, conditions.size()));
    });
}

void KeptTaskCounts::reread(sqlite::Connection &db, const std::vector<TaskCondition> &conditions,
                            const std::vector<qint64> &rowids) {
    // What the changed rows met before goes first (a deleted row is gone from the file) ...
    for (const qint64 rowid : rowids) {
        const auto it = _uidOf.constFind(rowid);
        // drop() gets a copy of the uid, because it removes the _uidOf entry this iterator points
        // to.
        if (it != _uidOf.constEnd()) drop(QString(*it));
    }
    // ... then what they meet now; a row that took the uid of one REPLACE deleted unseen
    // stands for it.
    sqlite::DbParams params;
    const QString columns = selectList(conditions, params);
    // The rowids are written into the text, so the same params serve each batch: 1200 changed rows
    // make reads of 500, 500 and 200. A deleted rowid returns no row and so stays dropped.
    for (size_t from = 0; from < rowids.size(); from += kRowsPerRead) {
        QStringList ids;
        for (size_t i = from; i < std::min(rowids.size(), from + kRowsPerRead); ++i) ids << QString::number(rowids[i]);
        const QString sql =
                QStringLiteral("SELECT %1 FROM Tasks t WHERE t.rowid IN (%2)").arg(columns, ids.join(QLatin1Char(',')));
        db.forEachRow(sql, params, [&](const DbRow &row) {
            const QString uid = uidOf(row);
            drop(uid);
            add(uid, row.value(QStringLiteral("r")).intOr(), metOf(row, conditions.size()));
        });
    }
}

// The question is compared as text, together with the number of conditions but not their SQL. A
// caller that changes a condition has to change the question too, or the old counts are carried
// on.
std::vector<qint64> KeptTaskCounts::count(sqlite::Connection &db, const QString &question,
                                          const std::vector<TaskCondition> &conditions) {
    if (conditions.size() > 32) throw ArgumentError(QStringLiteral("more than 32 kept task counts"));
    std::lock_guard hold(_lock);
    std::lock_guard gate(db.gate());
    std::optional<std::vector<qint64>> changed;
    if (_mark && _question == question && _counts.size() == conditions.size())
        changed = task_row_changes::changedSince(db, *_mark, changesFor(conditions));
    const task_row_changes::Mark now = task_row_changes::mark(db);
    try {
        if (changed) reread(db, conditions, *changed);
        else walk(db, conditions);
    } catch (...) {
        // reread() may have dropped rows it did not get to add again; without a mark the next
        // count walks the table.
        _mark.reset();
        throw;
    }
    // Rows read inside an open transaction may still be undone: nothing is kept from them.
    if (db.inTransaction()) _mark.reset();
    else _mark = now;
    _question = question;
    return _counts;
}

void KeptTaskRows::drop(const QString &uid) {
    const auto it = _byUid.constFind(uid);
    if (it == _byUid.constEnd()) return;
    _uidOf.remove(it->first);
    _byUid.erase(it);
}

// Files a row under its uid, which the columns asked for must include. Without the drop() a uid
// that moved from rowid 5 to 9 would leave 5 in _uidOf, and rows() would return the row twice.
void KeptTaskRows::keep(const DbRow &row) {
    const qint64 rowid = row.value(QStringLiteral("r")).intOr();
    const DbValue u = row.value(QStringLiteral("uid"));
    const QString uid = u.isNull() ? QStringLiteral("\x01") + QString::number(rowid) : u.textOr();
    drop(uid);
    _byUid.insert(uid, {rowid, row});
    _uidOf.insert(rowid, uid);
}

// With named changes, drops those rows and selects them again under the condition, so a row that
// no longer meets it stays out. An empty optional rereads all matching rows; an empty list reads
// nothing.
void KeptTaskRows::update(sqlite::Connection &db, const std::optional<std::vector<qint64>> &changed,
                          const QString &columns, const TaskCondition &condition) {
    // The parentheses matter once the rowid test is added: with a OR b left bare, AND would bind
    // to b alone and rows meeting a would come in whatever their rowid.
    const QString select =
            QStringLiteral("SELECT t.rowid AS r, %1 FROM Tasks t WHERE (%2)").arg(columns, condition.sql);
    if (changed) {
        for (const qint64 rowid : *changed) {
            const auto it = _uidOf.constFind(rowid);
            if (it != _uidOf.constEnd()) drop(QString(*it));
        }
        for (size_t from = 0; from < changed->size(); from += kRowsPerRead) {
            QStringList ids;
            for (size_t i = from; i < std::min(changed->size(), from + kRowsPerRead); ++i)
                ids << QString::number((*changed)[i]);
            db.forEachRow(select + QStringLiteral(" AND t.rowid IN (%1)").arg(ids.join(QLatin1Char(','))),
                          condition.params, [&](const DbRow &row) { keep(row); });
        }
    } else {
        ++_walks;
        _byUid.clear();
        _uidOf.clear();
        db.forEachRow(select, condition.params, [&](const DbRow &row) { keep(row); });
    }
}

DbRows KeptTaskRows::rows(sqlite::Connection &db, const QString &question, const QString &columns,
                          const TaskCondition &condition) {
    std::lock_guard hold(_lock);
    std::lock_guard gate(db.gate());
    std::optional<std::vector<qint64>> changed;
    if (_mark && _question == question)
        changed = task_row_changes::changedSince(db, *_mark, task_row_changes::changesReadBy({columns, condition.sql}));
    const task_row_changes::Mark now = task_row_changes::mark(db);
    try {
        update(db, changed, columns, condition);
    } catch (...) {
        _mark.reset();
        throw;
    }
    if (db.inTransaction()) _mark.reset();
    else _mark = now;
    _question = question;
    // QHash keeps no order of its own, so the rowids are sorted on each call.
    std::vector<qint64> order(_uidOf.keyBegin(), _uidOf.keyEnd());
    std::sort(order.begin(), order.end());
    DbRows out;
    out.reserve(order.size());
    for (const qint64 rowid : order) out.push_back(_byUid.value(_uidOf.value(rowid)).second);
    return out;
}

QByteArray KeptTaskRows::tagOf(const QString &columns, const TaskCondition &condition) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(columns.toUtf8());
    hashCondition(hash, condition);
    return QByteArrayLiteral("KeptTaskRows/1/") + hash.result().toHex();
}

std::optional<QByteArray> KeptTaskRows::save(sqlite::Connection &db, const QString &question, const QString &columns,
                                             const TaskCondition &condition) {
    std::lock_guard hold(_lock);
    std::lock_guard gate(db.gate());
    if (!_mark || _question != question) return std::nullopt;
    if (!catchUp(db, _mark, task_row_changes::changesReadBy({columns, condition.sql}),
                 [&](const auto &changed) { update(db, changed, columns, condition); }))
        return std::nullopt;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kSavedVersion;
    out << _question << qint64(_byUid.size());
    for (auto it = _byUid.cbegin(); it != _byUid.cend(); ++it) {
        out << it.key() << it->first;
        KeptAnswerCodec<DbRow>::write(out, it->second);
    }
    return bytes;
}

bool KeptTaskRows::restore(const QString &question, const QByteArray &bytes, const task_row_changes::Mark &mark) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 version = 0;
    QString saved;
    qint64 rows = 0;
    in >> version >> saved;
    if (in.status() != QDataStream::Ok || version != kSavedVersion || saved != question ||
        !kept_codec::readCount(in, rows))
        return false;
    QHash<QString, std::pair<qint64, DbRow>> byUid;
    QHash<qint64, QString> uidOf;
    byUid.reserve(rows);
    uidOf.reserve(rows);
    for (qint64 i = 0; i < rows; ++i) {
        QString uid;
        qint64 rowid = 0;
        DbRow row;
        in >> uid >> rowid;
        if (in.status() != QDataStream::Ok || !KeptAnswerCodec<DbRow>::read(in, row)) return false;
        byUid.insert(uid, {rowid, std::move(row)});
        uidOf.insert(rowid, uid);
    }
    // Nothing has been assigned yet, so a refusal here keeps the rows already held.
    if (!in.atEnd()) return false;
    std::lock_guard hold(_lock);
    _question = question;
    _byUid = std::move(byUid);
    _uidOf = std::move(uidOf);
    _mark = mark;
    return true;
}

} // namespace vel
