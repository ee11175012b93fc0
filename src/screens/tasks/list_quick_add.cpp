/*
 * Builds the quick-add row from the services in the locator and gives its chips the coroutines
 * that open the pickers. Each property hook loads its choices from sources, checks that the chip
 * still exists, opens the dialog and turns the answer into the chip's terms. In those terms an
 * empty outer optional means "leave the value alone", while a filled optional holding an empty
 * value means "clear it".
 */
#include "screens/tasks/list_quick_add.h"

#include "desktop_ui/pickers/attachment_picker.h"
#include "platform/file_dialogs/file_dialogs.h"

#include "core/locator/service_locator.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/add_task_bloc.h"

#include <QPointer>

namespace vel {

using Side = kit::DesktopSelectorSide;

// A source that isn't set leaves its hook unset. Whether there is a file hook is decided now, at
// the time of this call. The captured sources and login live in the hook object, not in the
// coroutine it starts, so the hook must stay alive until its task has finished.
quick_add::QuickAddPickerHooks quickAddPickerHooks(const pickers::TaskPropertySources &sources, QString login) {
    quick_add::QuickAddPickerHooks h;
    if (sources.members)
        h.performer = [sources, login](QWidget *anchorWidget,
                                       std::optional<Persons> current) -> QCoro::Task<std::optional<Persons>> {
            // The chip can be destroyed while the members load; the QPointer turns null then, and
            // the hook ends without opening a dialog on a dead widget.
            QPointer<QWidget> anchor(anchorWidget);
            auto load = sources.members();
            QList<Persons> members = co_await std::move(load);
            if (!anchor) co_return std::nullopt;
            QList<Persons> offered;
            for (Persons p : members) {
                if (p.email == login) continue;
                // The mark is set afresh on a copy of each member, so a mark that came with the
                // loaded list has no effect. Without a current performer nobody is marked.
                p.selected = current && p.email == current->email;
                offered << p;
            }
            auto pick = pickers::showDesktopAssignPickerDialog(anchor, login, offered, Side::top);
            const auto r = co_await std::move(pick);
            if (!r) co_return std::nullopt;
            for (const Persons &p : *r)
                if (p.selected) co_return p;
            // Nobody chosen: the task is the user's own (an empty performer).
            co_return Persons{};
        };
    if (sources.projects)
        h.project = [sources](QWidget *anchorWidget, std::optional<ProjectElement> current)
                -> QCoro::Task<std::optional<std::optional<ProjectElement>>> {
            QPointer<QWidget> anchor(anchorWidget);
            auto load = sources.projects();
            const auto groups = co_await std::move(load);
            if (!anchor) co_return std::nullopt;
            auto pick = pickers::showDesktopProjectPickerDialog(anchor, groups, current ? current->uid : QString(),
                                                                Side::top);
            co_return co_await std::move(pick);
        };
    if (sources.tags)
        h.tags = [sources](QWidget *anchorWidget,
                           QList<TagElement> current) -> QCoro::Task<std::optional<QList<TagElement>>> {
            QPointer<QWidget> anchor(anchorWidget);
            auto load = sources.tags();
            const auto tree = co_await std::move(load);
            if (!anchor) co_return std::nullopt;
            // The picker takes the present choice as uids, not as whole tags.
            QStringList selected;
            for (const TagElement &t : current) selected << t.uid;
            auto pick = pickers::showDesktopTagPickerDialog(anchor, tree, selected, Side::top);
            co_return co_await std::move(pick);
        };
    if (sources.markers)
        h.marker = [sources](QWidget *anchorWidget, std::optional<MarkerElement> current)
                -> QCoro::Task<std::optional<std::optional<MarkerElement>>> {
            QPointer<QWidget> anchor(anchorWidget);
            auto load = sources.markers();
            const QList<MarkerElement> markers = co_await std::move(load);
            if (!anchor) co_return std::nullopt;
            auto pick = pickers::showDesktopMarkerPickerDialog(anchor, markers, current, Side::top);
            const std::optional<MarkerElement> r = co_await std::move(pick);
            // The list hands back the current marker when dismissed, none after Reset.
            if (r == current) co_return std::nullopt;
            // Wrapped once more so that a reset doesn't read as "no change". With a red marker
            // set, dismissing returns red and ends above; Reset returns none, which differs from
            // red and goes out as a filled optional with nothing in it.
            co_return std::optional<std::optional<MarkerElement>>(r);
        };
    // Files come through the system's file dialog, when the application has one.
    if (FileDialogs::current())
        h.files = [login](QWidget *anchor) -> QCoro::Task<QList<MessageElement>> {
            auto pick = pickers::showSimpleFilePickerDialog(anchor, pickers::AttachmentPickerSetup{login, {}});
            const auto files = co_await std::move(pick);
            // Dismissing the dialog gives an empty list, the same answer as choosing no files.
            co_return files.value_or(QList<MessageElement>());
        };
    return h;
}

quick_add::DesktopQuickAddTask *makeListQuickAdd(const TaskArgument &argument, QWidget *parent) {
    auto &l = locator();
    if (!l.isRegistered<AddTaskBloc>() || !l.isRegistered<SettingsService>() || !l.isRegistered<UserStorage>())
        return nullptr;
    // The first three services are required and checked above. The last two are passed as raw
    // pointers, null when not registered, and the row gets no share in owning them.
    QuickAddServices services{*l.get<AddTaskBloc>(), *l.get<SettingsService>(), *l.get<UserStorage>(),
                              l.isRegistered<AddTaskStorage>() ? l.get<AddTaskStorage>().get() : nullptr,
                              l.isRegistered<EmployeesService>() ? l.get<EmployeesService>().get() : nullptr};
    auto *row = new quick_add::DesktopQuickAddTask(services, argument, parent);
    row->setObjectName(QStringLiteral("ListQuickAdd"));
    // Without registered sources the row is still returned, only with no hooks set. A login that
    // can't be read becomes an empty string, and then the performer hook leaves out only members
    // whose email is empty.
    if (l.isRegistered<pickers::TaskPropertySources>())
        row->setPickers(quickAddPickerHooks(*l.get<pickers::TaskPropertySources>(),
                                            l.get<UserStorage>()->readUserLogin().value_or(QString())));
    return row;
}

} // namespace vel
