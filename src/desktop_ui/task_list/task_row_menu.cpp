/*
 * Builds the context menu of a task row, shows it as a dropdown and carries out the chosen action.
 * taskRowMenuEntries() picks the entries from the task, the login and the copy buffer;
 * showDesktopTaskRowMenu() runs an entry by tap or shortcut and hands it a close callback, which
 * the action calls at the moment that suits it. Changes to tasks go to the TaskListHolder as
 * events. Actions that wait for a dialog run as detached coroutines and check after the wait that
 * their context widget still exists. The holder is kept as a plain pointer or reference, so it
 * must outlive the menu and these coroutines.
 */
#include "desktop_ui/task_list/task_row_menu.h"

#include "core/async/async.h"
#include "core/helpers/task_buffer.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/custom_snack_bar.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>

namespace vel {

namespace {

// Two empty strings don't match, so a task without customer and performer isn't taken for one
// where both are the same person.
bool same(const QString &a, const QString &b) { return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0; }

// The badge and the shortcut hint on the right of an entry.
QWidget *trailing(QWidget *parent, int badge, std::optional<TaskRowMenuShortcut> shortcut) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (badge > 0) {
        auto *b = new QLabel(QString::number(badge), box);
        b->setObjectName(QStringLiteral("MenuBadge"));
        b->setAlignment(Qt::AlignCenter);
        b->setMinimumSize(24, 24);
        b->setFont(kit::kitFont(14, 500));
        b->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;padding:2px 4px;}")
                                 .arg(kit::role(AppColorRole::backgroundPrimaryOrange500).name(),
                                      kit::role(AppColorRole::onAccent, Qt::white).name()));
        row->addWidget(b);
    }
    if (shortcut) {
        auto *hint =
                new QLabel(kit::loc(QStringLiteral("tl_ctrl")) +
                                   (*shortcut == TaskRowMenuShortcut::copy ? QStringLiteral("C") : QStringLiteral("V")),
                           box);
        hint->setObjectName(QStringLiteral("MenuShortcut"));
        hint->setFont(kit::kitFont(12));
        QPalette pal = hint->palette();
        pal.setColor(QPalette::WindowText, kit::role(AppColorRole::textGrey500, kit::hintColor()));
        hint->setPalette(pal);
        row->addWidget(hint);
    }
    return box;
}

// "Task assigned to <name>" on the window's messenger: the name underlined in the accent colour;
// a tap opens the tasks given to that person, and the list stays.
void showAssignedReport(QWidget *context, const Persons &person, std::function<void(std::optional<Persons>)> redirect) {
    const QString prefix = kit::loc(QStringLiteral("tl_task_assigned_to"));
    // A person without a name is shown by email.
    const QString name = person.name.isEmpty() ? person.email : person.name;
    kit::SnackBarOptions o;
    o.closeScreen = false;
    o.contentMessage = kit::CustomSnackBar::textWithLink(prefix, name);
    if (redirect) o.onTap = [redirect, person] { redirect(person); };
    kit::CustomSnackBar::showSnackBar(context, prefix + name, std::move(o));
}

