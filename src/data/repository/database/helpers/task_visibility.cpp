#include "data/repository/database/helpers/task_visibility.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "sqlite/sqlite_statement.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vel {

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Compares the e-mail columns of the rows read with one login, as isSameLogin does: plain ASCII
// text (nearly every address) is compared where it lies, without a copy or a string made of it,
// anything else through isSameLogin.
class LoginMatcher {
public:
    explicit LoginMatcher(const QString &login) : _login(login) {
        const QString trimmed = login.trimmed();
        _ascii = true;
        for (const QChar ch : trimmed)
            if (ch.unicode() >= 0x80) _ascii = false;
        if (_ascii) _lowered = trimmed.toLatin1().toLower().toStdString();
    }
    bool matches(const sqlite::Statement &st, int column) const {
        if (_ascii && st.kind(column) == sqlite::Statement::Kind::Text) {
            std::string_view s = st.text(column);
            if (isAscii(s)) {
                while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
                while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
                if (s.size() != _lowered.size()) return false;
                for (std::size_t i = 0; i < s.size(); ++i) {
                    char c = s[i];
                    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                    if (c != _lowered[i]) return false;
                }
                return true;
            }
        }
        return isSameLogin(st.column(column).textOr(), _login);
    }

private:
    QString _login;
    bool _ascii = false;
    std::string _lowered; // the login trimmed, in lower case, when it is plain ASCII
};

// The UTF-8 bytes of a text column as SQLite holds them (valid until the next step); a column of
// another class as its text, kept in `scratch`. NULL reads as empty text.
std::string_view textColumn(const sqlite::Statement &st, int column, std::string &scratch) {
    switch (st.kind(column)) {
    case sqlite::Statement::Kind::Text: return st.text(column);
    case sqlite::Statement::Kind::Null: return {};
    default: scratch = st.column(column).textOr().toUtf8().toStdString(); return scratch;
    }
}

// The uids the pass meets (tasks read and parents named), each once, by their UTF-8 bytes: a number
// per uid, so that the pass's own bookkeeping is arrays indexed by it. The bytes are compared as
// stored, as SQLite compares the uid column.
class Uids {
public:
    static constexpr qint32 none = -1;

    // Room for about `count` uids without growing.
    void reserve(std::size_t count) {
        _keys.reserve(count);
        if (count * 2 > _slots.size()) rehash(std::bit_ceil(count * 2));
    }
    // The number of the uid, a new one when it was not met before.
    qint32 add(std::string_view key) {
        if ((_keys.size() + 1) * 2 > _slots.size()) rehash(std::max<std::size_t>(1024, _slots.size() * 2));
        const quint64 h = hashOf(key);
        const auto tag = quint32(h >> 32);
        std::size_t i = std::size_t(h) & _mask;
        for (;; i = (i + 1) & _mask) {
            const Slot slot = _slots[i];
            if (slot.id == none) break;
            if (slot.tag == tag && bytesOf(slot.id) == key) return slot.id;
        }
        const auto id = qint32(_keys.size());
        Key &k = _keys.emplace_back();
        k.size = quint32(key.size());
        if (key.size() <= sizeof k.inline_) {
            if (!key.empty()) std::memcpy(k.inline_, key.data(), key.size());
        } else {
            k.at = quint32(_long.size());
            _long.append(key);
        }
        _slots[i] = {tag, id};
        return id;
    }
    std::string_view bytesOf(qint32 id) const {
        const Key &k = _keys[std::size_t(id)];
        return k.size <= sizeof k.inline_ ? std::string_view(k.inline_, k.size)
                                          : std::string_view(_long).substr(k.at, k.size);
    }
    QString text(qint32 id) const {
        const std::string_view b = bytesOf(id);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    std::size_t size() const { return _keys.size(); }

private:
    // A uid's bytes: those of a uid of up to 56 bytes (a GUID's text has 36) in the line of the
    // cache that holds their length, longer ones in `_long`.
    struct alignas(64) Key {
        char inline_[56];
        quint32 size = 0;
        quint32 at = 0;
    };
    // A place of the table: the upper half of the uid's hash, and its number (none: free).
    struct Slot {
        quint32 tag = 0;
        qint32 id = none;
    };
    static quint64 hashOf(std::string_view s) {
        quint64 h = 0x9E3779B97F4A7C15ull ^ s.size();
        const char *p = s.data();
        std::size_t n = s.size();
        auto mix = [&h](quint64 w) {
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
        };
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            mix(w);
        }
        if (n) {
            quint64 w = 0;
            std::memcpy(&w, p, n);
            mix(w);
        }
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 32);
    }
    void rehash(std::size_t size) {
        _slots.assign(size, Slot{});
        _mask = size - 1;
        for (std::size_t id = 0; id < _keys.size(); ++id) {
            const quint64 h = hashOf(bytesOf(qint32(id)));
            std::size_t i = std::size_t(h) & _mask;
            while (_slots[i].id != none) i = (i + 1) & _mask;
            _slots[i] = {quint32(h >> 32), qint32(id)};
        }
    }

    std::vector<Key> _keys;
    std::string _long;
    std::vector<Slot> _slots;
    std::size_t _mask = 0;
};

