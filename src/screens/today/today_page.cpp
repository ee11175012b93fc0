#include "screens/today/today_page.h"

#include "core/utils/clock/clock.h"
#include "core/utils/dates/week_calculator.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/widgets/kit/kit_style.h"

#include <QLabel>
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
    // "d MMMM, E": the day, the month's full name and the short weekday.
    const QString day = locale.toString(selected,
                                        selected.year() == today.year() ? QStringLiteral("d MMMM")
                                                                        : QStringLiteral("d MMMM yyyy")) +
            QStringLiteral(", ") + kit::loc(QStringLiteral("weekday_short_%1").arg(selected.dayOfWeek()));
    if (selected == today) return kit::loc(QStringLiteral("tl_today_prefix")) + day;
    return day;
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
    _selection = new QLabel(_list);
    _selection->setObjectName(QStringLiteral("TodaySelectionLine"));
    _selection->setFont(kit::kitFont(16));
    _selection->setStyleSheet(
            QStringLiteral("color: %1;")
                    .arg(kit::role(AppColorRole::todayPageText, kit::textColor()).name(QColor::HexArgb)));
    _selection->setContentsMargins(16 + 24, 4, 16, 0);
    _selection->hide();
    _list->insertAboveList(_selection);
    _banner = new feedback::HelpUsBecomeBetterBanner(std::nullopt, QMargins(16 + 8, 8, 16 + 8, 8), _list);
    _banner->setObjectName(QStringLiteral("TodayFeedbackBanner"));
    _list->insertAboveList(_banner);
    connect(_banner, &feedback::HelpUsBecomeBetterBanner::hideRequested, this, [this] {
        _banner->setCanShowFeedback(false);
        Q_EMIT feedbackHidden();
    });
    connect(_banner, &feedback::HelpUsBecomeBetterBanner::openRequested, this, &TodayPage::feedbackRequested);
    connect(_list, &TaskListScreen::selectionChanged, this, [this] { refreshSelection(); });
    refreshTitle();
    scheduleTick();
}

void TodayPage::setFeedbackAllowed(std::function<bool()> allowed) {
    _feedbackAllowed = std::move(allowed);
    _banner->setCanShowFeedback(_feedbackAllowed && _feedbackAllowed());
}

void TodayPage::setQuickAdd(quick_add::DesktopQuickAddTask *row) {
    _quickAdd = row;
    if (!row) return;
    row->setParent(_list);
    _list->insertAboveList(row);
    row->setTaskArgument(_dates.taskArgument());
    refreshSelection();
}

void TodayPage::refreshSelection() {
    DesktopTaskListView *view = _list->listView();
    const bool choosing = view && view->selecting();
    _selection->setVisible(choosing);
    if (choosing)
        _selection->setText(kit::loc(QStringLiteral("tl_selected_prefix")) +
                            QString::number(view->selectedTasks().size()) +
                            kit::loc(QStringLiteral("tl_selected_suffix")));
    if (_quickAdd) {
        _quickAdd->setVisible(!choosing);
        _quickAdd->setRowEnabled(!choosing && !(view && view->isDragging()));
    }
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
    if (_quickAdd) _quickAdd->setTaskArgument(_dates.taskArgument());
    refreshTitle();
    refreshSelection();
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
    if (_quickAdd) _quickAdd->setTaskArgument(TaskArgument(TaskType::date, day));
    _list->setTitle(todayTitle(_dates, _today));
}

} // namespace vel
