/*
 * Shows one month as a grid of six Monday-first weeks, with task bars stacked in lanes inside each
 * week. The layout functions at the top turn page numbers into months and tasks into bars. The
 * view holds the inputs and the page index, and the page widget caches the 42 days and the bars of
 * each row from them. Painting, mouse hits and the accessible nodes all read that cache and share
 * the same rectangles, so any change of inputs or page has to go through rebuild(). Taps, long
 * presses and node actions then go back out through the view or open a task's properties.
 */
#include "screens/calendar/calendar_month_view.h"

#include "core/async/async.h"
#include "core/extensions/date_extension.h"
#include "core/helpers/task_helper.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "domain/cubit/showcases/showcases_bloc.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/showcases/showcases_view.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>

namespace vel::calendar {

namespace month_layout {

namespace {
constexpr qint64 kDayMs = 86400000;
QDateTime minMonth() { return calendar_periods::startOfDay(CalendarConstants::epochDate()); }
// Monday is column 0 and Sunday column 6. An invalid date has dayOfWeek 0 and so gives -1, which
// placeOf turns into column 0.
int weekdayColumn(const QDateTime &d) { return d.date().dayOfWeek() - 1; }
// The division drops any part of a day. Monday 00:00 to Wednesday 23:59 gives 2, which is why
// callers that want the number of days covered add 1.
qint64 wholeDays(const QDateTime &from, const QDateTime &to) {
    return (calendar_periods::wallMs(to) - calendar_periods::wallMs(from)) / kDayMs;
}

// The lane is the highest count among the weekdays the task touches, so a bar keeps one height
// along its whole length. With counts of 2 on Monday and 0 on Tuesday, a task over both days goes
// to lane 2. Invalid dates and tasks of 401 days or more get lane 0 without a walk.
int laneOf(const QList<int> &counts, const QDateTime &b, const QDateTime &e) {
    if (counts.size() < 7 || !CalendarUtils::areDatesValid(b, e) || wholeDays(b, e) >= 401) return 0;
    if (b.date() == e.date()) return counts[weekdayColumn(b)];
    int best = 0;
    QDateTime d = b;
    for (int i = 0; i < 400 && d <= e; ++i, d = d.addDays(1)) best = std::max(best, counts[weekdayColumn(d)]);
    return best;
}

// Marks the lane as used in the task's columns, cut to this row. Every column of a longer bar is
// raised past its lane even where there was room below it: lane 1 over counts of 0 and 1 leaves 2
// and 2. Later tasks therefore stack under the bar and do not fill the gap above it.
void takeLane(QList<int> &counts, const QDateTime &b, const QDateTime &e, const QDateTime &rowStart,
              const QDateTime &rowEnd, int lane) {
    if (counts.size() < 7) return;
    if (b.date() == e.date()) {
        ++counts[weekdayColumn(b)];
        return;
    }
    const int c = b < rowStart ? 0 : weekdayColumn(b);
    const int d = e > rowEnd ? 6 : weekdayColumn(e);
    for (int col = c; col <= d; ++col) counts[col] = std::max(counts[col], lane) + 1;
}

// Returns the first column and the width in columns after cutting the task to the row. In a row
// from Monday 3 to Sunday 9, a task from Saturday 1 at 00:00 to Wednesday 5 at 23:59 starts at
// Monday and gives {0, 3}. Values out of range fall back to column 0 and width 1.
std::pair<int, int> placeOf(const QDateTime &b0, const QDateTime &e0, const QDateTime &rowStart,
                            const QDateTime &rowEnd) {
    if (b0.date() == e0.date()) {
        const int c = weekdayColumn(b0);
        return {c < 0 || c > 6 ? 0 : c, 1};
    }
    const QDateTime b = std::max(b0, rowStart), e = std::min(e0, rowEnd);
    qint64 left = wholeDays(rowStart, b);
    if (left < 0 || left > 42) left = 0;
    qint64 span = wholeDays(b, e) + 1;
    if (span < 1 || span > 42) span = 1;
    return {int(std::clamp<qint64>(left, 0, 41)), int(std::clamp<qint64>(span, 1, 42))};
}
} // namespace

int pageCount() { return calendar_dates::getMonthDifference(CalendarConstants::maxDate(), minMonth()); }

// Dates outside the calendar's limits land on the first or last page, so the result can be used as
// an index directly.
int pageOf(const QDate &date) {
    const QDateTime d(date, QTime(0, 0), Qt::UTC);
    if (d < minMonth()) return 0;
    if (d > CalendarConstants::maxDate()) return pageCount() - 1;
    return calendar_dates::getMonthDifference(minMonth(), d) - 1;
}

// Counts months from January of the first year, so that division gives the year and the remainder
// the month. If the first month were March, page 14 would give n = 16: one year on, month 5, which
// is May.
QDateTime monthOfPage(int page) {
    const int n = page + minMonth().date().month() - 1;
    return QDateTime(QDate(minMonth().date().year() + n / 12, n % 12 + 1, 1), QTime(0, 0), Qt::UTC);
}

int dayRange(const QDateTime &b, const QDateTime &e) {
    if (b.date() == e.date()) return 1;
    return int(wholeDays(b, e)) + 1;
}

// Builds the bars of one week row from the 42 days of the grid; fewer days or a row outside 0 to 5
// give no bars.
QList<MonthTask> rowBars(const QList<TaskElement> &tasks, const QList<QDateTime> &days, int row,
                         const std::optional<QString> &login) {
    if (days.size() < 42 || row < 0 || row > 5) return {};
    const QDateTime rowStart = days[7 * row];
    // The row ends at the last millisecond of its Sunday, so a task late on that day still falls
    // inside it.
    const QDateTime rowEnd = days[std::min(7 * row + 6, 41)].addMSecs(kDayMs - 1);
    struct Item {
        TaskElement task;
        QDateTime b, e;
        int range;
    };
    QList<Item> items;
    for (const TaskElement &t : tasks) {
        if (!CalendarUtils::getTaskForMonth(t, rowStart, rowEnd, login)) continue;
        const auto [b, e] = CalendarUtils::getTaskActualDate(t, login);
        items.push_back({t, b, e, dayRange(b, e)});
    }
    // Longer tasks are placed first and so take the upper lanes. The stable sort keeps tasks of
    // equal length in the order they were given, so bars do not swap places between rebuilds of
    // the same list.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.range > b.range; });
    // The first pass finds how many lanes each column needs; the second places at most four.
    QList<int> needed(7, 0);
    for (const Item &it : items) takeLane(needed, it.b, it.e, rowStart, rowEnd, laneOf(needed, it.b, it.e));
    QList<int> counts(7, 0);
    QList<MonthTask> out;
    for (const Item &it : items) {
        const int lane = laneOf(counts, it.b, it.e);
        const int need = laneOf(needed, it.b, it.e);
        if (lane > 3) continue;
        const auto [left, span] = placeOf(it.b, it.e, rowStart, rowEnd);
        // The bar in lane 3 stands for itself and for those that did not fit. Six one-day tasks on
        // a Tuesday need 6 lanes: the first three are plain bars, the fourth gets hiddenCount 6 -
        // 4 = 2 and is painted as "+3", and the last two are skipped above.
        out.push_back({it.task, left, span, lane, lane == 3 && need > 4 ? need - 4 : 0});
        takeLane(counts, it.b, it.e, rowStart, rowEnd, lane);
    }
    return out;
}

} // namespace month_layout

// ---- view ---------------------------------------------------------------------------------

MonthView::MonthView(QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("MonthView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _page = new MonthPageBuilder(this);
    setWidget(_page);
    viewport()->setAutoFillBackground(false);
}

MonthView::~MonthView() = default;

void MonthView::setInputs(MonthViewInputs in) {
    const QDateTime previous = _in.monthDate;
    const bool first = !_in.monthDate.isValid();
    _in = std::move(in);
    // A month date at 00:00:00 (as a page change reports it) moves nothing; another one jumps.
    const QTime t = _in.monthDate.time();
    if (_in.monthDate.isValid() && (first || (_in.monthDate != previous && !(t.hour() == 0 && t.second() == 0))))
        _index = month_layout::pageOf(_in.monthDate.date());
    // Rebuilds even when the page stays the same, because the tasks, the login, today or the hint
    // may have changed.
    _page->rebuild();
}

// A step past either end is ignored rather than shortened: the page stays and no month change is
// reported.
void MonthView::moveByMonths(int n) {
    const int target = _index + n;
    if (target >= 0 && target < month_layout::pageCount()) jumpToPage(target);
}

void MonthView::jumpToPage(int page) {
    if (page < 0 || page >= month_layout::pageCount()) return;
    // The index and the page are updated before the callback runs, so a callback that calls
    // setInputs finds the new month in place. If it throws a standard exception, that is logged
    // and the page stays changed.
    _index = page;
    _page->rebuild();
    try {
        if (_in.onMonthChanged) _in.onMonthChanged(currentMonth(), _index);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method _onPageChange [MonthView]"), QString::fromUtf8(e.what()));
    }
}

void MonthView::openDay(const QDateTime &day) {
    // 3660 seconds move the start of the day to 01:01:00. Should this value come back as the month
    // date, setInputs sees an hour other than 0 and treats it as a jump, not as the echo of a page
    // change.
    if (_in.onDayTap) _in.onDayTap(calendar_periods::startOfDay(day).addSecs(3660));
}

void MonthView::longPressDay(const QDateTime &day) {
    std::optional<MarkerElement> marker;
    if (_in.calendar && !_in.calendar->state().selectedMarkers.isEmpty()) {
        // This is a copy, so clearing its fields leaves the marker in the calendar's state as it
        // was.
        marker = _in.calendar->state().selectedMarkers.first();
        marker->favorite = false;
        marker->order = 0;
        marker->countElement = 0;
    }
    // 86399 seconds end the new task at 23:59:59 of the same day, not at the next midnight.
    const QDateTime begin = calendar_periods::startOfDay(day), end = begin.addSecs(86399);
    if (_in.addTask) _in.addTask(begin, end, marker);
    else async::detach(showAddTask(this, begin, end, marker), QStringLiteral("Calendar add task"));
}

// ---- page ---------------------------------------------------------------------------------

MonthPageBuilder::MonthPageBuilder(MonthView *view)
    : QWidget(view), _view(view), _longPress(new QTimer(this)), _hintTarget(new QWidget(this)) {
    setObjectName(QStringLiteral("CalendarMonthPage"));
    // The hint's target takes no input: presses reach the day cell under it.
    _hintTarget->setObjectName(QStringLiteral("CalendarMonthHintDay"));
    _hintTarget->setAttribute(Qt::WA_TransparentForMouseEvents);
    _hintTarget->setAttribute(Qt::WA_NoSystemBackground);
    _hintTarget->hide();
    setMinimumHeight(int(gridTop()) + 6 * MonthView::kRowHeight + 50);
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_press) return;
        const Hit h = hitAt(*_press);
        // Set before anything opens, so that the release that follows is not taken as a tap as
        // well.
        _longPressed = true;
        stopHint();
        // Holding a bar opens the first day it covers in this row, which need not be the day under
        // the pointer. Holding a free part of a cell starts a new task there.
        if (h.bar && h.row >= 0) _view->openDay(_days[7 * h.row + h.bar->left]);
        else if (h.day) _view->longPressDay(*h.day);
    });
    attachAccessibility(this);
}

