/*
 * Builds a TaskElement from one database row and holds the rules for its dates, reminders,
 * checklist, tags and assignment kind. fromMap wraps a DbRow as a TaskRowSource and passes it to
 * fromRow, which reads the columns through small helpers. A required field that cannot be read
 * becomes an empty value and is noted in RowFaults, which logs it at the end, when the uid is
 * known. Dates travel as UTC QDateTimes that carry wall-clock fields; toWallClock and localInstant
 * convert between these and real moments. update merges another element in and returns the fields
 * that changed.
 */
#include "domain/models/elements/task_element.h"

#include "core/config/json_reader.h"
#include "core/errors/errors.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace vel {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of TaskColumn, so a name's position must equal its enumerator's number. A
// name too many does not compile, but a name too few only leaves a null pointer at the end, so add
// the column and its name together and in the same place.
constexpr std::array<const char *, kTaskColumnCount> kColumnNames = {"uid",
                                                                     "parentUid",
                                                                     "parentName",
                                                                     "orderNew",
                                                                     "collapsed",
                                                                     "name",
                                                                     "comment",
                                                                     "customerEmail",
                                                                     "customerName",
                                                                     "customerUid",
                                                                     "performerEmail",
                                                                     "performerName",
                                                                     "performerUid",
                                                                     "isPerformerReaded",
                                                                     "emails",
                                                                     "termBegin",
                                                                     "termEnd",
                                                                     "customerTermBegin",
                                                                     "customerTermEnd",
                                                                     "createdTime",
                                                                     "status",
                                                                     "prevStatus",
                                                                     "isReaded",
                                                                     "isFocused",
                                                                     "canShowTask",
                                                                     "projectUid",
                                                                     "projectName",
                                                                     "markerUid",
                                                                     "colorName",
                                                                     "backgroundColor",
                                                                     "foregroundColor",
                                                                     "uppercasedName",
                                                                     "markerOrder",
                                                                     "userMarkerUid",
                                                                     "userColorName",
                                                                     "userBackgroundColor",
                                                                     "userForegroundColor",
                                                                     "userUppercasedName",
                                                                     "userMarkerOrder",
                                                                     "tagsColor",
                                                                     "tagsName",
                                                                     "tagsUid",
                                                                     "countMessages",
                                                                     "countFiles",
                                                                     "checkList",
                                                                     "notifyDetails",
                                                                     "intTermEnd",
                                                                     "intCustomerTermEnd",
                                                                     "needSendObject",
                                                                     "seriesType",
                                                                     "seriesAfterType",
                                                                     "seriesAfterCount",
                                                                     "seriesWeekCount",
                                                                     "seriesWeekMon",
                                                                     "seriesWeekTue",
                                                                     "seriesWeekWed",
                                                                     "seriesWeekThu",
                                                                     "seriesWeekFri",
                                                                     "seriesWeekSat",
                                                                     "seriesWeekSun",
                                                                     "seriesMonthType",
                                                                     "seriesMonthCount",
                                                                     "seriesMonthDay",
                                                                     "seriesMonthWeekType",
                                                                     "seriesMonthDayOfWeek",
                                                                     "seriesYearType",
                                                                     "seriesYearMonth",
                                                                     "seriesYearMonthDay",
                                                                     "seriesYearWeekType",
                                                                     "seriesYearDayOfWeek",
                                                                     "hasChilds"};

// Lets fromRow read a plain DbRow by column name. It looks the name up again on each call.
class DbRowSource final : public TaskRowSource {
public:
    explicit DbRowSource(const DbRow &row) : _row(row) {}
    const DbValue *value(TaskColumn column) const override { return _row.find(taskColumnName(column)); }

private:
    // Held by reference, so the row must outlive this source. In fromMap the source is a temporary
    // that lives until fromRow has returned.
    const DbRow &_row;
};

// Folds two cases into nullptr: a column the row does not have and a column that is NULL. Code
// that must tell them apart, as the series part of fromRow does, calls row.value itself.
const DbValue *present(const TaskRowSource &row, TaskColumn c) {
    const DbValue *v = row.value(c);
    return v && !v->isNull() ? v : nullptr;
}

// The fields of one row that could not be read, each read as its empty value instead: a row
// with a broken field still shows (with that field empty) rather than failing the whole list.
// Each field is logged once per task for the life of the process, however often lists read it.
class RowFaults {
public:
    // Only collects. The uid needed for the log is read late in fromRow, so nothing can be
    // reported at this point.
    void add(TaskColumn c, const QString &what) { _faults.push_back({c, what}); }
    // The set of logged keys is shared by the whole process and guarded by the mutex, since rows
    // may be read on several threads. A row without faults returns before touching the lock. The
    // key joins uid and column, so a second broken column of the same task still gets its own
    // line.
    void report(const QString &uid) const {
        if (_faults.empty()) return;
        static QMutex mutex;
        static QSet<QString> logged;
        for (const auto &[column, what] : _faults) {
            const QString key = uid + QLatin1Char('\n') + taskColumnName(column);
            {
                // The lock covers only the lookup and the insert; the inner block ends it before
                // the logger is called. Both steps must stay under one lock, or two threads could
                // log the same field.
                const QMutexLocker lock(&mutex);
                if (logged.contains(key)) continue;
                logged.insert(key);
            }
            logger().warning(QStringLiteral("[TaskElement.fromRow] unreadable field read as empty table=Tasks uid=%1 "
                                            "column=%2: %3")
                                     .arg(uid, taskColumnName(column), what));
        }
    }

private:
    std::vector<std::pair<TaskColumn, QString>> _faults;
};

