#pragma once

// The row of a new task: the request's fields and the creation defaults (shared by the single
// and the batch creation).

#include "data/repository/database/models/task_model.h"
#include "data/services/tasks_service/tasks_service.h"

namespace vel {

Task newTaskRow(const CreateTaskRequest &request, double order);

} // namespace vel