double MonthPageBuilder::cellWidth() const { return (width() - 16) / 7.0; }

// The days come first because the bars and the hint's cell are computed from them, and the
// accessible nodes are announced last, once their keys match the new page. Pointers to bars from
// hitAt or barsOfDay point into _bars and must not be kept across this call.
void MonthPageBuilder::rebuild() {
    const MonthViewInputs &in = _view->inputs();
    _days = calendar_dates::datesOfMonths(_view->currentMonth());
    for (int r = 0; r < 6; ++r) _bars[r] = month_layout::rowBars(in.tasks, _days, r, in.login);
    placeHintTarget();
    update();
    nodesChanged();
}

void MonthPageBuilder::placeHintTarget() {
    const MonthViewInputs &in = _view->inputs();
    // Four days after the month's date, so the 5th when that date is the 1st. The cell is empty if
    // the day is not in the grid, and the target is then hidden.
    const QRectF cell = dayRect(_view->currentMonth().date().addDays(4));
    _hintTarget->setVisible(in.hintDue && !cell.isEmpty());
    if (!in.hintDue || cell.isEmpty()) return;
    _hintTarget->setGeometry(cell.toAlignedRect());
    kit::ShowcaseTargets::set(kit::ShowcaseStep::calendarDay, _hintTarget);
}

