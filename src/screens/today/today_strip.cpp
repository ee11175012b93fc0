/*
 * Paints a month page of six weeks and turns presses on it into a day, week or month selection in
 * the shared calendar dates. Mouse and accessibility input both pass through guarded, which may
 * wait for a caller's check, and end in one of the select methods; these write the dates, repaint
 * and emit selectionChanged. Turning a page moves only the focused day and reads the task marks
 * again. Painting, hit testing and accessible nodes share the same rectangles and dayInSelection,
 * so they agree on what is where. Coroutines can outlast the widget, so they check the shared
 * _alive flag before touching it again.
 */
#include "screens/today/today_strip.h"

#include "core/async/abandoned.h"
#include "core/async/async.h"
#include "core/utils/clock/clock.h"
#include "core/utils/dates/week_calculator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace vel {

namespace {
constexpr int kHeader = 40;
constexpr int kWeekdays = 24;
// Six rows fit every month: at most 6 leading days and 31 days of the month take 37 of the 42
// cells. At the minimum height of 232 the grid keeps 232 - 40 - 24 = 168 pixels, 28 for each row.
constexpr int kRows = 6;
constexpr int kWeekColumn = 32;

QDateTime midnight(const QDate &d) { return QDateTime(d, QTime(0, 0)); }
} // namespace

TodayStrip::TodayStrip(CalendarDates &dates, MarkerLoader markers, QWidget *parent)
    : QWidget(parent), _dates(dates), _markerLoader(std::move(markers)) {
    setObjectName(QStringLiteral("TodayStrip"));
    setMinimumHeight(232);
    auto button = [this](const QString &name, const QString &icon, int rotation) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFixedSize(24, 32);
        // Tinted again in a new look: the navigation icon colour is shared by no other role.
        auto tint = [b, icon, rotation] {
            const QPixmap px = kit::iconPixmap(icon, QSize(16, 16),
                                               kit::role(AppColorRole::macNavigationIcon, kit::hintColor()), 2.0);
            b->setIcon(QIcon(px.transformed(QTransform().rotate(rotation))));
        };
        tint();
        // The callback is used after the constructor has returned, so tint holds the button, icon
        // name and rotation by value.
        kit::onLookChange(b, tint);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    _prev = button(QStringLiteral("StripPrevious"), QStringLiteral("assets/icons/chevron_right.svg"), 180);
    _next = button(QStringLiteral("StripNext"), QStringLiteral("assets/icons/chevron_right.svg"), 0);
    _prev->setAccessibleName(kit::loc(QStringLiteral("cal_previous_month")));
    _next->setAccessibleName(kit::loc(QStringLiteral("cal_next_month")));
    connect(_prev, &QToolButton::clicked, this, &TodayStrip::previousPage);
    connect(_next, &QToolButton::clicked, this, &TodayStrip::nextPage);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] { guarded([this] { selectMonth(); }); });
    // Needs both buttons, so it comes after they are made; the first read of the marks starts
    // right after it.
    refreshButtons();
    reloadMarkers();
    attachAccessibility(this);
}

// Coroutines still waiting hold their own copy of this pointer and see false when they resume.
TodayStrip::~TodayStrip() { *_alive = false; }

// The strip reads _dates by reference and cannot work without it. When the owner goes, the flag
// stops waiting coroutines, hiding keeps paintEvent from reading the dates, and deletion waits for
// the event loop. A null owner sets up nothing.
void TodayStrip::endWith(QObject *datesOwner) {
    if (!datesOwner) return;
    connect(datesOwner, &QObject::destroyed, this, [this] {
        *_alive = false;
        hide();
        deleteLater();
    });
}

// Compares the first of the focused month, so the month that contains kFirstDay is the last one
// reachable going back, even if kFirstDay falls in its middle.
bool TodayStrip::canGoBack() const {
    const QDate f = _dates.focusedDay().date();
    return QDate(f.year(), f.month(), 1) > kFirstDay;
}
bool TodayStrip::canGoForward() const {
    const QDate f = _dates.focusedDay().date();
    return QDate(f.year(), f.month(), 1) < QDate(kLastDay.year(), kLastDay.month(), 1);
}

