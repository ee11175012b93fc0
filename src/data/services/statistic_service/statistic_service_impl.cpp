/*
 * Turns the local Tasks table into the signed-in user's statistics: plain counts, per-day series
 * and a day-by-hour grid. Each query method first resolves the login and, without one, returns
 * zero or an empty result before touching the database. Otherwise it takes an inclusive range of
 * days ending today, assembles SQL with positional placeholders and awaits the read. The
 * completion chart and the heatmap share their filter and sum fragments, so bound values must
 * follow the order in which the placeholders appear in the finished text.
 */
#include "data/services/statistic_service/statistic_service_impl.h"

#include <QHash>

namespace vel {

namespace {

// "dd.MM.yyyy HH:mm:ss" rearranged into a sortable "yyyy-MM-dd HH:mm:ss" (and its date part).
QString sortable(const char *column) {
    const QString c = QString::fromLatin1(column);
    // SQLite's substr counts from 1, and the tail from position 11 brings its leading space along:
    // "05.03.2024 14:30:00" becomes "2024-03-05 14:30:00". The column name is pasted into the SQL
    // rather than bound, so pass only fixed names.
    return QStringLiteral("(substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, 2) || substr(%1, 11))")
            .arg(c);
}
QString sortableDate(const char *column) {
    const QString c = QString::fromLatin1(column);
    return QStringLiteral("(substr(%1, 7, 4) || '-' || substr(%1, 4, 2) || '-' || substr(%1, 1, 2))").arg(c);
}

// Builds the bounds for BETWEEN. They are compared as text with the output of sortable(), so the
// zero padding matters: without it "2024-3-5" would sort after "2024-12-01". The end of the day is
// 23:59:59 because BETWEEN includes both ends.
QString formatSqlDateTime(const QDate &d, bool endOfDay) {
    return QStringLiteral("%1-%2-%3 %4")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'))
            .arg(endOfDay ? QStringLiteral("23:59:59") : QStringLiteral("00:00:00"));
}

// Gives nullopt unless the text is three integers forming a real calendar date, so an empty string
// or "2024-02-30" is rejected instead of reaching the day arithmetic.
std::optional<QDate> parseSqlDateOnly(const QString &text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3) return std::nullopt;
    bool a = false, b = false, c = false;
    const int y = parts[0].toInt(&a), m = parts[1].toInt(&b), d = parts[2].toInt(&c);
    if (!a || !b || !c) return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Takes eight values: the two bounds, then the user's email six times. The three branches exclude
// one another (own task, given to someone else, received from someone else), and each must keep
// the same status list as its counterpart in kCompletedSums, or the breakdown no longer adds up to
// COUNT(*).
const QString kCompletedWhere =
        QStringLiteral("completeTime IS NOT NULL AND completeTime != '' AND ") + sortable("completeTime") +
        QStringLiteral(
                " BETWEEN ? AND ? AND ((status IN (1, 7) AND performerEmail = ? AND customerEmail = ?) OR (status IN "
                "(1, 5, 7) AND performerEmail != ? AND customerEmail = ?) OR (status IN (1, 5, 7) AND performerEmail "
                "= ? AND customerEmail != ?))");

// Takes the email six times. It stands in the SELECT list, ahead of the WHERE clause, so these six
// are bound before the values of kCompletedWhere.
const QString kCompletedSums = QStringLiteral(
        "SUM(CASE WHEN status IN (1, 7) AND performerEmail = ? AND customerEmail = ? THEN 1 ELSE 0 END) AS myTasksCount, "
        "SUM(CASE WHEN status IN (1, 5, 7) AND performerEmail = ? AND customerEmail != ? THEN 1 ELSE 0 END) AS "
        "assignedToMeCount, "
        "SUM(CASE WHEN status IN (1, 5, 7) AND performerEmail != ? AND customerEmail = ? THEN 1 ELSE 0 END) AS "
        "assignedByMeCount");

// The initialiser is positional, so the order here must match the fields of
// StatisticTaskBreakdown. The names must match the aliases used in the queries.
StatisticTaskBreakdown breakdownOf(const DbRow &r) {
    return {int(r.value("myTasksCount").intOr(0)), int(r.value("assignedToMeCount").intOr(0)),
            int(r.value("assignedByMeCount").intOr(0))};
}

} // namespace

StatisticServiceImpl::StatisticServiceImpl(SqfliteService &db, std::shared_ptr<UserStorage> users,
                                           std::function<QString()> workTime, std::function<QDate()> today)
    : _db(db), _users(std::move(users)), _workTime(std::move(workTime)), _today(std::move(today)) {
    if (!_today) _today = [] { return QDate::currentDate(); };
}

std::optional<QString> StatisticServiceImpl::email() const {
    auto l = _users ? _users->readUserLogin() : std::nullopt;
    if (!l || l->isEmpty()) return std::nullopt;
    return l;
}

// Calendar days, so that a day with a daylight-saving change is neither skipped nor repeated.
QPair<QDate, QDate> StatisticServiceImpl::range(StatisticPeriod period) const {
    // Both ends count, hence -6 and -29 for 7 and 30 days: with today at 10 March, the week runs
    // from 4 to 10 March.
    const QDate today = _today();
    return {today.addDays(period == StatisticPeriod::week ? -6 : -29), today};
}

// Reads the first and last hour from text such as "9:00-18:30". An unreadable start falls back to
// 8 while the end is still parsed; an unreadable end, as with empty text, gives {8, 20} as a
// whole.
QPair<int, int> StatisticServiceImpl::workHours(const QString &text) {
    try {
        const QString first = text.section(u'-', 0, 0);
        bool ok = false;
        int from = first.section(u':', 0, 0).toInt(&ok);
        if (!ok) from = 8;
        const QString last = text.section(u'-', -1, -1);
        int to = last.section(u':', 0, 0).toInt(&ok);
        if (!ok) return {8, 20};
        // An end past the full hour takes in one more hour: "18:30" gives 19, while "18:00" stays
        // 18.
        if (last.section(u':', -1, -1) != QLatin1String("00")) to += 1;
        return {from, to};
    } catch (...) {
        return {8, 20};
    }
}

// The condition must hold exactly two placeholders, both for the email, since the bound values are
// the two range ends followed by the email twice.
QCoro::Task<int> StatisticServiceImpl::completedCount(StatisticPeriod period, QString condition) {
    const auto e = email();
    if (!e) co_return 0;
    const auto r = range(period);
    const QString sql = QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE completeTime IS NOT NULL AND "
                                       "completeTime != '' AND ") +
                        sortable("completeTime") + QStringLiteral(" BETWEEN ? AND ? AND ") + condition;
    sqlite::DbParams p{formatSqlDateTime(r.first, false), formatSqlDateTime(r.second, true), *e, *e};
    auto read = _db.read([sql, p](sqlite::Connection &conn) { return int(conn.scalar(sql, p).intOr(0)); });
    co_return co_await std::move(read);
}

