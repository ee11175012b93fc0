/*
 * Turns statistic points into the grids, labels and sizes that the heat map and the charts paint,
 * with no state kept between calls. buildStatisticHeatmapViewData() picks the layout for the
 * period, and a painter may index into its result once isDrawable() has accepted it.
 * heatmapLevel() and heatmapGeometry() then give a cell its colour step and its size. The chart
 * functions address points by their position in the list, so an index means the same day in the
 * labels and on the curve.
 */
#include "screens/statistics/statistic_chart_helpers.h"

#include "screens/widgets/kit/kit_style.h"

#include <QHash>
#include <cmath>

namespace vel::statistics {

bool StatisticHeatmapViewData::isDrawable() const {
    const int rows = int(rowLabels.size());
    const int columns = int(columnLabels.size());
    if (rows == 0 || columns == 0) return false;
    if (rows != 7 && columns != 7) return false;
    // With the outer sizes checked first, the loop can index both lists by row; a caller that got
    // true may read values[r][c] and breakdowns[r][c] without further checks.
    if (values.size() != rows || breakdowns.size() != rows) return false;
    for (int r = 0; r < rows; ++r)
        if (values[r].size() != columns || breakdowns[r].size() != columns) return false;
    return true;
}

int StatisticHeatmapViewData::maximum() const {
    int m = 0;
    for (const auto &row : values)
        for (int v : row) m = std::max(m, v);
    return m;
}

QString dateKey(QDate date) {
    return QStringLiteral("%1-%2-%3")
            .arg(date.year(), 4, 10, QLatin1Char('0'))
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(date.day(), 2, 10, QLatin1Char('0'));
}

int isoWeekNumber(QDate date) {
    // An ISO week belongs to the year of its Thursday, and January 4 is always in week 1. Friday
    // 2027-01-01 goes back to Thursday 2026-12-31; week 1 of 2026 starts on Monday 2025-12-29, 367
    // days earlier, and 367 / 7 + 1 gives week 53.
    const QDate thursday = date.addDays(4 - date.dayOfWeek());
    const QDate jan4(thursday.year(), 1, 4);
    const QDate week1Monday = jan4.addDays(-(jan4.dayOfWeek() - 1));
    return int(week1Monday.daysTo(thursday) / 7) + 1;
}

QString statisticWeekdayLabel(int weekday) {
    if (weekday < 1 || weekday > 7) return {};
    return kit::loc(QStringLiteral("weekday_short_%1").arg(weekday));
}

QStringList statisticWeekdayLabels() {
    QStringList l;
    for (int d = 1; d <= 7; ++d) l << statisticWeekdayLabel(d);
    return l;
}

QStringList rollingStatisticWeekdayLabels(QDate today) {
    const QStringList week = statisticWeekdayLabels();
    const int w = today.dayOfWeek();
    QStringList l;
    // The + 7 keeps the left side of % from going negative. On a Wednesday (w = 3), i = 0 gives 9
    // % 7 = 2, Wednesday itself, and i = 3 gives 6, Sunday.
    for (int i = 0; i < 7; ++i) l << week[(w + 7 - i - 1) % 7];
    return l;
}

namespace statistic_chart_helpers_local {

StatisticHeatmapViewData monthViewData(const QList<StatisticChartPoint> &points) {
    StatisticHeatmapViewData d;
    d.columnLabels = statisticWeekdayLabels();
    QHash<QString, int> rowOf;
    const QString prefix = kit::loc(QStringLiteral("stat_week_prefix"));
    for (const StatisticChartPoint &p : points) {
        const QDate monday = p.date.addDays(-(p.date.dayOfWeek() - 1));
        // Rows are keyed by the Monday's full date, not by the week number, so equal week numbers
        // of different years stay apart. Rows keep the order in which their weeks first appear in
        // the points.
        const QString key = dateKey(monday);
        if (rowOf.contains(key)) continue;
        rowOf.insert(key, int(d.rowLabels.size()));
        d.rowLabels << prefix + QString::number(isoWeekNumber(monday));
    }
    for (int r = 0; r < d.rowLabels.size(); ++r) {
        d.values << QList<int>(7, 0);
        d.breakdowns << QList<StatisticTaskBreakdown>(7, StatisticTaskBreakdown{});
    }
    for (const StatisticChartPoint &p : points) {
        const int row = rowOf.value(dateKey(p.date.addDays(-(p.date.dayOfWeek() - 1))));
        const int column = p.date.dayOfWeek() - 1;
        // Days without a point keep the 0 from the pass above; a second point for the same day
        // replaces the first instead of adding to it.
        d.values[row][column] = p.count;
        d.breakdowns[row][column] = p.breakdown;
    }
    return d;
}

} // namespace statistic_chart_helpers_local
using namespace statistic_chart_helpers_local;

StatisticHeatmapViewData buildStatisticHeatmapViewData(const QList<StatisticChartPoint> &points, StatisticPeriod period,
                                                       const StatisticWeekHeatmapData &week, QDate today) {
    // Without points the grid stays empty, and so not drawable, even if the week data holds
    // counts.
    if (points.isEmpty()) return {};
    if (period == StatisticPeriod::month) return monthViewData(points);
    StatisticHeatmapViewData d;
    for (int h : week.hours) d.columnLabels << QString::number(h);
    d.rowLabels = rollingStatisticWeekdayLabels(today);
    // The week's counts are taken over as they are, so their rows must already run from today
    // backwards to match the labels.
    d.values = week.counts;
    d.breakdowns = week.breakdowns;
    return d;
}

HeatLevel heatmapLevel(int maximum, int value) {
    if (value <= 0 || maximum <= 0) return HeatLevel::empty;
    const double ratio = double(value) / double(maximum);
    // The limits are just under a third and two thirds: with a maximum of 3, a value of 1 gives
    // 0.333 and is already medium, and 2 gives 0.667 and is high.
    if (ratio <= 0.33) return HeatLevel::low;
    if (ratio <= 0.66) return HeatLevel::medium;
    return HeatLevel::high;
}

AppColorRole heatmapCellRole(int maximum, int value) {
    switch (heatmapLevel(maximum, value)) {
    case HeatLevel::empty: return AppColorRole::heatmapEmptyCell;
    case HeatLevel::low: return AppColorRole::heatmapLowActivity;
    case HeatLevel::medium: return AppColorRole::heatmapMediumActivity;
    case HeatLevel::high: return AppColorRole::heatmapHighActivity;
    }
    return AppColorRole::heatmapEmptyCell;
}

HeatmapGeometry heatmapGeometry(double availableWidth, int columns) {
    HeatmapGeometry g;
    if (columns <= 0) return g;
    if (columns > 12) {
        g.cell = 24;
        g.scrolls = true;
    } else {
        // One gap lies between the row labels and the grid, the others between columns. A width of
        // 346 with 7 columns leaves 346 - 38 - 4 - 24 = 280, so cells of 40 and a grid width of
        // 304.
        g.cell = std::max(0.0,
                          (availableWidth - kHeatmapLabelColumn - kHeatmapGap - kHeatmapGap * (columns - 1)) / columns);
    }
    g.gridWidth = columns * g.cell + kHeatmapGap * (columns - 1);
    return g;
}

QString heatmapTooltipText(const StatisticTaskBreakdown &b) { return chartTooltipText(b, PerformanceType::completion); }

double chartTop(const QList<StatisticChartPoint> &points) {
    if (points.isEmpty()) return 1;
    int greatest = 0;
    for (const auto &p : points) greatest = std::max(greatest, p.count);
    // The added 1 leaves room above the highest point and keeps the result at 1 or more, so it can
    // be used as a divisor.
    return std::ceil(double(greatest) + 1);
}

QStringList chartLeftLabels(double top) {
    QStringList l;
    // A top of 5 gives "0", "2" and "5", since 2.5 is cut.
    for (double v : {0.0, top / 2, top}) l << QString::number(qint64(std::trunc(v)));
    return l;
}

bool shouldShowStatisticBottomTitle(int pointCount, int index, StatisticPeriod period) {
    if (period == StatisticPeriod::week) return true;
    // For 30 points this labels 0, 5, 10, 15, 20, 25 and the last one, 29.
    return index == 0 || index % 5 == 0 || index == pointCount - 1;
}

QString statisticChartBottomTitle(const QList<StatisticChartPoint> &points, int index, StatisticPeriod period) {
    if (index < 0 || index >= points.size()) return {};
    const QDate day = points[index].date;
    if (period == StatisticPeriod::month) return QString::number(day.day());
    return statisticWeekdayLabel(day.dayOfWeek());
}

QString chartTooltipText(const StatisticTaskBreakdown &b, PerformanceType type) {
    auto line = [](const char *key, int n) {
        return kit::loc(QString::fromLatin1(key)) + QStringLiteral(" - ") + QString::number(n) + QLatin1Char('\n');
    };
    QString text = line("stat_breakdown_my", b.myTasksCount);
    if (type == PerformanceType::completion) text += line("stat_breakdown_to_me", b.assignedToMeCount);
    text += line("stat_breakdown_by_me", b.assignedByMeCount);
    return text;
}

int periodTotal(const QList<StatisticChartPoint> &points) {
    int n = 0;
    for (const auto &p : points) n += p.count;
    return n;
}

int todayTotal(const QList<StatisticChartPoint> &points, QDate today) {
    int n = 0;
    for (const auto &p : points)
        if (p.date == today) n += p.count;
    return n;
}

QList<QLineF> dashedSegments(QPointF a, QPointF b, double dashWidth, double dashSpace) {
    QList<QLineF> out;
    const QLineF line(a, b);
    const double length = line.length();
    const double period = dashWidth + dashSpace;
    // A period of 0 or less would keep the loop below from ever reaching the length, and a zero
    // length would be divided by.
    if (length <= 0 || period <= 0) return out;
    for (double d = 0; d < length; d += period)
        out << QLineF(line.pointAt(d / length), line.pointAt(std::min(d + dashWidth, length) / length));
    return out;
}

} // namespace vel::statistics