// For columns that must hold text: NULL, a missing column or a value of another type gives an
// empty string and a fault. A number is not converted to text.
QString reqText(const TaskRowSource &row, TaskColumn c, RowFaults &faults) {
    const DbValue *v = present(row, c);
    if (!v) faults.add(c, QStringLiteral("is missing"));
    else if (!v->isText()) faults.add(c, QStringLiteral("is not text"));
    else return std::get<QString>(v->storage());
    return QString();
}

// For columns that may be NULL: an empty string then stands for "none" and no fault is noted.
QString optText(const TaskRowSource &row, TaskColumn c) {
    const DbValue *v = present(row, c);
    return v ? v->textOr() : QString();
}

// Accepts only an integer; a real or a text such as "5" is a fault and gives the caller's empty
// value. That value need not be 0: for the end dates it is the number computed from the date.
qint64 reqInt(const TaskRowSource &row, TaskColumn c, qint64 empty, RowFaults &faults) {
    const DbValue *v = present(row, c);
    if (!v) faults.add(c, QStringLiteral("is missing"));
    else if (!v->isInt()) faults.add(c, QStringLiteral("is not an integer"));
    else return *v->toInt();
    return empty;
}

// NULL, a missing column and a value without an integer reading all give the fallback, without a
// fault.
qint64 optInt(const TaskRowSource &row, TaskColumn c, qint64 fallback) {
    const DbValue *v = present(row, c);
    return v ? v->toInt().value_or(fallback) : fallback;
}

// True for the integer 1 alone. NULL, 0, 2 and the text "1" are all false, so a flag that is
// absent reads as off.
bool isOne(const TaskRowSource &row, TaskColumn c) {
    const DbValue *v = present(row, c);
    return v && v->isInt() && v->intOr() == 1;
}

// Distinguishes three faults (missing, not text, not a date) and returns the caller's sentinel for
// each of them. The result carries the row's fields as they stand, with no zone conversion.
QDateTime reqDate(const TaskRowSource &row, TaskColumn c, const QDateTime &empty, RowFaults &faults) {
    const DbValue *v = present(row, c);
    if (!v) faults.add(c, QStringLiteral("is missing"));
    else if (!v->isText()) faults.add(c, QStringLiteral("is not text"));
    else if (const auto d = parseRowDate(std::get<QString>(v->storage()))) return *d;
    else faults.add(c, QStringLiteral("not a date \"%1\"").arg(std::get<QString>(v->storage())));
    return empty;
}

// Empty parts are kept, so that lists read from parallel columns still match by index: "a,,b"
// gives three parts, the middle one empty. NULL gives no parts at all.
QStringList splitTrimmed(const TaskRowSource &row, TaskColumn c, const QString &sep) {
    const DbValue *v = present(row, c);
    if (!v) return {};
    QStringList parts = v->textOr().split(sep);
    for (QString &p : parts) p = p.trimmed();
    return parts;
}

// QDateTime's == compares moments, so 12:00 UTC equals 14:00 local time in a zone at +02:00. Here
// the UTC spec marks wall-clock fields, so the spec has to match as well before two dates count as
// the same.
bool sameDate(const QDateTime &a, const QDateTime &b) { return a == b && a.timeSpec() == b.timeSpec(); }
bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    return a.has_value() == b.has_value() && (!a || sameDate(*a, *b));
}

} // namespace

// The returned view points at a string literal and stays valid for the life of the process. The
// column must be a real one below kTaskColumnCount, as the index is used directly.
QLatin1String taskColumnName(TaskColumn column) { return QLatin1String(kColumnNames[size_t(column)]); }

// Depends on the series columns standing next to each other in TaskColumn, from seriesType to
// seriesYearDayOfWeek. Key i belongs to column seriesType + i, and fromRow pairs keys with values
// by that same offset, so a column put between them would become a series key too.
const QStringList &repeatSeriesKeys() {
    static const QStringList keys = [] {
        QStringList out;
        for (int c = int(TaskColumn::seriesType); c <= int(TaskColumn::seriesYearDayOfWeek); ++c)
            out << QString(taskColumnName(TaskColumn(c)));
        return out;
    }();
    return keys;
}

