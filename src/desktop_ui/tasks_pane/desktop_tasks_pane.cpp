/*
 * Places the content, a resize handle and the planner's place side by side by hand, the planner at
 * the right edge. _width holds the wanted width, and each layout clamps it to the room there is.
 * Changes of state go through relayout, which sets the geometry, and publish, which hands the
 * current values to _scope. Changing the list, the day or the collapsed state also clears the drag
 * channel. The width is read from the settings at construction and written back after a drag or a
 * step.
 */
#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"

#include "core/async/async.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/tasks_pane/planner_scope.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vel::tasks_pane {

// Turns mouse, keyboard and screen reader input into calls on the pane and keeps no width of its
// own. While the pane is not interactive, none of them changes the width.
class PlannerResizeHandle : public QWidget {
public:
    explicit PlannerResizeHandle(DesktopTasksPane *pane) : QWidget(pane), _pane(pane) {
        setObjectName(QStringLiteral("PlannerResizeHandle"));
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(kit::loc(QStringLiteral("tp_resize_planner")));
        // Adjustable for a screen reader: the increase action widens the planner by a step.
        kit::a11y::setAdjustable(this, [this](int direction) {
            if (!_pane->interactive()) return;
            if (direction > 0) _pane->stepWider();
            else _pane->stepNarrower();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 0, 1, height()), kit::role(AppColorRole::subtleDivider, kit::hintColor()));
    }
    // Global coordinates, because the handle itself moves under the pointer during a drag and
    // local ones would shift with it.
    void mousePressEvent(QMouseEvent *e) override { _last = e->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!_pane->interactive()) return;
        const int x = e->globalPosition().toPoint().x();
        _pane->dragHandle(x - _last);
        _last = x;
    }
    // The moves change the width in memory only; the setting is written once, on release.
    void mouseReleaseEvent(QMouseEvent *) override {
        if (_pane->interactive()) _pane->finishDrag();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (!_pane->interactive()) return QWidget::keyPressEvent(e);
        // The planner lies to the right of the handle, so moving the divider left widens it.
        if (e->key() == Qt::Key_Left) _pane->stepWider();
        else if (e->key() == Qt::Key_Right) _pane->stepNarrower();
        else QWidget::keyPressEvent(e);
    }

private:
    // Also the parent widget, so it outlives the handle.
    DesktopTasksPane *_pane;
    int _last = 0;
};

DesktopTasksPane::DesktopTasksPane(QWidget *content, SettingsService *settings, QWidget *parent)
    : QWidget(parent), _content(content), _settings(settings) {
    setObjectName(QStringLiteral("DesktopTasksPane"));
    _content->setParent(this);
    _place = new QWidget(this);
    _place->setObjectName(QStringLiteral("DailyPlannerPlace"));
    _handle = new PlannerResizeHandle(this);
    _channel = new ExternalDragChannel(this);
    _scope = new DesktopDailyPlannerScope(this, [this] { togglePlanner(); });
    // Tab reads the content, then the handle, then the planner, each as a column of its own.
    kit::a11y::setReadingColumn(_content);
    kit::a11y::setReadingColumn(_handle);
    kit::a11y::setReadingColumn(_place);
    if (_settings) {
        // Stays empty when the setting holds something other than a double, and restoredWidth then
        // gives the default.
        std::optional<double> stored;
        const SettingValue v = _settings->getParameter(SettingsArgument::macDailyPlannerWidth);
        if (const double *d = std::get_if<double>(&v)) stored = *d;
        _width = restoredWidth(stored);
    }
    // relayout comes first because it settles _fits, which publish reads. The call to publish is
    // still needed: relayout publishes only when _fits changes, and the scope must get its first
    // values either way.
    relayout();
    publish();
    // Buttons made before the content came under the pane find the scope now.
    for (auto *b : _content->findChildren<DesktopDailyPlannerToggleButton *>()) b->attach();
}

QWidget *DesktopTasksPane::handle() const { return _handle; }

// Never less than kMinPlanner, even in a tiny window, so callers can use it as the upper bound of
// a clamp.
int DesktopTasksPane::largestPlannerWidth(int available) {
    return std::clamp(available - kMinList - kHandle, kMinPlanner, kMaxPlanner);
}

// The same sum as in largestPlannerWidth, before its clamp: the planner fits when what the list
// and handle leave is at least kMinPlanner.
bool DesktopTasksPane::plannerFits(int available) { return available - kHandle - kMinPlanner >= kMinList; }

// A width that is missing, not finite or too small gives the default rather than the minimum; one
// that is too large is cut to the maximum. The finite check matters because a NaN would pass
// through the clamp.
double DesktopTasksPane::restoredWidth(const std::optional<double> &stored) {
    if (!stored || !std::isfinite(*stored) || *stored < kMinPlanner) return kDefaultPlanner;
    return std::clamp(*stored, double(kMinPlanner), double(kMaxPlanner));
}

// _width is left as it is, so a planner squeezed by a small window gets its wanted width back when
// the window grows.
int DesktopTasksPane::shownPlannerWidth() const {
    const int largest = largestPlannerWidth(width());
    return int(std::lround(std::clamp(_width, double(kMinPlanner), double(largest))));
}

