/*
 * Shows a row of day columns with a header, a band for all-day entries and scrolling hour rows,
 * and turns presses on them into signals. Settings and entries go through relayout(), which fills
 * _placed; painting, hit tests, tooltips and the accessibility nodes then read that list, so it
 * has to be rebuilt before they run. In _placed an all-day rectangle counts in days and lanes,
 * while a timed one is in pixels from the top of the first hour row, so scrolling moves it without
 * a new layout. The scroll position lives in _offset, and the scroll bar is a rounded copy of it.
 * The look of an entry is left to the _painter callback.
 */
#include "screens/calendar/time_grid.h"

#include "core/utils/clock/clock.h"
#include "domain/bloc/calendar/calendar_periods.h"
#include "screens/widgets/kit/kit_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QScrollBar>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace vel::calendar {

using calendar_periods::wallMs;

namespace time_grid_impl {
QColor gridRole(AppColorRole r, QColor fallback) { return kit::role(r, fallback); }
QLocale gridLocale() { return QLocale(kit::language()); }
} // namespace time_grid_impl
using namespace time_grid_impl;

TimeGrid::TimeGrid(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("TimeGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Strong focus lets a click or Tab give the grid the keyboard; keyPressEvent() needs it to see
    // Escape during a drag.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    attachAccessibility(this);
}

// The spoken name follows the shown days: nothing without days, the date itself for one day, and
// the first and last date joined by a dash for several.
QString TimeGrid::widgetName() const {
    if (_config.days.isEmpty()) return {};
    const QString first = a11y::spokenDate(_config.days.first());
    if (_config.days.size() == 1) return first;
    return first + QStringLiteral(" – ") + a11y::spokenDate(_config.days.last());
}

TimeGrid::~TimeGrid() {
    // A pending long press would outlive the grid; the timer's callback also checks a QPointer in
    // case it still runs.
    if (_longPress) _longPress->cancel();
}

void TimeGrid::setConfig(const Config &config) {
    // The same settings again (a view that hands over its settings with each new set of entries)
    // place nothing anew: the entries that follow are laid out once.
    if (config == _config) return;
    // Both differences are taken before _config is overwritten, as there is nothing to compare
    // with afterwards.
    const bool daysChanged = config.days != _config.days;
    const bool heightChanged = config.startHour != _config.startHour || config.endHour != _config.endHour ||
            config.pxPerHour != _config.pxPerHour || config.bottomPadding != _config.bottomPadding;
    _config = config;
    // Placement comes before the scroll bar: the bar's range depends on topBand(), and that counts
    // the lanes relayout() has just placed.
    relayout();
    if (heightChanged) syncScrollBar();
    viewport()->update();
    // Emitted last, so a slot that reads the grid back finds the new days already placed.
    if (daysChanged) Q_EMIT visibleDatesChanged(_config.days);
}

void TimeGrid::setEntries(std::vector<GridEntry> entries) {
    _entries = std::move(entries);
    relayout();
    viewport()->update();
    // Announced after relayout(), because nodeCount() and node() answer from the new placement.
    nodesChanged();
}

void TimeGrid::setRegions(QList<Region> regions) {
    _regions = std::move(regions);
    viewport()->update();
}

void TimeGrid::setBackgroundRole(AppColorRole role) {
    _backgroundRole = role;
    viewport()->update();
}

QColor TimeGrid::background() const { return gridRole(_backgroundRole, kit::pageColor()); }

// For an all-day item rect.y() is a lane index and not a pixel position, so the highest index plus
// one is the count: a highest lane of 2 gives 3, and no all-day entries give 0.
int TimeGrid::laneCount() const {
    int lanes = 0;
    for (const Placed &p : _placed)
        if (p.allDay) lanes = std::max(lanes, int(p.rect.y()) + 1);
    return lanes;
}

// Until a tap on the overflow region sets _allDayExpanded, the band stays at kVisibleLanes rows at
// most, however many lanes relayout() has opened.
int TimeGrid::shownLanes() const {
    const int lanes = laneCount();
    if (_allDayExpanded || lanes <= kVisibleLanes) return lanes;
    return kVisibleLanes; // the last one shows the "more" region
}

// The y at which the hour rows begin; scrolling, hit tests and painting of the hours all measure
// from here. An all-day row without entries still keeps the height of one lane, so there is a
// place to press or drop on. Two shown lanes give headerHeight + 2 * kLaneHeight + 4.
int TimeGrid::topBand() const {
    if (!_config.allDayRow) return _config.headerHeight;
    return _config.headerHeight + std::max(1, shownLanes()) * kLaneHeight + 4;
}

QRect TimeGrid::hoursArea() const {
    const int top = topBand();
    // A band taller than the viewport leaves an area of height 0, not a negative one.
    return QRect(0, top, viewport()->width(), std::max(0, viewport()->height() - top));
}

double TimeGrid::contentHeight() const { return double(_config.endHour - _config.startHour) * _config.pxPerHour; }

double TimeGrid::maxOffset() const {
    // With 24 hours at 60 px, a padding of 20 and an area 500 px high this is 1440 + 20 - 500 =
    // 960. Rows shorter than the area give 0, so the grid does not scroll.
    return std::max(0.0, contentHeight() + _config.bottomPadding - hoursArea().height());
}

// Scrolling from code, by wheel and near an edge during a drag goes through here. The early return
// keeps viewportChanged quiet when a limit is already reached, and _offset is set before
// syncScrollBar(), which copies it to the bar.
void TimeGrid::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxOffset());
    if (clamped == _offset) return;
    _offset = clamped;
    syncScrollBar();
    viewport()->update();
    Q_EMIT viewportChanged();
}

