#pragma once

#include "core/db/db_row.h"
#include "data/repository/database/sqflite_service.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace vel {

// Order changes that touch several rows run as one write-queue job holding one transaction, so
// a partial renumbering is never stored. Table and column names come from fixed lists of the
// callers (never from outside input); values and uids are bound.
struct OrderColumn {
    QString table;     // "Boards", "Projects", ...
    QString column;    // "orderNew", "orderInt", "favoriteOrder"
    QString usnColumn; // its version counter
};
using OrderEntries = std::vector<std::pair<QString, DbValue>>;

// The failure of an order transaction, with the rows changed before it.
class OrderTransactionError : public StateError {
public:
    OrderTransactionError(const QString &message, qint64 affected) : StateError(message), affectedRows(affected) {}
    qint64 affectedRows;
};

class OrderedUpdates {
public:
    // Inside a job: each entry sets column = value, usnColumn + 1 and usn = 0 on its row, plus the
    // fixed `extraSet` assignments (with their bound `extraParams` in front of the value). With
    // `exactlyOne` an entry that does not change exactly one row throws StateError(failure).
    // `affected` accumulates the rows changed.
    static void apply(sqlite::Connection &db, const OrderColumn &target, const OrderEntries &entries, qint64 &affected,
                      const QString &failure = {}, bool exactlyOne = true, const QString &extraSet = {},
                      const sqlite::DbParams &extraParams = {});

    // Moves one item: parentUidUsn + 1 only when the stored parent (NULL as "") differs,
    // <usnColumn> + 1 only when the stored order differs; then parent, order and usn = 0.
    // Throws StateError(failure) unless exactly one row changed.
    static void moveItem(sqlite::Connection &db, const OrderColumn &target, const QString &uid,
                         const QString &parentUid, const DbValue &order, qint64 &affected, const QString &failure);

    // Runs body in one write-queue job and one transaction. A failure rolls everything back, is
    // logged as "Ошибка транзакции <operation>: entity=<entity>, affectedRows=<n>" and gives false.
    static QCoro::Task<bool> commit(SqfliteService &db, QString operation, QString entity,
                                    std::function<void(sqlite::Connection &, qint64 &)> body);
};

} // namespace vel
