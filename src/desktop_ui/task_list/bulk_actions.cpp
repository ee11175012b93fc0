/*
 * Runs one action on several chosen tasks as a coroutine. The caller's copies serve only as uids:
 * resolve looks them up in the holder's loaded state, and the tasks found there go into the event
 * or the buffer. An action that waits for a source, a picker or a dialog resolves again before it
 * sends its event, and ends with false when the selection or the permission no longer holds. The
 * permission rules work on DesktopBulkSelection, gathered in one pass, so a whole bar of buttons
 * can be judged from a single reading.
 */
#include "desktop_ui/task_list/bulk_actions.h"

#include "core/helpers/task_buffer.h"
#include "core/utils/dates/date_time_helpers.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/task_details/task_functions_menu.h"
#include "core/utils/logger/logger.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QSet>

namespace vel {

namespace {

// An empty login owns nothing. Without this test a task with an empty creator e-mail would count
// as one's own while no login is known.
bool own(const TaskElement &t, const QString &login) {
    return !login.isEmpty() && t.customerEmail.compare(login, Qt::CaseInsensitive) == 0;
}

// The chosen tasks as the list holds them now, or none when the selection no longer resolves.
std::optional<QList<TaskElement>> resolve(const BulkRunContext &ctx, const QList<TaskElement> &tasks,
                                          DesktopTaskBulkAction action, const std::function<bool()> &stillCurrent) {
    // The context is tested first: once its widget is gone the test stops there, and the plain
    // holder pointer is not followed.
    if (!ctx.context || !ctx.holder || ctx.holder->isClosed()) return std::nullopt;
    // An empty function counts as "still current", so a caller without a selection to watch may
    // pass none.
    if (stillCurrent && !stillCurrent()) return std::nullopt;
    auto *loaded = asLoaded(ctx.holder->state());
    if (!loaded) return std::nullopt;
    QList<TaskElement> out;
    for (const TaskElement &t : tasks) {
        const auto key = TaskListBloc::findFlatMapUid(loaded->flatMap, t.uid);
        // One task that the list no longer holds stops the whole run. Of three chosen tasks with
        // one deleted meanwhile, the result is none, not the other two.
        if (!key) return std::nullopt;
        out << loaded->flatMap.value(*key)->toElement();
    }
    // The permission is judged on the tasks just read, so a status or creator changed since the
    // click counts. An empty selection is refused here too, because nothing was added to it.
    if (!canRunDesktopBulkAction(out, action, ctx.login)) return std::nullopt;
    return out;
}

QCoro::Task<bool> confirmDelete(QWidget *context, int count) {
    const bool one = count == 1;
    const QString title =
            kit::loc(one ? QStringLiteral("tl_delete_title_one") : QStringLiteral("tl_delete_title_many"));
    const QString text = kit::loc(one ? QStringLiteral("tl_delete_text_one") : QStringLiteral("tl_delete_text_many")) +
            QLatin1Char('\n') +
            kit::loc(one ? QStringLiteral("tl_delete_text2_one") : QStringLiteral("tl_delete_text2_many"));
    // The answer travels through this shared flag and not through the dialog's result. Only the
    // right button sets it, so closing the dialog in another way leaves false.
    auto confirmed = std::make_shared<bool>(false);
    QPointer<QWidget> window = context->window();
    kit::DeleteDialogOptions options;
    options.onRightTap = [confirmed, window]() {
        *confirmed = true;
        // The answer is noted before this test, so a confirmation holds even when the window went
        // away and there is nothing left to close.
        if (!window) return;
        if (auto *right = window->findChild<QWidget *>(QStringLiteral("DeleteDialogRight"))) kit::closeRoute(right);
    };
    auto dialog = kit::showDeleteDialog(context, text, title, options);
    co_await dialog;
    co_return *confirmed;
}

// One task with a real begin date is enough; the sentinel date stands for a term that is not set.
bool anyBeginDate(const QList<TaskElement> &tasks) {
    for (const TaskElement &t : tasks)
        if (!isTaskDateSentinel(t.termBegin)) return true;
    return false;
}

// Leaves out the user and merges entries whose e-mails differ only in case. The first entry fixes
// the place and the last one gives the data: ann, bob, ANN comes out as ANN, bob.
QList<Persons> otherMembers(const QList<Persons> &members, const QString &login) {
    QList<Persons> out;
    QHash<QString, int> at;
    for (const Persons &p : members) {
        const QString key = p.email.toLower();
        if (key == login.toLower()) continue;
        if (at.contains(key)) out[at.value(key)] = p;
        else {
            // The index is taken before the person is appended; after the append, size() would
            // point one past the entry.
            at.insert(key, int(out.size()));
            out << p;
        }
    }
    return out;
}

} // namespace

// The order carries meaning: desktopBulkBarActions takes the first nine entries, so an action put
// in before the tenth place pushes another one off the bar. The list is built once, and the
// reference stays valid until the program ends.
const QList<DesktopTaskBulkAction> &desktopBulkActions() {
    using A = DesktopTaskBulkAction;
    static const QList<A> all{A::performer, A::date,  A::color,  A::tags, A::copy, A::project,
                              A::unread,    A::share, A::remove, A::read, A::cut,  A::copyText};
    return all;
}

// Nine entries from the front run from performer to remove; read, cut and copyText stay in the
// menu only.
QList<DesktopTaskBulkAction> desktopBulkBarActions() { return desktopBulkActions().mid(0, 9); }

void DesktopBulkSelection::add(const TaskElement &task, const QString &login) {
    // Set before the early return below, so a selection of other people's tasks still counts as
    // not empty.
    any = true;
    // One task of somebody else settles the matter, and later tasks are skipped. A note missed
    // that way does no harm, since anyNote is read only while allOwn holds.
    if (!allOwn) return;
    allOwn = own(task, login);
    anyNote = anyNote || (allOwn && task.status == 3);
}

bool canRunDesktopBulkAction(const DesktopBulkSelection &selection, DesktopTaskBulkAction action) {
    if (!selection.any) return false;
    using A = DesktopTaskBulkAction;
    if (action == A::date || action == A::copy || action == A::unread || action == A::read) return true;
    if (!selection.allOwn) return false;
    // Two own tasks, one of them with status 3, refuse performer but still allow color, tags,
    // project, share and the other actions for own tasks.
    return !(action == A::performer && selection.anyNote);
}

// Gathers the selection and asks the other overload, so both forms give the same answer.
bool canRunDesktopBulkAction(const QList<TaskElement> &tasks, DesktopTaskBulkAction action, const QString &login) {
    DesktopBulkSelection selection;
    for (const TaskElement &t : tasks) selection.add(t, login);
    return canRunDesktopBulkAction(selection, action);
}

QString desktopBulkLabel(DesktopTaskBulkAction action) {
    // The text key is built from the action's number: performer gives tl_bulk_0 and copyText
    // tl_bulk_11. Reordering the enum would give actions each other's labels.
    return kit::loc(QStringLiteral("tl_bulk_%1").arg(int(action)));
}

QString desktopBulkIcon(DesktopTaskBulkAction action) {
    using A = DesktopTaskBulkAction;
    switch (action) {
    case A::performer: return QStringLiteral("assets/icons/user.svg");
    case A::date: return QStringLiteral("assets/icons/calendar.svg");
    case A::color: return QStringLiteral("assets/icons/colors.svg");
    case A::tags: return QStringLiteral("assets/icons/tag.svg");
    case A::copy: return QStringLiteral("assets/icons/copy.svg");
    case A::project: return QStringLiteral("assets/icons/project.svg");
    case A::unread: return QStringLiteral("assets/icons/message.svg");
    case A::share: return QStringLiteral("assets/icons/link.svg");
    case A::remove: return QStringLiteral("assets/icons/trash.svg");
    case A::read: return QStringLiteral("assets/icons/check.svg");
    case A::cut: return QStringLiteral("assets/icons/remove.svg");
    case A::copyText: return QStringLiteral("assets/icons/copy.svg");
    }
    // Reached only for a value outside the enum, as the switch names the twelve actions.
    return {};
}

std::function<QCoro::Task<std::optional<QStringList>>(QWidget *, QList<Persons>)>
desktopBulkAccessPicker(QString login) {
    // The captured login lives in the function object, not in the coroutine's frame. The object
    // must therefore outlive the wait; runDesktopBulkAction keeps it in its own ctx until the
    // answer is there.
    return [login](QWidget *context, QList<Persons> members) -> QCoro::Task<std::optional<QStringList>> {
        auto pick = task_details::showDesktopGrantAccessDialog(context, kit::loc(QStringLiteral("td_access_title")),
                                                               std::move(members), login);
        const std::optional<QList<Persons>> chosen = co_await std::move(pick);
        // A dismissed dialog gives none, while an empty choice goes on as an empty list. The run
        // treats only the first as a cancel.
        if (!chosen) co_return std::nullopt;
        QStringList emails;
        for (const Persons &p : *chosen) emails << p.email;
        co_return emails;
    };
}

namespace {
// A picker that has nothing to offer says so instead of doing nothing.
bool missing(const char *what, bool absent) {
    if (absent)
        logger().warning(QStringLiteral("The selection bar cannot offer %1 here: no source").arg(QLatin1String(what)));
    return absent;
}
// A picker opens at the selection bar's button that started the run, above it (the bar floats
// at the foot of the list); a run from the selection menu opens it over its list.
QWidget *pickerAnchor(const BulkRunContext &ctx) { return ctx.anchor ? ctx.anchor.data() : ctx.context.data(); }
// Makes the same test as pickerAnchor, so the side fits the anchor the picker gets.
pickers::Side pickerSide(const BulkRunContext &ctx) { return ctx.anchor ? pickers::Side::top : pickers::Side::left; }
} // namespace

QCoro::Task<bool> runDesktopBulkAction(BulkRunContext ctx, QList<TaskElement> tasks, DesktopTaskBulkAction action,
                                       std::function<bool()> stillCurrent) {
    using A = DesktopTaskBulkAction;
    // The parameters are taken by value and so live in the coroutine's frame through every wait.
    // This first look-up also serves the actions that finish without waiting.
    auto first = resolve(ctx, tasks, action, stillCurrent);
    if (!first) co_return false;
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    // Captures the frame's own parameters by reference, which stay valid while the coroutine
    // waits. Its result replaces first after a wait, since first still holds the tasks as they
    // were before.
    const auto again = [&]() { return resolve(ctx, tasks, action, stillCurrent); };
    switch (action) {
    case A::copyText: {
        QStringList names;
        for (const TaskElement &t : *first) names << t.name;
        buffer.setCopiedTasksText(names.join(QLatin1Char('\n')));
        co_return true;
    }
    // Nothing was awaited since the look-up, so first is still what the list holds.
    case A::cut: buffer.setCutTasksUids(*first); co_return true;
    case A::copy: {
        auto fresh = again();
        if (!fresh) co_return false;
        buffer.setCopiedTasksUids(*fresh);
        co_return true;
    }
    case A::read: ctx.holder->add(ChangeReadTasksEvent{{}, *first}); co_return true;
    case A::unread: ctx.holder->add(ChangeUnreadTasksEvent{{}, *first}); co_return true;
    case A::remove: {
        auto job = confirmDelete(ctx.context, int(first->size()));
        if (!co_await std::move(job)) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        // resolve gives all tasks or none, so the tasks deleted are as many as the dialog asked
        // about.
        ctx.holder->add(DeleteMultiChoiceTasksEvent{{}, *fresh});
        co_return true;
    }
    case A::date: {
        // The whole picker (calendar, times, Save) over the window, as for one task.
        auto job = pickers::showDatePickerDialog(ctx.context, std::nullopt, std::nullopt, anyBeginDate(*first));
        const auto term = co_await std::move(job);
        if (!term) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        // Both ends of the chosen term go to all tasks alike. The picker got no dates to start
        // with, only whether some task has a begin date.
        ctx.holder->add(ChangeTermTasksEvent{{}, term->termBegin, term->termEnd, *fresh});
        co_return true;
    }
    case A::project: {
        if (missing("projects", !ctx.sources.projects)) co_return false;
        auto load = ctx.sources.projects();
        auto groups = co_await std::move(load);
        // The list may have closed while the projects were read. The picker would then be opened
        // on a null anchor.
        if (!ctx.context) co_return false;
        bool anyProject = false;
        for (const TaskElement &t : *first) anyProject = anyProject || !t.projectUid.isEmpty();
        // "Reset" takes the project off every chosen task.
        auto job = pickers::showDesktopProjectPickerDialog(pickerAnchor(ctx), groups, QString(), pickerSide(ctx),
                                                           anyProject);
        const auto chosen = co_await std::move(job);
        if (!chosen) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        ctx.holder->add(ChangeTasksProjectEvent{{}, *fresh, *chosen});
        co_return true;
    }
    case A::tags: {
        if (missing("tags", !ctx.sources.tags)) co_return false;
        // The tags of all tasks together, without repeats: tasks with a, b and b, c start the
        // picker with a, b, c, even though only b is on both. The event then carries the picker's
        // answer for all the tasks.
        QStringList uids;
        for (const TaskElement &t : *first)
            for (const auto &tag : t.tags)
                if (!uids.contains(tag.tagUid)) uids << tag.tagUid;
        auto load = ctx.sources.tags();
        auto tree = co_await std::move(load);
        if (!ctx.context) co_return false;
        auto job = pickers::showDesktopTagPickerDialog(pickerAnchor(ctx), tree, uids, pickerSide(ctx));
        const auto chosen = co_await std::move(job);
        if (!chosen) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        ctx.holder->add(ChangeTasksTagEvent{{}, *fresh, *chosen});
        co_return true;
    }
    case A::color: {
        if (missing("colours", !ctx.sources.markers)) co_return false;
        auto load = ctx.sources.markers();
        const auto markers = co_await std::move(load);
        if (!ctx.context) co_return false;
        // A colour is preselected only when the chosen tasks share one marker uid and the loaded
        // markers contain it. With mixed colours it stays empty.
        std::optional<MarkerElement> preselected;
        const QString firstUid = first->first().markerUid;
        bool same = true;
        for (const TaskElement &t : *first) same = same && t.markerUid == firstUid;
        if (same)
            for (const MarkerElement &m : markers)
                if (m.uid == firstUid) preselected = m;
        bool anyMarker = false;
        for (const TaskElement &t : *first) anyMarker = anyMarker || !t.markerUid.isEmpty();
        // The picker reports a reset through the callback, because its result alone can be none
        // for a reset and for a dismissal.
        auto reset = std::make_shared<bool>(false);
        auto job = pickers::showDesktopMarkerPickerDialog(pickerAnchor(ctx), markers, preselected, pickerSide(ctx),
                                                          anyMarker, [reset] { *reset = true; });
        const auto chosen = co_await std::move(job);
        // The preselected colour back (a dismissal gives it too) changes nothing; a reset takes
        // the colour off every chosen task.
        const bool unchanged = (!chosen && !preselected) || (chosen && preselected && chosen->uid == preselected->uid);
        // With red preselected, red coming back ends here, while none coming back goes on and
        // removes the colour. With mixed colours none is preselected, so none coming back goes on
        // only if the reset was pressed.
        if (unchanged && !*reset) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        ctx.holder->add(ChangeTasksColorEvent{{}, *fresh, chosen});
        co_return true;
    }
    case A::performer:
    case A::share: {
        if (missing("members", !ctx.sources.members)) co_return false;
        auto load = ctx.sources.members();
        const QList<Persons> members = otherMembers(co_await std::move(load), ctx.login);
        if (!ctx.context) co_return false;
        if (action == A::performer) {
            auto job = pickers::showDesktopAssignPickerDialog(pickerAnchor(ctx), ctx.login, members, pickerSide(ctx));
            const auto result = co_await std::move(job);
            if (!result) co_return false;
            std::optional<Persons> person;
            // Takes the first person marked as selected; a result with nobody marked changes
            // nothing.
            for (const Persons &p : *result)
                if (p.selected && !person) person = p;
            if (!person) co_return false;
            auto fresh = again();
            if (!fresh) co_return false;
            ctx.holder->add(AssignTaskEvent{{}, person->email, *fresh});
            co_return true;
        }
        // Performer and share use the same member list, but only share needs the access dialog, so
        // this is asked after the performer branch has returned.
        if (missing("access", !ctx.pickAccess)) co_return false;
        auto job = ctx.pickAccess(ctx.anchor ? ctx.anchor.data() : ctx.context.data(), members);
        const auto emails = co_await std::move(job);
        if (!emails) co_return false;
        auto fresh = again();
        if (!fresh) co_return false;
        ctx.holder->add(ChangeSharedUsersEvent{{}, *fresh, *emails});
        co_return true;
    }
    }
    // Reached only by a value outside the enum, since each case above returns by itself.
    co_return false;
}

} // namespace vel
