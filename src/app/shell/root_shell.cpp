/*
 * Assembles the objects the screens share, publishes them through one AppScope, and decides which
 * page the window opens with. The constructor fills the scope and hooks the lifecycle and the
 * dispose steps; start() then either waits on a locked keyring or goes on to openFirstPage(),
 * which pushes the home or the onboarding page and starts the prompts. The home may be covered
 * while the return welcome is decided. Work that waits runs as detached coroutines, which hold the
 * shell or a widget through a QPointer and test it after waiting, because the window can go away
 * in between.
 */
#include "app/shell/root_shell.h"

#include "platform/web_links/web_link_launcher.h"
#include "screens/voice/voice_capture.h"

#include "app/root/my_app.h"
#include "app/shell/return_welcome.h"
#include "app/startup/start_up_prompts.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/typing_watch.h"
#include "core/async/async.h"
#include "core/http_client/internet_checker.h"
#include "core/helpers/link_policy.h"
#include "core/http_client/internet_checker.h"
#include "core/http_client/connectivity_service.h"
#include "core/locator/service_locator.h"
#include "core/utils/logger/logger.h"
#include "core/theme/theme_manager.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/demo_data_service/demo_data_service.h"
#include "data/services/feedback_service/feedback_service.h"
#include "data/services/schedule_task_notification_manager/schedule_task_notification_manager.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "data/storages/add_task_storage/add_task_storage.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage.h"
#include "data/storages/return_welcome_storage/return_welcome_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "data/sync/desktop_sync_signal/desktop_sync_signal_service.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "domain/bloc/reminder_scheduling/reminder_scheduling.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "screens/home/outside_task.h"
#include "core/utils/clock/clock.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/contracts/integrations/deep_link_service.h"
#include "domain/cubit/no_internet/no_internet_cubit.h"
#include "domain/services/profile_phone_prompt_service/profile_phone_prompt_service.h"
#include "domain/models/auth/auth_data_snapshot.h"
#include "platform/preferences/preferences_store.h"
#include "data/services/employees_service/employees_service.h"
#include "platform/secrets/secret_store.h"
#include "screens/account/change_phone_sheet.h"
#include "screens/auth/start_screens.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/start_routes.h"
#include "screens/home/start_up_prompt_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QPainter>
#include <QResizeEvent>
#include <QUrl>

namespace app {

namespace {

// Gives null for a type that is not registered, so a service can be absent: callers test the
// pointer or pass it on as optional. The raw pointer does not keep the service alive.
template <class T>
T *lookup() {
    vel::ServiceLocator &l = vel::locator();
    return l.isRegistered<T>() ? l.get<T>().get() : nullptr;
}

// Reminders of the account that ends, through the reminder scheduler.
class SchedulerReminders final : public vel::AccountReminders {
public:
    explicit SchedulerReminders(vel::ScheduleTaskNotificationManager *m) : _m(m) {}
    QCoro::Task<> cancelAccountNotifications() override {
        if (!_m) co_return;
        auto cancel = _m->cancelAccountNotifications();
        co_await std::move(cancel);
    }

private:
    vel::ScheduleTaskNotificationManager *_m;
};

// Ending an account stops the change-signal listener; a failed ending starts it again.
class SignalListenerHooks final : public vel::AccountSignalListener {
public:
    QCoro::Task<> endAccount() override {
        // The listener is looked up on each call instead of being kept, so these hooks hold no
        // pointer to it and do nothing when there is none.
        if (vel::DesktopSyncSignalService *l = vel::desktopSyncSignals()) {
            auto end = l->endAccount();
            co_await std::move(end);
        }
    }
    QCoro::Task<> start() override {
        if (vel::DesktopSyncSignalService *l = vel::desktopSyncSignals()) l->start();
        co_return;
    }
};

// The plain box that hides the home while the return welcome is decided.
class WelcomeCover : public QWidget {
public:
    explicit WelcomeCover(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("WelcomeCover")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), vel::kit::role(vel::AppColorRole::backgroundBlack, QColor(0x12, 0x12, 0x14)));
    }
};

// Keeps a child as large as its parent.
class FillParent : public QObject {
public:
    // The filter is a child of the widget it sizes, so it ends with that widget and nobody has to
    // delete it. The widget must already have a parent, which is read here without a test, and
    // must keep that parent, since only this one is watched.
    FillParent(QWidget *child) : QObject(child), _child(child) {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(child->parentWidget()->rect());
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == _child->parentWidget() && e->type() == QEvent::Resize)
            _child->setGeometry(_child->parentWidget()->rect());
        // False lets the parent handle its own resize as well.
        return false;
    }

