#pragma once

// The form state of the colour marker, tag and project editors: what the user entered, its
// validation, and the write (markers) or the event to the app-wide holder (tags, projects).

#include "data/services/employees_service/employees_service.h"
#include "data/services/markers_service/markers_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tags_service/tags_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "state/cubit.h"

#include <QColor>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vel {

// ---- colour markers -----------------------------------------------------------------------

struct AddColorState {
    bool isLoading = false; // a save runs (stays set after a successful one)
    bool isCapitals = false;
    bool isSuccess = false;
    bool isAutoSave = false;
    bool hasInputBgColorError = false;
    bool hasInputFontColorError = false;
    // The write failed or could not be made (no signed-in user): Save may be pressed again.
    bool hasSaveError = false;
    std::optional<QString> colorName;
    std::optional<QString> selectedBgColor;   // "#RRGGBB"
    std::optional<QString> selectedFontColor; // "#RRGGBB"
    bool operator==(const AddColorState &) const = default;
};

class AddColorCubit : public state::Cubit<AddColorState> {
public:
    // The 80 colours of the palette: ten groups of eight, "#" and six upper-case digits.
    static const QStringList &colors();

    AddColorCubit(std::optional<MarkerElement> marker, std::shared_ptr<MarkersService> markers,
                  std::shared_ptr<SyncService> sync, std::shared_ptr<UserStorage> users);
    ~AddColorCubit() override;
    const std::optional<MarkerElement> &marker() const { return _marker; }
    void initialize();
    void onChangeText(const QString &text);
    void onChangeBgColor(const QColor &color);
    void onDeleteBgColor();
    void onChangeFontColor(const QColor &color);
    void onDeleteFontColor();
    void onChangeCapitals(bool value);
    void validateAll();
    QCoro::Task<> save();
    void autoSave();

private:
    std::optional<MarkerElement> _marker;
    std::shared_ptr<MarkersService> _markers;
    std::shared_ptr<SyncService> _sync;
    std::shared_ptr<UserStorage> _users;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- tags ---------------------------------------------------------------------------------

enum class TagsOptions { editTag, addTag, addNestedTag };

struct AddTagState {
    std::optional<QString> name;
    std::optional<QString> color; // "#RRGGBB"; "" for none
    bool isTransparent = false;
    std::optional<QString> parentTag;
    std::optional<TagElement> tag;
    std::optional<QList<int>> path;
    TagsOptions option = TagsOptions::addTag;
    bool operator==(const AddTagState &) const = default;
};

class AddTagCubit : public state::Cubit<AddTagState> {
public:
    // The 78 background colours a tag without a chosen colour draws from.
    static const QStringList &colors();

    AddTagCubit(TagsOptions option, std::optional<QList<int>> path, std::optional<TagElement> tag,
                std::shared_ptr<TagsService> tags);
    ~AddTagCubit() override;
    void initialize();
    QCoro::Task<> getParentTag(QString uid);
    void setName(const QString &name);
    void setColor(const QString &color);
    void setTransparent(bool value);
    // "" when transparent; the chosen colour; else a fresh draw from the palette.
    QString getColorToSave() const;
    // The transparency switch: on empties the colour, off shows the colour to save at once.
    void changeTransparency(bool value);
    // The event the save sends, once: none after the first (or for a nested tag without parent).
    std::optional<TagsEvent> submit();
    bool submitted() const { return _submitted; }

private:
    TagsOptions _option;
    std::optional<QList<int>> _path;
    std::optional<TagElement> _tag;
    std::shared_ptr<TagsService> _tags;
    bool _submitted = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// ---- projects -----------------------------------------------------------------------------

enum class ProjectsOptions { editProject, addProject };

struct ProjectEditorForm {
    QString name;
    bool favorite = false;
    bool isQuiet = false;
    std::optional<QString> color;
    std::optional<QString> parentName;
    QString currentUserEmail;
    QList<Persons> members;
    bool saved = false;
    bool operator==(const ProjectEditorForm &) const = default;
};

class ProjectEditorCubit : public state::Cubit<ProjectEditorForm> {
public:
    ProjectEditorCubit(ProjectsOptions option, std::optional<ProjectElement> project,
                       std::shared_ptr<ProjectsService> projects, std::shared_ptr<UserStorage> users,
                       std::shared_ptr<EmployeesService> employees);
    ~ProjectEditorCubit() override;
    ProjectsOptions option() const { return _option; }
    const std::optional<ProjectElement> &project() const { return _project; }
    // The loading steps of the start: parent name, the edited values, the signed-in user.
    QCoro::Task<> start();

    void setName(const QString &name);
    void setFavorite(bool value);
    void setQuiet(bool value);
    void setColor(std::optional<QString> color);
    // Whether the signed-in user created the edited project (always for a new one): only the
    // creator transfers, deletes and changes members.
    bool isCreator() const;
    // The event of the save, once: none when already saved or the name is empty.
    std::optional<ProjectsEvent> save();
    // Deleting: marks the form saved (no later save) and gives the event; none for another's
    // project or a new one.
    std::optional<ProjectsEvent> deleteEvent();
    // Removes every member with that member's e-mail, unless it is the owner's entry.
    void deleteMember(const Persons &member);
    // The people the access picker lists: the organisation, then the members; each e-mail once,
    // never the signed-in user, present members selected.
    QCoro::Task<QList<Persons>> grantCandidates();
    // The owner's entry followed by the chosen people.
    void applyGrant(const QList<Persons> &chosen);
    // Whom the project may go to: the organisation, then the members, each e-mail once, never the
    // signed-in user.
    QCoro::Task<QList<Persons>> transferCandidates();

private:
    std::optional<Persons> currentUser() const;
    ProjectsOptions _option;
    std::optional<ProjectElement> _project;
    std::shared_ptr<ProjectsService> _projects;
    std::shared_ptr<UserStorage> _users;
    std::shared_ptr<EmployeesService> _employees;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
