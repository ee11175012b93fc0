#pragma once

#include "core/db/db_row.h"
#include "domain/models/elements/message_element.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

namespace vel {

// How a task relates to the signed-in user.
enum class TaskAssignmentType { my, byMe, toMe, shared, notMy };
QString taskAssignmentTypeName(TaskAssignmentType type); // "TaskAssignmentType.<name>"

// The relation of a task to a login. A login counts as shared when it is one of the whole
// addresses of the stored list (addresses joined by ".."), compared without regard to case; a
// login that is only part of a longer address is not shared.
TaskAssignmentType assignmentTypeFor(const QString &login, const QString &performerEmail, const QString &customerEmail,
                                     const QString &sharedEmails);
// Whether `login` is one whole address of a ".."-joined list (case-insensitive).
bool emailListContains(const QString &list, const QString &login);

// A tag shown on a task.
struct TagByTaskElement {
    QString tagColor;
    QString tagName;
    QString tagUid;
    friend bool operator==(const TagByTaskElement &, const TagByTaskElement &) = default;
};

// One reminder of a task (a wall-clock date-time, zone-free) and its urgency.
struct NotifyElement {
    QDateTime date;
    bool urgently = false;
    bool operator==(const NotifyElement &) const = default;
};
using NotifyDetails = QList<NotifyElement>;

// The 21 repeat-series values of a task row, by column name; a NULL column is an absent value.
using RepeatInfo = QMap<QString, std::optional<qint64>>;
const QStringList &repeatSeriesKeys();

// The fields of a task element a view can depend on, in their stated order; the last five are
// also reported by TaskElement::update.
enum class TaskField {
    name,
    customerEmail,
    performerEmail,
    termBegin,
    termEnd,
    customerTermBegin,
    customerTermEnd,
    status,
    isFocused,
    isRepeated,
    backgroundColor,
    subElements,
    uid,
    parentUid,
    projectUid,
    orderNew,
    foregroundColor,
    projectName,
    customerName,
    performerName,
    tags,
    countMessages,
    countFiles,
    description,
    type,
    checkListCompleted,
    checkListAll,
    isUppercased,
    isOverdue,
    markerOrder,
    creatingDate,
    isRead,
    isCompleted,
    colorName,
    markerUid,
    performerReaded,
    performerUid,
    customerUid,
    sharedEmails,
    checkListString,
    messages,
    canShow,
    repeatInfo,
    parentName,
    userBackgroundColor,
    userForegroundColor,
    userIsUppercased,
    userColorName,
    userMarkerUid,
    notifyDetails,
    collapsed,
    termBeginRepeat,
    termEndRepeat,
    userMarkerOrder,
    prevStatus,
};
QString taskFieldName(TaskField field); // "TaskField.<name>"

// The columns of a joined task row that TaskElement::fromRow reads.
enum class TaskColumn : int {
    uid,
    parentUid,
    parentName,
    orderNew,
    collapsed,
    name,
    comment,
    customerEmail,
    customerName,
    customerUid,
    performerEmail,
    performerName,
    performerUid,
    isPerformerReaded,
    emails,
    termBegin,
    termEnd,
    customerTermBegin,
    customerTermEnd,
    createdTime,
    status,
    prevStatus,
    isReaded,
    isFocused,
    canShowTask,
    projectUid,
    projectName,
    markerUid,
    colorName,
    backgroundColor,
    foregroundColor,
    uppercasedName,
    markerOrder,
    userMarkerUid,
    userColorName,
    userBackgroundColor,
    userForegroundColor,
    userUppercasedName,
    userMarkerOrder,
    tagsColor,
    tagsName,
    tagsUid,
    countMessages,
    countFiles,
    checkList,
    notifyDetails,
    intTermEnd,
    intCustomerTermEnd,
    needSendObject,
    seriesType,
    seriesAfterType,
    seriesAfterCount,
    seriesWeekCount,
    seriesWeekMon,
    seriesWeekTue,
    seriesWeekWed,
    seriesWeekThu,
    seriesWeekFri,
    seriesWeekSat,
    seriesWeekSun,
    seriesMonthType,
    seriesMonthCount,
    seriesMonthDay,
    seriesMonthWeekType,
    seriesMonthDayOfWeek,
    seriesYearType,
    seriesYearMonth,
    seriesYearMonthDay,
    seriesYearWeekType,
    seriesYearDayOfWeek,
    hasChilds,
    count_
};
inline constexpr int kTaskColumnCount = int(TaskColumn::count_);
QLatin1String taskColumnName(TaskColumn column);

// Where TaskElement::fromRow reads a joined row: a DbRow by name, or a statement's current row by
// column index (the list loader's fast path). nullptr for a column the row does not have.
class TaskRowSource {
public:
    virtual ~TaskRowSource() = default;
    virtual const DbValue *value(TaskColumn column) const = 0;
    // The tags of the row when the source has them already (TaskElement::readTags of this
    // row's tag columns); nullptr makes fromRow read them from the columns.
    virtual const QList<TagByTaskElement> *tags() const { return nullptr; }
};

// The view model of one task as lists, trees, calendars and rows show it. A plain value:
// copies are independent; the tree loaders fill subElements. Task dates are zone-free
// wall-clock values (a UTC QDateTime carrying the local fields), like the row models.
struct TaskElement {
    QString uid;
    QString parentUid;
    QString parentName;
    QList<TaskElement> subElements;
    double orderNew = 0;
    bool collapsed = false; // true when the sub-tasks are shown (the stored "collapsed" is 0)
    QString name;
    QString description;
    QString customerEmail;
    QString customerName;
    QString customerUid;
    QString performerEmail;
    QString performerName;
    QString performerUid;
    bool performerReaded = false;
    QString sharedEmails;
    TaskAssignmentType type = TaskAssignmentType::notMy;
    QDateTime termBegin;
    QDateTime termEnd;
    QDateTime customerTermBegin;
    QDateTime customerTermEnd;
    QDateTime creatingDate;
    int status = 0;
    int prevStatus = 0;
    bool isCompleted = false;
    bool isOverdue = false;
    bool isRead = false;
    bool isFocused = false;
    bool canShow = false;
    QString projectUid;
    QString projectName;
    QString markerUid;
    QString colorName;
    QString backgroundColor;
    QString foregroundColor;
    bool isUppercased = false;
    qint64 markerOrder = kNoMarkerOrder;
    QString userMarkerUid;
    QString userColorName;
    QString userBackgroundColor;
    QString userForegroundColor;
    bool userUppercased = false;
    qint64 userMarkerOrder = kNoMarkerOrder;
    QList<TagByTaskElement> tags;
    int countMessages = 0;
    int countFiles = 0;
    QList<MessageElement> messages;
    QString checkListString;
    int checkListAll = 0;
    int checkListCompleted = 0;
    NotifyDetails notifyDetails;
    bool isRepeated = false;
    std::optional<RepeatInfo> repeatInfo;
    std::optional<QDateTime> termBeginRepeat;
    std::optional<QDateTime> termEndRepeat;
    bool needSendObject = false;
    // Not a view field: whether the row has children (the list loader reads their sub-trees).
    bool hasChilds = false;

