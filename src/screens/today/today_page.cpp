/*
 * Keeps one task list in step with a calendar selection that the page only borrows. A changed
 * selection comes in through showCalendarSelection, which turns it into a task argument and a
 * heading; a changed date comes in through checkDay, called by a one-second timer that renews
 * itself. The cached day _today links the two: headings are worded against it, so it must be
 * updated before a title is made. The calendar, clock and timer source are held by reference and
 * must outlive the page.
 */
#include "screens/today/today_page.h"

#include "core/utils/clock/clock.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vel {

QString todayTitle(const CalendarDates &dates, const QDate &today) {
    rows::TodaySelection selection;
    selection.selectedDate = dates.selectedDate().date();
    if (dates.selectedWeek) selection.selectedWeek = dates.selectedWeek;
    if (dates.selectedMonth) selection.selectedMonth = dates.selectedMonth->date();
    return rows::todayListTitle(selection, today);
}

TodayPage::TodayPage(TaskListHolder &holder, CalendarDates &dates, TaskListEnvironment env, SettingsService *settings,
                     Clock &clock, TimerSource &timers, QWidget *parent)
    : QWidget(parent), _dates(dates), _clock(clock), _timers(timers) {
    setObjectName(QStringLiteral("TodayPage"));
    _today = _clock.now().date();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The Today list puts a task made for its day in directly; the list pages read themselves again.
    env.rootList = true;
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
    // A card like the list's rows, lined up with them.
    _banner = new feedback::HelpUsBecomeBetterBanner(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()),
                                                     QMargins(8, 8, 8, 0), _list);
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

// An empty function counts as "not allowed" and is not called. The answer is taken once, here, so
// a later change of mind reaches the banner only through another call.
void TodayPage::setFeedbackAllowed(std::function<bool()> allowed) {
    _feedbackAllowed = std::move(allowed);
    _banner->setCanShowFeedback(_feedbackAllowed && _feedbackAllowed());
}

void TodayPage::setQuickAdd(quick_add::DesktopQuickAddTask *row) {
    _quickAdd = row;
    _list->setQuickAdd(row);
    refreshSelection();
}

// A missing list view counts as "not choosing", so view is used below only when it exists. The
// text is rewritten just while choosing; a hidden line may hold an old count, which the next
// showing replaces.
void TodayPage::refreshSelection() {
    DesktopTaskListView *view = _list->listView();
    const bool choosing = view && view->selecting();
    _selection->setVisible(choosing);
    if (choosing)
        _selection->setText(kit::loc(QStringLiteral("tl_selected_prefix")) +
                            QString::number(view->selectedTasks().size()) +
                            kit::loc(QStringLiteral("tl_selected_suffix")));
}

// The pending tick captures this, so it must not fire once the page is gone.
TodayPage::~TodayPage() {
    if (_tick) _tick->cancel();
}

// Each tick arms the next one after its check, so _tick holds the latest handle, the one the
// destructor has to cancel.
void TodayPage::scheduleTick() {
    _tick = _timers.singleShot(1000, [this] {
        checkDay();
        scheduleTick();
    });
}

void TodayPage::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The title and the selection line are written in the interface language.
    if (e->type() == QEvent::LanguageChange) {
        refreshTitle();
        refreshSelection();
    }
}

void TodayPage::refreshTitle() { _list->setTitle(todayTitle(_dates, _today)); }

// Reads the shared calendar afresh, so callers change the calendar first and call this afterwards.
void TodayPage::showCalendarSelection() {
    _list->setArgument(std::make_shared<const TaskArgument>(_dates.taskArgument()));
    refreshTitle();
    refreshSelection();
}

// Any difference counts, so a clock set back moves the page too. Example: _today is 5 March, 5
// March is chosen and the clock says 6 March: the chosen and focused days become 6 March at 00:00,
// and the list gets that day. Later ticks on 6 March return at the comparison.
void TodayPage::checkDay() {
    const QDate now = _clock.now().date();
    if (now == _today) return;
    _today = now;
    const QDateTime day(now, QTime(0, 0));
    // The list shows the new day, so a chosen day moves to it (the title and the strip say what
    // the list shows); a chosen week or month stays marked meanwhile.
    if (_dates.selectedDate().date() != now && !_dates.selectedWeek && !_dates.selectedMonth) {
        _dates.setSelectedDate(day);
        _dates.setFocusedDay(day);
    }
    // The list follows the new day; a typed quick-add draft goes with it.
    _list->setArgument(std::make_shared<const TaskArgument>(TaskType::date, day), true);
    _list->setTitle(todayTitle(_dates, _today));
}

} // namespace vel
