// GCC 12 at -O2 takes the states moved through the emitter's variant for uninitialised; every
// member of every state has an initialiser.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "domain/bloc/auth/auth_bloc.h"

#include "core/helpers/private_temp.h"
#include "core/async/abandoned.h"
#include "core/helpers/safe_path.h"
#include "core/errors/error_text.h"
#include "core/http_client/connectivity_service.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/http_types.h"
#include "core/l10n/language_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "core/utils/logger/vel_observer.h"
#include "data/repository/database/helpers/task_sync_session.h"
#include "data/repository/database/schema.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service.h"
#include "data/services/demo_data_service/demo_data_service.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/first_download/first_download.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/preferences_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vel {

namespace {

// Compared with the server's error text as a whole and with letter case, so a longer message
// containing it does not match.
const QString kInvalidCredentials = QStringLiteral("ERROR_INVALID_NAME_OR_PASSWORD");

// BadResponse is counted here as well, so in the Yandex sign-in an HTTP error answer leads to the
// no-connection state just as a timeout does. Kinds outside this list are shown there as
// unexpected errors.
bool isTransportKind(HttpErrorKind k) {
    return k == HttpErrorKind::ConnectionTimeout || k == HttpErrorKind::ReceiveTimeout ||
            k == HttpErrorKind::SendTimeout || k == HttpErrorKind::ConnectionError || k == HttpErrorKind::BadResponse;
}

// Turns a store's false answer into an exception, so that a refused write takes the same path as a
// thrown one: in commitSignIn it starts the roll-back, in signUpWriteData it ends the sign-up.
void require(bool stored, const char *what) {
    if (!stored)
        throw PlatformError(QStringLiteral("The identity store did not keep the ") + QString::fromLatin1(what));
}

// An Employees row of a VerifyUser member; an invite that is not an integer fails.
DbRow employeeRow(const EmployeeResponse &m) {
    // Surrounding spaces are tolerated, so " 2 " gives 2, but an empty text fails. commitSignIn
    // builds the rows before its first write, so one bad member refuses the whole sign-in while
    // nothing has been stored.
    bool ok = false;
    const qint64 invite = m.invite.trimmed().toLongLong(&ok);
    if (!ok) throw FormatError(QStringLiteral("The member's invite is not an integer: ") + m.invite);
    return DbRow{{QStringLiteral("email"), m.email},
                 {QStringLiteral("name"), m.name},
                 {QStringLiteral("isCurrentUser"), qint64(0)},
                 {QStringLiteral("phone"), m.phone},
                 {QStringLiteral("isAdmin"), qint64(m.admin == QLatin1String("1") ? 1 : 0)},
                 {QStringLiteral("invite"), invite},
                 {QStringLiteral("uid_global"), m.uidGlobal}};
}

} // namespace

// The text is looked at before the code, so code 34 together with the invalid-credentials text
// gives wrongCredentials, not attemptLimit. The negative codes are also the ones onYandex and the
// catch blocks put into their own error states, so both places must stay in step. Codes not listed
// count as a refusal by the server.
AuthErrorKind authErrorKindOf(qint64 code, const QString &errorString) {
    if (errorString == kInvalidCredentials) return AuthErrorKind::wrongCredentials;
    if (code == 34) return AuthErrorKind::attemptLimit;
    if (code == -15015) return AuthErrorKind::yandexRetry;
    if (code == -15000) return AuthErrorKind::yandexFailed;
    if (code == -1) return AuthErrorKind::unexpected;
    return AuthErrorKind::serverRefused;
}

std::shared_ptr<CancelToken> AuthBloc::newAttemptToken() { return CancelToken::create(); }

// Runs the call with the token in force, so that cancelling the token reaches the request. As the
// template is defined in this source file, it can be instantiated implicitly only from here.
template <class T>
QCoro::Task<T> AuthBloc::withAttemptToken(std::shared_ptr<CancelToken> token, std::function<QCoro::Task<T>()> call) {
    return DioClient::withCancelToken<T>(std::move(token), std::move(call));
}

// Signing out and deleting the account share endAccount and differ in its two flags; deletion
// removes the push token in every case, while a sign-out leaves that choice to the event.
AuthBloc::AuthBloc(Dependencies deps) : Bloc(InitialAuthState{}), _d(std::move(deps)) {
    on<CheckUserEmailEvent>([this](const CheckUserEmailEvent &e, Emit &emit) { return onCheckUserEmail(e, emit); });
    on<VerifyUserEvent>([this](const VerifyUserEvent &e, Emit &emit) { return onVerifyUser(e, emit); });
    on<CreateUserEvent>([this](const CreateUserEvent &e, Emit &emit) { return onCreateUser(e, emit); });
    on<ProcessAllEvent>([this](const ProcessAllEvent &, Emit &emit) { return onProcessAll(emit); });
    on<LogOutEvent>([this](const LogOutEvent &e, Emit &emit) { return endAccount(false, e.removePushToken, emit); });
    on<DeleteAccountEvent>([this](const DeleteAccountEvent &, Emit &emit) { return endAccount(true, true, emit); });
    on<AcceptInviteEvent>([this](const AcceptInviteEvent &e, Emit &) { return onAcceptInvite(e); });
    on<AuthWithYandexEvent>([this](const AuthWithYandexEvent &e, Emit &emit) { return onYandex(e, emit); });
    on<VerifyUserFromServiceEvent>(
            [this](const VerifyUserFromServiceEvent &e, Emit &emit) { return onVerifyUserFromService(e, emit); });
    // Cancelling emits no state itself. The handler waiting for the request gets the failure, and
    // emitCommonFailure sees the cancelled token and returns the page to its initial state.
    // Without an attempt, or with one already cancelled, nothing happens.
    on<CancelAuthEvent>([this](const CancelAuthEvent &, Emit &) -> QCoro::Task<> {
        if (_attempt && !_attempt->isCancelled()) {
            logger().info(QStringLiteral("The sign-in in progress was cancelled by the user"));
            _attempt->cancel(QStringLiteral("cancelled by the user"));
        }
        co_return;
    });
    // An expired session is turned into an ordinary sign-out event, so it runs through the same
    // handler as one the user asked for. The subscription is kept in _sub and ended by close.
    if (_d.syncService) {
        _sub = _d.syncService->listenSyncEvents([this](const SyncEvents &event) {
            if (std::holds_alternative<AuthExpiredEvent>(event)) add(LogOutEvent{true});
        });
    }
}

