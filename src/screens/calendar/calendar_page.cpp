/*
 * Builds the calendar tab: a header with arrows, title, chips and a filter button over a stack of
 * five views, plus a side panel that picks the view. State lives in a shared CalendarCubit, and
 * render() turns it into header and view inputs, while taps, arrows and page changes go back to
 * the cubit, which reports new state. The view index (0 day, 1 week, 2 month, 3 year, 4 ten years)
 * ties together the panel rows, the stack, the titles and the stored setting. makeCalendarRoot()
 * needs the services registered in the locator first. Loads and setting writes run as detached
 * coroutines, so callbacks that may outlive the page hold weak pointers.
 */
#include "screens/calendar/calendar_page.h"

#include "desktop_ui/menus/desktop_dropdown.h"
#include "screens/widgets/kit/accessibility.h"

#include "core/async/async.h"
#include "core/extensions/date_extension.h"
#include "core/locator/service_locator.h"
#include "core/theme/theme_manager.h"
#include "core/utils/clock/clock.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/logger/logger.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/task_list/task_change_operations.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_day_view.h"
#include "screens/calendar/calendar_filter_sheet.h"
#include "screens/calendar/calendar_month_view.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/calendar/calendar_ten_year_view.h"
#include "screens/calendar/calendar_week_view.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/feedback/feedback_flow.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/home/app_scope.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::calendar {

using namespace calendar_periods;

namespace calendar_page_impl {

// The calendar of the page built last, not owned. The page's constructor sets it and its
// destructor clears it, so it is null while no page exists and callers of mainCalendar() have to
// check.
CalendarCubit *g_main = nullptr;

// Gives #AARRGGBB, the order Qt style sheets read, so a translucent colour keeps its alpha.
QString css(const QColor &c) { return c.name(QColor::HexArgb); }

// The icon is drawn in the colour of the moment and does not follow a change of the look by
// itself; render() draws the arrows and the filter again for that. The accessible name is set
// apart from the tooltip because render() clears the arrows' tooltips in some views and the name
// has to stay.
QToolButton *iconButton(const QString &icon, const QString &tip, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(kit::iconPixmap(icon, QSize(24, 24), kit::iconColor(), 2.0)));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

// The period title: it gives way to the arrows, the chips and the buttons of a narrow header,
// first in a smaller size and then ending in an ellipsis (the whole title on hover), never cut
// inside a word.
class PeriodTitle : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel asks for the full text width of a one-line title, which would keep the header from
    // shrinking. The width is capped at three ellipses: with a 14 px ellipsis a 240 px title may
    // shrink to 42 px, while a title narrower than that keeps its own width.
    QSize minimumSizeHint() const override {
        const QSize s = QLabel::minimumSizeHint();
        return QSize(std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3), s.height());
    }
    // The size the title is drawn in: its own, or down to 18 px where that fits the room.
    QFont shownFont() const {
        // Tries the label's own size and then steps of 2 down to 18, so a size of 22 is tried as
        // 22, 20 and 18, and the first that fits wins. If none fits, the last size tried is
        // returned and the painting shortens the text. A label already smaller than 18 skips the
        // loop and keeps its font.
        QFont f = font();
        const int room = contentsRect().width();
        for (double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF(); px >= 18; px -= 2) {
            // A QFont holds either a pixel or a point size and reports -1 for the other, so the
            // smaller size is set in the unit the label's font uses.
            if (font().pixelSize() > 0) f.setPixelSize(int(px));
            else f.setPointSizeF(px);
            if (QFontMetrics(f).horizontalAdvance(text()) <= room) return f;
        }
        return f;
    }
    // Measures with shownFont(), the same font the painting uses, so the tooltip appears exactly
    // when the text ends in an ellipsis.
    bool elided() const { return QFontMetrics(shownFont()).horizontalAdvance(text()) > contentsRect().width(); }

protected:
    // QLabel's own painting is not called, so the colour has to be fetched from the palette here
    // and the font chosen anew for the current width.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QFont f = shownFont();
        p.setFont(f);
        const QRect r = contentsRect();
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, r.width()));
    }
    // Whether the title is cut depends on the width as well as the text. This covers a new width;
    // render() does the same for a new text.
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        setToolTip(elided() ? text() : QString());
    }
};

// The month number, 1 to 12, becomes part of the translation key, so March reads pk_month_3.
QString monthName(int month) { return kit::loc(QStringLiteral("pk_month_%1").arg(month)); }

} // namespace calendar_page_impl
using namespace calendar_page_impl;

