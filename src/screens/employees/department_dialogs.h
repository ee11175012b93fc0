#pragma once

// The department menu of a department row (rename, move, delete) and its dialogs: the name
// dialog (create and rename), the order dialog and the delete confirmation. Each dialog only
// collects the input and hands it on; the organisation holder stores it.

#include "domain/bloc/employees/employee_roles.h"
#include "screens/widgets/kit/completer.h"

#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace vel {
class EmployeesSettingsBloc;
}
namespace vel::kit {
struct MenuActionEntry;
}

namespace vel::employees {

enum class DesktopDepartmentMenuAction { rename, move, remove };

std::vector<kit::MenuActionEntry> departmentMenuItems();
// The menu opens below the button when at least 180 px are left under it (after a 12 px gap).
bool departmentMenuOpensBelow(double buttonBottom, double overlayHeight);

// The name form: create mode (no department: a 480 px card with the form header) or rename mode.
class DepartmentNameForm : public QWidget {
    Q_OBJECT
public:
    DepartmentNameForm(std::optional<UserGroup> department, const QString &title, std::function<void(QString)> onSubmit,
                       QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QLabel *error() const { return _error; }
    QWidget *saveButton() const { return _save; }
    bool createMode() const { return _create; }
    void submit();

private:
    void refresh();
    bool _create;
    std::function<void(QString)> _onSubmit;
    QLineEdit *_field = nullptr;
    QLabel *_error = nullptr;
    QWidget *_save = nullptr;
    bool _showError = false;
};

Completer<QVariant> showDepartmentNameDialog(QWidget *context, std::optional<UserGroup> department,
                                             const QString &title, std::function<void(QString)> onSubmit);

// The order dialog: its own copy of the list; every drop sends the whole new order at once.
class DepartmentOrderDialog : public QWidget {
    Q_OBJECT
public:
    DepartmentOrderDialog(std::shared_ptr<EmployeesSettingsBloc> bloc, QList<UserGroup> departments,
                          QWidget *parent = nullptr);
    QListWidget *list() const { return _list; }
    const QList<UserGroup> &departments() const { return _departments; }
    // A row dropped from oldIndex to newIndex (counted after it was taken out).
    void reorder(int oldIndex, int newIndex);

private:
    void rebuild();
    std::shared_ptr<EmployeesSettingsBloc> _bloc;
    QList<UserGroup> _departments;
    QListWidget *_list;
};

Completer<QVariant> showDepartmentOrderDialog(QWidget *context, std::shared_ptr<EmployeesSettingsBloc> bloc,
                                              QList<UserGroup> departments);

// "Delete department?": "Delete" closes it first, then confirms.
Completer<QVariant> showDeleteDepartmentDialog(QWidget *context, std::function<void()> onConfirm);

} // namespace vel::employees
