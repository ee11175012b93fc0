/*
 * Counts unread tasks in two steps on one connection: a query picks the candidates, then a
 * visibility check per task decides which of them count.
 */
#include "data/services/service_helpers/unread_counter.h"

namespace vel::UnreadCounter {

namespace {

int countOn(sqlite::Connection &db, const QString &condition, const QString &value, const QString &login) {
    const DbRows rows = db.query(
            QStringLiteral("SELECT uid, parentUid FROM Tasks WHERE ") + condition +
                    QStringLiteral(" AND status != 1 AND status != 7 AND isReaded = 0 AND NOT (customerEmail != ? AND "
                                   "performerEmail = ? AND status IN (5, 8))"),
            {value, login, login});
    struct Candidate {
        QString uid, parentUid;
    };
    QList<Candidate> list;
    list.reserve(qsizetype(rows.size()));
    for (const auto &r : rows) list.append({r.value("uid").textOr(), r.value("parentUid").textOr()});
    int n = 0;
    qsizetype i = 0;
    while (i < list.size()) {
        if (SqfliteService::canShowTaskOn(db, list[i].uid, login)) {
            ++n;
            ++i;
            continue;
        }
        // A copy is needed, since remove_if overwrites list[i] while the lambda still compares
        // with it. With candidates a, b, c under p and d under q, a hidden a removes a, b and c; i
        // stays put and now points at d.
        const QString parent = list[i].parentUid;
        list.erase(
                std::remove_if(list.begin() + i, list.end(), [&](const Candidate &c) { return c.parentUid == parent; }),
                list.end());
    }
    return n;
}

} // namespace

QCoro::Task<int> count(SqfliteService &db, QString condition, QString value, QString login) {
    // A walk over the tasks: on the database thread, never in the main loop.
    auto read = db.read([condition = std::move(condition), value = std::move(value), login = std::move(login)](
                                sqlite::Connection &conn) { return countOn(conn, condition, value, login); });
    co_return co_await std::move(read);
}

} // namespace vel::UnreadCounter
