#pragma once

// Inviting a member: the form (name and e-mail, checked on saving) that waits for the server's
// verdict through the invitation holder, and the dialog shown after a success that explains the
// next steps and, on "Got it", gives the new member a welcome task.

#include <QDateTime>
#include "screens/employees/employees_env.h"
#include "screens/widgets/kit/completer.h"

#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vel {
struct TaskElement;
struct Persons;
} // namespace vel

namespace vel::employees {

// Lower case, then only [0-9@a-z._-].
QString filteredInvitationEmail(const QString &typed);

// The welcome task of a new member, assigned to the e-mail, for today.
TaskElement employeeWelcomeTask(const QString &email, const QString &login, const QString &userName,
                                const QString &userUid, const QDateTime &now);

class DesktopEmployeeInvitationDialog : public QWidget {
    Q_OBJECT
public:
    explicit DesktopEmployeeInvitationDialog(EmployeesEnv env, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return _name; }
    QLineEdit *emailField() const { return _email; }
    QLabel *nameError() const { return _nameError; }
    QLabel *emailError() const { return _emailError; }
    QWidget *saveButton() const { return _save; }
    std::optional<QString> pendingEmail() const { return _pending; }
    void save();

private:
    bool validate();
    void onEnter(bool inName);
    EmployeesEnv _env;
    QLineEdit *_name;
    QLineEdit *_email;
    QLabel *_nameError;
    QLabel *_emailError;
    QWidget *_save = nullptr;
    std::optional<QString> _pending;
};

// The form; true when it closed with an invited e-mail (then the invited dialog shows).
Completer<QVariant> showDesktopEmployeeInvitation(QWidget *context, EmployeesEnv env);
// "Employee successfully added!": a click beside it does not close it.
Completer<QVariant> showDesktopEmployeeInvitedDialog(QWidget *context, EmployeesEnv env, QString email);

// The "Add employee" row at the end of the performer lists: for administrators (the owner too)
// an accent plus and "Add employee", which opens the invitation; for everybody else an 8 px gap.
// After an invitation, while the row is still shown and the list asks for it, onEmployeeAdded
// runs. The page's services are made only when the row is pressed.
class DesktopInviteEmployeeButton : public QWidget {
    Q_OBJECT
public:
    DesktopInviteEmployeeButton(bool isAdmin, std::function<EmployeesEnv()> makeEnv,
                                std::function<void()> onEmployeeAdded, bool updateListAfterEmployeeAdd,
                                bool insidePicker, QWidget *parent = nullptr);
    // Absent for those who may not invite.
    QAbstractButton *button() const { return _button; }

private:
    QAbstractButton *_button = nullptr;
};

// Lets the performer lists of the pickers end in the "Add employee" row; after an invitation
// they get the organisation's members to add the new one.
void installEmployeeInviteRow();

} // namespace vel::employees