// Returns null when one of the four services the calendar cannot work without is not registered;
// makeCalendarRoot() then returns empty parts.
std::shared_ptr<CalendarCubit> makeCalendarCubit() {
    auto &l = locator();
    if (!l.isRegistered<SettingsService>() || !l.isRegistered<TasksService>() || !l.isRegistered<UserStorage>() ||
        !l.isRegistered<TaskChangeOperations>())
        return nullptr;
    // The services live in the locator for the whole session.
    CalendarServices s{*l.get<SettingsService>(), *l.get<TasksService>(), *l.get<UserStorage>(),
                       *l.get<TaskChangeOperations>()};
    // The remaining services are optional: each is looked up only if registered, and its field is
    // otherwise left as CalendarServices initialises it.
    if (l.isRegistered<SyncService>()) s.sync = l.get<SyncService>().get();
    if (l.isRegistered<MarkersService>()) s.markers = l.get<MarkersService>().get();
    if (l.isRegistered<ProjectsService>()) s.projects = l.get<ProjectsService>().get();
    if (l.isRegistered<TaskNotificationPlanner>()) s.planner = l.get<TaskNotificationPlanner>().get();
    // The deleter runs when the last shared_ptr goes. From then on a weak_ptr no longer locks, so
    // the callbacks in this file stop reaching the calendar, although the object itself lives on
    // until close() has finished.
    auto calendar = std::shared_ptr<CalendarCubit>(new CalendarCubit(s), [](CalendarCubit *c) {
        // The holder finishes closing before it goes.
        auto finish = [](CalendarCubit *c) -> QCoro::Task<> {
            auto close = c->close();
            co_await std::move(close);
            c->deleteLater();
        };
        // The coroutine outlives the lambda it was started from. That works because the lambda
        // captures nothing and takes the pointer as a parameter, which is copied into the
        // coroutine's frame; a capture would be gone after the first suspension. The other
        // detached lambdas here follow the same rule.
        async::detach(finish(c), QStringLiteral("Calendar holder close"));
    });
    // A holder still held when the services it was made with go (a test world reset) closes
    // first, so no later event reaches services that are gone.
    l.onResetForTests([weak = std::weak_ptr<CalendarCubit>(calendar)] {
        // The hook holds the calendar weakly, so registering it does not keep the calendar alive,
        // and a calendar already released is skipped.
        if (auto c = weak.lock()) {
            auto close = c->close();
            async::detach(std::move(close), QStringLiteral("Calendar holder close on reset"));
        }
    });
    return calendar;
}

CalendarCubit *mainCalendar() { return g_main; }

// ---- side panel ---------------------------------------------------------------------------

DesktopCalendarSidebar::DesktopCalendarSidebar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopCalendarSidebar"));
    setAutoFillBackground(true);
    // The palette stores a plain colour, not a link to the theme, so the same function runs once
    // now and again on each theme change.
    auto look = [this] {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::navigationBackground, kit::surfaceColor()));
        setPalette(pal);
    };
    look();
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, look);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 20, 16, 16);
    col->setSpacing(2);
    // The position in both tables is the view index used by the stack and the stored setting, so
    // the order cannot change in one place alone. kViewCount must not exceed the number of
    // entries, since the loop below reads both tables up to it.
    static const char *const keys[] = {"cal_day", "cal_week", "cal_month", "cal_year", "cal_ten_years"};
    static const char *const icons[] = {"mac_calendar_day", "mac_calendar_week", "mac_calendar_month",
                                        "mac_calendar_year", "mac_calendar_ten_years"};
    for (int i = 0; i < kViewCount; ++i) {
        auto *row = new kit::DesktopTaskMenuItem(
                kit::loc(QLatin1String(keys[i])),
                kit::DesktopTaskMenuItem::tintedIcon(
                        QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(icons[i]))),
                this);
        row->setObjectName(QStringLiteral("CalendarViewRow%1").arg(i));
        // A view that is not available keeps its row, greyed out with an explanation. A disabled
        // button sends no click, so the row cannot reach chooseView().
        if (!viewAvailable(i)) {
            row->setEnabled(false);
            row->setToolTip(kit::loc(QStringLiteral("shell_comes_later")));
        }
        // The page decides the mark.
        connect(row, &QAbstractButton::clicked, this, [this, i] { Q_EMIT selected(i); });
        col->addWidget(row);
        _rows << row;
    }
    col->addStretch(1);
    setSelectedIndex(0);
}

// Moves the mark without emitting selected(), so render() can call it for every state without
// starting chooseView() again.
void DesktopCalendarSidebar::setSelectedIndex(int index) {
    _selected = index;
    for (int i = 0; i < _rows.size(); ++i) {
        // The view shown is the row a screen reader calls selected.
        static_cast<kit::DesktopTaskMenuItem *>(_rows[i])->setSelected(i == index);
    }
}

// ---- page ---------------------------------------------------------------------------------

