#pragma once

// The eight small holders of a new task's properties while the quick add is open. Each keeps
// its current choice, reports it with its select variant, and asks the form for a picker with
// its show variant (most return to their initial variant at once, so the request can be made
// again). They never open a view themselves.

#include "data/services/employees_service/employees_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/elements/task_argument.h"
#include "domain/models/elements/task_element.h"
#include "state/cubit.h"

#include <QVariantMap>
#include <optional>

namespace vel {

template <class T>
bool sameValues(const QList<T> &a, const QList<T> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// ---- performer ----------------------------------------------------------------------------

struct AssignState {
    enum Kind { initial, personSelect, showAssignDialog, needFocusToNameField } kind = initial;
    std::optional<Persons> person;             // personSelect
    QList<Persons> uniqueMembers;              // showAssignDialog
    QString userEmail;                         // showAssignDialog
    std::optional<Persons> prevSelectedPerson; // showAssignDialog
    bool needToShowAssign = false;             // showAssignDialog
    bool operator==(const AssignState &o) const {
        return kind == o.kind && person == o.person && sameValues(uniqueMembers, o.uniqueMembers) &&
                userEmail == o.userEmail && prevSelectedPerson == o.prevSelectedPerson &&
                needToShowAssign == o.needToShowAssign;
    }
    QString toString() const;
};

class AssignCubit : public state::Cubit<AssignState> {
public:
    AssignCubit(EmployeesService *employees, UserStorage &user, std::optional<Persons> person = std::nullopt,
                bool needToShowAssign = false);
    const std::optional<Persons> &person() const { return _person; }
    void selectPerson(std::optional<Persons> person);
    void focusNameField();
    // The organisation's members for the picker (the chosen one first when he left it, the user
    // and repeated e-mails left out), then `initial`. One lookup at a time.
    QCoro::Task<> openAssignDialog();
    QString userEmail() const { return _user.readUserLogin().value_or(QString()); }

private:
    EmployeesService *_employees;
    UserStorage &_user;
    std::optional<Persons> _person;
    bool _needToShowAssign;
    bool _busy = false;
};

// ---- term ---------------------------------------------------------------------------------

struct DateState {
    enum Kind { initial, dateSelect, showDatePickerDialog } kind = initial;
    std::optional<QDateTime> termBegin;
    std::optional<QDateTime> termEnd;
    bool needDisableSmartInput = false; // dateSelect: the user picked the term in the picker
    bool operator==(const DateState &) const = default;
    QString toString() const;
};

class DateCubit : public state::Cubit<DateState> {
public:
    DateCubit(std::optional<QDateTime> begin, std::optional<QDateTime> end);
    std::optional<QDateTime> termBegin() const { return state().termBegin; }
    std::optional<QDateTime> termEnd() const { return state().termEnd; }
    // A term chosen in the picker: the smart date input stops for the rest of the form's life.
    void selectDate(std::optional<QDateTime> begin, std::optional<QDateTime> end);
    // A term set by the form itself (the smart date input, a dismissed picker).
    void revertDate(std::optional<QDateTime> begin, std::optional<QDateTime> end);
    void openDatePickerDialog();
    // Begin and end are set and neither is an empty sentinel.
    bool hasDate() const;
};

// ---- repeat -------------------------------------------------------------------------------

struct RepeatState {
    enum Kind { initial, repeatSelect, showRepeatDialog } kind = initial;
    bool isRepeated = false;
    QVariantMap repeatInfo;
    bool operator==(const RepeatState &) const = default;
    QString toString() const;
};

class RepeatCubit : public state::Cubit<RepeatState> {
public:
    explicit RepeatCubit(QVariantMap repeatInfo = {});
    const QVariantMap &repeatInfo() const { return _info; }
    void selectRepeat(QVariantMap info);
    void openRepeatDialog();

private:
    QVariantMap _info;
};

// ---- project ------------------------------------------------------------------------------

struct ProjectState {
    enum Kind { initial, selectProject, showProjectPickerDialog } kind = initial;
    std::optional<ProjectElement> project;
    bool operator==(const ProjectState &) const = default;
    QString toString() const;
};

class ProjectCubit : public state::Cubit<ProjectState> {
public:
    explicit ProjectCubit(std::optional<ProjectElement> project = std::nullopt);
    const std::optional<ProjectElement> &project() const { return _project; }
    void selectProject(std::optional<ProjectElement> project);
    void openProjectDialog();

private:
    std::optional<ProjectElement> _project;
};

// ---- tags ---------------------------------------------------------------------------------

struct TagsPropertyState {
    enum Kind { initial, tagsSelect, showTagDialog } kind = initial;
    QList<TagElement> tags;
    bool operator==(const TagsPropertyState &o) const { return kind == o.kind && sameValues(tags, o.tags); }
    QString toString() const;
};

class TagsCubit : public state::Cubit<TagsPropertyState> {
public:
    explicit TagsCubit(QList<TagElement> tags = {});
    const QList<TagElement> &tags() const { return _tags; }
    void selectTags(QList<TagElement> tags);
    void openTagsDialog();

private:
    QList<TagElement> _tags;
};

// ---- colour marker ------------------------------------------------------------------------

struct MarkersPropertyState {
    enum Kind { initial, markerSelect, showMarkerDialog } kind = initial;
    std::optional<MarkerElement> marker;
    bool operator==(const MarkersPropertyState &) const = default;
    QString toString() const;
};

class MarkersCubit : public state::Cubit<MarkersPropertyState> {
public:
    explicit MarkersCubit(std::optional<MarkerElement> marker = std::nullopt);
    const std::optional<MarkerElement> &marker() const { return _marker; }
    void selectMarker(std::optional<MarkerElement> marker);
    void openMarkerDialog();

private:
    std::optional<MarkerElement> _marker;
};

// ---- reminders ----------------------------------------------------------------------------

struct UrgentlyNotificationsState {
    enum Kind { initial, urgentlyNotificationsSelect, showUrgentlyNotificationsDialog } kind = initial;
    bool hasNotifications = false;
    NotifyDetails notifyDetails;
    bool operator==(const UrgentlyNotificationsState &) const = default;
    QString toString() const;
};

class UrgentlyNotificationsCubit : public state::Cubit<UrgentlyNotificationsState> {
public:
    explicit UrgentlyNotificationsCubit(NotifyDetails details = {});
    const NotifyDetails &notifyDetails() const { return _details; }
    void selectNotifications(NotifyDetails details);
    void openUrgentlyNotificationsDialog();

private:
    NotifyDetails _details;
};

// ---- files --------------------------------------------------------------------------------

struct FilesState {
    enum Kind { initial, selectFiles, showFilePickerDialog } kind = initial;
    QList<MessageElement> files;
    bool operator==(const FilesState &o) const { return kind == o.kind && sameValues(files, o.files); }
    QString toString() const;
};

class FilesCubit : public state::Cubit<FilesState> {
public:
    static constexpr int kMaxFiles = 10;
    explicit FilesCubit(QList<MessageElement> files = {});
    const QList<MessageElement> &files() const { return _files; }
    void addFiles(const QList<MessageElement> &files);
    void removeFile(const QString &uid);
    void clearFile();
    void openFilePicker();

private:
    QList<MessageElement> _files;
};

} // namespace vel