private:
    QWidget *_child;
};

// The arguments are taken by value because the coroutine suspends at its first wait and may go on
// after the caller's own variables are gone. The task ends only when the dialog is closed, so a
// caller that awaits it also waits for the user.
QCoro::Task<> updateDialog(QPointer<QWidget> context, vel::AppUpdateCheckResult result, std::function<void()> later,
                           std::function<void()> update) {
    auto quiet = vel::kit::waitUntilTypingStops();
    co_await std::move(quiet);
    if (!context) co_return;
    vel::Completer<QVariant> closed = vel::showAppUpdateDialog(context, result, later, update);
    co_await closed;
}

// The phone sheet of the account; a number entered there is stored on the user's record and sent
// with the next sync.
QCoro::Task<bool> addPhoneNumber(QPointer<QWidget> context, vel::EmployeesService *employees, vel::UserStorage *user,
                                 vel::SyncService *sync) {
    if (!context || !employees || !user) co_return false;
    auto ask = vel::showChangePhoneBottomSheet(context, QString());
    const std::optional<QString> phone = co_await std::move(ask);
    // True is returned only once the number has been handed to the user's record. A dismissed
    // sheet, an empty number or a missing uid gives false and changes nothing.
    if (!phone || phone->isEmpty()) co_return false;
    const std::optional<QString> uid = user->readUserUid();
    if (!uid) co_return false;
    auto update = employees->updatePhoneCurrentUser(*uid, *phone);
    co_await std::move(update);
    // The sync is detached, so the answer does not wait for the network. Without a sync service
    // the number is still stored.
    if (sync) {
        auto job = sync->sync(vel::SyncRequest{});
        vel::async::detach(std::move(job), QStringLiteral("Phone number sync"));
    }
    co_return true;
}

QCoro::Task<std::optional<PhonePromptAction>> phonePrompt(QPointer<QWidget> context) {
    // Never under the typing: the prompt waits until no key came for a moment.
    auto quiet = vel::kit::waitUntilTypingStops();
    co_await std::move(quiet);
    if (!context) co_return std::nullopt;
    vel::Completer<QVariant> closed = vel::showProfilePhonePromptDialog(context);
    const QVariant answer = co_await closed;
    // An invalid answer gives no action at all, while the close button gives
    // PhonePromptAction::close, so the caller can tell the two apart. A number that matches no
    // case also ends as close.
    if (!answer.isValid()) co_return std::nullopt;
    switch (vel::PhonePromptAnswer(answer.toInt())) {
    case vel::PhonePromptAnswer::addPhone: co_return PhonePromptAction::addPhone;
    case vel::PhonePromptAnswer::neverShow: co_return PhonePromptAction::neverShow;
    case vel::PhonePromptAnswer::close: break;
    }
    co_return PhonePromptAction::close;
}

} // namespace

