#include "data/services/tasks_service/task_search_rows.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace vel {

namespace {

struct KeptSearch {
    quint64 opening = 0;
    qint64 dataVersion = 0;
    QString needle;
    std::shared_ptr<const TaskRowids> rows;
};

std::mutex keptLock;
std::deque<KeptSearch> kept; // the latest first

std::shared_ptr<const TaskRowids> scan(sqlite::Connection &db, const QString &needle) {
    // instr() on the lower-case copies finds what LIKE '%text%' with every wildcard escaped
    // finds: the copies hold no capital letter for LIKE to fold, and neither does the text.
    sqlite::Statement st = db.prepare(QStringLiteral(
            "SELECT s.rowid FROM Tasks s WHERE instr(s.name_lc, ?1) > 0 OR instr(s.comment_lc, ?1) > 0"));
    st.bindAll({needle});
    auto rows = std::make_shared<TaskRowids>();
    while (st.step()) rows->push_back(st.integer(0));
    std::sort(rows->begin(), rows->end()); // the index gives them in the order of the names
    return rows;
}

} // namespace

std::shared_ptr<const TaskRowids> findSearchedTasks(sqlite::Connection &db, const QString &text) {
    const QString needle = text.toLower();
    // Read first, so that in the caller's read transaction the version is the snapshot's.
    const qint64 version = db.scalar(QStringLiteral("PRAGMA data_version")).intOr(-1);
    const bool readsOnly = db.scalar(QStringLiteral("PRAGMA query_only")).intOr(0) == 1;
    const quint64 opening = db.openingId();
    if (!readsOnly || opening == 0) return scan(db, needle);
    {
        std::lock_guard hold(keptLock);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->opening == opening && it->dataVersion == version && it->needle == needle) {
                KeptSearch hit = *it;
                kept.erase(it);
                kept.push_front(hit);
                return hit.rows;
            }
    }
    auto rows = scan(db, needle);
    std::lock_guard hold(keptLock);
    // What another version of this opening found is of no more use.
    std::erase_if(kept, [&](const KeptSearch &k) { return k.opening == opening && k.dataVersion != version; });
    kept.push_front({opening, version, needle, rows});
    while (kept.size() > size_t(kKeptSearches)) kept.pop_back();
    return rows;
}

QString rowidsJson(const TaskRowids &rows, size_t from, size_t count) {
    QString out;
    const size_t end = from + std::min(count, rows.size() - std::min(from, rows.size()));
    out.reserve(qsizetype((end - std::min(from, end)) * 8 + 2));
    out += QLatin1Char('[');
    for (size_t i = from; i < end; ++i) {
        if (i > from) out += QLatin1Char(',');
        out += QString::number(rows[i]);
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace vel
