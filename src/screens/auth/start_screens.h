#pragma once

// The pages around signing in: onboarding (the start page while nobody is signed in, and the
// place where a successful sign-in turns into the next step), the waiting page of the first
// full download, and the greeting of a user who comes back after a long pause.

#include "screens/auth/auth_kit.h"

#include <functional>

#include <memory>

class QLabel;
class QTimer;

namespace vel {

class AuthBloc;
class OnBoardingCubit;

class OnboardingScreen : public auth::AuthPage {
    Q_OBJECT
public:
    explicit OnboardingScreen(AuthBloc &bloc, QWidget *parent = nullptr);
    ~OnboardingScreen() override;
    int page() const;
    void setPage(int page);
    QAbstractButton *emailButton() const { return _email; }
    QAbstractButton *yandexTile() const { return _yandex; }
    QWidget *dot(int i) const { return _dots.at(i); }

protected:
    void changeEvent(QEvent *e) override;

private:
    // The consent line with its two links, in the language and the colours in force.
    void showConsent();
    AuthBloc &_bloc;
    std::unique_ptr<OnBoardingCubit> _pages; // the one owner of the page index
    QLabel *_title;
    QLabel *_text;
    std::vector<QWidget *> _dots;
    QAbstractButton *_email;
    QAbstractButton *_yandex;
    QLabel *_consent = nullptr;
};

// The phrases under the title: one per second, round and round; they only show that work goes on.
class ConfigureDbText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhrases = 15;
    explicit ConfigureDbText(QWidget *parent = nullptr);
    int index() const { return _index; }
    QString text() const;
    void tick();

private:
    QLabel *_label;
    QStringList _phrases;
    QTimer *_timer;
    int _index = 0;
};

class ConfigureDbScreen : public auth::AuthPage {
    Q_OBJECT
public:
    explicit ConfigureDbScreen(AuthBloc &bloc, QWidget *parent = nullptr);
    ConfigureDbText *status() const { return _status; }

private:
    ConfigureDbText *_status;
};

// Shown instead of the start page when an account is signed in but the system keyring that holds
// its sign-in is locked: it says so, and "Try again" (or the keyring unlocking, which the owner
// watches) goes on into the application. Nothing of the account is dropped meanwhile.
class KeyringLockedScreen : public auth::AuthPage {
    Q_OBJECT
public:
    explicit KeyringLockedScreen(std::function<void()> onRetry, QWidget *parent = nullptr);
    QPushButton *retryButton() const { return _retry; }

private:
    QPushButton *_retry;
};

class ReturnWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReturnWelcomeScreen(std::function<void()> onContinue, QWidget *parent = nullptr);
    QPushButton *continueButton() const { return _continue; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::function<void()> _onContinue;
    QPushButton *_continue;
};

} // namespace vel