// Places the buttons from the right edge: at a width of 256 the next button starts at 232 and the
// previous one at 208, clear of the title, which ends at 200.
void TodayStrip::refreshButtons() {
    _prev->setEnabled(canGoBack());
    _next->setEnabled(canGoForward());
    const int w = width();
    _next->move(w - _next->width(), 4);
    _prev->move(w - _next->width() - _prev->width(), 4);
}

// Shows the page of the given day, held within the allowed range. The selection stays as it is;
// only the focused day moves. Day node keys contain dates, so a new page means new nodes and not
// just new states.
void TodayStrip::turnTo(const QDate &focused) {
    QDate d = std::clamp(focused, kFirstDay, kLastDay);
    _dates.setFocusedDay(midnight(d));
    refreshButtons();
    reloadMarkers();
    update();
    nodesChanged();
    nodeNameChanged(QStringLiteral("title"));
}

void TodayStrip::previousPage() {
    if (!canGoBack()) return;
    const QDate f = _dates.focusedDay().date();
    // Goes by the first of the month, so a focused 31st cannot be shortened or skip a month on the
    // way.
    turnTo(QDate(f.year(), f.month(), 1).addMonths(-1));
}

void TodayStrip::nextPage() {
    if (!canGoForward()) return;
    const QDate f = _dates.focusedDay().date();
    turnTo(QDate(f.year(), f.month(), 1).addMonths(1));
}

void TodayStrip::reloadMarkers() {
    // Set before the check below, so a read already running finds the request when its query
    // returns.
    _reloadRequested = true;
    if (_markersLoading) return; // the running read goes round once more
    auto job = loadMarkers();
    async::detach(std::move(job), QStringLiteral("Today strip markers"));
}

QCoro::Task<> TodayStrip::loadMarkers() {
    if (!_markerLoader) co_return;
    auto alive = _alive;
    _markersLoading = true;
    // Clears the loading flag on every way out, exceptions included; left set, it would make
    // reloadMarkers return early from then on. A strip that is gone is not touched.
    struct Done {
        std::shared_ptr<bool> alive;
        TodayStrip *strip;
        ~Done() {
            if (*alive) strip->_markersLoading = false;
        }
    } done{alive, this};
    // One pass for each request that is still open. Requests made during a query collapse into a
    // single further pass, which uses the day focused by then.
    while (*alive && _reloadRequested) {
        _reloadRequested = false;
        const QDate centre = _dates.focusedDay().date();
        _markerCentre = centre;
        ++_markerLoads;
        const QDateTime from = midnight(centre.addDays(-kMarkerDays));
        const QDateTime until(centre.addDays(kMarkerDays), QTime(23, 59, 59));
        auto query = _markerLoader(from, until);
        QList<QDate> days;
        try {
            days = co_await std::move(query);
        } catch (const async::Abandoned &) {
            // Caught ahead of the general handler so that an abandoned query is never answered
            // with another read.
            throw;
        } catch (...) {
            // The flag is tested first because _reloadRequested belongs to the strip and may be
            // gone. A failure ends the loop only when no newer request waits.
            if (!*alive || !_reloadRequested) throw;
            continue; // a newer request reads again
        }
        // A newer request (a page turned, a task changed) reads again instead.
        if (!*alive || _reloadRequested) continue;
        // Replaces the whole set, so marks outside the window just read disappear.
        _dates.markedDays = QSet<QDate>(days.begin(), days.end());
        update();
        // The description of a day node mentions its tasks, so the nodes are reported as changed
        // along with the picture.
        QAccessible::State any;
        everyNodeStateChanged(any);
    }
}

// The Monday on or before the first of the focused month. Qt counts Monday as 1, so for March
// 2025, which starts on a Saturday (6), it goes back 5 days to 24 February.
QDate TodayStrip::firstShownDay() const {
    const QDate f = _dates.focusedDay().date();
    const QDate first(f.year(), f.month(), 1);
    return first.addDays(1 - first.dayOfWeek());
}

QRect TodayStrip::titleRect() const { return QRect(4, 0, width() - 60, kHeader); }

QRect TodayStrip::gridRect() const { return QRect(0, kHeader + kWeekdays, width(), height() - kHeader - kWeekdays); }

