#include "screens/auth/auth_screens.h"

#include "core/l10n/language_helper.h"
#include "core/utils/constants/constants.h"
#include "core/utils/regex/app_reg_exp.h"
#include "core/utils/validators/app_field_validator.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/home/start_routes.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace vel {

namespace {

bool inProgress(const AuthState &s) { return std::holds_alternative<AuthInProgressState>(s); }

// Keeps the caret where the user typed when a filter changed the text.
void setFiltered(QLineEdit *edit, const QString &text) {
    if (edit->text() == text) return;
    // The characters taken out stood before the cursor (they were just typed there): the cursor
    // steps back over them instead of jumping past the characters that follow.
    const int removed = std::max<int>(0, edit->text().size() - text.size());
    const int cursor = std::clamp<int>(edit->cursorPosition() - removed, 0, text.size());
    edit->setText(text);
    edit->setCursorPosition(cursor);
}

} // namespace

std::optional<QString> filterEmailEdit(const QString &text) {
    if (auth::hasCyrillic(text)) return std::nullopt;
    QString out;
    for (const QChar c : text.toLower())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            c == QLatin1Char('@') || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out += c;
    return out;
}

std::optional<QString> filterPasswordEdit(const QString &text) {
    if (auth::hasCyrillic(text)) return std::nullopt;
    QString out;
    for (const QChar c : text)
        if (!c.isSpace()) out += c;
    return out.left(127);
}