// The shell is a child of the root view, which therefore owns it. Members are built in dependency
// order: the bloc first needs its reminders and hooks, and the scope needs the blocs.
RootShell::RootShell(MyApp &root) : QObject(&root), _root(root), _lifecycle(new AppLifecycle(this)) {
    setObjectName(QStringLiteral("RootShell"));
    vel::UserStorage *user = lookup<vel::UserStorage>();
    vel::AuthService *authService = lookup<vel::AuthService>();
    vel::SyncService *sync = lookup<vel::SyncService>();
    // Without both services there is no auth bloc. _scope.auth then stays null and openFirstPage()
    // falls back to the onboarding page, whatever the storage says.
    if (user && authService) {
        _reminders = std::make_unique<SchedulerReminders>(lookup<vel::ScheduleTaskNotificationManager>());
        vel::AuthBloc::Dependencies d;
        d.authService = authService;
        d.userStorage = user;
        d.database = &vel::SqfliteService::instance();
        d.settings = lookup<vel::SettingsService>();
        d.connectivity = lookup<vel::ConnectivityService>();
        d.syncService = sync;
        d.demoData = lookup<vel::DemoDataService>();
        d.preferences = lookup<vel::PreferencesStore>();
        // The bloc gets plain pointers to _reminders and, below, to _signalHooks. The shell owns
        // both, so they must not be replaced or released while the bloc can still use them.
        d.reminders = _reminders.get();
        // After a sign-out the views take the look and text size of the cleared settings, and
        // only when these differ from the look the window shows: restyling every widget of the
        // window held it for 35-45 ms while the sign-out gave it the look it already had.
        d.notifyThemeListeners = [] { vel::kit::catchUpWithLook(); };
        if (vel::desktopSyncSignals()) {
            _signalHooks = std::make_unique<SignalListenerHooks>();
            d.signalListener = _signalHooks.get();
        }
        _authBloc = std::make_unique<vel::AuthBloc>(std::move(d));
    }
    _navigation = std::make_unique<vel::NavigationBloc>();
    _links = std::make_unique<vel::DeepLinkBloc>(lookup<vel::TasksService>(), lookup<vel::BoardsService>(), user,
                                                 &vel::DeepLinkService::instance());
    _notifications = std::make_unique<vel::NotificationBloc>();
    _noInternet = std::make_unique<vel::NoInternetCubit>();
    // The scope holds plain pointers to objects this shell owns. It must stop being the current
    // scope before they are destroyed, which is why the dispose step, close() and the destructor
    // each withdraw it.
    _scope.auth = _authBloc.get();
    _scope.navigation = _navigation.get();
    _scope.deepLinks = _links.get();
    _scope.notifications = _notifications.get();
    _scope.noInternet = _noInternet.get();
    _scope.sync = sync;
    _scope.feedback = lookup<vel::FeedbackService>();
    _scope.user = user;
    _scope.settings = lookup<vel::SettingsService>();
    _scope.drafts = lookup<vel::AddTaskStorage>();
    _scope.addTask = lookup<vel::AddTaskBloc>();
    // createTask is set only when a task can really be stored; otherwise it stays an empty
    // function, which a caller has to test before calling.
    if (vel::AddTaskBloc *addTask = _scope.addTask; addTask && user) {
        // A task from outside the window (a shortcut, a create-task link) is stored like any
        // other new task, as the signed-in user's own.
        _scope.createTask = [addTask, user](const vel::OutsideTask &t) {
            vel::storeOutsideTask(*addTask, *user, t, vel::Clock::instance().now());
        };
    }
    _scope.connectivity = lookup<vel::ConnectivityService>();
    _scope.serverReachable = []() -> QCoro::Task<bool> {
        vel::InternetChecker checker;
        auto probe = checker.hasConnection();
        co_return co_await std::move(probe);
    };
    _scope.syncSignals = vel::desktopSyncSignals();
    _scope.presence = lookup<vel::InspectorSocketService>();
    // Both functions are left empty when no notification manager is registered, so reminders are
    // started and stopped only where they can be scheduled.
    if (lookup<vel::ScheduleTaskNotificationManager>()) {
        _scope.startReminders = [] { vel::reminder_scheduling::start(); };
        _scope.stopReminders = [] { vel::reminder_scheduling::stop(); };
    }
    // Our own pages only: the account site's host is configuration, and without one there is
    // nothing to open. The desktop's opener says whether a browser took the page: an opener that
    // started and failed (no browser, no handler) counts as not opened.
    _scope.launchUrl = [](const QString &url, std::function<void(bool)> done) {
        // One launcher is made at the first call and shared by all later ones. Its parent is the
        // application object, not the shell, so an opening still under way does not lose it when
        // the window's shell ends.
        static vel::WebLinkLauncher *launcher = new vel::WebLinkLauncher(QCoreApplication::instance());
        // A refused address is answered before the call returns, while an accepted one is answered
        // through the launcher's callback. Callers must cope with done running at either moment;
        // it may also be empty, as openUrl passes it.
        if (!vel::LinkPolicy::isSecureWebPage(url)) {
            vel::logger().warning(QStringLiteral("Error with method launchUrl()"));
            if (done) done(false);
            return;
        }
        launcher->open(url, [done = std::move(done)](bool opened) {
            if (!opened) vel::logger().warning(QStringLiteral("Error with method launchUrl()"));
            if (done) done(opened);
        });
    };
    // The closure keeps its own copy of launchUrl, so assigning _scope.launchUrl later would not
    // change what openUrl does.
    _scope.openUrl = [launch = _scope.launchUrl](const QString &url) { launch(url, {}); };
    QPointer<MyApp> rootPtr(&root);
    _scope.closeWindow = [rootPtr] {
        if (rootPtr && rootPtr->window()) rootPtr->window()->close();
    };
    // Published only after the fields above are filled, so a screen that reads the current scope
    // does not meet a half-built one.
    vel::AppScope::setCurrent(&_scope);
    _lifecycle->watchApplication();
    // Going to the background ends a voice capture.
    connect(_lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState state) {
        // Inactive is let through: merely losing the focus does not end a capture. AppLifecycle
        // reports paused for each Qt state other than active and inactive.
        if (state != LifecycleState::paused) return;
        for (auto *voice : _root.findChildren<vel::voice_ui::VoiceCapture *>()) voice->applicationPaused();
    });
    connect(_lifecycle, &AppLifecycle::resumed, this, [this] {
        for (auto *home : _root.findChildren<vel::HomeRootScreen *>()) home->onResumed();
        // There are no prompts before startPrompts() has run, for example while the keyring page
        // is showing, and a return to the window can come that early.
        if (_prompts) {
            auto prompts = _prompts->onResumed();
            vel::async::detach(std::move(prompts), QStringLiteral("Resume prompts"));
        }
    });
    // The holders end with the root view; the screens stop reaching them first.
    _root.addDisposeStep(QStringLiteral("RootShell"), [this] {
        // MyApp's destructor runs the dispose steps before QWidget's destructor deletes the
        // children, this shell among them, so the members used here still exist. Setting _closed
        // also stops a keyring retry in progress from opening a page on a view that is going away.
        _closed = true;
        if (_prompts) _prompts->dispose();
        if (vel::AppScope::current() == &_scope) vel::AppScope::setCurrent(nullptr);
    });
    // The change-signal listener ends with the window.
    _root.addDisposeStep(QStringLiteral("DesktopSyncSignalService"), [] {
        if (vel::DesktopSyncSignalService *l = vel::desktopSyncSignals()) l->stop();
    });
}

