#include "data/repository/database/helpers/task_visibility.h"

#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "sqlite/sqlite_statement.h"

#include <QHash>
#include <QSet>

#include <map>
#include <vector>

namespace vel {

namespace {

// What the pass keeps of a task: its tree links and what the rule reads, the e-mail columns
// already compared with the login.
struct VisRow {
    QString uid;
    QString parentUid;
    qint64 status = 0;
    bool byMe = false;       // customerEmail is the login
    bool assignedMe = false; // performerEmail is the login
    bool flagIsInt = false;  // canShowTask holds an integer
    qint64 flag = 0;
};

const QString kColumns =
        QStringLiteral("SELECT uid, parentUid, status, customerEmail, performerEmail, canShowTask FROM Tasks");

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

QString textColumn(const sqlite::Statement &st, int column) {
    if (st.kind(column) == sqlite::Statement::Kind::Text) {
        const std::string_view s = st.text(column);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return st.column(column).textOr();
}

// Reads the pass's rows through statements of its own, one per statement text, each stepped where
// it lies: the rows of a sort's sync (tens of thousands of tasks, their ancestors and their
// sub-tasks) are never made into rows of named values.
class RowReader {
public:
    RowReader(sqlite::Connection &conn, const QString &login) : _conn(conn), _login(login) {}

    // The uid of the row the statement stands on.
    static QString uidOf(const sqlite::Statement &st) { return textColumn(st, 0); }
    VisRow rowOf(const sqlite::Statement &st, QString uid) const {
        VisRow v;
        v.uid = std::move(uid);
        v.parentUid = textColumn(st, 1);
        v.status = st.kind(2) == sqlite::Statement::Kind::Integer ? st.integer(2) : st.column(2).intOr(0);
        v.byMe = _login.matches(st, 3);
        v.assignedMe = _login.matches(st, 4);
        v.flagIsInt = st.kind(5) == sqlite::Statement::Kind::Integer;
        v.flag = v.flagIsInt ? st.integer(5) : 0;
        return v;
    }

    // Steps the rows of `kColumns + where + "(" placeholders ")"` for the chunk, handing fn the
    // statement on each row.
    template <class Fn>
    void eachIn(const QString &where, const QStringList &chunk, Fn &&fn) {
        sqlite::Statement &st = statement(where, chunk.size());
        for (qsizetype i = 0; i < chunk.size(); ++i) st.bind(int(i) + 1, DbValue(chunk[i]));
        run(st, fn);
    }
    template <class Fn>
    void each(const QString &sql, Fn &&fn) {
        sqlite::Statement &st = statement(sql, -1);
        run(st, fn);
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
    sqlite::Statement &statement(const QString &head, qsizetype count) {
        auto key = std::make_pair(head, count);
        auto it = _statements.find(key);
        if (it == _statements.end()) {
            const QString sql = count < 0 ? head : kColumns + head + sql::placeholders(count) + QLatin1Char(')');
            it = _statements.emplace(std::move(key), sqlite::Statement(_conn, sql)).first;
        } else {
            it->second.clearBindings();
        }
        return it->second;
    }

    sqlite::Connection &_conn;
    LoginMatcher _login;
    std::map<std::pair<QString, qsizetype>, sqlite::Statement> _statements;
};

const QString kByUid = QStringLiteral(" WHERE uid IN (");
const QString kByParent = QStringLiteral(" WHERE parentUid IN (");

// An insertion-ordered set of texts.
struct OrderedSet {
    QStringList items;
    QHash<QString, qsizetype> index;
    bool contains(const QString &s) const { return index.contains(s); }
    void add(const QString &s) {
        if (index.contains(s)) return;
        index.insert(s, items.size());
        items << s;
    }
};

// The rows read, each kept once; looked up by uid, and held by their place in the list.
struct Rows {
    std::vector<VisRow> list;
    QHash<QString, qsizetype> at;
    bool contains(const QString &uid) const { return at.contains(uid); }
    qsizetype find(const QString &uid) const { return at.value(uid, -1); }
    // Adds the row, or puts it in the place of the one of its uid.
    qsizetype put(VisRow v) {
        if (const auto it = at.constFind(v.uid); it != at.constEnd()) {
            list[std::size_t(*it)] = std::move(v);
            return *it;
        }
        const qsizetype place = qsizetype(list.size());
        at.insert(v.uid, place);
        list.push_back(std::move(v));
        return place;
    }
    VisRow &operator[](qsizetype place) { return list[std::size_t(place)]; }
};

// The uids of a read that takes several chunks, in the order of the index it seeks in: each chunk
// then finds its rows close together, where the tens of thousands of uids of a sort's answer,
// taken in the answer's order, put a chunk's four hundred all over the index. The order a tree's
// rows are read in changes nothing of what is decided.
QStringList inKeyOrder(QStringList uids) {
    if (uids.size() > sql::kChunkSize) uids.sort();
    return uids;
}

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

        // 2. Marked tasks, taken a row at a time: after a first download every task is marked, and
        // the rows of the whole table held at once would outweigh the pass itself.
        Rows rows;
        QStringList marked;
        reader.each(kColumns + QStringLiteral(" WHERE canShowTask = -1"), [&](const sqlite::Statement &st) {
            QString uid = RowReader::uidOf(st);
            if (!rows.contains(uid)) marked << uid;
            rows.put(reader.rowOf(st, std::move(uid)));
        });
        // Tasks marked without the mark written, as they are stored now (one deleted since is gone).
        QSet<QString> held;
        for (const auto &chunk : sql::chunks(inKeyOrder(heldMarks)))
            reader.eachIn(kByUid, chunk, [&](const sqlite::Statement &st) {
                QString uid = RowReader::uidOf(st);
                if (rows.contains(uid)) return;
                held.insert(uid);
                marked << uid;
                rows.put(reader.rowOf(st, std::move(uid)));
            });
        if (marked.isEmpty()) return {};

        // 3. Ancestors, level by level.
        QSet<QString> missing;
        QStringList frontier = marked;
        while (!frontier.isEmpty()) {
            OrderedSet wanted;
            for (const auto &uid : frontier) {
                const QString &p = rows[rows.find(uid)].parentUid;
                if (!p.isEmpty() && !rows.contains(p) && !missing.contains(p)) wanted.add(p);
            }
            QStringList next;
            for (const auto &chunk : sql::chunks(inKeyOrder(wanted.items))) {
                QSet<QString> found;
                reader.eachIn(kByUid, chunk, [&](const sqlite::Statement &st) {
                    QString uid = RowReader::uidOf(st);
                    found.insert(uid);
                    if (!rows.contains(uid)) next << uid;
                    rows.put(reader.rowOf(st, std::move(uid)));
                });
                for (const auto &uid : chunk)
                    if (!found.contains(uid)) missing.insert(uid);
            }
            frontier = next;
        }

        // 4. Roots and cycles.
        QHash<QString, QString> rootOf;
        OrderedSet roots;
        OrderedSet cut;
        for (const auto &start : marked) {
            QString current = start;
            OrderedSet path;
            while (!rootOf.contains(current)) {
                if (path.contains(current)) {
                    const qsizetype from = path.index.value(current);
                    QString smallest = path.items[from];
                    for (qsizetype i = from; i < path.items.size(); ++i)
                        if (path.items[i] < smallest) smallest = path.items[i];
                    conn.execute(
                            QStringLiteral("UPDATE tasks SET parentUid = '', parentUidUsn = "
                                           "COALESCE(parentUidUsn, 0) + 1, usn = 0, needSendObject = 1 WHERE uid = ?"),
                            {smallest});
                    rows[rows.find(smallest)].parentUid.clear();
                    rootOf.insert(current, smallest);
                    cut.add(smallest);
                    break;
                }
                path.add(current);
                const QString parent = rows[rows.find(current)].parentUid;
                if (!parent.isEmpty() && rows.contains(parent)) {
                    current = parent;
                    continue;
                }
                rootOf.insert(current, current);
                break;
            }
            const QString root = rootOf.value(current);
            for (const auto &uid : path.items) rootOf.insert(uid, root);
            roots.add(root);
        }

        // 5. Walk down from the roots. The rows of a level are their places in `rows`: a row read
        // again as a child is the one kept (a cut parent link stays cut).
        enum : qint8 { undecided = -1, hidden = 0, shown = 1 };
        std::vector<qint8> decided;
        qsizetype decidedCount = 0;
        const auto decision = [&](qsizetype place) -> qint8 {
            return place >= 0 && std::size_t(place) < decided.size() ? decided[std::size_t(place)] : qint8(undecided);
        };
        QStringList toHide, toShow;
        // Held marks whose flag is already the one decided: not written, but named as written.
        QStringList hiddenAsStored, shownAsStored;
        std::vector<qsizetype> level;
        for (const auto &uid : roots.items) level.push_back(rows.find(uid));
        while (!level.empty()) {
            QStringList done;
            for (const qsizetype place : level) {
                if (decision(place) != undecided) continue;
                const VisRow &t = rows[place];
                bool visible = ruleVisible(t, initialImport);
                if (!t.parentUid.isEmpty() && decision(rows.find(t.parentUid)) == hidden) visible = false;
                if (decided.size() < rows.list.size()) decided.resize(rows.list.size(), qint8(undecided));
                decided[std::size_t(place)] = visible ? shown : hidden;
                ++decidedCount;
                done << t.uid;
                const qint64 want = visible ? 1 : 0;
                if (!(t.flagIsInt && t.flag == want)) (visible ? toShow : toHide) << t.uid;
                else if (held.contains(t.uid)) (visible ? shownAsStored : hiddenAsStored) << t.uid;
            }
            std::vector<qsizetype> next;
            for (const auto &chunk : sql::chunks(inKeyOrder(done)))
                reader.eachIn(kByParent, chunk, [&](const sqlite::Statement &st) {
                    QString uid = RowReader::uidOf(st);
                    const qsizetype place = rows.find(uid);
                    next.push_back(place >= 0 ? place : rows.put(reader.rowOf(st, std::move(uid))));
                });
            level = std::move(next);
        }

        // 6. Write the flags that changed (local only: no usn, no needSendObject).
        auto writeFlags = [&](const QStringList &uids, int value) {
            for (const auto &chunk : sql::chunks(uids)) {
                sqlite::DbParams params{value};
                for (const auto &u : chunk) params.emplace_back(u);
                conn.execute(QStringLiteral("UPDATE Tasks SET canShowTask = ? WHERE uid IN (") +
                                     sql::placeholders(chunk.size()) + QLatin1Char(')'),
                             params);
            }
        };
        writeFlags(toHide, 0);
        writeFlags(toShow, 1);

        // 7. Log.
        logger().debug(
                QStringLiteral("Видимость sync: %1 изменённых задач, %2 корней, %3 просмотрено, %4 флагов записано")
                        .arg(marked.size())
                        .arg(roots.items.size())
                        .arg(decidedCount)
                        .arg(toHide.size() + toShow.size()));

        // 8. Result.
        if (cut.items.isEmpty()) return {};
        OrderedSet result;
        for (const auto &u : cut.items) result.add(u);
        for (const auto &u : toHide) result.add(u);
        for (const auto &u : hiddenAsStored) result.add(u);
        for (const auto &u : toShow) result.add(u);
        for (const auto &u : shownAsStored) result.add(u);
        return result.items;
    };
    if (callerRollsBack && conn.inTransaction()) return pass();
    return sql::inTransaction(conn, pass);
}

QCoro::Task<QStringList> updateTaskVisibility(sqlite::Connection &connection, QString login, TaskSyncSession session,
                                              bool initialImport) {
    co_return updateTaskVisibilitySync(connection, login, session, initialImport);
}

} // namespace vel