    static constexpr qint64 kNoMarkerOrder = 100000000;

    // Builds an element from a joined task row, the discussion entries to keep and the
    // signed-in login (which decides `type` and so `isOverdue`). `now` is the local wall-clock
    // time the overdue rule compares with (zone-free); absent means the clock's current time.
    // Never fails on the row's data: a column without a default ("uid", "parentUid", "name",
    // "status", "orderNew", "performerEmail", "customerEmail", "emails", "projectUid",
    // "checkList", "intTermEnd", "intCustomerTermEnd", the five dates) that is missing, NULL or
    // of another kind, a date that does not match "dd.MM.yyyy HH:mm:ss" and reminders that are
    // not readable are read as the field's empty value (empty text, 0, 01.01.1900 00:00:00 for a
    // begin or creation date, 01.01.9000 23:59:59 for an end, a mirror from its date, no
    // reminders), and the task and column are logged once. One broken row never empties a list.
    // The 21 series columns take integers only; anything else reads as no value.
    static TaskElement fromRow(const TaskRowSource &row, QList<MessageElement> messages, const QString &login,
                               const std::optional<QDateTime> &now = std::nullopt);
    static TaskElement fromMap(const DbRow &row, QList<MessageElement> messages, const QString &login,
                               const std::optional<QDateTime> &now = std::nullopt);
    // The tags of a joined row: its "tagsColor" (","), "tagsName" ("..") and "tagsUid" (",")
    // lists side by side, trimmed, each distinct tag once.
    static QList<TagByTaskElement> readTags(const TaskRowSource &row);

