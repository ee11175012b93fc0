/*
 * Declares the updater that ties the saved task-list choice to the platform tiles, sharing
 * ownership of the settings and the tile store so both live at least as long as it does.
 */
#pragma once

#include "data/services/settings_service/settings_service.h"
#include "data/services/tasklist_widget_updater/tasklist_widget_updater.h"

#include <memory>

namespace vel {

class TasklistWidgetUpdaterImpl final : public TasklistWidgetUpdater {
public:
    // settings must not be null, since it is dereferenced unchecked; tiles may be left out.
    TasklistWidgetUpdaterImpl(std::shared_ptr<SettingsService> settings, std::shared_ptr<TileStore> tiles = {});

    QCoro::Task<> updateWidget(std::function<bool()> onIsCurrent) override;
    QCoro::Task<TaskListWidgetTypeData> getWidgetTypeData() override;
    QCoro::Task<> updateWidgetType(TaskListWidgetTypeData data) override;
    QCoro::Task<> updateWidgetFromProjectRenamed(QString projectUid, QString newName) override;
    QCoro::Task<> updateWidgetFromProjectRemoved(QString projectUid) override;
    QCoro::Task<> updateCreateWidgetType(int kind) override;

    static inline const QString kWidgetTasksType = QStringLiteral("widget_tasks_type");
    static inline const QString kCreateWidgetType = QStringLiteral("create_widget_type");

private:
    QString tileLanguage();
    // Unlike updateWidgetType, which writes only the tile, this also saves the setting that
    // getWidgetTypeData reads.
    QCoro::Task<> store(TaskListWidgetTypeData data);

    std::shared_ptr<SettingsService> _settings;
    std::shared_ptr<TileStore> _tiles;
};

} // namespace vel
