#include "domain/bloc/add_task/task_attachment_rows.h"

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"

namespace vel {

QCoro::Task<> DatabaseTaskAttachmentRows::addTaskFile(QString taskUid, MessageElement m) {
    TaskFile row;
    row.uid = m.uid;
    row.taskUid = taskUid;
    row.fileUid = m.fileUid.value_or(QString());
    row.creatorEmail = m.emailCreator;
    row.createdDate = m.createTime;
    row.fileName = m.fileName.value_or(QString());
    row.fileSize = m.fileSize.value_or(0);
    row.fileVersion = 1;
    row.isLoaded = 0;
    row.quoteUid = m.quoteUid.value_or(QString());
    auto file = _db.insertModel(FileModel{row.fileUid, 0});
    co_await std::move(file);
    auto link = _db.insertModel(row);
    co_await std::move(link);
}

} // namespace vel
