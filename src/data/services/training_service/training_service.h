#pragma once

// The writes of the training courses that make several rows at once: each batch is one
// transaction, so a failure stores nothing and a repeated press never finds half a batch.

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/tasks_service/tasks_service.h"

#include <QCoroTask>
#include <QList>

namespace vel {

class TrainingService {
public:
    virtual ~TrainingService() = default;
    // New tasks of login, with a new top-level project of login when projectUid is given; a
    // request without an order goes above every task. False (nothing stored) when the store fails.
    virtual QCoro::Task<bool> createTasks(QList<CreateTaskRequest> requests, QString login, QString projectUid = {},
                                          QString projectName = {}) = 0;
    // New columns and cards of a board; with new columns the board is marked changed. Throws
    // when the store fails (nothing is stored then).
    // With `madeFor` (the login they were made for), the rows land only while the database still
    // belongs to that account.
    virtual QCoro::Task<> addColumnsAndCards(QString boardUid, QList<Stage> stages, QList<Card> cards,
                                             QString madeFor = {}) = 0;
};

} // namespace vel