// An empty rectangle means the day is not on this page, and callers rely on that. Example at 256
// by 232 on the March 2025 page: 5 March has index 9, so column 2 and row 1, giving x = 32 + 2 *
// 32 = 96 and y = 64 + 28 = 92.
QRect TodayStrip::dayRect(const QDate &day) const {
    const int index = int(firstShownDay().daysTo(day));
    if (index < 0 || index >= kRows * 7) return {};
    const QRect g = gridRect();
    const double cw = (g.width() - kWeekColumn) / 7.0;
    const double rh = g.height() / double(kRows);
    const int col = index % 7, row = index / 7;
    return QRect(int(g.left() + kWeekColumn + col * cw), int(g.top() + row * rh), int(cw), int(rh));
}

QRect TodayStrip::weekRect(int row) const {
    const QRect g = gridRect();
    const double rh = g.height() / double(kRows);
    return QRect(g.left(), int(g.top() + row * rh), kWeekColumn, int(rh));
}

// Days outside the allowed range are ignored. Week and month are cleared because dayInSelection
// looks at them before the date. A day of a neighbouring month, such as 6 April on the March 2025
// page, also turns the page.
void TodayStrip::selectDay(const QDate &day) {
    if (day < kFirstDay || day > kLastDay) return;
    _dates.selectedWeek.reset();
    _dates.selectedMonth.reset();
    _dates.setSelectedDate(midnight(day));
    if (day.month() != _dates.focusedDay().date().month() || day.year() != _dates.focusedDay().date().year())
        turnTo(day);
    update();
    selectionShown();
    Q_EMIT selectionChanged();
}

void TodayStrip::selectWeekOfRow(int row) {
    if (row < 0 || row >= kRows) return;
    const QDate monday = firstShownDay().addDays(7 * row);
    _dates.selectedMonth.reset();
    _dates.selectedWeek = WeekCalculator::getIsoWeekNumber(midnight(monday));
    // dayInSelection finds the chosen week from this date and not from the week number, so the two
    // are set together.
    _dates.setSelectedDate(midnight(monday));
    _dates.setSelectedYear(monday.year());
    update();
    selectionShown();
    Q_EMIT selectionChanged();
}

// Chooses the month of the page shown, which need not be the month of the day chosen before.
void TodayStrip::selectMonth() {
    const QDate f = _dates.focusedDay().date();
    _dates.selectedWeek.reset();
    _dates.selectedMonth = midnight(QDate(f.year(), f.month(), 1));
    _dates.setSelectedDate(*_dates.selectedMonth);
    update();
    selectionShown();
    Q_EMIT selectionChanged();
}

// Month goes before week and week before day. For a week, the date is taken back to its Monday and
// the seven days from there match.
bool TodayStrip::dayInSelection(const QDate &day) const {
    const QDate sel = _dates.selectedDate().date();
    if (_dates.selectedMonth) {
        const QDate m = _dates.selectedMonth->date();
        return day.year() == m.year() && day.month() == m.month();
    }
    if (_dates.selectedWeek) {
        const QDate start = sel.addDays(1 - sel.dayOfWeek());
        return day >= start && day < start.addDays(7);
    }
    return day == sel;
}

// Returning here also spares the user the beforeSelect check.
void TodayStrip::clickDay(const QDate &day) {
    // The day already chosen alone: nothing to change, nothing to load.
    if (day == _dates.selectedDate().date() && !_dates.selectedWeek && !_dates.selectedMonth) return;
    guarded([this, day] { selectDay(day); });
}

// Runs the selection at once when no check is set, otherwise after the check agrees; a refusal
// drops it.
void TodayStrip::guarded(std::function<void()> select) {
    if (!beforeSelect) return select();
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine. Captures would die with the temporary lambda while the coroutine still waits.
    auto job = [](TodayStrip *self, std::shared_ptr<bool> alive, std::function<void()> select) -> QCoro::Task<> {
        auto check = self->beforeSelect();
        const bool ok = co_await std::move(check);
        if (ok && *alive) select();
    }(this, _alive, std::move(select));
    async::detach(std::move(job), QStringLiteral("Today strip selection"));
}

