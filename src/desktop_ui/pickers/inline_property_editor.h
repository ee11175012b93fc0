#pragma once

// The property buttons of a desktop task row: who may edit which property, and the edit itself:
// open the property's picker below the button, read the task again, check the right again, and
// apply the picked value through the task-change writer. A saved change is announced on the tasks
// bus: the changed task with the list it was edited in, then the task's uid.

#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/models/elements/elements.h"
#include "domain/models/elements/task_argument.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
class ProjectsService;
}

namespace vel::pickers {

enum class DesktopTaskProperty { performer, date, repeat, reminder, project, tags, color };

bool canEditDesktopTaskProperty(const TaskElement &task, const QString &login, DesktopTaskProperty property);

// The single-field changes of a task that the editor applies (one write each, then a sync).
class TaskPropertyWriter {
public:
    virtual ~TaskPropertyWriter() = default;
    virtual QCoro::Task<bool> setTerm(QString uid, TermResult term) = 0;
    virtual QCoro::Task<bool> setRepeat(QString uid, RepeatMap repeat) = 0;
    virtual QCoro::Task<bool> setReminders(QString uid, NotifyDetails reminders) = 0;
    virtual QCoro::Task<bool> setProject(QString uid, std::optional<ProjectElement> project) = 0;
    virtual QCoro::Task<bool> setTags(QString uid, QList<TagElement> tags) = 0;
    virtual QCoro::Task<bool> setMarker(QString uid, std::optional<MarkerElement> marker) = 0;
    virtual QCoro::Task<bool> setPerformer(QString uid, std::optional<Persons> performer) = 0;
    // A task given to the user, handed on to a colleague: the task stays as it is and the user
    // gives the colleague a new sub-task of it (the app's task creation). False when nothing could
    // be handed on.
    virtual QCoro::Task<bool> reassign(TaskElement task, Persons person);
};

// What the pickers offer, read when a picker opens.
struct TaskPropertySources {
    std::function<QCoro::Task<std::optional<TaskElement>>(QString uid)> readTask;
    std::function<QCoro::Task<QList<MarkerElement>>()> markers;
    std::function<QCoro::Task<QMap<int, QList<ProjectElement>>>()> projects;
    std::function<QCoro::Task<QList<TagElement>>()> tags;
    std::function<QCoro::Task<QList<Persons>>()> members;
};

// The projects a picker offers: 1, the user's own; 2, those shared with the user.
QCoro::Task<QMap<int, QList<ProjectElement>>> pickerProjectGroups(std::shared_ptr<ProjectsService> projects);

enum class PropertyEditOutcome { saved, cancelled, refused, failed };

QCoro::Task<PropertyEditOutcome> editDesktopTaskProperty(QWidget *anchor, QString taskUid, QString login,
                                                         DesktopTaskProperty property, TaskPropertySources sources,
                                                         TaskPropertyWriter *writer,
                                                         std::shared_ptr<const TaskArgument> listArgument = {});

} // namespace vel::pickers