CalendarPage::CalendarPage(std::shared_ptr<CalendarCubit> calendar, SettingsService *settings, QWidget *parent)
    : QWidget(parent), _calendar(std::move(calendar)), _settings(settings) {
    setObjectName(QStringLiteral("CalendarPage"));
    // From here mainCalendar() answers with this page's calendar, replacing that of an earlier
    // page.
    g_main = _calendar.get();
    _today = toWallClock(Clock::instance().now()).date();
    // Made without a parent, as it does not belong to this page's layout: makeCalendarRoot() hands
    // it out as a part of its own beside the page.
    _sidebar = new DesktopCalendarSidebar;
    connect(_sidebar, &DesktopCalendarSidebar::selected, this, &CalendarPage::chooseView);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *headerBox = new QWidget(this);
    headerBox->setObjectName(QStringLiteral("CalendarHeader"));
    headerBox->setFixedHeight(80);
    _header = new QHBoxLayout(headerBox);
    _header->setContentsMargins(16, 0, 16, 0);
    _header->setSpacing(8);
    _prev = iconButton(QStringLiteral("assets/icons/chevron_left.svg"), kit::loc(QStringLiteral("cal_previous")),
                       headerBox);
    _prev->setObjectName(QStringLiteral("CalendarPrevious"));
    _title = new PeriodTitle(headerBox);
    _title->setObjectName(QStringLiteral("CalendarTitle"));
    _title->setFont(kit::kitFont(22, 600));
    _next = iconButton(QStringLiteral("assets/icons/chevron_right.svg"), kit::loc(QStringLiteral("cal_next")),
                       headerBox);
    _next->setObjectName(QStringLiteral("CalendarNext"));
    connect(_prev, &QToolButton::clicked, this, [this] { step(true); });
    connect(_next, &QToolButton::clicked, this, [this] { step(false); });
    _header->addWidget(_prev);
    _header->addWidget(_title, 1);
    _header->addWidget(_next);
    _chipsPlace = new QWidget(headerBox);
    auto *chipsLayout = new QHBoxLayout(_chipsPlace);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    // render() finds the stretch added next as the item right after this one, so nothing may be
    // put between the two.
    _header->addWidget(_chipsPlace, 3);
    _header->addStretch(1); // the arrows stay beside the title while no chips share the row
    if (AppScope *scope = AppScope::current(); scope && scope->noInternet)
        _header->addWidget(new kit::NoInternetIndicator(*scope->noInternet, headerBox));
    _filter = iconButton(QStringLiteral("assets/icons/filter.svg"), kit::loc(QStringLiteral("cal_filter")), headerBox);
    _filter->setObjectName(QStringLiteral("CalendarFilter"));
    connect(_filter, &QToolButton::clicked, this, &CalendarPage::openFilter);
    _header->addWidget(_filter);
    column->addWidget(headerBox);

    _views = new QStackedWidget(this);
    _day = new CalendarDayView(_views);
    _week = new CalendarWeekView(_views);
    // The year and ten-year views share this one object, so it has to exist before either is
    // built.
    _zoom = std::make_unique<CalendarYearCubit>();
    _month = new MonthView(_views);
    _year = new CalendarYearView(_zoom.get(), _views);
    _tenYears = new CalendarTenYearView(_zoom.get(), _views);
    // The order of adding gives the stack index, which has to equal the view index because
    // render() passes that index straight to the stack.
    for (QWidget *w : std::initializer_list<QWidget *>{_day, _week, _month, _year, _tenYears}) _views->addWidget(w);
    column->addWidget(_views, 1);

    // The callback uses the page itself, so the page keeps the subscription in a member rather
    // than letting it run on its own.
    _sub = _calendar->listen([this](const CalendarState &st) { render(st); });
    // Another tab chosen: the period reads a sync's changes when the page shows again.
    _calendar->setShownCheck(
            [self = QPointer<QWidget>(this)] { return !self || self->isVisible() || !self->window()->isVisible(); });
    if (AppScope *scope = AppScope::current(); scope && scope->addTask) {
        std::weak_ptr<CalendarCubit> weak = _calendar;
        _addTaskSub = scope->addTask->listen([weak](const AddTaskState &st) {
            // Of the add-task states only a success carries a task; the others are ignored. The
            // new task is handed to the calendar's state directly, with no reload of the period
            // from here.
            const auto *ok = std::get_if<SuccessAddTaskState>(&st);
            auto c = weak.lock();
            if (!ok || !c) return;
            async::detach(c->updateTasksInState({ok->task}), QStringLiteral("Calendar new task"));
        });
    }
    // The home's navigation: the tab chosen again away from today's period brings every view back
    // to it; that choice, already handled, does not apply the stored view again.
    if (AppScope *scope = AppScope::current(); scope && scope->navigation) {
        std::weak_ptr<CalendarCubit> weak = _calendar;
        _navigationSub = scope->navigation->listen([this, weak](const NavigationState &st) {
            auto c = weak.lock();
            if (!c || c->isClosed()) return;
            // calendarTabChosenAgain() adds the event behind the first case when the calendar is
            // away from the current period. The second case uses up the mark set there, so it does
            // not linger and suppress a later applyStoredView().
            if (std::holds_alternative<UpdateDefaultCalendarDateState>(st)) returnToToday();
            else if (const auto *page = std::get_if<InitialNavigationState>(&st); page && page->index == 2)
                c->consumeSkipNextApplyCalendarType();
        });
    }
    // Today rolls over while the page is open.
    auto *tick = new QTimer(this);
    // A tick costs one date comparison: updateToday() returns at once unless the wall-clock date
    // has changed.
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, [this] { updateToday(Clock::instance().now()); });
    tick->start();

    // The stored view, then markers, projects and working hours, then the period.
    int stored = 0;
    // A missing settings service, or a value that is not an integer, leaves the day view, index 0.
    if (_settings) {
        const SettingValue v = _settings->getParameter(SettingsArgument::currentCalendarType);
        if (const auto *i = std::get_if<qint64>(&v)) stored = int(*i);
    }
    // An index outside the views, such as -1 or 7, falls back to the day view. applyStoredView()
    // differs here: it leaves the view that is open.
    if (stored < 0 || stored >= kViewCount) stored = 0;
    // Set before the coroutine below starts, because loadTasksByIndex() loads for the selected
    // index.
    _calendar->setCurrentIndex(stored);
    // The calendar is locked for the whole run, so it survives the awaits, whereas the page may be
    // destroyed during them and is therefore held by a QPointer and tested afterwards.
    auto start = [](std::weak_ptr<CalendarCubit> weak, QPointer<CalendarPage> page) -> QCoro::Task<> {
        auto c = weak.lock();
        if (!c) co_return;
        auto init = c->initialize();
        co_await std::move(init);
        if (c->isClosed()) co_return;
        // A page made ahead on a tab not shown (the start makes every tab's page) reads its
        // period when it is first shown, not beside the start's own reads.
        if (page && page->window()->isVisible() && !page->isVisible() && page->hiddenByTheWindow()) {
            // showEvent() picks this flag up and does the load. A window that is itself not
            // visible yet does not come here and loads at once.
            page->_loadDue = true;
            co_return;
        }
        auto load = c->loadTasksByIndex();
        co_await std::move(load);
    };
    async::detach(start(_calendar, this), QStringLiteral("Calendar start"));
    // Fills the header and the view from the state at hand, without waiting for the stored data to
    // arrive.
    render(_calendar->state());
    // The header, its title and the workspace follow a change of the look at once.
    connect(&ThemeManager::instance(), &ThemeManager::changed, this, [this] { render(_calendar->state()); });
}

