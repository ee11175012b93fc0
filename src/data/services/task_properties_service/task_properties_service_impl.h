#pragma once

#include "data/services/task_properties_service/task_properties_service.h"

#include <functional>

namespace vel {

class SqfliteService;
struct Task;

class TaskPropertiesServiceImpl final : public TaskPropertiesService {
public:
    explicit TaskPropertiesServiceImpl(SqfliteService &database);
    // currentLogin names the signed-in user for messages and files; without it the user
    // storage registered in the service locator is asked at each call.
    TaskPropertiesServiceImpl(SqfliteService &database, std::function<QString()> currentLogin);

    QCoro::Task<QStringList> updateTaskDates(bool includeDescendants, QStringList uids, QDateTime termBegin,
                                             QDateTime termEnd, QString userLogin) override;
    QCoro::Task<bool> hasEditableDateDescendants(QStringList uids, QString userLogin) override;
    QCoro::Task<TaskPostponeResult> postponeToTomorrow(QDateTime now, QString uid, QString userLogin) override;
    QCoro::Task<int> changeTaskRepeat(RepeatInfo series, QStringList uids) override;
    QCoro::Task<qint64> updateTaskStatus(bool canShow, int status, QString uid) override;

    QCoro::Task<std::optional<TaskElement>> getTask(QString uid, QString login) override;
    QCoro::Task<qint64> setRead(TaskElement task, QString login) override;
    QCoro::Task<qint64> updateTaskName(bool isName, QString uid, QString text) override;
    QCoro::Task<qint64> updateTaskPerformer(QString uid, QString performerEmail) override;
    QCoro::Task<qint64> updateTaskFocus(QString uid, bool focused) override;
    QCoro::Task<qint64> updateTaskChecklist(QString checkList, QString uid) override;
    QCoro::Task<int> updateTaskNotifyDetails(NotifyDetails details, QString uid) override;
    QCoro::Task<int> updateTaskMarker(QStringList uids, QString markerUid, bool isCommonMarker) override;
    QCoro::Task<> changeTaskProject(QString projectUid, QStringList uids) override;
    QCoro::Task<> changeTaskTags(QString tagUidsStr, QStringList uids) override;

    QCoro::Task<QList<MessageElement>> getMessages(int fileCount, int messageCount, QString taskUid) override;
    QCoro::Task<qint64> sendTextMessage(TaskMessage message, TaskElement task) override;
    QCoro::Task<qint64> updateTextMessage(TaskMessage message) override;
    QCoro::Task<> deleteMessage(MessageElement message) override;
    QCoro::Task<qint64> addNewTaskFile(TaskFile file, TaskElement task) override;
    QCoro::Task<qint64> addNewFile(FileModel file) override;
    QCoro::Task<qint64> addDiscussionFile(FileModel file, TaskFile taskFile, TaskElement task) override;
    QCoro::Task<> deleteFile(MessageElement file) override;
    QCoro::Task<int> updateEmojiData(EmojiData data, bool isMessage, QString uid) override;
    QCoro::Task<int> updateTaskAudioText(QString text, QString fileUid) override;
    QCoro::Task<int> updateTaskAudioTextUnwrapped(bool unwrapped, QString fileUid) override;

private:
    QString login() const;
    // The task edit of a new message or file and the insert of its row, in one transaction.
    // `fileRow`: a "Files" row written in the same transaction, before the entry.
    QCoro::Task<qint64> addToDiscussion(const char *method, QString taskUid, QString table, DbRow row,
                                        std::optional<DbRow> fileRow = std::nullopt);

    // Reads the task row, changes it and writes it back inside one queued job, then marks it
    // for sending; errors are logged with the method's name and rethrown.
    QCoro::Task<qint64> editRow(const char *method, QString uid, std::function<void(Task &)> change);

    SqfliteService &_db;
    std::function<QString()> _currentLogin;
};

} // namespace vel
