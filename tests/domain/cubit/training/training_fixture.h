#pragma once

// The training state holders over a real database file: the board, kanban, task, project and
// marker services, real settings and preferences, and a fake sync service the test steers.

#include "../../bloc/kanban/kanban_fixture.h"

#include "data/services/markers_service/markers_service_impl.h"
#include "data/services/projects_service/projects_service_impl.h"
#include "data/services/tasks_service/tasks_service_impl.h"
#include "data/services/training_service/training_service_impl.h"

namespace vel::test {

class TrainingFixture : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        tasks = std::make_unique<TasksServiceImpl>(svc, settings);
        projects = std::make_unique<ProjectsServiceImpl>(svc, std::make_shared<ProjectHelper>(svc, nullptr, users));
        markers = std::make_unique<MarkersServiceImpl>(svc, std::make_shared<MarkersHelper>(svc, users));
        batch = std::make_unique<TrainingServiceImpl>(svc);
    }
    std::unique_ptr<TasksServiceImpl> tasks;
    std::unique_ptr<ProjectsServiceImpl> projects;
    std::unique_ptr<MarkersServiceImpl> markers;
    std::unique_ptr<TrainingServiceImpl> batch;
};

} // namespace vel::test
