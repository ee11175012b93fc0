/*
 * Builds the form that invites a person by name and e-mail, the confirmation that follows it, and
 * the list row that opens the form. A click on the row shows the form, which checks its input,
 * remembers the e-mail in _pending and adds an event to the invitation holder. The holder's next
 * states come back through reactToState, and a success closes the route with the e-mail as its
 * result. That result opens the second dialog and lets the row refresh its list. A route closed
 * without a value counts as no invitation.
 */
#include "screens/employees/employee_invitation.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/logger.h"
#include "core/errors/error_text.h"
#include "data/services/employees_service/employees_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/bloc/employees/employee_roles.h"
#include "screens/employees/desktop_employees_screen.h"
#include "core/utils/regex/app_reg_exp.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/modals/desktop_entity_form.h"
#include "domain/bloc/add_task/task_creation_helper.h"
#include "domain/bloc/employees/add_employee_bloc.h"
#include "domain/cubit/training/usage_events.h"
#include "domain/models/elements/task_element.h"
#include "screens/employees/employees_widgets.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vel::employees {

namespace {

// A field's frame: the prefix icon, the line and a clear button while it holds text; the border
// follows the focus and the error.
class InvitationField : public QWidget {
public:
    // The field keeps a plain pointer to an error label it does not own and only looks at it while
    // painting. The label has to live as long as the field, which holds here because both are
    // children of the same dialog.
    InvitationField(const QString &icon, const QString &hint, QLabel *error, QWidget *parent)
        : QWidget(parent), _error(error) {
        setAttribute(Qt::WA_StyledBackground, false);
        setMinimumHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 8, 10);
        row->setSpacing(8);
        _icon = new kit::SvgIcon(icon, QSize(20, 20), this);
        _icon->setFixedSize(20, 20);
        row->addWidget(_icon);
        edit = new QLineEdit(this);
        edit->setPlaceholderText(hint);
        edit->setFrame(false);
        edit->setFont(kit::kitFont(16));
        edit->setStyleSheet(
                QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; color: %1; }")
                        .arg(kit::role(AppColorRole::foregroundText, kit::textColor()).name(QColor::HexArgb)));
        row->addWidget(edit, 1);
        clear = iconButton(QStringLiteral("assets/icons/close.svg"), 20, 16, this, "InvitationClear");
        row->addWidget(clear);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            QPointer<QLineEdit> e(edit);
            // The text goes 100 ms after the click. The timer is bound to this widget, so it does
            // not fire once the field is destroyed, and the QPointer covers the line edit itself.
            // clear() emits textChanged but not textEdited, so the dialog's input filters do not
            // run for it.
            QTimer::singleShot(100, this, [this, e] {
                if (!e) return;
                e->clear();
                refresh();
            });
        });
        connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
        // Focus lands on the inner line edit while the frame around it is painted by this widget.
        // Without the filter a focus change would not refresh the icon tint or the border here.
        edit->installEventFilter(this);
        refresh();
    }
    void refresh() {
        // The icon stays in its active colour after the focus has left, as long as there is text.
        // The border in paintEvent follows the focus alone, so a filled field without focus has an
        // active icon and a plain border.
        const bool active = edit->hasFocus() || !edit->text().isEmpty();
        _icon->setTintRole(active ? AppColorRole::addEmployerBottomSheetFocusedColor : AppColorRole::iconGrey500);
        clear->setVisible(!edit->text().isEmpty());
        update();
    }
    QLineEdit *edit;
    QAbstractButton *clear;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) refresh();
        return QWidget::eventFilter(o, e);
    }
    void mousePressEvent(QMouseEvent *) override { edit->setFocus(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // isHidden() tells whether the label itself was hidden, whatever its parents do. The error
        // look therefore depends on the dialog's show and hide calls, not on the label's text.
        const bool err = _error && !_error->isHidden();
        const bool focus = edit->hasFocus();
        QColor border = focus ? kit::role(AppColorRole::addEmployerBottomSheetFocusedColor, kit::primaryColor())
                              : kit::role(AppColorRole::surfaceBorder, kit::hintColor());
        if (err) border = kit::role(AppColorRole::borderRed, QColor(0xE5, 0x39, 0x35));
        const double w = err && focus ? 1.5 : 1.0;
        QPainterPath path;
        // A pen is centred on its path, so the rectangle is moved in by half the pen width to keep
        // the whole stroke inside the widget. With an error and the focus the width is 1.5 and the
        // inset 0.75; otherwise they are 1.0 and 0.5.
        path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
        if (err) p.fillPath(path, kit::role(AppColorRole::inputErrorBackground, Qt::transparent));
        p.setPen(QPen(border, w));
        p.drawPath(path);
    }

private:
    QLabel *_error;
    kit::SvgIcon *_icon;
};

