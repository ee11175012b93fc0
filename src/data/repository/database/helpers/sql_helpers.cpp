/*
 * Builds statement texts and bound parameters from row maps, and reads the SET list back out of an
 * UPDATE. insertSql and updateSql check names against the schema and share one mutex-guarded cache
 * of finished texts. The question marks follow the row's column order, so rowParams must be given
 * a row with the same columns in the same order, and a where clause's arguments go after its
 * result. setListOf stands apart: it scans its text token by token and uses neither cache nor
 * schema.
 */
#include "data/repository/database/helpers/sql_helpers.h"

#include "data/repository/database/schema.h"
#include "domain/models/elements/json_text_array.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cctype>

namespace vel::sql {

std::vector<QStringList> chunks(const QStringList &items, int size) {
    std::vector<QStringList> out;
    // A size of 0 would keep the loop from advancing. mid cuts the last chunk short: 900 items at
    // 400 give 400, 400 and 100.
    if (size <= 0) size = kChunkSize;
    for (qsizetype i = 0; i < items.size(); i += size) out.push_back(items.mid(i, size));
    return out;
}

QString placeholders(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        if (i) s += QStringLiteral(", ");
        s += QLatin1Char('?');
    }
    return s;
}

sqlite::DbParams toParams(const QStringList &items) {
    sqlite::DbParams p;
    p.reserve(items.size());
    for (const auto &s : items) p.emplace_back(s);
    return p;
}

namespace {
void checkColumns(const QString &table, const DbRow &row) {
    schema::requireTable(table);
    for (const auto &e : row) schema::requireColumn(table, e.first);
}

// Built statements are kept by table and column list, so the checks and the text are made once.
QString cached(const QString &key, const std::function<QString()> &build) {
    static QMutex mutex;
    static QHash<QString, QString> cache;
    {
        QMutexLocker lock(&mutex);
        auto it = cache.constFind(key);
        if (it != cache.constEnd()) return *it;
    }
    // Built without the lock, so two threads may both build a missing key; the key settles the
    // text, so the second insert stores the same one. If build throws, nothing is stored.
    QString sql = build();
    QMutexLocker lock(&mutex);
    // Tested before the insert, so the cache can reach 4097 entries before it is emptied whole;
    // the texts are then built again on demand.
    if (cache.size() > 4096) cache.clear();
    cache.insert(key, sql);
    return sql;
}
} // namespace

QString jsonArray(const QStringList &values) { return JsonTextArray(values).text(); }

QString insertSql(const QString &table, const DbRow &row, Conflict conflict) {
    // Column names go into the key, values do not: id and title into notes with Replace give
    // "I1|notes|id,title". The leading letter keeps inserts apart from updates.
    const QString key = QStringLiteral("I%1|%2|").arg(int(conflict)).arg(table) + row.columns().join(QLatin1Char(','));
    return cached(key, [&] {
        checkColumns(table, row);
        const char *verb = conflict == Conflict::Replace ? "INSERT OR REPLACE INTO "
                : conflict == Conflict::Ignore           ? "INSERT OR IGNORE INTO "
                                                         : "INSERT INTO ";
        return QString::fromLatin1(verb) + table + QStringLiteral(" (") + row.columns().join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + placeholders(row.size()) + QLatin1Char(')');
    });
}

QString updateSql(const QString &table, const DbRow &row, const QString &where, Conflict conflict) {
    // where is part of the text and so of the key; a value written into it instead of bound would
    // take a cache entry of its own.
    const QString key = QStringLiteral("U%1|%2|").arg(int(conflict)).arg(table) + row.columns().join(QLatin1Char(',')) +
            QLatin1Char('|') + where;
    return cached(key, [&] {
        checkColumns(table, row);
        QStringList sets;
        for (const auto &e : row) sets << e.first + QStringLiteral(" = ?");
        QString sql = conflict == Conflict::Replace ? QStringLiteral("UPDATE OR REPLACE ") : QStringLiteral("UPDATE ");
        sql += table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
        if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
        return sql;
    });
}

sqlite::DbParams rowParams(const DbRow &row) {
    sqlite::DbParams p;
    p.reserve(row.size());
    for (const auto &e : row) p.push_back(e.second);
    return p;
}

