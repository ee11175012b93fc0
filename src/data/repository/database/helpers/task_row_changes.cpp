#include "data/repository/database/helpers/task_row_changes.h"

#include "data/repository/database/helpers/sql_helpers.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vel::task_row_changes {

namespace {

// More rows than this between two reads are not kept: the reader counts the table again.
constexpr size_t kKeptRows = 20000;

// What an update of Tasks changes, by the columns its statement sets.
enum class Sets { versionsOnly, orderAndVersions, more };

struct Notes {
    std::mutex lock;
    sqlite3 *db = nullptr;
    quint64 opening = 0;
    quint64 base = 0; // the position of rowids.front()
    std::vector<qint64> rowids;
    // The same for the changes beyond the rows' order.
    quint64 baseBeyondOrder = 0;
    std::vector<qint64> beyondOrder;
    // The same for every row written, versions and send marks alone too.
    quint64 baseEvery = 0;
    std::vector<qint64> every;
    // By statement text: what an update of Tasks by it sets.
    std::unordered_map<std::string, Sets> sets;
    // The statement being stepped when a trigger began, until the next statement begins: what a
    // trigger sets is not known.
    sqlite3_stmt *setOffTrigger = nullptr;
    // Data versions of the file passed from one to the other by another connection's write of
    // the rows' order alone (see beginOrderWrite), the latest last.
    std::vector<std::pair<qint64, qint64>> orderWrites;

    // Whether the file went from one data version to the other through order writes alone.
    bool orderWritesLead(qint64 from, qint64 to) const {
        for (std::size_t steps = 0; from != to && steps < orderWrites.size(); ++steps) {
            const auto next = std::find_if(orderWrites.rbegin(), orderWrites.rend(),
                                           [from](const auto &w) { return w.first == from; });
            if (next == orderWrites.rend()) return false;
            from = next->second;
        }
        return from == to;
    }

    // What the update the hook is told of now changes: known only when the statement being
    // stepped is a plain update of Tasks that set off no trigger.
    Sets setNow() {
        sqlite3_stmt *stmt = sqlite::Statement::stepping();
        if (!stmt || sqlite3_db_handle(stmt) != db || stmt == setOffTrigger) return Sets::more;
        const char *text = sqlite3_sql(stmt);
        if (!text) return Sets::more;
        auto found = sets.find(text);
        if (found == sets.end()) {
            if (sets.size() >= 256) sets.clear();
            Sets what = Sets::more;
            if (const auto set = sql::setListOf(text); set && set->front() == "tasks") {
                what = Sets::versionsOnly;
                for (std::size_t i = 1; i < set->size() && what != Sets::more; ++i) {
                    if (isVersionOrSendMark((*set)[i])) continue;
                    what = isOrder((*set)[i]) ? Sets::orderAndVersions : Sets::more;
                }
            }
            found = sets.emplace(text, what).first;
        }
        return found->second;
    }

    void clear() {
        base += rowids.size() + 1;
        rowids.clear();
        baseBeyondOrder += beyondOrder.size() + 1;
        beyondOrder.clear();
        baseEvery += every.size() + 1;
        every.clear();
    }
};

// Keeps a rowid in one list of notes, giving up what it held once it is full.
void keep(std::vector<qint64> &rowids, quint64 &base, qint64 rowid) {
    if (rowids.size() >= kKeptRows) {
        base += rowids.size();
        rowids.clear();
    }
    rowids.push_back(rowid);
}

// One set of notes per connection handle, alive for the process: the hook's context never
// dangles, whatever is closed first.
std::mutex registryLock;
std::map<sqlite3 *, std::unique_ptr<Notes>> &registry() {
    static auto *notes = new std::map<sqlite3 *, std::unique_ptr<Notes>>();
    return *notes;
}

void noteChange(void *context, int op, const char *database, const char *table, sqlite3_int64 rowid) {
    if (std::strcmp(table, "Tasks") != 0 || std::strcmp(database, "main") != 0) return;
    auto *notes = static_cast<Notes *>(context);
    std::lock_guard hold(notes->lock);
    const Sets what = op == SQLITE_UPDATE ? notes->setNow() : Sets::more;
    keep(notes->every, notes->baseEvery, rowid);
    if (what == Sets::versionsOnly) return;
    keep(notes->rowids, notes->base, rowid);
    if (what == Sets::more) keep(notes->beyondOrder, notes->baseBeyondOrder, rowid);
}

// Whether the text is "DELETE FROM Tasks" with no WHERE (any case, the table maybe quoted or
// named with "main."): SQLite empties the table at once then, telling the hook nothing.
bool emptiesTasks(const char *sql) {
    const char *p = sql;
    auto spaces = [&p] {
        const char *from = p;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        return p != from;
    };
    auto word = [&p](const char *w) {
        const size_t n = std::strlen(w);
        if (sqlite3_strnicmp(p, w, int(n)) != 0) return false;
        p += n;
        return true;
    };
    spaces();
    if (!word("delete") || !spaces() || !word("from") || !spaces()) return false;
    word("main.");
    const bool quoted = *p == '"' || *p == '`' || *p == '[';
    if (quoted) ++p;
    if (!word("tasks")) return false;
    if (quoted && (*p == '"' || *p == '`' || *p == ']')) ++p;
    spaces();
    if (*p == ';') ++p;
    spaces();
    return *p == '\0';
}

// Told of each statement as it starts (a trigger's begin with "--").
int noteStatement(unsigned, void *context, void *, void *text) {
    const char *sql = static_cast<const char *>(text);
    auto *notes = static_cast<Notes *>(context);
    const bool trigger = sql && sql[0] == '-' && sql[1] == '-';
    {
        // A statement that begins has set off no trigger yet.
        std::lock_guard hold(notes->lock);
        notes->setOffTrigger = trigger ? sqlite::Statement::stepping() : nullptr;
    }
    if (!sql || trigger || !emptiesTasks(sql)) return 0;
    // The rows it takes cannot be named: every mark before it is given up.
    std::lock_guard hold(notes->lock);
    notes->clear();
    return 0;
}

qint64 pragma(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK || !st) return -1;
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

Notes *notesOf(sqlite::Connection &db) {
    std::lock_guard hold(registryLock);
    auto &slot = registry()[db.handle()];
    if (!slot) slot = std::make_unique<Notes>();
    if (slot->opening != db.openingId()) {
        std::lock_guard inner(slot->lock);
        slot->db = db.handle();
        slot->opening = db.openingId();
        slot->base = 0;
        slot->rowids.clear();
        slot->baseBeyondOrder = 0;
        slot->beyondOrder.clear();
        slot->baseEvery = 0;
        slot->every.clear();
        slot->sets.clear();
        slot->orderWrites.clear();
        slot->setOffTrigger = nullptr;
        sqlite3_update_hook(db.handle(), &noteChange, slot.get());
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &noteStatement, slot.get());
    }
    return slot.get();
}

} // namespace