void CalendarPage::changeEvent(QEvent *e) {
    // render() sets the palette, which can bring another change event back here. Reacting to
    // LanguageChange alone keeps that from turning into a loop.
    QWidget::changeEvent(e);
    // The period title is written in the interface language.
    if (e->type() == QEvent::LanguageChange) render(_calendar->state());
}

CalendarPage::~CalendarPage() {
    *_alive = false;
    // The timer's callback uses the page, so a hint still waiting is cancelled. The pointer is
    // null if the month view was never chosen with the hint due.
    if (_monthHint) _monthHint->cancel();
    // A newer page may already have put its own calendar here; clearing without the comparison
    // would take that one away.
    if (g_main == _calendar.get()) g_main = nullptr;
}

int CalendarPage::shownView() const { return _views->currentIndex(); }

// The state keeps a separate date per view, so the title reads the one belonging to the index and
// the other periods do not matter. An index without a view gives an empty title.
QString CalendarPage::periodTitle(int index, const CalendarState &st) {
    switch (index) {
    case 0: return DateTimeUtils::formattedDate(st.selectedDateOfDay, QStringLiteral("d MMMM yyyy, ddd"));
    case 1: {
        // The stored date may be any day of the week, as returnToToday() sets it to the present
        // moment; shownWeek() turns it into the first and last day.
        const Range r = shownWeek(st.selectedDateOfWeek);
        return DateFormatService::getDate(r.first, r.second);
    }
    case 2:
        return monthName(st.selectedDateOfMonth.date().month()) + QLatin1Char(' ') +
                QString::number(st.selectedDateOfMonth.date().year());
    case 3: return QString::number(st.selectedDateOfYear.date().year());
    case 4: {
        const int y = st.selectedDateOfTenYear.date().year();
        // Ten years counting the first: 2020 gives 2020-2029.
        return QStringLiteral("%1-%2").arg(y).arg(y + 9);
    }
    default: return {};
    }
}

// Moves the selected view by one period. Day and week set a new date, year and decade ask the
// calendar to move, and the month goes through its widget, so each kind of move has its own way of
// loading.
void CalendarPage::step(bool previous) {
    const CalendarState &st = _calendar->state();
    const int dir = previous ? -1 : 1;
    switch (st.selectedIndex) {
    case 0: {
        // The day view reports the new day, and its report loads it.
        _calendar->setDate({.day = startOfDay(st.selectedDateOfDay).addDays(dir)});
        break;
    }
    case 1: {
        // The date keeps its weekday: from Wednesday the 10th the next arrow leads to Wednesday
        // the 17th, and the title and view work out the week around it.
        _calendar->setDate({.week = startOfDay(st.selectedDateOfWeek).addDays(7 * dir)});
        break;
    }
    case 3: async::detach(_calendar->viewChangedYear(previous), QStringLiteral("Calendar year")); break;
    case 4: async::detach(_calendar->viewChangedTenYear(previous), QStringLiteral("Calendar decade")); break;
    // The month view keeps its own page index, so the move starts there and the new month comes
    // back through onMonthChanged to viewChangedMonth().
    case 2: _month->moveByMonths(dir); break;
    default: break;
    }
}

