#pragma once

// The layout and text rules of the statistics card's heat map and charts, apart from the
// widgets that paint them: the grid of the heat map for a period, ISO week numbers, cell levels
// and sizes, the charts' axis top and labels, and the dashes of the chart frame.

#include "core/theme/app_color_role.h"
#include "domain/models/statistic/statistic_models.h"

#include <QDate>
#include <QLineF>
#include <QList>
#include <QStringList>

namespace vel::statistics {

struct StatisticHeatmapViewData {
    QStringList columnLabels;
    QStringList rowLabels;
    QList<QList<int>> values;                        // one list per row, one value per column
    QList<QList<StatisticTaskBreakdown>> breakdowns; // the same shape
    bool operator==(const StatisticHeatmapViewData &) const = default;
    // Every row has one value and one breakdown per column, and the grid is 7 rows of working
    // hours (the week) or rows of 7 weekdays (the month).
    bool isDrawable() const;
    int maximum() const;
};

// today: the local calendar day (the week's rows start with it).
StatisticHeatmapViewData buildStatisticHeatmapViewData(const QList<StatisticChartPoint> &points, StatisticPeriod period,
                                                       const StatisticWeekHeatmapData &week, QDate today);
int isoWeekNumber(QDate date);
QString dateKey(QDate date);
// "Mon" ... "Sun" (weekday 1 to 7); any other number gives "".
QString statisticWeekdayLabel(int weekday);
QStringList statisticWeekdayLabels();
// Today's name first, then one day back at a time.
QStringList rollingStatisticWeekdayLabels(QDate today);

enum class HeatLevel { empty, low, medium, high };
HeatLevel heatmapLevel(int maximum, int value);
AppColorRole heatmapCellRole(int maximum, int value);

struct HeatmapGeometry {
    double cell = 0;      // never below 0
    double gridWidth = 0; // n cells and the 4 px gaps between them
    bool scrolls = false; // more than 12 columns: 24 px cells scrolling sideways
};
inline constexpr double kHeatmapLabelColumn = 38;
inline constexpr double kHeatmapGap = 4;
HeatmapGeometry heatmapGeometry(double availableWidth, int columns);

// Three lines, each ending with a line break: own, assigned to me, assigned by me.
QString heatmapTooltipText(const StatisticTaskBreakdown &breakdown);

// ---- charts ---------------------------------------------------------------------------------

enum class PerformanceType { create, completion };

// The top of the y axis: ceil(greatest count + 1), or 1 without points.
double chartTop(const QList<StatisticChartPoint> &points);
// The left axis: values 0, T / 2, T cut to whole numbers.
QStringList chartLeftLabels(double top);
bool shouldShowStatisticBottomTitle(int pointCount, int index, StatisticPeriod period);
QString statisticChartBottomTitle(const QList<StatisticChartPoint> &points, int index, StatisticPeriod period);
QString chartTooltipText(const StatisticTaskBreakdown &breakdown, PerformanceType type);
// Totals of the summary line: the period's and today's (the points of today's day).
int periodTotal(const QList<StatisticChartPoint> &points);
int todayTotal(const QList<StatisticChartPoint> &points, QDate today);

// The dashes of a side from a to b: from 0 every dash + space while below the length, each dash
// cut at b. Nothing for a zero length or a non-positive period.
QList<QLineF> dashedSegments(QPointF a, QPointF b, double dashWidth, double dashSpace);

} // namespace vel::statistics