// The names follow the order of TaskAssignmentType, whose value is the index.
QString taskAssignmentTypeName(TaskAssignmentType type) {
    static const char *names[] = {"my", "byMe", "toMe", "shared", "notMy"};
    return QStringLiteral("TaskAssignmentType.") + QLatin1String(names[int(type)]);
}

// The names follow the order of TaskField, whose value is the index; a new field needs its name at
// the same position, or the names after it shift by one.
QString taskFieldName(TaskField field) {
    static const char *names[] = {"name",
                                  "customerEmail",
                                  "performerEmail",
                                  "termBegin",
                                  "termEnd",
                                  "customerTermBegin",
                                  "customerTermEnd",
                                  "status",
                                  "isFocused",
                                  "isRepeated",
                                  "backgroundColor",
                                  "subElements",
                                  "uid",
                                  "parentUid",
                                  "projectUid",
                                  "orderNew",
                                  "foregroundColor",
                                  "projectName",
                                  "customerName",
                                  "performerName",
                                  "tags",
                                  "countMessages",
                                  "countFiles",
                                  "description",
                                  "type",
                                  "checkListCompleted",
                                  "checkListAll",
                                  "isUppercased",
                                  "isOverdue",
                                  "markerOrder",
                                  "creatingDate",
                                  "isRead",
                                  "isCompleted",
                                  "colorName",
                                  "markerUid",
                                  "performerReaded",
                                  "performerUid",
                                  "customerUid",
                                  "sharedEmails",
                                  "checkListString",
                                  "messages",
                                  "canShow",
                                  "repeatInfo",
                                  "parentName",
                                  "userBackgroundColor",
                                  "userForegroundColor",
                                  "userIsUppercased",
                                  "userColorName",
                                  "userMarkerUid",
                                  "notifyDetails",
                                  "collapsed",
                                  "termBeginRepeat",
                                  "termEndRepeat",
                                  "userMarkerOrder",
                                  "prevStatus"};
    return QStringLiteral("TaskField.") + QLatin1String(names[int(field)]);
}

// Walks a list whose entries are separated by ".." without splitting it into new strings. For
// "ann..bob" it compares positions 0 to 3, then 5 to 8, then stops because 10 is past the end.
// Whole entries are compared, so "an" does not match "ann". Case is ignored, empty entries are
// skipped, and an empty login matches nothing.
bool emailListContains(const QString &list, const QString &login) {
    if (login.isEmpty() || list.isEmpty()) return false;
    qsizetype from = 0;
    while (from <= list.size()) {
        qsizetype end = list.indexOf(QLatin1String(".."), from);
        if (end < 0) end = list.size();
        if (end > from && QStringView(list).mid(from, end - from).compare(login, Qt::CaseInsensitive) == 0) return true;
        from = end + 2;
    }
    return false;
}

// The first four cases exclude one another: customer only is byMe, performer only is toMe, neither
// but on the shared list is shared, both is my. Whoever remains gets notMy. A customer or
// performer who is also on the shared list keeps the stronger role. The customer and performer
// comparisons are case-sensitive, the one with the shared list is not.
TaskAssignmentType assignmentTypeFor(const QString &login, const QString &performer, const QString &customer,
                                     const QString &shared) {
    if (login == customer && login != performer) return TaskAssignmentType::byMe;
    if (login == performer && login != customer) return TaskAssignmentType::toMe;
    if (login != performer && login != customer && emailListContains(shared, login)) return TaskAssignmentType::shared;
    if (login == customer && login == performer) return TaskAssignmentType::my;
    return TaskAssignmentType::notMy;
}

