#pragma once

// The e-mail path of signing in: the e-mail entry page asks whether an account exists for the
// address and opens the password page (an existing account) or the account-creation page (a new
// one). Neither page goes further by itself: the onboarding page at the bottom of the stack turns
// a successful sign-in into the next step.

#include "screens/auth/auth_kit.h"

#include <QCheckBox>

namespace vel {

class AuthBloc;
struct ErrorAuthState;

class AuthScreen : public auth::AuthPage {
    Q_OBJECT
public:
    explicit AuthScreen(AuthBloc &bloc, QWidget *parent = nullptr);
    auth::AuthField *field() const { return _field; }
    QPushButton *continueButton() const { return _continue; }
    void submit();

private:
    void onEdited(const QString &text);
    std::optional<QString> validate() const;
    AuthBloc &_bloc;
    auth::AuthField *_field;
    QPushButton *_continue;
    QString _last;
    bool _submitting = false;
};

// The text under the password for a failed sign-in: the message that fits the failure's kind.
QString signInFailureText(const ErrorAuthState &error);

class SignInScreen : public auth::AuthPage {
    Q_OBJECT
public:
    SignInScreen(AuthBloc &bloc, QString email, QWidget *parent = nullptr);
    auth::AuthField *password() const { return _password; }
    QPushButton *signInButton() const { return _signIn; }
    void submit();

private:
    AuthBloc &_bloc;
    QString _email;
    auth::AuthField *_password;
    QPushButton *_signIn;
    QString _last;
    bool _submitting = false;
};

class SignUpScreen : public auth::AuthPage {
    Q_OBJECT
public:
    SignUpScreen(AuthBloc &bloc, QString email, QWidget *parent = nullptr);
    auth::AuthField *name() const { return _name; }
    auth::AuthField *password() const { return _password; }
    QCheckBox *consent() const { return _consent; }
    QPushButton *createButton() const { return _create; }
    void submit();

private:
    AuthBloc &_bloc;
    QString _email;
    auth::AuthField *_name;
    auth::AuthField *_password;
    QCheckBox *_consent;
    QPushButton *_create;
    QString _lastPassword;
    bool _submitting = false;
};

// The password fields' input rule: a Cyrillic letter refuses the edit (the warning shows), white
// space is dropped, at most 127 characters. Answers the text to keep, or none when refused.
std::optional<QString> filterPasswordEdit(const QString &text);
// The e-mail field's input rule: lower case, only [0-9@a-z._-]; a Cyrillic letter refuses the
// edit. The page itself holds the address to 50 characters.
std::optional<QString> filterEmailEdit(const QString &text);

} // namespace vel