// The accent plus and "Add employee" of a performer list.
class InviteEmployeeRowButton : public QAbstractButton {
public:
    InviteEmployeeRowButton(int left, QWidget *parent) : QAbstractButton(parent), _left(left) {
        setObjectName(QStringLiteral("InviteEmployeeRow"));
        setText(txt("emp_add_employee"));
        setAccessibleName(text());
        setFont(kit::kitFont(14, 500));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(14 + QFontMetrics(font()).height() + 14);
    }
    QSize sizeHint() const override {
        // The sum follows paintEvent: left inset, 16 for the icon, 16 for the gap, the text and 16
        // on the right. With an inset of 24 and a text 100 wide that is 172. Change both places
        // together.
        return {_left + 16 + 16 + QFontMetrics(font()).horizontalAdvance(text()) + 16, height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(path, kit::withOpacity(kit::textColor(), 0.05));
        }
        const QColor accent = kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor());
        kit::paintIcon(p, QRectF(_left, (height() - 16) / 2.0, 16, 16), QStringLiteral("assets/icons/add.svg"),
                       QSize(16, 16), kit::role(AppColorRole::iconPrimaryOrange500, accent));
        p.setFont(font());
        p.setPen(accent);
        // The text starts behind the icon and its gap. In a row 300 wide with an inset of 24, x is
        // 56 and the text has 300 - 56 - 16 = 228 before it is elided.
        const int x = _left + 16 + 16;
        p.drawText(QRect(x, 0, width() - x - 16, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - 16));
    }

private:
    int _left;
};

// The organisation's members once more, for a list that just invited one.
QCoro::Task<> readMembersForList(QPointer<QWidget> list, std::function<void(QList<Persons>)> onMembers) {
    // The parameters are taken by value so that they live in the coroutine's frame while it is
    // suspended. Without a registered service the coroutine ends quietly and onMembers is not
    // called.
    if (!locator().isRegistered<EmployeesService>()) co_return;
    auto service = locator().get<EmployeesService>();
    try {
        auto read = service->getOrganizationMembers();
        QList<Persons> members = co_await std::move(read);
        // The list may have been destroyed during the wait, so it is checked here, after the
        // co_await, and not before it.
        if (list && onMembers) onMembers(std::move(members));
    } catch (const std::exception &e) {
        // A failed read is only logged. The list gets no callback and keeps the members it had.
        logger().error(QStringLiteral("Failed to load organization members: ") + what(e));
    }
}

QString employeeCourseAddress() {
    // The maker's site, whose host is configuration like the legal pages'.
    const QUrl legal(getPrivacyPolicyUrl(QStringLiteral("ru")));
    if (legal.host().isEmpty()) return {};
    // Only the host is taken from the legal page's address; its own path and query are dropped and
    // the scheme is fixed. When there is no host the result is empty and not a half-built link.
    return QStringLiteral("https://") + legal.host() + QStringLiteral("/obuchenie/employee");
}

} // namespace