// Built once: the sentinels are compared against in every pass over a list of tasks.
QDateTime emptyTaskBegin() {
    static const QDateTime begin(QDate(1900, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return begin;
}
// Stands for "no end date". getOverdue recognises it by its year 9000, so the two must change
// together.
QDateTime emptyTaskEnd() {
    static const QDateTime end(QDate(9000, 1, 1), QTime(23, 59, 59), Qt::UTC);
    return end;
}

// Reads the date and time fields as if they were UTC, whatever the spec of dt, and drops the
// milliseconds. For 1 January 1970 00:01:00.750 the result is 60000. Two wall-clock values can
// then be compared as numbers without any zone shift.
qint64 wallClockMillis(const QDateTime &dt) {
    const QTime t = dt.time();
    return QDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).toMSecsSinceEpoch();
}

// A value with the UTC spec is taken to be wall-clock fields already and keeps them, so applying
// this twice changes nothing. A true UTC instant therefore has to go through toLocalTime first, as
// the reminder reader does.
QDateTime toWallClock(const QDateTime &local) {
    const QDateTime l = local.timeSpec() == Qt::UTC ? local : local.toLocalTime();
    return QDateTime(l.date(), l.time(), Qt::UTC);
}

// The way back from wall-clock fields to a real moment in the local zone. An invalid wall value
// comes back as an invalid date-time.
QDateTime localInstant(const QDateTime &wall) {
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    if (local.isValid() || !wall.isValid()) return local;
    // The wall time lies in a gap of the zone (the clocks jumped over it): it is read with the
    // offset in force before the gap, which puts it as far after the gap's end as it lies after
    // the gap's start. The last valid hour before it gives that offset.
    const QDateTime fields(wall.date(), wall.time(), Qt::UTC);
    // Stepping back is done on the UTC fields, so the arithmetic itself cannot land in a gap. Each
    // candidate is then tried as a local time, up to two days back.
    for (int hours = 1; hours <= 48; ++hours) {
        const QDateTime earlier = fields.addSecs(-3600 * hours);
        const QDateTime before(earlier.date(), earlier.time(), Qt::LocalTime);
        // Example: clocks jump from 02:00 to 03:00 and the offset goes from +1 to +2 hours. Wall
        // time 02:30 finds 01:30 valid at +1, so the instant is 01:30 UTC, which shows as 03:30
        // local time.
        if (before.isValid()) return fields.addSecs(-before.offsetFromUtc()).toLocalTime();
    }
    return local;
}

// Moves a wall time that falls into a gap to the one localInstant picks, so 02:30 in a gap from
// 02:00 to 03:00 becomes 03:30. Any other value, an invalid one included, comes back unchanged.
QDateTime existingWallTime(const QDateTime &wall) {
    if (!wall.isValid() || QDateTime(wall.date(), wall.time(), Qt::LocalTime).isValid()) return wall;
    const QDateTime instant = localInstant(wall);
    return instant.isValid() ? toWallClock(instant) : wall;
}

// The int arguments are the end dates as wallClockMillis numbers, so now must be a wall-clock
// value too. A task whose end falls on today is not overdue even when the hour has passed: at
// 15:00 on 10 March an end at 09:00 that day gives false, while an end on 9 March gives true.
bool TaskElement::getOverdue(const QDateTime &customerTermEnd, qint64 intCustomerTermEnd, int status,
                             const QDateTime &termEnd, qint64 intTermEnd, TaskAssignmentType type,
                             const QDateTime &now) {
    // With these statuses a task is not overdue, whatever its dates. They include 1 and 7, the two
    // that fromRow counts as completed.
    if (status == 1 || status == 3 || status == 5 || status == 7) return false;
    const qint64 nowMs = wallClockMillis(now);
    const QDate today = now.date();
    // The task's own end decides for the customer's tasks, and for the others when it is set.
    // Someone else's task without an end of its own (year 9000) falls through to the customer's
    // end.
    if (type == TaskAssignmentType::byMe || type == TaskAssignmentType::my || termEnd.date().year() != 9000)
        return intTermEnd < nowMs && termEnd.date() != today;
    return intCustomerTermEnd < nowMs && customerTermEnd.date() != today;
}

// The text holds records of three lines: a state, the item's text and a third line that is not
// read here. "1\nMilk\n\n0\nBread" gives {2, 1}, two items with one done. The total comes first in
// the pair, and fromRow unpacks it in that order.
std::pair<int, int> TaskElement::getChecklistCounters(const QString &checkList) {
    if (checkList.trimmed().isEmpty()) return {0, 0};
    QStringList lines = checkList.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    int all = 0, done = 0;
    // Requires only the state and text lines, so a last record without its third line still
    // counts.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 3) {
        const QString text = lines[i + 1].trimmed();
        // A record with a blank text is not an item and counts neither as present nor as done.
        if (text.isEmpty()) continue;
        ++all;
        bool ok = false;
        if (lines[i].trimmed().toInt(&ok) == 1 && ok) ++done;
    }
    return {all, done};
}

// Empty text means no reminders. Anything else must be an object with a "dates" list, and a single
// unreadable entry throws FormatError for the whole text, so a caller gets either the complete
// list or none of it.
NotifyDetails TaskElement::getNotifyDetailsFromString(const QString &text) {
    NotifyDetails out;
    if (text.isEmpty()) return out;
    const Json j = readJsonOrDiscarded(text.toStdString());
    if (j.is_discarded() || !j.is_object()) throw FormatError(QStringLiteral("reminders are not JSON"));
    const auto dates = j.find("dates");
    if (dates == j.end() || !dates->is_array()) throw FormatError(QStringLiteral("reminders without a dates list"));
    for (const auto &e : *dates) {
        if (!e.is_object()) throw FormatError(QStringLiteral("reminder is not an object"));
        const auto date = e.find("date");
        const auto urgently = e.find("urgently");
        if (date == e.end() || !date->is_string()) throw FormatError(QStringLiteral("reminder without a date"));
        // Qt gives a text without a zone the local spec, and one with "Z" or an offset a different
        // spec; the next step relies on this. In a zone at +02:00, "2024-05-01T09:00:00Z" becomes
        // wall time 11:00, while the same text without "Z" stays 09:00.
        QDateTime dt = QDateTime::fromString(QString::fromStdString(date->get<std::string>()), Qt::ISODateWithMs);
        if (!dt.isValid()) throw FormatError(QStringLiteral("reminder date is not readable"));
        // A text with a zone names an instant; a plain one names the wall-clock fields.
        dt = dt.timeSpec() == Qt::LocalTime ? QDateTime(dt.date(), dt.time(), Qt::UTC) : toWallClock(dt.toLocalTime());
        // The writer stores true/false; older texts hold 1/0. Both read back.
        bool urgent = false;
        // An integer other than 1 reads as not urgent. A missing value or one of another type,
        // such as a text, is an error rather than false.
        if (urgently != e.end() && urgently->is_boolean()) urgent = urgently->get<bool>();
        else if (urgently != e.end() && urgently->is_number_integer()) urgent = urgently->get<int64_t>() == 1;
        else throw FormatError(QStringLiteral("reminder urgency is not an integer"));
        out.push_back({dt, urgent});
    }
    // Orders the reminders by date whatever order the text had; those with equal dates keep their
    // order from the text.
    std::stable_sort(out.begin(), out.end(),
                     [](const NotifyElement &a, const NotifyElement &b) { return a.date < b.date; });
    return out;
}