RootShell::~RootShell() {
    // The body runs before the members are destroyed, so the scope is withdrawn while its pointers
    // are still good. The comparison leaves a scope alone that another shell has published since,
    // and makes this a no-op after the dispose step or close().
    if (vel::AppScope::current() == &_scope) vel::AppScope::setCurrent(nullptr);
}

// Finds the shell by the object name set in the constructor, so the two strings must stay equal.
// Null when the view has no shell.
RootShell *RootShell::of(MyApp &root) { return root.findChild<RootShell *>(QStringLiteral("RootShell")); }

void RootShell::start() {
    vel::UserStorage *user = lookup<vel::UserStorage>();
    vel::SecretStore *secrets = lookup<vel::SecretStore>();
    // The keyring page needs more than a failed entry: the store must be locked and a login must
    // still be stored, which shows that somebody was signed in. With no stored login, a locked
    // keyring leads to the normal first page.
    const bool signedIn = user && vel::AuthDataSnapshot::fromStorage(*user).canEnterApp();
    // A locked keyring hides the sign-in, it does not end it: the account stays, the user is
    // told, and the keyring is asked again until it answers.
    if (!signedIn && _scope.auth && secrets && secrets->isLocked() && user &&
        vel::AuthDataSnapshot::present(user->readUserLogin())) {
        vel::logger().warning(QStringLiteral("The keyring holding the sign-in is locked; waiting for it to unlock"));
        showKeyringLocked();
        return;
    }
    openFirstPage();
}

void RootShell::showKeyringLocked() {
    vel::kit::Navigator *nav = vel::kit::Navigator::rootOf(_root.content());
    QPointer<RootShell> self(this);
    nav->push(new vel::kit::PageRoute(QStringLiteral("keyringLocked"),
                                      [self](QWidget *parent) -> QWidget * {
                                          return new vel::KeyringLockedScreen(
                                                  [self] {
                                                      if (self) self->retryKeyring();
                                                  },
                                                  parent);
                                      },
                                      {}));
    _keyringRetry = new QTimer(this);
    _keyringRetry->setInterval(kKeyringRetryMs);
    // The timer passes false, so its attempts do not raise an unlock prompt. It repeats until a
    // retry succeeds and deletes it.
    connect(_keyringRetry, &QTimer::timeout, this, [this] { retryKeyring(false); });
    _keyringRetry->start();
}