QCoro::Task<int> StatisticServiceImpl::getCreatedByMeCount(StatisticPeriod period) {
    const auto e = email();
    if (!e) co_return 0;
    const auto r = range(period);
    // Counts by creation time and customerEmail alone, so unfinished tasks and tasks given to
    // others are included.
    const QString sql = QStringLiteral("SELECT COUNT(*) AS count FROM Tasks WHERE ") + sortable("createdTime") +
                        QStringLiteral(" BETWEEN ? AND ? AND customerEmail = ?");
    sqlite::DbParams p{formatSqlDateTime(r.first, false), formatSqlDateTime(r.second, true), *e};
    auto read = _db.read([sql, p](sqlite::Connection &conn) { return int(conn.scalar(sql, p).intOr(0)); });
    co_return co_await std::move(read);
}

QCoro::Task<int> StatisticServiceImpl::getCompletedByMeCount(StatisticPeriod period) {
    return completedCount(period, QStringLiteral("status = 1 AND performerEmail = ? AND customerEmail = ?"));
}

QCoro::Task<int> StatisticServiceImpl::getAssignedByMeCompletedCount(StatisticPeriod period) {
    return completedCount(period,
                             QStringLiteral("status IN (1, 5, 7) AND performerEmail != ? AND customerEmail = ?"));
}

