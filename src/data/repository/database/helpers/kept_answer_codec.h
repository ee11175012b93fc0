/*
 * Turns values into QDataStream bytes and back, with the code for each value picked by its type at
 * compile time. Containers, pairs and optionals call the codec of their element types, down to
 * those for numbers, strings, byte arrays and database values. The bytes carry no field names and
 * no version, so read must take the same parts in the same order as write. A false travels up at
 * once and may leave the target partly filled.
 */
#pragma once

#include "core/db/db_row.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vel {

// How the answer of a kept read is written into the file of answers that outlive the program
// (see SqfliteService::keptRead): a type without a codec is read afresh at each start. A struct
// gets one by a specialisation beside it that writes every field; its size is checked there, so
// that a field added later fails the build until the codec writes it too. read() answers false
// for bytes it cannot take.
template <class T, class = void>
struct KeptAnswerCodec {
    // A container of such a type fails its enable_if and lands here too, so one element type
    // without a codec rules out the whole nested type.
    static constexpr bool kKept = false;
};

template <class T>
struct KeptAnswerCodec<
        T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>>> {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const T &v) {
        // long is a type apart from qint64 and its width differs by platform (32 bits on 64-bit
        // Windows, 64 on 64-bit Linux), so both directions go through a fixed 64-bit form.
        if constexpr (std::is_same_v<T, long>) out << qint64(v);
        else out << v;
    }
    static bool read(QDataStream &in, T &v) {
        if constexpr (std::is_same_v<T, long>) {
            qint64 x = 0;
            in >> x;
            v = long(x);
        } else {
            in >> v;
        }
        // QDataStream keeps its first error until it is reset, so this check also reports a
        // failure of an earlier read from the same stream.
        return in.status() == QDataStream::Ok;
    }
};

namespace kept_codec {
template <class T>
constexpr bool kKept = KeptAnswerCodec<T>::kKept;

// A count read back before its elements: bounded by what is left of the bytes.
inline bool readCount(QDataStream &in, qint64 &n) {
    in >> n;
    // Relies on each element taking at least one byte: a count of 5 with 3 bytes left cannot be
    // real and is refused before the loop starts. A new codec that writes nothing for some value
    // would get true counts refused.
    return in.status() == QDataStream::Ok && n >= 0 && n <= in.device()->bytesAvailable();
}

template <class C, class Each>
void writeAll(QDataStream &out, const C &items, Each each) {
    out << qint64(items.size());
    for (const auto &item : items) each(item);
}
} // namespace kept_codec

template <class T>
struct KeptAnswerCodec<std::optional<T>, std::enable_if_t<kept_codec::kKept<T>>> {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const std::optional<T> &v) {
        // An empty optional<int> takes one byte, a filled one five: the flag, then the four bytes
        // of the int.
        out << bool(v);
        if (v) KeptAnswerCodec<T>::write(out, *v);
    }
    static bool read(QDataStream &in, std::optional<T> &v) {
        bool has = false;
        in >> has;
        if (in.status() != QDataStream::Ok) return false;
        v.reset();
        if (!has) return true;
        T value{};
        if (!KeptAnswerCodec<T>::read(in, value)) return false;
        v = std::move(value);
        return true;
    }
};

template <class A, class B>
struct KeptAnswerCodec<std::pair<A, B>, std::enable_if_t<kept_codec::kKept<A> && kept_codec::kKept<B>>> {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const std::pair<A, B> &v) {
        KeptAnswerCodec<A>::write(out, v.first);
        KeptAnswerCodec<B>::write(out, v.second);
    }
    static bool read(QDataStream &in, std::pair<A, B> &v) {
        return KeptAnswerCodec<A>::read(in, v.first) && KeptAnswerCodec<B>::read(in, v.second);
    }
};

// Sequences: QList, std::vector and QSet.
template <class C, class T>
struct KeptSequenceCodec {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const C &v) {
        kept_codec::writeAll(out, v, [&out](const T &item) { KeptAnswerCodec<T>::write(out, item); });
    }
    static bool read(QDataStream &in, C &v) {
        qint64 n = 0;
        if (!kept_codec::readCount(in, n)) return false;
        // Drops what the caller's container held; after a failure further down it keeps the items
        // read so far.
        v = C();
        for (qint64 i = 0; i < n; ++i) {
            T item{};
            if (!KeptAnswerCodec<T>::read(in, item)) return false;
            // QSet has no push_back. Its iteration order is unspecified, so equal sets may be
            // written as different bytes.
            if constexpr (std::is_same_v<C, QSet<T>>) v.insert(std::move(item));
            else v.push_back(std::move(item));
        }
        return true;
    }
};
template <class T>
struct KeptAnswerCodec<QList<T>, std::enable_if_t<kept_codec::kKept<T>>> : KeptSequenceCodec<QList<T>, T> {};
template <class T>
struct KeptAnswerCodec<std::vector<T>, std::enable_if_t<kept_codec::kKept<T>>> : KeptSequenceCodec<std::vector<T>, T> {
};
template <class T>
struct KeptAnswerCodec<QSet<T>, std::enable_if_t<kept_codec::kKept<T>>> : KeptSequenceCodec<QSet<T>, T> {};