// Letters outside a-z are dropped, not transliterated, even after lowering. For example "A+b @C"
// becomes "ab@c": the plus and the blank vanish and the order of the rest is kept.
QString filteredInvitationEmail(const QString &typed) {
    QString out;
    for (const QChar c : typed.toLower())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            c == QLatin1Char('@') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out.append(c);
    return out;
}

TaskElement employeeWelcomeTask(const QString &email, const QString &login, const QString &userName,
                                const QString &userUid, const QDateTime &now) {
    NewTaskOptions o;
    o.description = txt("emp_welcome_task_text1") + QStringLiteral("\n\n") + employeeCourseAddress() +
            QStringLiteral("\n\n") + txt("emp_welcome_task_text2");
    Persons performer;
    // The e-mail fills both the address and the name, because this function receives no other name
    // for the performer.
    performer.email = email;
    performer.name = email;
    o.person = performer;
    // The calendar day of now is relabelled as midnight UTC without a conversion. A now of 23:30
    // on the 3rd gives 00:00 UTC on the 3rd, where a real conversion could move it to a
    // neighbouring day. The same value is passed for both day arguments.
    const QDateTime day(now.date(), QTime(0, 0), Qt::UTC);
    return buildNewTask(login, userName, userUid, std::nullopt, txt("emp_welcome_task_name"), day, day, o, now);
}

DesktopEmployeeInvitationDialog::DesktopEmployeeInvitationDialog(EmployeesEnv env, QWidget *parent)
    : QWidget(parent), _env(std::move(env)) {
    setObjectName(QStringLiteral("DesktopEmployeeInvitationDialog"));
    followContentHeight(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);
    auto *header = new kit::DesktopEntityFormHeader(
            txt("emp_add_employee"), [this] { save(); }, this);
    _save = header->saveButton();
    column->addWidget(header);
    column->addSpacing(12);
    // The error labels come before the fields because each field takes its label in the
    // constructor. They enter the layout later, each below its own field.
    _nameError = textLabel(QString(), 13, 400, AppColorRole::textRed, this, "InvitationNameError");
    _emailError = textLabel(QString(), 13, 400, AppColorRole::textRed, this, "InvitationEmailError");
    auto *name = new InvitationField(QStringLiteral("assets/icons/unfocused_user.svg"), txt("emp_employee_name"),
                                     _nameError, this);
    auto *email = new InvitationField(QStringLiteral("assets/icons/unfocused_message.svg"), txt("emp_email_address"),
                                      _emailError, this);
    _name = name->edit;
    _email = email->edit;
    _name->setObjectName(QStringLiteral("InvitationName"));
    _email->setObjectName(QStringLiteral("InvitationEmail"));
    column->addWidget(name);
    column->addWidget(_nameError);
    column->addSpacing(12);
    column->addWidget(email);
    column->addWidget(_emailError);
    // An explicit hide outlasts the later show of the dialog, which would otherwise show its
    // children. A visible label, even an empty one, would also give the field its red frame.
    _nameError->hide();
    _emailError->hide();
    // textEdited comes only from the user's own edits, so the clear and setText calls below do not
    // re-enter this handler. Typing "i" gives "I", while a pasted "ivan" has four characters and
    // stays as it is.
    connect(_name, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Blanks alone never start a name; the first letter of a sentence is capitalised.
        if (!t.isEmpty() && t.trimmed().isEmpty()) _name->clear();
        else if (t.size() == 1) _name->setText(t.toUpper());
    });
    connect(_email, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString f = filteredInvitationEmail(t);
        if (f == t) return;
        // The new cursor position is the number of kept characters that stood before the old one.
        // With "ab +cd" and the cursor at 4, the left part "ab +" filters to "ab", so the cursor
        // lands at 2 in "abcd". It is read before setText, which moves the cursor to the end.
        const int cursor = filteredInvitationEmail(t.left(_email->cursorPosition())).size();
        _email->setText(f);
        _email->setCursorPosition(cursor);
    });
    connect(_name, &QLineEdit::returnPressed, this, [this] { onEnter(true); });
    connect(_email, &QLineEdit::returnPressed, this, [this] { onEnter(false); });

    if (_env.invitations) {
        QPointer<DesktopEmployeeInvitationDialog> self(this);
        kit::reactToState<AddEmployeeState>(*_env.invitations, this, [self](const AddEmployeeState &s) {
            // The holder's states are ignored until save() has set _pending, so a result that
            // belongs to an earlier invitation cannot close a freshly opened form.
            if (!self || !self->_pending) return;
            kit::Route *route = kit::Route::of(self);
            // Only the topmost route reacts. When something else lies above the form, or it has
            // already been closed, the state is dropped.
            if (!route || !route->isCurrent()) return;
            const QString pending = *self->_pending;
            QWidget *context =
                    route->navigator() && route->navigator()->stack() ? route->navigator()->stack() : self->window();
            // The message must outlast the form, which is closed before the message is shown. It
            // is therefore attached to the navigator's stack, or to the window if there is none,
            // and not to the dialog. The QPointer covers the case that this goes away too.
            QPointer<QWidget> where(context);
            auto note = [where](const char *title, const char *subtitle) {
                if (!where) return;
                kit::SnackbarErrorOptions o;
                if (subtitle) o.subtitle = txt(subtitle);
                kit::CustomOverlaySnackbar::showError(where, txt(title), o);
            };
            if (const auto *ok = std::get_if<SuccessAddEmployeeState>(&s)) {
                // The e-mail becomes the route's result, which showDesktopEmployeeInvitation reads
                // as a success. A success for another address leaves the form waiting.
                if (ok->email == pending) kit::closeRoute(self, pending);
            } else if (const auto *added = std::get_if<EmployeeAlreadyAdded>(&s)) {
                if (added->email != pending) return;
                // Closing without a value makes the opener complete with false, so neither the
                // invited dialog nor the list refresh follows. After this call the code uses only
                // the copied pending and where, not the dialog.
                kit::closeRoute(self);
                note("emp_already_added", "emp_enter_another_email");
            } else if (const auto *other = std::get_if<EmployeeInOtherOrganizationState>(&s)) {
                if (other->email != pending) return;
                kit::closeRoute(self);
                note("emp_other_organization", nullptr);
            } else if (std::holds_alternative<ErrorAddEmployeeState>(s)) {
                // This state is matched by its type alone; the _pending and current-route checks
                // above are what tie it to this form.
                kit::closeRoute(self);
                note("emp_add_error", "emp_try_again");
            }
        });
    }
    // The focus is set on the next turn of the event loop, after the constructor has returned and
    // the caller has had the chance to place and show the form.
    QTimer::singleShot(0, _name, [n = QPointer<QLineEdit>(_name)] {
        if (n) n->setFocus();
    });
}