// What the pass keeps of a uid, in one place: the task's tree link and what the rule reads (the
// e-mail columns already compared with the login), and the pass's own marks.
struct VisRow {
    enum : qint8 { undecided = -1, hidden = 0, shown = 1 };
    qint32 parent = Uids::none; // the parent's uid, none when parentUid is empty
    qint32 rootOf = Uids::none; // the root of its tree, once found
    qint32 pathWalk = 0;        // the walk to a root that last passed it (0: none)
    qint32 pathAt = 0;          // its place in that walk's path
    qint32 status = 0;          // a status beyond 32 bits as one the rule does not name
    qint8 stored = -1;          // canShowTask as 0 or 1, -1 for anything else
    qint8 decided = undecided;
    bool present = false;    // the task was read (a uid may be only a parent named)
    bool byMe = false;       // customerEmail is the login
    bool assignedMe = false; // performerEmail is the login
    bool held = false;       // marked without the mark written
    bool missing = false;    // named as a parent and not found
};

const QString kColumns =
        QStringLiteral("SELECT uid, parentUid, status, customerEmail, performerEmail, canShowTask FROM Tasks");

// The pass's rows, one per uid met, and the reads that fill them: statements of their own, one per
// statement text, each stepped where it lies, so that the tens of thousands of rows of a sort's
// sync are never made into rows of named values or texts.
class RowReader {
public:
    RowReader(sqlite::Connection &conn, const QString &login) : _conn(conn), _login(login) {}

    Uids uids;
    std::vector<VisRow> rows;

    VisRow &row(qint32 id) { return rows[std::size_t(id)]; }
    bool has(qint32 id) const { return id != Uids::none && rows[std::size_t(id)].present; }
    qint32 idOf(std::string_view uid) {
        const qint32 id = uids.add(uid);
        if (rows.size() < uids.size()) rows.resize(uids.size());
        return id;
    }
    // The uid of the row the statement stands on; `bound`: the uid is one of the chunk's.
    qint32 uidOf(const sqlite::Statement &st, bool bound = false) {
        const std::string_view uid = textColumn(st, 0, _scratch);
        return bound ? boundId(uid) : idOf(uid);
    }
    // Keeps the row the statement stands on as the row of `id`; `parentBound`: its parent is one
    // of the chunk's uids.
    void put(const sqlite::Statement &st, qint32 id, bool parentBound = false) {
        const std::string_view parent = textColumn(st, 1, _scratch);
        const qint32 parentId = parent.empty() ? Uids::none : parentBound ? boundId(parent) : idOf(parent);
        const qint64 status = st.kind(2) == sqlite::Statement::Kind::Integer ? st.integer(2) : st.column(2).intOr(0);
        const bool flagIsInt = st.kind(5) == sqlite::Statement::Kind::Integer;
        const qint64 flag = flagIsInt ? st.integer(5) : -1;
        VisRow &v = row(id);
        v.present = true;
        v.parent = parentId;
        v.status = status == qint32(status) ? qint32(status) : std::numeric_limits<qint32>::min();
        v.byMe = _login.matches(st, 3);
        v.assignedMe = _login.matches(st, 4);
        v.stored = flag == 0 || flag == 1 ? qint8(flag) : qint8(-1);
    }

