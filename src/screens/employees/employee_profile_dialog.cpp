/*
 * Shows an employee's profile and lets the signed-in user edit the name, role and department or
 * start a removal, within the permissions worked out when the dialog opens. Edits stay in the
 * dialog until save() sends one event with a new request id; the bloc's state with the same id
 * then closes the dialog or shows an error. While _saving is set the controls are locked and the
 * route refuses to close. refresh() is the one place that turns the fields into widget state. The
 * choosers and the confirmation hand back their answers as route results or callbacks, and the
 * deletion itself is left to the opener.
 */
#include "screens/employees/employee_profile_dialog.h"

#include "core/async/async.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/employees/employees_widgets.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace vel::employees {

namespace {

// A round avatar with the initial, for a page without photo services.
class EmployeeInitialAvatar : public QWidget {
public:
    EmployeeInitialAvatar(QString name, int size, QWidget *parent) : QWidget(parent), _name(std::move(name)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::primaryColor(), 0.18));
        p.drawEllipse(rect());
        p.setPen(kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()));
        // The letter scales with the circle: a size of 30 gives a font size of 13.5. An empty name
        // leaves a circle without a letter.
        p.setFont(kit::kitFont(height() * 0.45, 600));
        p.drawText(rect(), Qt::AlignCenter, _name.left(1).toUpper());
    }

private:
    QString _name;
};

// A null note means a silent copy, which the long press uses; a click passes a text key and gets a
// message. The message does not depend on whether a copyText hook is set.
void copyWithNote(QWidget *context, const EmployeesEnv &env, const QString &text, const char *note) {
    if (env.copyText) env.copyText(text);
    if (note && context)
        kit::CustomOverlaySnackbar::showSuccess(context, txt(note), std::nullopt,
                                                QStringLiteral("assets/icons/copy.svg"));
}

} // namespace

QWidget *makeEmployeeAvatar(const EmployeesEnv &env, const QString &uid, const QString &name, int size,
                            QWidget *parent) {
    // The hook takes a radius, so a size of 30 is passed as 15. It may return null, and then the
    // avatar with the initial is used, so the caller gets a widget in either case. The fixed size
    // makes both variants fill the same space.
    if (env.makeAvatar)
        if (QWidget *a = env.makeAvatar(uid, size / 2.0, parent)) {
            a->setFixedSize(size, size);
            return a;
        }
    return new EmployeeInitialAvatar(name, size, parent);
}

QString roleName(SettingRoleType role) {
    switch (role) {
    case SettingRoleType::owner: return txt("emp_role_owner");
    case SettingRoleType::admin: return txt("emp_role_admin");
    // Every role other than owner and admin is shown as a plain user.
    default: return txt("emp_role_user");
    }
}

// ---- one detail line ------------------------------------------------------------------------

ProfileDetail::ProfileDetail(const QString &label, QWidget *parent)
    : QAbstractButton(parent), _press(new QTimer(this)) {
    setText(label);
    setFont(kit::kitFont(16));
    setFixedHeight(44);
    // Connected once, and the handler is looked up at the moment of the click. setActions can
    // therefore swap the actions on each refresh without piling up connections.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onClick) _onClick();
    });
    _press->setSingleShot(true);
    _press->setInterval(500);
    connect(_press, &QTimer::timeout, this, [this] {
        // Marked before the callback runs, so the release that follows is swallowed even when no
        // long-press action is set any more.
        _longFired = true;
        if (_onLongPress) _onLongPress();
    });
}

