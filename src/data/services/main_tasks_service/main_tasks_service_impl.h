#pragma once

#include "data/services/main_tasks_service/main_tasks_service.h"
#include "data/services/tasks_service/task_list_query.h"

namespace vel {

class SqfliteService;
class SettingsService;
class UserStorage;

class MainTasksServiceImpl final : public MainTasksService {
public:
    MainTasksServiceImpl(SqfliteService &database, UserStorage &users, SettingsService &settings);

    QCoro::Task<QList<PriorityElement>> getPriorityElements() override;

    // The figures as one statement: nineteen counts over Tasks in one row (none when Tasks is
    // empty); `now` is the local wall clock of the overdue rule. The service counts the same
    // figures with countPriorities (priority_counts.h), which reads each row once.
    static SqlQuery buildPriorityCountsQuery(qint64 canShow, const QString &login, const QDateTime &now);

private:
    SqfliteService &_db;
    UserStorage &_users;
    SettingsService &_settings;
};

} // namespace vel
