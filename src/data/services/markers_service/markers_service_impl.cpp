/*
 * Reads rows of the Markers table, turns them into elements, and queues inserts, updates, reorders
 * and deletes on the database. Listing goes through the helper, which keeps the rows whose
 * creatorEmail equals the saved login and counts unread tasks for each; the picker uses a query
 * that filters and sorts in SQL and skips the counts. Both put the highest orderInt first, and
 * adding a marker relies on getMarkers to find the order that places it on top. The listing, add,
 * update and delete paths log exceptions and return an empty or false result.
 */
#include "data/services/markers_service/markers_service_impl.h"

#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/services/service_helpers/db_reads.h"
#include "data/services/service_helpers/ordered_updates.h"
#include "data/services/service_helpers/unread_counter.h"

#include <algorithm>
#include <typeinfo>

namespace vel {

namespace {
// Tells OrderedUpdates which table, order column and change counter to write.
const OrderColumn kMarkerOrder{QStringLiteral("Markers"), QStringLiteral("orderInt"), QStringLiteral("orderIntUsn")};
} // namespace

// Case-insensitive substring match on the name that keeps the input order. An empty query matches
// every element, because a string contains the empty string.
QList<MarkerElement> MarkerLists::searchMarkers(const QList<MarkerElement> &elements, const QString &query) {
    QList<MarkerElement> out;
    for (const auto &e : elements)
        if (e.name.toLower().contains(query.toLower())) out.append(e);
    return out;
}

// Folds three cases into nullopt: no storage object, no saved login, and a saved but empty one.
// Callers need a single test before they compare owners.
std::optional<QString> MarkersHelper::login() const {
    auto l = _users ? _users->readUserLogin() : std::nullopt;
    if (!l || l->isEmpty()) return std::nullopt;
    return l;
}

// Needs no database, so the caller supplies the count: the list passes the unread figure, the
// picker passes 0. orderInt is cast to int, so orders have to stay within that range.
MarkerElement MarkersHelper::element(const MarkerModel &m, int count) {
    MarkerElement e;
    e.uid = m.uid;
    e.name = m.name;
    e.order = int(m.orderInt);
    e.foregroundColor = m.textColor;
    e.backgroundColor = m.backColor;
    e.isUppercased = m.isUpperCase;
    e.countElement = count;
    return e;
}

// The counting itself is left to UnreadCounter; this adds the filter on markerUid and passes the
// uid separately for the placeholder.
QCoro::Task<int> MarkersHelper::getUnreadTasksCountByMarkerUid(QString markerUid, QString login) {
    auto job = UnreadCounter::count(_db, QStringLiteral("markerUid = ?"), markerUid, login);
    co_return co_await std::move(job);
}

QCoro::Task<QList<MarkerElement>> MarkersHelper::fetchMarkerFromDb() {
    try {
        // Fetches the rows of all owners; the loop below drops those of other logins.
        auto read = _db.read([](sqlite::Connection &db) { return db.query(QStringLiteral("SELECT * FROM Markers")); });
        const DbRows rows = co_await std::move(read);
        const auto me = login();
        // Without a login no row can be matched to its owner, so the list stays empty rather than
        // showing everyone's markers.
        if (!me) co_return {};
        QList<MarkerElement> out;
        for (const auto &r : rows) {
            const MarkerModel m = MarkerModel::fromMap(r);
            if (m.creatorEmail != *me) continue;
            // One count is awaited per marker, one after the other. Foreign rows are skipped
            // before this point, so the counting grows with the user's own markers only.
            const int count = co_await getUnreadTasksCountByMarkerUid(m.uid, *me);
            out.append(element(m, count));
        }
        // Descending: orders 1, 3, 2 come out as 3, 2, 1. The stable sort keeps the order of
        // reading among equal values.
        std::stable_sort(out.begin(), out.end(),
                         [](const MarkerElement &a, const MarkerElement &b) { return a.order > b.order; });
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error fetching markers from DB [MarkersServiceImpl]"), what(e));
    }
    co_return {};
}

QCoro::Task<std::optional<QList<MarkerElement>>> MarkersServiceImpl::getMarkers() {
    try {
        co_return co_await _helper->fetchMarkerFromDb();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getMarkers() [MarkersServiceImpl]"), what(e));
    }
    co_return std::nullopt;
}

// Returns whole marker rows, not just colours. Nothing is caught here: an exception from the read
// passes to the caller, and getMarkersForPicker turns it into nullopt.
QCoro::Task<QList<MarkerModel>> MarkersServiceImpl::getAllColorHexes(QString login) {
    auto reading = readRows(_db, QStringLiteral("SELECT * FROM Markers WHERE creatorEmail = ? ORDER BY orderInt DESC"),
                            {login});
    const DbRows rows = co_await std::move(reading);
    QList<MarkerModel> out;
    for (const auto &r : rows) out.append(MarkerModel::fromMap(r));
    co_return out;
}

QCoro::Task<std::optional<QList<MarkerElement>>> MarkersServiceImpl::getMarkersForPicker() {
    try {
        const auto login = _helper->login();
        // Having no login is a normal state with nothing to pick, hence an engaged empty list;
        // nullopt is kept for a failed read.
        if (!login) co_return QList<MarkerElement>();
        QList<MarkerElement> out;
        for (const auto &m : co_await getAllColorHexes(*login)) out.append(MarkersHelper::element(m, 0));
        co_return out;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка чтения каталога цветов [MarkersServiceImpl.getMarkersForPicker]: ") +
                               QString::fromLatin1(typeid(e).name()),
                       what(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MarkersServiceImpl::addOrUpdateMarker(QString name, QString login, bool upperCase,
                                                        std::optional<MarkerElement> edited,
                                                        std::optional<QString> textColor,
                                                        std::optional<QString> backColor) {
    try {
        // An absent colour becomes an empty string. On an edit that counts as a value like any
        // other and replaces the stored colour if the edited element carried one.
        const QString text = textColor.value_or(QString()), back = backColor.value_or(QString());
        if (!edited) {
            auto job = addMarker(name, login, upperCase, text, back);
            co_return co_await std::move(job);
        }
        auto job = updateMarker(name, upperCase, *edited, text, back);
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method updateMarker() [MarkersServiceImpl]"), what(e));
    }
    co_return false;
}

QCoro::Task<bool> MarkersServiceImpl::addMarker(QString name, QString login, bool upperCase, QString textColor,
                                                QString backColor) {
    try {
        // A marker without an owner could never be listed again.
        if (login.isEmpty()) throw ArgumentError(QStringLiteral("A marker needs its owner's login"));
        const auto list = co_await getMarkers();
        if (!list) co_return false;
        // The new marker goes one above the highest order so that it is listed first: orders 9, 5
        // and 2 give 10, and an empty list gives 0.
        qint64 order = 0;
        if (!list->isEmpty()) {
            // Seeding from an element rather than from 0 matters for negative orders: -4 and -7
            // give -3, where a seed of 0 would give 1.
            order = list->front().order;
            for (const auto &m : *list) order = std::max<qint64>(order, m.order);
            order += 1;
        }
        MarkerModel m;
        m.uid = Uuids::timeBasedUpper();
        m.creatorEmail = login;
        m.name = name;
        m.orderInt = order;
        m.isUpperCase = upperCase;
        m.textColor = textColor;
        m.backColor = backColor;
        // The row is complete before the job is queued and is captured by value, so the job needs
        // none of this coroutine's locals.
        const DbRow row = m.toMap();
        auto job = _db.queue().addOffLoop([row](sqlite::Connection &db) {
            db.execute(sql::insertSql(MarkerModel::tableName, row, sql::Conflict::None), sql::rowParams(row));
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _addMarker() [MarkersServiceImpl]"), what(e));
    }
    co_return false;
}

// Changes the stored row inside the update callback, so columns outside this edit keep their
// values. Every field that differs raises its own counter by one and sets usn to 0; if nothing
// differs, the counters stay as they were. The result is true when the update reports at least one
// row.
QCoro::Task<bool> MarkersServiceImpl::updateMarker(QString name, bool upperCase, MarkerElement edited,
                                                   QString textColor, QString backColor) {
    try {
        auto job = _db.updateModelByUid<MarkerModel>(
                MarkerModel::tableName, edited.uid, &MarkerModel::fromMap,
                [=](MarkerModel &m) {
                    // The colours are compared with the element the caller edited, the name and
                    // the case further down with the stored row.
                    if (textColor != edited.foregroundColor) {
                        m.textColor = textColor;
                        ++m.textColorUsn;
                        m.usn = 0;
                    }
                    if (backColor != edited.backgroundColor) {
                        m.backColor = backColor;
                        ++m.backColorUsn;
                        m.usn = 0;
                    }
                    // Renaming Work to Home with nameUsn at 3 stores Home, 4 and usn 0; saving
                    // Home again leaves all three alone.
                    if (name != m.name) {
                        m.name = name;
                        ++m.nameUsn;
                        m.usn = 0;
                    }
                    if (upperCase != m.isUpperCase) {
                        m.isUpperCase = upperCase;
                        ++m.isUpperCaseUsn;
                        m.usn = 0;
                    }
                },
                [](const MarkerModel &m) { return m.toMap(); });
        co_return (co_await std::move(job)) > 0;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _updateMarker() [MarkersServiceImpl]"), what(e));
    }
    co_return false;
}

QCoro::Task<bool> MarkersServiceImpl::updateMarkerOrders(std::vector<std::pair<QString, qint64>> orders) {
    OrderEntries entries;
    for (const auto &[u, v] : orders) entries.emplace_back(u, v);
    auto job = OrderedUpdates::commit(_db, QStringLiteral("updateMarkerOrders"), QStringLiteral("marker"),
                                      [entries](sqlite::Connection &db, qint64 &affected) {
                                          OrderedUpdates::apply(db, kMarkerOrder, entries, affected,
                                                                QStringLiteral("Не удалось сохранить порядок цветов"));
                                      });
    co_return co_await std::move(job);
}

// True means the job ran without throwing, not that the marker existed: an unknown uid deletes
// nothing, records nothing and still returns true.
QCoro::Task<bool> MarkersServiceImpl::deleteMarker(QString uid) {
    try {
        auto job = _db.queue().addOffLoop([uid](sqlite::Connection &db) {
            // The delete and its record in Marker_rem share a transaction, so one cannot be stored
            // without the other. The record is written only when a row was really deleted, and OR
            // IGNORE lets a uniqueness conflict pass without an error.
            sql::inTransaction(db, [&] {
                if (db.execute(QStringLiteral("DELETE FROM Markers WHERE uid = ?"), {uid}) > 0)
                    db.execute(QStringLiteral("INSERT OR IGNORE INTO Marker_rem (uid) VALUES (?)"), {uid});
            });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method deleteMarker() [MarkersService]"), what(e));
    }
    co_return false;
}

} // namespace vel
