#pragma once

// The middle and right of the desktop tasks pane: the task content and, on the Today list with a
// single day chosen, the place of the daily planner behind an 8-pixel resize handle. The pane
// owns the planner's width (stored under macDailyPlannerWidth, 240 to 480, 320 by default) and its
// hidden state (not stored). The planner itself fills the place later; until then it is empty.

#include <QWidget>

namespace vel {

class SettingsService;

namespace tasks_pane {

class PlannerResizeHandle;

class DesktopTasksPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNavigationWidth = 320;
    static constexpr int kMinPlanner = 240;
    static constexpr int kMaxPlanner = 480;
    static constexpr int kDefaultPlanner = 320;
    static constexpr int kHandle = 8;
    static constexpr int kStep = 24;

    DesktopTasksPane(QWidget *content, SettingsService *settings, QWidget *parent = nullptr);

    // The largest planner width for a content area that wide.
    static int largestPlannerWidth(int available);
    // A stored width as the pane takes it (missing, not finite or below 240: the default).
    static double restoredWidth(const std::optional<double> &stored);

    void setPlannerAvailable(bool on);
    bool plannerAvailable() const { return _available; }
    void togglePlanner();
    bool plannerCollapsed() const { return _collapsed; }
    double plannerWidth() const { return _width; }
    int shownPlannerWidth() const;
    // Moves the handle by dx pixels (left widens the planner); finish stores the width.
    void dragHandle(int dx);
    void finishDrag();
    // The keyboard and accessibility steps (store at once).
    void stepWider();
    void stepNarrower();
    QWidget *plannerPlace() const { return _place; }
    QWidget *handle() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();
    void save();

    QWidget *_content;
    SettingsService *_settings;
    QWidget *_place;
    PlannerResizeHandle *_handle;
    double _width = kDefaultPlanner;
    bool _available = false;
    bool _collapsed = false;
};

} // namespace tasks_pane
} // namespace vel