void MonthPageBuilder::stopHint() {
    if (ShowcasesBloc *tour = _view->inputs().showcases; tour && tour->isShowing()) tour->stop();
}

void MonthPageBuilder::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Cells are computed from the width whenever they are needed, but the hint's target is a real
    // widget whose geometry has to be moved by hand.
    placeHintTarget();
}

QRectF MonthPageBuilder::dayRect(const QDate &date) const {
    for (int i = 0; i < _days.size(); ++i)
        if (_days[i].date() == date)
            return QRectF(8 + (i % 7) * cellWidth(), gridTop() + (i / 7) * MonthView::kRowHeight, cellWidth(),
                          MonthView::kRowHeight);
    return {};
}

QRectF MonthPageBuilder::barRect(int row, const month_layout::MonthTask &bar) const {
    return QRectF(8 + bar.left * cellWidth() + 3, gridTop() + row * MonthView::kRowHeight + 28 + 20 * bar.lane,
                  bar.span * cellWidth() - 6, 16);
}

MonthPageBuilder::Hit MonthPageBuilder::hitAt(QPointF pos) const {
    Hit h;
    if (_days.size() < 42 || pos.x() < 8 || pos.y() < gridTop()) return h;
    const int row = int((pos.y() - gridTop()) / MonthView::kRowHeight);
    const int col = int((pos.x() - 8) / cellWidth());
    if (row < 0 || row > 5 || col < 0 || col > 6) return h;
    h.row = row;
    for (const month_layout::MonthTask &b : _bars[row])
        if (barRect(row, b).adjusted(-3, -2, 3, 2).contains(pos)) h.bar = &b;
    h.day = _days[7 * row + col];
    return h;
}

