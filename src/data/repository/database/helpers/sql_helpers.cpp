#include "data/repository/database/helpers/sql_helpers.h"

#include "data/repository/database/schema.h"
#include "domain/models/elements/json_text_array.h"

#include <QHash>
#include <QMutex>
#include <algorithm>

namespace vel::sql {

std::vector<QStringList> chunks(const QStringList &items, int size) {
    std::vector<QStringList> out;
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
    QString sql = build();
    QMutexLocker lock(&mutex);
    if (cache.size() > 4096) cache.clear();
    cache.insert(key, sql);
    return sql;
}
} // namespace

QString jsonArray(const QStringList &values) { return JsonTextArray(values).text(); }

QString insertSql(const QString &table, const DbRow &row, Conflict conflict) {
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
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace vel::sql
