/*
 * Decides whether a user may change one property of a task and runs that change as a coroutine. An
 * edit reads the task, tests the right, waits for the picker and keeps the chosen value in a
 * closure; the task is then read and tested a second time before the closure writes. Handing a
 * task on to a colleague leaves this path early: it goes to the app's task creation and fires none
 * of the task events used here. A second coroutine builds the groups that the project picker
 * shows.
 */
#include "desktop_ui/pickers/inline_property_editor.h"

#include "core/utils/logger/logger.h"
#include "data/services/projects_service/projects_service.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "domain/bloc/organisation/order_moves.h"
#include "screens/home/app_scope.h"
#include "domain/stream/app_events.h"
#include "domain/stream/event_buses.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace vel::pickers {

// The body has no co_await, so it runs to its end inside the call. True means only that the event
// was given to the task creation; nothing here waits for the sub-task to be stored.
QCoro::Task<bool> TaskPropertyWriter::reassign(TaskElement task, Persons person) {
    AppScope *scope = AppScope::current();
    if (!scope || !scope->addTask) {
        logger().warning(QStringLiteral("A task cannot be handed on here: no task creation"));
        co_return false;
    }
    scope->addTask->add(ReassignTaskEvent{person.email, person.name, person.uid, std::move(task), {}});
    co_return true;
}

// c and p tell whether the login is the customer or the performer. d needs both the performer's
// e-mail and uid, so a task with an e-mail but an empty uid counts as having no performer, and f
// becomes true. f opens the performer and colour properties to users who are neither customer nor
// performer.
bool canEditDesktopTaskProperty(const TaskElement &t, const QString &login, DesktopTaskProperty property) {
    const bool c = t.customerEmail == login;
    const bool p = t.performerEmail == login;
    const bool d = !t.performerEmail.isEmpty() && !t.performerUid.isEmpty();
    const bool f = t.performerEmail == t.customerEmail || !d;
    switch (property) {
    case DesktopTaskProperty::performer: return t.status != 3 && (c || p || t.type == TaskAssignmentType::toMe || f);
    case DesktopTaskProperty::date: return true;
    case DesktopTaskProperty::color: return c || p || f;
    case DesktopTaskProperty::repeat:
        // A begin year of 1900 is read as no term, as hasTerm does in the editor, and without a
        // term there is no repeat.
        return c && t.status != 3 && t.termBegin.date().year() != 1900 && t.termEnd.date().year() != 9000;
    case DesktopTaskProperty::reminder:
    case DesktopTaskProperty::project:
    case DesktopTaskProperty::tags: return c;
    }
    return false;
}

