/*
 * Turns a list of tasks into ten rows of quarter-month cells and paints them through a DataGrid.
 * Inputs arrive in setInputs, which reloads at once or defers a comparison; reload hands the tasks
 * to TenYearSource::update, and relayout then sizes the grid from the resulting rows. paintCell
 * and barAt are called back by the grid and read those same rows, so both must agree on where a
 * level lies. Entries refer to tasks by index, which is why tasks, ranges and rows are replaced
 * together in update. The view does its work only while tasksQueryIndex is 4.
 */
#include "screens/calendar/calendar_ten_year_view.h"

#include "core/async/async.h"
#include "core/extensions/date_extension.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/models/calendar/calendar_utils.h"
#include "screens/calendar/calendar_parts.h"
#include "screens/calendar/calendar_year_view.h"
#include "screens/calendar/data_grid.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

namespace vel::calendar {

namespace ten_year_layout {

// Rounds up, so four cells always hold the whole month: 28 days give 7 per cell, 29 to 31 give 8.
// This keeps quarterOf within 0..3; day 31 lands in 30 / 8 = 3.
int daysPerCell(int year, int month) { return (QDate(year, month, 1).daysInMonth() + 3) / 4; }
int quarterOf(int year, int month, int day) { return (day - 1) / daysPerCell(year, month); }

namespace {
// The absolute cells (0..47) a task covers in the year, after clamping it to the year.
QList<int> yearCells(int year, QDate start, QDate end) {
    // Stays empty when the task lies outside the year or ends before it starts. For 30 January to
    // 2 February 2023 the result is 3 and 4: the last quarter of January and the first of
    // February.
    QList<int> out;
    start = std::max(start, QDate(year, 1, 1));
    end = std::min(end, QDate(year, 12, 31));
    if (end < start) return out;
    for (int m = start.month(); m <= end.month(); ++m) {
        const int from = m == start.month() ? start.day() : 1;
        const int to = m == end.month() ? end.day() : QDate(year, m, 1).daysInMonth();
        for (int c = quarterOf(year, m, from); c <= quarterOf(year, m, to); ++c) out.push_back((m - 1) * 4 + c);
    }
    return out;
}
} // namespace

// Places tasks greedily: months in order, and list order within a month, each uid taking the
// lowest level free in all its cells of that year. The rows are rebuilt on every call, even when
// the result is false, so indices into the old task list must not be kept across it.
bool TenYearSource::update(int startYear, QList<TaskElement> tasks) {
    _startYear = startYear;
    _tasks = std::move(tasks);
    _ranges.clear();
    _ranges.reserve(_tasks.size());
    // Runs parallel to _tasks: the index stored in an Entry finds both the task and its range. The
    // dates depend on the login, so another login needs a new source.
    for (const TaskElement &t : _tasks) _ranges.push_back(CalendarUtils::getTaskActualDate(t, _login));
    _rows.clear();
    _counts.clear();
    for (int y = startYear; y < startYear + 10; ++y) {
        Row row{y, QList<QList<Entry>>(kCells), -1};
        // Levels are remembered per uid and year, so a bar keeps its height across months but may
        // sit at another level in the next year's row. List items that share a uid share the level
        // of the first one placed.
        QHash<QString, int> levelByUid;
        QList<QList<bool>> taken(kCells);
        int count = 0;
        for (int m = 1; m <= 12; ++m) {
            const QDate first(y, m, 1), last(y, m, first.daysInMonth());
            const QDateTime monthStart(first, QTime(0, 0), Qt::UTC), monthEnd(last, QTime(23, 59, 59), Qt::UTC);
            for (int i = 0; i < _tasks.size(); ++i) {
                const auto &[s, e] = _ranges[i];
                if (s > monthEnd || e < monthStart) continue;
                const int startDay = std::max(s, monthStart).date().day();
                // Only the date is used here, so capping at midnight of the last day still yields
                // that last day.
                const int endDay = std::min(e, QDateTime(last, QTime(0, 0), Qt::UTC)).date().day();
                if (endDay < startDay) continue;
                const QList<int> cells = yearCells(y, s.date(), e.date());
                const QString &uid = _tasks[i].uid;
                int level = 0;
                if (auto it = levelByUid.constFind(uid); it != levelByUid.constEnd()) {
                    level = *it;
                } else {
                    // Tests the task's cells of the whole year, not just this month's, since the
                    // level chosen now also holds for the later months. The loop ends because
                    // levels beyond a cell's list count as free.
                    for (;; ++level) {
                        bool clash = false;
                        for (int c : cells) clash = clash || (level < taken[c].size() && taken[c][level]);
                        if (!clash) break;
                    }
                    levelByUid.insert(uid, level);
                }
                for (int c : cells) {
                    if (taken[c].size() <= level) taken[c].resize(level + 1, false);
                    taken[c][level] = true;
                }
                // Adds entries for this month's cells only; the other months add theirs on their
                // own turn of the loop, so no cell receives the same list item twice.
                for (int q = quarterOf(y, m, startDay); q <= quarterOf(y, m, endDay); ++q) {
                    row.cells[(m - 1) * 4 + q].push_back({i, level});
                    count = std::max(count, int(row.cells[(m - 1) * 4 + q].size()));
                }
                row.maxLevel = std::max(row.maxLevel, level);
            }
        }
        _counts.push_back(count);
        _rows.push_back(std::move(row));
    }
    // A fresh source has an empty fingerprint while a computed one contains separators, so the
    // first update always reports a change.
    QString next = computeFingerprint(startYear, _counts, _tasks);
    if (next == _fingerprint) return false;
    _fingerprint = std::move(next);
    return true;
}

int TenYearSource::rowLines(int row) const {
    if (row < 0 || row >= _rows.size()) return 0;
    // Levels can leave gaps, so the count alone may be too small. With tasks placed in cells 3,
    // 2–3, 0 and 0–2 in that order, no cell holds more than two, yet the last one finds levels 0
    // and 1 taken and goes to level 2: three lines.
    return std::max(_counts[row], _rows[row].maxLevel + 1);
}

QString TenYearSource::computeFingerprint(int startYear, const QList<int> &counts, const QList<TaskElement> &tasks) {
    QStringList c, t;
    for (int n : counts) c << QString::number(n);
    // Every field a cell draws, so an edit of a date, a name, a colour or the completion refreshes.
    for (const TaskElement &e : tasks)
        t << QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9")
                        .arg(e.uid, e.termBegin.toString(Qt::ISODate), e.termEnd.toString(Qt::ISODate),
                             e.termBeginRepeat ? e.termBeginRepeat->toString(Qt::ISODate) : QString(), e.name,
                             e.getTaskActualBackgroundColor(), e.getTaskActualForegroundColor())
                        .arg(int(e.isCompleted))
                        .arg(int(e.isUppercased));
    // Sorting makes the fingerprint independent of the order in which the tasks arrive; the counts
    // stay in year order.
    t.sort();
    return QString::number(startYear) + QLatin1Char('|') + c.join(QLatin1Char(',')) + QLatin1Char('|') +
            t.join(QLatin1Char(','));
}

// Shares what the 56-unit year column leaves among 48 cells. At zoom 1 a width of 1016 gives 20; a
// width of 600 would give about 11, so the floor of 14 applies and the columns become wider than
// the viewport.
double cellWidth(double w, double zoom) { return std::max(14 * zoom, (w - 56 * zoom) / 48); }
// Ten rows share the height below the 28-unit header: 828 at zoom 1 gives 80 each, while 400 falls
// back to 48 and the rows need scrolling.
double minRowHeight(double h, double zoom) { return std::max((h - 28 * zoom) / 10, 48 * zoom); }
// Matches the bar geometry in paintCell. Three lines at zoom 1 need 16 + 72 + 8 = 96, and the bar
// of level 2 spans 72 to 92. Change the two together.
double rowHeight(double minHeight, int lines, double zoom) {
    return lines < 1 ? minHeight : std::max(minHeight, 16 * zoom + 24 * zoom * lines + 8);
}

} // namespace ten_year_layout

// A null zoom cubit is allowed and leaves the zoom at 1. The source starts without a login and is
// replaced when the first inputs for this view arrive.
CalendarTenYearView::CalendarTenYearView(CalendarYearCubit *zoom, QWidget *parent)
    : QWidget(parent), _zoomHolder(zoom), _grid(new DataGrid(this)), _source(std::nullopt) {
    setObjectName(QStringLiteral("CalendarTenYearView"));
    _zoom = _zoomHolder ? _zoomHolder->state().zoomLevel : 1.0;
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
    _grid->setAccessibleName(kit::loc(QStringLiteral("cal_ten_years")));
    // The id is the task index written by barAt, not the uid, so it is checked against the current
    // list before use.
    connect(_grid, &DataGrid::barTapped, this, [this](int, int, const QString &id) {
        const int t = id.toInt();
        if (t >= 0 && t < _source.tasks().size()) showTaskProperties(this, _source.tasks()[t]);
    });
    connect(_grid, &DataGrid::cellLongPressed, this, [this](int row, int column) {
        if (row < 0 || row >= _source.rows().size() || column < 1) return;
        // Column 0 holds the year, so months start at column 1: column 9 gives 8 / 4 + 1 = 3,
        // March.
        const int month = (column - 1) / 4 + 1;
        const QDate first(_source.rows()[row].year, month, 1);
        std::optional<MarkerElement> marker;
        if (_in.calendar && !_in.calendar->state().selectedMarkers.isEmpty()) {
            // Works on a copy, so clearing these fields leaves the cubit's selection as it was.
            marker = _in.calendar->state().selectedMarkers.first();
            marker->favorite = false;
            marker->order = 0;
            marker->countElement = 0;
        }
        // Stepping back a day from the next month finds the last day of any month: February 2024
        // runs from the 1st at 00:00 to the 29th at 23:59:59 UTC.
        const QDateTime begin(first, QTime(0, 0), Qt::UTC),
                end(first.addMonths(1).addDays(-1), QTime(23, 59, 59), Qt::UTC);
        // A callback given in the inputs takes the place of the built-in sheet.
        if (_in.addTask) _in.addTask(begin, end, marker);
        else async::detach(showAddTask(this, begin, end, marker), QStringLiteral("Calendar add task"));
    });
    if (_zoomHolder)
        _zoomSub = _zoomHolder->listen([this](const CalendarYearState &s) {
            if (std::abs(s.zoomLevel - _zoom) < 0.001 || _in.tasksQueryIndex != 4) return;
            _zoom = s.zoomLevel;
            relayout();
        });
}

CalendarTenYearView::~CalendarTenYearView() = default;

void CalendarTenYearView::setInputs(TenYearViewInputs in) {
    // The previous inputs are kept for the comparisons below, which detect a change of login,
    // start year or loading state.
    const TenYearViewInputs old = std::exchange(_in, std::move(in));
    if (_in.tasksQueryIndex != 4) return;
    // The first inputs of its own view (or a return to it) build the grid afresh.
    const bool first = !_hasInputs || old.tasksQueryIndex != 4;
    // A new source also drops the old fingerprint, so the next update is sure to refresh the grid
    // even if the tasks are the same.
    if (!_hasInputs || old.login != _in.login) _source = ten_year_layout::TenYearSource(_in.login);
    _hasInputs = true;
    // The flag outlives this call: set when loading starts, it stays up until inputs arrive with
    // loading finished, and placeholderShown reports true meanwhile.
    if (first || old.startYear != _in.startYear || (!old.isLoading && _in.isLoading)) _reloadPending = true;
    if (_in.isLoading) {
        // Hiding the grid uncovers the view's own surface, where paintEvent draws the placeholder.
        _grid->setVisible(false);
        update();
        return;
    }
    if (_reloadPending || old.isLoading) {
        _reloadPending = false;
        reload();
        return;
    }
    // The page hands over a new list on every rebuild: compare on a later turn, and refresh only
    // when the fingerprint says the drawing changed.
    const int token = ++_deferred;
    // Each call that gets here raises the token, so of several queued checks only the latest
    // compares the lists. Loading may also have begun in between, in which case the reload that
    // follows covers it.
    QTimer::singleShot(0, this, [this, token] {
        if (token != _deferred || _in.isLoading || _reloadPending) return;
        if (!_source.sameInputs(_in.startYear, _in.tasks)) reload();
    });
}

void CalendarTenYearView::reload() {
    // An unchanged fingerprint skips the layout, but the grid must still be shown, as loading may
    // have hidden it.
    if (_source.update(_in.startYear, _in.tasks)) {
        ++_refreshes;
        relayout();
    }
    _grid->setVisible(true);
    update();
}

void CalendarTenYearView::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The header's month names are written in the interface language.
    if (e->type() == QEvent::LanguageChange) relayout();
}

