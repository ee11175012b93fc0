#pragma once

#include "domain/models/elements/task_element.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>
#include <optional>

namespace vel {

// What postponing a task to tomorrow did.
enum class TaskPostponeResult { notFound, forbidden, alreadyCompleted, noTerm, unchanged, postponed };
QString taskPostponeResultName(TaskPostponeResult result); // "TaskPostponeResult.<name>"

// The data service behind one open task and the date flows of the lists: terms, postponing,
// repeat series, status and single-field edits. Every write marks the rows for sending.
class TaskPropertiesService {
public:
    virtual ~TaskPropertiesService() = default;

    // ---- Dates, postponing and repeats ----
    // Writes the new term to the tasks (and, with includeDescendants, to the sub-tasks the
    // user may edit), in one transaction; the uids whose rows changed, in write order.
    virtual QCoro::Task<QStringList> updateTaskDates(bool includeDescendants, QStringList uids, QDateTime termBegin,
                                                     QDateTime termEnd, QString userLogin) = 0;
    // Whether any task below the given ones was created by or is assigned to the user.
    virtual QCoro::Task<bool> hasEditableDateDescendants(QStringList uids, QString userLogin) = 0;
    virtual QCoro::Task<TaskPostponeResult> postponeToTomorrow(QDateTime now, QString uid, QString userLogin) = 0;
    // 1 when written, 0 on error.
    virtual QCoro::Task<int> changeTaskRepeat(RepeatInfo series, QStringList uids) = 0;
    // The number of rows changed; errors are rethrown.
    virtual QCoro::Task<qint64> updateTaskStatus(bool canShow, int status, QString uid) = 0;

    // ---- Reads and field edits ----
    virtual QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) = 0;
    virtual QCoro::Task<qint64> setRead(TaskElement task, QString login) = 0;
    virtual QCoro::Task<qint64> updateTaskName(bool isName, QString uid, QString text) = 0;
    virtual QCoro::Task<qint64> updateTaskPerformer(QString uid, QString performerEmail) = 0;
    virtual QCoro::Task<qint64> updateTaskFocus(QString uid, bool focused) = 0;
    virtual QCoro::Task<qint64> updateTaskChecklist(QString checkList, QString uid) = 0;
    virtual QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails details, QString uid) = 0;
    virtual QCoro::Task<int> updateTaskMarker(QStringList uids, QString markerUid, bool isCommonMarker) = 0;
    virtual QCoro::Task<> changeTaskProject(QString projectUid, QStringList uids) = 0;
    virtual QCoro::Task<> changeTaskTags(QString tagUidsStr, QStringList uids) = 0;
};

} // namespace vel
