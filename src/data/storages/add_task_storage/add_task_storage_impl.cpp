#include "data/storages/add_task_storage/add_task_storage_impl.h"

namespace vel {

namespace {
const QString kKey = QString::fromLatin1(kAddTaskDataKey);
}

QCoro::Task<> AddTaskStorageImpl::writeTask(AddTaskData data) {
    co_await _prefs->setString(kKey, QString::fromStdString(data.toPrefsJson()));
}

QCoro::Task<std::optional<AddTaskData>> AddTaskStorageImpl::readTask() {
    try {
        const auto text = _prefs->getString(kKey);
        if (!text || text->isEmpty()) co_return std::nullopt;
        co_return AddTaskData::fromPrefsJson(text->toStdString());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<> AddTaskStorageImpl::clearData() { co_await _prefs->remove(kKey); }

} // namespace vel