// The hour is a time of day and may be fractional: 8.5 in a grid that starts at 6 with 60 px an
// hour gives 150. An hour before the start ends at 0 through the clamp in setOffset().
void TimeGrid::scrollToHour(double hour) { setOffset((hour - _config.startHour) * _config.pxPerHour); }

void TimeGrid::syncScrollBar() {
    // Setting the range or value can call scrollContentsBy(), which would read the bar's whole
    // number back into _offset and turn 100.4 into 100. The flag stops that. The range is rounded
    // up so that the bar can reach a fractional last position.
    _syncing = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, int(std::ceil(maxOffset())));
    bar->setPageStep(hoursArea().height());
    bar->setSingleStep(_config.pxPerHour / 2);
    bar->setValue(int(std::lround(_offset)));
    _syncing = false;
}

void TimeGrid::scrollContentsBy(int, int) {
    if (_syncing) return;
    // The bar's maximum is rounded up, so its value can lie past the real limit: with maxOffset()
    // at 99.5 the bar reaches 100, and the clamp brings it back to 99.5.
    _offset = std::clamp(double(verticalScrollBar()->value()), 0.0, maxOffset());
    viewport()->update();
    Q_EMIT viewportChanged();
}

void TimeGrid::wheelEvent(QWheelEvent *e) {
    // A wheel notch reports 120, so it moves half an hour row, 30 px at 60 px an hour. Turning up
    // gives a positive delta and lowers the offset. The event is accepted at the limits too, so a
    // surrounding scroll area does not start to move.
    setOffset(_offset - e->angleDelta().y() / 120.0 * _config.pxPerHour / 2);
    e->accept();
}

void TimeGrid::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    // Column widths are part of the timed rectangles, so a new width needs a new layout. A taller
    // viewport can also lower maxOffset(). The offset is clamped here and not through setOffset(),
    // which would return early on an unchanged offset and leave the bar with its old range.
    relayout();
    _offset = std::clamp(_offset, 0.0, maxOffset());
    syncScrollBar();
    Q_EMIT viewportChanged();
}

QRectF TimeGrid::dayColumn(int dayIndex) const {
    // At least one column is assumed, so an empty list of days does not divide by zero.
    const int n = std::max<qsizetype>(1, _config.days.size());
    const double w = double(viewport()->width() - kLabelWidth) / n;
    return QRectF(kLabelWidth + dayIndex * w, 0, w, viewport()->height());
}

// Gives -1 over the hour labels, past the last column and when no days are set; callers have to
// test for it before they index _config.days.
int TimeGrid::dayIndexAt(double x) const {
    if (_config.days.isEmpty() || x < kLabelWidth) return -1;
    const double w = double(viewport()->width() - kLabelWidth) / _config.days.size();
    const int i = int((x - kLabelWidth) / w);
    return i >= 0 && i < _config.days.size() ? i : -1;
}

// The result is a viewport position and is not limited to the visible hours; the clip in
// paintHours() cuts what falls outside. With a start hour of 8, 60 px an hour and an offset of 30,
// 9:30 lies 90 - 30 = 60 px under the band.
double TimeGrid::yOfTime(const QTime &time, const QDate &) const {
    const double hours = time.hour() + time.minute() / 60.0 + time.second() / 3600.0;
    return topBand() + (hours - _config.startHour) * _config.pxPerHour - _offset;
}

// Lists the entries for the accessibility nodes, once per id: a timed entry that crosses midnight
// is placed in two columns but counts as one node. "+N" blocks and the drag preview are left out.
// The pointers lead into _placed, so they hold until relayout() clears it, which resets
// _shownValid for that reason.
const std::vector<const GridEntry *> &TimeGrid::shownEntries() const {
    if (_shownValid) return _shown;
    _shown.clear();
    QSet<QString> seen;
    for (const Placed &p : _placed) {
        if (p.hidden > 0 || p.entry.id == kPreviewId || seen.contains(p.entry.id)) continue;
        seen.insert(p.entry.id);
        _shown.push_back(&p.entry);
    }
    _shownValid = true;
    return _shown;
}

int TimeGrid::nodeCount(const QString &parent) const { return parent.isEmpty() ? int(shownEntries().size()) : 0; }

// The key carries the entry's id and not its index, so it stays with the entry when a new layout
// changes the order. A nested parent or an index out of range gives an empty key.
QString TimeGrid::nodeKey(const QString &parent, int index) const {
    const auto &shown = shownEntries();
    if (!parent.isEmpty() || index < 0 || size_t(index) >= shown.size()) return {};
    return QStringLiteral("E:") + shown[size_t(index)]->id;
}

std::optional<a11y::PaintedNode> TimeGrid::node(const QString &key) const {
    for (const GridEntry *g : shownEntries()) {
        if (QStringLiteral("E:") + g->id != key) continue;
        a11y::PaintedNode n;
        n.name = g->subject;
        if (!g->allDay)
            n.description = g->start.toString(QStringLiteral("HH:mm")) + QStringLiteral("–") +
                    g->end.toString(QStringLiteral("HH:mm"));
        n.role = QAccessible::Button;
        // An entry placed in several columns is reported with the first of its rectangles.
        n.rect = entryRect(g->id).toAlignedRect();
        n.actions = {QAccessibleActionInterface::pressAction()};
        return n;
    }
    return std::nullopt;
}

