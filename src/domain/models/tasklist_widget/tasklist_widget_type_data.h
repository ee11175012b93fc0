#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace vel {

// The list that the home-screen task-list tile shows; the number is its code in JSON.
enum class TaskListWidgetType { empty = 0, today = 1, unsorted = 2, inWork = 3, unreaded = 4, project = 5, free = 6 };

struct TaskListWidgetTypeData {
    TaskListWidgetType type = TaskListWidgetType::empty;
    std::optional<QString> uid;  // the project's uid for `project`
    std::optional<QString> name; // the project's name for `project`

    nlohmann::ordered_json toJson() const;
    // "type" must be an integer; 1..6 give their kinds and every other number gives `today`.
    static TaskListWidgetTypeData fromJson(const nlohmann::ordered_json &json);
    bool operator==(const TaskListWidgetTypeData &) const = default;
};

} // namespace vel