// The coroutine in onProcessAll holds its own reference to its download, so emptying the list
// would not end the work; each one has to be stopped explicitly.
AuthBloc::~AuthBloc() {
    for (auto &d : _downloads) d->stop();
}

bool AuthBloc::attemptCancelled() const { return _attempt && _attempt->isCancelled(); }

// The subscription ends before the base class closes, so a late expired-session signal cannot add
// an event to a holder that is shutting down.
QCoro::Task<> AuthBloc::close() {
    _sub.cancel();
    co_await Bloc::close();
}

// Only the exact two-letter names are matched, so "pt" gives Portuguese while "PT" or "pt_BR"
// falls through to English.
QString AuthBloc::unknownErrorText(const QString &language) {
    if (language == QLatin1String("ru")) return QStringLiteral("Неизвестная ошибка");
    if (language == QLatin1String("pt")) return QStringLiteral("Erro desconhecido");
    if (language == QLatin1String("es")) return QStringLiteral("Error desconocido");
    return QStringLiteral("Unknown error");
}

QString AuthBloc::tryAgainText(const QString &language) {
    if (language == QLatin1String("ru")) return QStringLiteral("Пожалуйста, попробуйте снова");
    if (language == QLatin1String("pt")) return QStringLiteral("Por favor, tente novamente");
    if (language == QLatin1String("es")) return QStringLiteral("Por favor, intente de nuevo");
    return QStringLiteral("Please try again");
}

// Cuts at the marker and drops whatever follows it: 123("TimeZone: +3") becomes 123. A phone
// without the marker comes back unchanged, and spaces before the marker are kept.
QString AuthBloc::stripTimeZoneMarker(const QString &phone) {
    static const QString marker = QStringLiteral("(\"TimeZone: +3\")");
    if (phone.isEmpty()) return phone;
    const qsizetype at = phone.indexOf(marker);
    return at < 0 ? phone : phone.left(at);
}

// removeStrayFiles deletes whatever this accepts, so both patterns are anchored at each end:
// "holiday.png" or a uid with extra text before it is left alone. Hex digits may be in either
// case, but the extension must be lower case.
bool AuthBloc::isRemovableAccountFile(const QString &name) {
    // Photos and covers: "<uid>.png"; avatar drafts: ".<uid>.<uuid>.avatar.png" and its ".backup".
    static const QString uid =
            QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    static const QRegularExpression photo(QStringLiteral("^") + uid + QStringLiteral("\\.png$"));
    static const QRegularExpression draft(QStringLiteral("^\\.") + uid + QStringLiteral("\\.") + uid +
                                          QStringLiteral("\\.avatar\\.png(\\.backup)?$"));
    return photo.match(name).hasMatch() || draft.match(name).hasMatch();
}

// Asked anew for each message, so the text follows the language in use at the moment of failure.
// An injected languageName takes precedence over the application's own setting.
QString AuthBloc::language() const {
    return _d.languageName ? _d.languageName() : LocalizationHelper::getLanguageName();
}

ErrorAuthState AuthBloc::refused(qint64 code, const QString &text) const {
    return ErrorAuthState{text, code, authErrorKindOf(code, text)};
}

// Emits the no-connection state itself, so callers simply return on false and must not emit again.
// Without a connectivity service the answer is true and the request itself shows whether there is
// a connection.
QCoro::Task<bool> AuthBloc::online(Emit &emit) {
    if (!_d.connectivity) co_return true;
    auto check = _d.connectivity->hasInternetConnection();
    const bool up = co_await std::move(check);
    if (!up) emit(NoInternetConnectionState{});
    co_return up;
}

// Shared by the sign-in and sign-up handlers, which call it from inside a catch block after asking
// isGone. Exactly one state is emitted on each path, which ends the progress state the handler
// began with.
void AuthBloc::emitCommonFailure(std::exception_ptr error, Emit &emit) {
    // A cancelled attempt is no failure: the page goes back to where the user was.
    if (attemptCancelled()) {
        emit(InitialAuthState{});
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        // Every HttpRequestError lands here whatever its kind, which is broader than the choice
        // onYandex makes with isTransportKind.
        logger().warning(QStringLiteral("Sign-in request failed in transport: ") + e.message());
        emit(NoInternetConnectionState{});
    } catch (...) {
        logger().error(QStringLiteral("Error with auth [AuthBloc]"), errorText(std::current_exception()));
        emit(ErrorAuthState{unknownErrorText(language()), -1, AuthErrorKind::unexpected});
    }
}

// ---- E-mail check ----