// A press from an assistive tool is turned into the same tapped signal that a mouse click sends,
// with the hit built from the entry because there is no pointer position. An all-day entry gets
// midnight of its first day, a timed one its start.
void TimeGrid::nodeAction(const QString &key, const QString &) {
    for (const GridEntry *g : shownEntries()) {
        if (QStringLiteral("E:") + g->id != key) continue;
        Hit hit;
        hit.element = g->allDay ? Element::allDay : Element::entry;
        hit.date = g->allDay ? QDateTime(g->start.date(), QTime(0, 0), Qt::UTC) : g->start;
        hit.entries = {*g};
        Q_EMIT tapped(hit);
        // The hit holds a copy, and nothing touches g after the signal: a slot that sets new
        // entries would leave the pointer and this loop's list invalid.
        return;
    }
}

// Rebuilds _placed and _hiddenPerDay from the settings, the entries, the viewport width and
// _allDayExpanded, so it has to run again after a change to one of them. Without days both stay
// empty.
void TimeGrid::relayout() {
    _shownValid = false;
    _placed.clear();
    _hiddenPerDay.assign(_config.days.size(), 0);
    if (_config.days.isEmpty()) return;
    const QDate first = _config.days.first(), last = _config.days.last();
    // All-day lanes: each entry takes the first lane free on every day it covers.
    std::vector<std::vector<bool>> used; // lane x day
    for (const GridEntry &g : _entries) {
        if (!g.allDay) continue;
        // A day's column is its distance from the first day, which requires consecutive days in
        // _config.days. The end date is included, and parts outside the view are cut off: with the
        // 10th to 12th shown, an entry from the 8th to the 11th gets a = 0 and b = 1.
        const int a = std::max<qint64>(0, first.daysTo(g.start.date()));
        const int b = std::min<qint64>(_config.days.size() - 1, first.daysTo(g.end.date()));
        if (g.end.date() < first || g.start.date() > last || a > b) continue;
        int lane = 0;
        // The loop ends because a fresh lane, free on all days, is added once the existing ones
        // are used up. With A on days 0-1, B on 1-2 and C on 2, A takes lane 0, B lane 1, and C
        // goes back to lane 0.
        for (;; ++lane) {
            if (lane == int(used.size())) used.emplace_back(_config.days.size(), false);
            bool free = true;
            for (int d = a; d <= b; ++d) free = free && !used[lane][d];
            if (free) break;
        }
        for (int d = a; d <= b; ++d) used[lane][d] = true;
        _placed.push_back({g, QRectF(a, lane, b - a + 1, 1), true}); // (first day, lane, days, 1)
    }
    const int lanes = int(used.size());
    // While collapsed, the last visible row belongs to the "more" region, so entries in that lane
    // count as hidden along with the ones below it. An entry over several days adds one to each
    // day it covers.
    if (!_allDayExpanded && lanes > kVisibleLanes)
        for (const Placed &p : _placed)
            if (p.allDay && int(p.rect.y()) >= kVisibleLanes - 1)
                for (int d = int(p.rect.x()); d < int(p.rect.x() + p.rect.width()); ++d) ++_hiddenPerDay[d];
    // Timed entries, per day, in clusters of overlapping entries laid side by side.
    const double w = _config.days.isEmpty() ? 0 : double(viewport()->width() - kLabelWidth) / _config.days.size();
    for (int d = 0; d < _config.days.size(); ++d) {
        const QDate day = _config.days[d];
        const QDateTime dayStart(day, QTime(0, 0), Qt::UTC);
        // The visible window of this day in wall-clock milliseconds; the entries below are cut to
        // it and measured from its start.
        const qint64 gridStart = wallMs(dayStart) + qint64(_config.startHour) * 3600000;
        const qint64 gridEnd = wallMs(dayStart) + qint64(_config.endHour) * 3600000;
        struct Item {
            const GridEntry *g;
            qint64 a, b;
            int col = 0;
        };
        std::vector<Item> items;
        for (const GridEntry &g : _entries) {
            if (g.allDay) continue;
            // An entry across midnight leaves a part in both days: 22:00-02:00 in a full-day grid
            // gives 22:00-24:00 in one column and 00:00-02:00 in the next. Entries outside the
            // shown hours or without length end with a >= b and are not placed.
            const qint64 a = std::max(wallMs(g.start), gridStart), b = std::min(wallMs(g.end), gridEnd);
            if (a >= b) continue;
            items.push_back({&g, a, b});
        }
        // The stable sort keeps entries with the same start in the order they were handed over, so
        // they do not swap columns from one layout to the next.
        std::stable_sort(items.begin(), items.end(), [](const Item &x, const Item &y) { return x.a < y.a; });
        // An hour's counter stands after the bars of its hour, so the hour reads as its bars and
        // then "+N", not with the count between them.
        for (size_t k = 0; k < items.size(); ++k) {
            if (!items[k].g->id.endsWith(QStringLiteral("__count"))) continue;
            // Rounds up to the next full hour: a counter at 9:00 or at 9:20 looks for bars that
            // start before 10:00.
            const qint64 hourEnd = (items[k].a / 3600000 + 1) * 3600000;
            size_t last = k;
            for (size_t m = k + 1; m < items.size() && items[m].a < hourEnd; ++m)
                if (items[m].g->id.endsWith(QStringLiteral("__compact"))) last = m;
            if (last == k) continue;
            const Item counter = items[k];
            // Once the counter is taken out, the items behind it move up by one, so inserting at
            // last puts it right after the last bar: counter, A, B with last = 2 becomes A, B,
            // counter.
            items.erase(items.begin() + qsizetype(k));
            items.insert(items.begin() + qsizetype(last), counter);
        }
        size_t i = 0;
        while (i < items.size()) {
            size_t j = i;
            qint64 clusterEnd = items[i].b;
            std::vector<qint64> colEnds;
            // The cluster grows while the next item starts before the latest end so far, and an
            // item takes the first column that is free at its start. For 9-11, 10-12 and 11-13 the
            // columns are 0, 1 and 0: the third begins as the first ends, yet still overlaps the
            // second, so the three share one cluster two columns wide. Items that merely touch do
            // not overlap.
            for (; j < items.size() && (j == i || items[j].a < clusterEnd); ++j) {
                int col = 0;
                while (col < int(colEnds.size()) && colEnds[col] > items[j].a) ++col;
                if (col == int(colEnds.size())) colEnds.push_back(0);
                colEnds[col] = items[j].b;
                items[j].col = col;
                clusterEnd = std::max(clusterEnd, items[j].b);
            }
            // A cluster of more columns than fit keeps the ones that do, and one "+N" block for
            // the rest: thousands of overlapping entries are never laid out or painted one by one.
            const int fit = std::max(1, int((w - 4) / kMinEntryWidth));
            // When columns are left over, the last one that fits is given to the block. With 5
            // columns and room for 3, columns 0 and 1 show their entries, and the entries of
            // columns 2, 3 and 4 are counted into the block in column 2. With room for one, the
            // whole cluster becomes a block.
            const int cols = std::min(int(colEnds.size()), fit);
            const bool overflowing = int(colEnds.size()) > fit;
            const double cw = (w - 4) / cols;
            int hidden = 0;
            for (size_t k = i; k < j; ++k) {
                if (overflowing && items[k].col >= cols - 1) {
                    ++hidden;
                    continue;
                }
                // Measured from the first hour row, without band or scroll offset: 9:30 in a grid
                // that starts at 8 with 60 px an hour gives 90. Readers add topBand() - _offset.
                const double y = double(items[k].a - gridStart) / 3600000.0 * _config.pxPerHour;
                const double h = double(items[k].b - items[k].a) / 3600000.0 * _config.pxPerHour;
                _placed.push_back({*items[k].g, QRectF(kLabelWidth + d * w + 1 + items[k].col * cw, y, cw, h), false});
            }
            // The block runs from the start of the cluster's first item to the cluster's latest
            // end. It carries an empty entry, so the code that looks for real entries has to skip
            // items with hidden > 0.
            if (hidden > 0) {
                const double y = double(items[i].a - gridStart) / 3600000.0 * _config.pxPerHour;
                const double h = double(clusterEnd - items[i].a) / 3600000.0 * _config.pxPerHour;
                _placed.push_back(
                        {GridEntry{}, QRectF(kLabelWidth + d * w + 1 + (cols - 1) * cw, y, cw, h), false, hidden});
            }
            i = j;
        }
    }
}

