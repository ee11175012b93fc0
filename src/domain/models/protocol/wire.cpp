/*
 * Turns JSON values into typed field values and back, and holds the error, skip and text-repair
 * helpers that decoding leans on. A decode function returns a value or throws DecodeError through
 * one of the fail helpers, and within() then puts outer names in front of the error's path.
 * Skipped records go to the thread's innermost live SkippedRecords, or to the log when there is
 * none. That collector, the part path and the marked-text flag are thread-local and put back by
 * destructors, so these scope objects must end in reverse order of creation, on the thread that
 * made them.
 */
#include "domain/models/protocol/wire.h"

#include "core/utils/logger/logger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vel {

namespace {

// Gives, for example, "cannot decode TaskResponse.uid: expected a string, got null". An empty path
// or detail drops out together with its separator.
QString composeMessage(const QString &path, const QString &expected, const QString &detail) {
    QString m = QStringLiteral("cannot decode");
    if (!path.isEmpty()) m += QStringLiteral(" ") + path;
    m += QStringLiteral(": expected ") + expected;
    if (!detail.isEmpty()) m += QStringLiteral(", ") + detail;
    return m;
}

QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

} // namespace

DecodeError::DecodeError(const QString &path, const QString &expected, const QString &detail)
    : FormatError(composeMessage(path, expected, detail)), _path(path), _expected(expected), _detail(detail) {}

// Builds a new error instead of changing this one, because the message text is composed in the
// constructor. "uid" within "TaskResponse" becomes "TaskResponse.uid"; a path that starts with an
// index gets no dot, so "[3]" within "list" becomes "list[3]". With an empty path only the outer
// name remains.
DecodeError DecodeError::within(const QString &outer) const {
    QString p = outer;
    if (!_path.isEmpty()) {
        if (!_path.startsWith(QLatin1Char('['))) p += QLatin1Char('.');
        p += _path;
    }
    return DecodeError(p, _expected, _detail);
}