QCoro::Task<> AuthBloc::onCheckUserEmail(CheckUserEmailEvent event, Emit &emit) {
    // Progress is shown before the first wait, so each path below, apart from a holder that is
    // gone, has to end in another state or the page would stay in progress.
    emit(AuthInProgressState{});
    try {
        auto up = online(emit);
        if (!co_await std::move(up)) co_return;
        // Capturing by reference is allowed because event is a by-value parameter living in the
        // coroutine frame, and the call is awaited before that frame ends. Taking the event by
        // reference would break this.
        auto call = underAttempt<CheckLoginResponse>([&] { return _d.authService->checkUserEmail(event.email); });
        const CheckLoginResponse answer = co_await std::move(call);
        // The holder can go while the answer is awaited, so isGone is asked before anything is
        // emitted.
        if (emit.isGone()) co_return;
        // Either sign of an error is enough: a text with code 0 is refused, and so is a code
        // without a text. The sign-up handler looks at the code alone.
        if (!answer.errorString.isEmpty() || answer.errorCode != 0) {
            emit(refused(answer.errorCode, answer.errorString));
            co_return;
        }
        // An answer with neither error nor result would leave nothing to show, so it is thrown
        // into the catch below and ends as an unexpected error.
        if (!answer.result) throw FormatError(QStringLiteral("checkLogin answered without a result"));
        emit(SuccessCheckUserEmailState{*answer.result});
    } catch (const async::Abandoned &) {
        // Rethrown ahead of the general catch, so an abandoned wait is passed on to the caller and
        // not shown as a sign-in error. The other handlers keep the same order of catches.
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        emitCommonFailure(std::current_exception(), emit);
    }
}

// ---- Password sign-in ----

QCoro::Task<> AuthBloc::onVerifyUser(VerifyUserEvent event, Emit &emit) {
    emit(AuthInProgressState{});
    try {
        auto up = online(emit);
        if (!co_await std::move(up)) co_return;
        // Verification comes first and gives the settings, members and organisation; the session
        // is created only after it passes. Nothing is stored until both have succeeded.
        auto verify = underAttempt<VerifyUserResponse>([&] {
            return _d.authService->verifyUser(event.login, event.password, std::nullopt, _d.settings, nullptr, nullptr);
        });
        VerifyUserResponse answer = co_await std::move(verify);
        if (emit.isGone()) co_return;
        // Code 16 passes even when a text comes with it, while any other non-zero code, or a text
        // with code 0, is refused. The service sign-in makes no such exception.
        const bool passes = (answer.errorString.isEmpty() && answer.errorCode == 0) || answer.errorCode == 16;
        if (!passes) {
            emit(refused(answer.errorCode, answer.errorString));
            co_return;
        }
        auto create = underAttempt<CreateSessionResponse>(
                [&] {
                    return _d.authService->createSession(event.login, event.password, std::nullopt, nullptr, nullptr);
                },
                false);
        const CreateSessionResponse session = co_await std::move(create);
        if (emit.isGone()) co_return;
        // A refused session is a failed sign-in: nothing is stored.
        if (session.errorCode != 0) {
            emit(refused(session.errorCode, session.errorString));
            co_return;
        }
        SignIn signIn;
        signIn.login = event.login;
        signIn.password = event.password;
        signIn.sessionId = session.uidSession;
        // The user's own record is found by an exact comparison with the login as typed. If no
        // member matches, currentUser stays empty and commitSignIn skips the user record without
        // failing.
        for (const auto &m : answer.employees) {
            if (m.email != event.login) continue;
            EmployeeResponse me = m;
            me.phone = stripTimeZoneMarker(me.phone);
            signIn.currentUser = me;
            break;
        }
        // Moved only now, because the loop above still reads the members out of the answer.
        signIn.answer = std::move(answer);
        auto commit = commitSignIn(std::move(signIn));
        co_await std::move(commit);
        emit(SuccessVerifyUserState{event.isNewUser});
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        emitCommonFailure(std::current_exception(), emit);
    }
}

