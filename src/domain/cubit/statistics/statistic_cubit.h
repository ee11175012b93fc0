#pragma once

// The figures of the statistics screen for the last 7 or 30 days: four counts, the completion and
// creation charts and, for the week, the heat map of completions by day and working hour. They
// are computed again after local task changes, syncs with task changes and a change of the
// working hours; requests during a pass fold into one more pass, and a pass overtaken by a newer
// request is not shown.

#include "domain/models/statistic/statistic_models.h"
#include "domain/stream/event_bus.h"
#include "state/cubit.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vel {

class SettingsService;
class StatisticService;
class SyncService;
namespace async {
class Latch;
}

struct StatisticState {
    StatisticPeriod selectedPeriod = StatisticPeriod::week;
    bool isLoading = true;
    int completedByMe = 0;
    int createdByMe = 0;
    int completedAssignedByMe = 0;
    int completedAssignedToMe = 0;
    QList<StatisticChartPoint> chartPoints;       // completed per day, oldest first
    QList<StatisticChartPoint> createChartPoints; // created per day, oldest first
    StatisticWeekHeatmapData weekHeatmapData;     // empty for the month
    bool operator==(const StatisticState &) const = default;
    QString toString() const;
};

QString statisticPeriodName(StatisticPeriod period);

class StatisticCubit : public state::Cubit<StatisticState> {
public:
    // sync may be absent (no sync reactions then).
    StatisticCubit(SettingsService &settings, StatisticService &statistics, SyncService *sync);
    ~StatisticCubit() override;

    // Switches the period and computes its figures; the same period again does nothing.
    QCoro::Task<> changePeriod(StatisticPeriod period);

    // Passes started and the reason of the latest request (tests).
    int passes() const { return _passes; }
    QString refreshSource() const { return _refreshSource; }

protected:
    void onClosing() override;

private:
    QCoro::Task<> requestProductivity(QString source);
    QCoro::Task<> refreshProductivity(std::shared_ptr<async::Latch> done);
    void request(const QString &source);
    void refreshChangedWorkTime();
    std::optional<QString> readWorkTimeSignature();

    SettingsService &_settings;
    StatisticService &_statistics;
    state::Subscription _syncSub;
    BusSubscription _tasksSub;
    bool _refreshPending = false;
    quint64 _requestGeneration = 0;
    std::optional<QString> _workTimeSignature;
    QString _refreshSource = QStringLiteral("initial");
    std::shared_ptr<async::Latch> _refreshCompleter;
    int _passes = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