void MonthPageBuilder::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    _press = e->position();
    _longPressed = false;
    // Pressing the hint's day ends the hint at once.
    if (_hintTarget->isVisible() && _hintTarget->geometry().contains(e->position().toPoint())) stopHint();
    _longPress->start();
}

void MonthPageBuilder::mouseReleaseEvent(QMouseEvent *e) {
    _longPress->stop();
    const auto press = std::exchange(_press, std::nullopt);
    // A release more than 8 pixels away, across and down added together, counts as a drag and
    // opens nothing.
    if (!press || _longPressed || (e->position() - *press).manhattanLength() > 8) return;
    const Hit h = hitAt(e->position());
    if (h.bar) {
        if (h.bar->hiddenCount > 0) _view->openDay(_days[7 * h.row + h.bar->left]);
        else showTaskProperties(this, h.bar->task);
    } else if (h.day) {
        _view->openDay(*h.day);
    }
}

// ---- accessible nodes ---------------------------------------------------------------------

namespace {
// Keys form two levels: "D:" and an ISO date for a day, then a slash and "B:" with the uid, or
// "more", for a bar in it. They hold no index, so a key keeps its meaning when the tasks are
// reordered.
QString monthDayKey(const QDate &d) { return QStringLiteral("D:") + d.toString(Qt::ISODate); }
QString monthBarKey(const month_layout::MonthTask &b) {
    return b.hiddenCount > 0 ? QStringLiteral("more") : QStringLiteral("B:") + b.task.uid;
}
} // namespace

int MonthPageBuilder::dayOfNode(const QString &key) const {
    if (!key.startsWith(QLatin1String("D:"))) return -1;
    const QDate d = QDate::fromString(key.mid(2, 10), Qt::ISODate);
    for (int i = 0; i < _days.size(); ++i)
        if (_days[i].date() == d) return i;
    return -1;
}

// A bar belongs to the first day it covers in the row, so a task over several days is listed once
// per week and not under each day. The order is top to bottom by lane.
QList<const month_layout::MonthTask *> MonthPageBuilder::barsOfDay(int day) const {
    QList<const month_layout::MonthTask *> out;
    if (day < 0 || day >= 42) return out;
    for (const month_layout::MonthTask &b : _bars[day / 7])
        if (b.left == day % 7) out << &b;
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->lane < b->lane; });
    return out;
}

const month_layout::MonthTask *MonthPageBuilder::barOfNode(const QString &key, int *row) const {
    // The key is split at the first slash, so a uid that contains one is still compared whole.
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0) return nullptr;
    const int day = dayOfNode(key.left(slash));
    for (const month_layout::MonthTask *b : barsOfDay(day))
        if (monthBarKey(*b) == key.mid(slash + 1)) {
            if (row) *row = day / 7;
            return b;
        }
    return nullptr;
}

int MonthPageBuilder::nodeCount(const QString &parent) const {
    if (parent.isEmpty()) return _days.size() < 42 ? 0 : 42;
    return parent.contains(QLatin1Char('/')) ? 0 : int(barsOfDay(dayOfNode(parent)).size());
}

QString MonthPageBuilder::nodeKey(const QString &parent, int index) const {
    if (parent.isEmpty()) return index >= 0 && index < _days.size() ? monthDayKey(_days[index].date()) : QString();
    const auto bars = barsOfDay(dayOfNode(parent));
    return index >= 0 && index < bars.size() ? parent + QLatin1Char('/') + monthBarKey(*bars[index]) : QString();
}

QString MonthPageBuilder::nodeParent(const QString &key) const {
    const int slash = key.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : key.left(slash);
}

QString MonthPageBuilder::widgetName() const {
    return QLocale(kit::language()).standaloneMonthName(_view->currentMonth().date().month()) + QLatin1Char(' ') +
            QString::number(_view->currentMonth().date().year());
}