    // Steps the rows of `kColumns + where + "(" placeholders ")"` for the chunk of uids, handing fn
    // the statement on each row.
    template <class Fn>
    void eachIn(const QString &where, const std::vector<qint32> &chunk, Fn &&fn) {
        sqlite::Statement &st = statement(where, qsizetype(chunk.size()));
        bindChunk(st, 1, chunk);
        _chunk = &chunk;
        _cursor = 0;
        run(st, fn);
        _chunk = nullptr;
    }
    template <class Fn>
    void each(const QString &sql, Fn &&fn) {
        sqlite::Statement &st = statement(sql, -1);
        run(st, fn);
    }
    // "UPDATE Tasks SET canShowTask = ? WHERE uid IN (...)" for the chunk.
    void writeFlag(int value, const std::vector<qint32> &chunk) {
        sqlite::Statement &st = statement(QStringLiteral("UPDATE Tasks SET canShowTask = ? WHERE uid IN ("),
                                          qsizetype(chunk.size()), false);
        st.bind(1, DbValue(value));
        bindChunk(st, 2, chunk);
        st.execute();
    }

private:
    template <class Fn>
    static void run(sqlite::Statement &st, Fn &fn) {
        try {
            while (st.step()) fn(st);
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
    }
    sqlite::Statement &statement(const QString &head, qsizetype count, bool select = true) {
        auto key = std::make_pair(head, count);
        auto it = _statements.find(key);
        if (it == _statements.end()) {
            const QString sql = count < 0
                    ? head
                    : (select ? kColumns : QString()) + head + sql::placeholders(count) + QLatin1Char(')');
            it = _statements.emplace(std::move(key), sqlite::Statement(_conn, sql)).first;
        }
        return it->second;
    }
    // Binds the chunk's uids from `first` on, every one of the statement's uids: their bytes are
    // copied once into a buffer of the reader, which SQLite reads until the statement's next use
    // (rows read meanwhile add uids, so the uids' own bytes may move).
    void bindChunk(sqlite::Statement &st, int first, const std::vector<qint32> &chunk) {
        _bound.clear();
        _boundAt.clear();
        for (const qint32 id : chunk) {
            _boundAt.push_back(_bound.size());
            _bound.append(uids.bytesOf(id));
        }
        _boundAt.push_back(_bound.size());
        for (std::size_t i = 0; i < chunk.size(); ++i) st.bindHeldText(first + int(i), boundBytes(i));
    }
    std::string_view boundBytes(std::size_t i) const {
        return std::string_view(_bound).substr(_boundAt[i], _boundAt[i + 1] - _boundAt[i]);
    }
    // The number of a uid of the chunk being read. The chunk is in key order and its rows come in
    // the order of the index they were found in, so the uid is found by walking the chunk along
    // with them; a row out of that order is looked up.
    qint32 boundId(std::string_view uid) {
        if (_chunk) {
            for (; _cursor < _chunk->size(); ++_cursor) {
                const int order = boundBytes(_cursor).compare(uid);
                if (order == 0) return (*_chunk)[_cursor];
                if (order > 0) break;
            }
        }
        return idOf(uid);
    }

    sqlite::Connection &_conn;
    LoginMatcher _login;
    std::string _scratch;
    std::string _bound;                // the bytes bound to the statement last used (kept beyond the statements)
    std::vector<std::size_t> _boundAt; // where each uid of the chunk starts in `_bound`, and its end
    const std::vector<qint32> *_chunk = nullptr; // the chunk being read
    std::size_t _cursor = 0;                     // how far its rows have walked it
    std::map<std::pair<QString, qsizetype>, sqlite::Statement> _statements;
};

const QString kByUid = QStringLiteral(" WHERE uid IN (");
const QString kByParent = QStringLiteral(" WHERE parentUid IN (");

// Uids of a read in consecutive chunks of at most 400, in the order of the index it seeks in: each
// chunk then finds its rows close together, where the tens of thousands of uids of a sort's
// answer, taken in the answer's order, put a chunk's four hundred all over the index, and its rows
// come in the chunk's own order (see RowReader::boundId). The order a tree's rows are read in
// changes nothing of what is decided.
std::vector<std::vector<qint32>> chunksInKeyOrder(std::vector<qint32> ids, const Uids &uids) {
    if (ids.size() > 1) {
        // Sorted by the eight bytes after the prefix they all share (uids made by one program share
        // a long one), read as one big-endian number, and by the whole bytes where those tie.
        std::string_view first = uids.bytesOf(ids.front());
        std::size_t shared = first.size();
        for (const qint32 id : ids) {
            const std::string_view b = uids.bytesOf(id);
            if (b.size() >= shared && std::memcmp(b.data(), first.data(), shared) == 0) continue;
            const std::size_t n = std::min(shared, b.size());
            shared = std::size_t(std::mismatch(b.begin(), b.begin() + qsizetype(n), first.begin()).first - b.begin());
        }
        std::vector<std::pair<quint64, qint32>> keyed;
        keyed.reserve(ids.size());
        for (const qint32 id : ids) {
            const std::string_view b = uids.bytesOf(id);
            quint64 k = 0;
            for (std::size_t i = 0; i < 8; ++i)
                k = (k << 8) | (shared + i < b.size() ? quint64(static_cast<unsigned char>(b[shared + i])) : 0);
            keyed.emplace_back(k, id);
        }
        std::sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            if (a.first != b.first) return a.first < b.first;
            return uids.bytesOf(a.second) < uids.bytesOf(b.second);
        });
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
    }
    std::vector<std::vector<qint32>> out;
    for (std::size_t i = 0; i < ids.size(); i += std::size_t(sql::kChunkSize))
        out.emplace_back(ids.begin() + qsizetype(i),
                         ids.begin() + qsizetype(std::min(ids.size(), i + std::size_t(sql::kChunkSize))));
    return out;
}

