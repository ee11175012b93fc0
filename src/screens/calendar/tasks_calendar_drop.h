#pragma once

// The day cells of the tasks pane's month calendar as drop targets: a task dragged out of the
// Today list, a project, tag or colour list or an assignment list moves to the day it is dropped
// on, keeping its times of day. The cell under an acceptable drag gets an orange border.

#include "desktop_ui/tasks_pane/planner_scope.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/calendar/calendar_entries.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <memory>

namespace vel {
class TodayStrip;
}

namespace vel::calendar {

// A task's term moved onto a day with its times of day kept; a task without dates becomes a
// whole-day task. None when the moved end would precede the moved begin.
std::optional<TimeRange> termOnDay(const TaskElement &task, const QDate &day);
// Whether the user may drop the task from a list of that type.
bool canDropOnDay(const TaskElement &task, const std::optional<QString> &login, TaskType listType);

class TasksCalendarDrop : public QObject, public tasks_pane::ExternalDropTarget {
    Q_OBJECT
public:
    TasksCalendarDrop(TodayStrip *strip, tasks_pane::DesktopDailyPlannerScope *scope,
                      std::shared_ptr<CalendarCubit> calendar);
    ~TasksCalendarDrop() override;

    QRect dropArea() const override;
    bool acceptsExternalDrag(const tasks_pane::ExternalTaskDrag &drag) const override;
    void takeExternalDrop(const tasks_pane::ExternalTaskDrag &drag) override;
    // The day cell under a global position, or none.
    std::optional<QDate> dayAt(QPoint global) const;
    const QSet<QString> &droppingUids() const { return _dropping; }
    // The save of a drop (tests wait for it).
    QCoro::Task<bool> drop(tasks_pane::ExternalTaskDrag drag, QDate day);

private:
    bool accepts(const tasks_pane::ExternalTaskDrag &drag, const QDate &day) const;
    void follow();
    void onChannel();

    QPointer<TodayStrip> _strip;
    QPointer<tasks_pane::DesktopDailyPlannerScope> _scope;
    std::shared_ptr<CalendarCubit> _calendar;
    QPointer<tasks_pane::ExternalDragChannel> _channel;
    QMetaObject::Connection _link;
    QSet<QString> _dropping;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Makes the strip's days drop targets of the pane's channel while it hands the channel over.
TasksCalendarDrop *attachDayDrops(TodayStrip *strip, tasks_pane::DesktopDailyPlannerScope *scope);

} // namespace vel::calendar