std::optional<a11y::PaintedNode> MonthPageBuilder::node(const QString &key) const {
    a11y::PaintedNode n;
    if (key.contains(QLatin1Char('/'))) {
        int row = -1;
        const month_layout::MonthTask *b = barOfNode(key, &row);
        // A key can outlive its bar, for example after a month change; it then has no node, and
        // nodeAction ignores it in the same way.
        if (!b) return std::nullopt;
        n.role = QAccessible::Button;
        n.rect = barRect(row, *b).toAlignedRect();
        n.actions = {QAccessibleActionInterface::pressAction()};
        if (b->hiddenCount > 0) {
            n.name = QStringLiteral("+%1 %2").arg(b->hiddenCount + 1).arg(kit::loc(QStringLiteral("cal_more")));
        } else {
            n.name = barTitle(b->task);
            n.description = TaskHelper::statusTitle(b->task.status);
        }
        return n;
    }
    const int day = dayOfNode(key);
    if (day < 0) return std::nullopt;
    const QDate date = _days[day].date();
    n.name = a11y::spokenDate(date);
    if (date == _view->inputs().today) n.description = kit::loc(QStringLiteral("today"));
    n.role = QAccessible::Cell;
    n.state.focusable = true;
    n.rect = dayRect(date).toAlignedRect();
    n.actions = {QAccessibleActionInterface::pressAction()};
    return n;
}

void MonthPageBuilder::nodeAction(const QString &key, const QString &) {
    if (key.contains(QLatin1Char('/'))) {
        int row = -1;
        const month_layout::MonthTask *b = barOfNode(key, &row);
        if (!b) return;
        if (b->hiddenCount > 0) _view->openDay(_days[7 * row + b->left]);
        else showTaskProperties(this, b->task);
        return;
    }
    const int day = dayOfNode(key);
    if (day < 0) return;
    _view->openDay(_days[day]);
}

void MonthPageBuilder::paintEvent(QPaintEvent *) {
    if (_days.size() < 42) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cw = cellWidth();
    const MonthViewInputs &in = _view->inputs();
    const QDateTime month = _view->currentMonth();
    p.setFont(kit::kitFont(10 * 4 / 3.0, 500));
    for (int c = 0; c < 7; ++c) {
        p.setPen(kit::role(c >= 5 ? AppColorRole::textPrimaryOrange500 : AppColorRole::textGrey500, kit::hintColor()));
        p.drawText(QRectF(8 + c * cw, 16, cw, 30), Qt::AlignCenter,
                   DateTimeUtils::formattedDate(_days[c], QStringLiteral("ddd")));
    }
    const QColor border = kit::role(AppColorRole::calendarGridBorder, kit::withOpacity(kit::textColor(), 0.12));
    const QColor surface = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
    const QRectF grid(8, gridTop(), 7 * cw, 6 * MonthView::kRowHeight);
    // The clip keeps the cells and bars inside the rounded corners. The outer border is drawn
    // after the restore, since the clip would cut off the outer half of its line.
    QPainterPath clip;
    clip.addRoundedRect(grid, 6, 6);
    p.save();
    p.setClipPath(clip);
    p.fillRect(grid, surface);
    for (int i = 0; i < 42; ++i) {
        const QRectF cell = dayRect(_days[i].date());
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
        const bool today = _days[i].date() == in.today;
        const QRectF circle(cell.center().x() - 11, cell.top() + 3, 22, 22);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500, QColor(0xFF, 0x8A, 0x00)));
            p.drawEllipse(circle);
        }
        p.setPen(today ? kit::role(AppColorRole::onAccent, Qt::white)
                       : kit::role(_days[i].date().month() == month.date().month() ? AppColorRole::highContrastText
                                                                                   : AppColorRole::textGrey500,
                                   kit::textColor()));
        p.setFont(kit::kitFont(13, today ? 600 : 500));
        p.drawText(circle, Qt::AlignCenter, QString::number(_days[i].date().day()));
    }
    // Bars are painted after all the cells, so that grid lines of later cells do not cross a bar
    // that spans several days.
    for (int r = 0; r < 6; ++r)
        for (const month_layout::MonthTask &b : _bars[r]) {
            const QRectF rect = barRect(r, b);
            if (b.hiddenCount > 0) {
                p.setPen(kit::role(AppColorRole::calendarMoreText, kit::hintColor()));
                p.setFont(kit::kitFont(10 * 4 / 3.0, 600));
                p.drawText(rect.adjusted(7, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("+%1").arg(b.hiddenCount + 1));
            } else {
                paintTaskBar(p, rect, b.task, 10 * 4 / 3.0, true);
            }
        }
    p.restore();
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(grid, 6, 6);
}

} // namespace vel::calendar