QCoro::Task<int> StatisticServiceImpl::getAssignedToMeCompletedCount(StatisticPeriod period) {
    return completedCount(period,
                             QStringLiteral("status IN (1, 5, 7) AND performerEmail = ? AND customerEmail != ?"));
}

// The counts walk the whole task table: on the database thread, never in the main loop.
QCoro::Task<DbRows> StatisticServiceImpl::rowsOf(QString sql, sqlite::DbParams params) {
    auto read = _db.read([sql = std::move(sql), params = std::move(params)](sqlite::Connection &conn) {
        return conn.query(sql, params);
    });
    co_return co_await std::move(read);
}

// Produces one point for each day of the range, filling days without a row with zeros, since GROUP
// BY yields no row for them. Rows for only 4 and 6 March in a week-long range still give seven
// points, five of them zero.
QList<StatisticChartPoint> StatisticServiceImpl::series(const QPair<QDate, QDate> &r, const DbRows &rows) const {
    QHash<QString, QPair<int, StatisticTaskBreakdown>> byDate;
    for (const auto &row : rows)
        byDate.insert(row.value("completedDate").textOr(), {int(row.value("count").intOr(0)), breakdownOf(row)});
    QList<StatisticChartPoint> out;
    for (QDate d = r.first; d <= r.second; d = d.addDays(1)) {
        // Must have the same shape as sortableDate(), or the lookup finds nothing and the day
        // shows as zero.
        const QString key = d.toString(QStringLiteral("yyyy-MM-dd"));
        const auto it = byDate.constFind(key);
        out.append(it == byDate.constEnd() ? StatisticChartPoint{d, 0, StatisticTaskBreakdown::zero()}
                                           : StatisticChartPoint{d, it->first, it->second});
    }
    return out;
}

QCoro::Task<QList<StatisticChartPoint>> StatisticServiceImpl::getCompletionChartData(StatisticPeriod period) {
    const auto e = email();
    if (!e) co_return {};
    const auto r = range(period);
    sqlite::DbParams p;
    // Fourteen values in text order: six emails for the sums, two bounds, then six emails for the
    // filter.
    for (int i = 0; i < 6; ++i) p.emplace_back(*e);
    p.emplace_back(formatSqlDateTime(r.first, false));
    p.emplace_back(formatSqlDateTime(r.second, true));
    for (int i = 0; i < 6; ++i) p.emplace_back(*e);
    auto read = rowsOf(QStringLiteral("SELECT ") + sortableDate("completeTime") +
                               QStringLiteral(" AS completedDate, COUNT(*) AS count, ") + kCompletedSums +
                               QStringLiteral(" FROM Tasks WHERE ") + kCompletedWhere +
                               QStringLiteral(" GROUP BY completedDate ORDER BY completedDate"),
                       std::move(p));
    const DbRows rows = co_await std::move(read);
    co_return series(r, rows);
}

