/*
 * Declares a TrainingService implementation that works with a SqfliteService handed in at
 * construction; its two operations are coroutines.
 */
#pragma once

#include "data/services/training_service/training_service.h"

namespace vel {

class SqfliteService;

class TrainingServiceImpl final : public TrainingService {
public:
    explicit TrainingServiceImpl(SqfliteService &db) : _db(db) {}
    QCoro::Task<bool> createTasks(QList<CreateTaskRequest> requests, QString login, QString projectUid,
                                  QString projectName) override;
    QCoro::Task<> addColumnsAndCards(QString boardUid, QList<Stage> stages, QList<Card> cards,
                                     QString madeFor = {}) override;

private:
    // Held by reference, not owned: the service passed in must outlive this object.
    SqfliteService &_db;
};

} // namespace vel
