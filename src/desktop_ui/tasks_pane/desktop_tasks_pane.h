#pragma once

// The middle and right of the desktop tasks pane: the task content and, on the Today list with a
// single day chosen, the place of the daily planner behind an 8-pixel resize handle. The pane
// owns the planner's width (stored under macDailyPlannerWidth, 240 to 480, 320 by default) and its
// hidden state (not stored). The planner itself fills the place later; until then it is empty.
// The task list keeps at least 360 pixels: a pane too narrow for that and the narrowest planner
// (or one in a window so narrow that its navigation columns gave way) shows no planner and no
// planner button, and brings both back when it widens again.

#include "domain/models/elements/task_argument.h"

#include <QDate>
#include <QWidget>
#include <memory>

namespace vel {

class SettingsService;

namespace tasks_pane {

class PlannerResizeHandle;
class ExternalDragChannel;
class DesktopDailyPlannerScope;

class DesktopTasksPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNavigationWidth = 320;
    static constexpr int kMinPlanner = 240;
    static constexpr int kMaxPlanner = 480;
    static constexpr int kDefaultPlanner = 320;
    static constexpr int kHandle = 8;
    static constexpr int kStep = 24;
    static constexpr int kMinList = 360; // the task list's own width beside the planner

    DesktopTasksPane(QWidget *content, SettingsService *settings, QWidget *parent = nullptr);

    // The largest planner width for a content area that wide (the list keeps 360 of it).
    static int largestPlannerWidth(int available);
    // A content area that wide has room for the list and the narrowest planner.
    static bool plannerFits(int available);
    // A stored width as the pane takes it (missing, not finite or below 240: the default).
    static double restoredWidth(const std::optional<double> &stored);

    void setPlannerAvailable(bool on);
    bool plannerAvailable() const { return _available; }
    // The window is so narrow that the navigation columns gave way: the planner goes first, so
    // it stays away too.
    void setNarrowWindow(bool on);
    // The planner is on screen now (available, not hidden, and there is room for it).
    bool plannerShown() const;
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

    // ---- what the content and the planner share ----
    // The pane takes input now (a voice capture on screen clears it).
    void setInteractive(bool on);
    bool interactive() const { return _interactive; }
    // Drags out of the list may reach the planner and the calendar.
    void setDragEnabled(bool on);
    // The list shown (today on the Today page); another list empties the channel.
    void setShownList(std::shared_ptr<const TaskArgument> argument);
    // The calendar's selected day; another day empties the channel.
    void setSelectedDay(const QDate &day);
    // Drops onto the calendar's days are possible for the list shown.
    bool calendarDropEnabled() const;
    // The channel, always handed to the planner; the scope carries it only while calendar
    // drops are enabled.
    ExternalDragChannel *externalDrag() const { return _channel; }
    DesktopDailyPlannerScope *scope() const { return _scope; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();
    void save();
    void publish();

    QWidget *_content;
    SettingsService *_settings;
    QWidget *_place;
    PlannerResizeHandle *_handle;
    double _width = kDefaultPlanner;
    bool _available = false;
    bool _collapsed = false;
    bool _interactive = true;
    bool _dragEnabled = true;
    bool _narrowWindow = false;
    bool _fits = true; // the room for the planner at the last layout
    std::shared_ptr<const TaskArgument> _shown;
    QDate _day;
    ExternalDragChannel *_channel;
    DesktopDailyPlannerScope *_scope;
};

} // namespace tasks_pane
} // namespace vel
