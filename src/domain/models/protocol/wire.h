#pragma once

// The record kernel of the sync protocol: the wire types that every request and answer record
// is declared with, and the generic decoding, encoding, equality, hashing and text form that
// the record macros of record.h build from a record's field table.
//
// JSON values are nlohmann ordered_json: key order is part of the protocol, and integers and
// reals stay apart (2 and 2.0 are different texts on the wire).

#include "core/errors/errors.h"
#include "core/db/db_row.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vel {

using Json = nlohmann::ordered_json;

// A wire record or a database row could not be turned into a record. `path()` names where the
// bad value sits ("ResponseProcessAll.tasks.list_add_objects[3].Order"), `expected()` what
// was wanted there.
class DecodeError : public FormatError {
public:
    DecodeError(const QString &path, const QString &expected, const QString &detail);
    const QString &path() const noexcept { return _path; }
    const QString &expected() const noexcept { return _expected; }
    const QString &detail() const noexcept { return _detail; }
    // The same failure seen from one level further out.
    DecodeError within(const QString &outer) const;

private:
    QString _path;
    QString _expected;
    QString _detail;
};

// A map of texts as the upload answer carries it: entries keep the server's order for encoding,
// but two maps are equal when they hold the same pairs in any order.
class TextMap {
public:
    using Entry = std::pair<QString, QString>;
    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries) : _entries(entries) {}
    explicit TextMap(std::vector<Entry> entries) : _entries(std::move(entries)) {}

    const std::vector<Entry> &entries() const { return _entries; }
    std::optional<QString> value(const QString &key) const;
    bool isEmpty() const { return _entries.empty(); }
    qsizetype size() const { return qsizetype(_entries.size()); }

    friend bool operator==(const TextMap &a, const TextMap &b);

private:
    std::vector<Entry> _entries;
};

// Any JSON object, kept as it came; equality ignores the order of its keys.
class JsonMap {
public:
    JsonMap() : _value(Json::object()) {}
    explicit JsonMap(Json object) : _value(std::move(object)) {}
    const Json &json() const { return _value; }
    friend bool operator==(const JsonMap &a, const JsonMap &b);

private:
    Json _value;
};

size_t qHash(const TextMap &map, size_t seed = 0);
size_t qHash(const JsonMap &map, size_t seed = 0);

// A record of an answer's add list that could not be read. It is left out and the rest of the
// answer applies; the applier stores its uid and version so that the next exchange passes it by.
struct SkippedRecord {
    QString record; // the record type ("TaskMessageResponse")
    QString uid;    // as received; empty when the record has none that reads
    qint64 usn = 0; // as received; 0 when it has none that reads
    QString reason;
    friend bool operator==(const SkippedRecord &, const SkippedRecord &) = default;
};