void TodayStrip::mousePressEvent(QMouseEvent *e) {
    const QPoint pos = e->position().toPoint();
    // The month is selected by holding the title, so a stray click on it changes nothing.
    if (titleRect().contains(pos)) return _longPress->start();
    for (int row = 0; row < kRows; ++row)
        if (weekRect(row).contains(pos)) return guarded([this, row] { selectWeekOfRow(row); });
    const QDate first = firstShownDay();
    for (int i = 0; i < kRows * 7; ++i)
        if (const QDate day = first.addDays(i); dayRect(day).contains(pos)) return clickDay(day);
}

// Letting go before the interval is over cancels the month selection.
void TodayStrip::mouseReleaseEvent(QMouseEvent *e) {
    _longPress->stop();
    QWidget::mouseReleaseEvent(e);
}

// ---- accessible nodes ---------------------------------------------------------------------

QString TodayStrip::monthTitle() const {
    const QDate f = _dates.focusedDay().date();
    QString title = QLocale(kit::language()).standaloneMonthName(f.month(), QLocale::LongFormat);
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    return title + QLatin1Char(' ') + QString::number(f.year());
}

void TodayStrip::selectionShown() {
    QAccessible::State selected;
    selected.selected = true;
    everyNodeStateChanged(selected);
}

int TodayStrip::nodeCount(const QString &parent) const { return parent.isEmpty() ? 1 + kRows + kRows * 7 : 0; }

// Index 0 is the title, 1 to 6 are the weeks and 7 to 48 the days. On the March 2025 page, index 7
// gives D:2025-02-24 and index 48 gives D:2025-04-06.
QString TodayStrip::nodeKey(const QString &parent, int index) const {
    if (!parent.isEmpty() || index < 0 || index >= nodeCount({})) return {};
    if (index == 0) return QStringLiteral("title");
    if (index <= kRows) return QStringLiteral("W:%1").arg(index - 1);
    return QStringLiteral("D:") + firstShownDay().addDays(index - 1 - kRows).toString(Qt::ISODate);
}

std::optional<a11y::PaintedNode> TodayStrip::node(const QString &key) const {
    a11y::PaintedNode n;
    n.role = QAccessible::Button;
    n.actions = {QAccessibleActionInterface::pressAction()};
    n.state.selectable = true;
    if (key == QLatin1String("title")) {
        n.name = monthTitle();
        n.state.selected = bool(_dates.selectedMonth);
        n.rect = titleRect();
        return n;
    }
    if (key.startsWith(QLatin1String("W:"))) {
        bool ok = false;
        const int row = key.mid(2).toInt(&ok);
        if (!ok || row < 0 || row >= kRows) return std::nullopt;
        const QDate monday = firstShownDay().addDays(7 * row);
        n.name = kit::loc(QStringLiteral("cal_week_number"))
                         .replace(QLatin1String("{number}"),
                                  QString::number(WeekCalculator::getIsoWeekNumber(midnight(monday))));
        // With a month chosen no week is marked, although its days are; paintEvent follows the
        // same rule.
        n.state.selected = _dates.selectedWeek && !_dates.selectedMonth && dayInSelection(monday);
        n.rect = weekRect(row);
        return n;
    }
    if (!key.startsWith(QLatin1String("D:"))) return std::nullopt;
    const QDate day = QDate::fromString(key.mid(2), Qt::ISODate);
    const QRect r = dayRect(day);
    // A day that has left the page since its key was handed out has no node.
    if (r.isEmpty()) return std::nullopt;
    n.name = a11y::spokenDate(day);
    QStringList notes;
    if (day == Clock::instance().now().date()) notes << kit::loc(QStringLiteral("today"));
    if (_dates.markedDays.contains(day)) notes << kit::loc(QStringLiteral("cal_has_tasks"));
    n.description = notes.join(QStringLiteral(", "));
    n.role = QAccessible::Cell;
    n.state.focusable = true;
    n.state.selected = dayInSelection(day);
    n.state.disabled = day < kFirstDay || day > kLastDay;
    n.rect = r;
    return n;
}

