#pragma once

// Reading and writing row-model columns: strict typed reads (a missing, NULL or differently typed
// column is a FormatError naming the column) and the date texts of the database.

#include "core/db/wall_clock.h"
#include "core/errors/errors.h"
#include "core/db/db_row.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel::rowmodel {

// "dd.MM.yyyy HH:mm:ss", local wall-clock time kept zone-free (WallClock): the QDateTime is in
// UTC and carries the wall-clock fields, so daylight-saving gaps never shift a stored time.
inline const QString &dateFormat() {
    static const QString f = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    return f;
}
inline QDateTime wallClock(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return WallClock(y, mo, d, h, mi, s).toCarrier();
}
// Never through the local zone: a time in a daylight-saving gap or overlap reads as written.
inline std::optional<QDateTime> tryParseDate(const QString &text) {
    const auto w = WallClock::parse(text);
    if (!w) return std::nullopt;
    return w->toCarrier();
}
inline QDateTime parseDate(const QString &text, const QString &what) {
    auto dt = tryParseDate(text);
    if (!dt) throw FormatError(QStringLiteral("%1: not a date \"%2\"").arg(what, text));
    return *dt;
}
inline QString formatDate(const QDateTime &dt) { return WallClock::fromCarrier(dt).toText(); }
// The wall-clock fields read as UTC, in whole milliseconds since the epoch.
inline qint64 wallClockMillis(const QDateTime &dt) { return WallClock::fromCarrier(dt).millis(); }
// The current local wall-clock time, zone-free, from the process clock.
inline QDateTime nowWallClock() { return WallClock::now().toCarrier(); }

// Column names come as QString or as Latin-1 literals; a literal is looked up without building a
// text, and named in an error only when there is one.
inline const QString &columnLabel(const QString &name) { return name; }
inline QString columnLabel(const char *name) { return QString::fromLatin1(name); }
inline QString columnLabel(QLatin1StringView name) { return QString(name); }

template <class Name>
const DbValue &column(const DbRow &row, const Name &name) {
    const DbValue *v = row.find(name);
    if (!v) throw FormatError(QStringLiteral("column %1 is missing").arg(columnLabel(name)));
    return *v;
}
template <class Name>
QString text(const DbRow &row, const Name &name) {
    const DbValue &v = column(row, name);
    if (auto p = std::get_if<QString>(&v.storage())) return *p;
    throw FormatError(QStringLiteral("column %1 is not text").arg(columnLabel(name)));
}
template <class Name>
std::optional<QString> optText(const DbRow &row, const Name &name) {
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return std::nullopt;
    if (auto p = std::get_if<QString>(&v->storage())) return *p;
    throw FormatError(QStringLiteral("column %1 is not text").arg(columnLabel(name)));
}
template <class Name>
qint64 integer(const DbRow &row, const Name &name) {
    const DbValue &v = column(row, name);
    if (auto p = std::get_if<qint64>(&v.storage())) return *p;
    throw FormatError(QStringLiteral("column %1 is not an integer").arg(columnLabel(name)));
}
template <class Name>
std::optional<qint64> optInteger(const DbRow &row, const Name &name) {
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return std::nullopt;
    if (auto p = std::get_if<qint64>(&v->storage())) return *p;
    throw FormatError(QStringLiteral("column %1 is not an integer").arg(columnLabel(name)));
}
template <class Name>
double real(const DbRow &row, const Name &name) {
    const DbValue &v = column(row, name);
    if (auto p = std::get_if<double>(&v.storage())) return *p;
    throw FormatError(QStringLiteral("column %1 is not a real").arg(columnLabel(name)));
}
template <class Name>
QDateTime date(const DbRow &row, const Name &name) {
    const DbValue &v = column(row, name);
    if (auto p = std::get_if<QString>(&v.storage())) {
        if (auto dt = tryParseDate(*p)) return *dt;
        throw FormatError(QStringLiteral("%1: not a date \"%2\"").arg(columnLabel(name), *p));
    }
    throw FormatError(QStringLiteral("column %1 is not text").arg(columnLabel(name)));
}
// True exactly when the column holds the integer 1 (NULL and other values give false).
template <class Name>
bool flagIsOne(const DbRow &row, const Name &name) {
    const DbValue *v = row.find(name);
    return v && v->isInt() && v->intOr() == 1;
}
inline qint64 flag(bool b) { return b ? 1 : 0; }
inline DbValue optional(const std::optional<QString> &v) { return v ? DbValue(*v) : DbValue(); }
inline DbValue optional(const std::optional<qint64> &v) { return v ? DbValue(*v) : DbValue(); }

} // namespace vel::rowmodel
