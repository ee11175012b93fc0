#pragma once

// Where the attachment rows of a new task go: a row of "Files" naming the stored file and a row
// of "Task_files" linking it to its task. Writes go through the database's serial queue.

#include "domain/models/elements/message_element.h"

#include <QCoroTask>

namespace vel {

class SqfliteService;

class TaskAttachmentRows {
public:
    virtual ~TaskAttachmentRows() = default;
    // Stores both rows of one picked file, together; fails with the store's error when they are not
    // written. With `madeFor` (the login the file was attached for), they land only while the
    // database still belongs to that account (a sign-out meanwhile refuses them).
    virtual QCoro::Task<> addTaskFile(QString taskUid, MessageElement file, QString madeFor) = 0;
};

class DatabaseTaskAttachmentRows final : public TaskAttachmentRows {
public:
    explicit DatabaseTaskAttachmentRows(SqfliteService &db) : _db(db) {}
    QCoro::Task<> addTaskFile(QString taskUid, MessageElement file, QString madeFor) override;

private:
    SqfliteService &_db;
};

} // namespace vel