// Lets the user pick a performer, then assigns the task or, with reassign set, passes the choice
// to the hook. The arguments are taken by value because the coroutine runs on after the menu entry
// that started it has returned. Without a members source nothing happens.
QCoro::Task<> assign(QPointer<QWidget> context, TaskListHolder *holder, TaskElement task, QString login,
                     TaskRowMenuHooks hooks, bool reassign) {
    if (!hooks.sources.members) co_return;
    auto load = hooks.sources.members();
    QList<Persons> members = co_await std::move(load);
    if (!context) co_return;
    QList<Persons> offered;
    bool performerKnown = false;
    for (const Persons &m : members) performerKnown = performerKnown || same(m.email, task.performerEmail);
    // A performer who is missing from the loaded members is still offered, first in the list, with
    // the email standing in for the name.
    if (!task.performerEmail.isEmpty() && !performerKnown) {
        Persons p;
        p.name = task.performerEmail;
        p.email = task.performerEmail;
        offered << p;
    }
    // Emails are compared in lower case, so each is offered once. With members A, a and B, login B
    // and no performer, the picker gets A alone. The user's own login is left out here; the "take"
    // entry covers assigning to oneself.
    QSet<QString> taken;
    for (const Persons &p : offered) taken.insert(p.email.toLower());
    for (Persons m : members) {
        if (taken.contains(m.email.toLower()) || same(m.email, login)) continue;
        taken.insert(m.email.toLower());
        m.selected = same(m.email, task.performerEmail);
        offered << m;
    }
    auto job = pickers::showDesktopAssignPickerDialog(context, login, offered);
    const auto result = co_await std::move(job);
    // No result means the picker was dismissed and the task stays as it is. A result with nobody
    // selected is different: it goes on below and clears the performer.
    if (!result || !context) co_return;
    std::optional<Persons> chosen;
    for (const Persons &p : *result)
        if (p.selected && !chosen) chosen = p;
    // Reassigning needs a person, so an empty choice ends here without clearing anything.
    if (reassign) {
        if (chosen && hooks.reassign) hooks.reassign(task, *chosen);
        co_return;
    }
    if (!chosen) {
        // The missing email in the event stands for "no performer".
        holder->add(AssignTaskEvent{{}, std::nullopt, {task}});
        co_return;
    }
    holder->add(AssignTaskEvent{{}, chosen->email, {task}});
    showAssignedReport(context, *chosen, hooks.redirect);
}

// Takes the menu's close callback along, so the menu stays open behind the date picker and closes
// once a term has been picked.
QCoro::Task<> selectDate(QPointer<QWidget> context, TaskListHolder *holder, TaskElement task,
                         std::function<void()> close) {
    auto job = pickers::showDatePickerDialog(context, task.termBegin, task.termEnd);
    const auto term = co_await std::move(job);
    if (!term || !context) co_return; // dismissed: the menu stays open
    if (auto *s = asLoaded(holder->state())) {
        // The list may have changed while the picker was open, so the event carries the task as
        // the list holds it now. The copy taken when the menu opened serves if the uid is no
        // longer found.
        const auto key = TaskListBloc::findFlatMapUid(s->flatMap, task.uid);
        const TaskElement current = key ? s->flatMap.value(*key)->toElement() : task;
        holder->add(ChangeTermTasksEvent{{}, term->termBegin, term->termEnd, {current}});
    }
    close();
}

} // namespace

// Tells whether the quick date entry moves the task to today (true) or to tomorrow (false). With
// today the 10th: a term begin on the 10th gives false, on the 15th gives true, and a task without
// dates gives true, since an invalid date equals neither day.
bool fastChangeDateIsToday(const QDateTime &customerTermBegin, const QDateTime &termBegin, const QDate &today) {
    const QDate tomorrow = today.addDays(1);
    // Must come before the next test. With the customer's begin on the 10th and the own begin on
    // the 11th the answer is today, while the next line would see the customer's date and answer
    // tomorrow.
    if (customerTermBegin.date() == today && termBegin.date() == tomorrow) return true;
    if (termBegin.date() == today || customerTermBegin.date() == today) return false;
    return true;
}

