#include "screens/today/today_page.h"

#include "core/utils/clock/clock.h"
#include "core/utils/dates/week_calculator.h"
#include "screens/widgets/kit/kit_style.h"

#include <QLocale>
#include <QVBoxLayout>

namespace vel {

QString todayTitle(const CalendarDates &dates, const QDate &today) {
    const QLocale locale(kit::language());
    if (dates.selectedMonth) {
        const QDate m = dates.selectedMonth->date();
        QString name = locale.standaloneMonthName(m.month(), QLocale::LongFormat);
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        return name + QLatin1Char(' ') + QString::number(m.year());
    }
    const QDate selected = dates.selectedDate().date();
    if (dates.selectedWeek) {
        // The ISO week of the selected Monday, named with its own week-year: the week from
        // 28 December 2026 to 3 January 2027 is week 53, the one from 29 December 2025 to
        // 4 January 2026 week 1 of 2026.
        const QDateTime monday(selected.addDays(1 - selected.dayOfWeek()), QTime(0, 0));
        const int week = WeekCalculator::getIsoWeekNumber(monday);
        const int year = WeekCalculator::getIsoWeekYear(monday);
        QString text = kit::loc(QStringLiteral("tp_week")) + QLatin1Char(' ') + QString::number(week);
        if (year != today.year()) text += QStringLiteral(", ") + QString::number(year);
        return text;
    }
    if (selected == today) return kit::loc(QStringLiteral("tp_today"));
    return locale.toString(selected,
                           selected.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

TodayPage::TodayPage(TaskListHolder &holder, CalendarDates &dates, TaskListEnvironment env, SettingsService *settings,
                     Clock &clock, TimerSource &timers, QWidget *parent)
    : QWidget(parent), _dates(dates), _clock(clock), _timers(timers) {
    setObjectName(QStringLiteral("TodayPage"));
    _today = _clock.now().date();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _list = new TaskListScreen(holder, std::make_shared<const TaskArgument>(_dates.taskArgument()), std::move(env),
                               settings, this);
    column->addWidget(_list);
    refreshTitle();
    scheduleTick();
}

TodayPage::~TodayPage() {
    if (_tick) _tick->cancel();
}

void TodayPage::scheduleTick() {
    _tick = _timers.singleShot(1000, [this] {
        checkDay();
        scheduleTick();
    });
}

void TodayPage::refreshTitle() { _list->setTitle(todayTitle(_dates, _today)); }

void TodayPage::showCalendarSelection() {
    _list->setArgument(std::make_shared<const TaskArgument>(_dates.taskArgument()));
    refreshTitle();
}

void TodayPage::checkDay() {
    const QDate now = _clock.now().date();
    if (now == _today) return;
    const QDate previous = _today;
    _today = now;
    const QDateTime day(now, QTime(0, 0));
    // The strip follows the new day when it showed the old one; a chosen week or month stays
    // marked while the list shows the new day.
    if (_dates.selectedDate().date() == previous && !_dates.selectedWeek && !_dates.selectedMonth) {
        _dates.setFocusedDay(day);
        _dates.setSelectedDate(day);
    }
    _list->setArgument(std::make_shared<const TaskArgument>(TaskType::date, day), true);
    _list->setTitle(todayTitle(_dates, _today));
}

} // namespace vel
