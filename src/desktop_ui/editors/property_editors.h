#pragma once

// The desktop editors of colour markers, tags and projects (each a 480-wide entity form over the
// window) and the functions every place that creates or edits one goes through.

#include "domain/cubit/property_editors/property_editor_cubits.h"
#include "screens/widgets/kit/completer.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vel::kit {
class DesktopEditorName;
class DesktopEntityForm;
} // namespace vel::kit

namespace vel::editors {

// What the editors write through: the services and the app-wide holders of projects, tags and
// markers. Built from the service locator on first use (again when its services change).
struct EditorEnvironment {
    std::shared_ptr<MarkersService> markers;
    std::shared_ptr<TagsService> tags;
    std::shared_ptr<ProjectsService> projects;
    std::shared_ptr<EmployeesService> employees;
    std::shared_ptr<SyncService> sync;
    std::shared_ptr<UserStorage> users;
    std::shared_ptr<ProjectsBloc> projectsBloc;
    std::shared_ptr<TagsBloc> tagsBloc;
    std::shared_ptr<MarkersBloc> markersBloc;
};
// None while the services are not registered (before sign-in).
std::optional<EditorEnvironment> editorEnvironment();

// The people picker of "Project access": the chosen people, or none when dismissed.
using GrantAccessPicker =
        std::function<QCoro::Task<std::optional<QList<Persons>>>(QWidget *context, QList<Persons> candidates)>;
// The new-owner picker of "Transfer project": the chosen person, or none.
using NewOwnerPicker = std::function<QCoro::Task<std::optional<Persons>>(QWidget *context, QList<Persons> candidates)>;
// Asks before a destructive step (title, message, confirm label); true to go on.
using Confirmation = std::function<QCoro::Task<bool>(QWidget *context, QString title, QString message, QString confirm)>;
struct EditorDialogs {
    GrantAccessPicker grantAccess;
    NewOwnerPicker newOwner;
    Confirmation confirm;
};
// The pickers and confirmations the project editor opens (tests replace them).
EditorDialogs &editorDialogs();

Completer<QVariant> showColorEditor(QWidget *context, std::optional<MarkerElement> marker = std::nullopt);
Completer<QVariant> showTagEditor(QWidget *context, TagsOptions options, std::optional<TagElement> tag = std::nullopt,
                                  std::optional<QList<int>> path = std::nullopt);
Completer<QVariant> showProjectEditor(QWidget *context, ProjectsOptions options,
                                      std::optional<ProjectElement> project = std::nullopt,
                                      std::optional<QList<int>> path = std::nullopt);

// Points the pickers' "Add project", "Add tag" and "Add color" at the editors.
void installPickerEditors();

// Rebuilds its rows from the holder's state; the name field stays while the user types.
class DesktopColorDialog : public QWidget {
    Q_OBJECT
public:
    // As high as the header, the name and the rows need (the frame follows each rebuild).
    QSize sizeHint() const override;
    DesktopColorDialog(std::shared_ptr<AddColorCubit> cubit, std::shared_ptr<MarkersBloc> markers,
                       QWidget *parent = nullptr);
    ~DesktopColorDialog() override;
    kit::DesktopEntityForm *form() const { return _form; }
    kit::DesktopEditorName *nameField() const { return _name; }
    AddColorCubit &cubit() const { return *_cubit; }
    void save();

private:
    void rebuild(const AddColorState &s);
    std::shared_ptr<AddColorCubit> _cubit;
    std::shared_ptr<MarkersBloc> _markers;
    kit::DesktopEntityForm *_form = nullptr;
    kit::DesktopEditorName *_name = nullptr;
    QWidget *_rows = nullptr;
    bool _closing = false;
    state::Subscription _sub;
};

class DesktopTagDialog : public QWidget {
    Q_OBJECT
public:
    // As high as the header, the name and the rows need (the frame follows each rebuild).
    QSize sizeHint() const override;
    DesktopTagDialog(std::shared_ptr<AddTagCubit> cubit, std::shared_ptr<TagsBloc> tags, QWidget *parent = nullptr);
    ~DesktopTagDialog() override;
    kit::DesktopEntityForm *form() const { return _form; }
    kit::DesktopEditorName *nameField() const { return _name; }
    AddTagCubit &cubit() const { return *_cubit; }
    void save();

private:
    void rebuild(const AddTagState &s);
    std::shared_ptr<AddTagCubit> _cubit;
    std::shared_ptr<TagsBloc> _tags;
    kit::DesktopEntityForm *_form = nullptr;
    kit::DesktopEditorName *_name = nullptr;
    QWidget *_rows = nullptr;
    state::Subscription _sub;
};

class DesktopProjectDialog : public QWidget {
    Q_OBJECT
public:
    // As high as the header, the name and the rows need (the frame follows each rebuild).
    QSize sizeHint() const override;
    DesktopProjectDialog(std::shared_ptr<ProjectEditorCubit> cubit, std::shared_ptr<ProjectsBloc> projects,
                         QWidget *parent = nullptr);
    ~DesktopProjectDialog() override;
    kit::DesktopEntityForm *form() const { return _form; }
    kit::DesktopEditorName *nameField() const { return _name; }
    ProjectEditorCubit &cubit() const { return *_cubit; }
    void saveAndClose();
    QCoro::Task<> grantAccess();
    QCoro::Task<> revokeAccess(Persons member);
    QCoro::Task<> transferProject();
    QCoro::Task<> deleteProject();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(const ProjectEditorForm &f);
    std::shared_ptr<ProjectEditorCubit> _cubit;
    std::shared_ptr<ProjectsBloc> _projects;
    kit::DesktopEntityForm *_form = nullptr;
    kit::DesktopEditorName *_name = nullptr;
    QWidget *_rows = nullptr;
    QLabel *_error = nullptr;
    bool _nameEditing = false;
    state::Subscription _sub;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::editors