// A label that reports a click (the consent text beside its box).
class ClickableText : public QLabel {
public:
    ClickableText(const QString &text, std::function<void()> onClick, QWidget *parent)
        : QLabel(text, parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setProperty("walkerClickable", true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick) _onClick();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> _onClick;
};

QString signInFailureText(const ErrorAuthState &e) {
    // Whatever the server said, the field says the same; an attempt limit also brings the e-mail
    // page's snack bar. An answer that is no answer of the server at all (a redirect, a page that
    // is not the protocol's) says nothing about the password, and the field does not blame it.
    if (e.kind == AuthErrorKind::unexpected) return kit::loc(QStringLiteral("qa_unknown_error"));
    return kit::loc(QStringLiteral("auth_wrong_password"));
}

// ---- e-mail entry -----------------------------------------------------------------------------

AuthScreen::AuthScreen(AuthBloc &bloc, QWidget *parent) : AuthPage(parent), _bloc(bloc) {
    setObjectName(QStringLiteral("AuthScreen"));
    addTitle(kit::loc(QStringLiteral("auth_email_title")));
    addExplanation(kit::loc(QStringLiteral("auth_email_explanation")));
    _field = new auth::AuthField(kit::loc(QStringLiteral("auth_email_hint")), QStringLiteral("mail"),
                                 auth::AuthField::Suffix::clear, this);
    _field->setObjectName(QStringLiteral("EmailField"));
    _field->setHint([] { return kit::loc(QStringLiteral("auth_email_hint")); });
    column()->addWidget(_field);
    _continue = auth::makePrimaryButton(kit::loc(QStringLiteral("auth_continue")), this);
    _continue->setObjectName(QStringLiteral("EmailContinue"));
    column()->addWidget(_continue);
    column()->addStretch(1);
    connect(_continue, &QPushButton::clicked, this, &AuthScreen::submit);
    connect(_field, &auth::AuthField::submitted, this, &AuthScreen::submit);
    connect(_field->edit(), &QLineEdit::textEdited, this, &AuthScreen::onEdited);
    // Any edit or a tap removes a message on screen.
    connect(_field->edit(), &QLineEdit::textChanged, this, [this] { _field->setError(std::nullopt); });
    connect(_field, &auth::AuthField::tapped, this, [this] { _field->setError(std::nullopt); });
    QTimer::singleShot(0, _field->edit(), [e = _field->edit()] { e->setFocus(); });

    setCancel([this] { _bloc.add(CancelAuthEvent{}); });
    kit::rebuildOnState<AuthState>(_bloc, this, [this](const AuthState &s) { setBusy(inProgress(s)); });
    // The listener keeps running while the password pages cover this page, so the attempt limit
    // and the missing network are told here for all three.
    kit::reactToState<AuthState>(_bloc, this, [this](const AuthState &s) {
        if (!inProgress(s)) _submitting = false;
        if (const auto *e = std::get_if<ErrorAuthState>(&s)) {
            if (e->code == 34) {
                kit::SnackbarErrorOptions o;
                o.subtitle = kit::loc(QStringLiteral("auth_attempt_limit_text"));
                o.disposeMs = 300000;
                o.bottomPadding = 16;
                o.longSnackbar = true;
                kit::CustomOverlaySnackbar::showError(this, kit::loc(QStringLiteral("auth_attempt_limit_title")), o);
            } else if (auto *route = kit::Route::of(this); !route || route->isCurrent()) {
                // Any other failed check is told under the field, never passed over in silence: a
                // server's refusal in its own words, an answer that is none (a redirect, a page
                // that is not the protocol's) as the unknown error. The password pages above tell
                // their own failures.
                _field->setError(e->kind == AuthErrorKind::unexpected || e->message.trimmed().isEmpty()
                                         ? kit::loc(QStringLiteral("qa_unknown_error"))
                                         : e->message);
            }
        } else if (std::holds_alternative<NoInternetConnectionState>(s)) {
            kit::showErrorDialog(this, kit::loc(QStringLiteral("kit_ok")),
                                 kit::loc(QStringLiteral("no_internet_description")),
                                 kit::loc(QStringLiteral("no_internet_title")));
        } else if (const auto *ok = std::get_if<SuccessCheckUserEmailState>(&s)) {
            // Only the page on top opens the next one.
            if (auto *route = kit::Route::of(this); !route || !route->isCurrent()) return;
            const QString email = _field->text();
            kit::Navigator *nav = kit::Navigator::of(this);
            if (ok->result == CheckLoginResult::yes) {
                nav->push(makeStartRoute(routes::signIn, email));
            } else if (!AppRegExp::emailRegExp().match(email).hasMatch()) {
                _field->setError(kit::loc(QStringLiteral("auth_email_check")));
            } else {
                nav->push(makeStartRoute(routes::signUp, email));
            }
        }
    });
}

void AuthScreen::onEdited(const QString &text) {
    const std::optional<QString> kept = filterEmailEdit(text);
    if (!kept) {
        setFiltered(_field->edit(), _last);
        warning()->showWarning();
        return;
    }
    // A 51st character is refused where it is typed: cutting the text afterwards would drop the
    // address's last character instead when the cursor stands inside it.
    const QString text50 = kept->size() > 50 && _last.size() >= 50 ? _last : kept->left(50);
    setFiltered(_field->edit(), text50);
    _last = text50;
}

std::optional<QString> AuthScreen::validate() const {
    const QString text = _field->text();
    if (text.size() < 3) return kit::loc(QStringLiteral("auth_email_invalid"));
    if (!AppRegExp::defaultEmailRegExp().match(text).hasMatch()) return kit::loc(QStringLiteral("auth_email_check"));
    return std::nullopt;
}

void AuthScreen::submit() {
    if (_submitting || inProgress(_bloc.state())) return;
    kit::OverlaySnackbarManager::removeAll();
    _field->edit()->clearFocus();
    if (const auto message = validate()) {
        _field->setError(message);
        _field->edit()->setFocus();
        return;
    }
    _submitting = true;
    _bloc.add(CheckUserEmailEvent{_field->text()});
}

// ---- sign-in --------------------------------------------------------------------------------

SignInScreen::SignInScreen(AuthBloc &bloc, QString email, QWidget *parent)
    : AuthPage(parent), _bloc(bloc), _email(std::move(email)) {
    setObjectName(QStringLiteral("SignInScreen"));
    addTitle(kit::loc(QStringLiteral("auth_sign_in_title")));
    addExplanation(kit::loc(QStringLiteral("auth_sign_in_explanation")));
    auto *emailField = new auth::AuthField(QString(), QStringLiteral("mail"), auth::AuthField::Suffix::none, this);
    emailField->setText(_email);
    emailField->setReadOnlyLook(true);
    column()->addWidget(emailField);
    _password = new auth::AuthField(kit::loc(QStringLiteral("auth_password_hint")), QStringLiteral("lock"),
                                    auth::AuthField::Suffix::password, this);
    _password->setObjectName(QStringLiteral("PasswordField"));
    _password->setHint([] { return kit::loc(QStringLiteral("auth_password_hint")); });
    column()->addWidget(_password);
    _signIn = auth::makePrimaryButton(kit::loc(QStringLiteral("auth_sign_in_button")), this);
    _signIn->setObjectName(QStringLiteral("SignInButton"));
    _signIn->setEnabled(false);
    column()->addWidget(_signIn);
    auto *forgot =
            new QLabel(QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:none;\">%2</a>")
                               .arg(kit::primaryColor().name(), kit::loc(QStringLiteral("auth_forgot_password"))),
                       this);
    forgot->setObjectName(QStringLiteral("ForgotPassword"));
    auth::setFace(forgot, kit::kitFont(14, 500));
    forgot->setAlignment(Qt::AlignCenter);
    connect(forgot, &QLabel::linkActivated, this,
            [this] { kit::baseLaunchUrl(this, getPasswordRecoveryUrl(kit::language())); });
    column()->addWidget(forgot);
    column()->addStretch(1);
    connect(_signIn, &QPushButton::clicked, this, &SignInScreen::submit);
    connect(_password, &auth::AuthField::submitted, this, &SignInScreen::submit);
    connect(_password->edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto kept = filterPasswordEdit(text);
        if (!kept) {
            setFiltered(_password->edit(), _last);
            warning()->showWarning();
            return;
        }
        setFiltered(_password->edit(), *kept);
        _last = *kept;
    });
    connect(_password->edit(), &QLineEdit::textChanged, this,
            [this](const QString &t) { _signIn->setEnabled(!t.isEmpty()); });
    // Typing keeps a failure on screen; a tap on the field removes it.
    connect(_password, &auth::AuthField::tapped, this, [this] { _password->setError(std::nullopt); });
    QTimer::singleShot(0, _password->edit(), [e = _password->edit()] { e->setFocus(); });

    setCancel([this] { _bloc.add(CancelAuthEvent{}); });
    kit::rebuildOnState<AuthState>(_bloc, this, [this](const AuthState &s) { setBusy(inProgress(s)); });
    kit::reactToState<AuthState>(_bloc, this, [this](const AuthState &s) {
        if (!inProgress(s)) _submitting = false;
        if (const auto *e = std::get_if<ErrorAuthState>(&s)) _password->setError(signInFailureText(*e));
        else if (std::holds_alternative<NoInternetConnectionState>(s))
            _password->setError(kit::loc(QStringLiteral("auth_no_connection")));
    });
}