namespace proto {

// Collects the records skipped while it lives on the decoding thread (the innermost of nested
// ones). Without one, a skipped record is only logged.
class SkippedRecords {
public:
    SkippedRecords();
    ~SkippedRecords();
    SkippedRecords(const SkippedRecords &) = delete;
    SkippedRecords &operator=(const SkippedRecords &) = delete;
    QList<SkippedRecord> take() { return std::exchange(_items, {}); }
    static void add(SkippedRecord record);

private:
    SkippedRecords *_outer;
    QList<SkippedRecord> _items;
};

// The uid and version of a record that failed to decode, read from its raw value where they read.
SkippedRecord skippedOf(const char *record, const Json &raw, const QString &reason);
inline void skipRecord(const char *record, const Json &raw, const DecodeError &error) {
    SkippedRecords::add(skippedOf(record, raw, error.message()));
}

// A part of an answer that cannot be read (a section, one of its lists, an entry of a list) is
// left out and noted like a record that cannot be read; the rest of the answer applies. The note
// names the part by its key, inside the section being read.
void skipPart(std::string_view key, const DecodeError &error);

// Names the section of an answer being read while it lives on the decoding thread, for the notes
// of its parts.
class PartScope {
public:
    explicit PartScope(std::string_view key);
    ~PartScope();
    PartScope(const PartScope &) = delete;
    PartScope &operator=(const PartScope &) = delete;
    static QString current();

private:
    QString _outer;
};

// Texts that are not UTF-8. A JSON reader refuses a whole answer for one such byte; the answer is
// read again with every sequence that is not UTF-8 replaced by a mark (U+10FFFF, a noncharacter),
// and while a MarkedText scope lives on the decoding thread a string holding the mark does not
// read: the record or the entry that holds it is left out, and the rest of the answer applies.
inline constexpr std::string_view kNotUtf8Mark = "\xF4\x8F\xBF\xBF";
// The text with each sequence that is not UTF-8 replaced by the mark; none when it is all UTF-8.
std::optional<std::string> markNotUtf8(std::string_view text);
class MarkedText {
public:
    MarkedText();
    ~MarkedText();
    MarkedText(const MarkedText &) = delete;
    MarkedText &operator=(const MarkedText &) = delete;
    static bool active();

private:
    bool _outer;
};
// Fails (key, "a UTF-8 string") for a string that held bytes that are not UTF-8.
inline void requireUtf8(std::string_view key, std::string_view s);

template <class W>
using ValueOf = typename W::type;

// ---- failures -------------------------------------------------------------------------------

[[noreturn]] void failType(std::string_view key, const char *expected, const Json &got);
[[noreturn]] void failMissing(std::string_view key, bool wasNull);
[[noreturn]] void failFormat(std::string_view key, const char *expected, const std::string &text);
[[noreturn]] void failMessage(std::string_view key, const char *expected, const QString &message);
QString jsonKindName(const Json &v);

inline void requireUtf8(std::string_view key, std::string_view s) {
    if (MarkedText::active() && s.find(kNotUtf8Mark) != std::string_view::npos)
        failMessage(key, "a UTF-8 string", QStringLiteral("got bytes that are not UTF-8"));
}

// ---- number texts ---------------------------------------------------------------------------

// A decimal integer with an optional sign, nothing else, inside the signed 64-bit range.
std::optional<qint64> parseIntText(std::string_view text);
// A decimal real ("2", "-2.5", "1e3"), nothing else; not-a-number and infinities are refused.
std::optional<double> parseRealText(std::string_view text);
// The shortest text that reads back as the same double, with ".0" on whole numbers
// ("1.0", "2.5", "1e+21", "1e-7").
QString formatReal(double value);

// ---- JSON object access ---------------------------------------------------------------------

using JsonObject = Json::object_t;
using JsonEntries = JsonObject::Container;

inline JsonEntries &entries(Json &object) { return object.get_ref<JsonObject &>(); }

inline void put(JsonEntries &out, const char *key, Json value) { out.emplace_back(key, std::move(value)); }

const JsonObject &expectObject(const Json &value, const char *recordName);

// Finds a key; `cursor` remembers where the last key was found so that an object whose keys
// come in declared order (as the server writes them) is read in one pass.
inline const Json *lookup(const JsonObject &obj, size_t &cursor, std::string_view key) {
    const size_t n = obj.size();
    if (cursor < n) {
        auto it = obj.begin() + qsizetype(cursor);
        if (it->first == key) {
            ++cursor;
            return &it->second;
        }
    }
    size_t i = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it, ++i) {
        if (it->first == key) {
            cursor = i + 1;
            return &it->second;
        }
    }
    return nullptr;
}

inline Json toJsonText(const QString &s) { return Json(s.toStdString()); }

// ---- wire types -----------------------------------------------------------------------------
// Each wire type gives the C++ value type (`type`), `decode` for a present non-null JSON value,
// `encode`, and `absent` for a missing key or a null (required types fail there).

// What a field is on the wire, for readers that walk a record's table (diagnostics, tests).
enum class WireKind { Text, Int, WholeInt, IntText, RealText, Bool, Record, List, TextMap, JsonMap, Enum };

struct FieldInfo {
    const char *name;
    const char *key;
    WireKind kind;
    bool optional;            // may be missing or null on the wire
    bool secret;              // printed as "*****"
    bool nullLeftOut = false; // required, but a null (or any value that does not read) is left out, not a failure
};