void DesktopTasksPane::setPlannerAvailable(bool on) {
    if (_available == on) return;
    _available = on;
    relayout();
    publish();
}

// Needs no publish of its own: the flag acts only through _fits, and relayout publishes when that
// changes.
void DesktopTasksPane::setNarrowWindow(bool on) {
    if (_narrowWindow == on) return;
    _narrowWindow = on;
    relayout();
}

bool DesktopTasksPane::plannerShown() const { return _available && !_collapsed && _fits; }

void DesktopTasksPane::togglePlanner() {
    _channel->clear(); // a drag in flight is abandoned
    _collapsed = !_collapsed;
    relayout();
    publish();
}

void DesktopTasksPane::setInteractive(bool on) {
    if (_interactive == on) return;
    _interactive = on;
    _handle->setCursor(on ? Qt::SplitHCursor : Qt::ArrowCursor);
    publish();
}

void DesktopTasksPane::setDragEnabled(bool on) {
    if (_dragEnabled == on) return;
    _dragEnabled = on;
    // Only switching off abandons a drag.
    if (!calendarDropEnabled()) _channel->clear();
    publish();
}

bool DesktopTasksPane::calendarDropEnabled() const {
    if (!_dragEnabled || !_shown) return false;
    switch (_shown->taskType) {
    case TaskType::today:
    case TaskType::date:
    case TaskType::project:
    case TaskType::tag:
    case TaskType::marker:
    case TaskType::byMe:
    case TaskType::toMe: return true;
    default: return false;
    }
}

void DesktopTasksPane::setShownList(std::shared_ptr<const TaskArgument> argument) {
    // Compares the pointers, not the contents: an equal argument in a new object counts as another
    // list and ends the drag in flight.
    if (argument == _shown) return;
    _shown = std::move(argument);
    _channel->clear();
    publish();
}

// Nothing to publish, as the day is not among the scope's values.
void DesktopTasksPane::setSelectedDay(const QDate &day) {
    if (day == _day) return;
    _day = day;
    _channel->clear();
}

void DesktopTasksPane::publish() {
    // Without room for it the planner is not on offer: its button goes with it.
    _scope->setValues({_available && _fits, _collapsed, _interactive, calendarDropEnabled() ? _channel : nullptr});
}

void DesktopTasksPane::dragHandle(int dx) {
    const int largest = largestPlannerWidth(width());
    // Starts from the width on screen, not the wanted one. If 500 is wanted but only 400 fits, a
    // drag of 10 to the right gives 390 at once; from 500 it would give 490, clamped to 400, and
    // the handle would seem stuck.
    const double from = std::clamp(_width, double(kMinPlanner), double(largest));
    _width = std::clamp(from - dx, double(kMinPlanner), double(largest));
    relayout();
}

void DesktopTasksPane::finishDrag() { save(); }

void DesktopTasksPane::stepWider() {
    const int largest = largestPlannerWidth(width());
    // Steps from the shown width for the same reason as a drag, so the first press has a visible
    // effect.
    _width = std::clamp(double(shownPlannerWidth() + kStep), double(kMinPlanner), double(largest));
    relayout();
    save();
}

void DesktopTasksPane::stepNarrower() {
    const int largest = largestPlannerWidth(width());
    _width = std::clamp(double(shownPlannerWidth() - kStep), double(kMinPlanner), double(largest));
    relayout();
    save();
}

void DesktopTasksPane::save() {
    if (!_settings) return;
    // The service and the width are passed as parameters and the pane is not captured, so the
    // write can finish after the pane is gone.
    auto job = [](SettingsService *s, double w) -> QCoro::Task<> {
        try {
            auto write = s->updateParameter(SettingsArgument::macDailyPlannerWidth, w);
            co_await std::move(write);
        } catch (...) {
            // the width in memory stays; nothing to tell the user
        }
    }(_settings, _width);
    async::detach(std::move(job), QStringLiteral("Planner width"));
}

void DesktopTasksPane::resizeEvent(QResizeEvent *) { relayout(); }

void DesktopTasksPane::relayout() {
    const bool fits = !_narrowWindow && plannerFits(width());
    if (fits != _fits) {
        // Set before publishing, which reads it, and before plannerShown below, which decides the
        // rest of the layout.
        _fits = fits;
        publish();
    }
    const bool planner = plannerShown();
    const int plannerWidth = planner ? shownPlannerWidth() : 0;
    const int handle = planner ? kHandle : 0;
    // Without the planner both deductions are 0 and the content fills the pane.
    _content->setGeometry(0, 0, std::max(0, width() - plannerWidth - handle), height());
    _handle->setVisible(planner);
    _place->setVisible(planner);
    if (planner) {
        // Repeated at each layout, since the upper limit changes with the pane's width and not
        // only with the planner's.
        kit::a11y::setValue(_handle, plannerWidth, kMinPlanner, largestPlannerWidth(width()), kStep);
        _handle->setGeometry(width() - plannerWidth - handle, 0, handle, height());
        _place->setGeometry(width() - plannerWidth, 0, plannerWidth, height());
    }
}

} // namespace vel::tasks_pane
