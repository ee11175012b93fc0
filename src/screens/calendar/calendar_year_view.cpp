/*
 * Draws a year as twelve month rows with the days in weekday columns, and lays task bars over the
 * days on stacked levels. New inputs go from setInputs to scheduleUpdate, which refreshes the
 * YearSource on the next turn of the event loop; relayout then sizes the grid from its levels, and
 * paintCell and barAt read its rows. While _building is set the grid is hidden and a placeholder
 * is painted instead. _generation drops outdated updates, and _labels keeps laid-out bar texts
 * until the next relayout. The bar positions are worked out in both paintCell and barAt and must
 * stay equal, or taps miss the bars.
 */
#include "screens/calendar/calendar_year_view.h"

#include "core/async/async.h"
#include "core/extensions/date_extension.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/calendar/data_grid.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QSet>
#include <QWheelEvent>
#include <cmath>

namespace vel::calendar {

namespace year_layout {

namespace {
QDate dateOf(const QDateTime &d) { return d.date(); }
} // namespace

int daysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }
// The number of empty slots before the 1st. Qt counts Monday as 1, so a month starting on a
// Wednesday gives 2. The most is 6, and with 31 days a month then needs 37 slots.
int monthOffset(int year, int month) { return QDate(year, month, 1).dayOfWeek() - 1; }

int YearMonthTaskLayout::requiredLevels() const {
    // Starting at -1 makes a month without tasks need 0 levels.
    int top = -1;
    for (int l : levelByTask) top = std::max(top, l);
    return top + 1;
}

// Gives each task of the month the lowest level that is free on all its days, longest task first.
// With A on days 1 to 10, C on 7 to 12 and B on 5 to 6, A takes level 0, C meets A and takes level
// 1, and B fits on level 1 as well, since C starts later. Tasks are named by their index, which
// must be the same in ranges and tasks.
YearMonthTaskLayout buildYearMonthTaskLayout(int days, int offset, int month, int year, const QList<Range> &ranges,
                                             const QList<int> &monthTasks, const QList<TaskElement> &tasks) {
    YearMonthTaskLayout out;
    out.bySlot.resize(kDayColumns);
    QList<QList<bool>> taken(kDayColumns);
    QList<int> order = monthTasks;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Range &ra = ranges[a], &rb = ranges[b];
        // The whole length counts, including the part outside this month. The ties after it make
        // the order, and so the levels, independent of the order in which the tasks came.
        const qint64 sa = ra.first.msecsTo(ra.second), sb = rb.first.msecsTo(rb.second);
        if (sa != sb) return sa > sb;
        if (ra.first != rb.first) return ra.first < rb.first;
        if (ra.second != rb.second) return ra.second < rb.second;
        if (tasks[a].orderNew != tasks[b].orderNew) return tasks[a].orderNew < tasks[b].orderNew;
        return tasks[a].uid < tasks[b].uid;
    });
    const QDate monthStart(year, month, 1), monthEnd(year, month, days);
    for (int t : order) {
        const QDate first = dateOf(ranges[t].first), last = dateOf(ranges[t].second);
        if (first > monthEnd || last < monthStart) continue;
        // Days outside the month are cut off: a task from 28 April to 3 May takes days 1 to 3 in
        // May's row.
        const int from = first < monthStart ? 1 : first.day();
        const int to = last > monthEnd ? days : last.day();
        if (to < from) continue;
        int level = 0;
        // The loop ends at the latest one level above the fullest slot, because a slot shorter
        // than the level counts as free. The break skips the increment, so level keeps the free
        // value.
        for (bool clash = true; clash; ++level) {
            clash = false;
            for (int c = offset + from - 1; c <= offset + to - 1 && !clash; ++c)
                clash = level < taken[c].size() && taken[c][level];
            if (!clash) break;
        }
        out.levelByTask.insert(t, level);
        for (int c = offset + from - 1; c <= offset + to - 1; ++c) {
            if (taken[c].size() <= level) taken[c].resize(level + 1, false);
            taken[c][level] = true;
            // Each slot lists its tasks in the order they were placed; rebuild relies on this when
            // it keeps the first ones of a crowded day.
            out.bySlot[c].push_back({t, level});
        }
    }
    return out;
}

YearSource::YearSource(int year, int startMonth, const QDate &today, std::optional<QString> login)
    : _year(year), _startMonth(std::clamp(startMonth, 1, 12)), _today(today), _login(std::move(login)) {}