// Stores a sign-in in steps: settings, identity fields, members with the sync session, launch date
// and finally the login. If a step fails, the earlier values are put back and the first error is
// rethrown, so the calling handler shows why the sign-in failed.
QCoro::Task<> AuthBloc::commitSignIn(SignIn s) {
    // The services outlive the holder: a sign-in that has begun to be stored is stored whole or
    // rolled back whole, also when the holder goes meanwhile, so the services are taken here and
    // the holder is not touched again.
    const Dependencies d = _d;
    // Everything that can be refused is checked before anything is written.
    std::vector<DbRow> members;
    // This stands outside the try block, so a refused member goes straight to the caller without a
    // roll-back.
    for (const auto &m : s.answer.employees) members.push_back(employeeRow(m));

    UserStorage &store = *d.userStorage;
    // These copies must be taken before the first write, since the roll-back has no other source
    // for them. prevLogin also decides its form: without one the store is wiped, with one the old
    // fields are written back.
    const auto prevLogin = store.readUserLogin();
    const auto prevPassword = store.readUserPassword();
    const auto prevToken = store.readUserToken();
    const auto prevSession = store.readSessionId();
    const auto prevUid = store.readUserUid();
    const auto prevData = store.readUserData();
    const auto prevOrganisation = store.readOrganisation();
    // Becomes true only after the members' job has finished, so the roll-back does not delete rows
    // for a job that failed.
    bool databaseWritten = false;
    std::exception_ptr failure;
    try {
        auto setup = d.settings->setupSettings(s.answer.settings);
        co_await std::move(setup);
        if (d.preferences) {
            auto reload = d.preferences->reload();
            co_await std::move(reload);
        }
        if (s.currentUser) {
            auto w = store.writeUserData(*s.currentUser);
            require(co_await std::move(w), "user record");
        }
        auto org = store.writeOrganisation(OrganisationRecord::fromAnswer(s.answer.orgInfo));
        require(co_await std::move(org), "organisation record");
        auto uid = store.writeUserUid(s.answer.userid);
        require(co_await std::move(uid), "user uid");
        auto sid = store.writeSessionId(s.sessionId);
        require(co_await std::move(sid), "session id");
        // A password sign-in brings a password and no token, a service sign-in the reverse.
        // Whichever is absent is not written at all, rather than being stored as empty.
        if (s.password) {
            auto w = store.writeUserPassword(*s.password);
            require(co_await std::move(w), "password");
        }
        if (s.userToken) {
            auto w = store.writeUserToken(*s.userToken);
            require(co_await std::move(w), "user token");
        }
        // The members and the account's sync session in one transaction.
        const QString login = s.login;
        // The job owns copies of the rows and the login, so it does not depend on this frame.
        // Replace lets a member whose row already exists be stored again without a conflict error.
        auto job = d.database->queue().add([members, login](sqlite::Connection &db) {
            db.transaction([&] {
                for (const DbRow &row : members)
                    db.execute(sql::insertSql(QStringLiteral("Employees"), row, sql::Conflict::Replace),
                               sql::rowParams(row));
                TaskSyncSession::bindSync(db, login);
            });
        });
        co_await std::move(job);
        databaseWritten = true;
        auto launch = d.settings->updateParameter(SettingsArgument::launchDate, Clock::instance().now());
        co_await std::move(launch);
        // The login comes last: until it is stored nobody counts as signed in, so a failure or a
        // crash before this line leaves no half-signed-in account.
        auto l = store.writeUserLogin(s.login);
        require(co_await std::move(l), "login");
        co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // The error is kept and handled after the block because co_await is not allowed inside a
        // catch handler, and the roll-back has to wait for several writes.
        failure = std::current_exception();
    }
    logger().error(QStringLiteral("Sign-in could not be stored; rolling back"), errorText(failure));
    try {
        if (databaseWritten) {
            QStringList emails;
            for (const auto &m : s.answer.employees) emails << m.email;
            // Deleting the new members and binding the sync session back to the earlier login
            // happen in one transaction, so the database does not end up with just one of the two.
            auto undo = d.database->queue().add([emails, prevLogin](sqlite::Connection &db) {
                db.transaction([&] {
                    for (const QString &e : emails)
                        db.execute(QStringLiteral("DELETE FROM Employees WHERE email = ?"), {e});
                    TaskSyncSession::bindSync(db, prevLogin);
                });
            });
            co_await std::move(undo);
        }
        // With no earlier account there is nothing to return to, so the store is emptied.
        // Otherwise only fields that had a value are written back, and a false answer from one
        // write does not stop the next.
        if (!prevLogin) {
            auto wipe = store.clear();
            co_await std::move(wipe);
        } else {
            if (prevData) {
                auto w = store.writeUserData(*prevData);
                co_await std::move(w);
            }
            auto org = store.writeOrganisation(prevOrganisation);
            co_await std::move(org);
            if (prevUid) {
                auto w = store.writeUserUid(*prevUid);
                co_await std::move(w);
            }
            if (prevSession) {
                auto w = store.writeSessionId(*prevSession);
                co_await std::move(w);
            }
            if (prevPassword) {
                auto w = store.writeUserPassword(*prevPassword);
                co_await std::move(w);
            }
            if (prevToken) {
                auto w = store.writeUserToken(*prevToken);
                co_await std::move(w);
            }
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        // Only logged, so that the error which caused the roll-back remains the one passed to the
        // caller.
        logger().error(QStringLiteral("Sign-in roll-back failed"), errorText(std::current_exception()));
    }
    std::rethrow_exception(failure);
}

// ---- Sign-up ----

QCoro::Task<> AuthBloc::onCreateUser(CreateUserEvent event, Emit &emit) {
    emit(AuthInProgressState{});
    try {
        auto up = online(emit);
        if (!co_await std::move(up)) co_return;
        // The request takes the full language name, obtained from the short one in the event, and
        // is made under the attempt token, so the user can cancel it.
        auto call = underAttempt<CreateUserResponse>([&] {
            return _d.authService->createUser(event.email, event.agreeToMessages,
                                              LocalizationHelper::getFullLanguageName(event.languageName),
                                              event.password, QString(), event.name);
        });
        const CreateUserResponse answer = co_await std::move(call);
        if (emit.isGone()) co_return;
        if (answer.errorCode != 0) {
            emit(refused(answer.errorCode, answer.errorString));
            co_return;
        }
        // Login and password are taken from the server's answer, not from the form, and the same
        // pair is stored and then handed on in the success state.
        auto write = signUpWriteData(answer.login, answer.password);
        co_await std::move(write);
        emit(SuccessCreateUserState{answer.login, answer.password, true});
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        emitCommonFailure(std::current_exception(), emit);
    }
}

QCoro::Task<> AuthBloc::signUpWriteData(QString login, QString password) {
    // The flag is shared with the holder and survives it. It is read after waits and before _d is
    // touched again, because _d goes with the holder.
    const auto alive = lifetime();
    auto bind = _d.database->bindSyncSession(login);
    co_await std::move(bind);
    if (!*alive) co_return;
    // This refers to the service, which outlives the holder, so the run of settings writes below
    // needs no look at the flag in between. The next use of _d does, which is why the check
    // returns before the password is written.
    SettingsService &s = *_d.settings;
    auto launch = s.updateParameter(SettingsArgument::launchDate, Clock::instance().now());
    co_await std::move(launch);
    auto first = s.updateParameter(SettingsArgument::createTaskFirst, qint64(1));
    co_await std::move(first);
    auto tutorial = s.enableFirstAssignTutorial(login);
    co_await std::move(tutorial);
    auto snack = s.updateParameter(SettingsArgument::showFirstCompletedTaskSnackBar, qint64(1));
    co_await std::move(snack);
    auto press = s.updateParameter(SettingsArgument::pressStatus, qint64(1), false);
    co_await std::move(press);
    auto advice = s.updateParameter(SettingsArgument::showAddTaskAdvice, qint64(1));
    co_await std::move(advice);
    auto calendar = s.updateParameter(SettingsArgument::showCalendarAdvice, qint64(1));
    co_await std::move(calendar);
    auto month = s.updateParameter(SettingsArgument::showCalendarAdviceMonth, qint64(1));
    co_await std::move(month);
    if (!*alive) co_return;
    // Password before login, as in commitSignIn: a stored login is what makes the account count as
    // signed in, so it must not appear while the password is still unwritten.
    auto p = _d.userStorage->writeUserPassword(password);
    require(co_await std::move(p), "password");
    if (!*alive) co_return;
    auto l = _d.userStorage->writeUserLogin(login);
    require(co_await std::move(l), "login");
    if (!*alive) co_return;
    // Demo tasks are created after the login is stored, and only where a demo service was
    // supplied.
    if (_d.demoData) {
        auto demo = _d.demoData->createDemoData(login);
        co_await std::move(demo);
    }
}

// ---- Yandex ----

bool AuthBloc::yandexSignInAvailable() const { return _d.authService && _d.authService->hasYandexSignIn(); }

QCoro::Task<> AuthBloc::onYandex(AuthWithYandexEvent event, Emit &emit) {
    // A new user is stored and finished here. For a known one this handler just obtains a session
    // and queues a second event, so it ends without a success state and progress stays visible
    // until onVerifyUserFromService completes the sign-in.
    emit(AuthInProgressState{});
    try {
        auto getToken = _d.authService->yandexGetToken();
        const QString token = co_await std::move(getToken);
        if (emit.isGone()) co_return;
        // An empty token is raised as a Yandex failure, so it ends in the yandexFailed state
        // through the first catch below.
        if (token.isEmpty()) throw YandexAuthException(YandexAuthFailure::tokenMissing);
        // Offline, the exchange is not even started.
        auto up = online(emit);
        if (!co_await std::move(up)) co_return;
        if (emit.isGone()) co_return;
        auto exchange =
                _d.authService->authByYandex(LocalizationHelper::getFullLanguageName(event.languageName), token);
        const AuthBySocialResponse answer = co_await std::move(exchange);
        if (emit.isGone()) co_return;
        if (answer.errorCode != 0) {
            emit(refused(answer.errorCode, answer.errorString));
            co_return;
        }
        // Lower-cased once here, so the stored login, the session request and the queued event all
        // use the same spelling.
        const QString login = answer.login.toLower();
        if (answer.isNewUser) {
            auto write = signUpWriteData(login, answer.password);
            co_await std::move(write);
            if (emit.isGone()) co_return;
            emit(SuccessCreateUserState{login, answer.password, true});
            co_return;
        }
        // The user token takes the place of the password, which this kind of sign-in does not have
        // for a known user.
        auto create = _d.authService->createSession(login, std::nullopt, answer.userToken, nullptr, nullptr);
        const CreateSessionResponse session = co_await std::move(create);
        if (emit.isGone()) co_return;
        if (session.errorCode != 0) {
            emit(refused(session.errorCode, session.errorString));
            co_return;
        }
        // The session id travels with the event, so the next handler verifies with this session
        // and does not open a second one.
        add(VerifyUserFromServiceEvent{login, answer.userToken, session.uidSession});
    } catch (const YandexAuthException &e) {
        if (emit.isGone()) co_return;
        // Only invalidState invites the user to try again; every other Yandex failure gets the
        // general text. The codes agree with the kinds that authErrorKindOf assigns to them.
        if (e.kind() == YandexAuthFailure::invalidState)
            emit(ErrorAuthState{tryAgainText(language()), -15015, AuthErrorKind::yandexRetry});
        else emit(ErrorAuthState{unknownErrorText(language()), -15000, AuthErrorKind::yandexFailed});
    } catch (const HttpRequestError &e) {
        if (emit.isGone()) co_return;
        // Transport trouble is shown as no connection, anything else as unexpected. The error is
        // reported in both cases, after the page has its state.
        if (isTransportKind(e.httpKind())) emit(NoInternetConnectionState{});
        else emit(ErrorAuthState{unknownErrorText(language()), -1, AuthErrorKind::unexpected});
        reportError(errorText(e));
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        emit(ErrorAuthState{unknownErrorText(language()), -1, AuthErrorKind::unexpected});
        reportError(errorText(std::current_exception()));
    }
}

QCoro::Task<> AuthBloc::onVerifyUserFromService(VerifyUserFromServiceEvent event, Emit &emit) {
    emit(AuthInProgressState{});
    // The password sign-in's catch serves here too, so a failure is never silent.
    try {
        auto up = online(emit);
        if (!co_await std::move(up)) co_return;
        // The same request as in the password sign-in, but with the session id in place of the
        // password, because the session already exists.
        auto verify = underAttempt<VerifyUserResponse>([&] {
            return _d.authService->verifyUser(event.login, std::nullopt, event.sessionId, _d.settings, nullptr,
                                              nullptr);
        });
        VerifyUserResponse answer = co_await std::move(verify);
        if (emit.isGone()) co_return;
        // Any non-zero code refuses here, including 16, which the password sign-in lets through.
        if (!answer.errorString.isEmpty() || answer.errorCode != 0) {
            emit(refused(answer.errorCode, answer.errorString));
            co_return;
        }
        SignIn signIn;
        signIn.login = event.login;
        signIn.userToken = event.userToken;
        signIn.sessionId = event.sessionId;
        for (const auto &m : answer.employees) {
            // Case is ignored on both sides because onYandex lower-cased the login, while the
            // member's e-mail may still contain capitals.
            if (m.email.toLower() != event.login.toLower()) continue;
            EmployeeResponse me = m;
            me.phone = stripTimeZoneMarker(me.phone);
            signIn.currentUser = me;
            break;
        }
        signIn.answer = std::move(answer);
        auto commit = commitSignIn(std::move(signIn));
        co_await std::move(commit);
        // False because new users of the service finish in onYandex and do not reach this handler.
        emit(SuccessVerifyUserState{false});
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        emitCommonFailure(std::current_exception(), emit);
    }
}

// ---- Invitation ----

QCoro::Task<> AuthBloc::onAcceptInvite(AcceptInviteEvent event) {
    // No state is emitted for an invitation, whether it succeeds or fails. The flag is needed
    // because _d is used again after the wait for the server.
    const auto alive = lifetime();
    try {
        auto answer = _d.authService->acceptInvite(event.inviteUid, event.accept);
        co_await std::move(answer);
        if (!*alive) co_return;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        reportError(errorText(std::current_exception()));
        // When the answer did not get through there is nothing new to fetch, so the sync is
        // skipped.
        co_return;
    }
    if (_d.syncService) {
        SyncRequest request;
        // A full sync follows a declined invitation as well as an accepted one, since the event's
        // choice is not looked at here.
        request.isFullSync = true;
        auto sync = _d.syncService->sync(request);
        co_await std::move(sync);
    }
}

// ---- First download ----

QCoro::Task<> AuthBloc::onProcessAll(Emit &emit) {
    // Runs the first download from start to finish: capture the account's sync session, start the
    // download, then handle its messages one by one until a closing message, the end of the
    // account or the end of the holder.
    try {
        QElapsedTimer started;
        started.start();
        logger().warning(QStringLiteral("PROCESS ALL STARTED"));
        UserStorage &store = *_d.userStorage;
        const auto login = store.readUserLogin();
        auto capture =
                _d.database->read([login](sqlite::Connection &c) { return TaskSyncSession::captureSync(c, login); });
        const std::optional<TaskSyncSession> session = co_await std::move(capture);
        if (emit.isGone()) co_return;
        // Without a session bound to the stored login there is nothing to download into, and the
        // handler ends without a state.
        if (!session) co_return;

        FirstDownloadStart start{*login,
                                 store.readUserPassword(),
                                 store.readUserToken(),
                                 store.readSessionId(),
                                 _d.database->databasePath(),
                                 *session,
                                 *login,
                                 store.readUserUid().value_or(QString())};
        std::shared_ptr<FirstDownload> download = FirstDownload::start(std::move(start));
        // Kept in the list so that the destructor and endAccount can stop it while this coroutine
        // is waiting for a message.
        _downloads.push_back(download);
        // Uses the holder through this, so it may be called only after alive has been checked in
        // the same pass of the loop.
        auto finish = [this, download] {
            download->stop();
            std::erase(_downloads, download);
        };
        QPointer<StateHolderBase> alive(this);
        while (true) {
            auto next = download->next();
            const std::optional<FirstDownloadMessage> nextMessage = co_await std::move(next);
            // An empty message means that nothing more will come, for example once endAccount has
            // stopped the download. The loop then leaves without a state, and without finish,
            // because the holder may be gone.
            if (!alive || !nextMessage) co_return;
            const FirstDownloadMessage &message = *nextMessage;
            // Log lines are handled before the session check, so they do not cost a database read.
            if (const auto *log = std::get_if<LogMessage>(&message)) {
                logger().debug(log->text);
                continue;
            }
            // Each other message is accepted only while the database still belongs to the captured
            // session. If the account was ended or changed in the meantime, the download is
            // stopped and its message dropped, so an old account's result does not appear under
            // the new one.
            auto checking = _d.database->read([s = *session](sqlite::Connection &c) { return s.isCurrentSync(c); });
            const bool current = co_await std::move(checking);
            if (!alive) co_return;
            if (!current) {
                finish();
                co_return;
            }
            if (const auto *commit = std::get_if<ResponseFromCommit>(&message)) {
                logger().info(QStringLiteral("RECORDS WROTE : %1").arg(commit->recordsWritten));
                // A new account's home is open while its download runs: its lists take in the
                // tasks the download stored (a task given before the sign-up, for one).
                if (!commit->taskUids.isEmpty())
                    TasksEventBus::instance().fire<MultipleTasksByUidUpdatedEvent>(commit->taskUids);
                // A commit is an intermediate step, so the loop goes on waiting. An empty uid list
                // fires no event but is still logged.
                continue;
            }
            // Anything that is neither a log line nor a commit closes the download, as a failure
            // or as done.
            const QString elapsed = QString::number(started.elapsed());
            // This variable hides the errorText function until the end of the pass; the catch
            // blocks further down see the function again.
            std::optional<QString> errorText;
            if (const auto *failure = std::get_if<ExceptionFromIsolate>(&message)) {
                logger().error(QStringLiteral("PROCESS ALL DONE\n WAS RUNNING ") + elapsed + QStringLiteral(" ms\n ") +
                               failure->error);
                errorText = failure->error;
            } else {
                logger().warning(QStringLiteral("PROCESS ALL DONE\n WAS RUNNING ") + elapsed + QStringLiteral(" ms"));
            }
            // The download leaves the list before the wait for the push registration, so nothing
            // finished is left there meanwhile.
            finish();
            if (_d.pushTokens) {
                try {
                    auto reg = _d.pushTokens->registerPlatformToken(*login, store.readSessionId().value_or(QString()),
                                                                    QStringLiteral("authorization"),
                                                                    store.readUserUid().value_or(QString()));
                    co_await std::move(reg);
                } catch (...) {
                    logger().error(QStringLiteral("[PUSH_DIAGNOSTIC] _uploadFCMToken handled"));
                    // A failed registration is not ignored: it goes on to the outer catch, and the
                    // page gets an error state in place of SuccessProcessAllState.
                    throw;
                }
            }
            // Emitted after a failed download too. The optional text tells the two apart: empty
            // after a normal end, otherwise the download's error.
            emit(SuccessProcessAllState{errorText});
            co_return;
        }
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        if (emit.isGone()) co_return;
        logger().error(QStringLiteral("Error with auth [AuthBloc]"), errorText(std::current_exception()));
        emit(ErrorAuthState{unknownErrorText(language()), -1, AuthErrorKind::unexpected});
    }
}

// ---- Unsent data ----

QCoro::Task<bool> AuthBloc::hasUnsynchronizedData() {
    // Every table of the schema that marks unsent rows, and every tombstone table (pending
    // deletions, employee removals included). Tasks also count rows the server never numbered.
    QStringList queries;
    // Tables without a needSendObject column are skipped. One row per query is enough, since only
    // the existence of unsent data matters, not its amount.
    for (const auto &t : schema::tables()) {
        if (t.name == QLatin1String("Tasks"))
            queries << QStringLiteral("SELECT 1 FROM Tasks WHERE needSendObject == 1 OR usn = 0 LIMIT 1");
        else if (t.hasColumn(QStringLiteral("needSendObject")))
            queries << QStringLiteral("SELECT 1 FROM ") + t.name + QStringLiteral(" WHERE needSendObject == 1 LIMIT 1");
    }
    for (const auto &t : schema::tombstones())
        queries << QStringLiteral("SELECT 1 FROM ") + t.table + QStringLiteral(" LIMIT 1");
    // One read asks every table in turn and stops at the first unsent row.
    auto job = _d.database->queue().add([queries](sqlite::Connection &db) {
        // The first query that finds a row settles the answer. As the whole list runs in one queue
        // job, another queued write cannot come between two tables.
        for (const QString &q : queries)
            if (!db.query(q).empty()) return true;
        return false;
    });
    co_return co_await std::move(job);
}

// ---- Ending the account ----

QCoro::Task<> AuthBloc::removeStrayFiles() {
    // Clears the account's files out of the database folder in two passes, single files first and
    // then folders. The first entry that cannot be removed throws, which makes endAccount report
    // an error and leaves the remaining entries in place.
    const QString folder = _d.database->databasePath();
    const QDir dir(folder);
    if (!dir.exists()) co_return;
    // Hidden entries must be listed because avatar drafts begin with a dot. The list is complete
    // before the loop starts, so removing files does not disturb it.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only our own files, never through a link.
        if (entry.isSymLink() || !entry.isFile() || !isRemovableAccountFile(entry.fileName())) continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            throw PlatformError(QStringLiteral("Could not remove ") + entry.fileName());
    }
    // Every file the account downloaded or attached sits in a folder named after its file uid
    // (attachments, card covers, the demo pictures): those folders go with the account, so the
    // next person to sign in here cannot read them. Other folders stay; a link is removed, never
    // followed.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A folder goes only if its name has the shape of a uid, so a folder called "backup" stays
        // with all its contents.
        if (!safe_path::isUidShaped(entry.fileName())) continue;
        // removeRecursively on a link would work on the folder it points to, so a link is deleted
        // as a plain entry.
        const bool removed = entry.isSymLink() ? QFile::remove(entry.absoluteFilePath())
                                               : QDir(entry.absoluteFilePath()).removeRecursively();
        if (!removed) throw PlatformError(QStringLiteral("Could not remove ") + entry.fileName());
    }
}