// Both fields are checked before returning, so one press shows both errors together. A name of one
// character gets the "too short" text and an empty one its own text; two characters are enough.
bool DesktopEmployeeInvitationDialog::validate() {
    const QString name = _name->text();
    std::optional<QString> nameError;
    if (name.isEmpty()) nameError = txt("emp_enter_employee_name");
    else if (name.size() < 2) nameError = txt("validator_name_too_short");
    // The default e-mail check: not empty and the default pattern.
    const QString email = _email->text();
    const bool emailOk = !email.isEmpty() && AppRegExp::defaultEmailRegExp().match(email).hasMatch();
    const std::optional<QString> emailError = emailOk ? std::nullopt : std::optional(txt("emp_check_email"));
    _nameError->setText(nameError.value_or(QString()));
    _nameError->setVisible(nameError.has_value());
    _emailError->setText(emailError.value_or(QString()));
    _emailError->setVisible(emailError.has_value());
    update();
    // The frames read their error label only inside paintEvent, so they need a repaint after the
    // labels have changed. The loop reaches them without the dialog having to keep pointers to the
    // fields.
    for (auto *w : findChildren<QWidget *>()) w->update();
    return !nameError && !emailError;
}

// Enter does not submit; it only moves the focus to the field that still needs work. With "Ann" as
// the name and no e-mail, Enter in the name goes to the e-mail. With a good e-mail and no name,
// Enter in the e-mail goes back to the name. When both are good nothing happens.
void DesktopEmployeeInvitationDialog::onEnter(bool inName) {
    const QString email = _email->text();
    const bool emailOk = !email.isEmpty() && AppRegExp::emailRegExp().match(email).hasMatch();
    const bool nameOk = _name->text().size() >= 2;
    if (nameOk && emailOk) return;
    if (inName) (nameOk ? _email : _name)->setFocus();
    else (emailOk ? _name : _email)->setFocus();
}

