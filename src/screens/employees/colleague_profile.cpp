/*
 * Opens a person's profile on request from another page. The entry point detaches a coroutine that
 * waits for the organisation holder to settle, looks the person up by e-mail in its loaded state
 * and then shows the member's profile or the external card. With no holder, or with a holder in
 * some other state, the external card is the result. That card is filled from the passed person
 * alone; the env gives it the avatar and the copying.
 */
#include "screens/employees/colleague_profile.h"

#include "core/async/async.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/bloc/employees/employees_settings_bloc.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/employees/employee_profile_dialog.h"
#include "screens/employees/employees_widgets.h"
#include "screens/tasks/tasks_pages.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::employees {

DesktopExternalEmployeeDialog::DesktopExternalEmployeeDialog(EmployeesEnv env, EmployeeElement person, QWidget *parent)
    : QWidget(parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("DesktopExternalEmployeeDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 10, 24, 24);
    column->setSpacing(0);
    column->addWidget(new kit::Knob(this), 0, Qt::AlignHCenter);
    column->addSpacing(30);
    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    // A name of blanks counts as missing and the e-mail stands in for it, in the avatar as well as
    // in the field. A name that passes the test is shown as it came, untrimmed.
    const QString name = person.name.trimmed().isEmpty() ? person.email : person.name;
    header->addWidget(makeEmployeeAvatar(_env, person.userUid, name, 30, this));
    _name = new QLineEdit(name, this);
    _name->setObjectName(QStringLiteral("ExternalName"));
    _name->setReadOnly(true);
    _name->setFrame(false);
    _name->setFont(kit::kitFont(20, 600));
    _name->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; color: %1; }")
                                 .arg(kit::role(AppColorRole::foregroundText, kit::textColor()).name(QColor::HexArgb)));
    header->addWidget(_name, 1);
    column->addLayout(header);
    column->addSpacing(16);
    const char *labels[] = {"emp_email", "emp_phone", "emp_role"};
    const QString values[] = {person.email, QStringLiteral("-"), txt("emp_external_role")};
    for (int i = 0; i < 3; ++i) {
        _details[i] = new ProfileDetail(txt(labels[i]), this);
        _details[i]->setObjectName(QStringLiteral("ExternalDetail%1").arg(i));
        _details[i]->setValue(values[i]);
        column->addWidget(_details[i]);
    }
    _details[2]->setDivider(false);
    // The copy action holds a guarded pointer and its own copy of the e-mail, so a call that comes
    // after the card is gone does nothing.
    QPointer<DesktopExternalEmployeeDialog> self(this);
    const QString email = person.email;
    auto copy = [self, email](bool note) {
        if (!self) return;
        if (self->_env.copyText) self->_env.copyText(email);
        if (note)
            kit::CustomOverlaySnackbar::showSuccess(self, txt("emp_email_copied"), std::nullopt,
                                                    QStringLiteral("assets/icons/copy.svg"));
    };
    // Both actions copy the address; the first also shows the snackbar, the second copies without
    // a word.
    _details[0]->setActions([copy] { copy(true); }, [copy] { copy(false); }, true);
}

Completer<QVariant> showDesktopExternalEmployeeDialog(QWidget *context, EmployeesEnv env, EmployeeElement person) {
    kit::PickerDialogOptions options;
    options.shrinkWrap = true;
    return kit::showDesktopPropertyPickerDialog(
            context,
            [env, person](QWidget *parent) -> QWidget * {
                return new DesktopExternalEmployeeDialog(env, person, parent);
            },
            options);
}

namespace {

QCoro::Task<> openColleague(QPointer<QWidget> context, EmployeeElement person, EmployeesEnv env) {
    // makeEmployeesEnv has just asked the holder to load, so a lookup made before it is idle could
    // miss a member and show the external card in error.
    if (env.bloc) {
        auto loading = env.bloc->idle();
        co_await std::move(loading);
    }
    // The widget may have been destroyed during the wait; the guarded pointer is then null and
    // nothing opens.
    if (!context) co_return;
    std::optional<Employee> member;
    // The loop runs to the end, so if two members share the e-mail the last one is shown.
    if (const auto *s = env.bloc ? std::get_if<LoadedEmployeesSettingsState>(&env.bloc->state()) : nullptr)
        for (const Employee &e : s->employees)
            if (e.email.compare(person.email, Qt::CaseInsensitive) == 0) member = e;
    if (member) showDesktopEmployeeProfile(context, env, *member, true);
    else showDesktopExternalEmployeeDialog(context, env, person);
}

} // namespace

// The person comes by reference but is copied into the coroutine's frame, so the caller's object
// may go away during the wait.
void openColleagueProfile(QWidget *context, const EmployeeElement &person, EmployeesEnv env) {
    async::detach(openColleague(context, person, std::move(env)), QStringLiteral("Colleague profile"));
}

void installColleagueProfileOpener() {
    // makeEmployeesEnv needs its services registered. Without them an empty env is passed, which
    // skips the wait and leads straight to the external card.
    tasks_pages::colleagueProfileOpener() = [](QWidget *context, const EmployeeElement &person, bool) {
        openColleagueProfile(context, person, employeesPageAvailable() ? makeEmployeesEnv() : EmployeesEnv{});
    };
}

} // namespace vel::employees
