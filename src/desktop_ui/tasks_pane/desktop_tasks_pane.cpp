#include "desktop_ui/tasks_pane/desktop_tasks_pane.h"

#include "core/async/async.h"
#include "data/services/settings_service/settings_service.h"
#include "screens/widgets/kit/kit_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vel::tasks_pane {

class PlannerResizeHandle : public QWidget {
public:
    explicit PlannerResizeHandle(DesktopTasksPane *pane) : QWidget(pane), _pane(pane) {
        setObjectName(QStringLiteral("PlannerResizeHandle"));
        setCursor(Qt::SplitHCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(kit::loc(QStringLiteral("tp_resize_planner")));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(width() / 2, 0, 1, height()), kit::role(AppColorRole::subtleDivider, kit::hintColor()));
    }
    void mousePressEvent(QMouseEvent *e) override { _last = e->globalPosition().toPoint().x(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        const int x = e->globalPosition().toPoint().x();
        _pane->dragHandle(x - _last);
        _last = x;
    }
    void mouseReleaseEvent(QMouseEvent *) override { _pane->finishDrag(); }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Left) _pane->stepWider();
        else if (e->key() == Qt::Key_Right) _pane->stepNarrower();
        else QWidget::keyPressEvent(e);
    }

private:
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
    if (_settings) {
        std::optional<double> stored;
        const SettingValue v = _settings->getParameter(SettingsArgument::macDailyPlannerWidth);
        if (const double *d = std::get_if<double>(&v)) stored = *d;
        _width = restoredWidth(stored);
    }
    relayout();
}

QWidget *DesktopTasksPane::handle() const { return _handle; }

int DesktopTasksPane::largestPlannerWidth(int available) {
    return std::clamp(available - kNavigationWidth - kHandle, kMinPlanner, kMaxPlanner);
}

double DesktopTasksPane::restoredWidth(const std::optional<double> &stored) {
    if (!stored || !std::isfinite(*stored) || *stored < kMinPlanner) return kDefaultPlanner;
    return std::clamp(*stored, double(kMinPlanner), double(kMaxPlanner));
}

int DesktopTasksPane::shownPlannerWidth() const {
    // The pane's own width stands for the content area beside the 320-pixel navigation column.
    const int largest = largestPlannerWidth(width() + kNavigationWidth);
    return int(std::lround(std::clamp(_width, double(kMinPlanner), double(largest))));
}

void DesktopTasksPane::setPlannerAvailable(bool on) {
    if (_available == on) return;
    _available = on;
    relayout();
}

void DesktopTasksPane::togglePlanner() {
    _collapsed = !_collapsed;
    relayout();
}

void DesktopTasksPane::dragHandle(int dx) {
    const int largest = largestPlannerWidth(width() + kNavigationWidth);
    const double from = std::clamp(_width, double(kMinPlanner), double(largest));
    _width = std::clamp(from - dx, double(kMinPlanner), double(largest));
    relayout();
}

void DesktopTasksPane::finishDrag() { save(); }

void DesktopTasksPane::stepWider() {
    const int largest = largestPlannerWidth(width() + kNavigationWidth);
    _width = std::clamp(double(shownPlannerWidth() + kStep), double(kMinPlanner), double(largest));
    relayout();
    save();
}

void DesktopTasksPane::stepNarrower() {
    const int largest = largestPlannerWidth(width() + kNavigationWidth);
    _width = std::clamp(double(shownPlannerWidth() - kStep), double(kMinPlanner), double(largest));
    relayout();
    save();
}

void DesktopTasksPane::save() {
    if (!_settings) return;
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
    const bool planner = _available && !_collapsed;
    const int plannerWidth = planner ? shownPlannerWidth() : 0;
    const int handle = planner ? kHandle : 0;
    _content->setGeometry(0, 0, std::max(0, width() - plannerWidth - handle), height());
    _handle->setVisible(planner);
    _place->setVisible(planner);
    if (planner) {
        _handle->setGeometry(width() - plannerWidth - handle, 0, handle, height());
        _place->setGeometry(width() - plannerWidth, 0, plannerWidth, height());
    }
}

} // namespace vel::tasks_pane