// A press here chooses the month at once, as the action has no hold. It goes through guarded like
// the mouse does, so the check cannot be passed by.
void TodayStrip::nodeAction(const QString &key, const QString &) {
    if (key == QLatin1String("title")) return guarded([this] { selectMonth(); });
    if (key.startsWith(QLatin1String("W:"))) {
        const int row = key.mid(2).toInt();
        return guarded([this, row] { selectWeekOfRow(row); });
    }
    const QDate day = QDate::fromString(key.mid(2), Qt::ISODate);
    if (!dayRect(day).isEmpty()) clickDay(day);
}

void TodayStrip::paintEvent(QPaintEvent *) {
    // The focused day can be moved by others who share the dates, and the width may have changed,
    // so the buttons are brought up to date with each painting.
    refreshButtons();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QLocale locale(kit::language());
    const QDate f = _dates.focusedDay().date();
    const QColor text = kit::textColor();
    const QColor hint = kit::hintColor();
    const QColor accent = kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor());
    p.setFont(kit::kitFont(15, 600));
    p.setPen(text);
    p.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft, monthTitle());

    const QRect g = gridRect();
    const double cw = (g.width() - kWeekColumn) / 7.0;
    p.setFont(kit::kitFont(11, 500));
    p.setPen(hint);
    for (int c = 0; c < 7; ++c) {
        QString name = locale.standaloneDayName(c + 1, QLocale::ShortFormat);
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        p.drawText(QRectF(g.left() + kWeekColumn + c * cw, kHeader, cw, kWeekdays), Qt::AlignCenter, name.left(2));
    }
    const QDate first = firstShownDay();
    const QDate today = Clock::instance().now().date();
    for (int row = 0; row < kRows; ++row) {
        const QDate monday = first.addDays(7 * row);
        const QRect wr = weekRect(row).adjusted(2, 3, -2, -3);
        const bool weekSelected = _dates.selectedWeek && !_dates.selectedMonth && dayInSelection(monday);
        if (weekSelected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(wr), 6, 6);
            p.fillPath(path, kit::withOpacity(accent, 0.16));
        }
        p.setFont(kit::kitFont(10, 500));
        p.setPen(weekSelected ? accent : hint);
        p.drawText(wr, Qt::AlignCenter, QString::number(WeekCalculator::getIsoWeekNumber(midnight(monday))));
        for (int c = 0; c < 7; ++c) {
            const QDate day = monday.addDays(c);
            const QRect r = dayRect(day).adjusted(2, 2, -2, -2);
            const bool inMonth = day.month() == f.month();
            const bool selected = dayInSelection(day);
            const bool outOfRange = day < kFirstDay || day > kLastDay;
            if (selected) {
                QPainterPath path;
                path.addRoundedRect(QRectF(r), 8, 8);
                // A single day gets the full accent colour; the days of a week or month get a
                // light tint, on which the usual text colours stay readable.
                p.fillPath(path, _dates.selectedWeek || _dates.selectedMonth ? kit::withOpacity(accent, 0.16) : accent);
            }
            // The first match wins: white on a solid fill, then today, then days of this month
            // within range; the rest are faded.
            QColor c2 = selected && !_dates.selectedWeek && !_dates.selectedMonth ? QColor(Qt::white)
                    : day == today                                                ? accent
                    : inMonth && !outOfRange                                      ? text
                                                                                  : kit::withOpacity(hint, 0.6);
            p.setFont(kit::kitFont(13, day == today ? 700 : 400));
            p.setPen(c2);
            // The number is centred in a box 8 pixels shorter, which leaves room for the mark
            // below it.
            p.drawText(r.adjusted(0, 0, 0, -8), Qt::AlignCenter, QString::number(day.day()));
            if (_dates.markedDays.contains(day)) {
                p.setPen(Qt::NoPen);
                p.setBrush(selected && !_dates.selectedWeek && !_dates.selectedMonth ? QColor(Qt::white) : accent);
                p.drawEllipse(QPointF(r.center().x() + 0.5, r.bottom() - 3), 2.2, 2.2);
            }
            // Drawn last and around the full cell, so the outline stays visible over a selected
            // day. The brush is cleared because a mark may have left one set.
            if (dropHighlight && *dropHighlight == day) {
                p.setPen(QPen(kit::role(AppColorRole::borderPrimaryOrange500, accent), 2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(dayRect(day)).adjusted(1, 1, -1, -1), 4, 4);
            }
        }
    }
}

} // namespace vel
