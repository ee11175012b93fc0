/*
 * Works out the values a new task starts with from the list it is created in, and assembles a
 * complete task element from the values finally chosen. The list's kind decides whether term,
 * focus, project, marker, tags or person are preset; for a sub-task that result is computed first
 * and then narrowed to what fits the parent. Building the element is a separate step that takes
 * everything from its parameters and reads no defaults by itself. The caller supplies the current
 * time throughout, while the uid is generated afresh on every build.
 */
#include "domain/bloc/add_task/task_creation_helper.h"

#include "core/helpers/uuid_helper.h"

namespace vel {

namespace {
// The UTC label keeps the clock reading as it is: 23:59:59 stays 23:59:59 whatever zone the
// machine is in.
QDateTime dayAt(const QDate &d, int h, int m, int s) { return QDateTime(d, QTime(h, m, s), Qt::UTC); }
} // namespace

// Both ends must differ from their sentinels; a task with just a begin or just an end counts as
// having no date.
bool TaskCreationDefaults::hasDate() const { return termBegin != emptyTaskBegin() && termEnd != emptyTaskEnd(); }

TaskCreationDefaults TaskCreationDefaults::fromArgument(const TaskArgument &a, const QDateTime &now) {
    TaskCreationDefaults d;
    d.termBegin = emptyTaskBegin();
    d.termEnd = emptyTaskEnd();
    switch (a.taskType) {
    case TaskType::today:
        d.termBegin = dayAt(now.date(), 0, 0, 0);
        d.termEnd = dayAt(now.date(), 23, 59, 59);
        d.taskType = TaskType::today;
        break;
    case TaskType::inFocus:
        d.isFocused = true;
        d.taskType = TaskType::inFocus;
        break;
    case TaskType::project:
        // A value of another type leaves the project empty, yet the task type is still set. Marker
        // and tag lists behave the same way.
        if (auto *p = std::get_if<ProjectElement>(&a.currentValue)) d.project = *p;
        d.taskType = TaskType::project;
        break;
    case TaskType::marker:
        if (auto *m = std::get_if<MarkerElement>(&a.currentValue)) d.marker = *m;
        d.taskType = TaskType::marker;
        break;
    case TaskType::tag:
        if (auto *t = std::get_if<TagElement>(&a.currentValue)) d.tags = {*t};
        d.taskType = TaskType::tag;
        break;
    case TaskType::byMe:
    case TaskType::employee:
        if (const TaskListPerson *p = a.person()) {
            Persons person;
            person.name = p->name;
            // A byMe list names the user record (its login), an employee list the employee's e-mail.
            person.email = a.taskType == TaskType::byMe ? p->login : p->email;
            // The login is preferred as uid and the e-mail stands in when the login is empty, for
            // both kinds of list.
            person.uid = p->login.isEmpty() ? p->email : p->login;
            d.person = person;
        }
        // Employee lists end up as byMe too, so the caller cannot tell the two apart from the
        // defaults.
        d.taskType = TaskType::byMe;
        break;
    case TaskType::date: {
        const QDateTime *day = a.date();
        const QDate date = day ? day->date() : now.date();
        // The begin keeps the day's own time, so a day at 09:15 gives 09:15 to 23:59:59; a month
        // list starts at midnight instead.
        d.termBegin = day ? QDateTime(day->date(), day->time(), Qt::UTC) : now;
        d.termEnd = dayAt(date, 23, 59, 59);
        d.taskType = TaskType::date;
        break;
    }
    case TaskType::month: {
        const QDateTime *day = a.date();
        const QDate date = day ? day->date() : now.date();
        const QDate first(date.year(), date.month(), 1);
        d.termBegin = dayAt(first, 0, 0, 0);
        // Counting from the first, a 30-day month adds 29 days and lands on the 30th.
        d.termEnd = dayAt(first.addDays(first.daysInMonth() - 1), 23, 59, 59);
        d.taskType = TaskType::month;
        break;
    }
    case TaskType::week:
        if (auto *w = std::get_if<WeekRange>(&a.currentValue)) {
            d.termBegin = QDateTime(w->termBegin.date(), w->termBegin.time(), Qt::UTC);
            d.termEnd = QDateTime(w->termEnd.date(), w->termEnd.time(), Qt::UTC);
        }
        d.taskType = TaskType::week;
        break;
    default: break;
    }
    return d;
}

TaskCreationDefaults TaskCreationDefaults::forSubtask(const TaskElement &parent, const TaskArgument &list,
                                                      const QString &login, const QDateTime &now) {
    const TaskCreationDefaults ofList = fromArgument(list, now);
    TaskCreationDefaults d;
    d.termBegin = emptyTaskBegin();
    d.termEnd = emptyTaskEnd();
    d.taskType = ofList.taskType;
    if (!parent.projectUid.isEmpty()) {
        // The list's own element is complete, whereas the one made from the parent carries just
        // uid and name, with its other fields at their defaults.
        if (list.taskType == TaskType::project && ofList.project) {
            d.project = ofList.project;
        } else {
            ProjectElement project;
            project.uid = parent.projectUid;
            project.name = parent.projectName;
            d.project = project;
        }
    }
    if (!parent.tags.isEmpty() && list.taskType == TaskType::tag) d.tags = ofList.tags;
    // Letter case is ignored, so a login typed in capitals still matches the performer.
    const bool someoneElses = parent.performerEmail.compare(login, Qt::CaseInsensitive) != 0;
    if (someoneElses && (list.taskType == TaskType::byMe || list.taskType == TaskType::employee))
        d.person = ofList.person;
    return d;
}

TaskElement buildNewTask(const QString &login, const QString &userName, const QString &userUid,
                         const std::optional<MarkerElement> &marker, const QString &name,
                         const std::optional<QDateTime> &begin, const std::optional<QDateTime> &end,
                         const NewTaskOptions &o, const QDateTime &now) {
    TaskElement t;
    t.uid = Uuids::timeBasedUpper();
    t.name = name;
    t.description = o.description;
    t.status = t.prevStatus = 0;
    // The person decides both the type and the performer. Without one, the performer's e-mail and
    // name stay empty and only the uid points to the user.
    t.type = o.person ? TaskAssignmentType::byMe : TaskAssignmentType::my;
    t.termBegin = begin.value_or(emptyTaskBegin());
    t.termEnd = end.value_or(emptyTaskEnd());
    t.customerTermBegin = t.termBegin;
    t.customerTermEnd = o.customerTermEnd.value_or(t.termEnd);
    t.customerEmail = login;
    t.customerName = userName;
    t.customerUid = userUid;
    t.performerEmail = o.person ? o.person->email : QString();
    t.performerName = o.person ? o.person->name : QString();
    t.performerUid = o.person ? o.person->uid : userUid;
    t.performerReaded = false;
    if (o.parentTask) {
        t.parentUid = o.parentTask->uid;
        t.parentName = o.parentTask->name;
    }
    if (o.project) {
        t.projectUid = o.project->uid;
        t.projectName = o.project->name;
    }
    if (marker) {
        // Each marker value is written twice, to the task's field and to the user's own field, so
        // both start out equal.
        t.markerUid = t.userMarkerUid = marker->uid;
        t.colorName = t.userColorName = marker->name;
        t.foregroundColor = t.userForegroundColor = marker->foregroundColor;
        t.backgroundColor = t.userBackgroundColor = marker->backgroundColor;
        t.markerOrder = t.userMarkerOrder = marker->order;
        t.isUppercased = t.userUppercased = marker->isUppercased;
    } else {
        t.markerOrder = t.userMarkerOrder = 0;
    }
    for (const TagElement &tag : o.tags) {
        TagByTaskElement ref;
        ref.tagColor = tag.color;
        ref.tagName = tag.name;
        ref.tagUid = tag.uid;
        t.tags << ref;
    }
    t.messages = o.files;
    // The files travel as the task's messages but are counted as files, so three files give
    // countFiles 3 and countMessages 0.
    t.countFiles = int(o.files.size());
    t.countMessages = 0;
    t.notifyDetails = o.notifyDetails.value_or(NotifyDetails{});
    t.repeatInfo = o.repeatInfo;
    t.isRepeated = o.isRepeated;
    t.isFocused = o.isFocused;
    t.orderNew = o.order.value_or(0);
    t.creatingDate = now;
    t.isRead = t.canShow = true;
    t.needSendObject = false;
    return t;
}

} // namespace vel
