#pragma once

// The one application-wide holder of the signed-in account's life cycle: the e-mail check,
// password sign-in, sign-up, Yandex sign-in, invitation answers, the first full download, and
// ending the account (sign-out and deletion). Screens send events and react to its states.

#include "domain/bloc/auth/account_hooks.h"
#include "domain/bloc/auth/auth_event.h"
#include "domain/bloc/auth/auth_state.h"
#include "domain/models/auth/verify_user/verify_user_response.h"
#include "state/bloc.h"

#include <QDateTime>
#include <memory>

namespace vel {

class CancelToken;

class AuthService;
class UserStorage;
class SqfliteService;
class SettingsService;
class ConnectivityService;
class SyncService;
class DemoDataService;
class PreferencesStore;
class FirstDownload;

class AuthBloc : public state::Bloc<AuthEvent, AuthState> {
public:
    struct Dependencies {
        AuthService *authService = nullptr;
        UserStorage *userStorage = nullptr;
        SqfliteService *database = nullptr;
        SettingsService *settings = nullptr;
        ConnectivityService *connectivity = nullptr;
        SyncService *syncService = nullptr; // may be absent until the sync engine is wired
        DemoDataService *demoData = nullptr;
        PreferencesStore *preferences = nullptr; // reloaded after a VerifyUser answer is stored
        AccountReminders *reminders = nullptr;
        AccountSignalListener *signalListener = nullptr; // may be absent
        PushTokens *pushTokens = nullptr;                // may be absent: no token on this platform
        // The home-screen tile's data; may be empty.
        std::function<QCoro::Task<>()> clearTaskListWidget;
        // Tells the views to take the theme from the cleared settings; may be empty.
        std::function<void()> notifyThemeListeners;
        // The interface language ("ru", "en", ...); empty: the application's.
        std::function<QString()> languageName;
    };

    explicit AuthBloc(Dependencies deps);
    ~AuthBloc() override;

    // Whether a Yandex sign-in can start here (the platform has its sign-in component).
    bool yandexSignInAvailable() const;

    // Whether any local row still waits for upload (tasks, projects, messages, tags, files,
    // boards, cards, stages, markers, people, departments, employees and pending deletions).
    QCoro::Task<bool> hasUnsynchronizedData();

    QCoro::Task<> close() override;

    // The texts of the failures, by interface language.
    static QString unknownErrorText(const QString &language);
    static QString tryAgainText(const QString &language);
    // The files of the databases folder that sign-out removes: ours only (photos, covers and
    // avatar drafts named by uid); the database files and anything else stay.
    static bool isRemovableAccountFile(const QString &fileName);
    // The phone of the current-user record without the time-zone marker.
    static QString stripTimeZoneMarker(const QString &phone);

private:
    using Emit = state::Emitter<AuthState>;

    QCoro::Task<> onCheckUserEmail(CheckUserEmailEvent event, Emit &emit);
    QCoro::Task<> onVerifyUser(VerifyUserEvent event, Emit &emit);
    QCoro::Task<> onCreateUser(CreateUserEvent event, Emit &emit);
    QCoro::Task<> onProcessAll(Emit &emit);
    QCoro::Task<> onAcceptInvite(AcceptInviteEvent event);
    QCoro::Task<> onYandex(AuthWithYandexEvent event, Emit &emit);
    QCoro::Task<> onVerifyUserFromService(VerifyUserFromServiceEvent event, Emit &emit);
    QCoro::Task<> endAccount(bool deleteAccount, bool removePushToken, Emit &emit);
    // Runs one attempt (an e-mail check, a sign-in, a sign-up) with a cancellation token of its
    // own, which CancelAuthEvent cancels.
    // Only the request runs under the token: the states emitted afterwards, and the work their
    // listeners start, stay outside it. `fresh`: this call starts a new attempt.
    template <class T>
    QCoro::Task<T> underAttempt(std::function<QCoro::Task<T>()> call, bool fresh = true) {
        if (fresh || !_attempt) _attempt = newAttemptToken();
        return withAttemptToken<T>(_attempt, std::move(call));
    }
    static std::shared_ptr<CancelToken> newAttemptToken();
    template <class T>
    static QCoro::Task<T> withAttemptToken(std::shared_ptr<CancelToken> token, std::function<QCoro::Task<T>()> call);
    // True when the attempt running now was cancelled by the user.
    bool attemptCancelled() const;

    // Stores a successful sign-in: everything or, on a failure, nothing.
    struct SignIn {
        QString login;
        std::optional<QString> password;
        std::optional<QString> userToken;
        QString sessionId;
        std::optional<EmployeeResponse> currentUser;
        VerifyUserResponse answer;
    };
    QCoro::Task<> commitSignIn(SignIn signIn);
    QCoro::Task<> signUpWriteData(QString login, QString password);
    QCoro::Task<> removeStrayFiles();
    QCoro::Task<bool> online(Emit &emit);
    void emitCommonFailure(std::exception_ptr error, Emit &emit);
    QString language() const;
    ErrorAuthState refused(qint64 code, const QString &text) const;

    Dependencies _d;
    state::Subscription _sub;
    bool _isEndingAccount = false;
    std::shared_ptr<CancelToken> _attempt;
    std::vector<std::shared_ptr<FirstDownload>> _downloads;
};

} // namespace vel
