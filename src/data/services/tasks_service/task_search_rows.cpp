#include "data/services/tasks_service/task_search_rows.h"

#include "data/services/tasks_service/task_list_query.h"

#include <algorithm>
#include <cstring>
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

std::shared_ptr<const TaskRowids> scan(sqlite::Connection &db, const QString &text) {
    // LIKE skips to each place the text's first character could start quickly; instr() would
    // compare at every character of long descriptions.
    sqlite::Statement st = db.prepare(QStringLiteral(
            "SELECT s.rowid FROM Tasks s WHERE s.name_lc LIKE ?1 ESCAPE '\\' OR s.comment_lc LIKE ?1 ESCAPE '\\'"));
    st.bindAll({searchPattern(text)});
    auto rows = std::make_shared<TaskRowids>();
    while (st.step()) rows->push_back(st.integer(0));
    std::sort(rows->begin(), rows->end()); // the index gives them in the order of the names
    return rows;
}

// Every task's lower-case name and description side by side in memory, each ended by a zero
// byte (a text without one is never found across two of them), as one opening of the file saw
// them at one data version.
struct TextImage {
    quint64 opening = 0;
    qint64 dataVersion = 0;
    QByteArray text;
    std::vector<qint64> rowids;    // in the image's order
    std::vector<qsizetype> starts; // where each task's copies begin
};

std::mutex imageLock;
std::shared_ptr<const TextImage> image;

std::shared_ptr<const TextImage> currentImage(quint64 opening, qint64 version) {
    std::lock_guard hold(imageLock);
    if (image && image->opening == opening && image->dataVersion == version) return image;
    return nullptr;
}

// The tasks holding the needle, from the image: one pass of memmem over all the copies. It
// finds what LIKE '%text%' with every wildcard escaped finds in the file: the copies and the
// text are in lower case, so LIKE's folding of ASCII capitals has nothing to fold, and in UTF-8
// a text that begins with a whole character only ever matches where a character begins.
std::shared_ptr<const TaskRowids> searchImage(const TextImage &im, const QByteArray &needle) {
    auto rows = std::make_shared<TaskRowids>();
    const char *const begin = im.text.constData();
    const char *const end = begin + im.text.size();
    const char *at = begin;
    while (at < end) {
        const void *hit = memmem(at, size_t(end - at), needle.constData(), size_t(needle.size()));
        if (!hit) break;
        const qsizetype offset = static_cast<const char *>(hit) - begin;
        // The task whose copies hold the hit; the search goes on with the next task.
        const auto next = std::upper_bound(im.starts.begin(), im.starts.end(), offset);
        const size_t task = size_t(next - im.starts.begin()) - 1;
        rows->push_back(im.rowids[task]);
        at = next == im.starts.end() ? end : begin + *next;
    }
    std::sort(rows->begin(), rows->end());
    return rows;
}

} // namespace

bool prepareSearchedTasks(sqlite::Connection &db) {
    const qint64 version = db.scalar(QStringLiteral("PRAGMA data_version")).intOr(-1);
    const bool readsOnly = db.scalar(QStringLiteral("PRAGMA query_only")).intOr(0) == 1;
    const quint64 opening = db.openingId();
    if (!readsOnly || opening == 0) return false;
    if (currentImage(opening, version)) return true;
    auto made = std::make_shared<TextImage>();
    made->opening = opening;
    made->dataVersion = version;
    sqlite::Statement st = db.prepare(QStringLiteral("SELECT s.rowid, s.name_lc, s.comment_lc FROM Tasks s"));
    while (st.step()) {
        const std::string_view name = st.text(1), comment = st.text(2);
        if (made->text.size() + qsizetype(name.size() + comment.size()) + 2 > kSearchImageBytesAtMost) {
            releaseSearchedTasks();
            return false;
        }
        made->rowids.push_back(st.integer(0));
        made->starts.push_back(made->text.size());
        made->text.append(name.data(), qsizetype(name.size())).append('\0');
        made->text.append(comment.data(), qsizetype(comment.size())).append('\0');
    }
    std::lock_guard hold(imageLock);
    image = std::move(made);
    return true;
}

void releaseSearchedTasks() {
    std::shared_ptr<const TextImage> dropped;
    std::lock_guard hold(imageLock);
    dropped.swap(image);
}

std::shared_ptr<const TaskRowids> findSearchedTasks(sqlite::Connection &db, const QString &text) {
    const QString needle = text.toLower();
    // Read first, so that in the caller's read transaction the version is the snapshot's.
    const qint64 version = db.scalar(QStringLiteral("PRAGMA data_version")).intOr(-1);
    const bool readsOnly = db.scalar(QStringLiteral("PRAGMA query_only")).intOr(0) == 1;
    const quint64 opening = db.openingId();
    if (!readsOnly || opening == 0) return scan(db, text);
    const QByteArray bytes = needle.toUtf8();
    // An empty text finds the tasks with any copy, which the image does not tell from none.
    if (!bytes.isEmpty() && !bytes.contains('\0'))
        if (const auto im = currentImage(opening, version)) return searchImage(*im, bytes);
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
    auto rows = scan(db, text);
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