bool TimeGrid::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const Hit hit = hitAt(help->pos());
        // The tooltip callback is optional, and where entries overlap the first one placed
        // supplies the text. An empty text hides a tooltip still showing from the previous spot.
        const QString text = _toolTip && !hit.entries.empty() ? _toolTip(hit.entries.front()) : QString();
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// The rectangle is in viewport coordinates, with the scroll offset applied to timed entries. An
// unknown id gives an empty rectangle, which callers test for, and an entry with several parts
// gives the first.
QRectF TimeGrid::entryRect(const QString &id) const {
    for (const Placed &p : _placed) {
        if (p.entry.id != id || p.hidden > 0) continue;
        if (p.allDay) {
            const QRectF c = dayColumn(int(p.rect.x()));
            // An all-day rectangle is converted from days and lanes to pixels here: its width is
            // the column width times the number of days, less a small gap.
            return QRectF(c.x() + 1, _config.headerHeight + p.rect.y() * kLaneHeight + 2,
                          c.width() * p.rect.width() - 2, kLaneHeight - 2);
        }
        return p.rect.translated(0, topBand() - _offset);
    }
    return {};
}

// Rounds down to the start of the slot: 100 px at 60 px an hour is minute 100, which with
// 30-minute slots and a start hour of 8 gives 90 minutes, so 9:30. The index has to be a valid day
// and slotMinutes above zero. Wall-clock times are carried as UTC, so adding seconds meets no
// daylight-saving jump.
QDateTime TimeGrid::cellTime(int dayIndex, double contentY) const {
    const double minutes = std::floor(std::max(0.0, contentY) / _config.pxPerHour * 60.0);
    const int slot = _config.slotMinutes;
    const int cell = int(minutes) / slot * slot;
    return QDateTime(_config.days[dayIndex], QTime(0, 0), Qt::UTC)
            .addSecs((qint64(_config.startHour) * 60 + cell) * 60);
}