// Called by the taps in the week, month and year views, with their index as fromIndex. It selects
// and stores the day view before setting the date.
void CalendarPage::openDay(const QDateTime &day, int fromIndex) {
    _calendar->setCurrentIndex(0);
    storeView(0); // the day view is the one the tab shows on coming back
    // Coming from the month, the month date moves to the tapped day too, so a tap on a
    // neighbouring month's day in the grid leaves the month view on that day's month.
    if (fromIndex == 2) _calendar->setDate({.day = day, .month = day, .oldMonth = day});
    else _calendar->setDate({.day = day});
    // Only the way from the year view starts a load here; for the week and the month this method
    // just sets the date.
    if (fromIndex == 3)
        async::detach(
                _calendar->loadTasks(TaskArgument(TaskType::date, day), 0, _calendar->state().showAllRepeatedTasks),
                QStringLiteral("Calendar day"));
}

void CalendarPage::openFilter() {
    async::detach(showColorFilterDialog(this, *_calendar, _settings), QStringLiteral("Calendar filter"));
}

void CalendarPage::chooseView(int index) {
    // Choosing the open view again does nothing, which avoids a needless load and a second write
    // of the setting.
    if (index == _calendar->state().selectedIndex) return;
    _calendar->setCurrentIndex(index);
    storeView(index);
    async::detach(_calendar->loadTasksByIndex(), QStringLiteral("Calendar view"));
    ShowcasesBloc *tour = AppScope::current() ? AppScope::current()->showcases : nullptr;
    if (index != 2) {
        // The month hint points at a day cell, so a tour still showing is stopped when another
        // view takes the month's place.
        if (tour && tour->isShowing()) tour->stop();
        return;
    }
    // The month view chosen for the first time: its day hint, once the view has settled, unless
    // another view was chosen meanwhile.
    if (!tour || !monthHintDue(_settings)) return;
    // The callback holds the page pointer, so it first makes sure _alive still exists, and then
    // reads the index again because another view may have been chosen during the delay.
    _monthHint = TimerSource::instance().singleShot(600, [this, alive = std::weak_ptr<bool>(_alive), tour] {
        if (alive.expired() || _calendar->state().selectedIndex != 2) return;
        showMonthHint(*tour, _settings);
    });
}

// Due only when the setting is the integer 1. No settings, a missing value, another type or
// another number all mean not due.
bool monthHintDue(SettingsService *settings) {
    if (!settings) return false;
    const SettingValue v = settings->getParameter(SettingsArgument::showCalendarAdviceMonth);
    const auto *i = std::get_if<qint64>(&v);
    return i && *i == 1;
}

void showMonthHint(ShowcasesBloc &tour, SettingsService *settings) {
    // The steps have to be in place before start(), which runs the tour over them.
    tour.setSteps({ShowcaseStepKind::calendarDay});
    tour.start();
    if (!settings) return;
    // Nobody awaits this write, so its failure is caught and logged inside; the hint shown now is
    // not affected, and the write is not tried again here.
    auto clear = [](SettingsService *s) -> QCoro::Task<> {
        try {
            auto write = s->updateParameter(SettingsArgument::showCalendarAdviceMonth, qint64(0));
            co_await std::move(write);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Calendar month hint not stored"), QString::fromUtf8(e.what()));
        }
    };
    async::detach(clear(settings), QStringLiteral("Calendar month hint"));
}

// Writes in the background so the view changes without waiting for storage. A failure is logged
// only, and the view stays as chosen for this session.
void CalendarPage::storeView(int index) {
    if (!_settings) return;
    auto store = [](SettingsService *s, int i) -> QCoro::Task<> {
        try {
            auto write = s->updateParameter(SettingsArgument::currentCalendarType, qint64(i));
            co_await std::move(write);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Calendar view not stored"), QString::fromUtf8(e.what()));
        }
    };
    async::detach(store(_settings, index), QStringLiteral("Calendar view store"));
}

// Passing midnight causes a single render, since _today is updated before the next tick compares.
// The selected dates stay as they are; only the notion of today handed to the views moves.
void CalendarPage::updateToday(const QDateTime &now) {
    const QDate date = toWallClock(now).date();
    if (date == _today) return;
    logger().debug(QStringLiteral("CalendarPage: today changed from %1 to %2")
                           .arg(_today.toString(Qt::ISODate), date.toString(Qt::ISODate)));
    _today = date;
    render(_calendar->state());
}