// Ends the account in a fixed order: stop background work, withdraw the push token, delete on the
// server if asked, then remove local data. Everything before the local removal can be taken back
// by restarting the sync, and the cleaning flag marks where that stops being possible.
QCoro::Task<> AuthBloc::endAccount(bool deleteAccount, bool removePushToken, Emit &emit) {
    // A second request during a running one is dropped without a state, for example when an
    // expired session is signalled while the user is already signing out. The running request
    // emits the result for both.
    if (_isEndingAccount) co_return;
    _isEndingAccount = true;
    emit(AuthInProgressState{});
    // Remembered now so that the failure path can tell whether this same session is still stored.
    const std::optional<QString> session = _d.userStorage->readSessionId();
    bool cleaning = false;
    std::exception_ptr failure;
    try {
        // Downloads are stopped before anything else, so they are no longer at work when the
        // database is cleared further down.
        for (auto &d : _downloads) d->stop();
        _downloads.clear();
        // The listener's endAccount also suspends the sync, so the sync service is addressed
        // directly only when there is no listener. The failure path below makes the same choice
        // when it restarts.
        if (_d.signalListener) {
            auto end = _d.signalListener->endAccount();
            co_await std::move(end);
            if (emit.isGone()) co_return;
        } else if (_d.syncService) {
            auto suspend = _d.syncService->suspendAccount();
            co_await std::move(suspend);
            if (emit.isGone()) co_return;
        }
        // Done ahead of the server deletion and the wiping of the store, while the account still
        // exists on both sides. A platform without a token skips the removal call.
        if (removePushToken && _d.pushTokens) {
            try {
                auto token = _d.pushTokens->platformToken();
                const std::optional<QString> t = co_await std::move(token);
                if (emit.isGone()) co_return;
                if (t && !t->isEmpty()) {
                    auto remove = _d.pushTokens->removingPlatformToken(*t);
                    co_await std::move(remove);
                    if (emit.isGone()) co_return;
                }
            } catch (...) {
                if (emit.isGone()) co_return;
                logger().error(QStringLiteral("Error with method _removeFCMToken() [AuthBloc]"),
                               errorText(std::current_exception()));
                // Thrown on, so a token that could not be withdrawn stops the sign-out before any
                // local data has been touched.
                throw;
            }
        }
        // The server goes first: if it refuses, cleaning is still false, local data is complete
        // and the sync can be resumed.
        if (deleteAccount) {
            auto del = _d.authService->deleteAccount();
            co_await std::move(del);
            if (emit.isGone()) co_return;
        }
        // From here on data may be partly removed, so a failure no longer restarts the sync.
        cleaning = true;
        auto files = removeStrayFiles();
        co_await std::move(files);
        if (emit.isGone()) co_return;
        // Pictures being cropped or pasted, covers being chosen: the account's too.
        if (!clearPrivateTemp()) throw PlatformError(QStringLiteral("Could not empty the temporary folder"));
        // The same empty value is stored in the settings and sent on the event bus, so the saved
        // tile and whoever listens agree that no task list is shown any more.
        TaskListWidgetTypeData emptyTile;
        emptyTile.type = TaskListWidgetType::empty;
        emptyTile.name = QStringLiteral("empty");
        if (_d.settings) {
            auto tile = _d.settings->updateParameter(SettingsArgument::tasklistWidgetType, emptyTile, false);
            co_await std::move(tile);
            if (emit.isGone()) co_return;
        }
        if (_d.clearTaskListWidget) {
            auto tile = _d.clearTaskListWidget();
            co_await std::move(tile);
            if (emit.isGone()) co_return;
        }
        TasksEventBus::instance().fire<TaskListWidgetTypeUpdatedEvent>(
                std::make_shared<const TaskListWidgetTypeData>(emptyTile), false);
        auto clear = _d.database->clearDB();
        co_await std::move(clear);
        if (emit.isGone()) co_return;
        if (_d.reminders) {
            try {
                auto cancel = _d.reminders->cancelAccountNotifications();
                co_await std::move(cancel);
                if (emit.isGone()) co_return;
            } catch (...) {
                // Unlike the other steps, a failure to cancel reminders is just logged, and the
                // sign-out carries on to wipe the store.
                if (emit.isGone()) co_return;
                logger().error(QStringLiteral("Ошибка отмены напоминаний при выходе"),
                               errorText(std::current_exception()));
            }
        }
        // The login stays stored up to this point, so if a step above fails the account still
        // counts as signed in and the ending can be requested again.
        auto wipe = _d.userStorage->clear();
        co_await std::move(wipe);
        if (emit.isGone()) co_return;
        // Last, so that the lines the steps above wrote go too: the logs name the account's
        // e-mail and tasks. The next account is logged afresh.
        if (!VelObserver::instance()->forgetLoggedAccountNow())
            throw PlatformError(QStringLiteral("Could not remove the account's logs"));
        if (_d.settings) _d.settings->reloadTaskNameFully();
        // Theme listeners are told after a sign-out but not after a deletion.
        if (!deleteAccount && _d.notifyThemeListeners) _d.notifyThemeListeners();
        emit(SuccessLogOutState{});
    } catch (...) {
        if (emit.isGone()) co_return;
        // Kept for later because restarting the sync needs co_await, which a catch handler does
        // not allow.
        failure = std::current_exception();
    }
    if (failure) {
        logger().error(QStringLiteral("Error with auth [AuthBloc]"), errorText(failure));
        // The sync restarts only if no local removal had begun, there was a session at the start
        // and the store still holds that same one. Otherwise it would run for an account that is
        // half removed or has been replaced.
        if (!cleaning && session && _d.userStorage->readSessionId() == session) {
            try {
                if (_d.signalListener) {
                    auto restart = _d.signalListener->start();
                    co_await std::move(restart);
                    if (emit.isGone()) co_return;
                } else if (_d.syncService) {
                    _d.syncService->resumeAccount();
                }
            } catch (...) {
                if (emit.isGone()) co_return;
                // A failed restart is logged and goes no further, so the page still gets the error
                // state below.
                logger().error(QStringLiteral("Error with auth [AuthBloc]"), errorText(std::current_exception()));
            }
        }
        emit(ErrorUserState{});
    }
    // Reset after success and after failure, so a failed ending can be tried again. The early
    // returns skip this because the holder is gone by then.
    _isEndingAccount = false;
}

} // namespace vel