// Takes a viewport position and tests the zones from top to bottom: header, all-day band, hours.
// Outside the day columns or below the last hour row the hit keeps its default values.
TimeGrid::Hit TimeGrid::hitAt(QPoint pos) const {
    Hit hit;
    const int d = dayIndexAt(pos.x());
    if (d < 0 || pos.y() < 0 || pos.y() >= viewport()->height()) return hit;
    const QDateTime dayStart(_config.days[d], QTime(0, 0), Qt::UTC);
    if (pos.y() < _config.headerHeight) {
        hit.element = Element::header;
        hit.date = dayStart;
        return hit;
    }
    if (pos.y() < topBand()) {
        hit.element = Element::allDay;
        hit.date = dayStart;
        const int lane = (pos.y() - _config.headerHeight) / kLaneHeight;
        const bool collapsed = !_allDayExpanded && laneCount() > kVisibleLanes;
        // The "more" region answers without entries, which makes a tap on it expand the band. A
        // day with nothing hidden falls through and reads as an empty all-day cell.
        if (collapsed && lane == kVisibleLanes - 1 && _hiddenPerDay[d] > 0) {
            hit.overflow = true;
            return hit;
        }
        for (const Placed &p : _placed)
            if (p.allDay && int(p.rect.y()) == lane && d >= p.rect.x() && d < p.rect.x() + p.rect.width())
                hit.entries.push_back(p.entry);
        return hit;
    }
    const double contentY = pos.y() - topBand() + _offset;
    if (contentY > contentHeight()) return hit;
    hit.element = Element::timeCell;
    // The date is the slot under the pointer, also when an entry is hit there; the entry's own
    // start is in hit.entries.
    hit.date = cellTime(d, contentY);
    for (const Placed &p : _placed)
        // A cluster's "+N" block is no entry: a press there is one on its time.
        if (!p.allDay && p.hidden == 0 && p.rect.contains(QPointF(pos.x(), contentY))) hit.entries.push_back(p.entry);
    if (!hit.entries.empty()) hit.element = Element::entry;
    return hit;
}

// Used with a global position and a day chosen by the caller; the x position is checked against
// the area but does not select the day. With a start hour of 8, 60 px an hour and y at 110 the
// time is 9:50: containingHalfHour cuts it to 9:30, otherwise nearestHalfHour() rounds it.
// pxOverride replaces the row height for this calculation.
std::optional<QDateTime> TimeGrid::timeAt(QPoint global, const QDate &day, bool containingHalfHour,
                                          std::optional<double> pxOverride) const {
    const QPoint local = viewport()->mapFromGlobal(global);
    const QRect area = hoursArea();
    if (local.x() < 0 || local.x() >= area.width() || local.y() < area.top() || local.y() >= area.bottom() + 1)
        return std::nullopt;
    const double px = pxOverride.value_or(_config.pxPerHour);
    const double y = std::max(0.0, _offset + local.y() - area.top());
    const double limitY = (_config.endHour - _config.startHour) * 60 * px / 60.0;
    // The bottom edge itself still counts as a time when rounding to the nearest half hour, but no
    // half hour of the grid begins there, so the containing variant refuses it.
    if (y > limitY || (containingHalfHour && y == limitY)) return std::nullopt;
    const int minutes = int(std::floor(y / px * 60.0));
    const int base = _config.startHour * 60;
    const QDateTime midnight(day, QTime(0, 0), Qt::UTC);
    if (containingHalfHour) return midnight.addSecs(qint64((base + minutes) / 30 * 30) * 60);
    return calendar_periods::nearestHalfHour(midnight.addSecs(qint64(base + minutes) * 60));
}

// Moves one step per call, so a running drag has to call it repeatedly. The step grows from 0 at
// the inner border of the edge zone to 12 px at the rim: in an area 500 px high the zone is 64 px,
// and a pointer 16 px from the top scrolls by -12 * (1 - 16 / 64) = -9. The lower bound of 1 keeps
// the division valid in a very low area.
void TimeGrid::scrollNearEdge(QPoint global) {
    const QPoint local = viewport()->mapFromGlobal(global);
    const QRect area = hoursArea();
    if (local.x() < 0 || local.x() >= area.width() || local.y() < area.top() || local.y() > area.bottom()) return;
    const double h = area.height();
    const double edge = std::clamp(h / 5.0, 1.0, 64.0);
    const double y = local.y() - area.top();
    double delta = 0;
    if (y < edge) delta = -12.0 * (1.0 - y / edge);
    else if (y > h - edge) delta = 12.0 * (1.0 - (h - y) / edge);
    else return;
    setOffset(_offset + delta);
}

QRectF TimeGrid::dragGhost() const {
    if (!_drag) return {};
    // An entry shorter than 15 minutes is drawn as if it took 15, so the ghost stays visible.
    // Where dayIndexAt() finds no day, the ghost stands in the first column.
    const qint64 secs = std::max<qint64>(_drag->start.secsTo(_drag->end), 900);
    const int d = std::max(0, dayIndexAt(_dragPos.x()));
    const QRectF col = dayColumn(d);
    const double h = _drag->allDay ? kLaneHeight : secs / 3600.0 * _config.pxPerHour;
    return QRectF(col.x() + 2, _dragPos.y() - _grabY, col.width() - 4, h);
}