// _pending doubles as the "already sent" mark and is not cleared again, so one dialog submits at
// most once. The outcomes handled in the constructor close the form instead of reopening it for
// input.
void DesktopEmployeeInvitationDialog::save() {
    if (_pending) return;
    if (!validate()) return;
    // Set before the event is added, because the reaction in the constructor drops states that
    // arrive without a pending e-mail. The same trimmed text goes into the event, so the
    // comparison with the returned address can match.
    _pending = _email->text().trimmed();
    UsageEvents::instance().reportEventOnce(QStringLiteral("add_employee"));
    if (_env.invitations) _env.invitations->add(AddEmployeeSubmitEvent{_name->text().trimmed(), *_pending});
}

Completer<QVariant> showDesktopEmployeeInvitation(QWidget *context, EmployeesEnv env) {
    // One copy of the completer goes into the callback and another is returned, so this relies on
    // the copies sharing a single completion.
    Completer<QVariant> done;
    QPointer<QWidget> where(context);
    kit::showDesktopEntityForm(context, [env](QWidget *parent) -> QWidget * {
        return new DesktopEmployeeInvitationDialog(env, parent);
    }).then([done, where, env](const QVariant &v) mutable {
        // A dismissed form gives a value whose string is empty. That case and a vanished opener
        // both complete with false, the latter because there is nothing left to show the second
        // dialog on.
        const QString email = v.toString();
        if (email.isEmpty() || !where) {
            done.complete(false);
            return;
        }
        showDesktopEmployeeInvitedDialog(where, env, email);
        // Completed as soon as the invited dialog has been opened, not when it closes. The list
        // below can therefore load its members while the dialog is still on screen.
        done.complete(true);
    });
    return done;
}

Completer<QVariant> showDesktopEmployeeInvitedDialog(QWidget *context, EmployeesEnv env, QString email) {
    return kit::showDesktopAlertDialog(
            context,
            [env, email](QWidget *parent, double) -> QWidget * {
                auto *card = new EmployeesCard(8, parent);
                card->setObjectName(QStringLiteral("DesktopEmployeeInvitedDialog"));
                auto *column = new QVBoxLayout(card);
                column->setContentsMargins(16, 24, 16, 24);
                column->setSpacing(0);
                column->addWidget(new OneShotAnimation(OneShotAnimation::Kind::newMember, QSize(150, 120), 1400, card),
                                  0, Qt::AlignHCenter);
                column->addSpacing(8);
                auto *title = textLabel(txt("emp_invited_title"), 20, 600, AppColorRole::foregroundText, card,
                                        "InvitedTitle", true);
                title->setAlignment(Qt::AlignCenter);
                column->addWidget(title);
                column->addSpacing(16);
                column->addWidget(textLabel(txt("emp_invited_needs"), 16, 400, AppColorRole::foregroundText, card,
                                            "InvitedNeeds", true));
                for (const char *key : {"emp_invited_step1", "emp_invited_step2"}) {
                    column->addSpacing(8);
                    auto *row = new QHBoxLayout();
                    row->setSpacing(8);
                    auto *dot = new kit::SvgIcon(QStringLiteral("assets/icons/orange_dot.svg"), QSize(8, 8), card);
                    dot->setFixedSize(8, 8);
                    row->addWidget(dot, 0, Qt::AlignTop | Qt::AlignHCenter);
                    row->addWidget(
                            textLabel(txt(key), 16, 400, AppColorRole::foregroundText, card, "InvitedStep", true), 1);
                    column->addLayout(row);
                }
                column->addSpacing(12);
                column->addWidget(textLabel(txt("emp_invited_note"), 12, 400, AppColorRole::textGrey500, card,
                                            "InvitedNote", true));
                column->addSpacing(32);
                auto *gotIt = new EmployeesButton(txt("emp_got_it"), AppColorRole::backgroundPrimaryOrange500,
                                                  AppColorRole::textWhite, card, "InvitedGotIt");
                gotIt->setRadius(6);
                gotIt->setFixedHeight(44);
                QObject::connect(gotIt, &QAbstractButton::clicked, card, [card, env, email] {
                    kit::Route *r = kit::Route::of(card);
                    // Once the route is closing it is no longer current, so a second quick click
                    // does not send a second welcome task.
                    if (!r || !r->isCurrent()) return;
                    // Sent before the close, while the card that owns this handler surely still
                    // exists. The hook is optional, and without it the button only closes the
                    // dialog.
                    if (env.sendWelcomeTask) env.sendWelcomeTask(email);
                    kit::closeRoute(card);
                });
                column->addWidget(gotIt);
                return card;
            },
            /*barrierDismissible=*/false);
}