// Takes over the year and the tasks but leaves the ranges and rows alone. rebuild has to follow
// before the rows are read, since their entries are indexes into the task list.
void YearSource::yearChanged(int year, QList<TaskElement> tasks) {
    _year = year;
    // Equal copies of one task count as one. Copies share their uid, so only tasks of one uid are
    // compared whole; a list without copies is kept as it came, unshared and uncopied.
    QHash<QString, QList<qsizetype>> byUid;
    byUid.reserve(tasks.size());
    QList<bool> dropped;
    const QList<TaskElement> &in = tasks;
    for (qsizetype i = 0; i < in.size(); ++i) {
        QList<qsizetype> &same = byUid[in[i].uid];
        // Tasks that share a uid but differ in another field all stay.
        const bool copy = std::any_of(same.cbegin(), same.cend(), [&](qsizetype k) { return in[k] == in[i]; });
        if (copy) {
            // The list of flags is made at the first copy found, so an empty one means that
            // nothing has to be dropped.
            if (dropped.isEmpty()) dropped = QList<bool>(in.size(), false);
            dropped[i] = true;
        } else {
            same.push_back(i);
        }
    }
    if (dropped.isEmpty()) {
        _tasks = std::move(tasks);
        return;
    }
    _tasks.clear();
    _tasks.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i)
        if (!dropped[i]) _tasks.push_back(in[i]);
}

// Computes the ranges, the tasks of each day and the twelve rows anew. The window is twelve months
// from the first month: year 2024 with start month 4 runs from 1 April 2024 to 31 March 2025,
// which is 365 days.
void YearSource::rebuild() {
    const QDate windowFirst(_year, _startMonth, 1);
    const QDate windowLast = windowFirst.addYears(1).addDays(-1);
    const int windowDays = int(windowFirst.daysTo(windowLast)) + 1;
    _ranges.clear();
    _ranges.reserve(_tasks.size());
    _dayTasks = QList<QList<int>>(windowDays);
    for (int i = 0; i < _tasks.size(); ++i) {
        // One range is added per task, so the same index serves _tasks, _ranges and the entries of
        // the rows.
        _ranges.push_back(CalendarUtils::getTaskActualDate(_tasks[i], _login));
        QDate first = _ranges[i].first.date(), last = _ranges[i].second.date();
        if (first.year() < 1970) first = QDate(1970, 1, 1);
        if (last.year() > 2100) last = QDate(2100, 12, 31);
        // Clipping to the window bounds the loop for tasks with far-off dates. A task wholly
        // outside gets from greater than to and lands on no day.
        const qint64 from = std::max<qint64>(0, windowFirst.daysTo(first));
        const qint64 to = std::min<qint64>(windowDays - 1, windowFirst.daysTo(last));
        for (qint64 d = from; d <= to; ++d) _dayTasks[int(d)].push_back(i);
    }
    _rows.clear();
    _levels.clear();
    // Shared by all months to save a new list for each. The flags set while a month is collected
    // must be cleared again, or the task would be missing from the next month.
    QList<bool> inMonth(_tasks.size(), false);
    for (int i = 0; i < 12; ++i) {
        const int month = (_startMonth - 1 + i) % 12 + 1;
        // With start month 4, i = 8 gives December of _year and i = 9 gives January of the year
        // after.
        const int year = _startMonth + i <= 12 ? _year : _year + 1;
        const int days = daysInMonth(year, month), offset = monthOffset(year, month);
        const int firstIndex = int(windowFirst.daysTo(QDate(year, month, 1)));
        QList<int> monthTasks;
        // A task over several days turns up under each of them but is collected once per month.
        for (int d = 0; d < days; ++d)
            for (int t : _dayTasks[firstIndex + d])
                if (!inMonth[t]) {
                    inMonth[t] = true;
                    monthTasks.push_back(t);
                }
        for (int t : monthTasks) inMonth[t] = false;
        const YearMonthTaskLayout layout =
                buildYearMonthTaskLayout(days, offset, month, year, _ranges, monthTasks, _tasks);
        // Three levels of bars and one line for the "+N" text are the most a row makes room for.
        _levels.push_back(std::min(layout.requiredLevels(), 4));
        MonthRow row{year, month, QList<DayCell>(kDayColumns)};
        for (int c = 0; c < kDayColumns; ++c) {
            const int day = c - offset + 1;
            if (day >= 1 && day <= days) row.cells[c].day = day;
            const QList<YearTaskPlacement> &placed = layout.bySlot[c];
            // Up to four entries are kept as they are. With six, the first three stay and a last
            // entry with task -1 carries the other three as its hidden count.
            const int keep = placed.size() <= 4 ? int(placed.size()) : 3;
            for (int k = 0; k < keep; ++k) row.cells[c].entries.push_back({placed[k].task, placed[k].level, 0});
            if (placed.size() > 4) row.cells[c].entries.push_back({-1, 3, int(placed.size()) - 3});
        }
        _rows.push_back(std::move(row));
    }
}