// Ends the drag without sending dragEnded, so the entry stays where it was.
void TimeGrid::cancelOwnDrag() {
    if (!_drag) return;
    _drag.reset();
    viewport()->update();
}

// ---- input --------------------------------------------------------------------------------

void TimeGrid::mousePressEvent(QMouseEvent *e) {
    const QPoint global = e->globalPosition().toPoint();
    _lastPointer = global;
    if (e->button() != Qt::LeftButton) return;
    _pressPointer = global;
    _pressLocal = e->position().toPoint();
    _longPressFired = false;
    const Hit hit = hitAt(_pressLocal);
    _pressEntry.reset();
    // The pressed entry is copied, so a drag can still begin with it if new entries arrive while
    // the button is down.
    if (!hit.entries.empty()) _pressEntry = hit.entries.front();
    if (_longPress) _longPress->cancel();
    QPointer<TimeGrid> self(this);
    // The callback runs later, when the grid may be gone, the button released or a drag begun; in
    // those cases it does nothing. The hit is looked up at that moment from the press position, so
    // it matches the current scroll offset and entries.
    _longPress = TimerSource::instance().singleShot(kLongPressMs, [self] {
        if (!self || !self->_pressPointer || self->_drag) return;
        // Set before the signal: the release that follows sees the flag and sends no tap, and a
        // later move starts no drag.
        self->_longPressFired = true;
        Q_EMIT self->longPressed(self->hitAt(self->_pressLocal));
    });
    setFocus(Qt::MouseFocusReason);
}

void TimeGrid::mouseMoveEvent(QMouseEvent *e) {
    // With mouse tracking on, moves arrive without a pressed button as well; they are of no
    // interest here.
    if (!_pressPointer || !(e->buttons() & Qt::LeftButton)) return;
    const QPointF pos = e->position();
    if (_drag) {
        _dragPos = pos;
        viewport()->update();
        return;
    }
    // Small tremors below the platform's drag distance leave the press a possible tap or long
    // press. Past it the long press is called off, even if no drag follows.
    if ((pos.toPoint() - _pressLocal).manhattanLength() < QApplication::startDragDistance()) return;
    if (_longPress) _longPress->cancel();
    if (!_config.ownDrag || !_pressEntry || _longPressFired) return;
    const GridEntry &g = *_pressEntry;
    // Counters and entries with the all-day limit id cannot be dragged; a press on one can still
    // end as a tap.
    if (g.id == kAllDayLimitId || g.id.startsWith(kAllDayLimitId) || g.id.contains(QStringLiteral("__count"))) return;
    _drag = g;
    const QRectF r = entryRect(g.id);
    // How far below the entry's top edge it was gripped. The ghost and the drop time subtract it,
    // so they follow the entry's top and not the pointer.
    _grabY = r.isEmpty() ? 0 : _pressLocal.y() - r.top();
    _dragPos = pos;
    Q_EMIT dragStarted(g);
    viewport()->update();
}

void TimeGrid::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    if (_longPress) _longPress->cancel();
    const bool wasPressed = _pressPointer.has_value();
    _pressPointer.reset();
    if (_drag) {
        const GridEntry g = *_drag;
        // The drag is cleared before dragEnded goes out, so a slot that repaints or sets new
        // entries meets no drag in progress.
        _drag.reset();
        viewport()->update();
        const QPoint at = e->position().toPoint();
        const int d = dayIndexAt(at.x());
        // A release over the hour labels or outside the viewport drops the drag without dragEnded.
        if (d < 0 || at.y() < 0 || at.y() >= viewport()->height()) return;
        QDateTime drop;
        if (at.y() < topBand()) {
            drop = QDateTime(_config.days[d], QTime(0, 0), Qt::UTC);
        } else {
            // Finds the time at the entry's top edge. Released 140 px below the band, gripped 20
            // px down and scrolled by 30, top is 150; at 60 px an hour from 8:00 that is 10:30.
            // The minute is not rounded to a slot, so the receiver gets it as it is.
            const double top = at.y() - _grabY - topBand() + _offset;
            const double minutes = std::floor(std::max(0.0, top) / _config.pxPerHour * 60.0);
            drop = QDateTime(_config.days[d], QTime(0, 0), Qt::UTC)
                           .addSecs((qint64(_config.startHour) * 60 + qint64(minutes)) * 60);
        }
        Q_EMIT dragEnded(g, drop);
        return;
    }
    if (!wasPressed || _longPressFired) return;
    const Hit hit = hitAt(e->position().toPoint());
    // Expanding opens the hidden lanes, so the hidden counts are rebuilt, and the taller band
    // leaves less room for the hours, which changes the scroll range. The tap is still sent, with
    // overflow set.
    if (hit.overflow) {
        _allDayExpanded = true;
        relayout();
        syncScrollBar();
        viewport()->update();
    }
    Q_EMIT tapped(hit);
}

void TimeGrid::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && _drag) {
        cancelOwnDrag();
        // Without this the release after Escape would count as a tap.
        _pressPointer.reset();
        e->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

// ---- painting -----------------------------------------------------------------------------

void TimeGrid::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), background());
    // Hours come first and are clipped to their area, then the band and header; the drag ghost
    // goes on top of everything, half transparent.
    paintHours(p);
    paintAllDay(p);
    paintHeader(p);
    if (_drag) {
        const QRectF g = dragGhost();
        p.setOpacity(0.6);
        if (_painter) _painter(p, g, *_drag, false, 0);
        p.setOpacity(1);
    }
}

