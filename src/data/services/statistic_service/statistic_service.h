#pragma once

#include "domain/models/statistic/statistic_models.h"

#include <QCoroTask>
#include <QList>

namespace vel {

// The figures of the statistics screen, computed from the local task table for the signed-in user.
class StatisticService {
public:
    virtual ~StatisticService() = default;
    virtual QCoro::Task<int> getCreatedByMeCount(StatisticPeriod period) = 0;
    virtual QCoro::Task<int> getCompletedByMeCount(StatisticPeriod period) = 0;
    virtual QCoro::Task<int> getAssignedByMeCompletedCount(StatisticPeriod period) = 0;
    virtual QCoro::Task<int> getAssignedToMeCompletedCount(StatisticPeriod period) = 0;
    virtual QCoro::Task<QList<StatisticChartPoint>> getCompletionChartData(StatisticPeriod period) = 0;
    virtual QCoro::Task<QList<StatisticChartPoint>> getCreateChartData(StatisticPeriod period) = 0;
    virtual QCoro::Task<StatisticWeekHeatmapData> getWeekHeatmapData() = 0;
};

} // namespace vel