// Maps: QMap and QHash.
template <class M, class K, class V>
struct KeptMapCodec {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const M &v) {
        out << qint64(v.size());
        // Iterators instead of writeAll, since a range-for over QMap or QHash gives the values
        // without their keys.
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            KeptAnswerCodec<K>::write(out, it.key());
            KeptAnswerCodec<V>::write(out, it.value());
        }
    }
    static bool read(QDataStream &in, M &v) {
        qint64 n = 0;
        if (!kept_codec::readCount(in, n)) return false;
        v = M();
        for (qint64 i = 0; i < n; ++i) {
            K key{};
            V value{};
            if (!KeptAnswerCodec<K>::read(in, key) || !KeptAnswerCodec<V>::read(in, value)) return false;
            // insert replaces the value of a key already there, so of two equal keys in the bytes
            // the later one stays.
            v.insert(std::move(key), std::move(value));
        }
        return true;
    }
};
template <class K, class V>
struct KeptAnswerCodec<QMap<K, V>, std::enable_if_t<kept_codec::kKept<K> && kept_codec::kKept<V>>>
    : KeptMapCodec<QMap<K, V>, K, V> {};
template <class K, class V>
struct KeptAnswerCodec<QHash<K, V>, std::enable_if_t<kept_codec::kKept<K> && kept_codec::kKept<V>>>
    : KeptMapCodec<QHash<K, V>, K, V> {};

// The type is known at run time alone, so a tag byte goes first: 1 integer, 2 real, 3 text, 4
// blob, and 0, with nothing after it, for whatever else the storage holds. Renumbering a tag would
// change how files already written are read.
template <>
struct KeptAnswerCodec<DbValue> {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const DbValue &v) {
        const DbValue::Storage &s = v.storage();
        if (const auto *i = std::get_if<qint64>(&s)) out << quint8(1) << *i;
        else if (const auto *r = std::get_if<double>(&s)) out << quint8(2) << *r;
        else if (const auto *t = std::get_if<QString>(&s)) out << quint8(3) << *t;
        else if (const auto *b = std::get_if<QByteArray>(&s)) out << quint8(4) << *b;
        else out << quint8(0);
    }
    static bool read(QDataStream &in, DbValue &v) {
        quint8 kind = 0;
        in >> kind;
        switch (kind) {
        case 0: v = DbValue(); break;
        case 1: {
            qint64 x = 0;
            in >> x;
            v = DbValue(x);
            break;
        }
        case 2: {
            double x = 0;
            in >> x;
            v = DbValue(x);
            break;
        }
        case 3: {
            QString x;
            in >> x;
            v = DbValue(std::move(x));
            break;
        }
        case 4: {
            QByteArray x;
            in >> x;
            v = DbValue(x);
            break;
        }
        default: return false;
        }
        // Covers the tag too: when the stream ends before it, kind is 0 and v becomes DbValue(),
        // but the status is not Ok and the answer is false.
        return in.status() == QDataStream::Ok;
    }
};

template <>
struct KeptAnswerCodec<DbRow> {
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const DbRow &row) {
        out << qint64(row.size());
        for (const auto &[column, value] : row.entries()) {
            out << column;
            KeptAnswerCodec<DbValue>::write(out, value);
        }
    }
    static bool read(QDataStream &in, DbRow &row) {
        qint64 n = 0;
        if (!kept_codec::readCount(in, n)) return false;
        row = DbRow();
        // Comes after readCount, so a broken count cannot reserve more entries than there are
        // bytes left.
        row.reserve(n);
        for (qint64 i = 0; i < n; ++i) {
            QString column;
            in >> column;
            DbValue value;
            // The column name's read has no check of its own; a failure there stays in the
            // stream's status and makes this call answer false.
            if (!KeptAnswerCodec<DbValue>::read(in, value)) return false;
            row.append(std::move(column), std::move(value));
        }
        return true;
    }
};

} // namespace vel
