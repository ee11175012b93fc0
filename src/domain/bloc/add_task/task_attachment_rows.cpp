/*
 * Turns one attached message element into two rows that share a file uid and queues them as a
 * single job, so a failing second insert takes the first one back with it. Absent optional fields
 * become empty strings or zero before the rows are built.
 */
#include "domain/bloc/add_task/task_attachment_rows.h"

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/sqflite_service.h"

namespace vel {

QCoro::Task<> DatabaseTaskAttachmentRows::addTaskFile(QString taskUid, MessageElement m, QString madeFor) {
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
    const DbRow fileRow = FileModel{row.fileUid, 0}.toMap(), linkRow = row.toMap();
    // Rows and login are captured by value, so the job needs nothing from the caller. The
    // ownership check sits inside the job and so judges the account at write time, not at queueing
    // time.
    auto job = _db.queue().addOffLoop([fileRow, linkRow, madeFor](sqlite::Connection &db) {
        if (!madeFor.isEmpty()) SqfliteService::requireOwnedBy(db, madeFor);
        db.transaction([&] {
            db.execute(sql::insertSql(FileModel::tableName, fileRow), sql::rowParams(fileRow));
            db.execute(sql::insertSql(TaskFile::tableName, linkRow), sql::rowParams(linkRow));
        });
    });
    co_await std::move(job);
}

} // namespace vel