namespace proto {

namespace {
// The innermost live collector of this thread, or null outside of any.
thread_local SkippedRecords *tSkipped = nullptr;
} // namespace

// The previous collector is kept in _outer and comes back in the destructor, so records skipped in
// a nested scope reach only the inner collector.
SkippedRecords::SkippedRecords() : _outer(std::exchange(tSkipped, this)) {}
SkippedRecords::~SkippedRecords() { tSkipped = _outer; }

void SkippedRecords::add(SkippedRecord record) {
    if (tSkipped) {
        tSkipped->_items.push_back(std::move(record));
        return;
    }
    logger().warning(
            QStringLiteral("[SYNC_RECORD] skipped record=%1 uid=%2 reason=%3")
                    .arg(record.record, record.uid.isEmpty() ? QStringLiteral("?") : record.uid, record.reason));
}

namespace {
thread_local QString tPart;
thread_local bool tMarkedText = false;
} // namespace

// Nested scopes build a dotted path: "tasks" and, inside it, "list_add_objects" give
// "tasks.list_add_objects". The saved outer path is restored whole, so nothing has to be cut off
// again.
PartScope::PartScope(std::string_view key) : _outer(tPart) {
    const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    tPart = _outer.isEmpty() ? k : _outer + QLatin1Char('.') + k;
}
PartScope::~PartScope() { tPart = _outer; }
QString PartScope::current() { return tPart; }

// The same full path serves as the record's name and as the start of the reason's path. The uid
// stays unset, since a whole part was dropped and not one record.
void skipPart(std::string_view key, const DecodeError &error) {
    const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
    const QString where = tPart.isEmpty() ? k : tPart + QLatin1Char('.') + k;
    SkippedRecords::add(SkippedRecord{.record = where, .reason = error.within(where).message()});
}

// Saving the previous flag, rather than clearing it at the end, keeps marking active for an outer
// scope when a nested one finishes.
MarkedText::MarkedText() : _outer(std::exchange(tMarkedText, true)) {}
MarkedText::~MarkedText() { tMarkedText = _outer; }
bool MarkedText::active() { return tMarkedText; }

// Returns std::nullopt for well-formed text, including empty text, so the caller can go on with
// the original. Good bytes are copied in runs: copied is where the run not yet written to out
// begins.
std::optional<std::string> markNotUtf8(std::string_view text) {
    // Well-formed UTF-8 as the standard gives it: no overlong forms, no surrogates, nothing past
    // U+10FFFF. Each maximal ill-formed sequence becomes one mark.
    std::string out;
    std::size_t copied = 0;
    const std::size_t n = text.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // The bounds of the second byte; later bytes take 0x80 to 0xBF. The narrowed cases shut
        // out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4). C0, C1, F5
        // and above, and stray continuation bytes leave len at 0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        std::size_t good = 1; // bytes of the sequence that fit so far
        if (len) {
            while (good < len && i + good < n) {
                const unsigned char b = byte(i + good);
                const unsigned char l = good == 1 ? lo : 0x80, h = good == 1 ? hi : 0xBF;
                if (b < l || b > h) break;
                ++good;
            }
        }
        if (len && good == len) {
            i += len;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        out.append(kNotUtf8Mark);
        // Only the bytes that fitted are skipped. In E2 82 41 good stops at 2, so E2 82 becomes
        // one mark and 41 is read afresh as "A". A byte that can't start a sequence is skipped
        // alone, so the loop moves on in either case.
        i += len ? good : 1;
        copied = i;
    }
    if (copied == 0 && out.empty()) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// Runs on JSON that may be malformed, so it checks each type before reading and leaves uid or usn
// at its default when the value doesn't fit. A usn may come as a number or as text; text that is
// no integer gives 0.
SkippedRecord skippedOf(const char *record, const Json &raw, const QString &reason) {
    SkippedRecord out{.record = QString::fromLatin1(record), .reason = reason};
    if (!raw.is_object()) return out;
    if (auto it = raw.find("UID"); it != raw.end() && it->is_string())
        out.uid = QString::fromStdString(it->get<std::string>()).left(64);
    if (auto it = raw.find("usn"); it != raw.end()) {
        if (it->is_string()) out.usn = parseIntText(it->get_ref<const std::string &>()).value_or(0);
        else if (it->is_number_integer()) out.usn = it->get<qint64>();
    }
    return out;
}

} // namespace proto

// With duplicate keys the first entry wins.
std::optional<QString> TextMap::value(const QString &key) const {
    for (const auto &e : _entries)
        if (e.first == key) return e.second;
    return std::nullopt;
}

// Sorts copies, so the order of entries doesn't matter but repeated entries still count.
bool operator==(const TextMap &a, const TextMap &b) {
    if (a._entries.size() != b._entries.size()) return false;
    auto x = a._entries;
    auto y = b._entries;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

bool operator==(const JsonMap &a, const JsonMap &b) {
    // The plain json type keeps objects as sorted maps, so the comparison ignores key order.
    return nlohmann::json::parse(a._value.dump()) == nlohmann::json::parse(b._value.dump());
}

size_t qHash(const TextMap &map, size_t seed) {
    // Order-free: a sum of the entries' hashes.
    size_t h = 0;
    for (const auto &e : map.entries()) h += proto::combine(::qHash(e.first), ::qHash(e.second));
    return proto::combine(seed, h);
}

// Reparsing into the plain type sorts the keys, as in operator==, so maps that differ only in key
// order get the same hash.
size_t qHash(const JsonMap &map, size_t seed) {
    return proto::combine(seed, std::hash<std::string>{}(nlohmann::json::parse(map.json().dump()).dump()));
}

namespace proto {

QString jsonKindName(const Json &v) {
    switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::string: return QStringLiteral("a string");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer number");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::array: return QStringLiteral("an array");
    default: return QStringLiteral("another value");
    }
}

// Always throws, which lets decode branches end in this call without a return.
void failType(std::string_view key, const char *expected, const Json &got) {
    throw DecodeError(keyText(key), QString::fromUtf8(expected), QStringLiteral("got ") + jsonKindName(got));
}

void failMissing(std::string_view key, bool wasNull) {
    throw DecodeError(keyText(key), QStringLiteral("a value"),
                      wasNull ? QStringLiteral("got null") : QStringLiteral("the key is missing"));
}

void failFormat(std::string_view key, const char *expected, const std::string &text) {
    throw DecodeError(keyText(key), QString::fromUtf8(expected),
                      QStringLiteral("got the text \"%1\"").arg(QString::fromStdString(text)));
}

void failMessage(std::string_view key, const char *expected, const QString &message) {
    throw DecodeError(keyText(key), QString::fromUtf8(expected), message);
}

// The reference points into value, so value must outlive its use.
const JsonObject &expectObject(const Json &value, const char *recordName) {
    if (!value.is_object()) failType("", "an object", value);
    return value.get_ref<const JsonObject &>();
}

// The whole text must be one number in range: "12a", " 12" and "" give std::nullopt.
// std::from_chars takes no leading plus, so it is stepped over here, and "+-5" is refused because
// the rest would otherwise parse as -5.
std::optional<qint64> parseIntText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char *first = text.data();
    const char *last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return std::nullopt;
    }
    qint64 value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

std::optional<double> parseRealText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char *first = text.data();
    const char *last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return std::nullopt;
    }
    // Only digits, a sign, a point and an exponent: "nan" and "inf" are not decimal reals.
    for (const char *p = first; p != last; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The character filter lets through text such as "1.5-2"; parsing stops after "1.5", and ptr
    // short of last refuses it. "1e999" fails as out of range.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString formatReal(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    const double mag = std::fabs(value);
    // Plain notation within these limits, exponent form outside: 3 gives "3.0", 0.5 gives "0.5"
    // and 1e21 gives "1e+21". Zero is named apart because it lies below the lower limit.
    if (mag == 0 || (mag >= 1e-6 && mag < 1e21)) {
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        std::string s(buf, ptr);
        if (s.find('.') == std::string::npos) s += ".0";
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    }
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string s(buf, ptr);
    // "1e-07" becomes "1e-7", the exponent without leading zeros.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        // Steps over the "e" and the sign, which std::to_chars always writes. The loop leaves at
        // least one digit.
        size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

namespace wire {

// Accepts reals and cuts them toward zero: 2.9 gives 2 and -2.9 gives -2.
qint64 Int::decode(const Json &v, std::string_view key) {
    switch (v.type()) {
    case Json::value_t::number_integer: return v.get<std::int64_t>();
    // The JSON parser stores non-negative integers as unsigned, so ordinary positive numbers
    // arrive here and need the upper check before the cast.
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) failType(key, "a number in the 64-bit range", v);
        return qint64(u);
    }
    case Json::value_t::number_float: {
        const double d = std::trunc(v.get<double>());
        // The check must come before the cast, which is undefined for a value out of range. The
        // lower limit, -2^63, is itself a valid qint64, while 2^63 is one too many, hence "<"
        // below and ">=" above.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            failType(key, "a number in the 64-bit range", v);
        return qint64(d);
    }
    default: failType(key, "a number", v);
    }
}

