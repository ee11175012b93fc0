#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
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

// The column names of one result set with a lookup table over them, built once per statement and
// shared by all of its rows, so that reading a column by name neither allocates nor walks the row.
class DbColumnIndex {
public:
    explicit DbColumnIndex(QStringList names) : _names(std::move(names)) {
        size_t n = 8;
        while (n < size_t(_names.size()) * 2) n *= 2;
        _slots.assign(n, -1);
        _mask = n - 1;
        for (int i = 0; i < int(_names.size()); ++i) {
            const QString &name = _names[i];
            size_t at = hash(name.utf16(), name.size()) & _mask;
            // The first of repeated names wins, as a walk through the row would find it.
            while (_slots[at] >= 0 && _names[_slots[at]] != name) at = (at + 1) & _mask;
            if (_slots[at] < 0) _slots[at] = i;
        }
    }

    const QStringList &names() const { return _names; }
    qsizetype size() const { return _names.size(); }
    // The position of a column, or -1.
    int indexOf(QStringView name) const { return lookup(name.utf16(), name.size(), name); }
    int indexOf(QLatin1StringView name) const {
        return lookup(reinterpret_cast<const uchar *>(name.data()), name.size(), name);
    }

private:
    // The same hash for a name's UTF-16 units and for its Latin-1 bytes.
    template <class Unit>
    static size_t hash(const Unit *p, qsizetype n) {
        size_t h = 1469598103934665603ull;
        for (qsizetype i = 0; i < n; ++i) h = (h ^ size_t(p[i])) * 1099511628211ull;
        return h;
    }
    template <class Unit, class Name>
    int lookup(const Unit *p, qsizetype n, Name name) const {
        for (size_t at = hash(p, n) & _mask;; at = (at + 1) & _mask) {
            const int i = _slots[at];
            if (i < 0) return -1;
            if (_names[i] == name) return i;
        }
    }

    QStringList _names;
    std::vector<int> _slots;
    size_t _mask = 0;
};

// One database row (or a row to be written): column names with values, in insertion order.
// Shared by the database layer, the row models and the protocol records' converters.
//
// A row read from a statement carries its result set's column index: its first entries are the
// index's columns in the same order (values may change, columns appended later are searched one by
// one; removing a column drops the index).
class DbRow {
public:
    using Entry = std::pair<QString, DbValue>;

    DbRow() = default;
    DbRow(std::initializer_list<Entry> entries) {
        for (const auto &e : entries) set(e.first, e.second);
    }

    // Sets a column, replacing its value in place or appending it.
    void set(const QString &column, DbValue value) {
        if (DbValue *v = findMutable(column)) {
            *v = std::move(value);
            return;
        }
        _entries.emplace_back(column, std::move(value));
    }
    // Appends a column known not to be in the row yet (result rows with unique names).
    void append(QString column, DbValue value) { _entries.emplace_back(std::move(column), std::move(value)); }
    void reserve(qsizetype n) { _entries.reserve(size_t(n)); }
    // Attaches the column index of the result set this row was read from; the row's entries must
    // start with the index's columns in its order (otherwise the index is not taken).
    void setColumnIndex(std::shared_ptr<const DbColumnIndex> index) {
        _index.reset();
        if (!index || index->size() > size()) return;
        for (qsizetype i = 0; i < index->size(); ++i)
            if (!_entries[size_t(i)].first.isSharedWith(index->names()[i]) &&
                _entries[size_t(i)].first != index->names()[i])
                return;
        _index = std::move(index);
    }
    bool remove(const QString &column) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it)
            if (it->first == column) {
                _entries.erase(it);
                _index.reset();
                return true;
            }
        return false;
    }
    const DbValue *find(const QString &column) const { return findIn(QStringView(column)); }
    // Latin-1 names (the column names in code): no text is built for the lookup.
    const DbValue *find(QLatin1StringView column) const { return findIn(column); }
    const DbValue *find(const char *column) const { return findIn(QLatin1StringView(column)); }
    bool contains(const QString &column) const { return find(column) != nullptr; }
    bool contains(const char *column) const { return find(column) != nullptr; }
    // The value of a column, NULL when the row has no such column.
    DbValue value(const QString &column) const {
        const DbValue *v = find(column);
        return v ? *v : DbValue();
    }
    DbValue value(QLatin1StringView column) const {
        const DbValue *v = find(column);
        return v ? *v : DbValue();
    }
    DbValue value(const char *column) const { return value(QLatin1StringView(column)); }
    DbValue operator[](const QString &column) const { return value(column); }
    DbValue operator[](const char *column) const { return value(column); }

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
    template <class Name>
    const DbValue *findIn(Name column) const {
        size_t from = 0;
        if (_index) {
            const int i = _index->indexOf(column);
            if (i >= 0) return &_entries[size_t(i)].second;
            from = size_t(_index->size());
        }
        for (size_t i = from; i < _entries.size(); ++i)
            if (_entries[i].first == column) return &_entries[i].second;
        return nullptr;
    }
    DbValue *findMutable(const QString &column) { return const_cast<DbValue *>(find(column)); }

    std::vector<Entry> _entries;
    std::shared_ptr<const DbColumnIndex> _index;
};

using DbRows = std::vector<DbRow>;

} // namespace vel
