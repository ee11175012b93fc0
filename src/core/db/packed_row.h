#pragma once

// A database row held compactly: its values packed one after another into one block of bytes,
// under the column names of the result set it was read from (one list shared by all its rows).
// A DbRow spends 56 bytes on every column before its text; a task row of ninety columns, mostly
// small numbers and empty texts, packs into a sixth of that. Rows read in bulk and kept for a
// while (tens of thousands of them after a sort) are kept so, and unpacked one at a time where
// they are used: the row unpacked is equal to the row packed, value for value and type for type.

#include "core/db/db_row.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>
#include <vector>

namespace vel {

class PackedRow {
public:
    PackedRow() = default;
    // `names` is the column list of the row before, kept by the caller: the rows of one result set
    // share it (it is made anew only when a row's columns differ from it).
    PackedRow(const DbRow &row, std::shared_ptr<const DbColumnIndex> &names) {
        if (!sameColumns(row, names)) names = std::make_shared<const DbColumnIndex>(row.columns());
        _columns = names;
        qsizetype bytes = 0;
        for (const auto &[column, value] : row) bytes += packedSize(value);
        _data.reserve(bytes);
        for (const auto &[column, value] : row) pack(value);
    }
    // Packs a row straight from the columns of a result set (`column(i)` the value of column i,
    // `names` its columns, shared by its rows), without making it a DbRow first: the same row as
    // PackedRow(DbRow) of it. `scratch` is the caller's buffer, reused from row to row.
    template <class Column>
    PackedRow(const std::shared_ptr<const DbColumnIndex> &names, Column &&column, QByteArray &scratch) {
        _columns = names;
        scratch.resize(0);
        const qsizetype n = names ? names->size() : 0;
        for (qsizetype i = 0; i < n; ++i) pack(column(int(i)), scratch);
        _data = QByteArray(scratch.constData(), scratch.size());
    }
    explicit PackedRow(const DbRow &row) {
        std::shared_ptr<const DbColumnIndex> names;
        *this = PackedRow(row, names);
    }

    bool isEmpty() const { return !_columns || _columns->size() == 0; }
    qsizetype size() const { return _columns ? _columns->size() : 0; }
    // The memory the row's values take (not counting the shared column names).
    qsizetype packedBytes() const { return _data.size(); }

    // The row as it was packed, with the same column index.
    DbRow unpack() const {
        DbRow row;
        if (!_columns) return row;
        const QStringList &names = _columns->names();
        row.reserve(names.size());
        const char *at = _data.constData();
        for (const QString &name : names) row.append(name, read(at));
        row.setColumnIndex(_columns);
        return row;
    }
    // One column's value without unpacking the others; NULL when the row has no such column.
    DbValue value(QLatin1StringView column) const { return valueAt(_columns ? _columns->indexOf(column) : -1); }
    DbValue value(const char *column) const { return value(QLatin1StringView(column)); }
    DbValue value(const QString &column) const {
        return valueAt(_columns ? _columns->indexOf(QStringView(column)) : -1);
    }

private:
    DbValue valueAt(int wanted) const {
        if (wanted < 0) return {};
        const char *at = _data.constData();
        for (int i = 0; i < wanted; ++i) skip(at);
        return read(at);
    }
    static bool sameColumns(const DbRow &row, const std::shared_ptr<const DbColumnIndex> &names) {
        if (!names || names->size() != row.size()) return false;
        qsizetype i = 0;
        for (const auto &[column, value] : row) {
            const QString &name = names->names()[i++];
            if (!column.isSharedWith(name) && column != name) return false;
        }
        return true;
    }

    enum Tag : char { Null, Byte, Int, Real, Text, NullText, Blob, NullBlob };

    static qsizetype packedSize(const DbValue &v) {
        const auto &s = v.storage();
        if (auto i = std::get_if<qint64>(&s)) return *i >= 0 && *i < 256 ? 2 : 1 + 8;
        if (std::holds_alternative<double>(s)) return 1 + 8;
        if (auto t = std::get_if<QString>(&s)) return t->isNull() ? 1 : 1 + 4 + t->size() * 2;
        if (auto b = std::get_if<QByteArray>(&s)) return b->isNull() ? 1 : 1 + 4 + b->size();
        return 1;
    }
    void pack(const DbValue &v) { pack(v, _data); }
    static void pack(const DbValue &v, QByteArray &out) {
        const auto raw = [&out](const void *p, qsizetype n) { out.append(static_cast<const char *>(p), n); };
        const auto &s = v.storage();
        if (auto i = std::get_if<qint64>(&s)) {
            if (*i >= 0 && *i < 256) {
                out.append(char(Byte));
                out.append(char(quint8(*i)));
            } else {
                out.append(char(Int));
                raw(i, 8);
            }
        } else if (auto d = std::get_if<double>(&s)) {
            out.append(char(Real));
            raw(d, 8);
        } else if (auto t = std::get_if<QString>(&s)) {
            if (t->isNull()) {
                out.append(char(NullText));
                return;
            }
            out.append(char(Text));
            const qint32 n = qint32(t->size());
            raw(&n, 4);
            raw(t->constData(), qsizetype(n) * 2);
        } else if (auto b = std::get_if<QByteArray>(&s)) {
            if (b->isNull()) {
                out.append(char(NullBlob));
                return;
            }
            out.append(char(Blob));
            const qint32 n = qint32(b->size());
            raw(&n, 4);
            raw(b->constData(), n);
        } else {
            out.append(char(Null));
        }
    }
    static qint32 length(const char *at) {
        qint32 n;
        std::memcpy(&n, at, 4);
        return n;
    }
    static void skip(const char *&at) {
        switch (Tag(*at++)) {
        case Byte: at += 1; return;
        case Int:
        case Real: at += 8; return;
        case Text: at += 4 + qsizetype(length(at)) * 2; return;
        case Blob: at += 4 + length(at); return;
        default: return;
        }
    }
    static DbValue read(const char *&at) {
        switch (Tag(*at++)) {
        case Byte: return DbValue(qint64(quint8(*at++)));
        case Int: {
            qint64 i;
            std::memcpy(&i, at, 8);
            at += 8;
            return DbValue(i);
        }
        case Real: {
            double d;
            std::memcpy(&d, at, 8);
            at += 8;
            return DbValue(d);
        }
        case Text: {
            const qint32 n = length(at);
            at += 4;
            QString t(n, Qt::Uninitialized);
            std::memcpy(t.data(), at, size_t(n) * 2);
            at += qsizetype(n) * 2;
            return DbValue(std::move(t));
        }
        case NullText: return DbValue(QString());
        case Blob: {
            const qint32 n = length(at);
            at += 4;
            QByteArray b(at, n);
            at += n;
            return DbValue(b);
        }
        case NullBlob: return DbValue(QByteArray());
        default: return DbValue();
        }
    }

    std::shared_ptr<const DbColumnIndex> _columns;
    QByteArray _data;
};

using PackedRows = std::vector<PackedRow>;

} // namespace vel