void CalendarPage::applyStoredView() {
    // The mark works once: after the tab was chosen again, the first call stops here and the next
    // one applies the stored view as usual.
    if (_calendar->consumeSkipNextApplyCalendarType()) return;
    int stored = _calendar->state().selectedIndex;
    if (_settings) {
        const SettingValue v = _settings->getParameter(SettingsArgument::currentCalendarType);
        if (const auto *i = std::get_if<qint64>(&v)) stored = int(*i);
    }
    if (stored < 0 || stored >= kViewCount) return;
    _calendar->setCurrentIndex(stored);
    const QDateTime now = toWallClock(Clock::instance().now());
    // The year and the decade start over from the present when the page is shown again, while day,
    // week and month keep the period they were on.
    if (stored == 3) _calendar->setDate({.year = now});
    // The decade begins at 1 January of the current year, so in 2025 it shows 2025-2034. The date
    // is built in UTC because wall-clock values here are carried that way.
    if (stored == 4) _calendar->setDate({.tenYears = QDateTime(QDate(now.date().year(), 1, 1), QTime(0, 0), Qt::UTC)});
    async::detach(_calendar->loadTasksByIndex(), QStringLiteral("Calendar view"));
}

void CalendarPage::returnToToday() {
    const QDateTime now = toWallClock(Clock::instance().now());
    // The dates of all five views move together, so switching to another view afterwards also
    // finds today. Only the selected view's tasks are loaded below.
    _calendar->setDate({.day = now, .week = now, .month = now, .year = now, .tenYears = now});
    // The month page follows a new month date unless it reads as a page change (00:00:00).
    if (_calendar->state().selectedIndex == 2 && _month->currentIndex() != month_layout::pageOf(now.date()))
        _month->jumpToPage(month_layout::pageOf(now.date()));
    async::detach(_calendar->loadTasksByIndex(), QStringLiteral("Calendar today"));
}

feedback::HelpUsBecomeBetterBanner *
CalendarPage::attachFeedbackBanner(FeedbackBannerCubit &banner, FeedbackService &service, const UserStorage *user) {
    // There is one banner per page: a second call returns the first banner and does not use its
    // arguments.
    if (_feedback) return _feedback;
    // A card of the surface colour, so it stands out from the calendar's workspace in both looks.
    _feedback = new feedback::HelpUsBecomeBetterBanner(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()),
                                                       QMargins(16, 0, 16, 8), this);
    _feedback->setObjectName(QStringLiteral("CalendarFeedbackBanner"));
    // Its arrival would push the grid down under the pointer (a press meant for 11:00 would land
    // an hour earlier): it comes once the pointer has left the views.
    _feedback->holdArrivalWhilePointerOver(_views);
    feedback::bindFeedbackBanner(_feedback, banner, service, user);
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Inserting at the position of the views puts the banner between the header and the grid. The
    // cast above relies on the constructor giving the page a QVBoxLayout.
    column->insertWidget(column->indexOf(_views), _feedback);
    return _feedback;
}

