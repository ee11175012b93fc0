#pragma once

// The Calendar tab: the side panel listing the five views, the header with the period title
// between its arrows, the selected marker chips, the no-internet indicator and the filter
// button, and the views themselves. The view shown is stored under currentCalendarType and
// restored when the page opens; today's date rolls over at midnight while the page is open.

#include "domain/bloc/calendar/calendar_cubit.h"
#include "state/subscription.h"

#include <QAbstractButton>
#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace vel {
class FeedbackBannerCubit;
class FeedbackService;
class UserStorage;
class SettingsService;
class NavigationBloc;
class ShowcasesBloc;
class TimerHandle;
} // namespace vel
namespace vel::tasks_pages {
struct TabRootParts;
}
namespace vel::feedback {
class HelpUsBecomeBetterBanner;
}

namespace vel::calendar {

class CalendarDayView;
class CalendarWeekView;
class MonthView;
class CalendarYearView;
class CalendarTenYearView;
class CalendarMarkersList;

// The calendar state holder over the registered services; none when they are not registered.
std::shared_ptr<CalendarCubit> makeCalendarCubit();
// The Calendar tab's holder while its page lives (the planner follows its filters), or none.
CalendarCubit *mainCalendar();

// The list of views in the calendar's side panel; the views that come later are disabled.
class DesktopCalendarSidebar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopCalendarSidebar(QWidget *parent = nullptr);
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selected; }
    QAbstractButton *row(int index) const { return _rows.value(index); }
    // Whether the page can show the view yet.
    static bool viewAvailable(int index) { return index >= 0 && index < 5; }

Q_SIGNALS:
    void selected(int index);

private:
    QList<QAbstractButton *> _rows;
    int _selected = 0;
};

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    CalendarPage(std::shared_ptr<CalendarCubit> calendar, SettingsService *settings, QWidget *parent = nullptr);
    ~CalendarPage() override;

    CalendarCubit &calendar() const { return *_calendar; }
    DesktopCalendarSidebar *sidebar() const { return _sidebar; }
    QHBoxLayout *header() const { return _header; }
    QLabel *title() const { return _title; }
    QToolButton *previousButton() const { return _prev; }
    QToolButton *nextButton() const { return _next; }
    QToolButton *filterButton() const { return _filter; }
    CalendarDayView *dayView() const { return _day; }
    CalendarWeekView *weekView() const { return _week; }
    MonthView *monthView() const { return _month; }
    CalendarYearView *yearView() const { return _year; }
    CalendarTenYearView *tenYearView() const { return _tenYears; }
    CalendarYearCubit &yearZoom() const { return *_zoom; }
    // Opens the filter sheet.
    void openFilter();
    int shownView() const;
    QDate today() const { return _today; }
    // The title of a view for a state, as the header shows it.
    static QString periodTitle(int index, const CalendarState &state);
    // Moves the shown period back or forward.
    void step(bool previous);
    // A view chosen in the side panel.
    void chooseView(int index);
    // Takes a new "now"; another date rebuilds every view with it.
    void updateToday(const QDateTime &now);
    // The stored view is shown again (the tab shown anew).
    void applyStoredView();
    // Every view back to the period that holds today (the tab chosen again while away from it).
    void returnToToday();
    // The feedback invitation between the header and the views, bound to the home's holder.
    feedback::HelpUsBecomeBetterBanner *attachFeedbackBanner(FeedbackBannerCubit &banner, FeedbackService &service,
                                                             const UserStorage *user);
    feedback::HelpUsBecomeBetterBanner *feedbackBanner() const { return _feedback; }

protected:
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    void render(const CalendarState &state);
    void storeView(int index);
    // A day chosen in the week (1), month (2) or year (3) view opens in the day view.
    void openDay(const QDateTime &day, int fromIndex);

    std::shared_ptr<CalendarCubit> _calendar;
    SettingsService *_settings;
    DesktopCalendarSidebar *_sidebar;
    QHBoxLayout *_header;
    QLabel *_title;
    QToolButton *_prev, *_next, *_filter;
    QWidget *_chipsPlace;
    CalendarMarkersList *_chips = nullptr;
    QStackedWidget *_views;
    feedback::HelpUsBecomeBetterBanner *_feedback = nullptr;
    CalendarDayView *_day;
    CalendarWeekView *_week;
    std::unique_ptr<CalendarYearCubit> _zoom;
    MonthView *_month;
    CalendarYearView *_year;
    CalendarTenYearView *_tenYears;
    QDate _today;
    bool _shownOnce = false;
    bool hiddenByTheWindow() const;
    bool _viewsDue = false; // the views wait for the page to be shown
    bool _loadDue = false;  // the period is read once the page is first shown
    state::Subscription _sub, _addTaskSub, _navigationSub;
    std::shared_ptr<TimerHandle> _monthHint;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Whether the month-day hint is still to be shown (showCalendarAdviceMonth is 1).
bool monthHintDue(SettingsService *settings);
// Shows the month-day hint and marks it shown.
void showMonthHint(ShowcasesBloc &tour, SettingsService *settings);

// The Calendar tab chosen again while it is shown: the page does not apply its stored view on
// that choice, and a calendar away from today's period is asked back to it.
void calendarTabChosenAgain(NavigationBloc *navigation);

// The Calendar tab's root: the side panel, the page and its header, for the home shell.
tasks_pages::TabRootParts makeCalendarRoot(QWidget *parent);

} // namespace vel::calendar
