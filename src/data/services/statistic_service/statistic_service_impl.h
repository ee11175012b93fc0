/*
 * Declares a statistics service that answers with counts, chart points and a week heatmap for the
 * signed-in user, read through the database service. The login comes from the user storage, while
 * the working-hours text and the current day come from callables handed to the constructor, so a
 * caller can fix both to known values.
 */
#pragma once

#include "data/repository/database/sqflite_service.h"
#include "data/services/statistic_service/statistic_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <QDate>
#include <functional>
#include <memory>

namespace vel {

class StatisticServiceImpl final : public StatisticService {
public:
    // `workTime` gives the "calWorkTime.key" setting text; `today` the local calendar day.
    StatisticServiceImpl(SqfliteService &db, std::shared_ptr<UserStorage> users, std::function<QString()> workTime = {},
                         std::function<QDate()> today = {});

    QCoro::Task<int> getCreatedByMeCount(StatisticPeriod period) override;
    QCoro::Task<int> getCompletedByMeCount(StatisticPeriod period) override;
    QCoro::Task<int> getAssignedByMeCompletedCount(StatisticPeriod period) override;
    QCoro::Task<int> getAssignedToMeCompletedCount(StatisticPeriod period) override;
    QCoro::Task<QList<StatisticChartPoint>> getCompletionChartData(StatisticPeriod period) override;
    QCoro::Task<QList<StatisticChartPoint>> getCreateChartData(StatisticPeriod period) override;
    QCoro::Task<StatisticWeekHeatmapData> getWeekHeatmapData() override;

    // The working hours from a text such as "09:00-18:30" (8 to 20 when it cannot be read).
    static QPair<int, int> workHours(const QString &text);

private:
    std::optional<QString> email() const;
    QPair<QDate, QDate> range(StatisticPeriod period) const;
    QCoro::Task<int> completedCount(StatisticPeriod period, QString condition);
    // Text and parameters are taken by value so that a suspended coroutine owns them instead of
    // pointing at a caller's temporaries.
    QCoro::Task<DbRows> rowsOf(QString sql, sqlite::DbParams params);
    QList<StatisticChartPoint> series(const QPair<QDate, QDate> &range, const DbRows &rows) const;

    // Not owned: the database service must outlive this object and its unfinished tasks.
    SqfliteService &_db;
    std::shared_ptr<UserStorage> _users;
    std::function<QString()> _workTime;
    std::function<QDate()> _today;
};

} // namespace vel