// The days share the width left beside the month names but don't shrink below 28 at full zoom. A
// width of 1200 gives (1200 - 40) / 38, about 30.5; at 1000 the share would be 25.3, so 28 holds
// and the columns outgrow the view.
double dayWidth(double w, double zoom) { return std::max(28 * zoom, (w - 40 * zoom) / 38); }
// Twelve rows share the height under the header: 700 at full zoom gives 56 each, and 48 is the
// least.
double baseRowHeight(double h, double zoom) { return std::max((h - 28 * zoom) / 12, 48 * zoom); }
double monthRowHeight(double base, int levels, double zoom) {
    const double b = std::max(base, 24.0);
    // Room for the day number and the levels: three levels at full zoom need 16 + 72 + 8 = 96,
    // four need 120, which holds the "+N" line that paintCell draws from 96 to 116.
    return levels == 0 ? b : std::max(b, 16 * zoom + 24 * zoom * levels + 8);
}

} // namespace year_layout

void paintYearShimmer(QPainter &p, const QRectF &area) {
    // The strip left free at the bottom matches the one relayout leaves under the grid at full
    // zoom.
    const QRectF box = area.adjusted(0, 0, 0, -16);
    p.fillRect(box, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    const QColor head = kit::role(AppColorRole::calendarYearShimmerHeader, kit::withOpacity(kit::textColor(), 0.04));
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 28), head);
    const QColor bone = kit::withOpacity(kit::textColor(), 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(bone);
    for (int i = 0; i < 7; ++i) p.drawRoundedRect(QRectF(box.left() + 48 + i * 28, box.top() + 9, 24, 10), 3, 3);
    const double rowH = (box.height() - 28) / 12;
    for (int r = 0; r < 12; ++r) {
        const double y = box.top() + 28 + r * rowH + 8;
        p.drawRoundedRect(QRectF(box.left() + 8, y, 24, 10), 3, 3);
        for (int c = 0; c < 38; ++c) {
            const double x = box.left() + 48 + c * 28;
            // Stops before a piece that would cross the right edge, so a narrow view shows fewer
            // days instead of cut ones.
            if (x + 26 > box.right() - 8) break;
            p.drawRoundedRect(QRectF(x, y, 26, 20), 4, 4);
        }
    }
}

CalendarYearView::CalendarYearView(CalendarYearCubit *zoom, QWidget *parent)
    : QWidget(parent), _zoomHolder(zoom), _grid(new DataGrid(this)), _zoomAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("CalendarYearView"));
    _zoom = _zoomHolder ? _zoomHolder->state().zoomLevel : 1.0;
    // An empty source keeps _source valid for painting and layout until the first inputs arrive.
    _source = std::make_unique<year_layout::YearSource>(QDate::currentDate().year(), 1, QDate::currentDate(),
                                                        std::nullopt);
    _grid->setCellPainter([this](QPainter &p, const QRectF &r, int row, int col) { paintCell(p, r, row, col); });
    _grid->setBarAt([this](int row, int col, QPointF at, QSizeF size) { return barAt(row, col, at, size); });
    // The grid's colours come from the look in force: a theme or text size change lays it out again.
    kit::onLookChange(this, [this] {
        relayout();
        _grid->viewport()->update();
    });
    // The rows share the viewport's height, which also changes when the scroll bars take another
    // thickness (a new look's style) after the grid was laid out.
    _grid->viewport()->installEventFilter(this);
    _grid->setAccessibleName(kit::loc(QStringLiteral("cal_year")));
    connect(_grid, &DataGrid::cellTapped, this, &CalendarYearView::onCellTap);
    connect(_grid, &DataGrid::cellLongPressed, this, &CalendarYearView::onLongPress);
    connect(_grid, &DataGrid::barTapped, this, [this](int, int, const QString &id) {
        // The id is the task's index as text, as barAt makes it. The check covers an index beyond
        // the present list.
        const int t = id.toInt();
        if (t >= 0 && t < _source->tasks().size()) showTaskProperties(this, _source->tasks()[t]);
    });
    // A drag on a scroll bar during a zoom wins over restoring the saved place.
    for (QScrollBar *bar : {_grid->verticalScrollBar(), _grid->horizontalScrollBar()})
        connect(bar, &QScrollBar::sliderPressed, this, [this] {
            _restoreAfterZoom = false;
            ++_zoomToken;
        });
    _zoomAnimation->setDuration(300);
    _zoomAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _zoom = v.toDouble();
        relayout();
        // Each step of the zoom changes the scroll ranges, so the place is set again from its
        // saved share: 0.5 of a range from 0 to 400 is 200.
        if (_restoreAfterZoom && !_building && _in.tasksQueryIndex == 3) {
            for (auto [bar, f] :
                 {std::pair(_grid->verticalScrollBar(), _savedV), std::pair(_grid->horizontalScrollBar(), _savedH)}) {
                const int target = bar->minimum() + int(std::lround((bar->maximum() - bar->minimum()) * f));
                if (std::abs(bar->value() - target) > 0) bar->setValue(target);
            }
        }
    });
    if (_zoomHolder)
        _zoomSub = _zoomHolder->listen([this, last = _zoom](const CalendarYearState &s) mutable {
            // The listener remembers the last level, so changes of other parts of the state don't
            // start an animation.
            if (s.zoomLevel == last) return;
            last = s.zoomLevel;
            animateZoom(s.zoomLevel);
        });
    // Stays hidden until the first build is done and setBuilding(false) shows it.
    _grid->setVisible(false);
}