// Writes what getNotifyDetailsFromString reads. An empty list gives an empty text, which reads
// back as no reminders.
QString TaskElement::getNotifyDetailsToString(const NotifyDetails &details) {
    if (details.isEmpty()) return {};
    Json dates = Json::array();
    for (const NotifyElement &e : details) {
        // The fields are written without a zone suffix, for example "2024-05-01T09:00:00.000", so
        // that the reader takes them as wall-clock fields. With a "Z" it would shift them by the
        // local offset.
        QString iso = QDateTime(e.date.date(), e.date.time(), Qt::LocalTime)
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        Json item;
        item["date"] = iso.toStdString();
        item["urgently"] = e.urgently;
        dates.push_back(std::move(item));
    }
    Json j;
    j["dates"] = std::move(dates);
    return QString::fromStdString(j.dump());
}

TaskElement TaskElement::fromMap(const DbRow &row, QList<MessageElement> messages, const QString &login,
                                 const std::optional<QDateTime> &now) {
    return fromRow(DbRowSource(row), std::move(messages), login, now);
}

// Tags arrive as three parallel columns, and entry i of each makes up one tag. If one of the
// columns is NULL there are no tags.
QList<TagByTaskElement> TaskElement::readTags(const TaskRowSource &row) {
    using C = TaskColumn;
    QList<TagByTaskElement> out;
    if (!present(row, C::tagsColor) || !present(row, C::tagsName) || !present(row, C::tagsUid)) return out;
    const QStringList colors = splitTrimmed(row, C::tagsColor, QStringLiteral(","));
    // Names are separated by ".." while colours and uids use a comma, so a name may itself contain
    // a comma.
    const QStringList names = splitTrimmed(row, C::tagsName, QStringLiteral(".."));
    const QStringList uids = splitTrimmed(row, C::tagsUid, QStringLiteral(","));
    // When the lists differ in length, the entries without a partner in all three are dropped.
    const qsizetype n = std::min({colors.size(), names.size(), uids.size()});
    QSet<QString> seen;
    for (qsizetype i = 0; i < n; ++i) {
        const QString key = colors[i] + QLatin1Char('|') + names[i] + QLatin1Char('|') + uids[i];
        // A repeated triple is kept once, at its first position: colours "red,blue,red", names
        // "A..B..A" and uids "1,2,1" give two tags. Tags that differ in a single part are both
        // kept.
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.push_back({colors[i], names[i], uids[i]});
    }
    return out;
}

