#pragma once

#include "core/db/db_row.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

struct TaskResponse;

// The repeat-series integers: field name and column name are the same.
#define VEL_TASK_SERIES(X)                                                                                             \
    X(seriesType)                                                                                                      \
    X(seriesAfterType) X(seriesAfterCount) X(seriesWeekCount) X(seriesWeekMon) X(seriesWeekTue) X(seriesWeekWed)       \
            X(seriesWeekThu) X(seriesWeekFri) X(seriesWeekSat) X(seriesWeekSun) X(seriesMonthType) X(seriesMonthCount) \
                    X(seriesMonthDay) X(seriesMonthWeekType) X(seriesMonthDayOfWeek) X(seriesYearType)                 \
                            X(seriesYearMonth) X(seriesYearMonthDay) X(seriesYearWeekType) X(seriesYearDayOfWeek)

// One row of Tasks. Field names follow the server record; columns follow the database.
// Dates are zone-free wall-clock values (a UTC QDateTime carrying the local wall-clock fields).
struct Task {
    static inline const QString tableName = QStringLiteral("Tasks");

    QString uid;
    QString parentUid;
    qint64 order = 0;
    double orderNew = 0;
    qint64 collapsed = 0;
    QString name;
    QString comment;
    qint64 status = 0;
    QDateTime termBegin;
    QDateTime termEnd;
    QString emailPerformer;
    QString uidProject;
    QString uidMarker;
    bool readed = false;
    bool performerReaded = false;
    QString uidUserMarker;
    std::optional<QString> plugin;
    qint64 time = 0;
    qint64 plan = 0;
    qint64 orderCustomer = 0;
    QDateTime termBeginCustomer;
    QDateTime termEndCustomer;
    QString emailCustomer;
    QString tagUidsStr;
    std::optional<QString> contacts;
    QDateTime createTime;
    QDateTime reminder;
    QDateTime performTime;
    QDateTime completeTime;
#define VEL_DECLARE(f) qint64 f = 0;
    VEL_TASK_SERIES(VEL_DECLARE)
#undef VEL_DECLARE
    QDateTime seriesEnd;
    QDateTime inWorkTime;
    bool focus = false;
    QString emails;
    QString checkList;
    qint64 usn = 0;
    qint64 usnUidParent = 0;
    qint64 usnEmailPerformer = 0;
    qint64 usnName = 0;
    qint64 usnComment = 0;
    qint64 usnStatus = 0;
    qint64 usnOrder = 0;
    qint64 usnUidProject = 0;
    qint64 usnUidMarker = 0;
    qint64 usnTerm = 0;
    qint64 usnReaded = 0;
    qint64 usnCollapsed = 0;
    qint64 usnTagUidsStr = 0;
    qint64 usnCustomerOrder = 0;
    qint64 usnCustomerTerm = 0;
    qint64 usnCreateTime = 0;
    qint64 usnPerformTime = 0;
    qint64 usnCompleteTime = 0;
    std::optional<qint64> usnContacts;
    qint64 usnSeries = 0;
    qint64 usnOrderNew = 0;
    qint64 usnPerformerReaded = 0;
    std::optional<qint64> usnPlugin;
    qint64 usnTime = 0;
    qint64 usnUidUserMarker = 0;
    qint64 usnInWorkTime = 0;
    qint64 usnFocus = 0;
    qint64 usnPlan = 0;
    qint64 usnListMembers = 0;
    qint64 usnCheckList = 0;
    qint64 usnReminder = 0;
    qint64 canShowTask = 0;
    QString notifyDetails;
    qint64 usnNotifyDetails = 0;

    // A full row of Tasks (SELECT *). Throws FormatError on a missing, NULL or mistyped column
    // (only contactUids and contactUidsUsn may be NULL) or a date that does not match the pattern;
    // an empty or NULL completeTime reads as the current local time.
    static Task fromMap(const DbRow &row);
    static Task fromResponse(const TaskResponse &record);
    // The 93 columns the model writes, with the lower-case copies and the millisecond mirrors.
    DbRow toMap() const;

    struct CopyOptions {
        std::optional<qint64> canShowTask;
        std::optional<QString> checkList;
        std::optional<QDateTime> reminder;
        std::optional<QString> uidMarker;
        std::optional<QString> uidUserMarker;
        std::optional<qint64> usnContacts;
        std::optional<qint64> usnPlugin;
        std::optional<qint64> usnUidUserMarker;
    };
    // A copy for a reassignment: a new row waiting to be sent (usn and the field versions 0,
    // usnNotifyDetails kept).
    Task copyWith(const QString &uid, const QString &parentUid, const QString &emailCustomer,
                  const QString &emailPerformer, double orderNew, const CopyOptions &options = {}) const;

    friend bool operator==(const Task &, const Task &) = default;
};

} // namespace vel