CalendarYearView::~CalendarYearView() { *_alive = false; }

void CalendarYearView::setInputs(YearViewInputs in) {
    // The old inputs are kept for the comparisons below, which decide between a plain repaint, an
    // update behind the visible grid and a full rebuild behind the placeholder.
    const YearViewInputs old = std::exchange(_in, std::move(in));
    if (old.today != _in.today) _source->updateToday(_in.today);
    // A change of the query index jumps to the stored zoom level instead of animating to it.
    if (old.tasksQueryIndex != _in.tasksQueryIndex)
        setZoomImmediately(_zoomHolder ? _zoomHolder->state().zoomLevel : _zoom);
    // The source is refreshed for index 3 alone. The inputs are stored in any case, and on return
    // to 3 the old index differs, so the tasks are taken in even if the list is equal.
    if (_in.tasksQueryIndex != 3) {
        _grid->viewport()->update();
        return;
    }
    const bool first = !_hasInputs;
    _hasInputs = true;
    const bool periodChanged = first || old.year != _in.year || old.startMonth != _in.startMonth;
    if (periodChanged) {
        // A new year (or first month) rebuilds on the next turn even when its list equals the last one.
        if (first || old.startMonth != _in.startMonth || old.login != _in.login)
            _source = std::make_unique<year_layout::YearSource>(_in.year, _in.startMonth, _in.today, _in.login);
        // Hides the grid at once, so the old year's rows aren't seen or tapped while the new ones
        // are due.
        setBuilding(true);
        scheduleUpdate(true);
        return;
    }
    if (old.tasksQueryIndex == 3 && old.tasks == _in.tasks) {
        _grid->viewport()->update();
        return;
    }
    // When just the tasks changed, the present grid stays visible until the new rows are ready; a
    // placeholder that is already up stays up.
    scheduleUpdate(_building);
}

// Puts the work off to the next turn of the event loop. Several calls within one turn each queue a
// timer, but the generation check lets the last one alone do the rebuild.
void CalendarYearView::scheduleUpdate(bool placeholder) {
    const int generation = ++_generation;
    if (placeholder) setBuilding(true);
    // The year and the tasks are captured by value. With this as the timer's context, Qt drops the
    // call if the view is destroyed first.
    QTimer::singleShot(0, this, [this, generation, year = _in.year, tasks = _in.tasks] {
        if (generation != _generation) return;
        // The order is fixed: rebuild works on the year and tasks stored by yearChanged, and
        // relayout needs the levels that rebuild finds.
        _source->yearChanged(year, tasks);
        _source->rebuild();
        setBuilding(false);
        relayout();
    });
}

void CalendarYearView::setBuilding(bool building) {
    if (building) {
        ++_zoomToken;
        _restoreAfterZoom = false;
        // A zoom under way is cut short at its target level, so it doesn't go on laying out a
        // hidden grid.
        if (_zoomAnimation->state() == QAbstractAnimation::Running)
            setZoomImmediately(_zoomHolder ? _zoomHolder->state().zoomLevel : _zoom);
    }
    _building = building;
    _grid->setVisible(!building);
    update();
}

