/*
 * Holds the form state behind the marker, tag and project editors and turns a finished form into a
 * write or an event. The marker editor writes through its service itself, then announces the
 * change and asks for a sync. The tag and project editors write nothing: submit(), save() and
 * deleteEvent() return an event for the caller to pass on, or nothing when the form is refused.
 * Each editor copies its state, changes the copy and emits it, and coroutines check a shared alive
 * flag before they touch the state after an await. The signed-in user's login decides who counts
 * as a project's creator and whom the people lists leave out.
 */
#include "domain/cubit/property_editors/property_editor_cubits.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/extensions/color_to_hex.h"
#include "core/extensions/string_extension.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"

#include <QRandomGenerator>
#include <QSet>

namespace vel {

namespace editor_cubits_local {
// Absent, empty and blank text all count as missing.
bool missing(const std::optional<QString> &v) { return !v || v->trimmed().isEmpty(); }

// The palette entry at random, normalised to "#" and six upper-case digits.
QString randomFrom(const QStringList &palette) {
    // The palette must not be empty, as at() needs a valid index; bounded(n) gives 0 to n - 1.
    const QString pick = palette.at(int(QRandomGenerator::global()->bounded(quint32(palette.size()))));
    return HexColor::toHex(HexColor::fromHex(pick), true);
}

// Builds the list entry for the account from its stored data. Without a store, user data, a uid or
// a non-empty login there is no entry, and a store that throws while reading the user data counts
// as having none.
std::optional<Persons> signedInPerson(const UserStorage *users) {
    if (!users) return std::nullopt;
    std::optional<EmployeeResponse> me;
    try {
        me = users->readUserData();
    } catch (...) {
        return std::nullopt;
    }
    const std::optional<QString> login = users->readUserLogin();
    const std::optional<QString> uid = users->readUserUid();
    if (!me || !login || !uid || login->isEmpty()) return std::nullopt;
    Persons p;
    p.uid = *uid;
    p.name = me->name;
    p.email = *login;
    // Marks the entry as owner, which isOwner() tests: deleteMember() then refuses to remove it
    // and applyGrant() carries it over.
    p.owner = 1;
    return p;
}

// An absent owner value counts as 0, so such a person is an ordinary member.
bool isOwner(const Persons &p) { return p.owner.value_or(0) != 0; }
} // namespace editor_cubits_local
using namespace editor_cubits_local;

// ---- colour markers -----------------------------------------------------------------------

const QStringList &AddColorCubit::colors() {
    static const QStringList palette = {
            "#000000", "#8B1A10", "#DFBAB1", "#D08370", "#BD4B31", "#982B15", "#7A2917", "#531607", "#434343",
            "#EA3323", "#EECDCD", "#DE9D9B", "#D16D6A", "#BB271A", "#8C1A11", "#5D0E07", "#666666", "#F19E38",
            "#F8E6D0", "#F2CDA2", "#ECB576", "#DA954B", "#A96324", "#704216", "#999999", "#FFFF54", "#FDF2D0",
            "#FBE6A3", "#F9DA78", "#EAC451", "#B89230", "#7A611D", "#B7B7B7", "#75FB4C", "#DCE9D5", "#BCD6AC",
            "#9DC384", "#78A65A", "#48752C", "#314D1C", "#CCCCCC", "#75FBFD", "#D3DFE2", "#A9C3C8", "#80A4AE",
            "#54808C", "#264E5A", "#18333C", "#D9D9D9", "#5885E1", "#CCD9F5", "#AAC1F0", "#789DE5", "#4B77D1",
            "#2854C5", "#274482", "#EFEFEF", "#0000F5", "#D3E1F1", "#A7C4E5", "#7CA6D7", "#5083C1", "#25528F",
            "#173660", "#F3F3F3", "#8C1AF5", "#D8D2E7", "#B2A7D2", "#8B7DBE", "#634FA2", "#321D70", "#1E134A",
            "#FFFFFF", "#EA33F7", "#E6D2DB", "#CEA8BC", "#B87E9E", "#9B5277", "#6B2246", "#46162F",
    };
    return palette;
}

AddColorCubit::AddColorCubit(std::optional<MarkerElement> marker, std::shared_ptr<MarkersService> markers,
                             std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users)
    : state::Cubit<AddColorState>(AddColorState{}), _marker(std::move(marker)), _markers(std::move(markers)),
      _sync(std::move(sync)), _users(std::move(users)) {
    initialize();
}

AddColorCubit::~AddColorCubit() { *_alive = false; }

void AddColorCubit::initialize() {
    // Without a marker the form adds a new one and keeps the default state.
    if (!_marker) return;
    AddColorState s = state();
    s.colorName = _marker->name;
    s.isCapitals = _marker->isUppercased;
    s.selectedBgColor = _marker->backgroundColor;
    s.selectedFontColor = _marker->foregroundColor;
    emit(s);
}

void AddColorCubit::onChangeText(const QString &text) {
    AddColorState s = state();
    s.colorName = cleanedText(text);
    emit(s);
}
void AddColorCubit::onChangeBgColor(const QColor &color) {
    AddColorState s = state();
    s.selectedBgColor = HexColor::toHex(color, true);
    // Picking a colour settles the complaint about a missing one at once, without waiting for the
    // next validation.
    s.hasInputBgColorError = false;
    emit(s);
}
void AddColorCubit::onDeleteBgColor() {
    AddColorState s = state();
    // Removing a colour raises no error yet; validateAll() or save() does that.
    s.selectedBgColor.reset();
    emit(s);
}
void AddColorCubit::onChangeFontColor(const QColor &color) {
    AddColorState s = state();
    s.selectedFontColor = HexColor::toHex(color, true);
    s.hasInputFontColorError = false;
    emit(s);
}
void AddColorCubit::onDeleteFontColor() {
    AddColorState s = state();
    s.selectedFontColor.reset();
    emit(s);
}
void AddColorCubit::onChangeCapitals(bool value) {
    AddColorState s = state();
    s.isCapitals = value;
    emit(s);
}
void AddColorCubit::validateAll() {
    AddColorState s = state();
    s.hasInputBgColorError = !s.selectedBgColor.has_value();
    s.hasInputFontColorError = !s.selectedFontColor.has_value();
    emit(s);
}

// Checks the form, writes the marker, and then reports success, fires the events and asks for a
// sync, in this order. A failed check or write returns early, so nothing is announced that was not
// stored.
QCoro::Task<> AddColorCubit::save() {
    const std::shared_ptr<bool> alive = _alive;
    // Cleaned again here because a name taken from an existing marker by initialize() has not
    // passed through onChangeText().
    const std::optional<QString> name =
            state().colorName ? std::optional<QString>(cleanedText(*state().colorName)) : std::nullopt;
    {
        AddColorState s = state();
        const bool bgMissing = missing(s.selectedBgColor);
        const bool fontMissing = missing(s.selectedFontColor);
        // A missing name stops the save as well, but the two flags set here speak of the colours
        // alone.
        if (missing(name) || bgMissing || fontMissing) {
            s.hasInputBgColorError = bgMissing;
            s.hasInputFontColorError = fontMissing;
            emit(s);
            co_return;
        }
    }
    // Input can change the form while the write is awaited. The write and the update event both
    // use this copy, so they carry the same colours and capitals.
    const AddColorState before = state();
    // Shared exit for failures: the reason is logged even when the editor is gone, and the state
    // is changed only while it lives.
    auto fail = [this, alive](const QString &why) {
        logger().error(QStringLiteral("Error with method save() [AddColorCubit]"), why);
        if (!*alive) return;
        AddColorState s = state();
        s.isLoading = false;
        s.isSuccess = false;
        s.hasSaveError = true;
        emit(s);
    };
    {
        AddColorState s = before;
        s.isLoading = true;
        s.hasSaveError = false;
        emit(s);
    }
    // The creator is the signed-in account; without one nothing is written.
    const QString login = _users ? _users->readUserLogin().value_or(QString()) : QString();
    if (login.trimmed().isEmpty() || !_markers) {
        fail(QStringLiteral("no signed-in user"));
        co_return;
    }
    bool written = false;
    try {
        auto write = _markers->addOrUpdateMarker(*name, login, before.isCapitals, _marker, before.selectedFontColor,
                                                 before.selectedBgColor);
        written = co_await std::move(write);
    } catch (const std::exception &e) {
        fail(errorText(e));
        co_return;
    }
    // The service can also report failure by returning false, without an exception.
    if (!written) {
        fail(QStringLiteral("the marker was not written"));
        co_return;
    }
    if (*alive && !isClosed()) {
        AddColorState s = state();
        s.isSuccess = true;
        emit(s);
    }
    // Marker pickers reload on this event, so it must come after the write; fired earlier, they
    // could load the list without the change.
    TasksEventBus::instance().fire<CreateColorEvent>();
    // Only an edit has an existing marker whose holders need the new values.
    if (_marker) {
        // Starts from the edited marker, so its uid and other fields that the form does not show
        // stay the same.
        auto updated = std::make_shared<MarkerElement>(*_marker);
        updated->name = *name;
        updated->backgroundColor = before.selectedBgColor.value_or(QString());
        updated->foregroundColor = before.selectedFontColor.value_or(QString());
        updated->isUppercased = before.isCapitals;
        auto event = std::make_shared<EntityUpdatedEvent>();
        event->marker = updated;
        TasksEventBus::instance().fire(event);
    }
    if (_sync) {
        // The marker is already written at this point, so a failed sync is logged and does not
        // turn the success into an error.
        try {
            auto sync = _sync->sync(SyncRequest{});
            co_await std::move(sync);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Error with method save() [AddColorCubit]"), errorText(e));
        }
    }
}

// Saves without asking for colours: a colour that was never chosen is drawn from the palette,
// while chosen ones stay. A missing name still makes save() refuse.
void AddColorCubit::autoSave() {
    AddColorState s = state();
    if (!s.selectedBgColor) s.selectedBgColor = randomFrom(colors());
    if (!s.selectedFontColor) s.selectedFontColor = randomFrom(colors());
    s.isAutoSave = true;
    s.hasInputBgColorError = false;
    s.hasInputFontColorError = false;
    // Has to come before save(), which reads the colours from the state.
    emit(s);
    auto job = save();
    async::detach(std::move(job), QStringLiteral("Marker auto-save"));
}

// ---- tags ---------------------------------------------------------------------------------

const QStringList &AddTagCubit::colors() {
    // Unlike the marker palette, this one has neither black nor white.
    static const QStringList palette = {
            "#8B1A10", "#DFBAB1", "#D08370", "#BD4B31", "#982B15", "#7A2917", "#531607", "#434343", "#EA3323",
            "#EECDCD", "#DE9D9B", "#D16D6A", "#BB271A", "#8C1A11", "#5D0E07", "#666666", "#F19E38", "#F8E6D0",
            "#F2CDA2", "#ECB576", "#DA954B", "#A96324", "#704216", "#999999", "#FFFF54", "#FDF2D0", "#FBE6A3",
            "#F9DA78", "#EAC451", "#B89230", "#7A611D", "#B7B7B7", "#75FB4C", "#DCE9D5", "#BCD6AC", "#9DC384",
            "#78A65A", "#48752C", "#314D1C", "#CCCCCC", "#75FBFD", "#D3DFE2", "#A9C3C8", "#80A4AE", "#54808C",
            "#264E5A", "#18333C", "#D9D9D9", "#5885E1", "#CCD9F5", "#AAC1F0", "#789DE5", "#4B77D1", "#2854C5",
            "#274482", "#EFEFEF", "#0000F5", "#D3E1F1", "#A7C4E5", "#7CA6D7", "#5083C1", "#25528F", "#173660",
            "#F3F3F3", "#8C1AF5", "#D8D2E7", "#B2A7D2", "#8B7DBE", "#634FA2", "#321D70", "#1E134A", "#EA33F7",
            "#E6D2DB", "#CEA8BC", "#B87E9E", "#9B5277", "#6B2246", "#46162F",
    };
    return palette;
}

AddTagCubit::AddTagCubit(TagsOptions option, std::optional<QList<int>> path, std::optional<TagElement> tag,
                         std::shared_ptr<TagsService> tags)
    : state::Cubit<AddTagState>(AddTagState{}), _option(option), _path(std::move(path)), _tag(std::move(tag)),
      _tags(std::move(tags)) {
    initialize();
}

AddTagCubit::~AddTagCubit() { *_alive = false; }

void AddTagCubit::initialize() {
    if (_tag) {
        // When adding a nested tag, _tag is the parent itself, so its own uid is looked up; when
        // editing, it is the tag's parentUid.
        if (_option == TagsOptions::addNestedTag) {
            auto job = getParentTag(_tag->uid);
            async::detach(std::move(job), QStringLiteral("Parent tag name"));
        } else if (_option == TagsOptions::editTag && !_tag->parentUid.isEmpty()) {
            auto job = getParentTag(_tag->parentUid);
            async::detach(std::move(job), QStringLiteral("Parent tag name"));
        }
    }
    // Read after the lookups have started, so a parent name that arrives at once is kept by the
    // emit below.
    AddTagState s = state();
    // A nested tag starts with its parent's colour (or transparency), but not its name.
    const bool editing = _tag && _option == TagsOptions::editTag;
    s.color = _tag ? _tag->color : QString();
    s.name = editing ? _tag->name : QString();
    // An empty colour on an existing tag means transparent; without a tag the form starts out not
    // transparent.
    s.isTransparent = _tag && _tag->color.isEmpty();
    s.tag = _tag;
    s.path = _path;
    s.option = _option;
    emit(s);
}

QCoro::Task<> AddTagCubit::getParentTag(QString uid) {
    if (!_tags) co_return;
    const std::shared_ptr<bool> alive = _alive;
    try {
        auto read = _tags->getTagName(uid);
        const QString name = co_await std::move(read);
        // An empty name leaves the form without a parent name, the same as a failed lookup.
        if (!*alive || isClosed() || name.isEmpty()) co_return;
        AddTagState s = state();
        s.parentTag = name;
        emit(s);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getParentTag() [AddTagCubit]"), errorText(e));
    }
}

void AddTagCubit::setName(const QString &name) {
    AddTagState s = state();
    s.name = name;
    emit(s);
}
void AddTagCubit::setColor(const QString &color) {
    AddTagState s = state();
    s.color = color;
    emit(s);
}
void AddTagCubit::setTransparent(bool value) {
    AddTagState s = state();
    s.isTransparent = value;
    // A transparent tag holds no colour, so switching transparency off later starts without one.
    if (value) s.color = QString();
    emit(s);
}

// Transparency wins over a colour, a chosen colour over the palette. With neither, each call draws
// anew, so two calls can differ as long as the result is not put into the state.
QString AddTagCubit::getColorToSave() const {
    if (state().isTransparent) return QString();
    if (state().color && !state().color->isEmpty()) return *state().color;
    return randomFrom(colors());
}

void AddTagCubit::changeTransparency(bool value) {
    setTransparent(value);
    // Example: on and then off leaves an empty colour, so a random one is drawn here and shown.
    // The flag must already be off, otherwise getColorToSave() would return an empty string.
    if (!value) setColor(getColorToSave());
}

// Gives out one event at most. A refused attempt, such as one with an empty name, leaves
// _submitted unset, so the user can correct the form and try again.
std::optional<TagsEvent> AddTagCubit::submit() {
    if (_submitted) return std::nullopt;
    const AddTagState s = state();
    const QString name = s.name.value_or(QString());
    // Every mode needs a name; a nested tag also its parent.
    if (name.isEmpty()) return std::nullopt;
    const QString color = getColorToSave();
    std::optional<TagsEvent> event;
    switch (_option) {
    case TagsOptions::addNestedTag:
        if (!_tag) return std::nullopt;
        // Here _tag is the parent, so its uid tells where the new tag belongs.
        event = AddNestedTagEvent{_tag->uid, name, color};
        break;
    case TagsOptions::addTag: event = AddTagEvent{name, color}; break;
    case TagsOptions::editTag: {
        if (!s.tag) return std::nullopt;
        // Editing starts from the whole tag, so fields not set below go into the event as they
        // were.
        TagElement edited = *s.tag;
        edited.name = name;
        edited.color = color;
        edited.favorite = false;
        event = UpdateTagEvent{edited};
        break;
    }
    }
    _submitted = true;
    return event;
}

// ---- projects -----------------------------------------------------------------------------

namespace editor_cubits_local {
bool createdBy(ProjectsOptions option, const std::optional<ProjectElement> &project, const UserStorage *users) {
    // Whoever adds a project is its creator, so the member list is open to changes from the start.
    if (option == ProjectsOptions::addProject || !project) return true;
    const QString login = users ? users->readUserLogin().value_or(QString()) : QString();
    // The login is compared without regard to case, and an empty login never matches, not even an
    // empty creator.
    return !login.isEmpty() && project->emailCreator.compare(login, Qt::CaseInsensitive) == 0;
}

ProjectEditorForm initialForm(ProjectsOptions option, const std::optional<ProjectElement> &project,
                              const UserStorage *users) {
    ProjectEditorForm f;
    // When adding, a given project is the parent, so none of its values are copied into the form.
    if (option == ProjectsOptions::editProject && project) {
        f.favorite = project->favorite;
        f.isQuiet = project->isQuiet;
        f.name = project->name;
        if (!project->color.isEmpty()) f.color = project->color;
        f.members = project->users;
    }
    f.currentUserEmail = users ? users->readUserLogin().value_or(QString()) : QString();
    // The signed-in user heads the list: in place of the owner's entry of a project, or appended.
    if (const std::optional<Persons> me = signedInPerson(users)) {
        // Adding, or a project without members: the list becomes [me]. The creator editing [owner,
        // a] gets [me, a], which relies on the owner standing first. Another member editing sees
        // the list unchanged.
        if (option == ProjectsOptions::addProject || f.members.isEmpty()) f.members.push_back(*me);
        else if (createdBy(option, project, users)) f.members[0] = *me;
    }
    return f;
}
} // namespace editor_cubits_local
using namespace editor_cubits_local;

// The base class is initialised first, so initialForm() reads project and users before they are
// moved into the members.
ProjectEditorCubit::ProjectEditorCubit(ProjectsOptions option, std::optional<ProjectElement> project,
                                       std::shared_ptr<ProjectsService> projects, std::shared_ptr<UserStorage> users,
                                       std::shared_ptr<EmployeesService> employees)
    : state::Cubit<ProjectEditorForm>(initialForm(option, project, users.get())), _option(option),
      _project(std::move(project)), _projects(std::move(projects)), _users(std::move(users)),
      _employees(std::move(employees)) {}

ProjectEditorCubit::~ProjectEditorCubit() { *_alive = false; }

QCoro::Task<> ProjectEditorCubit::start() {
    if (!_project || !_projects) co_return;
    QString parentUid;
    // A new project's parent is the project handed in; an existing one names its parent itself,
    // and a top-level one has nothing to look up.
    if (_option == ProjectsOptions::addProject) parentUid = _project->uid;
    else parentUid = _project->parentUid.value_or(QString());
    if (parentUid.isEmpty()) co_return;
    const std::shared_ptr<bool> alive = _alive;
    try {
        auto read = _projects->getProject(parentUid);
        const std::optional<ProjectElement> parent = co_await std::move(read);
        if (!*alive || isClosed() || !parent) co_return;
        // The form is read after the await, so input made during the lookup is kept.
        ProjectEditorForm f = state();
        f.parentName = parent->name;
        emit(f);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method getParentProject() [ProjectEditorState]"), errorText(e));
    }
}

void ProjectEditorCubit::setName(const QString &name) {
    ProjectEditorForm f = state();
    f.name = name;
    emit(f);
}
void ProjectEditorCubit::setFavorite(bool value) {
    ProjectEditorForm f = state();
    f.favorite = value;
    emit(f);
}
void ProjectEditorCubit::setQuiet(bool value) {
    ProjectEditorForm f = state();
    f.isQuiet = value;
    emit(f);
}
void ProjectEditorCubit::setColor(std::optional<QString> color) {
    ProjectEditorForm f = state();
    // An empty string is stored as no colour, so the form has a single way to say that none is
    // chosen.
    f.color = color && !color->isEmpty() ? color : std::nullopt;
    emit(f);
}

bool ProjectEditorCubit::isCreator() const { return createdBy(_option, _project, _users.get()); }

// Returns the event to carry out, once per form: the saved flag makes a second call return
// nothing. An empty name is refused before the flag is set, so the user can still correct it.
std::optional<ProjectsEvent> ProjectEditorCubit::save() {
    ProjectEditorForm f = state();
    if (f.saved || f.name.isEmpty()) return std::nullopt;
    if (_option == ProjectsOptions::editProject && !_project) return std::nullopt;
    f.saved = true;
    emit(f);
    if (_option == ProjectsOptions::addProject) {
        AddProjectEvent e;
        // Stays empty when the new project has no parent.
        e.parentUid = _project ? _project->uid : QString();
        e.name = f.name;
        e.isQuiet = f.isQuiet;
        e.favorite = f.favorite;
        e.color = f.color.value_or(QString());
        // The signed-in user heads the form's list for display, but is left out of the users sent
        // with the event.
        for (const Persons &p : f.members)
            if (p.email != f.currentUserEmail) e.users.push_back(p);
        return ProjectsEvent(e);
    }
    // Fields that the form does not hold are carried over from the project as it was opened.
    ProjectElement edited = *_project;
    edited.name = f.name;
    edited.favorite = f.favorite;
    edited.color = f.color.value_or(QString());
    edited.isQuiet = f.isQuiet;
    // Only the creator changes who has access; another member's save keeps the list as it was.
    if (isCreator()) {
        edited.users.clear();
        for (const Persons &p : f.members)
            if (p.email != _project->emailCreator) edited.users.push_back(p);
    }
    return ProjectsEvent(UpdateProjectEvent{edited});
}

std::optional<ProjectsEvent> ProjectEditorCubit::deleteEvent() {
    // A new project has nothing to delete, and members other than the creator may not delete one.
    if (_option != ProjectsOptions::editProject || !_project || !isCreator()) return std::nullopt;
    ProjectEditorForm f = state();
    // Shares the flag with save(), so no save event can follow once the deletion has been handed
    // out.
    f.saved = true;
    emit(f);
    return ProjectsEvent(DeleteProjectEvent{_project->uid});
}

void ProjectEditorCubit::deleteMember(const Persons &member) {
    if (isOwner(member) || !isCreator()) return;
    ProjectEditorForm f = state();
    // Matches by e-mail, the same key that the people lists use, so every entry with that address
    // goes.
    f.members.removeIf([&](const Persons &p) { return p.email == member.email; });
    emit(f);
}

namespace editor_cubits_local {
// Each e-mail once (its first occurrence), never the signed-in user's.
QList<Persons> uniquePeople(const QList<Persons> &candidates, const QString &login) {
    // The order of the candidates is kept: [a, b, a, me] becomes [a, b].
    QList<Persons> out;
    QSet<QString> seen;
    for (const Persons &p : candidates) {
        if (seen.contains(p.email) || p.email == login) continue;
        seen.insert(p.email);
        out.push_back(p);
    }
    return out;
}
} // namespace editor_cubits_local
using namespace editor_cubits_local;

QCoro::Task<QList<Persons>> ProjectEditorCubit::grantCandidates() {
    const auto alive = _alive;
    QList<Persons> organisation;
    if (_employees) {
        // An exception from this load passes to the caller, as nothing here catches it.
        auto load = _employees->getOrganizationMembers();
        organisation = co_await std::move(load);
        if (!*alive) co_return {};
    }
    // Read after the load, so members added or removed in the meantime are taken into account.
    const ProjectEditorForm f = state();
    // The organisation comes first, so its entry wins when a member appears in both. Members from
    // outside it are still offered.
    QList<Persons> out = uniquePeople(organisation + f.members, f.currentUserEmail);
    for (Persons &p : out) {
        // Incoming flags are discarded; a person is ticked exactly when the form already lists
        // that e-mail.
        p.selected = false;
        for (const Persons &m : f.members)
            if (m.email == p.email) p.selected = true;
    }
    co_return out;
}

// Replaces the members other than owners with the choice: [owner, a, b] with [b, c] chosen becomes
// [owner, b, c]. Leaving someone unticked therefore removes them, and an empty choice leaves the
// owners alone.
void ProjectEditorCubit::applyGrant(const QList<Persons> &chosen) {
    if (!isCreator()) return;
    ProjectEditorForm f = state();
    QList<Persons> members;
    for (const Persons &m : f.members)
        if (isOwner(m)) members.push_back(m);
    for (Persons p : chosen) {
        // The tick belongs to the picker and is not carried into the form's members.
        p.selected = false;
        members.push_back(p);
    }
    f.members = members;
    emit(f);
}

QCoro::Task<QList<Persons>> ProjectEditorCubit::transferCandidates() {
    const auto alive = _alive;
    QList<Persons> organisation;
    if (_employees) {
        auto load = _employees->getOrganizationMembers();
        organisation = co_await std::move(load);
        if (!*alive) co_return {};
    }
    // The login is read from the store at this moment, not from the form; without a store it is
    // empty.
    const QString login = _users ? _users->readUserLogin().value_or(QString()) : QString();
    // Offers the same people as the grant list but leaves their selected flags untouched.
    co_return uniquePeople(organisation + state().members, login);
}

} // namespace vel