void SignInScreen::submit() {
    if (_submitting || inProgress(_bloc.state())) return;
    _password->edit()->clearFocus();
    const std::optional<QString> message = AppFieldValidator::validatePassword(_password->text());
    if (message) {
        _password->setError(message);
        _password->edit()->setFocus();
        return;
    }
    _password->setError(std::nullopt);
    _submitting = true;
    _bloc.add(VerifyUserEvent{_email.toLower(), _password->text(), false});
}

// ---- sign-up --------------------------------------------------------------------------------

SignUpScreen::SignUpScreen(AuthBloc &bloc, QString email, QWidget *parent)
    : AuthPage(parent), _bloc(bloc), _email(std::move(email)) {
    setObjectName(QStringLiteral("SignUpScreen"));
    addTitle(kit::loc(QStringLiteral("auth_sign_up_title")));
    addExplanation(kit::loc(QStringLiteral("auth_sign_up_explanation")));
    auto *emailField = new auth::AuthField(QString(), QStringLiteral("mail"), auth::AuthField::Suffix::none, this);
    emailField->setText(_email);
    emailField->setReadOnlyLook(true);
    column()->addWidget(emailField);
    _name = new auth::AuthField(kit::loc(QStringLiteral("auth_name_hint")) + QStringLiteral("*"),
                                QStringLiteral("profile"), auth::AuthField::Suffix::clear, this);
    _name->setObjectName(QStringLiteral("NameField"));
    _name->setHint([] { return kit::loc(QStringLiteral("auth_name_hint")) + QStringLiteral("*"); });
    _name->edit()->setMaxLength(50);
    column()->addWidget(_name);
    _password = new auth::AuthField(kit::loc(QStringLiteral("auth_password_hint")) + QStringLiteral("*"),
                                    QStringLiteral("lock"), auth::AuthField::Suffix::password, this);
    _password->setObjectName(QStringLiteral("NewPasswordField"));
    _password->setHint([] { return kit::loc(QStringLiteral("auth_password_hint")) + QStringLiteral("*"); });
    _password->setHelper(kit::loc(QStringLiteral("validator_password_too_short")));
    column()->addWidget(_password);
    // The consent text wraps beside its box (a check box's own text stays on one line and is cut
    // in the longer languages); a click on the text toggles the box as well.
    auto *consentRow = new QWidget(this);
    auto *consentLayout = new QHBoxLayout(consentRow);
    consentLayout->setContentsMargins(0, 0, 0, 0);
    consentLayout->setSpacing(10);
    _consent = new QCheckBox(consentRow);
    _consent->setObjectName(QStringLiteral("ConsentBox"));
    _consent->setChecked(true);
    _consent->setAccessibleName(kit::loc(QStringLiteral("auth_consent")));
    consentLayout->addWidget(_consent, 0, Qt::AlignTop);
    auto *consentText = new ClickableText(
            kit::loc(QStringLiteral("auth_consent")), [box = _consent] { box->toggle(); }, consentRow);
    consentText->setObjectName(QStringLiteral("ConsentText"));
    consentText->setWordWrap(true);
    auth::setFace(consentText, kit::kitFont(12, 400));
    auth::setSheet(consentText, QStringLiteral("QLabel { color: %1; }").arg(kit::textColor().name()));
    consentLayout->addWidget(consentText, 1);
    column()->addWidget(consentRow);
    _create = auth::makePrimaryButton(kit::loc(QStringLiteral("auth_create_account")), this);
    _create->setObjectName(QStringLiteral("CreateAccountButton"));
    column()->addWidget(_create);
    column()->addStretch(1);
    connect(_create, &QPushButton::clicked, this, &SignUpScreen::submit);
    connect(_password, &auth::AuthField::submitted, this, &SignUpScreen::submit);
    connect(_name, &auth::AuthField::submitted, this, [this] {
        _name->setError(AppFieldValidator::validateName(_name->text()));
        if (!_name->hasError()) _password->edit()->setFocus();
    });
    connect(_name, &auth::AuthField::tapped, this, [this] { _name->setError(std::nullopt); });
    connect(_password, &auth::AuthField::tapped, this, [this] { _password->setError(std::nullopt); });
    connect(_password->edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        const auto kept = filterPasswordEdit(text);
        if (!kept) {
            setFiltered(_password->edit(), _lastPassword);
            warning()->showWarning();
            return;
        }
        setFiltered(_password->edit(), *kept);
        _lastPassword = *kept;
    });
    QTimer::singleShot(0, _name->edit(), [e = _name->edit()] { e->setFocus(); });
    // Tab goes from the name to the password; the name's clear button and the password's
    // visibility toggle come after them.
    QWidget::setTabOrder(_name->edit(), _password->edit());
    if (_name->suffixButton()) QWidget::setTabOrder(_password->edit(), _name->suffixButton());
    if (_name->suffixButton() && _password->suffixButton())
        QWidget::setTabOrder(_name->suffixButton(), _password->suffixButton());
    setCancel([this] { _bloc.add(CancelAuthEvent{}); });
    kit::rebuildOnState<AuthState>(_bloc, this, [this](const AuthState &s) {
        setBusy(inProgress(s));
        if (!inProgress(s)) _submitting = false;
    });
    // A sign-up that fails at any step says so: the server's refusal with its code, or the
    // unknown-error text of a local failure (the e-mail page tells the attempt limit itself).
    kit::reactToState<AuthState>(_bloc, this, [this](const AuthState &s) {
        const auto *e = std::get_if<ErrorAuthState>(&s);
        if (!e || e->code == 34) return;
        if (auto *route = kit::Route::of(this); route && !route->isCurrent()) return;
        kit::SnackbarErrorOptions o;
        o.subtitle = e->code > 0 ? QStringLiteral("%1 (%2)").arg(e->message).arg(e->code) : e->message;
        kit::CustomOverlaySnackbar::showError(this, kit::loc(QStringLiteral("auth_sign_up_failed")), o);
    });
}

void SignUpScreen::submit() {
    if (_submitting || inProgress(_bloc.state())) return;
    _name->setError(AppFieldValidator::validateName(_name->text()));
    _password->setError(AppFieldValidator::validatePassword(_password->text()));
    if (_name->hasError()) {
        _name->edit()->setFocus();
        return;
    }
    if (_password->hasError()) {
        _password->edit()->setFocus();
        return;
    }
    _submitting = true;
    _bloc.add(CreateUserEvent{_email, _name->text(), _password->text(), LocalizationHelper::getLanguageName(),
                              _consent->isChecked()});
}

} // namespace vel
