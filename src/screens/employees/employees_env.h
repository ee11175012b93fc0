#pragma once

// What the employees page and its dialogs share: the page-level organisation holder, the
// invitation holder, the identity store and the few outside actions (avatars, the clipboard, the
// welcome task); and the page's remembered selection, which outlives the page.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
class EmployeesSettingsBloc;
class AddEmployeeBloc;
class UserStorage;
} // namespace vel

namespace vel::employees {

struct EmployeesEnv {
    std::shared_ptr<EmployeesSettingsBloc> bloc;
    std::shared_ptr<AddEmployeeBloc> invitations;
    std::shared_ptr<UserStorage> users;
    // An avatar of a user uid at a size; absent: a plain circle with the initial.
    std::function<QWidget *(const QString &uid, double size, QWidget *parent)> makeAvatar;
    std::function<void(const QString &text)> copyText;
    // Creates the welcome task for a new member (absent: nothing is created).
    std::function<void(const QString &email)> sendWelcomeTask;
};

enum class DesktopEmployeesFilter { all, withoutDepartment, department };

// The page's selection: kept by its owner (the shell) across visits of the page.
struct DesktopEmployeesViewState {
    DesktopEmployeesFilter filter = DesktopEmployeesFilter::all;
    std::optional<QString> uid; // only while filter is department
    QString searchText;         // as typed

    void select(DesktopEmployeesFilter f, std::optional<QString> departmentUid = std::nullopt) {
        filter = f;
        uid = f == DesktopEmployeesFilter::department ? departmentUid : std::nullopt;
    }
    void reset() {
        select(DesktopEmployeesFilter::all);
        searchText.clear();
    }
    // A selected department that no longer exists falls back to all employees.
    void reconcileDepartments(const QStringList &uids) {
        if (filter == DesktopEmployeesFilter::department && (!uid || !uids.contains(*uid)))
            select(DesktopEmployeesFilter::all);
    }
};

} // namespace vel::employees
