#pragma once

// What the tasks pane shares with everything below it: the state of the daily planner column
// (available, hidden, whether the pane takes input now, how to toggle it) and the external-drag
// channel through which a task dragged out of a list reaches drop targets outside it (the
// planner and the calendar's days register as targets). The drag source attached to a list
// publishes the dragged task on the channel while the pointer travels, lets Escape abandon it,
// and on release hands it to the target under the pointer.

#include "domain/models/elements/task_element.h"
#include "screens/task_list/task_status_change.h"

#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <optional>

namespace vel {

class DesktopTaskListView;

namespace tasks_pane {

// The value on the channel while a task travels outside its list.
struct ExternalTaskDrag {
    std::optional<QPoint> position; // global; none until the pointer first moves
    TaskListHolder *source = nullptr;
    TaskElement task; // a copy taken when the drag started
};

// A place outside the list that can take a dragged task (a planner hour, a calendar day).
class ExternalDropTarget {
public:
    virtual ~ExternalDropTarget() = default;
    // The target's area in global coordinates.
    virtual QRect dropArea() const = 0;
    virtual bool acceptsExternalDrag(const ExternalTaskDrag &drag) const = 0;
    virtual void takeExternalDrop(const ExternalTaskDrag &drag) = 0;
};

// The observable channel, owned by the pane.
class ExternalDragChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<ExternalTaskDrag> &value() const { return _value; }
    bool holdsDrag() const { return _value.has_value(); }
    void set(ExternalTaskDrag drag);
    void moveTo(QPoint global);
    // Any drag in flight loses its target.
    void clear();

    void addTarget(ExternalDropTarget *target);
    void removeTarget(ExternalDropTarget *target);
    // The target under the drag's position that accepts it, or none.
    ExternalDropTarget *targetUnder() const;
    // Hands the drag to the target under its position; false when none took it. Empties the
    // channel either way.
    bool drop();

Q_SIGNALS:
    void changed();

private:
    std::optional<ExternalTaskDrag> _value;
    std::vector<ExternalDropTarget *> _targets;
};

// The planner state and the channel as the pane hands them down.
struct PlannerScopeValues {
    bool plannerAvailable = false;
    bool plannerCollapsed = false;
    bool interactive = true;
    ExternalDragChannel *externalDrag = nullptr; // only while drops outside the list are enabled
    bool operator==(const PlannerScopeValues &) const = default;
};

class DesktopDailyPlannerScope : public QObject {
    Q_OBJECT
public:
    DesktopDailyPlannerScope(QWidget *provider, std::function<void()> onTogglePlanner);
    const PlannerScopeValues &values() const { return _values; }
    // Dependants hear of it only when something differs.
    void setValues(const PlannerScopeValues &values);
    void togglePlanner() const {
        if (_toggle) _toggle();
    }
    // The nearest scope above the widget, or none.
    static DesktopDailyPlannerScope *maybeOf(const QWidget *widget);

Q_SIGNALS:
    void changed();

private:
    PlannerScopeValues _values;
    std::function<void()> _toggle;
};

// The planner's show/hide button of the list headers: no room at all without a scope above it or
// while the planner is not available; disabled while the pane takes no input.
class DesktopDailyPlannerToggleButton : public QToolButton {
    Q_OBJECT
public:
    explicit DesktopDailyPlannerToggleButton(QWidget *parent = nullptr);
    DesktopDailyPlannerScope *scope() const { return _scope; }
    void attach();

protected:
    void showEvent(QShowEvent *) override;
    bool event(QEvent *) override;

private:
    void refresh();
    QPointer<DesktopDailyPlannerScope> _scope;
    QMetaObject::Connection _link;
};

// Attached to a desktop list: publishes the dragged task on the channel of the scope above the
// list (when the pane takes input and has a channel), follows the pointer outside the list
// (where the list shows no drop marker and takes no drop), abandons the drag on Escape or when
// the pane empties the channel, and on release outside the list gives the task to the target
// under the pointer.
class DesktopTaskDragSource : public QObject {
    Q_OBJECT
public:
    DesktopTaskDragSource(DesktopTaskListView *view, TaskListHolder &holder);
    ~DesktopTaskDragSource() override;
    bool externalActive() const { return _active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startDrag();
    void updateDrag(QPointF global);
    void finishDrag();
    void onChannelChanged();
    void cancelListDrag();

    QPointer<DesktopTaskListView> _view;
    TaskListHolder &_holder;
    QPointer<ExternalDragChannel> _channel;
    QMetaObject::Connection _channelLink;
    bool _active = false;
    bool _inside = true;
    bool _cancelling = false;
};

} // namespace tasks_pane
} // namespace vel