// Each action captures its own copy of the task, so it works with the state at the time the menu
// was built. The order of the add() calls is the order of the entries.
QList<TaskRowMenuAction> taskRowMenuEntries(QWidget *context, TaskListHolder &holder, const TaskElement &task,
                                            const QString &login, TaskRowMenuHooks hooks, QDate today) {
    QList<TaskRowMenuAction> out;
    QPointer<QWidget> ctx(context);
    TaskListHolder *h = &holder;
    const bool note = task.status == 3;
    const auto type = task.type;
    const auto l = [](const char *key) { return kit::loc(QString::fromLatin1(key)); };
    // The returned pointer goes into the list and holds only until the next add(), so callers set
    // the extra fields right away.
    auto add = [&](QString id, QString title, QString icon, std::function<void(std::function<void()>)> fn) {
        TaskRowMenuAction a;
        a.id = std::move(id);
        a.title = std::move(title);
        a.iconAsset = std::move(icon);
        a.onSelected = std::move(fn);
        out << a;
        return &out.last();
    };
    // Offered when the customer is also the performer; choosing it makes the current login the
    // performer.
    if (!note && (type == TaskAssignmentType::shared || type == TaskAssignmentType::notMy) &&
        same(task.customerEmail, task.performerEmail))
        add(QStringLiteral("take"), l("tl_menu_take"), QStringLiteral("assets/icons/user.svg"),
            [h, task, login](std::function<void()> close) {
                close();
                h->add(AssignTaskEvent{{}, login, {task}});
            });
    // These types assign through the holder, whereas a toMe task below goes to the reassign hook.
    // The type tests exclude each other, so a task gets at most one of these three entries.
    if (!note && (type == TaskAssignmentType::my || type == TaskAssignmentType::byMe))
        add(QStringLiteral("assign"), l("tl_menu_assign"), QStringLiteral("assets/icons/user.svg"),
            [ctx, h, task, login, hooks](std::function<void()> close) {
                close();
                async::detach(assign(ctx, h, task, login, hooks, false), QStringLiteral("Assign task"));
            });
    if (!note && type == TaskAssignmentType::toMe)
        add(QStringLiteral("reassign"), l("tl_menu_reassign"), QStringLiteral("assets/icons/user.svg"),
            [ctx, h, task, login, hooks](std::function<void()> close) {
                close();
                async::detach(assign(ctx, h, task, login, hooks, true), QStringLiteral("Reassign task"));
            });
    // Worked out once and captured, so the event does what the title promised even if midnight
    // passes while the menu is open.
    const bool toToday = fastChangeDateIsToday(task.customerTermBegin, task.termBegin, today);
    add(QStringLiteral("fastDate"), toToday ? l("tl_menu_to_today") : l("tl_menu_to_tomorrow"),
        QStringLiteral("assets/icons/calendar.svg"), [ctx, h, task, toToday](std::function<void()> close) {
            if (asLoaded(h->state())) h->add(FastChangeDateEvent{{}, task, toToday});
            // Handling the event may rebuild the list and destroy the context, hence the check
            // after it and not before.
            if (ctx) close();
        });
    add(QStringLiteral("selectDate"), l("tl_menu_select_date"), QStringLiteral("assets/icons/calendar.svg"),
        [ctx, h, task](std::function<void()> close) {
            async::detach(selectDate(ctx, h, task, std::move(close)), QStringLiteral("Select date"));
        });
    add(QStringLiteral("copy"), l("tl_menu_copy"), QStringLiteral("assets/icons/copy.svg"),
        [ctx, task](std::function<void()> close) {
            if (ctx)
                kit::CustomOverlaySnackbar::showSuccess(ctx, kit::loc(QStringLiteral("tl_task_copied")), std::nullopt,
                                                        QStringLiteral("assets/icons/copy.svg"));
            TaskBufferOf<TaskElement>::instance().setCopiedTasksUids({task});
            if (ctx) close();
        })->shortcut = TaskRowMenuShortcut::copy;
    add(QStringLiteral("addSubtask"), l("tl_menu_add_subtask"), QStringLiteral("assets/icons/subtask.svg"),
        [task, hooks](std::function<void()> close) {
            close();
            if (hooks.addSubtask) hooks.addSubtask(task);
        });
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    // A cut task can't become its own subtask, so its own menu has no paste entry.
    bool cutItself = false;
    for (const QString &uid : buffer.getCuttedTasksUid()) cutItself = cutItself || same(uid, task.uid);
    if (buffer.bufferStatus() != TaskBufferStatus::empty && !cutItself) {
        auto *paste = add(QStringLiteral("paste"), l("tl_menu_paste_subtask"), QStringLiteral("assets/icons/paste.svg"),
                          [h, task](std::function<void()> close) { pasteTasksIntoTask(*h, task, close); });
        paste->shortcut = TaskRowMenuShortcut::paste;
        // The sign of the count is dropped: -3 shows as 3, and 0 shows no badge.
        paste->badgeCount = std::abs(buffer.getTaskCountInBuffer());
    }
    if (task.isRead)
        add(QStringLiteral("unread"), l("tl_menu_unread"), QStringLiteral("assets/icons/message.svg"),
            [h, task](std::function<void()> close) {
                h->add(ChangeUnreadTasksEvent{{}, {task}});
                close();
            });
    // Unlike the assignment entries, moving doesn't depend on the note status.
    if (type == TaskAssignmentType::my || type == TaskAssignmentType::byMe) {
        add(QStringLiteral("top"), l("tl_menu_top"), QStringLiteral("assets/icons/arrow_up.svg"),
            [h, task](std::function<void()> close) {
                h->add(MoveTaskEvent{{}, true, task});
                close();
            });
        add(QStringLiteral("bottom"), l("tl_menu_bottom"), QStringLiteral("assets/icons/arrow_down.svg"),
            [h, task](std::function<void()> close) {
                h->add(MoveTaskEvent{{}, false, task});
                close();
            });
    }
    // Deleting is offered to the task's customer alone, whatever the case of the login.
    if (same(task.customerEmail, login))
        add(QStringLiteral("delete"), l("tl_menu_delete"), QStringLiteral("assets/icons/trash.svg"),
            [ctx, h, task](std::function<void()> close) {
                close();
                // Checked after close(), since closing may take the context with it. The
                // confirmation runs detached and sends the event itself.
                if (ctx) async::detach(confirmTaskDeletion(ctx, *h, task), QStringLiteral("Delete task"));
            })->isDestructive = true;
    return out;
}