QCoro::Task<QList<StatisticChartPoint>> StatisticServiceImpl::getCreateChartData(StatisticPeriod period) {
    const auto e = email();
    if (!e) co_return {};
    const auto r = range(period);
    // The creation date is aliased completedDate because series() looks rows up by that name. Four
    // emails serve the two sums, followed by the bounds and the email for the filter.
    auto read = rowsOf(
            QStringLiteral("SELECT ") + sortableDate("createdTime") +
                    QStringLiteral(
                            " AS completedDate, COUNT(*) AS count, SUM(CASE WHEN performerEmail = ? AND customerEmail = ? "
                            "THEN 1 ELSE 0 END) AS myTasksCount, SUM(CASE WHEN performerEmail != ? AND customerEmail = ? "
                            "THEN 1 ELSE 0 END) AS assignedByMeCount FROM Tasks WHERE ") +
                    sortable("createdTime") +
                    QStringLiteral(
                            " BETWEEN ? AND ? AND customerEmail = ? GROUP BY completedDate ORDER BY completedDate"),
            {*e, *e, *e, *e, formatSqlDateTime(r.first, false), formatSqlDateTime(r.second, true), *e});
    const DbRows rows = co_await std::move(read);
    co_return series(r, rows);
}

QCoro::Task<StatisticWeekHeatmapData> StatisticServiceImpl::getWeekHeatmapData() {
    const auto e = email();
    if (!e) co_return StatisticWeekHeatmapData{};
    const auto [first, last] = workHours(_workTime ? _workTime() : QString());
    StatisticWeekHeatmapData out;
    for (int h = first; h <= last; ++h) out.hours.append(h);
    // Rows are days counted back from today (0 is today, 6 is six days ago) and columns follow
    // out.hours. The grid is zeroed first because the query returns only hours that have
    // completions.
    for (int d = 0; d < 7; ++d) {
        out.counts.append(QList<int>(out.hours.size(), 0));
        out.breakdowns.append(QList<StatisticTaskBreakdown>(out.hours.size(), StatisticTaskBreakdown::zero()));
    }
    // A start later than the end, as in "20:00-8:00", leaves no hours, so there is nothing to
    // query.
    if (out.hours.isEmpty()) co_return out;
    const auto r = range(StatisticPeriod::week);
    sqlite::DbParams p;
    for (int i = 0; i < 6; ++i) p.emplace_back(*e);
    p.emplace_back(formatSqlDateTime(r.first, false));
    p.emplace_back(formatSqlDateTime(r.second, true));
    for (int i = 0; i < 6; ++i) p.emplace_back(*e);
    p.emplace_back(first);
    p.emplace_back(last);
    // strftime needs the year-first form that sortable() produces. For text it can't read as a
    // time it gives NULL, which fails the hour comparisons and drops the row.
    const QString hour =
            QStringLiteral("CAST(strftime('%H', ") + sortable("completeTime") + QStringLiteral(") AS INTEGER)");
    auto read = rowsOf(
            QStringLiteral("SELECT ") + sortableDate("completeTime") + QStringLiteral(" AS completedDate, ") + hour +
                    QStringLiteral(" AS completedHour, COUNT(*) AS count, ") + kCompletedSums +
                    QStringLiteral(" FROM Tasks WHERE ") + kCompletedWhere + QStringLiteral(" AND ") + hour +
                    QStringLiteral(" >= ? AND ") + hour + QStringLiteral(" <= ? GROUP BY completedDate, completedHour"),
            std::move(p));
    const DbRows rows = co_await std::move(read);
    const QDate today = _today();
    for (const auto &row : rows) {
        const auto date = parseSqlDateOnly(row.value("completedDate").textOr());
        if (!date) continue;
        const int h = int(row.value("completedHour").intOr(-1));
        // Converts the hour to a column: with hours starting at 9, hour 11 is column 2. The -1
        // used for a missing hour isn't found and is skipped.
        const qsizetype pos = out.hours.indexOf(h);
        if (pos < 0) continue;
        const qint64 day = date->daysTo(today);
        // Keeps the index within the seven rows. Today is read again after the await, so if
        // midnight passes meanwhile, the oldest queried day is 7 days back and is left out.
        if (day < 0 || day > 6) continue;
        out.counts[day][pos] = int(row.value("count").intOr(0));
        out.breakdowns[day][pos] = breakdownOf(row);
    }
    co_return out;
}

} // namespace vel
