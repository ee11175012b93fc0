#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vel {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
class DbValue {
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    DbValue() = default;
    DbValue(std::nullptr_t) {}
    DbValue(int v) : _v(qint64(v)) {}
    DbValue(qint64 v) : _v(v) {}
    DbValue(long v) : _v(qint64(v)) {}
    DbValue(bool v) : _v(qint64(v ? 1 : 0)) {}
    DbValue(double v) : _v(v) {}
    DbValue(const QString &v) : _v(v) {}
    DbValue(QString &&v) : _v(std::move(v)) {}
    DbValue(const char *v) : _v(QString::fromUtf8(v)) {}
    DbValue(const QByteArray &v) : _v(v) {}
    template <class T>
    DbValue(const std::optional<T> &v) {
        if (v) *this = DbValue(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    bool isInt() const { return std::holds_alternative<qint64>(_v); }
    bool isReal() const { return std::holds_alternative<double>(_v); }
    bool isText() const { return std::holds_alternative<QString>(_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(_v); }
    const Storage &storage() const { return _v; }

    // Loose readings, the way SQLite's own affinity would convert.
    std::optional<qint64> toInt() const {
        if (auto p = std::get_if<qint64>(&_v)) return *p;
        if (auto p = std::get_if<double>(&_v)) return qint64(*p);
        if (auto p = std::get_if<QString>(&_v)) {
            bool ok = false;
            qint64 n = p->toLongLong(&ok);
            if (ok) return n;
        }
        return std::nullopt;
    }
    std::optional<double> toReal() const {
        if (auto p = std::get_if<double>(&_v)) return *p;
        if (auto p = std::get_if<qint64>(&_v)) return double(*p);
        if (auto p = std::get_if<QString>(&_v)) {
            bool ok = false;
            double d = p->toDouble(&ok);
            if (ok) return d;
        }
        return std::nullopt;
    }
    std::optional<QString> toText() const {
        if (auto p = std::get_if<QString>(&_v)) return *p;
        if (auto p = std::get_if<qint64>(&_v)) return QString::number(*p);
        if (auto p = std::get_if<double>(&_v)) return QString::number(*p, 'g', 17);
        if (auto p = std::get_if<QByteArray>(&_v)) return QString::fromUtf8(*p);
        return std::nullopt;
    }
    QString textOr(const QString &fallback = {}) const { return toText().value_or(fallback); }
    qint64 intOr(qint64 fallback = 0) const { return toInt().value_or(fallback); }
    double realOr(double fallback = 0) const { return toReal().value_or(fallback); }

    friend bool operator==(const DbValue &a, const DbValue &b) { return a._v == b._v; }

private:
    Storage _v;
};

// One database row (or a row to be written): column names with values, in insertion order.
// Shared by the database layer, the row models and the protocol records' converters.
class DbRow {
public:
    using Entry = std::pair<QString, DbValue>;

    DbRow() = default;
    DbRow(std::initializer_list<Entry> entries) {
        for (const auto &e : entries) set(e.first, e.second);
    }

    // Sets a column, replacing its value in place or appending it.
    void set(const QString &column, DbValue value) {
        for (auto &e : _entries)
            if (e.first == column) {
                e.second = std::move(value);
                return;
            }
        _entries.emplace_back(column, std::move(value));
    }
    // Appends a column known not to be in the row yet (result rows with unique names).
    void append(QString column, DbValue value) { _entries.emplace_back(std::move(column), std::move(value)); }
    void reserve(qsizetype n) { _entries.reserve(size_t(n)); }
    bool remove(const QString &column) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it)
            if (it->first == column) {
                _entries.erase(it);
                return true;
            }
        return false;
    }
    const DbValue *find(const QString &column) const {
        for (const auto &e : _entries)
            if (e.first == column) return &e.second;
        return nullptr;
    }
    bool contains(const QString &column) const { return find(column) != nullptr; }
    // The value of a column, NULL when the row has no such column.
    DbValue value(const QString &column) const {
        const DbValue *v = find(column);
        return v ? *v : DbValue();
    }
    DbValue operator[](const QString &column) const { return value(column); }

    qsizetype size() const { return qsizetype(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }
    const std::vector<Entry> &entries() const { return _entries; }
    QStringList columns() const {
        QStringList out;
        out.reserve(size());
        for (const auto &e : _entries) out << e.first;
        return out;
    }

    friend bool operator==(const DbRow &a, const DbRow &b) { return a._entries == b._entries; }

private:
    std::vector<Entry> _entries;
};

using DbRows = std::vector<DbRow>;

} // namespace vel
