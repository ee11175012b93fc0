#pragma once

// The Today page: the list of the day, week or month chosen in the shared calendar under a
// header that names it ("Today", a date, "Week 12", "March 2025"). It loads today's list when it
// starts and, checking the day once a second on the injectable clock and timers, moves to the
// new day at midnight (or on the first tick after a wake-up) without showing the loading view.

#include "domain/bloc/today_calendar/calendar_dates.h"
#include "screens/tasks/task_list_screen.h"

#include <QWidget>

class QLabel;

namespace vel {

namespace feedback {
class HelpUsBecomeBetterBanner;
}
namespace quick_add {
class DesktopQuickAddTask;
}

class Clock;
class TimerHandle;
class TimerSource;

// The heading of the calendar selection (rows::todayListTitle): a selected month ("March", with
// the year when it is not the current one), a week ("Week 10", "Week 1, 2026"), today ("Today:
// 5 March, Wed") or another day ("9 March,Sun").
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

    // The quick-add row above the list: hidden while tasks are being chosen, disabled while a
    // row is dragged; a new task gets the day, week or month of the calendar.
    void reserveQuickAdd() { _list->reserveQuickAdd(); }
    void setQuickAdd(quick_add::DesktopQuickAddTask *row);
    quick_add::DesktopQuickAddTask *quickAdd() const { return _quickAdd; }
    // "Selected N tasks" under the title while tasks are being chosen.
    QLabel *selectionLine() const { return _selection; }
    feedback::HelpUsBecomeBetterBanner *banner() const { return _banner; }
    // Whether the feedback banner may show now (asked at start and after it was hidden).
    void setFeedbackAllowed(std::function<bool()> allowed);

Q_SIGNALS:
    void feedbackHidden();
    void feedbackRequested();

protected:
    void changeEvent(QEvent *e) override;

private:
    void scheduleTick();
    void refreshTitle();
    void refreshSelection();

    CalendarDates &_dates;
    Clock &_clock;
    TimerSource &_timers;
    TaskListScreen *_list;
    QDate _today;
    std::shared_ptr<TimerHandle> _tick;
    QLabel *_selection;
    feedback::HelpUsBecomeBetterBanner *_banner;
    quick_add::DesktopQuickAddTask *_quickAdd = nullptr;
    std::function<bool()> _feedbackAllowed;
};

} // namespace vel