// The order of reading matters. The e-mails come before the type; the end dates before their
// numeric mirrors; the status, dates and type before isOverdue; and the uid before the faults are
// reported. An unreadable field does not stop the rest from being read.
TaskElement TaskElement::fromRow(const TaskRowSource &row, QList<MessageElement> messages, const QString &login,
                                 const std::optional<QDateTime> &now) {
    using C = TaskColumn;
    TaskElement e;
    RowFaults faults;

    // A source may supply the tags ready-made; the three tag columns are then not parsed.
    if (const QList<TagByTaskElement> *tags = row.tags()) e.tags = *tags;
    else e.tags = readTags(row);

    e.checkListString = reqText(row, C::checkList, faults);
    std::tie(e.checkListAll, e.checkListCompleted) = getChecklistCounters(e.checkListString);

    e.performerEmail = reqText(row, C::performerEmail, faults);
    e.customerEmail = reqText(row, C::customerEmail, faults);
    e.sharedEmails = reqText(row, C::emails, faults);
    // The type depends on who is asking, so the same row gives different elements for different
    // logins.
    e.type = assignmentTypeFor(login, e.performerEmail, e.customerEmail, e.sharedEmails);

    // An unreadable end becomes the "no end" sentinel. If its numeric mirror is unreadable as
    // well, that follows the sentinel, and the task does not show as overdue.
    e.termEnd = reqDate(row, C::termEnd, emptyTaskEnd(), faults);
    e.customerTermEnd = reqDate(row, C::customerTermEnd, emptyTaskEnd(), faults);
    // An unreadable mirror follows its date.
    const qint64 intTermEnd = reqInt(row, C::intTermEnd, wallClockMillis(e.termEnd), faults);
    const qint64 intCustomerTermEnd = reqInt(row, C::intCustomerTermEnd, wallClockMillis(e.customerTermEnd), faults);
    e.status = int(reqInt(row, C::status, 0, faults));
    // The caller's now is used as it is and must already hold wall-clock fields; only the clock's
    // own time is converted here. Passing one value for a whole list judges all its rows against
    // the same moment.
    e.isOverdue = getOverdue(e.customerTermEnd, intCustomerTermEnd, e.status, e.termEnd, intTermEnd, e.type,
                             now ? *now : toWallClock(Clock::instance().now()));

    // When the reader throws, the assignment has not happened, so notifyDetails keeps its empty
    // default and the rest of the row is still read.
    try {
        e.notifyDetails = getNotifyDetailsFromString(optText(row, C::notifyDetails));
    } catch (const FormatError &error) {
        faults.add(C::notifyDetails, error.message());
    }

    // Asks row.value and not present: a source without the column leaves repeatInfo and isRepeated
    // at their defaults, while a NULL in an existing column still goes through the code below.
    if (row.value(C::seriesType)) {
        // The rows of a list carry few distinct series values (mostly none): the map of a recent
        // row with the same values is shared instead of built again.
        constexpr int kSeriesCount = int(C::seriesYearDayOfWeek) - int(C::seriesType) + 1;
        using SeriesValues = std::array<std::optional<qint64>, kSeriesCount>;
        struct Recent {
            SeriesValues values;
            RepeatInfo info;
        };
        constexpr size_t kRecent = 8;
        // One cache per thread, so no lock is needed. Slots not yet used are empty and are passed
        // over by the search.
        thread_local std::array<std::optional<Recent>, kRecent> recent;
        thread_local size_t nextSlot = 0;
        SeriesValues values;
        for (int i = 0; i < kSeriesCount; ++i) {
            const DbValue *v = present(row, TaskColumn(int(C::seriesType) + i));
            // Only an integer is a series value: a real or a text reads as none, and the
            // normalisation restores it (a real is never cut to its integer part).
            values[size_t(i)] = v && v->isInt() ? v->toInt() : std::nullopt;
        }
        const auto known = std::find_if(recent.begin(), recent.end(),
                                        [&](const std::optional<Recent> &r) { return r && r->values == values; });
        if (known != recent.end()) {
            e.repeatInfo = (*known)->info;
        } else {
            RepeatInfo info;
            const QStringList &keys = repeatSeriesKeys();
            // The map gets an entry for each series key, also for those without a value. Key and
            // value share the index i, as both count from seriesType.
            for (int i = 0; i < kSeriesCount; ++i) info.insert(keys[i], values[size_t(i)]);
            // Slots are reused in a circle, so the ninth distinct set of values replaces the
            // first. The cache must take its copy before info is moved into the element below.
            recent[nextSlot] = Recent{values, info};
            nextSlot = (nextSlot + 1) % kRecent;
            e.repeatInfo = std::move(info);
        }
        const auto &type = values[0];
        // Only an integer 0 in seriesType makes the task not repeated; NULL, a real or a text
        // leaves it counted as repeated.
        e.isRepeated = !type || *type != 0;
    }

    e.uid = reqText(row, C::uid, faults);
    e.parentUid = reqText(row, C::parentUid, faults);
    e.parentName = optText(row, C::parentName);
    // The one required number that may be stored either as a real or as an integer, so it is read
    // apart from reqInt. On a fault orderNew keeps its default.
    const DbValue *order = present(row, C::orderNew);
    if (!order) faults.add(C::orderNew, QStringLiteral("is missing"));
    else if (!order->isReal() && !order->isInt()) faults.add(C::orderNew, QStringLiteral("is not a number"));
    else e.orderNew = *order->toReal();
    // The column's sense is reversed: 0 means collapsed. The fallback -1 makes a missing value
    // read as not collapsed.
    e.collapsed = optInt(row, C::collapsed, -1) == 0;
    e.name = reqText(row, C::name, faults);
    e.description = optText(row, C::comment);
    e.customerName = optText(row, C::customerName);
    e.customerUid = optText(row, C::customerUid);
    e.performerName = optText(row, C::performerName);
    e.performerUid = optText(row, C::performerUid);
    e.performerReaded = isOne(row, C::isPerformerReaded);
    e.termBegin = reqDate(row, C::termBegin, emptyTaskBegin(), faults);
    e.customerTermBegin = reqDate(row, C::customerTermBegin, emptyTaskBegin(), faults);
    e.creatingDate = reqDate(row, C::createdTime, emptyTaskBegin(), faults);
    e.prevStatus = int(optInt(row, C::prevStatus, 0));
    // Derived from the status read above, not from a column of its own.
    e.isCompleted = e.status == 1 || e.status == 7;
    e.isRead = isOne(row, C::isReaded);
    e.isFocused = isOne(row, C::isFocused);
    e.canShow = isOne(row, C::canShowTask);
    e.projectUid = reqText(row, C::projectUid, faults);
    e.projectName = optText(row, C::projectName);
    e.markerUid = optText(row, C::markerUid);
    e.colorName = optText(row, C::colorName);
    e.backgroundColor = optText(row, C::backgroundColor);
    e.foregroundColor = optText(row, C::foregroundColor);
    e.isUppercased = isOne(row, C::uppercasedName);
    e.markerOrder = optInt(row, C::markerOrder, kNoMarkerOrder);
    e.userMarkerUid = optText(row, C::userMarkerUid);
    e.userColorName = optText(row, C::userColorName);
    e.userBackgroundColor = optText(row, C::userBackgroundColor);
    e.userForegroundColor = optText(row, C::userForegroundColor);
    e.userUppercased = isOne(row, C::userUppercasedName);
    e.userMarkerOrder = optInt(row, C::userMarkerOrder, kNoMarkerOrder);
    e.countMessages = int(optInt(row, C::countMessages, 0));
    e.countFiles = int(optInt(row, C::countFiles, 0));
    e.messages = std::move(messages);
    e.needSendObject = isOne(row, C::needSendObject);
    // Any integer except 0 is true here, unlike the isOne flags, where 2 would be false.
    e.hasChilds = optInt(row, C::hasChilds, 0) != 0;
    // Comes last so that the faults of all fields are gathered and the log can name the task's
    // uid.
    faults.report(e.uid);
    return e;
}