struct Required {
    static constexpr bool optionalOnWire = false;
    template <class T>
    [[noreturn]] static T absentValue(std::string_view key, bool wasNull) {
        failMissing(key, wasNull);
    }
};

namespace wire {

// A JSON string.
struct Text : Required {
    static constexpr WireKind kind = WireKind::Text;
    using type = QString;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_string()) failType(key, "a string", v);
        const auto &s = v.get_ref<const std::string &>();
        requireUtf8(key, s);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    static Json encode(const type &v) { return toJsonText(v); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON number; a fraction is dropped toward zero.
struct Int : Required {
    static constexpr WireKind kind = WireKind::Int;
    using type = qint64;
    static type decode(const Json &v, std::string_view key);
    static Json encode(type v) { return Json(std::int64_t(v)); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON number written without a decimal point or exponent; 1.0 and 1e2 fail.
struct WholeInt : Required {
    static constexpr WireKind kind = WireKind::WholeInt;
    using type = qint64;
    static type decode(const Json &v, std::string_view key);
    static Json encode(type v) { return Json(std::int64_t(v)); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON string holding a decimal integer on decode (a JSON number fails); a JSON number on
// encode.
struct IntText : Required {
    static constexpr WireKind kind = WireKind::IntText;
    using type = qint64;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_string()) failType(key, "a string holding an integer", v);
        const auto &s = v.get_ref<const std::string &>();
        if (auto n = parseIntText(s)) return *n;
        failFormat(key, "a decimal integer", s);
    }
    static Json encode(type v) { return Json(std::int64_t(v)); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON string holding a decimal real on decode; a JSON number on encode (3.0 stays 3.0).
struct RealText : Required {
    static constexpr WireKind kind = WireKind::RealText;
    using type = double;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_string()) failType(key, "a string holding a real", v);
        const auto &s = v.get_ref<const std::string &>();
        if (auto d = parseRealText(s)) return *d;
        failFormat(key, "a decimal real", s);
    }
    static Json encode(type v) { return Json(v); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// JSON true or false.
struct Bool : Required {
    static constexpr WireKind kind = WireKind::Bool;
    using type = bool;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_boolean()) failType(key, "a boolean", v);
        return v.get<bool>();
    }
    static Json encode(type v) { return Json(v); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A nested record, decoded and encoded by its own codec.
template <class R>
struct Rec : Required {
    static constexpr WireKind kind = WireKind::Record;
    using type = R;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_object()) failType(key, "an object", v);
        return R::fromJson(v);
    }
    static Json encode(const type &v) { return v.toJson(); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON object whose values are all strings.
struct TextMapW : Required {
    static constexpr WireKind kind = WireKind::TextMap;
    using type = TextMap;
    static type decode(const Json &v, std::string_view key);
    static Json encode(const type &v);
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// Any JSON object.
struct JsonMapW : Required {
    static constexpr WireKind kind = WireKind::JsonMap;
    using type = JsonMap;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_object()) failType(key, "an object", v);
        return JsonMap(v);
    }
    static Json encode(const type &v) { return v.json(); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// A JSON array whose elements are of the wire type E; order and length are kept.
template <class E>
struct ListOf : Required {
    static constexpr WireKind kind = WireKind::List;
    using type = QList<ValueOf<E>>;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_array()) failType(key, "an array", v);
        type out;
        out.reserve(qsizetype(v.size()));
        qsizetype i = 0;
        for (const auto &el : v) {
            if (el.is_null()) failType(key, "no null element", el);
            try {
                out.push_back(E::decode(el, ""));
            } catch (const DecodeError &e) {
                throw e.within(QStringLiteral("[%1]").arg(i));
            }
            ++i;
        }
        return out;
    }
    static Json encode(const type &v) {
        Json arr = Json::array();
        auto &a = arr.get_ref<Json::array_t &>();
        a.reserve(size_t(v.size()));
        for (const auto &el : v) a.push_back(E::encode(el));
        return arr;
    }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};

// Whether a wire type is decoded with its own key (the parts of an answer, which note what they
// leave out under it) rather than under an empty key with the key put in front of its failures.
template <class W>
constexpr bool keyedWire() {
    if constexpr (requires { W::keyed; }) return W::keyed;
    else return false;
}

// A section of an answer's envelope, read on its own: one that is null, is not an object or does
// not read is left out (noted) and read as empty. A missing key still fails the envelope: an
// answer without its sections is no answer.
template <class S>
struct Part : Rec<S> {
    static constexpr bool keyed = true;
    static constexpr bool nullLeftOut = true;
    using type = S;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_object()) {
            skipPart(key,
                     DecodeError(QString(), QStringLiteral("an object"), QStringLiteral("got ") + jsonKindName(v)));
            return S{};
        }
        try {
            PartScope scope(key);
            return S::fromJson(v);
        } catch (const DecodeError &e) {
            skipPart(key, e);
            return S{};
        }
    }
    static type absent(std::string_view key, bool wasNull) {
        if (!wasNull) failMissing(key, false);
        skipPart(key, DecodeError(QString(), QStringLiteral("an object"), QStringLiteral("got null")));
        return S{};
    }
};

// A list of an answer's section whose entries are read one by one: an entry that does not read
// (null, of another kind, not UTF-8) is left out and noted, the rest kept; a value that is not an
// array leaves the whole list out (noted), read as empty.
template <class E>
struct PartList : ListOf<E> {
    static constexpr bool keyed = true;
    using type = typename ListOf<E>::type;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_array()) {
            skipPart(key, DecodeError(QString(), QStringLiteral("an array"), QStringLiteral("got ") + jsonKindName(v)));
            return {};
        }
        type out;
        out.reserve(qsizetype(v.size()));
        qsizetype i = 0;
        for (const auto &el : v) {
            try {
                if (el.is_null()) failType("", "no null element", el);
                out.push_back(E::decode(el, ""));
            } catch (const DecodeError &e) {
                skipPart(key, e.within(QStringLiteral("[%1]").arg(i)));
            }
            ++i;
        }
        return out;
    }
};

// The add list of an answer's table section: each record is read on its own, and one that
// cannot be read is left out (handed to SkippedRecords) while the rest of the list is kept; a
// value that is not an array leaves the list out (noted).
template <class R>
struct AddList : ListOf<Rec<R>> {
    static constexpr bool keyed = true;
    using type = typename ListOf<Rec<R>>::type;
    static type decode(const Json &v, std::string_view key) {
        if (!v.is_array()) {
            skipPart(key, DecodeError(QString(), QStringLiteral("an array"), QStringLiteral("got ") + jsonKindName(v)));
            return {};
        }
        type out;
        out.reserve(qsizetype(v.size()));
        qsizetype i = 0;
        for (const auto &el : v) {
            try {
                if (el.is_null()) failType(key, "no null element", el);
                out.push_back(Rec<R>::decode(el, ""));
            } catch (const DecodeError &e) {
                skipRecord(R::recordName, el, e.within(QStringLiteral("[%1]").arg(i)));
            }
            ++i;
        }
        return out;
    }
};

using TextList = ListOf<Text>;
template <class R>
using List = ListOf<Rec<R>>;
using PartTextList = PartList<Text>;
using TextMapList = ListOf<TextMapW>;
using JsonMapList = ListOf<JsonMapW>;

// May be missing or null, which makes the value absent (written back as null).
template <class W>
struct Opt {
    static constexpr WireKind kind = W::kind;
    static constexpr bool optionalOnWire = true;
    static constexpr bool keyed = keyedWire<W>();
    using type = std::optional<ValueOf<W>>;
    static type decode(const Json &v, std::string_view key) { return W::decode(v, key); }
    static Json encode(const type &v) { return v ? W::encode(*v) : Json(nullptr); }
    static type absent(std::string_view, bool) { return std::nullopt; }
};

// Absent in a record built from a row, but demanded on the wire like a required value.
template <class W>
struct Demanded {
    static constexpr WireKind kind = W::kind;
    static constexpr bool optionalOnWire = false;
    using type = std::optional<ValueOf<W>>;
    static type decode(const Json &v, std::string_view key) { return W::decode(v, key); }
    static Json encode(const type &v) { return v ? W::encode(*v) : Json(nullptr); }
    static type absent(std::string_view key, bool wasNull) { failMissing(key, wasNull); }
};

// May be missing or null, which gives the default D::value().
template <class W, class D>
struct Defaulted {
    static constexpr WireKind kind = W::kind;
    static constexpr bool optionalOnWire = true;
    using type = ValueOf<W>;
    static type decode(const Json &v, std::string_view key) { return W::decode(v, key); }
    static Json encode(const type &v) { return W::encode(v); }
    static type absent(std::string_view, bool) { return D::value(); }
};

// A password, an access token or a session id: coded like W, printed as "*****".
template <class W>
struct Secret : W {
    static constexpr bool secret = true;
};

struct EmptyTextDefault {
    static QString value() { return {}; }
};
struct OneDefault {
    static qint64 value() { return 1; }
};

using OptText = Opt<Text>;
using OptInt = Opt<Int>;
using OptTextList = Opt<TextList>;
using OptPartTextList = Opt<PartTextList>;
using TextOrEmpty = Defaulted<Text, EmptyTextDefault>;
using IntOrOne = Defaulted<Int, OneDefault>;
using SecretText = Secret<Text>;
using SecretOptText = Secret<Opt<Text>>;

} // namespace wire