void TimeGrid::paintHeader(QPainter &p) {
    if (_config.headerHeight <= 0) return;
    const QColor text = gridRole(AppColorRole::calendarHeaderText, kit::textColor());
    const QColor weekend = gridRole(AppColorRole::calendarWeekendText, kit::hintColor());
    const QColor orange = gridRole(AppColorRole::detailPrimaryOrange500, QColor(0xFF, 0x8A, 0x00));
    p.fillRect(QRect(0, 0, viewport()->width(), _config.headerHeight),
               gridRole(AppColorRole::calendarGridHeaderBackground, background()));
    const QLocale loc = gridLocale();
    if (_config.weekNumber && !_config.days.isEmpty()) {
        p.setPen(kit::hintColor());
        p.setFont(kit::kitFont(11, 500));
        p.drawText(QRect(0, 0, kLabelWidth, _config.headerHeight), Qt::AlignCenter,
                   QString::number(_config.days.first().weekNumber()));
    }
    for (int d = 0; d < _config.days.size(); ++d) {
        const QDate day = _config.days[d];
        const QRectF c = dayColumn(d);
        const QRectF top(c.x(), 2, c.width(), 16);
        // Qt counts Monday as 1, so 6 and 7 are Saturday and Sunday.
        const bool off = day.dayOfWeek() >= 6;
        p.setPen(off ? weekend : kit::hintColor());
        p.setFont(kit::kitFont(11, 500));
        p.drawText(top, Qt::AlignCenter, loc.toString(day, QStringLiteral("ddd")));
        // 24 wide, wider for a number that needs it at a large text size.
        p.setFont(kit::kitFont(14, 600));
        const double numWidth = std::max(24.0, p.fontMetrics().horizontalAdvance(QString::number(day.day())) + 8.0);
        const QRectF num(c.center().x() - numWidth / 2, 19, numWidth, 22);
        // Today is taken from the settings, while the line for the current time asks the clock
        // itself.
        if (day == _config.today) {
            p.setPen(Qt::NoPen);
            p.setBrush(orange);
            p.drawRoundedRect(num, 11, 11);
            p.setPen(Qt::white);
        } else {
            p.setPen(off ? weekend : text);
        }
        p.setFont(kit::kitFont(14, 600));
        p.drawText(num, Qt::AlignCenter, QString::number(day.day()));
    }
    p.setPen(gridRole(AppColorRole::calendarGridBorder, kit::withOpacity(kit::textColor(), 0.12)));
    // The half pixel centres the line on a pixel row, so antialiasing does not smear it over two.
    p.drawLine(QPointF(0, _config.headerHeight - 0.5), QPointF(viewport()->width(), _config.headerHeight - 0.5));
}

void TimeGrid::paintAllDay(QPainter &p) {
    if (!_config.allDayRow) return;
    const int top = _config.headerHeight, bottom = topBand();
    p.fillRect(QRect(0, top, viewport()->width(), bottom - top), background());
    const bool collapsed = !_allDayExpanded && laneCount() > kVisibleLanes;
    for (const Placed &pl : _placed) {
        if (!pl.allDay) continue;
        const int lane = int(pl.rect.y());
        // The last visible row is kept for the "more" regions across the whole width, so entries
        // in that lane wait for the band to be expanded.
        if (collapsed && lane >= kVisibleLanes - 1) continue;
        const QRectF r = entryRect(pl.entry.id);
        if (_painter && !r.isEmpty()) _painter(p, r, pl.entry, false, 0);
    }
    if (collapsed)
        for (int d = 0; d < _config.days.size(); ++d) {
            if (_hiddenPerDay[d] <= 0) continue;
            const QRectF c = dayColumn(d);
            const QRectF r(c.x() + 1, top + (kVisibleLanes - 1) * kLaneHeight + 2, c.width() - 2, kLaneHeight - 2);
            // For an overflow region the painter gets an empty entry, true as the marker and the
            // number of hidden entries; for a normal entry these are false and 0.
            if (_painter) _painter(p, r, GridEntry{}, true, _hiddenPerDay[d]);
        }
    p.setPen(gridRole(AppColorRole::calendarGridBorder, kit::withOpacity(kit::textColor(), 0.12)));
    p.drawLine(QPointF(0, bottom - 0.5), QPointF(viewport()->width(), bottom - 0.5));
}

