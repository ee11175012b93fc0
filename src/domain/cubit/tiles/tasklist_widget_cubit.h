#pragma once

// When the home-screen task-list tile is redrawn and in which order its settings change: control
// steps (a new list, a renamed or removed project, the add button's target, the language) run in
// arrival order before a pending redraw; any number of redraw requests between two steps fold
// into one, and a redraw overtaken by a newer request is told so through its currency test. The
// tile updater does the work (on this platform it only keeps the settings).

#include "domain/stream/event_bus.h"
#include "state/cubit.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>

namespace vel {

class SettingsService;
class SyncService;
class TasklistWidgetUpdater;
class UserStorage;
struct TaskListWidgetTypeData;
namespace async {
class Latch;
}

struct TasklistWidgetState {
    bool operator==(const TasklistWidgetState &) const = default;
};

class TasklistWidgetCubit : public state::Cubit<TasklistWidgetState> {
public:
    // sync and users may be absent; with a stored login and a "today" tile the tile is drawn at once.
    TasklistWidgetCubit(SettingsService &settings, SyncService *sync, TasklistWidgetUpdater &updater,
                        const UserStorage *users = nullptr);
    ~TasklistWidgetCubit() override;

    QCoro::Task<> updateWidget();
    QCoro::Task<> updateWidgetTypeByLanguage();
    QCoro::Task<> updateWidgetFromProjectRenamed(QString projectUid, QString newName);
    QCoro::Task<> updateWidgetFromProjectRemoved(QString projectUid);
    QCoro::Task<> updateCreateWidgetType(int kind);

    // Redraws started, and the labels of the control steps run, in order (tests).
    int redraws() const { return _redraws; }
    const QStringList &controlsRun() const { return _controlsRun; }

protected:
    void onClosing() override;

private:
    using Work = std::function<QCoro::Task<>()>;
    QCoro::Task<> updateWidgetType(TaskListWidgetTypeData data, bool refresh);
    QCoro::Task<> requestTaskRefresh(QString source);
    QCoro::Task<> queueControl(QString label, Work work, bool invalidateTasks, bool refreshTasks);
    QCoro::Task<> startDrain();
    QCoro::Task<> drain(std::shared_ptr<async::Latch> done);
    QCoro::Task<> safeWidgetUpdate(Work work);
    void detachRequest(QCoro::Task<> job);

    SettingsService &_settings;
    TasklistWidgetUpdater &_updater;
    std::deque<std::pair<QString, Work>> _controls;
    bool _refreshPending = false;
    quint64 _generation = 0;
    QString _source = QStringLiteral("initial");
    std::shared_ptr<async::Latch> _drain;
    int _redraws = 0;
    QStringList _controlsRun;
    state::Subscription _syncSub;
    BusSubscription _tasksSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
