#pragma once

#include <QDate>
#include <QList>

namespace vel {

enum class StatisticPeriod { week, month };

struct StatisticTaskBreakdown {
    int myTasksCount = 0;
    int assignedToMeCount = 0;
    int assignedByMeCount = 0;
    static const StatisticTaskBreakdown &zero() {
        static const StatisticTaskBreakdown z;
        return z;
    }
    bool operator==(const StatisticTaskBreakdown &) const = default;
};

struct StatisticChartPoint {
    QDate date;
    int count = 0;
    StatisticTaskBreakdown breakdown;
    bool operator==(const StatisticChartPoint &) const = default;
};

// Day index 0 is today, 6 is six days ago; one entry per working hour in each row.
struct StatisticWeekHeatmapData {
    QList<int> hours;
    QList<QList<int>> counts;
    QList<QList<StatisticTaskBreakdown>> breakdowns;
    bool operator==(const StatisticWeekHeatmapData &) const = default;
};

} // namespace vel