void CalendarYearView::setZoomImmediately(double factor) {
    ++_zoomToken;
    _restoreAfterZoom = false;
    _zoomAnimation->stop();
    // The same limits as in animateZoom, so both ways end at the same level for the same request.
    _zoom = std::clamp(factor, 0.5, 1.0);
    relayout();
}

void CalendarYearView::animateZoom(double factor) {
    // With the grid hidden or another query index there is no scroll place worth keeping, so the
    // level is set without animation.
    if (_in.tasksQueryIndex != 3 || _building) return setZoomImmediately(factor);
    auto fraction = [](QScrollBar *b) {
        const int range = b->maximum() - b->minimum();
        // A bar without a range has nothing to divide by and counts as standing at its start.
        return range <= 0 ? 0.0 : std::clamp(double(b->value() - b->minimum()) / range, 0.0, 1.0);
    };
    _savedV = fraction(_grid->verticalScrollBar());
    _savedH = fraction(_grid->horizontalScrollBar());
    ++_zoomToken;
    _restoreAfterZoom = true;
    _zoomAnimation->stop();
    // Starts from the zoom on screen, so a further step during a running animation goes on from
    // there without a jump.
    _zoomAnimation->setStartValue(_zoom);
    _zoomAnimation->setEndValue(std::clamp(factor, 0.5, 1.0));
    _zoomAnimation->start();
}

void CalendarYearView::wheelEvent(QWheelEvent *e) {
    // Ctrl with the wheel zooms the grid; the state holder keeps the level for both grids.
    if (!(e->modifiers() & Qt::ControlModifier) || !_zoomHolder) return QWidget::wheelEvent(e);
    const double step = e->angleDelta().y() > 0 ? 0.1 : -0.1;
    // _zoom isn't touched here: the holder reports the new level and the listener set up in the
    // constructor animates to it.
    _zoomHolder->setZoomLevel(_zoomHolder->state().zoomLevel + step);
    e->accept();
}

void CalendarYearView::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // Fonts, the theme and the language change the labels' text or metrics.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange || e->type() == QEvent::LanguageChange ||
        e->type() == QEvent::PaletteChange)
        _labels.clear();
    // Fonts and language also change the month column's width and the header, so dropping the
    // cached labels isn't enough.
    if (_grid && (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange)) relayout();
}

bool CalendarYearView::eventFilter(QObject *watched, QEvent *e) {
    // The resize that relayout causes itself is skipped through _relayingOut, otherwise the two
    // would call each other. A size already laid out for needs no work either.
    if (watched == _grid->viewport() && e->type() == QEvent::Resize && !_relayingOut &&
        _grid->viewport()->size() != _laidOutFor)
        relayout();
    return QWidget::eventFilter(watched, e);
}

void CalendarYearView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

