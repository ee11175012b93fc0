#pragma once

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "domain/models/elements/message_element.h"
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

    // ---- The discussion: messages, files, reactions and voice transcripts ----
    // The task's messages (deleted ones included, marked) when messageCount is not 0 and its
    // files without a tombstone when fileCount is not 0, oldest first.
    virtual QCoro::Task<QList<MessageElement>> getMessages(int fileCount, int messageCount, QString taskUid) = 0;
    // Marks the task unread for its performer (and sends a task waiting for the customer back
    // for revision when the customer writes), stores the message and flags the task, in one
    // transaction; the message's row id. A task that does not exist stores nothing.
    virtual QCoro::Task<qint64> sendTextMessage(TaskMessage message, TaskElement task) = 0;
    // The new text, with the stored text version raised; the rows changed.
    virtual QCoro::Task<qint64> updateTextMessage(TaskMessage message) = 0;
    // The row stays, marked deleted.
    virtual QCoro::Task<> deleteMessage(MessageElement message) = 0;
    // Like sendTextMessage, for an attached file.
    virtual QCoro::Task<qint64> addNewTaskFile(TaskFile file, TaskElement task) = 0;
    // Records an uploaded file's content.
    virtual QCoro::Task<qint64> addNewFile(FileModel file) = 0;
    // A recorded or attached file of the discussion: its "Files" row and its "Task_files" row
    // (with the task's flags, as addNewTaskFile) in one transaction, or neither.
    virtual QCoro::Task<qint64> addDiscussionFile(FileModel file, TaskFile taskFile, TaskElement task) = 0;
    // Deletes the file row and records its tombstone, together.
    virtual QCoro::Task<> deleteFile(MessageElement file) = 0;
    // 1 when written, 0 on error.
    virtual QCoro::Task<int> updateEmojiData(EmojiData data, bool isMessage, QString uid) = 0;
    // Local only (nothing is sent): the transcript, shown expanded; 1, or 0 on error.
    virtual QCoro::Task<int> updateTaskAudioText(QString text, QString fileUid) = 0;
    virtual QCoro::Task<int> updateTaskAudioTextUnwrapped(bool unwrapped, QString fileUid) = 0;
};

} // namespace vel