// On a task assigned to or shared with the user, the user's own marker colours win as a pair: if
// either one is set, both are taken from the user. With only a user foreground set, the background
// returned is empty and not the task's. The customer's view uses the task's own colours.
QString TaskElement::getTaskActualBackgroundColor() const {
    if (type == TaskAssignmentType::my || type == TaskAssignmentType::byMe) return backgroundColor;
    return userBackgroundColor.isEmpty() && userForegroundColor.isEmpty() ? backgroundColor : userBackgroundColor;
}

// Must apply the same test as the background method, or a task could mix one colour from its own
// marker with one from the user's.
QString TaskElement::getTaskActualForegroundColor() const {
    if (type == TaskAssignmentType::my || type == TaskAssignmentType::byMe) return foregroundColor;
    return userBackgroundColor.isEmpty() && userForegroundColor.isEmpty() ? foregroundColor : userForegroundColor;
}

// Dates go through sameDate, so an equal moment with another spec makes the elements differ.
// Messages and subElements are compared by content, so the cost grows with what a task holds.
bool operator==(const TaskElement &a, const TaskElement &b) {
    if (&a == &b) return true;
    return a.name == b.name && a.customerEmail == b.customerEmail && a.performerEmail == b.performerEmail &&
            sameDate(a.termBegin, b.termBegin) && sameDate(a.termEnd, b.termEnd) &&
            sameDate(a.customerTermBegin, b.customerTermBegin) && sameDate(a.customerTermEnd, b.customerTermEnd) &&
            a.status == b.status && a.isFocused == b.isFocused && a.isRepeated == b.isRepeated &&
            a.backgroundColor == b.backgroundColor && a.uid == b.uid && a.parentUid == b.parentUid &&
            a.projectUid == b.projectUid && a.orderNew == b.orderNew && a.foregroundColor == b.foregroundColor &&
            a.projectName == b.projectName && a.customerName == b.customerName && a.performerName == b.performerName &&
            a.tags == b.tags && a.countMessages == b.countMessages && a.countFiles == b.countFiles &&
            a.description == b.description && a.type == b.type && a.checkListCompleted == b.checkListCompleted &&
            a.checkListAll == b.checkListAll && a.isUppercased == b.isUppercased && a.isOverdue == b.isOverdue &&
            a.markerOrder == b.markerOrder && a.userMarkerOrder == b.userMarkerOrder &&
            sameDate(a.creatingDate, b.creatingDate) && a.isRead == b.isRead && a.isCompleted == b.isCompleted &&
            a.colorName == b.colorName && a.markerUid == b.markerUid && a.performerReaded == b.performerReaded &&
            a.performerUid == b.performerUid && a.customerUid == b.customerUid && a.sharedEmails == b.sharedEmails &&
            a.checkListString == b.checkListString && a.messages == b.messages && a.canShow == b.canShow &&
            a.repeatInfo == b.repeatInfo && a.subElements == b.subElements && a.parentName == b.parentName &&
            sameDate(a.termBeginRepeat, b.termBeginRepeat) && sameDate(a.termEndRepeat, b.termEndRepeat) &&
            a.userForegroundColor == b.userForegroundColor && a.userBackgroundColor == b.userBackgroundColor &&
            a.userColorName == b.userColorName && a.userMarkerUid == b.userMarkerUid &&
            a.userUppercased == b.userUppercased && a.needSendObject == b.needSendObject;
}