bool CalendarTenYearView::eventFilter(QObject *watched, QEvent *e) {
    // Laying out can itself resize the viewport, so the flag prevents re-entry, and a size already
    // laid out for needs no second pass. The event is only observed and continues to the viewport.
    if (watched == _grid->viewport() && e->type() == QEvent::Resize && !_relayingOut &&
        _grid->viewport()->size() != _laidOutFor)
        relayout();
    return QWidget::eventFilter(watched, e);
}

void CalendarTenYearView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

void CalendarTenYearView::paintEvent(QPaintEvent *) {
    if (!placeholderShown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintYearShimmer(p, rect());
}

void CalendarTenYearView::relayout() {
    const QScopedValueRollback busy(_relayingOut, true);
    const double z = _zoom;
    // Must be read before the geometry changes, since those alter the scroll range. A maximum of 0
    // means nothing scrolls and does not count as being at the end.
    const bool atEnd = _grid->verticalScrollBar()->maximum() > 0 &&
            _grid->verticalScrollBar()->value() >= _grid->verticalScrollBar()->maximum();
    _grid->setGeometry(0, 0, width(), std::max(0, int(height() - 16 * z)));
    // Measured after setGeometry, because cell widths and row heights derive from the viewport's
    // new size.
    const double w = _grid->viewport()->width(), h = _grid->viewport()->height();
    const double cw = ten_year_layout::cellWidth(w, z);
    QList<DataGrid::Column> cols{{QStringLiteral("year"), 56 * z}};
    QList<DataGrid::HeaderCell> header;
    const QColor ink = kit::role(AppColorRole::sectionLabelText, kit::hintColor());
    for (int m = 1; m <= 12; ++m) {
        for (int q = 1; q <= 4; ++q) cols.push_back({QStringLiteral("%1_%2").arg(m).arg(q), cw});
        header.push_back({1 + (m - 1) * 4, 4, DateTimeUtils::monthHeading(m), ink});
    }
    _grid->setColumns(cols, 1);
    _grid->setHeader(28 * z, header, kit::kitFont(12),
                     kit::role(AppColorRole::calendarGridHeaderBackground, kit::pageColor()));
    _grid->setFrozenLook(kit::role(AppColorRole::calendarGridHeaderBackground, kit::pageColor()), 0);
    const double minH = ten_year_layout::minRowHeight(h, z);
    QList<double> rows;
    // Always ten rows, even before the source has any; rowLines returns 0 for a missing row, which
    // gives the minimum height.
    for (int r = 0; r < 10; ++r) rows.push_back(ten_year_layout::rowHeight(minH, _source.rowLines(r), z));
    _grid->setRowHeights(rows);
    _laidOutFor = _grid->viewport()->size();
    // A grid scrolled to its end stays there when the window changes height.
    if (atEnd) _grid->verticalScrollBar()->setValue(_grid->verticalScrollBar()->maximum());
}

void CalendarTenYearView::paintCell(QPainter &p, const QRectF &cell, int row, int column) const {
    // The grid is laid out with ten rows before the first update fills the source, so a row may
    // have no data yet.
    if (row >= _source.rows().size()) return;
    const ten_year_layout::Row &r = _source.rows()[row];
    const double z = _zoom;
    if (column == 0) {
        p.fillRect(cell, kit::role(AppColorRole::tenYearsCalendarSourceBackground, kit::surfaceColor()));
        p.setPen(kit::role(AppColorRole::sectionLabelText, kit::hintColor()));
        p.setFont(kit::kitFont(12 * z));
        p.drawText(cell.adjusted(0, 8 * z, -8 * z, 0), Qt::AlignTop | Qt::AlignRight, QString::number(r.year));
        return;
    }
    // Column 10, for example, gives abs 9, month 3 and sub 2: the second quarter of March. Here
    // sub counts from 1, whereas quarterOf counts from 0.
    const int abs = column - 1, month = abs / 4 + 1, sub = abs % 4 + 1;
    p.fillRect(cell, kit::role(AppColorRole::calendarGridCellBackground, kit::surfaceColor()));
    p.setPen(QPen(kit::role(AppColorRole::insetSurfaceBorder, kit::withOpacity(kit::textColor(), 0.1)), 0.5));
    p.drawLine(cell.topLeft(), cell.topRight());
    p.drawLine(cell.bottomLeft(), cell.bottomRight());
    // Vertical lines are drawn only at a month's outer edges, so its four quarters read as one
    // block.
    if (sub == 1) p.drawLine(cell.topLeft(), cell.bottomLeft());
    if (sub == 4) p.drawLine(cell.topRight(), cell.bottomRight());
    const QList<ten_year_layout::Entry> &entries = r.cells[abs];
    auto inCell = [&](const QDate &d) {
        return d.year() == r.year && d.month() == month &&
                ten_year_layout::quarterOf(r.year, month, d.day()) == sub - 1;
    };
    // All bars are drawn before any name, so no bar of this cell covers a name.
    for (const ten_year_layout::Entry &e : entries) {
        const auto &[s, end] = _source.range(e.task);
        // Both are false in the cells of a task that began in an earlier year or ends in a later
        // one, so its bar runs flush to the cell's edges there.
        const bool starts = inCell(s.date()), ends = inCell(end.date());
        const QRectF bar(cell.left() + (starts ? 2 : 0), cell.top() + (24 * e.level + 24) * z,
                         cell.width() - (starts ? 2 : 0) - (ends ? 2 : 0), 20 * z);
        QPainterPath path;
        const double rad = 4 * z;
        path.addRoundedRect(bar, rad, rad);
        // The added rectangle squares off corners where the bar goes on: the right half in the
        // start cell, the left half in a later end cell, everything in between. Winding fill keeps
        // the overlap solid, where the default odd-even rule would cut it out.
        if (starts) path.addRect(bar.adjusted(bar.width() / 2, 0, 0, 0));
        else if (ends) path.addRect(bar.adjusted(0, 0, -bar.width() / 2, 0));
        else path.addRect(bar);
        path.setFillRule(Qt::WindingFill);
        p.setPen(Qt::NoPen);
        p.setBrush(taskFill(_source.tasks()[e.task], AppColorRole::deepInsetSurfaceBackground));
        p.drawPath(path.simplified());
    }
    for (const ten_year_layout::Entry &e : entries) {
        const TaskElement &t = _source.tasks()[e.task];
        const auto &[s0, e0] = _source.range(e.task);
        QDate s = std::max(s0.date(), QDate(r.year, 1, 1));
        const QDate end = std::min(e0.date(), QDate(r.year, 12, 31));
        // Counts the cells between the label's start and this one, after clamping to the year. A
        // task from 10 March starts in that month's second quarter, so the first quarter of April
        // gets 1 - 2 + 4 = 3.
        const int offset = sub - (ten_year_layout::quarterOf(r.year, s.month(), s.day()) + 1) + 4 * (month - s.month());
        double width = 0;
        for (int m = s.month(); m <= end.month() && s <= end; ++m) {
            const int from = m == s.month() ? s.day() : 1;
            const int to = m == end.month() ? end.day() : QDate(r.year, m, 1).daysInMonth();
            width += (to - from + 1) * cell.width() / ten_year_layout::daysPerCell(r.year, m);
        }
        // The name runs along its whole bar, which fills every quarter cell the task touches: a
        // task of a few days still shows as much of its name as its bar has room for.
        if (s <= end) {
            // A task from 31 March to 2 April touches cells 11 and 12, so its label gets two full
            // cells although its three days would fill less than half of one.
            const int first = (s.month() - 1) * 4 + ten_year_layout::quarterOf(r.year, s.month(), s.day());
            const int last = (end.month() - 1) * 4 + ten_year_layout::quarterOf(r.year, end.month(), end.day());
            width = std::max(width, (last - first + 1) * cell.width());
        }
        // Shifting left by the offset gives every cell of the bar the same label rectangle, so the
        // parts drawn in neighbouring cells join into one name. The width is held at 0 or more
        // because very narrow bars are smaller than the padding.
        const QRectF label(cell.left() - offset * cell.width() + 4 * z, cell.top() + (24 * e.level + 24) * z,
                           std::max(0.0, width - 8 * z), 20 * z);
        QFont f = kit::kitFont(12 * z);
        f.setStrikeOut(t.isCompleted);
        p.setFont(f);
        p.setPen(taskInk(t, AppColorRole::calendarTaskText));
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(barTitle(t), Qt::ElideRight, label.width()));
    }
}

// Uses the same offsets as paintCell, and they must change together. At zoom 1 the bar of level 1
// takes y from 48 up to but not including 68; a point at 70 falls in the gap and yields nothing,
// as does the year column. The horizontal position is not considered.
std::optional<QString> CalendarTenYearView::barAt(int row, int column, QPointF at, QSizeF) const {
    if (row >= _source.rows().size() || column < 1) return std::nullopt;
    for (const ten_year_layout::Entry &e : _source.rows()[row].cells[column - 1]) {
        const double top = (24 * e.level + 24) * _zoom;
        if (at.y() >= top && at.y() < top + 20 * _zoom) return QString::number(e.task);
    }
    return std::nullopt;
}

} // namespace vel::calendar
