/*
 * Compares two held versions of a task field by field and answers whether anything, or anything in
 * a given list of fields, differs. The newer controller is asked and the older one is passed in;
 * both questions go through fieldChanged and stop at the first difference. Plain values are
 * compared in the task copies, while children, tags, messages and repeat information are compared
 * through the values in _shared.
 */
#include "domain/bloc/task_list/task_update_controller.h"

namespace vel {

TaskUpdateController TaskUpdateController::fromTask(const TaskElement &task, Shared shared) {
    TaskUpdateController c;
    c._task = task;
    // The copy carries no children, so a change among them can show only through
    // _shared.subElements.
    c._task.subElements.clear();
    c._shared = shared;
    return c;
}

// The aspects read from _shared then rest on default values, not on anything taken from the task.
TaskUpdateController TaskUpdateController::fromTask(const TaskElement &task) { return fromTask(task, Shared()); }

const QList<TaskField> &TaskUpdateController::aspects() {
    static const QList<TaskField> all = [] {
        QList<TaskField> out;
        // Relies on the enum's values running without gaps from 0 to notifyDetails. A field placed
        // after notifyDetails would not be looked at by updateShouldNotify.
        for (int i = 0; i <= int(TaskField::notifyDetails); ++i) out << TaskField(i);
        return out;
    }();
    // Built once, on the first call, and shared by all controllers.
    return all;
}

bool TaskUpdateController::fieldChanged(const TaskUpdateController &old, TaskField aspect) const {
    const TaskElement &a = old._task, &b = _task;
    // QDateTime's == compares moments only, so 12:00 UTC equals 15:00 local time at UTC+3. The
    // time spec is compared as well, because the two read differently when shown.
    auto sameTime = [](const QDateTime &x, const QDateTime &y) { return x == y && x.timeSpec() == y.timeSpec(); };
    switch (aspect) {
    case TaskField::name: return a.name != b.name;
    case TaskField::customerEmail: return a.customerEmail != b.customerEmail;
    case TaskField::performerEmail: return a.performerEmail != b.performerEmail;
    case TaskField::termBegin: return !sameTime(a.termBegin, b.termBegin);
    case TaskField::termEnd: return !sameTime(a.termEnd, b.termEnd);
    case TaskField::customerTermBegin: return !sameTime(a.customerTermBegin, b.customerTermBegin);
    case TaskField::customerTermEnd: return !sameTime(a.customerTermEnd, b.customerTermEnd);
    case TaskField::status: return a.status != b.status;
    case TaskField::isFocused: return a.isFocused != b.isFocused;
    case TaskField::isRepeated: return a.isRepeated != b.isRepeated;
    case TaskField::backgroundColor: return a.backgroundColor != b.backgroundColor;
    // Comparing the task copies would find nothing here, since both had their children cleared.
    case TaskField::subElements: return old._shared.subElements != _shared.subElements;
    case TaskField::uid: return a.uid != b.uid;
    case TaskField::parentUid: return a.parentUid != b.parentUid;
    case TaskField::projectUid: return a.projectUid != b.projectUid;
    // NaN is not equal to itself, so an order that is NaN in both versions counts as changed.
    case TaskField::orderNew: return !(a.orderNew == b.orderNew);
    case TaskField::foregroundColor: return a.foregroundColor != b.foregroundColor;
    case TaskField::projectName: return a.projectName != b.projectName;
    case TaskField::customerName: return a.customerName != b.customerName;
    case TaskField::performerName: return a.performerName != b.performerName;
    case TaskField::tags: return old._shared.tags != _shared.tags;
    case TaskField::countMessages: return a.countMessages != b.countMessages;
    case TaskField::countFiles: return a.countFiles != b.countFiles;
    case TaskField::description: return a.description != b.description;
    case TaskField::type: return a.type != b.type;
    case TaskField::checkListCompleted: return a.checkListCompleted != b.checkListCompleted;
    case TaskField::checkListAll: return a.checkListAll != b.checkListAll;
    case TaskField::isUppercased: return a.isUppercased != b.isUppercased;
    case TaskField::isOverdue: return a.isOverdue != b.isOverdue;
    case TaskField::markerOrder: return a.markerOrder != b.markerOrder;
    case TaskField::creatingDate: return !sameTime(a.creatingDate, b.creatingDate);
    case TaskField::isRead: return a.isRead != b.isRead;
    case TaskField::isCompleted: return a.isCompleted != b.isCompleted;
    case TaskField::colorName: return a.colorName != b.colorName;
    case TaskField::markerUid: return a.markerUid != b.markerUid;
    case TaskField::performerReaded: return a.performerReaded != b.performerReaded;
    case TaskField::performerUid: return a.performerUid != b.performerUid;
    case TaskField::customerUid: return a.customerUid != b.customerUid;
    case TaskField::sharedEmails: return a.sharedEmails != b.sharedEmails;
    case TaskField::checkListString: return a.checkListString != b.checkListString;
    case TaskField::messages: return old._shared.messages != _shared.messages;
    case TaskField::canShow: return a.canShow != b.canShow;
    case TaskField::repeatInfo: return old._shared.repeatInfo != _shared.repeatInfo;
    case TaskField::parentName: return a.parentName != b.parentName;
    case TaskField::userBackgroundColor: return a.userBackgroundColor != b.userBackgroundColor;
    case TaskField::userForegroundColor: return a.userForegroundColor != b.userForegroundColor;
    case TaskField::userIsUppercased: return a.userUppercased != b.userUppercased;
    case TaskField::userColorName: return a.userColorName != b.userColorName;
    case TaskField::userMarkerUid: return a.userMarkerUid != b.userMarkerUid;
    case TaskField::notifyDetails: {
        // The size test comes first because the loop uses one index for both lists, which would
        // otherwise run past the end of a shorter one.
        if (a.notifyDetails.size() != b.notifyDetails.size()) return true;
        for (qsizetype i = 0; i < a.notifyDetails.size(); ++i) {
            const auto &x = a.notifyDetails[i], &y = b.notifyDetails[i];
            // Entries are matched by position, so the same reminders in another order count as a
            // change. Only the date and the urgency are looked at.
            if (!sameTime(x.date, y.date) || x.urgently != y.urgently) return true;
        }
        return false;
    }
    // A field that lands here counts as unchanged even when its values differ, so a dependent that
    // names only such fields is not told. A new field needs its own case above to be noticed.
    default: return false; // needSendObject, userMarkerOrder, the repeat terms, collapsed, prevStatus
    }
}

bool TaskUpdateController::updateShouldNotify(const TaskUpdateController &old) const {
    // An unchanged task is the costliest case, as every aspect is then compared.
    for (TaskField f : aspects())
        if (fieldChanged(old, f)) return true;
    return false;
}

// An empty list of dependencies gives false, whatever changed. Fields are tried in the order
// given, so putting the likeliest first ends the search sooner.
bool TaskUpdateController::updateShouldNotifyDependent(const TaskUpdateController &old,
                                                       const QList<TaskField> &deps) const {
    for (TaskField f : deps)
        if (fieldChanged(old, f)) return true;
    return false;
}

} // namespace vel