bool isOrder(std::string_view column) { return column == "ordernew"; }

Changes changesReadBy(const QStringList &texts) {
    for (const QString &text : texts)
        if (text.contains(QLatin1String("ordernew"), Qt::CaseInsensitive) || text.contains(QLatin1Char('*')))
            return Changes::any;
    return Changes::beyondOrder;
}

OrderWrite beginOrderWrite(sqlite::Connection &db) {
    if (!db.isOpen()) return {};
    std::lock_guard gate(db.gate());
    notesOf(db);
    return OrderWrite{db.openingId(), pragma(db.handle(), "PRAGMA data_version")};
}

void endOrderWrite(sqlite::Connection &db, const OrderWrite &begun) {
    if (!db.isOpen() || begun.opening == 0 || begun.dataVersion < 0) return;
    std::lock_guard gate(db.gate());
    if (db.openingId() != begun.opening) return;
    Notes *notes = notesOf(db);
    const qint64 now = pragma(db.handle(), "PRAGMA data_version");
    if (now < 0 || now == begun.dataVersion) return;
    std::lock_guard hold(notes->lock);
    constexpr std::size_t kKeptWrites = 16;
    if (notes->orderWrites.size() >= kKeptWrites) notes->orderWrites.erase(notes->orderWrites.begin());
    notes->orderWrites.emplace_back(begun.dataVersion, now);
}

bool isVersionOrSendMark(std::string_view column) {
    constexpr std::string_view suffix = "usn";
    return column == "needsendobject" || column == "usnreminder" ||
            (column.size() >= suffix.size() && column.substr(column.size() - suffix.size()) == suffix);
}

Mark mark(sqlite::Connection &db) {
    if (!db.isOpen()) return {};
    std::lock_guard gate(db.gate());
    Notes *notes = notesOf(db);
    Mark m;
    m.opening = db.openingId();
    m.dataVersion = pragma(db.handle(), "PRAGMA data_version");
    m.schemaVersion = pragma(db.handle(), "PRAGMA schema_version");
    std::lock_guard hold(notes->lock);
    m.position = notes->base + notes->rowids.size();
    m.positionBeyondOrder = notes->baseBeyondOrder + notes->beyondOrder.size();
    m.positionEvery = notes->baseEvery + notes->every.size();
    return m;
}

namespace {

std::optional<std::vector<qint64>> namedSince(sqlite::Connection &db, const Mark &since, Changes which,
                                              bool inTransaction) {
    if (!db.isOpen() || since.opening == 0) return std::nullopt;
    std::lock_guard gate(db.gate());
    // What an open transaction changed may still be undone without a word to the hook.
    if (db.inTransaction() && !inTransaction) return std::nullopt;
    const Mark now = mark(db);
    Notes *notes = notesOf(db);
    std::lock_guard hold(notes->lock);
    // Another connection's commits cannot be named, unless they wrote no more than the order.
    if (now.opening != since.opening || now.schemaVersion != since.schemaVersion ||
        (now.dataVersion != since.dataVersion &&
         (which != Changes::beyondOrder || !notes->orderWritesLead(since.dataVersion, now.dataVersion))))
        return std::nullopt;
    const bool all = which == Changes::any, every = which == Changes::every;
    const std::vector<qint64> &rowids = every ? notes->every : all ? notes->rowids : notes->beyondOrder;
    const quint64 base = every ? notes->baseEvery : all ? notes->base : notes->baseBeyondOrder;
    const quint64 from = every ? since.positionEvery : all ? since.position : since.positionBeyondOrder;
    const quint64 to = every ? now.positionEvery : all ? now.position : now.positionBeyondOrder;
    if (from < base || from > to) return std::nullopt;
    std::vector<qint64> out(rowids.begin() + qptrdiff(from - base), rowids.begin() + qptrdiff(to - base));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

std::optional<std::vector<qint64>> changedSince(sqlite::Connection &db, const Mark &since, Changes which) {
    return namedSince(db, since, which, false);
}

std::optional<std::vector<qint64>> writtenSince(sqlite::Connection &db, const Mark &since) {
    return namedSince(db, since, Changes::every, true);
}

} // namespace vel::task_row_changes
