#pragma once

#include "domain/models/tasklist_widget/tasklist_widget_type_data.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace vel {

// The platform's home-screen tile store: small JSON texts under fixed keys. The desktop has
// none; its store ignores every write.
class TileStore {
public:
    virtual ~TileStore() = default;
    virtual void write(const QString &key, const QString &json) = 0;
};

class NoTileStore final : public TileStore {
public:
    void write(const QString &, const QString &) override {}
};

// Keeps the task-list tile's choice and the create tile's target in step with the user's projects.
class TasklistWidgetUpdater {
public:
    virtual ~TasklistWidgetUpdater() = default;
    virtual QCoro::Task<> updateWidget(std::function<bool()> onIsCurrent) = 0;
    virtual QCoro::Task<TaskListWidgetTypeData> getWidgetTypeData() = 0;
    virtual QCoro::Task<> updateWidgetType(TaskListWidgetTypeData data) = 0;
    virtual QCoro::Task<> updateWidgetFromProjectRenamed(QString projectUid, QString newName) = 0;
    virtual QCoro::Task<> updateWidgetFromProjectRemoved(QString projectUid) = 0;
    virtual QCoro::Task<> updateCreateWidgetType(int kind) = 0;
};

} // namespace vel