// Finishes when the dropdown does. The position comes in global coordinates and is mapped to the
// overlay layer, or to the window where there is no overlay host.
QCoro::Task<> showDesktopTaskRowMenu(QWidget *context, QList<TaskRowMenuAction> entries, QPoint global) {
    auto *host = kit::OverlayHost::of(context);
    QWidget *layer = host ? host->layer() : context->window();
    const QPointF anchor = layer->mapFromGlobal(global);
    // Shared because the item builder and the key handler both read the entries after this point.
    auto shared = std::make_shared<QList<TaskRowMenuAction>>(std::move(entries));
    // Choosing an entry runs it with a close callback that closes only this menu, once.
    auto builderWithTaps = [shared](QWidget *parent, std::function<void(QVariant)> close) {
        std::vector<QWidget *> items;
        for (int i = 0; i < shared->size(); ++i) {
            const TaskRowMenuAction &a = (*shared)[i];
            kit::DesktopDropdownItem::Options o;
            o.label = a.title;
            o.iconAsset = a.iconAsset;
            o.iconSize = 20;
            o.gap = 12;
            o.padding = QMargins(10, 10, 10, 10);
            o.minHeight = 0;
            o.maxLines = 2;
            o.dimWhenDisabled = true;
            o.labelColor = a.isDestructive ? kit::role(AppColorRole::textSecondaryRed500, Qt::red) : kit::secondaryColor();
            // Our icons are drawn in one colour: a destructive entry's icon takes the red icon role
            // instead of keeping its own (dark) colours, which would vanish on the dark theme.
            if (a.isDestructive) o.iconColor = kit::role(AppColorRole::iconSecondaryRed500, Qt::red);
            if (a.badgeCount > 0 || a.shortcut) {
                const int badge = a.badgeCount;
                const auto shortcut = a.shortcut;
                o.trailing = [badge, shortcut](QWidget *p) { return trailing(p, badge, shortcut); };
            }
            // The tap handler has to be in the options before the item exists, so it reaches the
            // item through this shared pointer, filled right after construction.
            auto holder = std::make_shared<QPointer<QWidget>>();
            auto fn = a.onSelected;
            o.onTap = [fn, holder, close]() {
                // Copied before the action runs, so the close callback can still ask about the
                // item later. Once the item is gone the menu is too, and a late or repeated close
                // does nothing.
                QPointer<QWidget> item = *holder;
                fn([item, close]() {
                    if (item) close(QVariant());
                });
            };
            auto *item = new kit::DesktopDropdownItem(o, parent);
            item->setObjectName(QStringLiteral("RowMenu_") + a.id);
            *holder = item;
            items.push_back(item);
        }
        return items;
    };
    // Ctrl+C and Ctrl+V run the entry with that shortcut. False leaves the key unhandled, as with
    // Ctrl+V when the buffer was empty and the menu has no paste entry. Control is tested as one
    // bit, so Ctrl+Shift+C counts as well.
    auto onKey = [shared](QKeyEvent *e, std::function<void(QVariant)> close) {
        if (e->type() != QEvent::KeyPress || !(e->modifiers() & Qt::ControlModifier)) return false;
        std::optional<TaskRowMenuShortcut> wanted;
        if (e->key() == Qt::Key_C) wanted = TaskRowMenuShortcut::copy;
        else if (e->key() == Qt::Key_V) wanted = TaskRowMenuShortcut::paste;
        if (!wanted) return false;
        for (const TaskRowMenuAction &a : *shared)
            if (a.shortcut == wanted) {
                a.onSelected([close]() { close(QVariant()); });
                return true;
            }
        return false;
    };
    auto menu = kit::DesktopDropdown::show(context, builderWithTaps, anchor, nullptr, onKey);
    co_await menu;
}

