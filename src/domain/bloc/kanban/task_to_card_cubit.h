#pragma once

// Copies a task onto a board as a new card without a column: its name, description, colour and
// checklist, copies of its text messages and of its files that are stored locally. The task
// itself stays as it was.

#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/task_properties_service/task_properties_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "state/cubit.h"

#include <variant>

namespace vel {

struct TaskToCardInitialState {
    bool operator==(const TaskToCardInitialState &) const = default;
};
// Each conversion is its own emission, also for the same board.
struct ConvertedToCardState {
    CardElement card;
    quint64 serial = 0;
    bool operator==(const ConvertedToCardState &o) const { return serial == o.serial; }
};
// The conversion failed and left nothing behind; the views tell the user.
struct TaskToCardFailedState {
    quint64 serial = 0;
    bool operator==(const TaskToCardFailedState &o) const { return serial == o.serial; }
};
using TaskToCardState = std::variant<TaskToCardInitialState, ConvertedToCardState, TaskToCardFailedState>;

struct TaskToCardServices {
    CardPropertiesService &cardProperties;
    KanbanService &kanban;
    SyncService &sync;
    UserStorage &user;
    TaskPropertiesService &taskProperties;
    TasksService &tasks;
    QString databasesFolder;
};

class TaskToCardCubit : public state::Cubit<TaskToCardState> {
public:
    explicit TaskToCardCubit(TaskToCardServices services);
    // The files are copied first, then the card, its messages and file rows are stored in one
    // transaction; when anything fails the copies are removed and TaskToCardFailedState follows.
    QCoro::Task<> convertToCard(QString boardUid, QString taskUid);

private:
    TaskToCardServices _s;
    quint64 _serial = 0;
};

} // namespace vel