QCoro::Task<PropertyEditOutcome> editDesktopTaskProperty(QWidget *anchorWidget, QString uid, QString login,
                                                         DesktopTaskProperty property, TaskPropertySources sources,
                                                         TaskPropertyWriter *writer,
                                                         std::shared_ptr<const TaskArgument> listArgument) {
    // The button may be destroyed during a wait. The QPointer then turns null, and the anchor
    // tests below end the edit before a picker is opened on it.
    QPointer<QWidget> anchor(anchorWidget);
    auto readJob = sources.readTask(uid);
    std::optional<TaskElement> task = co_await std::move(readJob);
    if (!task || !canEditDesktopTaskProperty(*task, login, property)) co_return PropertyEditOutcome::refused;
    using Side = kit::DesktopSelectorSide;
    // Each case either leaves the coroutine or fills apply, so the call after the switch never
    // meets an empty function. The closures hold writer as a raw pointer: it must stay alive until
    // the edit has finished.
    std::function<QCoro::Task<bool>()> apply;
    switch (property) {
    case DesktopTaskProperty::date: {
        const bool hasTerm = task->termBegin.date().year() != 1900;
        auto pick = showDatePickerDialog(anchor, task->termBegin, task->termEnd, hasTerm, true, anchor, Side::bottom);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        apply = [writer, uid, term = *r] { return writer->setTerm(uid, term); };
        break;
    }
    case DesktopTaskProperty::repeat: {
        const QDate day = task->termBegin.date().year() != 1900 ? task->termBegin.date() : QDate();
        auto pick = showRepeatPickerDialog(anchor, RepeatMap::fromRepeatInfo(task->repeatInfo, task->isRepeated), true,
                                           anchor, Side::bottom, day);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        apply = [writer, uid, map = *r] { return writer->setRepeat(uid, map); };
        break;
    }
    case DesktopTaskProperty::reminder: {
        auto pick = showReminderPicker(anchor, task->notifyDetails, anchor, Side::bottom);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        apply = [writer, uid, list = *r] { return writer->setReminders(uid, list); };
        break;
    }
    case DesktopTaskProperty::project: {
        auto load = sources.projects();
        auto groups = co_await std::move(load);
        if (!anchor) co_return PropertyEditOutcome::cancelled;
        auto pick = showDesktopProjectPickerDialog(anchor, groups, task->projectUid, Side::bottom);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        // r has two levels: the outer one is empty when the picker was dismissed, the inner one
        // when the project is to be taken off. Only the inner optional goes to setProject.
        apply = [writer, uid, project = *r] { return writer->setProject(uid, project); };
        break;
    }
    case DesktopTaskProperty::tags: {
        auto load = sources.tags();
        auto tree = co_await std::move(load);
        if (!anchor) co_return PropertyEditOutcome::cancelled;
        QStringList selected;
        for (const auto &t : task->tags) selected << t.tagUid;
        auto pick = showDesktopTagPickerDialog(anchor, tree, selected, Side::bottom);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        // An empty list is a real choice here, made by Reset, and is written. Ticks made before
        // the picker was dismissed also arrive as a value and are written.
        apply = [writer, uid, tags = *r] { return writer->setTags(uid, tags); };
        break;
    }
    case DesktopTaskProperty::color: {
        auto load = sources.markers();
        const QList<MarkerElement> markers = co_await std::move(load);
        if (!anchor) co_return PropertyEditOutcome::cancelled;
        std::optional<MarkerElement> current;
        const QString markerUid = task->getMarkerUid(login);
        for (const auto &m : markers)
            if (m.uid == markerUid) current = m;
        auto pick = showDesktopMarkerPickerDialog(anchor, markers, current, Side::bottom);
        auto r = co_await std::move(pick);
        // The picker answers with current when it is dismissed and with nothing when the marker is
        // to go. With marker A on the task, a dismissal gives A and ends here, while Reset gives
        // nothing, passes both tests and writes an empty marker. With no marker on the task, an
        // empty answer changes nothing, which the second test catches.
        if (r == current && r.has_value()) co_return PropertyEditOutcome::cancelled;
        if (!r && !current) co_return PropertyEditOutcome::cancelled;
        apply = [writer, uid, marker = r] { return writer->setMarker(uid, marker); };
        break;
    }
    case DesktopTaskProperty::performer: {
        const bool delegated =
                task->customerEmail == login || task->performerEmail == login || task->type == TaskAssignmentType::toMe;
        if (!delegated) {
            // Nobody was assigned: the user takes the task over.
            Persons me;
            me.email = login;
            apply = [writer, uid, me] { return writer->setPerformer(uid, me); };
            break;
        }
        auto load = sources.members();
        QList<Persons> members = co_await std::move(load);
        if (!anchor) co_return PropertyEditOutcome::cancelled;
        QList<Persons> offered;
        bool current = false;
        for (Persons p : members) {
            if (p.email == login) continue;
            p.selected = p.email == task->performerEmail;
            current = current || p.selected;
            offered.push_back(p);
        }
        // The current performer is offered even when no longer in the organisation.
        if (!current && !task->performerEmail.isEmpty() && task->performerEmail != login)
            offered.push_back(
                    Persons{task->performerUid, task->performerName, task->performerEmail, {}, {}, {}, true, 0});
        auto pick = showDesktopAssignPickerDialog(anchor, login, offered, Side::bottom);
        auto r = co_await std::move(pick);
        if (!r) co_return PropertyEditOutcome::cancelled;
        // The picker returns only the ticked person, or an empty list after Reset. chosen then
        // stays empty, and for the user's own task setPerformer gets no person.
        std::optional<Persons> chosen;
        for (const auto &p : *r)
            if (p.selected) {
                chosen = p;
                break;
            }
        if (task->customerEmail != login) {
            // Not the user's own task: it is handed on, never rewritten (nobody chosen: nothing).
            if (!chosen) co_return PropertyEditOutcome::cancelled;
            auto again = sources.readTask(uid);
            std::optional<TaskElement> fresh = co_await std::move(again);
            if (!fresh || !anchor || !canEditDesktopTaskProperty(*fresh, login, property))
                co_return PropertyEditOutcome::refused;
            auto handOn = writer->reassign(*fresh, *chosen);
            co_return co_await std::move(handOn) ? PropertyEditOutcome::saved : PropertyEditOutcome::failed;
        }
        apply = [writer, uid, chosen] { return writer->setPerformer(uid, chosen); };
        break;
    }
    }
    // The task may have changed while the picker was open: check the right on the fresh task.
    auto again = sources.readTask(uid);
    std::optional<TaskElement> fresh = co_await std::move(again);
    if (!fresh || !canEditDesktopTaskProperty(*fresh, login, property)) co_return PropertyEditOutcome::refused;
    auto write = apply();
    if (!co_await std::move(write)) co_return PropertyEditOutcome::failed;
    // The task is read once more so that listeners get the stored values. If that read finds
    // nothing, the uid event still goes out and the outcome is still saved, because the write
    // succeeded.
    auto saved = sources.readTask(uid);
    if (std::optional<TaskElement> changed = co_await std::move(saved))
        TasksEventBus::instance().fire<TaskPropertiesUpdatedEvent>(
                std::make_shared<const TaskElement>(std::move(*changed)), listArgument, false, false);
    TasksEventBus::instance().fire<TaskUpdatedEvent>(uid);
    co_return PropertyEditOutcome::saved;
}

// The service is held by value, so it lives until both loads have finished. The keys match the
// sections of the project picker: 0 favourites, 1 own, 2 shared.
QCoro::Task<QMap<int, QList<ProjectElement>>> pickerProjectGroups(std::shared_ptr<ProjectsService> projects) {
    QMap<int, QList<ProjectElement>> groups;
    auto own = projects->loadOwnProjects();
    groups.insert(1, co_await std::move(own));
    auto shared = projects->loadSharedProjects(std::nullopt);
    groups.insert(2, co_await std::move(shared));
    // The favourites lead, each once and without its sub-projects, in the user's favourite order.
    QList<ProjectElement> favorites;
    QSet<QString> seen;
    // p is a copy, so clearing its children leaves the trees in groups 1 and 2 whole.
    for (ProjectElement p : orders::flattenProjects(groups.value(1) + groups.value(2)))
        if (p.favorite && !seen.contains(p.uid)) {
            seen.insert(p.uid);
            p.children.clear();
            favorites.push_back(p);
        }
    // Equal orders keep the sequence in which the projects were found: orders 2, 1, 1 become the
    // two 1s as they came, then the 2.
    std::stable_sort(favorites.begin(), favorites.end(),
                     [](const auto &a, const auto &b) { return a.favoriteOrder < b.favoriteOrder; });
    groups.insert(0, favorites);
    co_return groups;
}

} // namespace vel::pickers