void TimeGrid::paintHours(QPainter &p) {
    const QRect area = hoursArea();
    p.save();
    // Cuts off rows and entries that are scrolled partly under the band.
    p.setClipRect(area);
    const QColor line = gridRole(AppColorRole::calendarHourDivider, kit::withOpacity(kit::textColor(), 0.1));
    const QColor label = gridRole(AppColorRole::calendarTimeText, kit::hintColor());
    const QColor weekendFill = kit::withOpacity(gridRole(AppColorRole::calendarWeekendText, kit::hintColor()), 0.08);
    // The shading and the column lines end with the last hour row, also when the rows are
    // shorter than the page.
    const double rowsTop = area.top() - _offset;
    const double rowsBottom =
            std::min<double>(area.bottom() + 1, rowsTop + (_config.endHour - _config.startHour) * _config.pxPerHour);
    const double shownTop = std::max<double>(area.top(), rowsTop);
    // The shading is filled on whole pixels: an anti-aliased fill of these large translucent
    // rectangles costs several milliseconds a frame.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int d = 0; d < _config.days.size(); ++d) {
        const QRectF c = dayColumn(d);
        if (rowsBottom <= shownTop) break;
        if (_config.days[d].dayOfWeek() >= 6)
            p.fillRect(QRectF(c.x(), shownTop, c.width(), rowsBottom - shownTop), weekendFill);
        p.setPen(line);
        p.drawLine(QPointF(c.x() + 0.5, shownTop), QPointF(c.x() + 0.5, rowsBottom));
    }
    // The rows before and after the working day, when the grid reaches past it.
    if (_config.workStartMinutes >= 0 && _config.workEndMinutes > _config.workStartMinutes && rowsBottom > shownTop) {
        // Work times are minutes after midnight: a start of 540 in a grid from 7:00 at 60 px an
        // hour lies 120 px below the first row, so two rows are shaded. A negative start turns the
        // shading off.
        const double workTop = rowsTop + (_config.workStartMinutes / 60.0 - _config.startHour) * _config.pxPerHour;
        const double workBottom = rowsTop + (_config.workEndMinutes / 60.0 - _config.startHour) * _config.pxPerHour;
        const QColor offHours = kit::withOpacity(kit::textColor(), 0.04);
        const double left = kLabelWidth, width = viewport()->width() - kLabelWidth;
        if (workTop > shownTop)
            p.fillRect(QRectF(left, shownTop, width, std::min(workTop, rowsBottom) - shownTop), offHours);
        if (workBottom < rowsBottom)
            p.fillRect(QRectF(left, std::max(workBottom, shownTop), width, rowsBottom - std::max(workBottom, shownTop)),
                       offHours);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(kit::kitFont(11));
    // From 8 to 18 with 30-minute slots there are 20 slots and 21 lines, as the loop includes the
    // closing one. That last line gets no label, because its hour has no row.
    const int slots = (_config.endHour - _config.startHour) * 60 / std::max(1, _config.slotMinutes);
    for (int s = 0; s <= slots; ++s) {
        const double y = area.top() + s * _config.slotMinutes / 60.0 * _config.pxPerHour - _offset;
        const bool hour = (s * _config.slotMinutes) % 60 == 0;
        p.setPen(hour ? line : kit::withOpacity(line, 0.5));
        p.drawLine(QPointF(kLabelWidth, y + 0.5), QPointF(viewport()->width(), y + 0.5));
        if (hour && s < slots) {
            const int h = _config.startHour + s * _config.slotMinutes / 60;
            p.setPen(label);
            p.drawText(QRectF(0, y + 2, kLabelWidth - 8, 16), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
        }
    }
    // Marked regions under the entries.
    for (const Region &r : _regions) {
        const int d = int(_config.days.isEmpty() ? -1 : _config.days.first().daysTo(r.start.date()));
        if (d < 0 || d >= _config.days.size()) continue;
        const QRectF c = dayColumn(d);
        const double y1 = yOfTime(r.start.time(), r.start.date());
        // A region is drawn in the column of its start day; one that ends on a later day runs to
        // the bottom of that day. Very short regions keep a height of 2 px.
        const double y2 = r.end.date() > r.start.date() ? yOfTime(QTime(23, 59, 59), r.start.date()) + 1
                                                        : yOfTime(r.end.time(), r.end.date());
        const QRectF box(c.x() + 1, y1, c.width() - 2, std::max(2.0, y2 - y1));
        p.fillRect(box, r.color);
        if (!r.text.isEmpty()) {
            p.setPen(kit::textColor());
            p.setFont(kit::kitFont(11, 600));
            p.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, r.text);
        }
    }
    for (const Placed &pl : _placed) {
        if (pl.allDay) continue;
        const QRectF r = pl.rect.translated(0, area.top() - _offset);
        // Items scrolled out of view are skipped before the painter callback is called.
        if (!r.intersects(area)) continue;
        if (pl.hidden > 0) {
            // The entries a narrow column cannot hold stand as one block over the time they
            // cover, so "+N" reads as that many tasks there and not as a stray label.
            p.setPen(Qt::NoPen);
            p.setBrush(kit::withOpacity(gridRole(AppColorRole::calendarCellHighlight, kit::textColor()), 0.5));
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 6, 6);
        }
        if (_painter) _painter(p, r, pl.entry, pl.hidden > 0, pl.hidden);
    }
    if (_config.nowLine) {
        // The time is read on each paint, so the line moves when the grid is repainted. If the
        // current time is outside the shown hours, the clip hides it.
        const QDateTime now = toWallClock(Clock::instance().now());
        const int d = int(_config.days.isEmpty() ? -1 : _config.days.first().daysTo(now.date()));
        if (d >= 0 && d < _config.days.size()) {
            const QRectF c = dayColumn(d);
            const double y = yOfTime(now.time(), now.date());
            const QColor red = gridRole(AppColorRole::calendarTimeIndicator, QColor(0xE5, 0x39, 0x35));
            p.setPen(QPen(red, 2));
            p.drawLine(QPointF(c.x(), y), QPointF(c.right(), y));
            p.setBrush(red);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(c.x() + 3, y), 4, 4);
        }
    }
    // Lifts the clip, which would otherwise keep the band and header from being painted.
    p.restore();
}

} // namespace vel::calendar
