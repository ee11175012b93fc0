/*
 * Writes batches of training rows, each as one job on the database queue. A job first checks that
 * the database belongs to the expected login, when one is given, then does its inserts in a single
 * transaction. The calling coroutine awaits the job, so an exception thrown inside it surfaces
 * there and is logged. After that the two methods differ: createTasks turns the failure into
 * false, while addColumnsAndCards rethrows it.
 */
#include "data/services/training_service/training_service_impl.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/kanban_service/kanban_helper.h"
#include "data/services/tasks_service/new_task_row.h"

namespace vel {

namespace {
void insertTrainingRow(sqlite::Connection &db, const QString &table, const DbRow &row) {
    db.execute(sql::insertSql(table, row, sql::Conflict::None), sql::rowParams(row));
}
} // namespace

QCoro::Task<bool> TrainingServiceImpl::createTasks(QList<CreateTaskRequest> requests, QString login, QString projectUid,
                                                   QString projectName) {
    // A projectUid without requests still goes on, and stores just the project.
    if (requests.isEmpty() && projectUid.isEmpty()) co_return true;
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            // The tasks land only in the database of the account they were made for.
            if (!login.isEmpty()) SqfliteService::requireOwnedBy(db, login);
            sql::inTransaction(db, [&] {
                if (!projectUid.isEmpty()) {
                    const DbValue smallest = db.scalar(QStringLiteral("SELECT MIN(orderInt) FROM Projects"));
                    Project p;
                    // MIN gives NULL on an empty table, so the first project gets 0; with a
                    // smallest order of 0 the new one gets -1.
                    p.orderInt = smallest.isNull() ? 0 : smallest.intOr(0) - 1;
                    p.uid = projectUid;
                    p.sharedUsers = QString();
                    p.creatorEmail = login;
                    p.name = projectName;
                    p.isShow = true;
                    insertTrainingRow(db, Project::tableName, p.toMap());
                }
                double top = db.scalar(QStringLiteral("SELECT MIN(orderNew) FROM Tasks")).realOr(0.0);
                for (const CreateTaskRequest &r : requests) {
                    // Only requests without an order move top. With a smallest order of 3.0,
                    // requests of none, 7.5, none get 2.0, 7.5, 1.0, so a later one lands above an
                    // earlier one.
                    const double order = r.orderNew ? *r.orderNew : (top -= 1.0);
                    insertTrainingRow(db, Task::tableName, newTaskRow(r, order).toMap());
                }
            });
        });
        co_await std::move(job);
        co_return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method createTasks() [TrainingService]"), errorText(e));
        co_return false;
    }
}

QCoro::Task<> TrainingServiceImpl::addColumnsAndCards(QString boardUid, QList<Stage> stages, QList<Card> cards,
                                                      QString madeFor) {
    try {
        auto job = _db.queue().addOffLoop([=](sqlite::Connection &db) {
            if (!madeFor.isEmpty()) SqfliteService::requireOwnedBy(db, madeFor);
            sql::inTransaction(db, [&] {
                for (const Stage &s : stages) insertTrainingRow(db, Stage::tableName, s.toMap());
                for (const Card &c : cards) insertTrainingRow(db, Card::tableName, c.toMap());
                // Done inside the transaction, so the board's change mark is kept or rolled back
                // together with its new columns.
                if (!stages.isEmpty()) KanbanHelper::bumpBoard(db, boardUid);
            });
        });
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method addColumnsAndCards() [TrainingService]"), errorText(e));
        throw;
    }
}

} // namespace vel
