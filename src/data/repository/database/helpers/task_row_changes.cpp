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

struct Notes {
    std::mutex lock;
    sqlite3 *db = nullptr;
    quint64 opening = 0;
    quint64 base = 0; // the position of rowids.front()
    std::vector<qint64> rowids;
    // By statement text: whether it is an update of Tasks that sets versions and send marks alone.
    std::unordered_map<std::string, bool> setsVersionsOnly;
    // The statement being stepped when a trigger began, until the next statement begins: what a
    // trigger sets is not known.
    sqlite3_stmt *setOffTrigger = nullptr;

    // Whether the update the hook is told of now changes versions and send marks alone: the
    // statement being stepped sets nothing else and set off no trigger.
    bool versionsOnlyNow() {
        sqlite3_stmt *stmt = sqlite::Statement::stepping();
        if (!stmt || sqlite3_db_handle(stmt) != db || stmt == setOffTrigger) return false;
        const char *text = sqlite3_sql(stmt);
        if (!text) return false;
        auto found = setsVersionsOnly.find(text);
        if (found == setsVersionsOnly.end()) {
            if (setsVersionsOnly.size() >= 256) setsVersionsOnly.clear();
            bool only = false;
            if (const auto set = sql::setListOf(text); set && set->front() == "tasks") {
                only = true;
                for (std::size_t i = 1; i < set->size() && only; ++i) only = isVersionOrSendMark((*set)[i]);
            }
            found = setsVersionsOnly.emplace(text, only).first;
        }
        return found->second;
    }
};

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
    if (op == SQLITE_UPDATE && notes->versionsOnlyNow()) return;
    if (notes->rowids.size() >= kKeptRows) {
        notes->base += notes->rowids.size();
        notes->rowids.clear();
    }
    notes->rowids.push_back(rowid);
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
    notes->base += notes->rowids.size() + 1;
    notes->rowids.clear();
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
        slot->setsVersionsOnly.clear();
        slot->setOffTrigger = nullptr;
        sqlite3_update_hook(db.handle(), &noteChange, slot.get());
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &noteStatement, slot.get());
    }
    return slot.get();
}

} // namespace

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
    return m;
}

std::optional<std::vector<qint64>> changedSince(sqlite::Connection &db, const Mark &since) {
    if (!db.isOpen() || since.opening == 0) return std::nullopt;
    std::lock_guard gate(db.gate());
    // What an open transaction changed may still be undone without a word to the hook.
    if (db.inTransaction()) return std::nullopt;
    const Mark now = mark(db);
    if (now.opening != since.opening || now.dataVersion != since.dataVersion ||
        now.schemaVersion != since.schemaVersion)
        return std::nullopt;
    Notes *notes = notesOf(db);
    std::lock_guard hold(notes->lock);
    if (since.position < notes->base || since.position > now.position) return std::nullopt;
    std::vector<qint64> out(notes->rowids.begin() + qptrdiff(since.position - notes->base),
                            notes->rowids.begin() + qptrdiff(now.position - notes->base));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace vel::task_row_changes