// subElements adds only its size, which keeps the hash from descending into the children. A field
// added here must also be compared in operator==.
size_t qHash(const TaskElement &e, size_t seed) noexcept {
    // Every field read here takes part in operator==, so equal elements hash alike.
    return qHashMulti(seed, e.uid, e.name, e.status, e.orderNew, e.parentUid, e.subElements.size());
}

// Copies over the fields that differ and returns their tags in the order of the lines below; an
// empty list means that none of them changed. collapsed, notifyDetails and prevStatus are compared
// here but not in operator==, so elements that compare equal can still report changes.
QList<TaskField> TaskElement::update(const TaskElement &o) {
    QList<TaskField> changed;
    if (&o == this) return changed;
// Takes the member and the tag separately because their names can differ: userUppercased is
// reported as userIsUppercased. The old value is replaced only on a difference.
#define VEL_TAKE(field, tag)               \
    if (!(field == o.field)) {             \
        field = o.field;                   \
        changed.push_back(TaskField::tag); \
    }
// For dates, where the spec counts too. The member's name doubles as the tag, so a TaskField of
// the same name must exist.
#define VEL_TAKE_DATE(field)                 \
    if (!sameDate(field, o.field)) {         \
        field = o.field;                     \
        changed.push_back(TaskField::field); \
    }
    // Derived fields such as isOverdue, isCompleted and the checklist counters are copied like the
    // rest and not computed again, so they are as current as the element passed in.
    VEL_TAKE(collapsed, collapsed)
    VEL_TAKE(name, name)
    VEL_TAKE(customerEmail, customerEmail)
    VEL_TAKE(performerEmail, performerEmail)
    VEL_TAKE_DATE(termBegin)
    VEL_TAKE_DATE(termEnd)
    VEL_TAKE_DATE(customerTermBegin)
    VEL_TAKE_DATE(customerTermEnd)
    VEL_TAKE(status, status)
    VEL_TAKE(isFocused, isFocused)
    VEL_TAKE(isRepeated, isRepeated)
    VEL_TAKE(backgroundColor, backgroundColor)
    VEL_TAKE(subElements, subElements)
    VEL_TAKE(uid, uid)
    VEL_TAKE(parentUid, parentUid)
    VEL_TAKE(parentName, parentName)
    VEL_TAKE(projectUid, projectUid)
    VEL_TAKE(orderNew, orderNew)
    VEL_TAKE(foregroundColor, foregroundColor)
    VEL_TAKE(countFiles, countFiles)
    VEL_TAKE(countMessages, countMessages)
    VEL_TAKE(customerName, customerName)
    VEL_TAKE(performerName, performerName)
    VEL_TAKE(projectName, projectName)
    VEL_TAKE(tags, tags)
    VEL_TAKE(description, description)
    VEL_TAKE(type, type)
    VEL_TAKE(checkListAll, checkListAll)
    VEL_TAKE(checkListCompleted, checkListCompleted)
    VEL_TAKE(isUppercased, isUppercased)
    VEL_TAKE(isOverdue, isOverdue)
    VEL_TAKE(markerOrder, markerOrder)
    VEL_TAKE_DATE(creatingDate)
    VEL_TAKE(isRead, isRead)
    VEL_TAKE(isCompleted, isCompleted)
    VEL_TAKE(colorName, colorName)
    VEL_TAKE(markerUid, markerUid)
    VEL_TAKE(performerReaded, performerReaded)
    VEL_TAKE(performerUid, performerUid)
    VEL_TAKE(customerUid, customerUid)
    VEL_TAKE(sharedEmails, sharedEmails)
    VEL_TAKE(checkListString, checkListString)
    VEL_TAKE(userForegroundColor, userForegroundColor)
    VEL_TAKE(userBackgroundColor, userBackgroundColor)
    VEL_TAKE(userColorName, userColorName)
    VEL_TAKE(userMarkerUid, userMarkerUid)
    VEL_TAKE(userUppercased, userIsUppercased)
    VEL_TAKE(messages, messages)
    VEL_TAKE(canShow, canShow)
    VEL_TAKE(repeatInfo, repeatInfo)
    VEL_TAKE(notifyDetails, notifyDetails)
    VEL_TAKE_DATE(termBeginRepeat)
    VEL_TAKE_DATE(termEndRepeat)
    VEL_TAKE(userMarkerOrder, userMarkerOrder)
    VEL_TAKE(prevStatus, prevStatus)
#undef VEL_TAKE
#undef VEL_TAKE_DATE
    return changed;
}

} // namespace vel