// Walks from the page up to, but not including, its window. An ancestor counts as well: if a stack
// hides the container around this page, the page is hidden by the window although it was never
// hidden itself.
bool CalendarPage::hiddenByTheWindow() const {
    // Hidden on purpose (a stack showing another tab), not merely not shown yet.
    for (const QWidget *w = this; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

void CalendarPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    _calendar->shownAgain();
    // The exchange clears the flag while reading it, so the load put off by the start runs once,
    // at the first show.
    if (std::exchange(_loadDue, false) && !_calendar->isClosed())
        async::detach(_calendar->loadTasksByIndex(), QStringLiteral("Calendar start"));
    // Catches up on a render that stopped after the header because the page was hidden.
    if (_viewsDue) render(_calendar->state());
    if (_shownOnce) applyStoredView();
    // The constructor has already applied the stored view, so the first show skips
    // applyStoredView() and later shows call it.
    _shownOnce = true;
}

// Runs for new state, theme, language and date alike and so has to be repeatable. The header is
// brought up to date every time; the view below gets its inputs only if the page is not hidden
// behind another tab, and only the selected view gets them.
void CalendarPage::render(const CalendarState &st) {
    // The stack, panel and inputs below all use this clamped index, so a selected index out of
    // range still shows a view.
    const int index = std::clamp(st.selectedIndex, 0, kViewCount - 1);
    _views->setCurrentIndex(index);
    _sidebar->setSelectedIndex(index);
    _title->setText(periodTitle(index, st));
    _title->setToolTip(static_cast<PeriodTitle *>(_title)->elided() ? _title->text() : QString());
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    // The day, week and month arrows tell where they go on hover; the year and decade arrows do not
    // (a screen reader hears their names in every view).
    _prev->setToolTip(index <= 2 ? kit::loc(QStringLiteral("cal_previous")) : QString());
    _next->setToolTip(index <= 2 ? kit::loc(QStringLiteral("cal_next")) : QString());
    for (auto [button, icon] : {std::pair{_prev, "chevron_left"}, std::pair{_next, "chevron_right"}})
        button->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(icon)),
                                              QSize(24, 24), kit::iconColor(), 2.0)));
    // The chips of the selected colour markers, beside the title.
    if (!_chips || _chips->markers() != st.selectedMarkers) {
        // The chips are rebuilt only when the selected markers differ from those shown. With no
        // markers the pointer stays null, and deleting null does nothing.
        delete _chips;
        _chips = nullptr;
        if (!st.selectedMarkers.isEmpty()) {
            std::weak_ptr<CalendarCubit> weak = _calendar;
            _chips = new CalendarMarkersList(
                    st.selectedMarkers,
                    [weak](const MarkerElement &m) {
                        if (auto c = weak.lock())
                            async::detach(c->removeMarker(m.uid), QStringLiteral("Calendar chip"));
                    },
                    true, _chipsPlace);
            _chipsPlace->layout()->addWidget(_chips);
        }
    }
    // Without chips their place takes none of the title's width; with them they take three
    // shares of the free width against the title's one.
    _chipsPlace->setVisible(_chips != nullptr);
    // With chips the shares are title 1, chips 3 and spacer 0, so 400 px of free width split into
    // about 100 and 300. Without them the title has 0 and the spacer 1, which keeps the next arrow
    // close to the title.
    _header->setStretchFactor(_title, _chips ? 1 : 0);
    if (QLayoutItem *spacer = _header->itemAt(_header->indexOf(_chipsPlace) + 1); spacer && spacer->spacerItem())
        _header->setStretch(_header->indexOf(_chipsPlace) + 1, _chips ? 0 : 1);
    // Shared projects have no chips, so for them the tinted filter button is the header's only
    // sign that tasks are being left out.
    const bool filtered = !st.selectedMarkers.isEmpty() || !st.selectedSharedProjects.isEmpty();
    const QColor tint =
            filtered ? kit::role(AppColorRole::iconPrimaryOrange500, QColor(0xFF, 0x8A, 0x00)) : kit::iconColor();
    _filter->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/filter.svg"), QSize(24, 24), tint, 2.0)));
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 kit::role(index == 0 ? AppColorRole::calendarDayWorkspaceBackground
                                      : AppColorRole::calendarWorkspaceBackground,
                           kit::pageColor()));
    // A plain child widget does not paint its Window colour unless this is set.
    setAutoFillBackground(true);
    setPalette(pal);

    // A page the window does not show (another tab is open) lays out its period when it is shown
    // again: a sync's reload of a long day would otherwise be laid out for nobody.
    if (window()->isVisible() && !isVisible() && hiddenByTheWindow()) {
        // The header above is already current; showEvent() sees this flag and calls render() again
        // for the view.
        _viewsDue = true;
        return;
    }
    _viewsDue = false;
    // The week picks its tasks on a worker; the other views take them here.
    const auto tasks = [this] { return _calendar->filteredTasksByColor(); };
    const std::optional<QString> login = _calendar->login();
    NavigationBloc *navigation = AppScope::current() ? AppScope::current()->navigation : nullptr;
    if (index == 0) {
        DayViewInputs in;
        // The picker may run later on a worker, so it captures values only: the filter source, the
        // day and the login. It must not touch the page or the state reference, which can change
        // or go meanwhile.
        in.today = _today;
        // Picked where the view builds its entries: on a worker for a day of thousands of tasks.
        in.tasksLater = [filtered = _calendar->filteredTasksByColorLater(), day = st.selectedDateOfDay, login] {
            return CalendarUtils::getTaskListForDay(filtered(), day, login);
        };
        // The number of tasks before any filtering, available without running the picker.
        in.expected = st.tasks.size();
        // An hour set on the calendar goes first; otherwise the minutes are turned into whole
        // hours, the start rounded down and the end up. 9:30 is 570 minutes and gives 9; 17:30 is
        // 1050, and (1050 + 59) / 60 gives 18, so the grid covers the whole working day.
        in.startHour = _calendar->workDayStartHour ? _calendar->workDayStartHour : st.workDayStartMinutes / 60;
        in.endHour = _calendar->workDayEndHour ? _calendar->workDayEndHour : (st.workDayEndMinutes + 59) / 60;
        in.day = st.selectedDateOfDay;
        in.login = login;
        in.calendar = _calendar.get();
        in.navigation = navigation;
        std::weak_ptr<CalendarCubit> weak = _calendar;
        in.onDayChanged = [weak](QDateTime d) {
            if (auto c = weak.lock()) async::detach(c->viewChangedDay(d), QStringLiteral("Calendar day"));
        };
        _day->setInputs(std::move(in));
    } else if (index == 1) {
        const Range week = shownWeek(st.selectedDateOfWeek);
        WeekViewInputs in;
        in.today = _today;
        in.weekStart = week.first;
        // Whole-day and multi-day tasks up to Sunday 23:59:59, timed tasks of the seven days,
        // picked where the view builds its entries: on a worker for a week of thousands of tasks.
        in.tasksLater = [filtered = _calendar->filteredTasksByColorLater(), week, login] {
            // The end of the week goes in before its start; swapping the two would still compile.
            return CalendarUtils::getTaskListForWeekNew(filtered(), week.second, week.first, login);
        };
        in.expected = st.tasks.size();
        in.startHour = _calendar->workDayStartHour ? _calendar->workDayStartHour : st.workDayStartMinutes / 60;
        in.endHour = _calendar->workDayEndHour ? _calendar->workDayEndHour : (st.workDayEndMinutes + 59) / 60;
        in.login = login;
        in.calendar = _calendar.get();
        in.navigation = navigation;
        std::weak_ptr<CalendarCubit> weak = _calendar;
        in.onWeekChanged = [weak](QDateTime d) {
            if (auto c = weak.lock()) async::detach(c->viewChangedWeek(d), QStringLiteral("Calendar week"));
        };
        // openDay() belongs to the page, so this callback guards the page with a QPointer, while
        // the one above needs only the calendar.
        in.onDayTap = [page = QPointer<CalendarPage>(this)](QDateTime d) {
            if (page) page->openDay(d, 1);
        };
        _week->setInputs(std::move(in));
    } else if (index == 2) {
        MonthViewInputs in;
        in.today = _today;
        in.monthDate = st.selectedDateOfMonth;
        // Unlike the day and the week, the tasks are filtered here, during the render.
        in.tasks = tasks();
        in.login = login;
        in.calendar = _calendar.get();
        // Read from the settings on each render, so the hint's target goes away with the first
        // render after the flag has been cleared.
        in.hintDue = monthHintDue(_settings);
        in.showcases = AppScope::current() ? AppScope::current()->showcases : nullptr;
        std::weak_ptr<CalendarCubit> weak = _calendar;
        // The page number that comes with the month is not needed, as the date alone tells the
        // calendar what to load.
        in.onMonthChanged = [weak](QDateTime d, int) {
            if (auto c = weak.lock()) async::detach(c->viewChangedMonth(d), QStringLiteral("Calendar month"));
        };
        in.onDayTap = [page = QPointer<CalendarPage>(this)](QDateTime d) {
            if (page) page->openDay(d, 2);
        };
        _month->setInputs(std::move(in));
    } else if (index == 3) {
        YearViewInputs in;
        in.year = st.selectedDateOfYear.date().year();
        in.startMonth = st.selectedDateOfYear.date().month();
        in.today = _today;
        in.tasks = tasks();
        in.tasksQueryIndex = st.tasksQueryIndex;
        in.login = login;
        in.calendar = _calendar.get();
        std::weak_ptr<CalendarCubit> weak = _calendar;
        in.onDayTap = [page = QPointer<CalendarPage>(this)](QDateTime d) {
            if (page) page->openDay(d, 3);
        };
        _year->setInputs(std::move(in));
    } else if (index == 4) {
        TenYearViewInputs in;
        in.startYear = st.selectedDateOfTenYear.date().year();
        in.tasks = tasks();
        in.tasksQueryIndex = st.tasksQueryIndex;
        in.isLoading = st.isTenYearTasksLoading;
        in.login = login;
        in.calendar = _calendar.get();
        _tenYears->setInputs(std::move(in));
    }
}

