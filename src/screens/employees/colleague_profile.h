#pragma once

// A colleague's profile opened from the Tasks page's colleague menu: a member of the
// organisation read-only, anybody else as a small card of what the assignment list knows.

#include "domain/models/boards/board_elements.h"
#include "screens/employees/employees_env.h"
#include "screens/widgets/kit/completer.h"

#include <QVariant>
#include <QWidget>

class QLineEdit;

namespace vel::employees {

class ProfileDetail;

// The card of a person outside the organisation: avatar, name, e-mail (copied on a click), no
// phone and the role "Part of another organization"; nothing can be changed.
class DesktopExternalEmployeeDialog : public QWidget {
    Q_OBJECT
public:
    DesktopExternalEmployeeDialog(EmployeesEnv env, EmployeeElement person, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return _name; }
    ProfileDetail *detail(int i) const { return _details[i]; } // e-mail, phone, role

private:
    EmployeesEnv _env;
    QLineEdit *_name;
    ProfileDetail *_details[3] = {};
};

Completer<QVariant> showDesktopExternalEmployeeDialog(QWidget *context, EmployeesEnv env, EmployeeElement person);

// The member with the person's e-mail (any case) read-only, or else the external card. The
// organisation is read through the env's holder (asked to load), alive while the dialog is.
void openColleagueProfile(QWidget *context, const EmployeeElement &person, EmployeesEnv env);
// Makes the Tasks page's colleague menu open openColleagueProfile.
void installColleagueProfileOpener();

} // namespace vel::employees