void RootShell::retryKeyring(bool mayPrompt) {
    vel::SecretStore *secrets = lookup<vel::SecretStore>();
    // One attempt at a time: a press of the button while a timer attempt is waiting is dropped,
    // and so is a timer tick during an attempt begun by the button.
    if (_keyringRetrying || !secrets || _closed) return;
    _keyringRetrying = true;
    QPointer<RootShell> self(this);
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the lambda object, which is gone once
    // this function returns with the attempt still suspended.
    auto attempt = [](QPointer<RootShell> self, vel::SecretStore *secrets, bool mayPrompt) -> QCoro::Task<> {
        // A dismissed unlock prompt is not put up again every few seconds: the watch loads only
        // once the keyring reads without one.
        if (!mayPrompt) {
            auto asking = secrets->readableWithoutPrompt();
            const bool readable = co_await std::move(asking);
            // The shell may have been deleted during the wait, so self is tested after each one
            // before a member is touched.
            if (!self) co_return;
            if (!readable) {
                self->_keyringRetrying = false;
                co_return;
            }
        }
        const QStringList keys = vel::UserStorageKeys::protectedKeys();
        auto load = secrets->load(keys);
        co_await std::move(load);
        if (!self) co_return;
        self->_keyringRetrying = false;
        // Still locked after loading, for example because the prompt was dismissed: the page and
        // the timer stay, and the next tick tries again.
        if (secrets->isLocked() || self->_closed) co_return;
        vel::logger().info(QStringLiteral("The keyring is unlocked; the sign-in is read again"));
        if (self->_keyringRetry) self->_keyringRetry->deleteLater();
        self->_keyringRetry = nullptr;
        vel::kit::Navigator *nav = vel::kit::Navigator::rootOf(self->_root.content());
        // The old routes are noted first, then the new page is pushed, and only then are the old
        // ones removed. The navigator is thus never empty, and the keyring page stays up until its
        // successor is there. Taking the list after the push would remove the new page too.
        const std::vector<vel::kit::Route *> old = nav->history();
        self->openFirstPage();
        for (vel::kit::Route *r : old) nav->removeRoute(r);
    };
    auto job = attempt(self, secrets, mayPrompt);
    vel::async::detach(std::move(job), QStringLiteral("Keyring retry"));
}

void RootShell::openFirstPage() {
    vel::kit::Navigator *nav = vel::kit::Navigator::rootOf(_root.content());
    vel::UserStorage *user = lookup<vel::UserStorage>();
    _entered = user && vel::AuthDataSnapshot::fromStorage(*user).canEnterApp();
    // _entered records whether the stored sign-in allows entry. The home also needs the auth bloc,
    // so a valid sign-in without one still ends at the onboarding page.
    if (!_entered || !_scope.auth) {
        nav->push(vel::makeStartRoute(vel::routes::onboarding));
        // The prompts run from the start page too: the update check after the first frame, and
        // the phone prompt once the user has signed in and the first sync has finished.
        startPrompts();
        return;
    }
    nav->push(vel::makeStartRoute(vel::routes::home, false));
    startPrompts();
    vel::ReturnWelcomeStorage *storage = lookup<vel::ReturnWelcomeStorage>();
    if (!storage) return;
    // startPrompts() only queues the prompts for a later turn of the event loop. Marking the
    // welcome as pending in this same turn therefore reaches them before they run; after a wait it
    // could come too late.
    _prompts->setWelcomePending();
    // While the decision is pending a plain box hides the home.
    showWelcome(false);
    auto *cover = new WelcomeCover(&_root);
    new FillParent(cover);
    cover->show();
    cover->raise();
    // The cover was raised above all its siblings, so the overlay is lifted again to keep menus,
    // snack bars and dialogs on top of it.
    _root.overlay()->raise();
    _cover = cover;
    QPointer<RootShell> self(this);
    auto decide = [](QPointer<RootShell> self, vel::UserStorage *user,
                     vel::ReturnWelcomeStorage *storage) -> QCoro::Task<> {
        // Stays false when the check throws, so a failure takes the cover away and shows the home
        // instead of leaving the window blank.
        bool show = false;
        try {
            // A launch through a link goes where the link points: no welcome, but the launch counts.
            const bool linkPending = hasPendingLaunchLink();
            auto ask = shouldShowReturnWelcome(*user, *storage, QDateTime::currentDateTimeUtc());
            show = co_await std::move(ask);
            show = show && !linkPending;
        } catch (const std::exception &e) {
            vel::logger().error(QStringLiteral("Return welcome: launch check failed"), QString::fromUtf8(e.what()));
        }
        if (!self) co_return;
        self->showWelcome(show);
        // Told for both answers, as the pending mark set earlier has to be resolved even when no
        // welcome is shown.
        if (self->_prompts) self->_prompts->welcomeDecided(show);
    };
    auto job = decide(self, user, storage);
    vel::async::detach(std::move(job), QStringLiteral("Return welcome"));
}