QString escapeLike(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The backslash is escaped in the same pass as the wildcards, so the ones added here are
        // not doubled: 5%_ becomes 5\%\_.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The columns an UPDATE's SET list names, when its text is a plain update of one table
// ("UPDATE [OR action] table SET a = expression, b = expression [WHERE ...]"), lower-cased, after
// the table's name; nothing for any other text (a row value set, a WITH before it, a schema
// named), of which any column may change.
std::optional<std::vector<std::string>> setListOf(std::string_view sql) {
    std::size_t at = 0;
    enum class Kind { End, Word, Other };
    struct Token {
        Kind kind = Kind::End;
        std::string text; // a word lower-cased (a quoted name unquoted), or the character
    };
    // Gives the next token and moves at past it, skipping spaces and both comment forms. Each call
    // consumes text, even one made inside a condition.
    const auto next = [&]() -> Token {
        for (;;) {
            while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
            if (sql.substr(at, 2) == "--") {
                while (at < sql.size() && sql[at] != '\n') ++at;
                continue;
            }
            if (sql.substr(at, 2) == "/*") {
                const std::size_t end = sql.find("*/", at + 2);
                at = end == std::string_view::npos ? sql.size() : end + 2;
                continue;
            }
            break;
        }
        if (at >= sql.size()) return {};
        const char c = sql[at];
        const auto lower = [](std::string_view v) {
            std::string out(v);
            for (char &ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return out;
        };
        // Digits count as word characters, and so do bytes from 0x80 up, which keeps a UTF-8 name
        // in one piece.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80)) {
            const std::size_t from = at;
            while (at < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[at])) || sql[at] == '_' || sql[at] == '$' ||
                    (sql[at] & 0x80)))
                ++at;
            return {Kind::Word, lower(sql.substr(from, at - from))};
        }
        if (c == '"' || c == '`' || c == '[' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            std::string text;
            ++at;
            for (; at < sql.size(); ++at) {
                if (sql[at] != close) {
                    text += sql[at];
                    continue;
                }
                // A doubled quote stands for one: "a""b" gives a"b. Brackets have no such form and
                // end at the first ].
                if (close != ']' && at + 1 < sql.size() && sql[at + 1] == close) {
                    text += sql[++at];
                    continue;
                }
                break;
            }
            ++at;
            // The content of a string is dropped, so a comma or the word where inside it cannot
            // end the value it belongs to.
            if (c == '\'') return {Kind::Other, "'"};
            return {Kind::Word, lower(text)};
        }
        ++at;
        return {Kind::Other, std::string(1, c)};
    };
    const auto isWord = [](const Token &t, const char *word) { return t.kind == Kind::Word && t.text == word; };
    Token t = next();
    if (!isWord(t, "update")) return std::nullopt;
    t = next();
    if (isWord(t, "or")) {
        if (next().kind != Kind::Word) return std::nullopt;
        t = next();
    }
    if (t.kind != Kind::Word) return std::nullopt;
    std::vector<std::string> out{t.text};
    // A schema name or an alias puts something other than set here, such as the dot in main.notes.
    if (!isWord(next(), "set")) return std::nullopt;
    for (;;) {
        t = next();
        if (t.kind != Kind::Word) return std::nullopt;
        out.push_back(t.text);
        t = next();
        if (t.kind != Kind::Other || t.text != "=") return std::nullopt;
        // The value, to the comma or the clause after it at its own depth.
        int depth = 0;
        for (;;) {
            t = next();
            if (t.kind == Kind::End || (depth == 0 && t.kind == Kind::Other && t.text == ";")) return out;
            // Commas and clause words count at depth 0 alone. "UPDATE notes SET title = max(a, b),
            // pinned = 1 WHERE id = ?" passes the comma inside max at depth 1, breaks at the next
            // one, and returns notes, title, pinned at WHERE.
            if (t.kind == Kind::Other && t.text == "(") ++depth;
            else if (t.kind == Kind::Other && t.text == ")" && --depth < 0) return std::nullopt;
            else if (depth == 0 && t.kind == Kind::Other && t.text == ",") break;
            else if (depth == 0 &&
                     (isWord(t, "where") || isWord(t, "from") || isWord(t, "returning") || isWord(t, "order") ||
                      isWord(t, "limit")))
                return out;
        }
    }
}

} // namespace vel::sql