void CalendarYearView::relayout() {
    // Restores the earlier value on leaving, so the flag stays set for an outer call when calls
    // are nested.
    const QScopedValueRollback busy(_relayingOut, true);
    // The cached texts were shortened for the old widths and zoom. Updates also end in relayout,
    // so a label can't outlive the task list its key points into.
    _labels.clear();
    const double z = _zoom;
    // The geometry comes first because the column and row sizes below are taken from the resulting
    // viewport.
    _grid->setGeometry(0, 0, width(), std::max(0, int(height() - 16 * z)));
    const double w = _grid->viewport()->width(), h = _grid->viewport()->height();
    const double dw = year_layout::dayWidth(w, z);
    // The month names' column: wide enough for the longest name at the text size in force.
    double monthColumn = 40 * z;
    const QFontMetricsF names(kit::kitFont(12 * z));
    for (int m = 1; m <= 12; ++m)
        monthColumn = std::max(monthColumn, names.horizontalAdvance(DateTimeUtils::monthHeading(m)) + 12 * z);
    // Three columns of no width come first, so the month names are column 3 and the days follow
    // from 4. paintCell and barAt count on these positions.
    QList<DataGrid::Column> cols{{QStringLiteral("_monthIdx"), 0},
                                 {QStringLiteral("_month"), 0},
                                 {QStringLiteral("_year"), 0},
                                 {QStringLiteral("month"), monthColumn}};
    QList<DataGrid::HeaderCell> header;
    for (int c = 0; c < year_layout::kDayColumns; ++c) {
        cols.push_back({QStringLiteral("c%1").arg(c), dw});
        // Any week starting on a Monday would do, as just the weekday name is used: column 9 gives
        // 9 % 7 = 2, so 3 January, a Wednesday.
        const QDateTime monday(QDate(2024, 1, 1 + c % 7), QTime(0, 0), Qt::UTC); // 1 January 2024 is a Monday
        header.push_back({kFirstDayColumn + c, 1, DateTimeUtils::formattedDate(monday, QStringLiteral("ddd")),
                          kit::role(c % 7 >= 5 ? AppColorRole::textOrange500 : AppColorRole::sectionLabelText,
                                    kit::hintColor())});
    }
    _grid->setColumns(cols, 4);
    // The weekday names at their size, made smaller where the widest would touch its neighbours
    // (the desktop's fonts run wider than the names were measured in).
    QFont names600 = kit::kitFont(12 * z, 600);
    double widest = 0;
    for (const auto &cell : header) widest = std::max(widest, QFontMetricsF(names600).horizontalAdvance(cell.text));
    // Scales the font by the room there is: names 30 wide in a room of 24 turn 12 pixels into 9.
    // The lower bound of 1 keeps the size valid for QFont, which doesn't take 0.
    if (widest > dw - 4 * z && widest > 0)
        names600.setPixelSize(std::max(1, int(names600.pixelSize() * (dw - 4 * z) / widest)));
    _grid->setHeader(28 * z, header, names600,
                     kit::role(AppColorRole::calendarGridHeaderBackground, kit::pageColor()));
    _grid->setFrozenLook(kit::role(AppColorRole::calendarGridHeaderBackground, kit::pageColor()), 2);
    const double base = year_layout::baseRowHeight(h, z);
    QList<double> rows;
    for (int r = 0; r < 12; ++r)
        rows.push_back(year_layout::monthRowHeight(
                base, r < _source->monthLevels().size() ? _source->monthLevels()[r] : 0, z));
    _grid->setRowHeights(rows);
    // Noted after columns and rows are set, for eventFilter to compare with.
    _laidOutFor = _grid->viewport()->size();
}

void CalendarYearView::paintEvent(QPaintEvent *) {
    if (!_building) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintYearShimmer(p, rect());
}

