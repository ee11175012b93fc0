#pragma once

// A member's profile: avatar, name, e-mail, phone, role and department, the removal, and the
// changes the signed-in user may make (the own name, the role as owner, the department as owner
// or administrator), saved together as one request whose answer the dialog waits for. Also the
// role chooser, the department picker and the two-step removal confirmation.

#include "domain/bloc/employees/employee_roles.h"
#include "screens/employees/employees_env.h"
#include "screens/employees/employees_widgets.h"
#include "screens/widgets/kit/completer.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

namespace vel::employees {

QString roleName(SettingRoleType role);
// The member's avatar at a size (a circle with the initial when no photo service is there).
QWidget *makeEmployeeAvatar(const EmployeesEnv &env, const QString &uid, const QString &name, int size,
                            QWidget *parent);

// One label and value line; a click and a long press when given.
class ProfileDetail : public QAbstractButton {
    Q_OBJECT
public:
    ProfileDetail(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value) {
        _value = value;
        update();
    }
    QString value() const { return _value; }
    void setActions(std::function<void()> onClick, std::function<void()> onLongPress, bool accent);
    bool clickable() const { return bool(_onClick); }
    void setDivider(bool d) { _divider = d; }
    QSize sizeHint() const override { return {300, 44}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString _value;
    std::function<void()> _onClick, _onLongPress;
    bool _accent = false, _divider = true, _longFired = false;
    QTimer *_press;
};

class DesktopEmployeeProfileDialog : public QWidget {
    Q_OBJECT
public:
    DesktopEmployeeProfileDialog(EmployeesEnv env, Employee employee, bool readOnly, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return _name; }
    QAbstractButton *editNameButton() const { return _editName; }
    ProfileDetail *detail(int i) const { return _details[i]; } // e-mail, phone, role, department
    QAbstractButton *deleteButton() const { return _delete; }
    QAbstractButton *cancelButton() const { return _cancel; }
    QAbstractButton *saveButton() const { return _save; }
    QLabel *errorLabel() const { return _error; }
    bool saving() const { return _saving; }
    const EmployeeProfilePermissions &permissions() const { return _permissions; }
    SettingRoleType role() const { return _role; }
    QString departmentUid() const { return _departmentUid; }

    void toggleNameReadOnly();
    void selectRole();
    void selectDepartment();
    // What the pickers hand back.
    void setRole(SettingRoleType role);
    void setDepartment(const std::optional<UserGroup> &department);
    void save();

protected:
    void showEvent(QShowEvent *) override;

private:
    void refresh();
    void deleteUser();
    void guardClosing();
    EmployeesEnv _env;
    Employee _employee;
    bool _readOnly;
    EmployeeProfilePermissions _permissions;
    SignedInRoles _roles;
    SettingRoleType _role = SettingRoleType::user, _originalRole = SettingRoleType::user;
    QString _departmentName, _departmentUid, _originalDepartmentUid, _originalName, _requestId;
    bool _nameReadOnly = true, _saving = false;
    QLineEdit *_name = nullptr;
    QAbstractButton *_editName = nullptr;
    ProfileDetail *_details[4] = {};
    QAbstractButton *_delete = nullptr;
    QAbstractButton *_cancel = nullptr;
    EmployeesButton *_save = nullptr;
    QLabel *_error = nullptr;
};

// Closes with "delete" when the removal was confirmed; an empty text otherwise.
Completer<QVariant> showDesktopEmployeeProfile(QWidget *context, EmployeesEnv env, Employee employee, bool readOnly);
// Only while the holder is loaded: the profile, then the removal when it closed with "delete"
// (the success note once the removal is stored).
void openDesktopEmployeeSettingsCard(QWidget *context, const EmployeesEnv &env, const Employee &employee);

// The chosen role (an int of SettingRoleType), or nothing.
Completer<QVariant> showDesktopEmployeeRoleDialog(QWidget *context, SettingRoleType current);
// The chosen department (a UserGroup), or nothing; nothing at once unless the holder is loaded.
Completer<QVariant> showDesktopEmployeeDepartmentPicker(QWidget *context, const EmployeesEnv &env,
                                                        const QString &currentUid);

// The two-step removal: the delete button first plays its animation, then arms.
class DesktopDeleteEmployeeDialog : public QWidget {
    Q_OBJECT
public:
    DesktopDeleteEmployeeDialog(const QString &title, const QString &description, std::function<void()> onDelete,
                                QWidget *parent = nullptr);
    QAbstractButton *deleteButton() const { return _deleteButton; }
    QAbstractButton *cancelButton() const { return _cancel; }
    bool isArmed() const { return _armed; }
    OneShotAnimation *animation() const { return _animation; }

private:
    void press();
    std::function<void()> _onDelete;
    EmployeesButton *_deleteButton;
    QAbstractButton *_cancel;
    OneShotAnimation *_animation;
    bool _armed = false;
};

Completer<QVariant> showDesktopDeleteEmployeeDialog(QWidget *context, const QString &title, const QString &description,
                                                    std::function<void()> onDelete);

} // namespace vel::employees

Q_DECLARE_METATYPE(vel::UserGroup)