// Called when the calendar tab is chosen while it may already be open. The hint comes first, then
// the mark, then the event that leads to returnToToday().
void calendarTabChosenAgain(NavigationBloc *navigation) {
    CalendarCubit *c = mainCalendar();
    if (!c || c->isClosed()) return;
    AppScope *scope = AppScope::current();
    if (c->state().selectedIndex == 2 && scope && scope->showcases && monthHintDue(scope->settings))
        showMonthHint(*scope->showcases, scope->settings);
    // Set before the event is added, so the mark is in place by the time a listener handles the
    // change. It is set even when the calendar is already on the current period and no event
    // follows.
    c->markSkipNextApplyCalendarType();
    if (!c->isOnCurrentPeriod() && navigation) navigation->add(UpdateDefaultCalendarDateEvent{});
}

tasks_pages::TabRootParts makeCalendarRoot(QWidget *parent) {
    std::shared_ptr<CalendarCubit> calendar = makeCalendarCubit();
    if (!calendar) return {};
    SettingsService *settings =
            locator().isRegistered<SettingsService>() ? locator().get<SettingsService>().get() : nullptr;
    // The page takes a share of the calendar, and the local one ends with this function. The page
    // is then what keeps the calendar alive, and destroying it starts the closing in
    // makeCalendarCubit()'s deleter.
    auto *page = new CalendarPage(calendar, settings, parent);
    return {page->sidebar(), page, page->header()};
}

} // namespace vel::calendar