namespace {
// A day's piece of a task bar: rounded where the task starts or ends in this month, square where it
// runs on into the next cell, and pointed where it runs on past the month.
QPainterPath yearBarShape(const QRectF &bar, double r, double tip, bool before, bool after, bool firstDay,
                          bool lastDay) {
    QPainterPath path;
    // The pointed form comes first and leaves out rounding: a bar that goes on past the month at
    // one end is square at its other end.
    if (before || after) {
        // The tips lie within the bar's rectangle, so a pointed bar is no wider than a plain one.
        const double l = before ? bar.left() + tip : bar.left(), rr = after ? bar.right() - tip : bar.right();
        path.moveTo(l, bar.top());
        path.lineTo(rr, bar.top());
        if (after) path.lineTo(bar.right(), bar.center().y());
        path.lineTo(rr, bar.bottom());
        path.lineTo(l, bar.bottom());
        if (before) path.lineTo(bar.left(), bar.center().y());
        path.closeSubpath();
        return path;
    }
    const double left = firstDay ? r : 0, right = lastDay ? r : 0;
    path.moveTo(bar.left() + left, bar.top());
    path.lineTo(bar.right() - right, bar.top());
    // The outline runs clockwise from the top left. Qt measures angles counterclockwise, hence the
    // sweeps of -90; a square corner skips its arc and the lines meet in the corner.
    if (right > 0) path.arcTo(QRectF(bar.right() - 2 * r, bar.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(bar.right(), bar.bottom() - right);
    if (right > 0) path.arcTo(QRectF(bar.right() - 2 * r, bar.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(bar.left() + left, bar.bottom());
    if (left > 0) path.arcTo(QRectF(bar.left(), bar.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(bar.left(), bar.top() + left);
    if (left > 0) path.arcTo(QRectF(bar.left(), bar.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}
} // namespace

void CalendarYearView::paintCell(QPainter &p, const QRectF &cell, int row, int column) const {
    // The grid may ask for a row before the source has any.
    if (row >= _source->rows().size()) return;
    const year_layout::MonthRow &m = _source->rows()[row];
    const double z = _zoom;
    if (column == 3) {
        p.fillRect(cell, kit::role(AppColorRole::yearCalendarSourceForeground, kit::surfaceColor()));
        p.setPen(kit::role(AppColorRole::sectionLabelText, kit::hintColor()));
        p.setFont(kit::kitFont(12 * z));
        const QString name = DateTimeUtils::monthHeading(m.month);
        p.drawText(cell.adjusted(0, 8 * z, -8 * z, 0), Qt::AlignTop | Qt::AlignRight, name);
        return;
    }
    if (column < kFirstDayColumn) return;
    const int c = column - kFirstDayColumn;
    const year_layout::DayCell &d = m.cells[c];
    p.fillRect(cell, kit::role(AppColorRole::calendarGridCellBackground, kit::surfaceColor()));
    p.setPen(QPen(kit::role(AppColorRole::calendarGridBorder, kit::withOpacity(kit::textColor(), 0.1)), 0.5));
    p.setBrush(Qt::NoBrush);
    // Moved inwards by half the pen's width, so the line stays inside its own cell.
    p.drawRect(cell.adjusted(0.25, 0.25, -0.25, -0.25));
    // Slots before the 1st and after the last day show the empty cell and nothing else.
    if (d.day == 0) return;
    const QDate date(m.year, m.month, d.day);
    const QDate monthStart(m.year, m.month, 1), monthEnd(m.year, m.month, year_layout::daysInMonth(m.year, m.month));
    int more = 0;
    for (const year_layout::Entry &e : d.entries) {
        if (e.task < 0) {
            more += e.hiddenCount;
            continue;
        }
        // A task can sit on a level for which no bar is drawn even on a day with few tasks, so it
        // joins the "+N" count. Four tasks on levels 0 to 3 give three bars and "+1".
        if (e.level >= 3) {
            ++more;
            continue;
        }
        const TaskElement &t = _source->tasks()[e.task];
        const auto &[begin, end] = _source->range(e.task);
        // The begin's date counts whole, so a task starting at a time of day draws on its first day.
        if (date < begin.date() || date > end.date()) continue;
        // The part of the task inside this month decides where the bar starts and how far its name
        // may run; begin and end themselves decide whether it gets a tip.
        const QDate visibleStart = begin.date() < monthStart ? monthStart : begin.date();
        const QDate visibleEnd = end.date() > monthEnd ? monthEnd : end.date();
        const bool lastDay = date == visibleEnd;
        const bool firstDay = date == visibleStart;
        const bool before = begin.date() < monthStart && firstDay;
        const bool after = end.date() > monthEnd && lastDay;
        const qint64 offset = visibleStart.daysTo(date);
        // At full zoom the levels start at 24, 48 and 72, below the day number, each 20 high with
        // a gap of 4.
        const double top = cell.top() + (24 * e.level + 24) * z;
        // The bar is placed from the task's first visible day, not from this cell: on the third
        // day, with cells 30 wide, it starts 60 to the left. The label uses the same origin, so
        // its text lines up from one cell to the next.
        const double left = cell.left() - offset * cell.width();
        const QRectF bar(left, top, cell.right() - (lastDay ? 2 * z : 0) - left, 20 * z);
        // The radius is at most half the width, so the corners of a very narrow bar don't overlap.
        const double r = std::min(4 * z, bar.width() / 2), tip = 6 * z;
        p.setPen(Qt::NoPen);
        p.setBrush(taskFill(t, AppColorRole::recessedBackground));
        p.drawPath(yearBarShape(bar, r, tip, before, after, firstDay, lastDay));
        const qint64 span = visibleStart.daysTo(visibleEnd);
        const double shift = begin.date() < monthStart ? 2 * z : 0;
        const QRectF label(cell.left() - offset * cell.width() + shift + 4 * z, top, (span + 1) * cell.width() - 6 * z,
                           20 * z);
        QFont f = kit::kitFont(12 * z);
        f.setStrikeOut(t.isCompleted);
        p.setFont(f);
        p.setPen(taskInk(t, AppColorRole::calendarTaskText));
        // The row is in the upper half of the key and the task in the lower, because a task
        // running over two months has a different length, and so a different shortened text, in
        // each row.
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(e.task);
        auto text = _labels.find(key);
        if (text == _labels.end()) {
            // Shortened to the whole visible length of the task rather than to one cell. Plain
            // text keeps markup characters in a task's name as they are.
            QStaticText laid(QFontMetricsF(f).elidedText(barTitle(t), Qt::ElideRight, std::max(0.0, label.width())));
            laid.setTextFormat(Qt::PlainText);
            laid.setPerformanceHint(QStaticText::AggressiveCaching);
            laid.prepare(QTransform(), f);
            text = _labels.insert(key, laid);
        }
        p.drawStaticText(QPointF(label.left(), label.top() + (label.height() - text->size().height()) / 2), *text);
    }
    if (more > 0) {
        p.setPen(kit::role(AppColorRole::yearMoreTasksButtonText, kit::hintColor()));
        p.setFont(kit::kitFont(12 * z, 600));
        // Takes the place of a fourth level: 24 * 3 + 24 = 96 at full zoom.
        p.drawText(QRectF(cell.left() + 2 * z, cell.top() + 96 * z, std::max(0.0, cell.width() - 4 * z), 20 * z),
                   Qt::AlignCenter, QStringLiteral("+%1").arg(more));
    }
    const bool today = date == _source->today();
    p.setFont(kit::kitFont(12 * z));
    const QRectF num(cell.center().x() - 10 * z, cell.top() + 2 * z, 20 * z, 20 * z);
    if (today) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::role(AppColorRole::backgroundOrange500, QColor(0xFF, 0x8A, 0x00)));
        p.drawEllipse(num);
        p.setPen(kit::role(AppColorRole::detailWhite, Qt::white));
    } else {
        p.setPen(kit::role(c % 7 >= 5 ? AppColorRole::detailOrange500 : AppColorRole::highContrastForeground,
                           kit::textColor()));
    }
    // In the circle the number is centred; on other days it stands a little lower.
    p.drawText(today ? num : num.translated(0, 4 * z), Qt::AlignCenter, QString::number(d.day));
}

// Finds the bar under a point by the rules paintCell draws with. The point is measured from the
// cell's top, and the answer is the task's index as text, which the barTapped handler turns back
// into a number.
std::optional<QString> CalendarYearView::barAt(int row, int column, QPointF at, QSizeF) const {
    if (row >= _source->rows().size() || column < kFirstDayColumn) return std::nullopt;
    const year_layout::MonthRow &m = _source->rows()[row];
    const year_layout::DayCell &d = m.cells[column - kFirstDayColumn];
    if (d.day == 0) return std::nullopt;
    for (const year_layout::Entry &e : d.entries) {
        // Entries counted in "+N" have no bar to hit.
        if (e.task < 0 || e.level >= 3) continue;
        const QDate date(m.year, m.month, d.day);
        if (date < _source->range(e.task).first.date() || date > _source->range(e.task).second.date()) continue;
        const double top = (24 * e.level + 24) * _zoom;
        // At full zoom level 1 covers 48 up to but not including 68; a point in the gap between
        // two bars hits none.
        if (at.y() >= top && at.y() < top + 20 * _zoom) return QString::number(e.task);
    }
    return std::nullopt;
}

void CalendarYearView::onCellTap(int row, int column) {
    if (row < 0 || row >= _source->rows().size() || column < kFirstDayColumn ||
        column >= kFirstDayColumn + year_layout::kDayColumns)
        return;
    const year_layout::MonthRow &m = _source->rows()[row];
    const int day = m.cells[column - kFirstDayColumn].day;
    // Slots outside the month have day 0 and don't react.
    if (day == 0 || !_in.onDayTap) return;
    _in.onDayTap(QDateTime(QDate(m.year, m.month, day), QTime(0, 0), Qt::UTC));
}

void CalendarYearView::onLongPress(int row, int column) {
    if (row < 0 || row >= _source->rows().size() || column < kFirstDayColumn) return;
    const year_layout::MonthRow &m = _source->rows()[row];
    const int day = m.cells[column - kFirstDayColumn].day;
    if (day == 0) return;
    std::optional<MarkerElement> marker;
    if (_in.calendar && !_in.calendar->state().selectedMarkers.isEmpty()) {
        // A copy of the first selected marker, so the fields reset below don't change the calendar
        // state.
        marker = _in.calendar->state().selectedMarkers.first();
        marker->favorite = false;
        marker->order = 0;
        marker->countElement = 0;
    }
    // 86399 seconds after midnight is 23:59:59. UTC has no clock changes, so the end stays on the
    // same day.
    const QDateTime begin(QDate(m.year, m.month, day), QTime(0, 0), Qt::UTC), end = begin.addSecs(86399);
    // The owner's callback comes first; without one the view opens the dialog for a new task
    // itself.
    if (_in.addTask) _in.addTask(begin, end, marker);
    else async::detach(showAddTask(this, begin, end, marker), QStringLiteral("Calendar add task"));
}

} // namespace vel::calendar
