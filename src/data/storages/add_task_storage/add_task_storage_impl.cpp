/*
 * Keeps a single add-task draft as JSON text under one preferences key, so each write replaces the
 * draft before it.
 */
#include "data/storages/add_task_storage/add_task_storage_impl.h"

#include "core/utils/logger/logger.h"

namespace vel {

namespace {
const QString kKey = QString::fromLatin1(kAddTaskDataKey);
}

QCoro::Task<> AddTaskStorageImpl::writeTask(AddTaskData data) {
    const QString json = QString::fromStdString(data.toPrefsJson());
    auto write = _prefs->setString(kKey, json);
    co_await std::move(write);
}

QCoro::Task<std::optional<AddTaskData>> AddTaskStorageImpl::readTask() {
    try {
        const auto text = _prefs->getString(kKey);
        // Absent and empty text both count as no draft; neither reaches the parser, so neither
        // logs the warning below.
        if (!text || text->isEmpty()) co_return std::nullopt;
        co_return AddTaskData::fromPrefsJson(text->toStdString());
    } catch (const std::exception &e) {
        // The stored text stays as it is until the next draft or clear replaces it.
        logger().warning(QStringLiteral("The stored add-task draft cannot be read: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<> AddTaskStorageImpl::clearData() {
    auto removal = _prefs->remove(kKey);
    co_await std::move(removal);
}

} // namespace vel