// Stricter than Int: a value written as 5.0 is refused here, where Int would give 5.
qint64 WholeInt::decode(const Json &v, std::string_view key) {
    switch (v.type()) {
    case Json::value_t::number_integer: return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) failType(key, "a number in the 64-bit range", v);
        return qint64(u);
    }
    default: failType(key, "a whole number without a decimal point", v);
    }
}

// One value that is not a string fails the whole map, and the error then names that entry's key
// instead of the field's.
TextMap TextMapW::decode(const Json &v, std::string_view key) {
    if (!v.is_object()) failType(key, "an object of texts", v);
    std::vector<TextMap::Entry> out;
    out.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_string()) failType(it.key(), "a string", it.value());
        out.emplace_back(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    }
    return TextMap(std::move(out));
}

Json TextMapW::encode(const TextMap &v) {
    Json j = Json::object();
    auto &out = entries(j);
    // Appends each entry without looking for an equal key, so the map's order is kept.
    for (const auto &e : v.entries()) out.emplace_back(e.first.toStdString(), e.second.toStdString());
    return j;
}

} // namespace wire

void appendValue(QString &out, const QString &v) { out += v; }
void appendValue(QString &out, qint64 v) { out += QString::number(v); }
void appendValue(QString &out, double v) { out += formatReal(v); }
void appendValue(QString &out, bool v) { out += v ? QLatin1String("true") : QLatin1String("false"); }
void appendValue(QString &out, const TextMap &v) {
    out += QLatin1Char('{');
    bool first = true;
    for (const auto &e : v.entries()) {
        if (!first) out += QLatin1String(", ");
        first = false;
        out += e.first;
        out += QLatin1String(": ");
        out += e.second;
    }
    out += QLatin1Char('}');
}
// Strings are written bare and other values as JSON text, for example {a: x, b: [1,2]}.
void appendValue(QString &out, const JsonMap &v) {
    out += QLatin1Char('{');
    bool first = true;
    for (auto it = v.json().begin(); it != v.json().end(); ++it) {
        if (!first) out += QLatin1String(", ");
        first = false;
        out += QString::fromStdString(it.key());
        out += QLatin1String(": ");
        if (it.value().is_string()) out += QString::fromStdString(it.value().get<std::string>());
        else out += QString::fromStdString(it.value().dump());
    }
    out += QLatin1Char('}');
}

// A null got means that the row lacks the column, which is reported apart from a column holding
// NULL.
void failColumn(const char *record, const char *column, const char *expected, const DbValue *got) {
    QString detail;
    if (!got) detail = QStringLiteral("the row has no such column");
    else if (got->isNull()) detail = QStringLiteral("got NULL");
    else if (got->isInt()) detail = QStringLiteral("got an integer");
    else if (got->isReal()) detail = QStringLiteral("got a real");
    else if (got->isText()) detail = QStringLiteral("got text");
    else detail = QStringLiteral("got a blob");
    throw DecodeError(QStringLiteral("%1.fromMap column %2").arg(QLatin1String(record), QLatin1String(column)),
                      QString::fromUtf8(expected), detail);
}

} // namespace proto
} // namespace vel