template <class W>
concept SecretWire = requires {
    W::secret;
};
template <class W>
concept NullLeftOutWire = requires {
    W::nullLeftOut;
};

// Decodes one field of an object.
template <class W>
ValueOf<W> decodeField(const JsonObject &obj, size_t &cursor, const char *key) {
    const Json *v = lookup(obj, cursor, key);
    if (!v || v->is_null()) return W::absent(key, v != nullptr);
    if constexpr (wire::keyedWire<W>()) {
        // A part of an answer notes what it leaves out under its own key.
        return W::decode(*v, key);
    } else if constexpr (W::kind == WireKind::Record || W::kind == WireKind::List) {
        // Nested values name their own inner path; the key goes in front of it.
        try {
            return W::decode(*v, "");
        } catch (const DecodeError &e) {
            throw e.within(QString::fromLatin1(key));
        }
    } else {
        return W::decode(*v, key);
    }
}

// ---- text form ------------------------------------------------------------------------------

template <class T>
concept Record = requires(const T &r) {
    { r.toString() } -> std::same_as<QString>;
    T::recordName;
};

void appendValue(QString &out, const QString &v);
void appendValue(QString &out, qint64 v);
void appendValue(QString &out, double v);
void appendValue(QString &out, bool v);
void appendValue(QString &out, const TextMap &v);
void appendValue(QString &out, const JsonMap &v);
// Enumerations print as "Type.value" through their own `enumText`.
template <class E>
requires std::is_enum_v<E>
void appendValue(QString &out, E v) { out += enumText(v); }
template <Record R>
void appendValue(QString &out, const R &r) {
    out += r.toString();
}
template <class T>
void appendValue(QString &out, const QList<T> &list) {
    out += QLatin1Char('[');
    bool first = true;
    for (const auto &el : list) {
        if (!first) out += QLatin1String(", ");
        first = false;
        appendValue(out, el);
    }
    out += QLatin1Char(']');
}
template <class T>
void appendValue(QString &out, const std::optional<T> &v) {
    if (v) appendValue(out, *v);
    else out += QLatin1String("null");
}

