/*
 * Feeds the employees page from the store and carries out its edits. Events pass one at a time
 * through handle(), which hands them to a method per kind. Edits check the signed-in user's roles
 * before they write through the employees service, and a stored change is followed by a sync that
 * no handler waits for. load() reads members and departments back, and build() groups them again
 * under the current search text. saveProfile() combines name, role and department in one request;
 * its outcome stays in _saveResult, so states built later carry it as well.
 */
#include "domain/bloc/employees/employees_settings_bloc.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/errors/errors.h"
#include "core/extensions/string_extension.h"
#include "core/utils/logger/logger.h"

#include <QUuid>
#include <algorithm>

namespace vel {

namespace {

QString lowered(const QString &s) { return s.toLower(); }

// A save check that failed: the text names it in the log, never on screen.
class ProfileSaveRefused : public AppError {
public:
    using AppError::AppError;
};

void logFailure(const QString &method, const std::exception &e) {
    logger().error(QStringLiteral("Error with method %1()").arg(method), what(e));
}

// A run that nobody awaits keeps its service alive until it ends, also when the holder that
// started it is gone by then.
QCoro::Task<> runKeepingService(std::shared_ptr<SyncService> service, SyncRequest request) {
    auto run = service->sync(request);
    co_await std::move(run);
}

} // namespace

// Puts a member into the first department, in the given order, whose list holds the e-mail, so
// nobody appears twice even when two lists name the same person. Members of no department form a
// leading group without a department, present only when it has someone. With departments A "x..y"
// and B "y..z", and members x, y, z and w, the groups are: none (w), A (x, y), B (z).
QList<EmployeeGroup> groupEmployees(const QList<Employee> &employees, const QList<UserGroup> &departments,
                                    const QString &searchText) {
    const QString query = searchText.trimmed().toLower();
    QList<Employee> none;
    QList<QList<Employee>> buckets(departments.size());
    for (const auto &e : employees) {
        // The search looks at name and e-mail; a member matching neither is left out of all
        // groups.
        if (!query.isEmpty() && !lowered(e.name).contains(query) && !lowered(e.email).contains(query)) continue;
        int at = -1;
        for (int i = 0; i < departments.size() && at < 0; ++i)
            if (departmentHolds(departments[i].emails, e.email)) at = i;
        if (at < 0) none.append(e);
        else buckets[at].append(e);
    }
    QList<EmployeeGroup> out;
    if (!none.isEmpty()) out.append(EmployeeGroup{std::nullopt, none});
    for (int i = 0; i < departments.size(); ++i) {
        // Without a search an empty department stays visible, so it can still be opened and
        // filled; during a search it would only be noise between the hits.
        if (!query.isEmpty() && buckets[i].isEmpty()) continue;
        out.append(EmployeeGroup{departments[i], buckets[i]});
    }
    return out;
}

EmployeesSettingsBloc::EmployeesSettingsBloc(std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users,
                                             std::shared_ptr<EmployeesService> employees)
    : Bloc(InitialEmployeesSettingsState{}), _sync(std::move(sync)), _users(std::move(users)),
      _employees(std::move(employees)) {
    // One handler for the whole variant, run sequentially, keeps edits and reloads from
    // overlapping: a reload asked for by a sync waits until the running edit is done, and cannot
    // replace the state in the middle of it.
    on<EmployeesSettingsEvent>([this](const EmployeesSettingsEvent &e, Emit &emit) { return handle(e, emit); },
                               state::Transformer::Sequential);
    if (_sync)
        _sub = _sync->listenSyncEvents([this](const SyncEvents &e) {
            // Changes to other kinds of data do not touch this page and cause no read.
            const auto *changed = std::get_if<DataChangedEvent>(&e);
            if (changed && changed->contains(EntityType::users)) add(LoadAllEmployeesFromDbEvent{});
        });
}

EmployeesSettingsBloc::~EmployeesSettingsBloc() { _sub.cancel(); }

QCoro::Task<> EmployeesSettingsBloc::close() {
    // Stops sync events from adding reloads to a holder that is closing.
    _sub.cancel();
    auto closing = Bloc::close();
    co_await std::move(closing);
}

// Decides at arrival whether a save counts, because in the handler the earlier save would already
// be over. With saves 7 and 8 added in a row, 7 takes the busy mark and 8 goes into _ignoredSaves;
// handle() later drops 8 and takes its number out of the set. No result is emitted for 8, and a
// save added after 7 has ended is accepted.
void EmployeesSettingsBloc::onEvent(const EmployeesSettingsEvent &event) {
    const auto *save = std::get_if<SaveEmployeeProfileEvent>(&event);
    if (!save) return;
    // One save at a time: a save that arrives while another is queued or running is ignored.
    if (_saveBusy) _ignoredSaves.insert(save->requestId);
    else _saveBusy = true;
}

// Returns at once. Callers pass true for role changes and member deletions and false for names and
// departments; saveProfile() asks for a full run whenever the request names a role.
void EmployeesSettingsBloc::startSync(bool full) {
    if (!_sync) return;
    SyncRequest request;
    request.isFullSync = full;
    async::detach(runKeepingService(_sync, request), QStringLiteral("Employees sync"));
}

// True means stop: the result is the opposite of the argument, so callers can write it straight
// into an early return. The refusal is logged but not shown.
bool EmployeesSettingsBloc::refused(bool allowed, const QString &what) const {
    if (!allowed) logger().warning(QStringLiteral("Employees: %1 is not allowed for the signed-in user").arg(what));
    return !allowed;
}

// Takes the event by value: the pointers from get_if point into this coroutine's own copy and stay
// valid across the awaits.
QCoro::Task<> EmployeesSettingsBloc::handle(EmployeesSettingsEvent event, Emit &emit) {
    if (std::holds_alternative<LoadAllEmployeesFromDbEvent>(event)) {
        auto loading = load(emit);
        co_await std::move(loading);
        if (emit.isGone()) co_return;
    } else if (auto *search = std::get_if<SearchEmployeesEvent>(&event)) {
        // Searching regroups the lists already in the state without reading the store. Before the
        // first load, or after an error state, there is nothing to search and the text is dropped.
        if (const auto *s = std::get_if<LoadedEmployeesSettingsState>(&state()))
            emit(build(s->employees, s->departments, s->overviewEmployees, search->text));
    } else if (auto *e1 = std::get_if<AddDepartmentEvent>(&event)) {
        auto step = addDepartment(*e1, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e2 = std::get_if<UpdateDepartmentNameEvent>(&event)) {
        auto step = renameDepartment(*e2, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e3 = std::get_if<DeleteDepartmentEvent>(&event)) {
        auto step = deleteDepartment(*e3, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e4 = std::get_if<ReorderDepartmentsEvent>(&event)) {
        auto step = reorderDepartments(*e4, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e5 = std::get_if<ChangeUserDepartmentEvent>(&event)) {
        auto step = changeDepartment(*e5, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e6 = std::get_if<UpdateEmployeeNameEvent>(&event)) {
        auto step = renameSelf(*e6, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e7 = std::get_if<UpdateEmployeeIsAdminEvent>(&event)) {
        auto step = setAdmin(*e7, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e8 = std::get_if<EmployeesSettingsDeleteEvent>(&event)) {
        auto step = deleteMember(*e8, emit);
        co_await std::move(step);
        if (emit.isGone()) co_return;
    } else if (auto *e9 = std::get_if<SaveEmployeeProfileEvent>(&event)) {
        // An ignored save leaves here without touching _saveBusy, which may already belong to a
        // later save.
        if (_ignoredSaves.remove(e9->requestId)) co_return;
        auto step = saveProfile(*e9, emit);
        co_await std::move(step);
        // Reached also when saveProfile() returned early or failed, so a refused save does not
        // block the next one.
        if (!emit.isGone()) _saveBusy = false;
    }
}

LoadedEmployeesSettingsState EmployeesSettingsBloc::build(QList<Employee> employees, QList<UserGroup> departments,
                                                          QList<OverviewEmployeeElement> overview,
                                                          QString searchText) const {
    LoadedEmployeesSettingsState s;
    // The groups are built first, since the moves below empty the very lists they are built from.
    s.groups = groupEmployees(employees, departments, searchText);
    s.employees = std::move(employees);
    s.departments = std::move(departments);
    s.overviewEmployees = std::move(overview);
    s.searchText = std::move(searchText);
    // Attached to every state built here, so a reload or a search does not wipe the outcome that
    // the dialog is waiting for.
    s.profileSaveResult = _saveResult;
    return s;
}

// Returns true only when a fresh loaded state went out. A failed read is logged and shown as the
// error state instead of being thrown, so callers need not catch it; when the holder has gone,
// nothing is emitted.
QCoro::Task<bool> EmployeesSettingsBloc::load(Emit &emit) {
    try {
        auto readMembers = _employees->getAllEmployees();
        QList<Employee> members = co_await std::move(readMembers);
        if (emit.isGone()) co_return false;
        auto readGroups = _employees->getAllUserGroups();
        QList<UserGroup> groups = co_await std::move(readGroups);
        if (emit.isGone()) co_return false;
        // The order matters beyond display: groupEmployees() and departmentOf() take the first
        // department that matches. A stable sort leaves departments with equal orderNew as the
        // store returned them.
        std::stable_sort(groups.begin(), groups.end(),
                         [](const UserGroup &a, const UserGroup &b) { return a.orderNew < b.orderNew; });
        QList<OverviewEmployeeElement> overview;
        for (auto &m : members) {
            m.phone = extractPhoneNumber(m.phone);
            overview.append(OverviewEmployeeElement{m.uid.value_or(QString()), m.name, m.email});
        }
        std::stable_sort(overview.begin(), overview.end(),
                         [](const auto &a, const auto &b) { return a.name.toLower() < b.name.toLower(); });
        // Looked up after the reads, so the search text is the one in the state now being
        // replaced. After an error state it starts empty.
        const auto *present = std::get_if<LoadedEmployeesSettingsState>(&state());
        emit(build(members, groups, overview, present ? present->searchText : QString()));
        co_return true;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("_loadEmployeesFromDB"), e);
    }
    if (!emit.isGone()) emit(ErrorEmployeesSettingsState{});
    co_return false;
}

// Shows the new department before it is written. A successful write needs no reload because the
// page already matches the store; after a failure load() takes the unsaved department away again.
QCoro::Task<> EmployeesSettingsBloc::addDepartment(AddDepartmentEvent e, Emit &emit) {
    const auto *s = std::get_if<LoadedEmployeesSettingsState>(&state());
    const SignedInRoles roles = SignedInRoles::read(*_users);
    if (!s || refused(roles.isAdmin, QStringLiteral("adding a department"))) co_return;
    // Placed after the highest order in use, not after the count: orders 0, 1 and 4 give 5, where
    // the count would give 3 and land before the last one. The first department gets 0.
    double order = 0;
    if (!s->departments.isEmpty()) {
        double top = s->departments.first().orderNew;
        for (const auto &d : s->departments) top = std::max(top, d.orderNew);
        order = top + 1;
    }
    UserGroup g;
    g.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    g.name = e.name;
    g.creatorEmail = roles.ownerEmail.value_or(QString());
    g.orderNew = order;
    // A copy, because s points into the current state, which the emit below replaces; s must not
    // be used after that.
    LoadedEmployeesSettingsState next = *s;
    next.departments.append(g);
    emit(build(next.employees, next.departments, next.overviewEmployees, next.searchText));
    bool failed = false;
    try {
        auto write = _employees->addUserGroup(g);
        co_await std::move(write);
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_addDepartment"), ex);
        failed = true;
    }
    if (emit.isGone()) co_return;
    if (!failed) {
        startSync(false);
        co_return;
    }
    // The page shows what the store holds.
    auto reload = load(emit);
    co_await std::move(reload);
}

QCoro::Task<> EmployeesSettingsBloc::renameDepartment(UpdateDepartmentNameEvent e, Emit &emit) {
    const auto *s = std::get_if<LoadedEmployeesSettingsState>(&state());
    if (!s || refused(SignedInRoles::read(*_users).isAdmin, QStringLiteral("renaming a department"))) co_return;
    LoadedEmployeesSettingsState next = *s;
    // Department names are not compared, so two departments may end up with the same name; the uid
    // tells them apart.
    for (auto &d : next.departments)
        if (d.uid == e.uid) d = d.copyWith(e.name);
    emit(build(next.employees, next.departments, next.overviewEmployees, next.searchText));
    bool failed = false;
    try {
        auto write = _employees->updateGroupName(e.name, e.uid);
        co_await std::move(write);
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_updateDepartmentName"), ex);
        failed = true;
    }
    if (emit.isGone()) co_return;
    if (!failed) {
        startSync(false);
        co_return;
    }
    // The page shows what the store holds.
    auto reload = load(emit);
    co_await std::move(reload);
}

QCoro::Task<> EmployeesSettingsBloc::deleteDepartment(DeleteDepartmentEvent e, Emit &emit) {
    const auto *s = std::get_if<LoadedEmployeesSettingsState>(&state());
    if (!s || refused(SignedInRoles::read(*_users).isAdmin, QStringLiteral("deleting a department"))) co_return;
    LoadedEmployeesSettingsState next = *s;
    // The members of the removed department need no change of their own: build() finds no list
    // holding them any more and shows them in the group without a department, or in a later
    // department that also names them.
    next.departments.removeIf([&](const UserGroup &d) { return d.uid == e.uid; });
    emit(build(next.employees, next.departments, next.overviewEmployees, next.searchText));
    bool failed = false;
    try {
        auto write = _employees->deleteUserGroup(e.uid);
        co_await std::move(write);
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_deleteDepartment"), ex);
        failed = true;
    }
    if (emit.isGone()) co_return;
    if (!failed) {
        startSync(false);
        co_return;
    }
    // The page shows what the store holds.
    auto reload = load(emit);
    co_await std::move(reload);
}

// Unlike the other department edits, the new order is not shown in advance; it appears with the
// reload after the write.
QCoro::Task<> EmployeesSettingsBloc::reorderDepartments(ReorderDepartmentsEvent e, Emit &emit) {
    if (refused(SignedInRoles::read(*_users).isAdmin, QStringLiteral("reordering departments"))) co_return;
    bool stored = false;
    try {
        auto write = _employees->reorderDepartments(e.departments);
        co_await std::move(write);
        stored = true;
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_reorderDepartments"), ex);
    }
    // Being gone is checked before any further use of members, since the holder may have been
    // closed during the write.
    if (emit.isGone()) co_return;
    // Also after a failure: the page shows the order the store holds.
    auto reload = load(emit);
    co_await std::move(reload);
    if (stored && !emit.isGone()) startSync(false);
}

// Lists the department rows to rewrite, as pairs of uid and new member list, so that a move goes
// to the service in one call. Moving a from A "a..b" to B "c" gives A "b" and B "c..a". Without a
// target only the removal remains, and a member of no department with no target gives an empty
// list.
QList<std::pair<QString, QString>> EmployeesSettingsBloc::membershipWrites(const QList<UserGroup> &departments,
                                                                           const std::optional<QString> &targetUid,
                                                                           const QString &email) const {
    // Only the first department that names the member counts as the old one, the same choice that
    // groupEmployees() makes for the page.
    const std::optional<UserGroup> old = departmentOf(departments, email);
    std::optional<UserGroup> target;
    if (targetUid)
        for (const auto &d : departments)
            if (!target && d.uid == *targetUid) target = d;
    QList<std::pair<QString, QString>> writes;
    if (old) writes.append({old->uid, departmentWithout(old->emails, email)});
    if (target) {
        // The target's list as the event's copy holds it: moving into the own department writes it
        // back unchanged.
        writes.removeIf([&](const auto &w) { return w.first == target->uid; });
        // With the target also being the old department, the removal above has just been dropped;
        // keeping both would write the same row twice with different lists.
        writes.append({target->uid, departmentWith(target->emails, email)});
    }
    return writes;
}

QCoro::Task<> EmployeesSettingsBloc::changeDepartment(ChangeUserDepartmentEvent e, Emit &emit) {
    if (refused(SignedInRoles::read(*_users).isAdmin, QStringLiteral("changing a department"))) co_return;
    bool stored = false;
    try {
        // Works on the lists that came with the event, not on the state, so the new lists are
        // based on what the sender had at that moment.
        const auto writes = membershipWrites(e.departments, e.departmentUid, e.email);
        // Someone in no department who is moved to none leaves nothing to write; that counts as
        // stored.
        if (!writes.isEmpty()) {
            auto write = _employees->updateUserGroupsEmails(writes);
            co_await std::move(write);
        }
        stored = true;
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_changeUserDepartment"), ex);
    }
    if (emit.isGone()) co_return;
    auto reload = load(emit);
    co_await std::move(reload);
    if (stored && !emit.isGone()) startSync(false);
}

// The own name is kept in three places, written in this order: the member row, the stored
// current-user record and the current user's entry under the user uid. These are separate writes,
// so a failure in between leaves the earlier ones in place; callers must catch it.
QCoro::Task<> EmployeesSettingsBloc::writeOwnName(const Employee &member, QString name) {
    // There is no emitter here to ask whether the holder still exists, so this shared flag is
    // checked after an await before members are used again. The last await needs no check, as
    // nothing follows it.
    const auto alive = lifetime();
    auto renameMember = _employees->updateEmployeeName(member.email, name, member.uid.value_or(QString()));
    co_await std::move(renameMember);
    if (!*alive) co_return;
    std::optional<EmployeeResponse> me = _users->readUserData();
    if (!me) throw StateError(QStringLiteral("Current user record is missing"));
    auto writeRecord = _users->writeUserData(me->copyWith({name, std::nullopt}));
    co_await std::move(writeRecord);
    if (!*alive) co_return;
    auto renameUser = _employees->updateNameCurrentUser(_users->readUserUid().value_or(QString()), name);
    co_await std::move(renameUser);
}

QCoro::Task<> EmployeesSettingsBloc::renameSelf(UpdateEmployeeNameEvent e, Emit &emit) {
    const auto *s = std::get_if<LoadedEmployeesSettingsState>(&state());
    if (!s) co_return;
    const Employee *member = nullptr;
    for (const auto &m : s->employees)
        if (m.uid && *m.uid == e.uid) member = &m;
    if (!member) co_return;
    const SignedInRoles roles = SignedInRoles::read(*_users);
    if (refused(roles.currentEmail && member->email == *roles.currentEmail, QStringLiteral("renaming another member")))
        co_return;
    // Copied because member points into the state that the emit below replaces, while the write
    // still needs its e-mail and uid.
    const Employee target = *member;
    LoadedEmployeesSettingsState next = *s;
    for (auto &m : next.employees)
        if (m.uid == target.uid) m.name = e.name;
    emit(build(next.employees, next.departments, next.overviewEmployees, next.searchText));
    try {
        auto write = writeOwnName(target, e.name);
        co_await std::move(write);
        if (emit.isGone()) co_return;
        // Replaces the name shown in advance with what the store now holds, before the sync
        // starts.
        auto reload = load(emit);
        co_await std::move(reload);
        if (!emit.isGone()) startSync(false);
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_changeEmployeeName"), ex);
    }
}

QCoro::Task<> EmployeesSettingsBloc::setAdmin(UpdateEmployeeIsAdminEvent e, Emit &emit) {
    const SignedInRoles roles = SignedInRoles::read(*_users);
    const bool self = roles.currentEmail && *roles.currentEmail == e.email;
    // Only the owner may change roles, and not the own one, which would let the owner give up the
    // administrator flag by accident.
    if (refused(roles.isOwner && !self, QStringLiteral("changing a role"))) co_return;
    try {
        auto write = _employees->updateEmployeeIsAdmin(e.email, e.isAdmin);
        co_await std::move(write);
        if (emit.isGone()) co_return;
        auto reload = load(emit);
        co_await std::move(reload);
        if (!emit.isGone()) startSync(true);
    } catch (const std::exception &ex) {
        // load() handles its own failures, so what arrives here is chiefly a failed role write.
        logFailure(QStringLiteral("_updateEmployeeIsAdmin"), ex);
        if (!emit.isGone()) emit(ErrorEmployeesSettingsState{});
    }
}

QCoro::Task<> EmployeesSettingsBloc::deleteMember(EmployeesSettingsDeleteEvent e, Emit &emit) {
    const SignedInRoles roles = SignedInRoles::read(*_users);
    // Either match is enough to count as oneself: the login and the stored user record are read
    // separately, and one of them may be missing.
    const bool self =
            (roles.login && *roles.login == e.email) || (roles.currentEmail && *roles.currentEmail == e.email);
    const bool workspaceOwner = roles.ownerEmail && *roles.ownerEmail == e.email;
    if (refused(roles.isAdmin && !self && !workspaceOwner, QStringLiteral("removing this member"))) {
        // A refusal is reported as well, so the caller does not wait for an answer that would not
        // come.
        if (e.done) e.done(false);
        co_return;
    }
    bool stored = false;
    try {
        auto write = _employees->deleteEmployee(e.email);
        co_await std::move(write);
        stored = true;
    } catch (const std::exception &ex) {
        logFailure(QStringLiteral("_deleteEmployee"), ex);
    }
    if (emit.isGone()) co_return;
    // Told before the reload, so the caller hears about the deletion itself and not about the
    // reading that follows. When the holder went away during the write, done is not called.
    if (e.done) e.done(stored);
    auto reload = load(emit);
    co_await std::move(reload);
    if (stored && !emit.isGone()) startSync(true);
}

// Saves the dialog's changes in the order name, role, department. All three are checked before the
// first write, so a request that is not allowed as a whole writes nothing. The checks are repeated
// before the writes because rights and rows can change during the awaits. A refusal at that later
// stage does not undo earlier writes: with the name stored and the role then refused, the result
// is a failure, and the reload shows the new name.
QCoro::Task<> EmployeesSettingsBloc::saveProfile(SaveEmployeeProfileEvent e, Emit &emit) {
    const auto *start = std::get_if<LoadedEmployeesSettingsState>(&state());
    if (!start) co_return;
    // Kept for the end: if the reload ends in the error state, the result is still delivered on
    // these lists.
    const LoadedEmployeesSettingsState before = *start;
    _saveResult = EmployeeProfileSaveResult{e.requestId, EmployeeProfileSaveStatus::saving};
    {
        LoadedEmployeesSettingsState shown = before;
        shown.profileSaveResult = _saveResult;
        emit(shown);
    }
    bool ok = true;
    bool roleChanged = false;
    try {
        auto findMember = [&](const QList<Employee> &all) -> std::optional<Employee> {
            for (const auto &m : all)
                if (m.uid.value_or(QString()) == e.uid && m.email == e.email) return m;
            return std::nullopt;
        };
        auto readMembers = _employees->getAllEmployees();
        const QList<Employee> members = co_await std::move(readMembers);
        if (emit.isGone()) co_return;
        const std::optional<Employee> member = findMember(members);
        if (!member) throw ProfileSaveRefused(QStringLiteral("Employee no longer available"));
        // Before each write the member is read again: one removed meanwhile (by a sync or on
        // another device) is not written to.
        auto requireMember = [&]() -> QCoro::Task<bool> {
            // This lambda is a coroutine and reaches findMember through its captures, so the named
            // closure has to outlive the task; the callers await it within this method.
            auto again = _employees->getAllEmployees();
            const QList<Employee> now = co_await std::move(again);
            co_return findMember(now).has_value();
        };
        auto readGroups = _employees->getAllUserGroups();
        // Left unsorted, since this copy only serves to check that the target exists; the
        // department step reads the list again.
        QList<UserGroup> groups = co_await std::move(readGroups);
        if (emit.isGone()) co_return;
        const SignedInRoles roles = SignedInRoles::read(*_users);
        const bool self = roles.currentEmail && member->email == *roles.currentEmail;
        const bool workspaceOwner = roles.ownerEmail && member->email == *roles.ownerEmail;
        // An unset name means that it was not edited. A set one must be the user's own and not
        // blank.
        if (e.name && (!self || e.name->trimmed().isEmpty()))
            throw ProfileSaveRefused(QStringLiteral("Name cannot be changed"));
        if (e.isAdmin && (!roles.isOwner || self || workspaceOwner))
            throw ProfileSaveRefused(QStringLiteral("Role cannot be changed"));
        auto departmentExists = [&](const QList<UserGroup> &all) {
            // No target uid means leaving all departments, which is possible at any time.
            return !e.departmentUid ||
                    std::any_of(all.begin(), all.end(), [&](const UserGroup &g) { return g.uid == *e.departmentUid; });
        };
        if (e.departmentChanged && (!roles.isAdmin || !departmentExists(groups)))
            throw ProfileSaveRefused(QStringLiteral("Department cannot be changed"));

        if (e.name) {
            const std::optional<EmployeeResponse> me = _users->readUserData();
            // Both copies are compared, not just the member row: if an earlier attempt stopped
            // after the row was renamed, the stored record still has the old name and the write is
            // made again.
            if (member->name != *e.name || !me || me->name != *e.name) {
                auto check = requireMember();
                const bool present = co_await std::move(check);
                if (emit.isGone()) co_return;
                if (!present) throw ProfileSaveRefused(QStringLiteral("Employee removed while saving"));
                const std::optional<EmployeeResponse> account = _users->readUserData();
                // Another account may have signed in during the await; without this check, its
                // stored record would receive this member's name.
                if (!account || account->email != member->email) throw ProfileSaveRefused(QStringLiteral("Account changed"));
                // writeOwnName() would pass an empty uid on to the service, so a missing one is
                // caught before its first write.
                if (_users->readUserUid().value_or(QString()).isEmpty())
                    throw ProfileSaveRefused(QStringLiteral("Current user unavailable"));
                auto write = writeOwnName(*member, *e.name);
                co_await std::move(write);
                if (emit.isGone()) co_return;
            }
        }
        if (e.isAdmin && *e.isAdmin != member->isAdmin) {
            auto check = requireMember();
            const bool present = co_await std::move(check);
            if (emit.isGone()) co_return;
            if (!present) throw ProfileSaveRefused(QStringLiteral("Employee removed while saving"));
            // The roles read at the start may be out of date by now, as a sync can transfer or
            // withdraw rights while the name is being written.
            if (!SignedInRoles::read(*_users).isOwner)
                throw ProfileSaveRefused(QStringLiteral("Role permission changed"));
            auto write = _employees->updateEmployeeIsAdmin(member->email, *e.isAdmin);
            co_await std::move(write);
            if (emit.isGone()) co_return;
            roleChanged = true;
        }
        if (e.departmentChanged) {
            auto check = requireMember();
            const bool present = co_await std::move(check);
            if (emit.isGone()) co_return;
            if (!present) throw ProfileSaveRefused(QStringLiteral("Employee removed while saving"));
            auto again = _employees->getAllUserGroups();
            groups = co_await std::move(again);
            if (emit.isGone()) co_return;
            // Sorted as in load(), so departmentOf() picks the same old department that the page
            // shows.
            std::stable_sort(groups.begin(), groups.end(),
                             [](const UserGroup &a, const UserGroup &b) { return a.orderNew < b.orderNew; });
            if (!SignedInRoles::read(*_users).isAdmin)
                throw ProfileSaveRefused(QStringLiteral("Department permission changed"));
            // For a vanished target membershipWrites() would return the removal alone, leaving the
            // member in no department.
            if (!departmentExists(groups)) throw ProfileSaveRefused(QStringLiteral("Department removed"));
            const std::optional<UserGroup> old = departmentOf(groups, member->email);
            const std::optional<QString> oldUid = old ? std::optional<QString>(old->uid) : std::nullopt;
            // Compared as optionals: none to none, or A to A, counts as no change and skips the
            // write.
            if (oldUid != e.departmentUid) {
                // Both lists in one transaction.
                auto write =
                        _employees->updateUserGroupsEmails(membershipWrites(groups, e.departmentUid, member->email));
                co_await std::move(write);
                if (emit.isGone()) co_return;
            }
        }
    } catch (const std::exception &ex) {
        logger().warning(QStringLiteral("Employee profile not saved: ") + what(ex));
        ok = false;
    }
    if (emit.isGone()) co_return;
    // Runs after a failure too, since some parts may have been stored. The state it emits still
    // says saving; the final result follows below.
    auto reload = load(emit);
    const bool loaded = co_await std::move(reload);
    if (emit.isGone()) co_return;
    // Success needs both the writes and the reload: stored changes that could not be read back are
    // reported as a failure, though the sync below still starts.
    _saveResult = EmployeeProfileSaveResult{
            e.requestId, ok && loaded ? EmployeeProfileSaveStatus::success : EmployeeProfileSaveStatus::failure};
    const auto *after = std::get_if<LoadedEmployeesSettingsState>(&state());
    LoadedEmployeesSettingsState result = after ? *after : before;
    result.profileSaveResult = _saveResult;
    emit(result);
    // The result is told first: a sync that hangs never keeps the dialog open.
    if (ok) startSync(e.isAdmin.has_value() || roleChanged);
}

} // namespace vel