DesktopInviteEmployeeButton::DesktopInviteEmployeeButton(bool isAdmin, std::function<EmployeesEnv()> makeEnv,
                                                         std::function<void()> onEmployeeAdded,
                                                         bool updateListAfterEmployeeAdd, bool insidePicker,
                                                         QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopInviteEmployeeButton"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without the right to invite, or without a way to make the services, the widget is only a
    // spacer and _button stays null. Callers of button() have to expect that.
    if (!isAdmin || !makeEnv) {
        setFixedHeight(8);
        return;
    }
    _button = new InviteEmployeeRowButton(insidePicker ? 16 : 24, this);
    column->addWidget(_button);
    QPointer<DesktopInviteEmployeeButton> self(this);
    // makeEnv runs inside the click, so lists that merely show the row do not pay for the page's
    // services. The handler holds its own copies of the callbacks, because the constructor's
    // arguments are gone by then.
    connect(_button, &QAbstractButton::clicked, this, [self, makeEnv, onEmployeeAdded, updateListAfterEmployeeAdd] {
        if (!self) return;
        showDesktopEmployeeInvitation(self, makeEnv())
                .then([self, onEmployeeAdded, updateListAfterEmployeeAdd](const QVariant &added) {
                    // The answer can arrive long after the click, so the row is checked again
                    // through its QPointer. A list that closed in the meantime gets no refresh.
                    if (added.toBool() && self && updateListAfterEmployeeAdd && onEmployeeAdded) onEmployeeAdded();
                });
    });
}

void installEmployeeInviteRow() {
    // This assignment replaces whatever factory was set before, and the pickers call it whenever
    // they build a list. It should run before the first picker opens.
    pickers::pickerEntityEditors().inviteEmployee =
            [](QWidget *list, std::function<void(QList<Persons>)> onMembers) -> QWidget * {
        // The rights are read anew for each row, so a list opened after a change of role gets the
        // right variant. employeesPageAvailable() comes first, so the storage is not looked up
        // when the page is not available.
        const bool admin = employeesPageAvailable() && SignedInRoles::read(*locator().get<UserStorage>()).isAdmin;
        QPointer<QWidget> where(list);
        return new DesktopInviteEmployeeButton(
                admin, [] { return makeEmployeesEnv(); },
                [where, onMembers] {
                    // The read is detached because nobody waits for it here. It holds the list
                    // only through a QPointer, so closing the picker early is harmless to it.
                    async::detach(readMembersForList(where, onMembers), QStringLiteral("Organisation members"));
                },
                true, true, list);
    };
}

} // namespace vel::employees
