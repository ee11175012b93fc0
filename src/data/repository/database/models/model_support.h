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

inline const DbValue &column(const DbRow &row, const QString &name) {
    const DbValue *v = row.find(name);
    if (!v) throw FormatError(QStringLiteral("column %1 is missing").arg(name));
    return *v;
}
inline QString text(const DbRow &row, const QString &name) {
    const DbValue &v = column(row, name);
    if (!v.isText()) throw FormatError(QStringLiteral("column %1 is not text").arg(name));
    return *v.toText();
}
inline std::optional<QString> optText(const DbRow &row, const QString &name) {
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return std::nullopt;
    if (!v->isText()) throw FormatError(QStringLiteral("column %1 is not text").arg(name));
    return v->toText();
}
inline qint64 integer(const DbRow &row, const QString &name) {
    const DbValue &v = column(row, name);
    if (!v.isInt()) throw FormatError(QStringLiteral("column %1 is not an integer").arg(name));
    return *v.toInt();
}
inline std::optional<qint64> optInteger(const DbRow &row, const QString &name) {
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return std::nullopt;
    if (!v->isInt()) throw FormatError(QStringLiteral("column %1 is not an integer").arg(name));
    return v->toInt();
}
inline double real(const DbRow &row, const QString &name) {
    const DbValue &v = column(row, name);
    if (!v.isReal()) throw FormatError(QStringLiteral("column %1 is not a real").arg(name));
    return *v.toReal();
}
inline QDateTime date(const DbRow &row, const QString &name) { return parseDate(text(row, name), name); }
// True exactly when the column holds the integer 1 (NULL and other values give false).
inline bool flagIsOne(const DbRow &row, const QString &name) {
    const DbValue *v = row.find(name);
    return v && v->isInt() && v->intOr() == 1;
}
inline qint64 flag(bool b) { return b ? 1 : 0; }
inline DbValue optional(const std::optional<QString> &v) { return v ? DbValue(*v) : DbValue(); }
inline DbValue optional(const std::optional<qint64> &v) { return v ? DbValue(*v) : DbValue(); }

} // namespace vel::rowmodel
