#pragma once

#include "data/storages/add_task_storage/add_task_storage.h"
#include "platform/preferences/preferences_store.h"

#include <memory>

namespace vel {

// The add-task draft under "add_task_data". A draft that cannot be read back reads as none and
// stays where it is.
class AddTaskStorageImpl final : public AddTaskStorage {
public:
    explicit AddTaskStorageImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}
    QCoro::Task<> writeTask(AddTaskData data) override;
    QCoro::Task<std::optional<AddTaskData>> readTask() override;
    QCoro::Task<> clearData() override;

private:
    std::shared_ptr<PreferencesStore> _prefs;
};

} // namespace vel