template <class W, class T>
void appendField(QString &out, bool &first, const char *name, const T &value) {
    if (!first) out += QLatin1String(", ");
    first = false;
    out += QLatin1String(name);
    out += QLatin1String(": ");
    if constexpr (SecretWire<W>) out += QLatin1String("*****");
    else appendValue(out, value);
}

// ---- hash -----------------------------------------------------------------------------------

inline size_t combine(size_t seed, size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }
inline size_t hashValue(const QString &v) { return ::qHash(v); }
inline size_t hashValue(qint64 v) { return ::qHash(v); }
inline size_t hashValue(double v) { return ::qHash(v); }
inline size_t hashValue(bool v) { return v ? 1231 : 1237; }
inline size_t hashValue(const TextMap &v) { return vel::qHash(v); }
inline size_t hashValue(const JsonMap &v) { return vel::qHash(v); }
template <class E>
requires std::is_enum_v<E> size_t hashValue(E v) { return ::qHash(int(v)); }
template <Record R>
size_t hashValue(const R &r) {
    return r.hash();
}
template <class T>
size_t hashValue(const QList<T> &list) {
    size_t h = size_t(list.size());
    for (const auto &el : list) h = combine(h, hashValue(el));
    return h;
}
template <class T>
size_t hashValue(const std::optional<T> &v) {
    return v ? combine(1, hashValue(*v)) : 0x5bd1e995;
}

