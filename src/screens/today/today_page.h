#pragma once

// The Today page: the list of the day, week or month chosen in the shared calendar under a
// header that names it ("Today", a date, "Week 12", "March 2025"). It loads today's list when it
// starts and, checking the day once a second on the injectable clock and timers, moves to the
// new day at midnight (or on the first tick after a wake-up) without showing the loading view.

#include "domain/bloc/today_calendar/calendar_dates.h"
#include "screens/tasks/task_list_screen.h"

#include <QWidget>

namespace vel {

class Clock;
class TimerHandle;
class TimerSource;

// The heading of the calendar selection: a selected month ("March 2025"), a week ("Week 53",
// with the ISO week-year after a comma when it is not the current year), today ("Today") or a
// date.
QString todayTitle(const CalendarDates &dates, const QDate &today);

class TodayPage : public QWidget {
    Q_OBJECT
public:
    TodayPage(TaskListHolder &holder, CalendarDates &dates, TaskListEnvironment env, SettingsService *settings,
              Clock &clock, TimerSource &timers, QWidget *parent = nullptr);
    ~TodayPage() override;

    TaskListScreen *list() const { return _list; }
    QDate cachedToday() const { return _today; }
    // The calendar's selection changed: show its list.
    void showCalendarSelection();
    // One tick of the day check.
    void checkDay();

private:
    void scheduleTick();
    void refreshTitle();

    CalendarDates &_dates;
    Clock &_clock;
    TimerSource &_timers;
    TaskListScreen *_list;
    QDate _today;
    std::shared_ptr<TimerHandle> _tick;
};

} // namespace vel
