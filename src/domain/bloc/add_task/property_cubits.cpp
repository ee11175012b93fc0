/*
 * Keeps the choices for a new task, one cubit per property, and turns calls into states for
 * listeners. A select method stores the value in its own member and then emits it, so a getter
 * called from a listener already sees the new value. Most open methods emit a show state and then
 * an initial one that may carry no payload, so the member is the value to rely on. The term is the
 * exception: it lives only in the emitted state, and both ends have to be passed along with each
 * emit.
 */
#include "domain/bloc/add_task/property_cubits.h"

#include <QSet>
#include <algorithm>

namespace vel {

namespace {

QString dateText(const std::optional<QDateTime> &d) {
    return d ? d->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QStringLiteral("null");
}
QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// ---- performer ----------------------------------------------------------------------------

QString AssignState::toString() const {
    switch (kind) {
    case personSelect:
        return QStringLiteral("AssignState.personSelect(person: %1)")
                .arg(person ? person->email : QStringLiteral("null"));
    case showAssignDialog:
        // The number is filled in first, then the e-mail and the flag in one call, so a percent
        // sign with a digit inside the e-mail is not taken for another placeholder.
        return QStringLiteral("AssignState.showAssignDialog(uniqueMembers: %1, userEmail: %2, needToShowAssign: %3)")
                .arg(uniqueMembers.size())
                .arg(userEmail, yes(needToShowAssign));
    case needFocusToNameField: return QStringLiteral("AssignState.needFocusToNameField()");
    default: return QStringLiteral("AssignState.initial()");
    }
}

// The given person goes into _person only; the first state is initial and empty, so a preset
// performer is found through person().
AssignCubit::AssignCubit(EmployeesService *employees, UserStorage &user, std::optional<Persons> person,
                         bool needToShowAssign)
    : Cubit(AssignState{}), _employees(employees), _user(user), _person(std::move(person)),
      _needToShowAssign(needToShowAssign) {}

void AssignCubit::selectPerson(std::optional<Persons> person) {
    // The same login again (or nobody again) is no change.
    const auto loginOf = [](const std::optional<Persons> &p) {
        // An empty optional keeps nobody apart from a person whose e-mail is empty. Only the
        // e-mail counts: the same address with other details returns early, and the old Persons
        // object stays.
        return p ? std::optional<QString>(p->email) : std::nullopt;
    };
    if (loginOf(person) == loginOf(_person)) return;
    _person = std::move(person);
    emit(AssignState{AssignState::personSelect, _person});
}

void AssignCubit::focusNameField() {
    emit(AssignState{AssignState::needFocusToNameField});
    emit(AssignState{});
}

QCoro::Task<> AssignCubit::openAssignDialog() {
    // Taken before the first suspension, because `this` may be gone afterwards and only this
    // shared flag can still be read.
    const auto alive = lifetime();
    if (_busy) co_return;
    _busy = true;
    // Runs on every way out from here on, exceptions included: it ends the request with the
    // initial state and frees the lookup. The busy test stands above it, so a second call that is
    // turned away does not clear the flag of the first. A call made during this emit is still
    // turned away.
    struct Done {
        AssignCubit *c;
        const std::shared_ptr<const bool> &alive;
        ~Done() {
            if (!*alive) return; // the cubit went while the members were read
            c->emit(AssignState{});
            c->_busy = false;
        }
    } done{this, alive};
    const QString login = userEmail();
    if (login.isEmpty() || !_employees) co_return;
    auto read = _employees->getOrganizationMembers();
    QList<Persons> members = co_await std::move(read);
    if (!*alive) co_return;
    // A chosen performer missing from the organisation is put in front, so the picker can still
    // show them. If that is the user, the loop below drops them again.
    if (_person &&
        std::none_of(members.begin(), members.end(), [&](const Persons &p) { return p.email == _person->email; }))
        members.prepend(*_person);
    QList<Persons> kept;
    QSet<QString> seen;
    // The first entry with an e-mail wins. With members b, user, b, c and a chosen a from outside,
    // the list starts as a, b, user, b, c and ends as a, b, c, with only a marked selected.
    for (Persons p : members) {
        if (seen.contains(p.email) || p.email == login) continue;
        seen.insert(p.email);
        p.selected = _person && p.email == _person->email;
        kept << p;
    }
    AssignState show{AssignState::showAssignDialog};
    show.uniqueMembers = kept;
    show.userEmail = login;
    show.prevSelectedPerson = _person;
    show.needToShowAssign = _needToShowAssign;
    emit(std::move(show));
}

// ---- term ---------------------------------------------------------------------------------

QString DateState::toString() const {
    const QString name = kind == dateSelect ? QStringLiteral("dateSelect")
            : kind == showDatePickerDialog  ? QStringLiteral("showDatePickerDialog")
                                            : QStringLiteral("initial");
    QString text =
            QStringLiteral("DateState.%1(termBegin: %2, termEnd: %3").arg(name, dateText(termBegin), dateText(termEnd));
    if (kind == dateSelect) text += QStringLiteral(", needDisableSmartInput: ") + yes(needDisableSmartInput);
    return text + QLatin1Char(')');
}

DateCubit::DateCubit(std::optional<QDateTime> begin, std::optional<QDateTime> end)
    : Cubit(DateState{DateState::initial, std::move(begin), std::move(end)}) {}

void DateCubit::selectDate(std::optional<QDateTime> begin, std::optional<QDateTime> end) {
    emit(DateState{DateState::dateSelect, std::move(begin), std::move(end), true});
}

void DateCubit::revertDate(std::optional<QDateTime> begin, std::optional<QDateTime> end) {
    emit(DateState{DateState::dateSelect, std::move(begin), std::move(end), false});
}

void DateCubit::openDatePickerDialog() {
    // Carries the current term along because termBegin() and termEnd() read the state; without it
    // the term would be lost while the picker is open. For the same reason no empty initial state
    // follows: this variant stays until selectDate() or revertDate() is called.
    emit(DateState{DateState::showDatePickerDialog, state().termBegin, state().termEnd});
}

bool DateCubit::hasDate() const {
    // Both ends are tested for presence before they are dereferenced. One real end beside one
    // sentinel counts as no date.
    return termBegin() && termEnd() && *termBegin() != emptyTaskBegin() && *termEnd() != emptyTaskEnd();
}

// ---- repeat -------------------------------------------------------------------------------

QString RepeatState::toString() const {
    const QString name = kind == repeatSelect ? QStringLiteral("repeatSelect")
            : kind == showRepeatDialog        ? QStringLiteral("showRepeatDialog")
                                              : QStringLiteral("initial");
    return QStringLiteral("RepeatState.%1(isRepeated: %2, repeatInfo: %3 keys)")
            .arg(name, yes(isRepeated))
            .arg(repeatInfo.size());
}

// The base is built before _info, so info is copied into the first state and only then moved.
// isRepeated starts false whatever the map says; selectRepeat() is what reads it.
RepeatCubit::RepeatCubit(QVariantMap info)
    : Cubit(RepeatState{RepeatState::initial, false, info}), _info(std::move(info)) {}

void RepeatCubit::selectRepeat(QVariantMap info) {
    // Assigned first, because the state below is built from _info. A map without the isRepeated
    // key yields an invalid QVariant, which toBool() turns into false, so an empty map means no
    // repeat.
    _info = std::move(info);
    emit(RepeatState{RepeatState::repeatSelect, _info.value(QStringLiteral("isRepeated")).toBool(), _info});
}

void RepeatCubit::openRepeatDialog() {
    // The flag is false here whatever was chosen; the choice travels in the map. The initial state
    // that follows has an empty map, yet repeatInfo() still returns the choice.
    emit(RepeatState{RepeatState::showRepeatDialog, false, _info});
    emit(RepeatState{RepeatState::initial, false, {}});
}

// ---- project ------------------------------------------------------------------------------

QString ProjectState::toString() const {
    const QString name = kind == selectProject ? QStringLiteral("selectProject")
            : kind == showProjectPickerDialog  ? QStringLiteral("showProjectPickerDialog")
                                               : QStringLiteral("initial");
    return QStringLiteral("ProjectState.%1(project: %2)").arg(name, project ? project->uid : QStringLiteral("null"));
}

ProjectCubit::ProjectCubit(std::optional<ProjectElement> project)
    : Cubit(ProjectState{}), _project(std::move(project)) {}

void ProjectCubit::selectProject(std::optional<ProjectElement> project) {
    _project = std::move(project);
    emit(ProjectState{ProjectState::selectProject, _project});
}

// No initial state follows: the show variant stays until selectProject() is called.
void ProjectCubit::openProjectDialog() { emit(ProjectState{ProjectState::showProjectPickerDialog, _project}); }

// ---- tags ---------------------------------------------------------------------------------

QString TagsPropertyState::toString() const {
    const QString name = kind == tagsSelect ? QStringLiteral("tagsSelect")
            : kind == showTagDialog         ? QStringLiteral("showTagDialog")
                                            : QStringLiteral("initial");
    QStringList uids;
    for (const TagElement &t : tags) uids << t.uid;
    return QStringLiteral("TagsState.%1(tags: [%2])").arg(name, uids.join(QStringLiteral(", ")));
}

TagsCubit::TagsCubit(QList<TagElement> tags)
    : Cubit(TagsPropertyState{TagsPropertyState::initial, tags}), _tags(std::move(tags)) {}

void TagsCubit::selectTags(QList<TagElement> tags) {
    _tags = std::move(tags);
    emit(TagsPropertyState{TagsPropertyState::tagsSelect, _tags});
}

void TagsCubit::openTagsDialog() {
    emit(TagsPropertyState{TagsPropertyState::showTagDialog, _tags});
    // The empty list belongs to this state only. A listener that took it for a choice would lose
    // the tags, so choices are read from tagsSelect or tags().
    emit(TagsPropertyState{TagsPropertyState::initial, {}});
}

// ---- colour marker ------------------------------------------------------------------------

QString MarkersPropertyState::toString() const {
    const QString name = kind == markerSelect ? QStringLiteral("markerSelect")
            : kind == showMarkerDialog        ? QStringLiteral("showMarkerDialog")
                                              : QStringLiteral("initial");
    return QStringLiteral("MarkersState.%1(marker: %2)").arg(name, marker ? marker->uid : QStringLiteral("null"));
}

MarkersCubit::MarkersCubit(std::optional<MarkerElement> marker)
    : Cubit(MarkersPropertyState{MarkersPropertyState::initial, marker}), _marker(std::move(marker)) {}

void MarkersCubit::selectMarker(std::optional<MarkerElement> marker) {
    _marker = std::move(marker);
    emit(MarkersPropertyState{MarkersPropertyState::markerSelect, _marker});
}

void MarkersCubit::openMarkerDialog() {
    emit(MarkersPropertyState{MarkersPropertyState::showMarkerDialog, _marker});
    // Unlike the tags, the marker is repeated in the initial state, so the state and marker()
    // agree.
    emit(MarkersPropertyState{MarkersPropertyState::initial, _marker});
}

// ---- reminders ----------------------------------------------------------------------------

QString UrgentlyNotificationsState::toString() const {
    const QString name = kind == urgentlyNotificationsSelect ? QStringLiteral("urgentlyNotificationsSelect")
            : kind == showUrgentlyNotificationsDialog        ? QStringLiteral("showUrgentlyNotificationsDialog")
                                                             : QStringLiteral("initial");
    return QStringLiteral("UrgentlyNotificationsState.%1(hasNotifications: %2, notifyDetails: %3)")
            .arg(name, yes(hasNotifications))
            .arg(notifyDetails.size());
}

UrgentlyNotificationsCubit::UrgentlyNotificationsCubit(NotifyDetails details)
    : Cubit(UrgentlyNotificationsState{}), _details(std::move(details)) {}

void UrgentlyNotificationsCubit::selectNotifications(NotifyDetails details) {
    _details = std::move(details);
    // hasNotifications is derived from the stored list, so selecting an empty one reports false.
    emit(UrgentlyNotificationsState{UrgentlyNotificationsState::urgentlyNotificationsSelect, !_details.isEmpty(),
                                    _details});
}

void UrgentlyNotificationsCubit::openUrgentlyNotificationsDialog() {
    emit(UrgentlyNotificationsState{UrgentlyNotificationsState::showUrgentlyNotificationsDialog, false, _details});
    emit(UrgentlyNotificationsState{});
}

// ---- files --------------------------------------------------------------------------------

QString FilesState::toString() const {
    const QString name = kind == selectFiles ? QStringLiteral("selectFiles")
            : kind == showFilePickerDialog   ? QStringLiteral("showFilePickerDialog")
                                             : QStringLiteral("initial");
    return QStringLiteral("FilesState.%1(files: %2)").arg(name).arg(files.size());
}

FilesCubit::FilesCubit(QList<MessageElement> files)
    : Cubit(FilesState{FilesState::selectFiles, files}), _files(std::move(files)) {}

void FilesCubit::addFiles(const QList<MessageElement> &files) {
    // The size is tested for each file: with 8 held and 5 added, the first 2 are taken and the
    // other 3 dropped. The state goes out even when none fitted, and a uid already held is not
    // filtered out.
    for (const MessageElement &f : files)
        if (_files.size() < kMaxFiles) _files << f;
    emit(FilesState{FilesState::selectFiles, _files});
}

void FilesCubit::removeFile(const QString &uid) {
    _files.removeIf([&](const MessageElement &m) { return m.uid == uid; });
    emit(FilesState{FilesState::selectFiles, _files});
}

void FilesCubit::clearFile() {
    _files.clear();
    // Passing through initial makes the empty selectFiles state differ from the one before it,
    // even when the list was already empty.
    emit(FilesState{});
    emit(FilesState{FilesState::selectFiles, _files});
}

void FilesCubit::openFilePicker() {
    // At the limit no picker is requested, and only the initial state goes out.
    if (_files.size() < kMaxFiles) emit(FilesState{FilesState::showFilePickerDialog});
    emit(FilesState{});
}

} // namespace vel