// Takes a snapshot of the task's element for the entries; later changes to the task don't alter
// the open menu.
QCoro::Task<> showTaskRowMenu(QWidget *context, TaskListHolder &holder, TaskRef task, QString login, QPoint global,
                              TaskRowMenuHooks hooks) {
    auto entries = taskRowMenuEntries(context, holder, task->element(), login, hooks);
    auto job = showDesktopTaskRowMenu(context, entries, global);
    co_await std::move(job);
}

// Asks first and sends the delete event after the dialog has closed. Closing it any other way than
// by the right button leaves the flag false, and the task stays.
QCoro::Task<> confirmTaskDeletion(QWidget *context, TaskListHolder &holder, TaskElement task) {
    QPointer<QWidget> ctx(context);
    // Shared between the dialog's callback and this coroutine, which reads it after the wait.
    auto confirmed = std::make_shared<bool>(false);
    QPointer<QWidget> window = context->window();
    kit::DeleteDialogOptions options;
    options.onRightTap = [confirmed, window]() {
        *confirmed = true;
        if (!window) return;
        // The dialog is found by the object name of its right button, and closing that button's
        // route ends the wait below.
        if (auto *right = window->findChild<QWidget *>(QStringLiteral("DeleteDialogRight"))) kit::closeRoute(right);
    };
    auto dialog = kit::showDeleteDialog(context,
                                        kit::loc(QStringLiteral("tl_delete_text_one")) + QLatin1Char('\n') +
                                                kit::loc(QStringLiteral("tl_delete_text2_one")),
                                        kit::loc(QStringLiteral("tl_delete_title_one")), options);
    co_await dialog;
    if (*confirmed && ctx) holder.add(DeleteTasksEvent{{}, task.uid});
}

// Reads the buffer afresh, because it may have changed since the menu was built. When the buffer
// is empty or holds this very task as cut, nothing is pasted and onPasted isn't called, so the
// menu stays open.
void pasteTasksIntoTask(TaskListHolder &holder, const TaskElement &task, std::function<void()> onPasted) {
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    for (const QString &uid : buffer.getCuttedTasksUid())
        if (same(uid, task.uid)) return;
    const TaskBufferStatus status = buffer.bufferStatus();
    if (status == TaskBufferStatus::empty) return;
    // Read before an event goes out, so a handler that changes the buffer can't alter what is
    // pasted.
    const QList<TaskElement> tasks = buffer.getTasksInBuffer();
    if (status == TaskBufferStatus::copy) holder.add(PasteSubTaskCopyEvent{{}, task, tasks});
    else holder.add(PasteSubTaskCutEvent{{}, task, tasks});
    // Opens the parent so the new subtasks are visible. The event is skipped for a task that is
    // already unwrapped.
    if (auto *s = asLoaded(holder.state()); s && !s->unwrapedTasks.contains(task.uid))
        holder.add(UnwrapTaskEvent{{}, task.uid});
    if (onPasted) onPasted();
}

// Pastes into the list itself, with no parent task, so there is no check against a cut task. An
// empty buffer returns without calling onPasted.
void pasteIntoTaskList(TaskListHolder &holder, std::function<void()> onPasted) {
    auto &buffer = TaskBufferOf<TaskElement>::instance();
    const TaskBufferStatus status = buffer.bufferStatus();
    if (status == TaskBufferStatus::empty) return;
    const QList<TaskElement> tasks = buffer.getTasksInBuffer();
    if (status == TaskBufferStatus::cut) holder.add(PasteTaskCutEvent{{}, tasks});
    else holder.add(PasteTaskCopyEvent{{}, tasks});
    if (onPasted) onPasted();
}

} // namespace vel