void RootShell::showWelcome(bool show) {
    // _cover is whichever widget hides the home at the moment, the plain box or the welcome
    // screen. Clearing it first means that at most one of them is tracked.
    if (_cover) {
        _cover->hide();
        _cover->deleteLater();
    }
    _cover = nullptr;
    if (!show) return;
    QPointer<RootShell> self(this);
    auto *welcome = new vel::ReturnWelcomeScreen(
            [self] {
                // The first dismissal clears _cover, so a second press before the screen is really
                // deleted does nothing and the prompts hear of the closing once.
                if (!self || !self->_cover) return;
                // Deleted later because this callback is called by the welcome screen itself,
                // whose code is still running.
                self->_cover->deleteLater();
                self->_cover = nullptr;
                vel::logger().info(QStringLiteral("Return welcome: dismissed"));
                if (self->_prompts) self->_prompts->welcomeClosed();
                for (auto *home : self->_root.findChildren<vel::HomeRootScreen *>()) home->showAddTaskAdviceIfNeeded();
            },
            &_root);
    new FillParent(welcome);
    welcome->show();
    welcome->raise();
    _root.overlay()->raise();
    // Moves the keyboard focus to the welcome, so keys do not go on to the home hidden beneath it.
    welcome->setFocus();
    _cover = welcome;
}

void RootShell::startPrompts() {
    _remoteConfig = std::make_unique<RemoteConfigService>(QCoreApplication::applicationVersion());
    vel::UserStorage *user = lookup<vel::UserStorage>();
    // With no user storage or prompt storage the service is not made, and the hooks below carry a
    // null phone pointer.
    if (auto *store = lookup<vel::ProfilePhonePromptStorage>(); user && store)
        _phonePrompt = std::make_unique<vel::ProfilePhonePromptService>(*user, *store);
    StartupPrompts::Hooks h;
    // The update hook keeps this plain pointer, so _remoteConfig must live as long as the prompts
    // can call it.
    RemoteConfigService *remote = _remoteConfig.get();
    h.checkForUpdate = [remote](bool force) { return remote->checkForUpdate(force); };
    // The hooks carry the content widget as a QPointer and can be called long after this function
    // has returned; the dialogs test it before they open.
    QPointer<QWidget> context(_root.content());
    h.showUpdateDialog = [context](const vel::AppUpdateCheckResult &r, std::function<void()> later,
                                   std::function<void()> update) {
        return updateDialog(context, r, std::move(later), std::move(update));
    };
    h.showPhonePrompt = [context] { return phonePrompt(context); };
    vel::EmployeesService *employees = lookup<vel::EmployeesService>();
    vel::SyncService *sync = lookup<vel::SyncService>();
    h.addPhone = [context, employees, user, sync] { return addPhoneNumber(context, employees, user, sync); };
    h.phone = _phonePrompt.get();
    h.prefs = lookup<vel::PreferencesStore>();
    _prompts = new StartupPrompts(std::move(h), this);
    _prompts->listenToPromptTriggers(_scope.sync);
    // After the first frame.
    QPointer<StartupPrompts> prompts(_prompts);
    // A delay of 0 runs the lambda when control is back in the event loop. With _prompts as the
    // context object, the call is dropped if the prompts are deleted first.
    QTimer::singleShot(0, _prompts, [prompts] {
        if (!prompts) return;
        auto run = prompts->runStartupPrompts();
        vel::async::detach(std::move(run), QStringLiteral("Start-up prompts"));
    });
}

QCoro::Task<> RootShell::close() {
    if (_closed) co_return;
    // Set before the wait, so a second close() during it returns at once. Prompts and scope are
    // let go before the bloc closes, so no prompt or screen reaches for it through them while it
    // is closing.
    _closed = true;
    if (_prompts) _prompts->dispose();
    if (vel::AppScope::current() == &_scope) vel::AppScope::setCurrent(nullptr);
    if (_authBloc) {
        auto c = _authBloc->close();
        co_await std::move(c);
    }
}

void wireRootShell(MyApp &root) {
    // Not deleted here: the constructor makes the shell a child of root, which deletes it. start()
    // is separate because it needs the finished scope.
    auto *shell = new RootShell(root);
    shell->start();
}

} // namespace app