    // A generated occurrence of a repeating task.
    bool isOccurrence() const { return isRepeated && termBeginRepeat.has_value(); }
    // The marker of the task as that user sees it.
    QString getMarkerUid(const QString &login) const { return login == customerEmail ? markerUid : userMarkerUid; }
    // The colours the row uses: somebody else's task uses the user's own pair when either of it
    // is set.
    QString getTaskActualBackgroundColor() const;
    QString getTaskActualForegroundColor() const;

    // Takes over the fields of `other` that differ and tells which, in the order views are
    // told (needSendObject is not taken over).
    QList<TaskField> update(const TaskElement &other);

    // Equality over the element's fields, sub-elements included; the expansion flag,
    // notifyDetails, prevStatus and hasChilds take no part.
    friend bool operator==(const TaskElement &a, const TaskElement &b);

    // The overdue rule; `now` is the local wall-clock time (zone-free).
    static bool getOverdue(const QDateTime &customerTermEnd, qint64 intCustomerTermEnd, int status,
                           const QDateTime &termEnd, qint64 intTermEnd, TaskAssignmentType type, const QDateTime &now);
    static bool isSameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }
    // (all items, done items) of a checklist text.
    static std::pair<int, int> getChecklistCounters(const QString &checkList);
    // Reminders JSON: "" for none, else {"dates":[{"date":"2024-05-01T09:30:00.000","urgently":true}]}.
    // Reading sorts by date and throws FormatError on text that is not reminders JSON.
    static NotifyDetails getNotifyDetailsFromString(const QString &text);
    static QString getNotifyDetailsToString(const NotifyDetails &details);
};

} // namespace vel

// Every member moves by its bytes (implicitly shared Qt values, optionals of them, plain
// values): lists of elements grow and shift without moving each element.
Q_DECLARE_TYPEINFO(vel::TaskElement, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vel::TagByTaskElement, Q_RELOCATABLE_TYPE);

namespace vel {

// Consistent with operator== (equal elements hash alike); reads a few identifying fields only.
size_t qHash(const TaskElement &element, size_t seed = 0) noexcept;

// The empty-term sentinels as zone-free values: 01.01.1900 00:00:00 and 01.01.9000 23:59:59.
QDateTime emptyTaskBegin();
QDateTime emptyTaskEnd();
// The wall-clock fields read as UTC, in whole milliseconds (seconds resolution).
qint64 wallClockMillis(const QDateTime &wallClock);
// A local date-time (or the clock's current time) as a zone-free wall-clock value.
QDateTime toWallClock(const QDateTime &local);
// The instant a zone-free wall-clock value names in the local zone. A wall time inside a
// daylight-saving gap moves forward by the gap (02:30 on the night the clocks jump from 02:00 to
// 03:00 is 03:30); an invalid value stays invalid.
QDateTime localInstant(const QDateTime &wall);
// The wall-clock value itself, or for one inside a daylight-saving gap the wall time it names
// (moved forward by the gap).
QDateTime existingWallTime(const QDateTime &wall);

} // namespace vel
