#pragma once

// The overview's task counts per project, tag and colour marker (recounted after task changes,
// bursts folded into one running pass, an overtaken pass never published) and which inner
// screen each home tab shows above its overview.

#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "domain/stream/event_bus.h"
#include "core/async/shared_task.h"
#include "state/cubit.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace vel {

struct OverviewCounterState {
    QHash<QString, qint64> projectCounts;
    QHash<QString, qint64> tagCounts;
    QHash<QString, qint64> markerCounts;
    // The count of a uid of the kind; 0 when it has no counted task.
    qint64 count(TaskCountFilterType type, const QString &uid) const;
    bool operator==(const OverviewCounterState &) const = default;
};

class OverviewCounterCubit : public state::Cubit<OverviewCounterState> {
public:
    explicit OverviewCounterCubit(std::shared_ptr<TasksService> tasks, std::shared_ptr<SyncService> sync = nullptr);
    ~OverviewCounterCubit() override;
    // Recounts one kind; resolves when the running refresh has ended.
    QCoro::Task<> getTaskCounts(TaskCountFilterType type);
    // Counting passes started (tests).
    int passes() const { return _passes; }

protected:
    void onClosing() override;

private:
    QCoro::Task<> requestTaskCounts(std::vector<TaskCountFilterType> types, QString source);
    QCoro::Task<> refreshCounts();
    void requestAll(const QString &source);

    std::shared_ptr<TasksService> _tasks;
    std::shared_ptr<SyncService> _sync;
    std::vector<TaskCountFilterType> _pending; // insertion order, no repeats
    quint64 _generation = 0;
    QString _source = QStringLiteral("manual");
    bool _running = false;
    int _passes = 0;
    void releaseWaiters();
    std::vector<std::shared_ptr<async::Latch>> _waiters; // opened when the running refresh ends
    state::Subscription _syncSub;
    BusSubscription _busSub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

struct OverviewTabBarState {
    int activeTabIndex = 0;
    bool showBoards = false;
    QMap<int, bool> showTasksScreen;
    QMap<int, bool> showSearchScreen;
    bool showTagsAndColorsScreen = false;
    QMap<int, bool> showKanbanScreen;
    bool operator==(const OverviewTabBarState &) const = default;
    QString toString() const;
};

class OverviewTabBarCubit : public state::Cubit<OverviewTabBarState> {
public:
    OverviewTabBarCubit() : state::Cubit<OverviewTabBarState>(OverviewTabBarState{}) {}
    void openKanbanScreen(bool open, int tab);
    void openSearchScreen(bool open, int tab);
    void updateShowTasksScreen(bool show, int tab);
    void openTagsAndColorsScreen(bool value);
};

} // namespace vel