// Marks per uid number, grown as uids are met.
template <class T>
struct PerUid {
    std::vector<T> at;
    T fallback{};
    explicit PerUid(T empty) : fallback(empty) {}
    T get(qint32 id) const { return std::size_t(id) < at.size() ? at[std::size_t(id)] : fallback; }
    T &operator[](qint32 id) {
        if (std::size_t(id) >= at.size()) at.resize(std::size_t(id) + 1, fallback);
        return at[std::size_t(id)];
    }
};

// An insertion-ordered set of uid numbers.
struct OrderedIds {
    std::vector<qint32> items;
    PerUid<qint8> in{0};
    bool contains(qint32 id) const { return in.get(id); }
    void add(qint32 id) {
        if (in.get(id)) return;
        in[id] = 1;
        items.push_back(id);
    }
};

bool ruleVisible(const VisRow &t, bool initialImport) {
    if (t.status == 1 || t.status == 7) return false;
    if (t.byMe) return true;
    if (t.assignedMe && (t.status == 5 || t.status == 8)) return false;
    if (t.status == 8 && !initialImport) return false;
    return true;
}

} // namespace

bool isSameLogin(const QString &email, const QString &login) {
    return email.trimmed().compare(login.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList updateTaskVisibilitySync(sqlite::Connection &conn, const QString &loginIn, const TaskSyncSession &session,
                                     bool initialImport, bool callerRollsBack, const QStringList &heldMarks) {
    const QString login = TaskSyncSession::normalizeLogin(loginIn);
    auto pass = [&]() -> QStringList {
        // 1. Guard.
        if (!session.isCurrentSync(conn)) return {};
        RowReader reader(conn, login);
        Uids &uids = reader.uids;

        // 2. Marked tasks, taken a row at a time: after a first download every task is marked, and
        // the rows of the whole table held at once would outweigh the pass itself.
        std::vector<qint32> marked;
        reader.each(kColumns + QStringLiteral(" WHERE canShowTask = -1"), [&](const sqlite::Statement &st) {
            const qint32 id = reader.uidOf(st);
            if (!reader.has(id)) marked.push_back(id);
            reader.put(st, id);
        });
        // Tasks marked without the mark written, as they are stored now (one deleted since is gone).
        if (!heldMarks.isEmpty()) {
            uids.reserve(std::size_t(heldMarks.size()) * 2);
            std::vector<qint32> asked;
            asked.reserve(std::size_t(heldMarks.size()));
            std::string bytes;
            for (const QString &uid : heldMarks) {
                bytes.clear();
                bool ascii = true;
                for (const QChar ch : uid) {
                    if (ch.unicode() >= 0x80) {
                        ascii = false;
                        break;
                    }
                    bytes.push_back(char(ch.unicode()));
                }
                if (!ascii) bytes = uid.toUtf8().toStdString();
                asked.push_back(reader.idOf(bytes));
            }
            for (const auto &chunk : chunksInKeyOrder(std::move(asked), uids))
                reader.eachIn(kByUid, chunk, [&](const sqlite::Statement &st) {
                    const qint32 id = reader.uidOf(st, true);
                    if (reader.has(id)) return;
                    marked.push_back(id);
                    reader.put(st, id);
                    reader.row(id).held = true;
                });
        }
        if (marked.empty()) return {};

        // 3. Ancestors, level by level.
        std::vector<qint32> frontier = marked;
        while (!frontier.empty()) {
            OrderedIds wanted;
            for (const qint32 id : frontier) {
                const qint32 p = reader.row(id).parent;
                if (p != Uids::none && !reader.has(p) && !reader.row(p).missing) wanted.add(p);
            }
            std::vector<qint32> next;
            for (const auto &chunk : chunksInKeyOrder(std::move(wanted.items), uids)) {
                reader.eachIn(kByUid, chunk, [&](const sqlite::Statement &st) {
                    const qint32 id = reader.uidOf(st, true);
                    if (!reader.has(id)) next.push_back(id);
                    reader.put(st, id);
                });
                for (const qint32 id : chunk)
                    if (!reader.has(id)) reader.row(id).missing = true;
            }
            frontier = std::move(next);
        }

        // 4. Roots and cycles.
        OrderedIds roots;
        OrderedIds cut;
        std::vector<qint32> path;
        qint32 walk = 0;
        for (const qint32 start : marked) {
            qint32 current = start;
            path.clear();
            ++walk;
            while (reader.row(current).rootOf == Uids::none) {
                if (reader.row(current).pathWalk == walk) {
                    // The smallest uid of the cycle, by plain text comparison.
                    const auto from = std::size_t(reader.row(current).pathAt);
                    qint32 smallest = path[from];
                    QString smallestText = uids.text(smallest);
                    for (std::size_t i = from + 1; i < path.size(); ++i) {
                        QString text = uids.text(path[i]);
                        if (text < smallestText) {
                            smallest = path[i];
                            smallestText = std::move(text);
                        }
                    }
                    conn.execute(
                            QStringLiteral("UPDATE tasks SET parentUid = '', parentUidUsn = "
                                           "COALESCE(parentUidUsn, 0) + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                            {smallestText});
                    reader.row(smallest).parent = Uids::none;
                    reader.row(current).rootOf = smallest;
                    cut.add(smallest);
                    break;
                }
                VisRow &at = reader.row(current);
                at.pathWalk = walk;
                at.pathAt = qint32(path.size());
                path.push_back(current);
                if (reader.has(at.parent)) {
                    current = at.parent;
                    continue;
                }
                at.rootOf = current;
                break;
            }
            const qint32 root = reader.row(current).rootOf;
            for (const qint32 id : path) reader.row(id).rootOf = root;
            roots.add(root);
        }

        // 5. Walk down from the roots. A row read again as a child is the one kept (a cut parent
        // link stays cut).
        qsizetype decidedCount = 0;
        std::vector<qint32> toHide, toShow;
        // Held marks whose flag is already the one decided: not written, but named as written.
        std::vector<qint32> hiddenAsStored, shownAsStored;
        std::vector<qint32> level = roots.items;
        while (!level.empty()) {
            std::vector<qint32> done;
            for (const qint32 id : level) {
                VisRow &t = reader.row(id);
                if (t.decided != VisRow::undecided) continue;
                bool visible = ruleVisible(t, initialImport);
                if (t.parent != Uids::none && reader.row(t.parent).decided == VisRow::hidden) visible = false;
                t.decided = visible ? VisRow::shown : VisRow::hidden;
                ++decidedCount;
                done.push_back(id);
                if (t.stored != t.decided) (visible ? toShow : toHide).push_back(id);
                else if (t.held) (visible ? shownAsStored : hiddenAsStored).push_back(id);
            }
            std::vector<qint32> next;
            for (const auto &chunk : chunksInKeyOrder(std::move(done), uids))
                reader.eachIn(kByParent, chunk, [&](const sqlite::Statement &st) {
                    const qint32 id = reader.uidOf(st);
                    if (!reader.has(id)) reader.put(st, id, true);
                    next.push_back(id);
                });
            level = std::move(next);
        }

        // 6. Write the flags that changed (local only: no usn, no needSendObject).
        for (const auto &chunk : chunksInKeyOrder(toHide, uids)) reader.writeFlag(0, chunk);
        for (const auto &chunk : chunksInKeyOrder(toShow, uids)) reader.writeFlag(1, chunk);

        // 7. Log.
        logger().debug(
                QStringLiteral("Видимость sync: %1 изменённых задач, %2 корней, %3 просмотрено, %4 флагов записано")
                        .arg(marked.size())
                        .arg(roots.items.size())
                        .arg(decidedCount)
                        .arg(toHide.size() + toShow.size()));

        // 8. Result.
        if (cut.items.empty()) return {};
        OrderedIds result;
        for (const auto *list : {&cut.items, &toHide, &hiddenAsStored, &toShow, &shownAsStored})
            for (const qint32 id : *list) result.add(id);
        QStringList out;
        out.reserve(qsizetype(result.items.size()));
        for (const qint32 id : result.items) out << uids.text(id);
        return out;
    };
    if (callerRollsBack && conn.inTransaction()) return pass();
    return sql::inTransaction(conn, pass);
}

QCoro::Task<QStringList> updateTaskVisibility(sqlite::Connection &connection, QString login, TaskSyncSession session,
                                              bool initialImport) {
    co_return updateTaskVisibilitySync(connection, login, session, initialImport);
}

} // namespace vel