// ---- database rows --------------------------------------------------------------------------
// Entity records are also built from table rows (`fromMap`). A column named in a record's table
// is read strictly by the field's C++ type: text must be TEXT, an integer INTEGER, a real REAL
// (an INTEGER is taken as the same real); a missing column or NULL fails, unless the field is
// optional, where NULL leaves it absent.

[[noreturn]] void failColumn(const char *record, const char *column, const char *expected, const DbValue *got);

template <class T>
struct ColumnReader;

template <>
struct ColumnReader<QString> {
    static std::optional<QString> read(const DbValue &v) {
        if (auto p = std::get_if<QString>(&v.storage())) return *p;
        return std::nullopt;
    }
    static constexpr const char *expected = "text";
};
template <>
struct ColumnReader<qint64> {
    static std::optional<qint64> read(const DbValue &v) {
        if (auto p = std::get_if<qint64>(&v.storage())) return *p;
        return std::nullopt;
    }
    static constexpr const char *expected = "an integer";
};
template <>
struct ColumnReader<double> {
    static std::optional<double> read(const DbValue &v) {
        if (auto p = std::get_if<double>(&v.storage())) return *p;
        if (auto p = std::get_if<qint64>(&v.storage())) return double(*p);
        return std::nullopt;
    }
    static constexpr const char *expected = "a real";
};

template <class T>
T readColumnAs(const DbRow &row, const char *record, const char *column) {
    const DbValue *v = row.find(QLatin1String(column));
    if (v && !v->isNull())
        if (auto got = ColumnReader<T>::read(*v)) return *got;
    failColumn(record, column, ColumnReader<T>::expected, v);
}

template <class T>
std::optional<T> readOptionalColumnAs(const DbRow &row, const char *record, const char *column) {
    const DbValue *v = row.find(QLatin1String(column));
    if (!v || v->isNull()) return std::nullopt;
    if (auto got = ColumnReader<T>::read(*v)) return *got;
    failColumn(record, column, ColumnReader<T>::expected, v);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The plain form: a column name.
template <class W>
ValueOf<W> readColumn(const DbRow &row, const char *record, const char *column) {
    using T = ValueOf<W>;
    if constexpr (IsOptional<T>::value) return readOptionalColumnAs<typename T::value_type>(row, record, column);
    else return readColumnAs<T>(row, record, column);
}

// Special column rules, written in a record's table in place of a column name.
template <class W, class Rule>
requires requires(const Rule &r, const DbRow &row) { r.read(row, "x"); }
ValueOf<W> readColumn(const DbRow &row, const char *record, const Rule &rule) { return rule.read(row, record); }

namespace column {
// Not read from the row: always this value.
template <class T>
struct Always {
    T value;
    T read(const DbRow &, const char *) const { return value; }
};
inline Always<QString> alwaysEmptyText() { return {QString()}; }
inline Always<qint64> alwaysZero() { return {0}; }
// A text column whose NULL reads as the empty text.
struct TextOrEmpty {
    const char *column;
    QString read(const DbRow &row, const char *record) const {
        return readOptionalColumnAs<QString>(row, record, column).value_or(QString());
    }
};
} // namespace column

} // namespace proto
} // namespace vel