// Replaces both actions at once. An empty onClick also turns the line into plain text: the cursor
// becomes an arrow and the line leaves the tab order. Since refresh() calls this again and again,
// it must not depend on the earlier state.
void ProfileDetail::setActions(std::function<void()> onClick, std::function<void()> onLongPress, bool accent) {
    _onClick = std::move(onClick);
    _onLongPress = std::move(onLongPress);
    _accent = accent;
    setCursor(_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_onClick ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void ProfileDetail::mousePressEvent(QMouseEvent *e) {
    // Each press starts with a clean mark; otherwise one long press would block the ordinary
    // clicks after it. The timer runs only when there is a long-press action, so other lines can
    // be held for any time and still click.
    _longFired = false;
    if (_onLongPress) _press->start();
    QAbstractButton::mousePressEvent(e);
}

void ProfileDetail::mouseReleaseEvent(QMouseEvent *e) {
    // Stopping the timer first decides what the press was. A release after 300 ms stops it in time
    // and counts as a click. After 700 ms it has already fired at 500, so the release is
    // swallowed. The base handler is then skipped, which is why the button has to be raised by
    // hand.
    _press->stop();
    if (_longFired) {
        // A long press is no click.
        setDown(false);
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void ProfileDetail::keyPressEvent(QKeyEvent *e) {
    // Return and Enter activate the line as a click does. The other keys go to the base class,
    // which handles the space bar.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void ProfileDetail::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const QFontMetrics fm(font());
    p.setPen(kit::role(AppColorRole::foregroundText, kit::textColor()));
    const int labelWidth = fm.horizontalAdvance(text());
    p.drawText(QRect(0, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    p.setPen(_accent ? kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor())
                     : kit::role(AppColorRole::textGrey500, kit::hintColor()));
    const int room = width() - labelWidth - 16;
    p.drawText(QRect(labelWidth + 16, 0, room, height()), Qt::AlignVCenter | Qt::AlignRight,
               fm.elidedText(_value, Qt::ElideRight, room));
    if (_divider) {
        p.setPen(QPen(kit::role(AppColorRole::subtleDivider, kit::withOpacity(kit::textColor(), 0.1)), 1));
        // The half pixel puts the centre of the one-pixel pen in the middle of the last row, so
        // the line stays sharp and inside the widget.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

// ---- the profile ----------------------------------------------------------------------------

DesktopEmployeeProfileDialog::DesktopEmployeeProfileDialog(EmployeesEnv env, Employee employee, bool readOnly,
                                                           QWidget *parent)
    : QWidget(parent), _env(std::move(env)), _employee(std::move(employee)), _readOnly(readOnly) {
    setObjectName(QStringLiteral("DesktopEmployeeProfileDialog"));
    followContentHeight(this);
    // The order matters from here on: the permissions and the employee's role are both worked out
    // from _roles. Without a user storage _roles keeps its default value.
    if (_env.users) _roles = SignedInRoles::read(*_env.users);
    _permissions = EmployeeProfilePermissions::of(_employee, _readOnly, _roles);
    _role = _originalRole = roleOf(_employee, _roles.ownerEmail);
    // The bloc may be absent or not loaded yet, and then the dialog still opens but knows no
    // departments.
    const auto *loaded = _env.bloc ? std::get_if<LoadedEmployeesSettingsState>(&_env.bloc->state()) : nullptr;
    const std::optional<UserGroup> dept = loaded ? departmentOf(loaded->departments, _employee.email) : std::nullopt;
    _departmentName = dept ? dept->name : QStringLiteral("-");
    // There are three cases. A found department gives its name and uid. A loaded list without one
    // gives the name "-" and an empty uid. With nothing loaded both are "-", which keeps "unknown"
    // apart from "none".
    _departmentUid = dept ? dept->uid : (loaded ? QString() : QStringLiteral("-"));
    _originalDepartmentUid = _departmentUid;
    // The original values are what save() compares with, so they have to be taken before the user
    // can change anything.
    _originalName = _employee.name;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(textLabel(txt("emp_employee_profile"), 14, 500, AppColorRole::textGrey500, this, "ProfileTitle"));
    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(makeEmployeeAvatar(_env, _employee.uid.value_or(QString()), _employee.name, 30, this));
    _name = new QLineEdit(_employee.name, this);
    _name->setObjectName(QStringLiteral("ProfileName"));
    _name->setAccessibleName(kit::loc(QStringLiteral("name")));
    _name->setFont(kit::kitFont(20, 600));
    _name->setFrame(false);
    _name->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; color: %1; }")
                                 .arg(kit::role(AppColorRole::foregroundText, kit::textColor()).name(QColor::HexArgb)));
    header->addWidget(_name, 1);
    // Without the permission the button is not created at all. _editName, _delete and _save can
    // each be missing for such a reason, so refresh() tests them before use.
    if (_permissions.canEditName) {
        _editName = iconButton(QStringLiteral("assets/icons/mac_employee_edit.svg"), 32, 24, this, "ProfileEditName",
                               txt("emp_edit_name"));
        connect(_editName, &QAbstractButton::clicked, this, [this] { toggleNameReadOnly(); });
        header->addWidget(_editName);
    }
    column->addLayout(header);

    auto *details = new QVBoxLayout();
    details->setSpacing(0);
    // The order fixes the indexes that refresh() relies on: 0 e-mail, 1 phone, 2 role, 3
    // department. A new line has to be added there as well, and the last one carries no divider.
    const char *labels[] = {"emp_email", "emp_phone", "emp_role", "emp_department"};
    for (int i = 0; i < 4; ++i) {
        _details[i] = new ProfileDetail(txt(labels[i]), this);
        _details[i]->setObjectName(QStringLiteral("ProfileDetail%1").arg(i));
        details->addWidget(_details[i]);
    }
    _details[3]->setDivider(false);
    column->addLayout(details);

    if (_permissions.canDelete) {
        auto *del = new EmployeesButton(txt("emp_delete_employee"), AppColorRole::deleteMemberButtonBackground,
                                        AppColorRole::textRed, this, "ProfileDeleteButton");
        del->setIconAsset(QStringLiteral("assets/icons/mac_employee_delete.svg"));
        del->setFixedHeight(44);
        connect(del, &QAbstractButton::clicked, this, [this] { deleteUser(); });
        _delete = del;
        column->addWidget(del);
    }
    _error = textLabel(QString(), 14, 400, AppColorRole::textRed, this, "ProfileError", true);
    _error->hide();
    column->addWidget(_error);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto *cancel = new EmployeesButton(txt("emp_cancel"), AppColorRole::secondarySurfaceBackground,
                                       AppColorRole::foregroundText, this, "ProfileCancel");
    cancel->setFixedSize(128, 40);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // Checked here as well as through the disabled state, so that no path through this button
        // closes the dialog during a save.
        if (!_saving) kit::closeRoute(this);
    });
    _cancel = cancel;
    buttons->addWidget(cancel);
    if (!_readOnly) {
        _save = new EmployeesButton(txt("emp_save"), AppColorRole::backgroundPrimaryOrange500, AppColorRole::textWhite,
                                    this, "ProfileSave");
        _save->setFixedSize(128, 40);
        connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
        buttons->addWidget(_save);
    }
    column->addLayout(buttons);

    // The answer to this dialog's own save.
    if (_env.bloc) {
        QPointer<DesktopEmployeeProfileDialog> self(this);
        kit::reactToState<EmployeesSettingsState>(*_env.bloc, this, [self](const EmployeesSettingsState &s) {
            const auto *l = std::get_if<LoadedEmployeesSettingsState>(&s);
            // Other states of the shared bloc pass through here too, such as a reloaded list. Only
            // a loaded state that carries a save result matters, and only while this dialog waits
            // for one.
            if (!self || !self->_saving || !l || !l->profileSaveResult) return;
            const EmployeeProfileSaveResult r = *l->profileSaveResult;
            // The id keeps apart the answers to this dialog's attempt and those to an earlier or
            // foreign save. The intermediate "saving" status is skipped, because the outcome is
            // still to come.
            if (r.requestId != self->_requestId || r.status == EmployeeProfileSaveStatus::saving) return;
            // Cleared before the close below, since the guard on the route refuses to close while
            // it is set. On a failure it also unlocks the controls in refresh().
            self->_saving = false;
            if (r.status == EmployeeProfileSaveStatus::failure) {
                // The dialog stays open with the edits intact, so the user can press save again,
                // which sends a new request id.
                self->_error->setText(txt("emp_save_failed"));
                self->_error->show();
                self->refresh();
            } else {
                kit::closeRoute(self);
            }
        });
    }
    // Fills the detail lines, which have only their labels until now, and sets the enabled state
    // of the controls.
    refresh();
}

void DesktopEmployeeProfileDialog::showEvent(QShowEvent *e) {
    // The guard needs the route around the dialog, so it is installed on show and not in the
    // constructor. save() asks for it again in case no route was found here.
    QWidget::showEvent(e);
    guardClosing();
}

void DesktopEmployeeProfileDialog::guardClosing() {
    // While a save runs, Escape and a click beside the dialog do not close it.
    if (kit::Route *r = kit::Route::of(this); r && !r->onWillPop) {
        QPointer<DesktopEmployeeProfileDialog> self(this);
        // _saving is read each time the route asks, not when the guard is installed. A dialog that
        // no longer exists does not hold the route open.
        r->onWillPop = [self](QVariant) -> QCoro::Task<bool> { co_return !self || !self->_saving; };
    }
}

void DesktopEmployeeProfileDialog::refresh() {
    // Call this after any change to _saving, _nameReadOnly, _role or the department, as the
    // widgets are not updated anywhere else. It can run at any time because it derives everything
    // from the fields again and leaves the typed name alone.
    const bool editable = !_saving;
    // Escape and the barrier close the dialog only while no save runs.
    if (auto *popup = qobject_cast<kit::PopupRoute *>(kit::Route::of(this))) popup->barrierDismissible = editable;
    _name->setReadOnly(_nameReadOnly || _saving);
    if (_editName) {
        // The cast relies on _editName having been made by iconButton(). If the constructor ever
        // creates another kind of button, this line has to change with it.
        auto *b = static_cast<kit::IconButton *>(_editName);
        b->setAsset(_nameReadOnly ? QStringLiteral("assets/icons/mac_employee_edit.svg")
                                  : QStringLiteral("assets/icons/check.svg"));
        b->setTintRole(_nameReadOnly ? AppColorRole::iconGrey500 : AppColorRole::iconPrimaryOrange500);
        b->setEnabled(editable);
    }
    QPointer<DesktopEmployeeProfileDialog> self(this);
    const QString email = _employee.email;
    _details[0]->setValue(email);
    // A click copies the address and says so, and a long press copies it without a message. The
    // handlers take the text by value and the dialog through a QPointer, so they do not depend on
    // later changes to the fields.
    _details[0]->setActions(
            [self, email] {
                if (self) copyWithNote(self, self->_env, email, "emp_email_copied");
            },
            [self, email] {
                if (self) copyWithNote(self, self->_env, email, nullptr);
            },
            false);
    // A phone of blanks counts as missing and is shown as "-". In that case the line gets no
    // actions, so the dash itself cannot be copied.
    const QString phone = _employee.phone.trimmed().isEmpty() ? QStringLiteral("-") : _employee.phone;
    _details[1]->setValue(phone);
    if (phone != QLatin1String("-"))
        _details[1]->setActions(
                [self, phone] {
                    if (self) copyWithNote(self, self->_env, phone, "emp_phone_copied");
                },
                [self, phone] {
                    if (self) copyWithNote(self, self->_env, phone, nullptr);
                },
                false);
    _details[2]->setValue(roleName(_role));
    const bool roleClick = editable && _permissions.canEditRole;
    // With no permission, or during a save, the handler is empty, and setActions then drops the
    // hand cursor, the focus and the accent colour. The line still shows its value.
    _details[2]->setActions(roleClick ? std::function<void()>([self] {
                                if (self) self->selectRole();
                            })
                                      : nullptr,
                            {}, roleClick);
    _details[3]->setValue(_departmentName);
    const bool depClick = editable && _permissions.canEditDepartment;
    // Works like the role line, with its own permission.
    _details[3]->setActions(depClick ? std::function<void()>([self] {
                                if (self) self->selectDepartment();
                            })
                                     : nullptr,
                            {}, depClick);
    if (_delete) _delete->setEnabled(editable);
    _cancel->setEnabled(editable);
    if (_save) {
        _save->setEnabled(editable);
        _save->setBusy(_saving);
    }
}

// Only switches between reading and editing; the check icon does not save anything. The typed text
// stays in the field and save() compares it with the original later.
void DesktopEmployeeProfileDialog::toggleNameReadOnly() {
    if (_saving || !_permissions.canEditName) return;
    _nameReadOnly = !_nameReadOnly;
    refresh();
    QPointer<QLineEdit> field(_name);
    const bool editing = !_nameReadOnly;
    // Deferred by one turn of the event loop, so that it takes effect after the click on the
    // button has been fully handled and the button cannot take the focus back.
    QTimer::singleShot(0, this, [field, editing] {
        if (!field) return;
        if (editing) field->setFocus();
        else field->clearFocus();
    });
}

void DesktopEmployeeProfileDialog::setRole(SettingRoleType role) {
    // Ownership cannot be given away here: the role stays as it was when owner is passed. That is
    // also why save() can describe a changed role with a single admin flag.
    if (_saving || role == SettingRoleType::owner) return;
    _role = role;
    refresh();
}

void DesktopEmployeeProfileDialog::setDepartment(const std::optional<UserGroup> &department) {
    if (_saving) return;
    // Without a department the name becomes "-" and the uid empty, the same pair the constructor
    // uses for a loaded list without a match. The change check in save() can then compare the uids
    // alone.
    _departmentName = department ? department->name : QStringLiteral("-");
    _departmentUid = department ? department->uid : QString();
    refresh();
}

void DesktopEmployeeProfileDialog::selectRole() {
    // The signed-in user's role is tested again beside the permission, so a direct call is held to
    // the same rule as a click.
    if (_saving || !_roles.isOwner || !_permissions.canEditRole) return;
    QPointer<DesktopEmployeeProfileDialog> self(this);
    showDesktopEmployeeRoleDialog(this, _role).then([self](const QVariant &v) {
        // A chooser closed without a choice gives an invalid value. Testing the validity and not
        // the number keeps a role usable whatever its number is, even 0.
        if (self && v.isValid()) self->setRole(SettingRoleType(v.toInt()));
    });
}

void DesktopEmployeeProfileDialog::selectDepartment() {
    if (_saving || !_roles.isAdmin || !_permissions.canEditDepartment) return;
    QPointer<DesktopEmployeeProfileDialog> self(this);
    showDesktopEmployeeDepartmentPicker(this, _env, _departmentUid).then([self](const QVariant &v) {
        // The picker answers with a whole UserGroup. A cancelled picker, or one that had no
        // departments to show, gives a value that does not convert, and the department stays as it
        // is.
        if (self && v.canConvert<UserGroup>()) self->setDepartment(v.value<UserGroup>());
    });
}

void DesktopEmployeeProfileDialog::save() {
    // The checks run before _saving is set, so each early return leaves a dialog that can still be
    // edited and closed.
    if (_saving || _readOnly) return;
    const QString typed = _name->text();
    // A blank name is refused only if the user changed it. An employee whose stored name is
    // already blank can still get a new role or department.
    if (typed != _originalName && typed.trimmed().isEmpty()) {
        _error->setText(txt("emp_enter_name"));
        _error->show();
        return;
    }
    const bool nameChanged = typed != _originalName;
    const bool roleChanged = _role != _originalRole;
    const bool departmentChanged = _departmentUid != _originalDepartmentUid;
    // With nothing changed there is no request to wait for, so the dialog closes at once.
    if (!nameChanged && !roleChanged && !departmentChanged) {
        kit::closeRoute(this);
        return;
    }
    // The reaction waits for a loaded state, so a save is sent only when the bloc is in one.
    // Otherwise the error appears right away and the controls stay unlocked.
    if (!_env.bloc || !std::holds_alternative<LoadedEmployeesSettingsState>(_env.bloc->state())) {
        _error->setText(txt("emp_save_failed"));
        _error->show();
        return;
    }
    // A new id for each attempt means that a late answer to a failed attempt is not taken for the
    // answer to the next one.
    _requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    guardClosing();
    // Set before the event is added, because the reaction ignores results while it is false, and
    // an answer could come back before add() returns.
    _saving = true;
    _error->hide();
    refresh();
    SaveEmployeeProfileEvent e;
    e.requestId = _requestId;
    e.uid = _employee.uid.value_or(QString());
    e.email = _employee.email;
    // Only changed values are filled in. If just the role went from user to admin, the name stays
    // unset, isAdmin is true and departmentChanged is false.
    if (nameChanged) e.name = typed;
    if (roleChanged) e.isAdmin = _role == SettingRoleType::admin;
    e.departmentChanged = departmentChanged;
    // The current uid goes along even when the department did not change, so departmentChanged is
    // what tells an edit apart. An empty uid leaves the field unset, which stands for "no
    // department".
    if (!_departmentUid.isEmpty()) e.departmentUid = _departmentUid;
    _env.bloc->add(e);
}

void DesktopEmployeeProfileDialog::deleteUser() {
    if (_saving || !_permissions.canDelete) return;
    QPointer<DesktopEmployeeProfileDialog> self(this);
    // Confirming only closes the profile with the result "delete". The profile sends no delete
    // event itself; openDesktopEmployeeSettingsCard does that after the close.
    showDesktopDeleteEmployeeDialog(this, txt("emp_delete_employee"), txt("emp_delete_employee_text"), [self] {
        if (self) kit::closeRoute(self, QStringLiteral("delete"));
    });
}

Completer<QVariant> showDesktopEmployeeProfile(QWidget *context, EmployeesEnv env, Employee employee, bool readOnly) {
    return kit::showDesktopFormFrame(
            context,
            [env, employee, readOnly](QWidget *parent) -> QWidget * {
                return new DesktopEmployeeProfileDialog(env, employee, readOnly, parent);
            },
            432, 16);
}

void openDesktopEmployeeSettingsCard(QWidget *context, const EmployeesEnv &env, const Employee &employee) {
    // Nothing opens unless the settings are loaded, so the profile finds its department and can
    // save.
    if (!env.bloc || !std::holds_alternative<LoadedEmployeesSettingsState>(env.bloc->state())) return;
    QPointer<QWidget> page(context);
    // The callback holds the bloc only weakly, so it does not keep the bloc alive by itself while
    // the profile is open.
    std::weak_ptr<EmployeesSettingsBloc> weak = env.bloc;
    const QString email = employee.email;
    showDesktopEmployeeProfile(context, env, employee, false).then([page, weak, email](const QVariant &v) {
        const auto bloc = weak.lock();
        // Any result other than "delete" ends here, including a plain close or a finished save.
        // The bloc may have been released or closed while the dialog was up, so both are tested
        // before the event is added.
        if (v.toString() != QLatin1String("delete") || !bloc || bloc->isClosed()) return;
        bloc->add(EmployeesSettingsDeleteEvent{
                email, [page](bool stored) {
                    if (!page) return;
                    if (stored) {
                        kit::CustomOverlaySnackbar::showSuccess(page, txt("emp_removed"), 56.0 + 16.0,
                                                                QStringLiteral("assets/icons/delete_icon.svg"), false);
                    } else {
                        kit::CustomOverlaySnackbar::showError(page, txt("emp_remove_failed"));
                    }
                }});
    });
}

// ---- the role chooser -----------------------------------------------------------------------

Completer<QVariant> showDesktopEmployeeRoleDialog(QWidget *context, SettingRoleType current) {
    return kit::showPlatformAlertDialog(context, [current](QWidget *parent, double) -> QWidget * {
        auto *card = new EmployeesCard(16, parent);
        card->setObjectName(QStringLiteral("EmployeeRoleDialog"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        // Owner is not offered, in line with setRole, which refuses it. If the current role is
        // owner, no row carries the check mark.
        const std::pair<SettingRoleType, const char *> rows[] = {
                {SettingRoleType::user, "assets/icons/employee.svg"},
                {SettingRoleType::admin, "assets/icons/setting_admin.svg"}};
        for (const auto &[role, icon] : rows) {
            auto *b = new EmployeesButton(
                    roleName(role),
                    role == current ? std::optional(AppColorRole::insetSurfaceBackground) : std::nullopt,
                    AppColorRole::foregroundText, card, role == SettingRoleType::user ? "RoleUser" : "RoleAdmin");
            b->setIconAsset(QString::fromLatin1(icon));
            b->setFixedHeight(52);
            b->setRadius(16);
            b->setAlignStart(16);
            if (role == current) {
                b->setTrailingIcon(QStringLiteral("assets/icons/check_simple.svg"), 20,
                                   AppColorRole::iconPrimaryOrange500);
                b->setAccessibleDescription(QStringLiteral("current"));
            }
            // The role travels as an int, because the route result is a QVariant; selectRole turns
            // it back. The close button below passes no value, which reads as "no choice".
            const int value = int(role);
            QObject::connect(b, &QAbstractButton::clicked, card, [card, value] { kit::closeRoute(card, value); });
            column->addWidget(b);
        }
        auto *close = new EmployeesButton(txt("kit_close"), std::nullopt, AppColorRole::textGrey500, card, "RoleClose");
        close->setFixedHeight(56);
        QObject::connect(close, &QAbstractButton::clicked, card, [card] { kit::closeRoute(card); });
        column->addWidget(close);
        return card;
    });
}

// ---- the department picker ------------------------------------------------------------------

Completer<QVariant> showDesktopEmployeeDepartmentPicker(QWidget *context, const EmployeesEnv &env,
                                                        const QString &currentUid) {
    const auto *loaded = env.bloc ? std::get_if<LoadedEmployeesSettingsState>(&env.bloc->state()) : nullptr;
    // Without loaded departments the caller gets an already completed answer with an invalid
    // value, so it needs no separate path for "nothing was shown".
    if (!loaded) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // The list is copied because loaded points into the bloc's state, which may be replaced while
    // the picker is open.
    const QList<UserGroup> departments = loaded->departments;
    kit::PropertyPickerOptions options;
    options.shrinkWrap = true;
    return kit::showPropertyPickerModal(
            context,
            [departments, currentUid](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("DepartmentPicker"));
                auto *column = new QVBoxLayout(box);
                column->setContentsMargins(16, 16, 16, 16);
                column->setSpacing(4);
                column->addWidget(textLabel(txt("emp_department_selection"), 20, 600, AppColorRole::foregroundText, box,
                                            "DepartmentPickerTitle"));
                // There is no row for "no department", so this picker can move an employee to a
                // department but not take them out of one. A currentUid that matches nothing
                // leaves all rows unmarked.
                for (const auto &d : departments) {
                    auto *row = new EmployeesButton(d.name, std::nullopt, AppColorRole::foregroundText, box,
                                                    "DepartmentPickerRow");
                    row->setFixedHeight(44);
                    row->setAlignStart(8);
                    if (d.uid == currentUid) {
                        row->setTrailingIcon(QStringLiteral("assets/icons/check.svg"), 12,
                                             AppColorRole::iconPrimaryOrange500);
                        row->setAccessibleDescription(QStringLiteral("current"));
                    }
                    // The whole group is the result, so the profile gets the name and the uid
                    // together and has no need to look the department up again.
                    const QVariant value = QVariant::fromValue(d);
                    QObject::connect(row, &QAbstractButton::clicked, box,
                                     [box, value] { kit::closeRoute(box, value); });
                    column->addWidget(row);
                }
                return box;
            },
            options);
}

// ---- the removal confirmation ---------------------------------------------------------------

DesktopDeleteEmployeeDialog::DesktopDeleteEmployeeDialog(const QString &title, const QString &description,
                                                         std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("DesktopDeleteEmployeeDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    auto *top = new QHBoxLayout();
    auto *titleLabel = textLabel(title, 20, 600, AppColorRole::foregroundText, this, "DeleteEmployeeTitle", true);
    // Limits the title to two lines with a little slack: a line spacing of 24 gives 2 * 24 + 4 =
    // 52.
    titleLabel->setMaximumHeight(QFontMetrics(titleLabel->font()).lineSpacing() * 2 + 4);
    top->addWidget(titleLabel, 1);
    auto *close =
            iconButton(QStringLiteral("assets/icons/close.svg"), 32, 24, this, "DeleteEmployeeClose", txt("kit_close"));
    connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(textLabel(description, 16, 400, AppColorRole::foregroundText, this, "DeleteEmployeeText", true));
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto *cancel = new EmployeesButton(txt("emp_cancel"), std::nullopt, AppColorRole::textGrey500, this,
                                       "DeleteEmployeeCancel");
    cancel->setFixedHeight(44);
    connect(cancel, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
    _cancel = cancel;
    // The button starts without a text, because the animation sits in its place. The accessible
    // name has to be set by hand so that a screen reader can announce it from the start.
    _deleteButton = new EmployeesButton(QString(), AppColorRole::backgroundPrimaryRed300, AppColorRole::textWhite, this,
                                        "DeleteEmployeeConfirm");
    _deleteButton->setFixedHeight(44);
    _deleteButton->setAccessibleName(txt("emp_delete"));
    _animation = new OneShotAnimation(OneShotAnimation::Kind::deleteBin, QSize(24, 24), 900, _deleteButton);
    auto *inner = new QHBoxLayout(_deleteButton);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(_animation, 0, Qt::AlignCenter);
    connect(_deleteButton, &QAbstractButton::clicked, this, [this] { press(); });
    QPointer<DesktopDeleteEmployeeDialog> self(this);
    connect(_animation, &OneShotAnimation::finished, this, [self] {
        if (!self) return;
        // From now on a click deletes. The stronger red and the visible word appear in the same
        // step, so the look of the button matches what it will do.
        self->_armed = true;
        self->_animation->hide();
        self->_deleteButton->setText(txt("emp_delete"));
        self->_deleteButton->setFont(kit::kitFont(16, 600));
        self->_deleteButton->setColors(AppColorRole::backgroundPrimaryRed500, AppColorRole::textWhite);
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(_deleteButton, 1);
    column->addLayout(buttons);
}

void DesktopDeleteEmployeeDialog::press() {
    // Deleting takes two clicks. The first only plays the animation, and its finished signal arms
    // the button; a click before that plays it again and does not delete.
    if (!_armed) {
        _animation->play();
        return;
    }
    // Copied to a local because closing the route can destroy this dialog and its members with it.
    // After closeRoute no member may be touched.
    auto onDelete = _onDelete;
    // Closed before the callback runs, since the profile's callback closes the route underneath.
    // In this order the confirmation is already leaving when the profile is asked to go.
    kit::closeRoute(this);
    if (onDelete) onDelete();
}

Completer<QVariant> showDesktopDeleteEmployeeDialog(QWidget *context, const QString &title, const QString &description,
                                                    std::function<void()> onDelete) {
    // Cancel and the close icon end the dialog without calling onDelete, so the callback alone
    // means a confirmed removal. The returned completer carries no answer to rely on.
    return kit::showDesktopAlertDialog(context, [title, description, onDelete](QWidget *parent, double) -> QWidget * {
        auto *card = new EmployeesCard(16, parent);
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new DesktopDeleteEmployeeDialog(title, description, onDelete, card));
        return card;
    });
}

} // namespace vel::employees
