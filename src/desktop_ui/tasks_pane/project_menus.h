#pragma once

// The menus of a project row (own projects: edit, sub-project, favourite, delete; shared
// projects: properties, favourite, leave) and the shared-project properties sheet, where a member
// changes only the own switches: favourite and "Don't track changes".

#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace vel::kit {
class BaseSwitch;
}

namespace vel::tasks_pane {

struct ProjectMenuEntry {
    QString key; // catalogue key of the label
    QString icon;
    bool destructive = false;
    std::function<void()> run;
};

// What the menus do; each may be absent (its entry then does nothing).
struct ProjectMenuActions {
    std::function<void(const ProjectElement &)> edit, addSubproject, toggleFavorite, remove, properties, leave;
    // Asks before deleting or leaving: title, message, confirm label; true to go on.
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
};

std::vector<ProjectMenuEntry> ownProjectMenu(const ProjectElement &project, bool isFavoriteList,
                                             ProjectMenuActions actions);
std::vector<ProjectMenuEntry> sharedProjectMenu(const ProjectElement &project, ProjectMenuActions actions);
// The text of the delete confirmation: the tasks stay, without the project.
QString projectDeleteMessage();

// The switches a member's "Save" stores: only those that differ from the project as loaded.
struct ProjectSwitchChanges {
    std::optional<bool> favorite;
    std::optional<bool> quiet;
    bool any() const { return favorite || quiet; }
};
ProjectSwitchChanges switchChanges(const ProjectElement &project, bool favorite, bool quiet);

// The members as the sheet lists them: the first whose e-mail is the signed-in user's is replaced
// by the user's own stored record (name, uid); without a user the list stays as given.
QList<Persons> membersWithCurrentUser(QList<Persons> members, const std::optional<Persons> &currentUser);

class SharedProjectSheet : public QWidget {
    Q_OBJECT
public:
    // save gets both switches on every "Save"; "Leave project" asks through confirm (title,
    // message, confirm label) and, on yes, calls leave and closes the sheet.
    SharedProjectSheet(ProjectElement project, std::function<void(const ProjectSwitchChanges &)> save,
                       std::function<void()> leave, QWidget *parent = nullptr,
                       std::optional<Persons> currentUser = std::nullopt);
    std::function<QCoro::Task<bool>(QString title, QString message, QString confirm)> confirm;
    kit::BaseSwitch *favoriteSwitch() const { return _favorite; }
    kit::BaseSwitch *quietSwitch() const { return _quiet; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *leaveButton() const { return _leave; }
    QStringList memberRows() const;
    // Dialog frames size their content by height for width: the sheet asks for its whole height.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().expandedTo(minimumSize()).height(); }

Q_SIGNALS:
    void closeRequested();

private:
    ProjectElement _project;
    kit::BaseSwitch *_favorite;
    kit::BaseSwitch *_quiet;
    QPushButton *_save;
    QPushButton *_leave;
    QStringList _members;
};

} // namespace vel::tasks_pane
