// From the start page to the home shell, as a user goes through it: real pages and fields, the
// real authentication holder, the real account API against the loopback sync server, a real
// database file and real preferences.

#include "app/di/user_info_readers.h"
#include "app/root/my_app.h"
#include "app/shell/root_shell.h"
#include "core/config/app_config.h"
#include "core/http_client/connectivity_service.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/internet_checker.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/auth_service/auth_service_impl.h"
#include "data/services/demo_data_service/demo_data_service_impl.h"
#include "data/services/feedback_service/feedback_service_impl.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "core/helpers/user_info.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage_impl.h"
#include "data/storages/return_welcome_storage/return_welcome_storage_impl.h"
#include "data/storages/user_storage/user_storage_impl.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "platform/preferences/json_preferences_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "screens/auth/auth_screens.h"
#include "screens/auth/start_screens.h"
#include "core/async/async.h"
#include "screens/home/account_actions.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/start_routes.h"
#include "screens/settings/settings_page.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_connectivity_source.h"
#include "support/fake_sync_server.h"
#include "support/fake_sync_service.h"
#include "support/gate.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <coroutine>
#include <gtest/gtest.h>
#include "support/db_settle.h"

using namespace vel;
using namespace vel::test;

namespace {

const QString kLogin = QStringLiteral("owner@example.com");
const QString kPassword = QStringLiteral("secret-pass");

// Everything the start path needs, real where it can be: the screens are shown in a window laid
// out like the root view.
class StartStory : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config;
        config.syncUrl = server.syncUrl();
        config.syncHost = QStringLiteral("127.0.0.1");
        config.webApiOrigin = server.origin();
        AppConfig::setCurrent(config);
        setCurrentLanguage(QStringLiteral("en")); // as the program does before its first page
        db.setLegacyDatabasesFolder(env.path(QStringLiteral("legacy")));
        vel::test::waitFor(db.initDatabase(env.path(QStringLiteral("db"))));
        prefs = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
        user = std::make_shared<UserStorageImpl>(prefs, std::make_shared<MemorySecretStore>());
        settings = std::make_unique<SettingsServiceImpl>(prefs);
        feedback = std::make_unique<FeedbackServiceImpl>(prefs);
        AuthServiceImpl::Dependencies a;
        a.userStorage = user.get();
        a.yandexSignIn = yandexSignIn;
        auth = std::make_unique<AuthServiceImpl>(std::move(a));
        connectivity = std::make_unique<ConnectivityService>(network);
        AuthBloc::Dependencies d;
        d.authService = auth.get();
        d.userStorage = user.get();
        d.database = &db;
        d.settings = settings.get();
        d.connectivity = connectivity.get();
        d.syncService = &sync;
        d.demoData = &demo;
        d.preferences = prefs.get();
        d.languageName = [] { return QStringLiteral("en"); };
        d.pushTokens = &pushTokens;
        bloc = std::make_unique<AuthBloc>(std::move(d));
        scope.auth = bloc.get();
        scope.navigation = &navigation;
        scope.notifications = &notifications;
        scope.deepLinks = &links;
        scope.sync = &sync;
        scope.feedback = feedback.get();
        scope.settings = settings.get();
        scope.connectivity = connectivity.get();
        AppScope::setCurrent(&scope);
    }
    void TearDown() override {
        window.reset();
        kit::OverlaySnackbarManager::removeAll();
        AppScope::setCurrent(nullptr);
        if (bloc) vel::test::closeAndIdle(*bloc);
        pump(10);
    }

    void openAt(const QString &route, const QVariant &args = {}) {
        window = std::make_unique<KitWindow>();
        replaceWholeStack(window->navigator, makeStartRoute(route, args));
        pump(10);
    }
    template <class Page>
    Page *page() const {
        kit::Route *top = window->navigator->top();
        return top ? qobject_cast<Page *>(top->widget()) : nullptr;
    }
    template <class Page>
    Page *waitForPage(int ms = 20000) {
        EXPECT_TRUE(waitUntil([&] { return page<Page>() != nullptr; }, ms)) << Page::staticMetaObject.className();
        return page<Page>();
    }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        pump(5);
    }
    void type(QLineEdit *edit, const QString &text) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
        pump(5);
    }
    bool shows(const QString &text) const {
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible() && l->text().contains(text)) return true;
        return false;
    }
    // Enters the address on the e-mail page and waits for the page that follows.
    void enterEmail(const QString &email) {
        openAt(routes::onboarding);
        click(page<OnboardingScreen>()->emailButton());
        AuthScreen *screen = waitForPage<AuthScreen>();
        ASSERT_NE(screen, nullptr);
        type(screen->field()->edit(), email);
        click(screen->continueButton());
    }

    TempEnv env;
    FakeSyncServer server;
    SqfliteService db;
    std::shared_ptr<JsonPreferencesStore> prefs;
    std::shared_ptr<UserStorageImpl> user;
    std::unique_ptr<SettingsServiceImpl> settings;
    std::unique_ptr<FeedbackServiceImpl> feedback;
    std::unique_ptr<AuthServiceImpl> auth;
    std::shared_ptr<FakeConnectivitySource> network = std::make_shared<FakeConnectivitySource>();
    std::unique_ptr<ConnectivityService> connectivity;
    FakeSyncService sync;
    // The real demo data, with the pictures the program carries.
    DemoDataServiceImpl demo{db};
    NavigationBloc navigation;
    NotificationBloc notifications;
    DeepLinkBloc links{nullptr, nullptr, nullptr};
    // Records whether a sign-out removed the device's push token (it does only when online).
    class RecordingPushTokens final : public PushTokens {
    public:
        int removed = 0;
        QCoro::Task<std::optional<QString>> platformToken() override { co_return QStringLiteral("device-token"); }
        QCoro::Task<> registerPlatformToken(QString, QString, QString, QString) override { co_return; }
        QCoro::Task<> removingPlatformToken(QString) override {
            ++removed;
            co_return;
        }
    } pushTokens;
    std::unique_ptr<AuthBloc> bloc;
    AppScope scope;
    std::unique_ptr<KitWindow> window;
    // The platform's Yandex sign-in component; none unless a test gives one before SetUp.
    AuthServiceImpl::YandexSignIn yandexSignIn;
};

TEST_F(StartStory, ANewUserSignsUpSeesTheFirstDownloadAndLandsInTheHomeShell) {
    // Given nobody is signed in and the address has no account,
    // when I continue with e-mail, type my address (in capitals, with a space) and go on,
    enterEmail(QStringLiteral("New.User @Example.com"));
    SignUpScreen *signUp = waitForPage<SignUpScreen>();
    ASSERT_NE(signUp, nullptr);
    EXPECT_TRUE(page<SignUpScreen>()->findChild<QLineEdit *>()->text() == QStringLiteral("new.user@example.com"));
    // and fill in my name and a password and create the account,
    type(signUp->name()->edit(), QStringLiteral("Nina"));
    type(signUp->password()->edit(), QStringLiteral("long password"));
    EXPECT_EQ(signUp->password()->text(), QStringLiteral("longpassword")) << "spaces cannot be typed";
    click(signUp->createButton());
    // then I land in the home shell at once while my first download runs, with its progress shown,
    HomeRootScreen *home = waitForPage<HomeRootScreen>();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->firstDownloadShown());
    EXPECT_EQ(window->navigator->routeNames(), (QStringList{routes::home})) << "the sign-in pages are gone";
    // and the progress goes away when the download ends.
    EXPECT_TRUE(waitUntil([&] { return !home->firstDownloadBanner()->isVisible(); }, 30000));
    EXPECT_EQ(user->readUserLogin(), QStringLiteral("new.user@example.com"));
    EXPECT_TRUE(server.password("new.user@example.com"));
    EXPECT_TRUE(feedback->isEligibleNewUser());
    EXPECT_EQ(std::get<qint64>(settings->getParameter(SettingsArgument::navShowOverdue)), 0);
    EXPECT_EQ(home->currentTab(), HomeRootScreen::today);
    // The demo data was made, its board covers read from the pictures the program carries.
    EXPECT_GT(db.database().scalar(QStringLiteral("SELECT COUNT(*) FROM Card_files")).intOr(), 0);
}

// The server refuses the new account ("user exists", whose answer carries "login": null): the
// sign-up page says so with the server's text and code, and stays for another try.
TEST_F(StartStory, ASignUpTheServerRefusesSaysSoOnTheSignUpPage) {
    server.addAccount("taken@example.com", "another-password", "Taken");
    server.answerNext("checkLogin", FakeSyncServer::Json{{"error_code", 0}, {"error_string", ""}, {"result", "no"}});
    enterEmail(QStringLiteral("taken@example.com"));
    SignUpScreen *signUp = waitForPage<SignUpScreen>();
    ASSERT_NE(signUp, nullptr);
    type(signUp->name()->edit(), QStringLiteral("Nina"));
    type(signUp->password()->edit(), QStringLiteral("longpassword"));
    click(signUp->createButton());
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("The account could not be created")); }, 20000));
    EXPECT_TRUE(shows(QStringLiteral("user exists (5)")));
    EXPECT_EQ(page<SignUpScreen>(), signUp);
    EXPECT_FALSE(user->readUserLogin());
}

// The e-mail page keeps what it may: lower case and [0-9@a-z._-] only, at most 50 characters,
// a 51st refused where it is typed (the address's tail is not cut instead); its messages go with
// the next keystroke; an address the stricter pattern refuses opens no sign-up page.
TEST_F(StartStory, TheEmailPageFiltersChecksAndHoldsTheAddressBeforeItAsks) {
    openAt(routes::email);
    AuthScreen *screen = page<AuthScreen>();
    ASSERT_NE(screen, nullptr);
    QLineEdit *edit = screen->field()->edit();
    type(edit, QStringLiteral("Ann Smith+X@Example.COM"));
    EXPECT_EQ(edit->text(), QStringLiteral("annsmithx@example.com"));

    const QString full = QString(38, QLatin1Char('a')) + QStringLiteral("@example.com");
    ASSERT_EQ(full.size(), 50);
    edit->clear();
    type(edit, full + QStringLiteral("z"));
    EXPECT_EQ(edit->text(), full);
    edit->setCursorPosition(5);
    QTest::keyClicks(edit, QStringLiteral("q"));
    pump(5);
    EXPECT_EQ(edit->text(), full) << "a character typed inside a full address is refused";
    EXPECT_EQ(edit->cursorPosition(), 5) << "and the cursor stays where it was";
    edit->setText(QStringLiteral("ab@mail.com"));
    edit->setCursorPosition(2);
    QTest::keyClicks(edit, QStringLiteral(" c"));
    pump(5);
    EXPECT_EQ(edit->text(), QStringLiteral("abc@mail.com"));
    EXPECT_EQ(edit->cursorPosition(), 3) << "a dropped blank does not move the cursor past the next character";

    struct Case {
        QString typed, message;
    };
    for (const Case &c : {Case{QString(), QStringLiteral("Please enter a valid email")},
                          Case{QStringLiteral("ab"), QStringLiteral("Please enter a valid email")},
                          Case{QStringLiteral("abc"), QStringLiteral("Please check your email address")}}) {
        edit->clear();
        if (!c.typed.isEmpty()) type(edit, c.typed);
        click(screen->continueButton());
        EXPECT_EQ(screen->field()->error(), std::optional<QString>(c.message)) << c.typed.toStdString();
        type(edit, QStringLiteral("x"));
        EXPECT_FALSE(screen->field()->hasError()) << "a keystroke removes the message";
    }
    EXPECT_EQ(server.requestCountFor("checkLogin"), 0u) << "nothing was asked of the server";

    // Two dots in a row pass the field's check, the server knows no such account, and the
    // stricter pattern keeps the sign-up page closed.
    edit->clear();
    type(edit, QStringLiteral("new@mail..example.com"));
    click(screen->continueButton());
    ASSERT_TRUE(waitUntil([&] { return screen->field()->hasError(); }, 20000));
    EXPECT_EQ(screen->field()->error(), std::optional<QString>(QStringLiteral("Please check your email address")));
    EXPECT_EQ(page<AuthScreen>(), screen);
}

// Where the platform has a Yandex sign-in component its tile is offered; a failed Yandex
// sign-in is told by the "Yandex" snack bar with the holder's message, and any other failure
// shows nothing on the start page.
class YandexStartStory : public StartStory {
protected:
    void SetUp() override {
        yandexSignIn = [this]() -> QCoro::Task<std::optional<QVariantMap>> {
            ++yandexCalls;
            if (!yandexAnswer) throw std::runtime_error("the component went away");
            co_return yandexAnswer;
        };
        StartStory::SetUp();
    }
    std::optional<QVariantMap> yandexAnswer;
    int yandexCalls = 0;
};

TEST_F(YandexStartStory, AFailedYandexSignInIsToldByTheYandexSnackBarOnly) {
    struct Case {
        std::optional<QVariantMap> answer;
        QString subtitle; // empty: no snack bar
    };
    const QVariantMap invalidState{
            {QStringLiteral("error"), QStringLiteral("com.yandex.YandexLoginSDK.Error error 15")}};
    for (const Case &c : {Case{invalidState, QStringLiteral("Please try again")},
                          Case{QVariantMap{}, QStringLiteral("Unknown error")}, Case{std::nullopt, QString()}}) {
        kit::OverlaySnackbarManager::removeAll();
        yandexAnswer = c.answer;
        openAt(routes::onboarding);
        auto *tile = window->findChild<QAbstractButton *>(QStringLiteral("OnboardingYandex"));
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(tile->isVisible());
        const int calls = yandexCalls;
        click(tile);
        ASSERT_TRUE(waitUntil([&] { return yandexCalls > calls; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<ErrorAuthState>(bloc->state()); }, 10000));
        pump(10);
        QStringList shown;
        for (auto *s : window->findChildren<kit::CustomOverlaySnackbar *>())
            if (s->isVisible()) shown << s->config().title + QStringLiteral(": ") + s->config().subtitle;
        EXPECT_EQ(shown, c.subtitle.isEmpty() ? QStringList{} : QStringList{QStringLiteral("Yandex: ") + c.subtitle})
                << c.subtitle.toStdString();
        EXPECT_NE(page<OnboardingScreen>(), nullptr) << "the user stays on the start page";
    }
}

TEST_F(StartStory, AnExistingAccountWaitsOnTheConfiguringPageThenOpensTheHome) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    enterEmail(kLogin);
    SignInScreen *signIn = waitForPage<SignInScreen>();
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(signIn->signInButton()->isEnabled()) << "no password yet";
    QStringList seen;
    QObject::connect(window->navigator, &kit::Navigator::changed, window.get(), [&] {
        if (kit::Route *top = window->navigator->top()) seen << top->name();
    });
    type(signIn->password()->edit(), kPassword);
    click(signIn->signInButton());
    HomeRootScreen *home = waitForPage<HomeRootScreen>(30000);
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(seen.contains(routes::configureDb)) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(window->navigator->routeNames(), (QStringList{routes::home}));
    EXPECT_FALSE(feedback->isEligibleNewUser());
    ASSERT_FALSE(sync.requests.empty());
    EXPECT_TRUE(sync.requests.back().isFullSync) << "the home begins with a full sync after the first download";
}

TEST_F(StartStory, ASignInAnsweredByARedirectDoesNotBlameThePassword) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    FakeReply redirect = FakeReply::json("{}", 302);
    redirect.headers["Location"] = "https://elsewhere.example.com/ver2/api.ashx?action=VerifyUser";
    server.http().enqueue("VerifyUser", redirect);
    enterEmail(kLogin);
    SignInScreen *signIn = waitForPage<SignInScreen>();
    ASSERT_NE(signIn, nullptr);
    type(signIn->password()->edit(), kPassword);
    click(signIn->signInButton());
    ASSERT_TRUE(waitUntil([&] { return signIn->password()->hasError(); }, 20000));
    EXPECT_EQ(*signIn->password()->error(), QStringLiteral("Unknown error, please try again later"));
    EXPECT_FALSE(user->readUserLogin());
}

// A failed e-mail check is told under the field, whatever failed: an answer that is no answer
// (a redirect, never followed) as the unknown error, a server's refusal in its own words.
TEST_F(StartStory, AFailedEmailCheckIsToldUnderTheField) {
    FakeReply redirect = FakeReply::json("{}", 307);
    redirect.headers["Location"] = "https://elsewhere.example.com/ver2/api.ashx?action=checkLogin";
    const struct {
        const char *what;
        FakeReply reply;
        QString shown;
    } cases[] = {
            {"a redirect", redirect, QStringLiteral("Unknown error, please try again later")},
            {"a refusal", FakeReply::json(R"({"error_code":7,"error_string":"The service is closed tonight"})"),
             QStringLiteral("The service is closed tonight")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.http().enqueue("checkLogin", c.reply);
        enterEmail(kLogin);
        AuthScreen *screen = page<AuthScreen>();
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->field()->hasError(); }, 20000));
        EXPECT_EQ(*screen->field()->error(), c.shown);
        EXPECT_EQ(page<SignInScreen>(), nullptr) << "nothing opens";
        EXPECT_FALSE(user->readUserLogin());
        // An edit takes the message away.
        type(screen->field()->edit(), QStringLiteral("x"));
        EXPECT_FALSE(screen->field()->hasError());
    }
}

TEST_F(StartStory, AWrongPasswordShowsTheWrongPasswordMessage) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    enterEmail(kLogin);
    SignInScreen *signIn = waitForPage<SignInScreen>();
    ASSERT_NE(signIn, nullptr);
    type(signIn->password()->edit(), QStringLiteral("not-my-password"));
    click(signIn->signInButton());
    ASSERT_TRUE(waitUntil([&] { return signIn->password()->hasError(); }, 20000));
    EXPECT_EQ(*signIn->password()->error(), QStringLiteral("Incorrect password. Please try again."));
    EXPECT_TRUE(signIn->password()->messageLabel()->isVisible());
    EXPECT_FALSE(user->readUserLogin()) << "nothing of a failed sign-in is kept";
    // Typing keeps the message; a tap on the field removes it.
    type(signIn->password()->edit(), QStringLiteral("x"));
    EXPECT_TRUE(signIn->password()->hasError());
    click(signIn->password()->edit());
    EXPECT_FALSE(signIn->password()->hasError());
}

TEST_F(StartStory, ASignInThatTheServerDoesNotAnswerIsCancelledFromItsProgressCover) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    enterEmail(kLogin);
    SignInScreen *signIn = waitForPage<SignInScreen>();
    ASSERT_NE(signIn, nullptr);
    // Given the server holds my sign-in without answering,
    FakeReply silent = FakeReply::json("{}");
    silent.delayMs = 5000;
    server.http().enqueue("VerifyUser", silent);
    type(signIn->password()->edit(), kPassword);
    click(signIn->signInButton());
    ASSERT_TRUE(waitUntil([&] { return signIn->busy(); }, 5000));
    // when I press "Cancel" on the progress cover (a click where it shows, found as the window finds it),
    auto *cancel = signIn->findChild<QPushButton *>(QStringLiteral("AuthProgressCancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisible());
    const QPoint at = cancel->mapTo(cancel->window(), cancel->rect().center());
    EXPECT_EQ(cancel->window()->childAt(at), cancel);
    QTest::mouseClick(cancel->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    // then the page is mine again at once, and nothing of the attempt is kept.
    ASSERT_TRUE(waitUntil([&] { return !signIn->busy(); }, 2000));
    EXPECT_TRUE(std::holds_alternative<InitialAuthState>(bloc->state()));
    EXPECT_FALSE(user->readUserLogin());
}

TEST_F(StartStory, WithoutAConnectionTheNoConnectionDialogShows) {
    network->setKinds({ConnectionKind::None});
    enterEmail(kLogin);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("No internet connection")); }, 10000));
    EXPECT_FALSE(window->navigator->routeNames().contains(routes::signIn));
    // Closing the dialog shows the address page again: nothing opened, the address can be sent again.
    window->navigator->pop();
    pump(5);
    EXPECT_NE(page<AuthScreen>(), nullptr) << window->navigator->routeNames().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(server.requestsFor("checkLogin").empty());
}

TEST_F(StartStory, SigningOutWithUnsentChangesWarnsFirst) {
    // Given I am signed in and one of my tasks has not reached the server yet,
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    bloc->add(VerifyUserEvent{kLogin, kPassword, false});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 20000));
    db.database().exec(QStringLiteral("INSERT INTO Tasks (uid, usn, needSendObject) VALUES ('T1', 0, 1)"));
    openAt(routes::home, false);
    HomeRootScreen *home = page<HomeRootScreen>();
    ASSERT_NE(home, nullptr);
    // when I choose "Log out" in the profile menu,
    click(home->sidebar()->profileButton());
    click(home->sidebar()->profileButton()->menu()->findChild<QWidget *>(QStringLiteral("ProfileMenu_logout")));
    // then I am warned that the change would be lost, and nothing has ended yet;
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("have not been synchronized yet")); }, 10000));
    EXPECT_TRUE(shows(QStringLiteral("There are unsaved changes")));
    EXPECT_EQ(user->readUserLogin(), kLogin);
    // when I confirm, I am back on the start page.
    QWidget *confirm = window->findChild<QWidget *>(QStringLiteral("DeleteDialogRight"));
    click(confirm);
    ASSERT_NE(waitForPage<OnboardingScreen>(), nullptr);
    EXPECT_FALSE(user->readUserLogin());
}

TEST_F(StartStory, SigningOutWithEverythingSentAsksPlainly) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    bloc->add(VerifyUserEvent{kLogin, kPassword, false});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 20000));
    openAt(routes::home, false);
    HomeRootScreen *home = page<HomeRootScreen>();
    home->onProfileAction(shell::DesktopProfileAction::logout);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Are you sure you want to log out?")); }, 10000));
    EXPECT_FALSE(shows(QStringLiteral("have not been synchronized")));
}

// Confirmed, the log-out shows its spinner, checks the connection and signs out: offline without
// removing the push token, online with it; the spinner closes and the sign-out is sent even when
// the button that asked has gone meanwhile.
TEST_F(StartStory, AConfirmedLogOutEndsTheSessionOfflineOrOnlineEvenWhenItsButtonHasGone) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        network->setKinds({ConnectionKind::Wifi}); // signing in needs the network
        bloc->add(VerifyUserEvent{kLogin, kPassword, false});
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 20000));
        openAt(routes::home, false);
        network->setKinds(online ? QList<ConnectionKind>{ConnectionKind::Wifi}
                                 : QList<ConnectionKind>{ConnectionKind::None});
        const int removedBefore = pushTokens.removed;
        auto *button = new QPushButton(QStringLiteral("Log out"), window->page);
        button->show();
        async::detach(settings::showLogoutConfirmation(button, scope), QStringLiteral("Log out"));
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Are you sure you want to log out?")); }, 10000));
        click(window->findChild<QWidget *>(QStringLiteral("DeleteDialogRight")));
        ASSERT_TRUE(
                waitUntil([&] { return window->findChild<QWidget *>(QStringLiteral("LogoutProgress")) != nullptr; }));
        delete button;
        ASSERT_TRUE(waitUntil([&] { return !user->readUserLogin(); }, 20000));
        ASSERT_TRUE(
                waitUntil([&] { return window->findChild<QWidget *>(QStringLiteral("LogoutProgress")) == nullptr; }));
        EXPECT_EQ(pushTokens.removed - removedBefore, online ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return !std::holds_alternative<AuthInProgressState>(bloc->state()); }, 20000));
    }
}

TEST_F(StartStory, WhenTheServerRefusesTheDeletionTheProgressClosesAndTheFailureShows) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    bloc->add(VerifyUserEvent{kLogin, kPassword, false});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 20000));
    openAt(routes::home, false);
    server.fail("/velora/api/deleteaccount.ashx", FakeSyncServer::Fault::Status500, 1);
    // The deletion asked for over the settings tab's overview (built in its turn).
    QWidget *overview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (overview = window->findChild<QWidget *>(QStringLiteral("SettingsPage"))); }));
    async::detach(confirmAccountDeletion(overview, scope), QStringLiteral("Delete account"));
    // The red confirmation takes two presses: the first makes it the active "Delete".
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] { return (confirm = window->findChild<QAbstractButton *>(QStringLiteral("DeleteDialogRight"))); }));
    click(confirm);
    pump(10);
    EXPECT_TRUE(confirm->property("armed").toBool());
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("DeletionProgress")), nullptr) << "not yet confirmed";
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("could not be deleted")); }, 20000));
    pump(10);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("DeletionProgress")), nullptr) << "the progress closed";
    EXPECT_EQ(user->readUserLogin(), kLogin) << "the account stays signed in";
}

// The network is up but the server cannot be reached: the orange progress circle shows while the
// server is probed, then the no-connection dialog; the deletion is never sent and nothing else
// (no failure dialog, no error snack bar) shows.
TEST_F(StartStory, DeletingTheAccountWhileTheServerCannotBeReachedShowsTheNoConnectionDialog) {
    server.addAccount(kLogin.toStdString(), kPassword.toStdString(), "Owner");
    network->setKinds({ConnectionKind::Wifi});
    bloc->add(VerifyUserEvent{kLogin, kPassword, false});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(bloc->state()); }, 20000));
    openAt(routes::home, false);
    Gate probing;
    // The program's own probe, of a server address on this computer where nothing listens.
    scope.serverReachable = [probing]() -> QCoro::Task<bool> {
        Gate g = probing;
        co_await g;
        InternetChecker checker(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
        auto probe = checker.hasConnection(QStringLiteral("http://127.0.0.1:9"));
        co_return co_await std::move(probe);
    };
    server.clearRequests();
    QWidget *overview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (overview = window->findChild<QWidget *>(QStringLiteral("SettingsPage"))); }));
    async::detach(confirmAccountDeletion(overview, scope), QStringLiteral("Delete account"));
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] { return (confirm = window->findChild<QAbstractButton *>(QStringLiteral("DeleteDialogRight"))); }));
    click(confirm);
    pump(10);
    click(confirm);
    QWidget *progress = nullptr;
    ASSERT_TRUE(
            waitUntil([&] { return (progress = window->findChild<QWidget *>(QStringLiteral("DeletionProgress"))); }));
    auto *circle = progress->findChild<kit::ProgressCircle *>();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->color(), kit::role(AppColorRole::controlPrimaryOrange500));
    EXPECT_EQ(progress->findChild<kit::RotatingDotsLoader *>(), nullptr);
    probing.open();
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("No internet connection")); }, 20000));
    pump(10);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("DeletionProgress")), nullptr) << "the progress closed";
    EXPECT_FALSE(shows(QStringLiteral("could not be deleted")));
    EXPECT_FALSE(shows(QStringLiteral("Unknown error")));
    EXPECT_TRUE(server.requestsFor("/velora/api/deleteaccount.ashx").empty());
    EXPECT_EQ(user->readUserLogin(), kLogin) << "the account stays signed in";
}

// The returning user goes through the real root view with its services in the locator.
class ReturnStory : public StartStory {
protected:
    void SetUp() override {
        StartStory::SetUp();
        AppScope::setCurrent(nullptr);
        locator().resetForTests();
        locator().registerSingleton<UserStorage>(user);
        locator().registerSingleton<AuthService>(std::shared_ptr<AuthService>(auth.get(), [](AuthService *) {}));
        locator().registerSingleton<SyncService>(std::shared_ptr<SyncService>(&sync, [](SyncService *) {}));
        welcome = std::make_shared<ReturnWelcomeStorageImpl>(prefs);
        locator().registerSingleton<ReturnWelcomeStorage>(welcome);
        vel::test::waitFor(user->writeUserLogin(kLogin));
        vel::test::waitFor(user->writeUserPassword(kPassword));
        vel::test::waitFor(user->writeSessionId(QStringLiteral("session-1")));
    }
    void TearDown() override {
        root.reset();
        locator().resetForTests();
        StartStory::TearDown();
    }
    app::RootShell *launch() {
        root = std::make_unique<app::MyApp>();
        root->resize(1280, 720);
        root->show();
        auto *shell = new app::RootShell(*root);
        shell->start();
        pump(10);
        return shell;
    }
    std::shared_ptr<ReturnWelcomeStorageImpl> welcome;
    std::unique_ptr<app::MyApp> root;
};

TEST_F(ReturnStory, AUserBackAfterMoreThirtyDaysIsWelcomedBack) {
    // Given my last launch was 31 days ago,
    vel::test::waitFor(
            welcome->writeLastLaunch(QStringLiteral("login:") + kLogin, QDateTime::currentDateTimeUtc().addDays(-31)));
    // when I open the application, then the greeting covers the home shell,
    app::RootShell *shell = launch();
    EXPECT_TRUE(shell->entered());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReturnWelcomeScreen *>(shell->welcomeCover()) != nullptr; }));
    auto *greeting = qobject_cast<ReturnWelcomeScreen *>(shell->welcomeCover());
    EXPECT_TRUE(greeting->isVisible());
    auto *home = root->findChild<HomeRootScreen *>();
    ASSERT_NE(home, nullptr);
    // and "Continue" takes me to my tasks.
    QTest::mouseClick(greeting->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shell->welcomeCover() == nullptr; }));
    EXPECT_TRUE(home->isVisible());
    // The launch was recorded: the next start greets nobody.
    const auto last = welcome->readLastLaunch(QStringLiteral("login:") + kLogin);
    ASSERT_TRUE(last);
    EXPECT_LT(last->secsTo(QDateTime::currentDateTimeUtc()), 60);
}

// A keyring that can be locked: while locked it reads nothing and says so.
class LockableKeyring final : public SecretStore {
public:
    QMap<QString, QString> held; // what the keyring holds, locked or not
    bool locked = true;
    int loads = 0;
    QCoro::Task<> load(QStringList keys) override {
        ++loads;
        _isLocked = locked;
        if (!locked)
            for (const QString &k : keys)
                if (held.contains(k)) _read.insert(k, held.value(k));
        co_return;
    }
    std::optional<QString> read(const QString &key) const override {
        return _read.contains(key) ? std::optional(_read.value(key)) : std::nullopt;
    }
    QCoro::Task<bool> write(QString key, QString value) override {
        held.insert(key, value);
        _read.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override {
        held.remove(key);
        _read.remove(key);
        co_return true;
    }
    QString kind() const override { return QStringLiteral("keychain"); }
    bool isLocked() const override { return _isLocked; }
    int looks = 0; // asked whether it is locked, without a prompt
    QCoro::Task<bool> readableWithoutPrompt() override {
        ++looks;
        co_return !locked;
    }

private:
    QMap<QString, QString> _read;
    bool _isLocked = false;
};

TEST_F(ReturnStory, ALockedKeyringKeepsMeSignedInAndOpensMyTasksOnceItIsUnlocked) {
    // Given I am signed in and the keyring holding my sign-in is locked when the program starts,
    auto keyring = std::make_shared<LockableKeyring>();
    keyring->held = {{UserStorageKeys::userPassword, kPassword},
                     {UserStorageKeys::sessionId, QStringLiteral("session-1")}};
    vel::test::waitFor(keyring->load(UserStorageKeys::protectedKeys()));
    auto lockedUser = std::make_shared<UserStorageImpl>(prefs, keyring);
    locator().resetForTests();
    locator().registerSingleton<UserStorage>(lockedUser);
    locator().registerSingleton<SecretStore>(keyring);
    locator().registerSingleton<AuthService>(std::shared_ptr<AuthService>(auth.get(), [](AuthService *) {}));
    locator().registerSingleton<SyncService>(std::shared_ptr<SyncService>(&sync, [](SyncService *) {}));
    // when I open the program, then it says the keyring is locked instead of asking me to sign in
    app::RootShell *shell = launch();
    EXPECT_FALSE(shell->entered());
    ASSERT_TRUE(waitUntil([&] { return root->findChild<KeyringLockedScreen *>() != nullptr; }));
    EXPECT_EQ(root->findChild<OnboardingScreen *>(), nullptr);
    EXPECT_EQ(lockedUser->readUserLogin(), kLogin) << "the account is kept";
    // and watches the keyring by itself without reading it (which would put its unlock prompt
    // up again every few seconds);
    const int before = keyring->loads;
    const int looked = keyring->looks;
    ASSERT_TRUE(waitUntil([&] { return keyring->looks > looked; }, app::RootShell::kKeyringRetryMs + 3000));
    EXPECT_EQ(keyring->loads, before);
    EXPECT_NE(root->findChild<KeyringLockedScreen *>(), nullptr);
    // "Try again" reads it (its prompt comes up), and while it stays locked the page stays;
    QPointer<KeyringLockedScreen> locked = root->findChild<KeyringLockedScreen *>();
    QTest::mouseClick(locked->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return keyring->loads > before; }));
    vel::test::pump();
    EXPECT_FALSE(locked.isNull());
    EXPECT_FALSE(shell->entered());
    // when I unlock it, then my tasks open by themselves.
    keyring->locked = false;
    ASSERT_TRUE(waitUntil([&] { return root->findChild<HomeRootScreen *>() != nullptr; },
                          app::RootShell::kKeyringRetryMs + 3000));
    EXPECT_TRUE(shell->entered());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(locked.isNull()) << "the keyring page is gone";
    EXPECT_EQ(lockedUser->readSessionId(), QStringLiteral("session-1"));
}

// The first answer of a keyring, held back until the story gives it.
struct HeldKeyringAnswer {
    std::optional<KeychainProbe> probe;
    std::vector<std::coroutine_handle<>> waiters;
    void give(KeychainProbe p) {
        probe = p;
        for (auto h : std::exchange(waiters, {})) h.resume();
    }
};
struct HeldKeyringAwaiter {
    HeldKeyringAnswer *held;
    bool await_ready() const noexcept { return held->probe.has_value(); }
    void await_suspend(std::coroutine_handle<> h) const { held->waiters.push_back(h); }
    void await_resume() const noexcept {}
};
QCoro::Task<KeychainProbe> heldKeyringProbe(std::shared_ptr<HeldKeyringAnswer> held) {
    HeldKeyringAwaiter awaiter{held.get()};
    co_await awaiter;
    co_return *held->probe;
}

TEST_F(ReturnStory, AKeyringThatDoesNotAnswerAtStartStillOpensMyTasksOnceItAnswers) {
    // Given I am signed in, my sign-in is in the keyring, and the keyring takes the program's
    // call and does not answer,
    auto keyring = std::make_shared<MemorySecretStore>();
    vel::test::waitFor(keyring->write(UserStorageKeys::userPassword, kPassword));
    vel::test::waitFor(keyring->write(UserStorageKeys::sessionId, QStringLiteral("session-1")));
    auto held = std::make_shared<HeldKeyringAnswer>();
    SecretStoreOptions options;
    options.answerWithinMs = 100;
    options.giveUpAfterMs = 60000;
    options.filePath = env.path(QStringLiteral("private/secrets.json"));
    options.keychain.probe = [held](QString) { return heldKeyringProbe(held); };
    options.keychain.open = [keyring](QString service) -> std::shared_ptr<SecretStore> {
        if (service == KeychainSecretStore::sharedService()) return std::make_shared<MemorySecretStore>();
        return keyring;
    };
    // when I open the program, its start does not wait for the keyring
    auto secrets = vel::test::waitFor(
            openSecretStore(UserStorageKeys::protectedKeys(), env.path(QStringLiteral("data")), options));
    EXPECT_FALSE(held->probe);
    auto waitingUser = std::make_shared<UserStorageImpl>(prefs, secrets);
    locator().resetForTests();
    locator().registerSingleton<UserStorage>(waitingUser);
    locator().registerSingleton<SecretStore>(secrets);
    locator().registerSingleton<AuthService>(std::shared_ptr<AuthService>(auth.get(), [](AuthService *) {}));
    locator().registerSingleton<SyncService>(std::shared_ptr<SyncService>(&sync, [](SyncService *) {}));
    app::RootShell *shell = launch();
    // and the window shows the keyring page at once, not the sign-in;
    ASSERT_TRUE(waitUntil([&] { return root->findChild<KeyringLockedScreen *>() != nullptr; }));
    EXPECT_EQ(root->findChild<OnboardingScreen *>(), nullptr);
    EXPECT_FALSE(shell->entered());
    // when the keyring answers at last, then my tasks open with the sign-in it kept.
    held->give(KeychainProbe::available);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<HomeRootScreen *>() != nullptr; },
                          app::RootShell::kKeyringRetryMs + 5000));
    EXPECT_TRUE(shell->entered());
    EXPECT_EQ(waitingUser->readSessionId(), QStringLiteral("session-1"));
}

TEST_F(ReturnStory, ANewAccountWithoutPhoneIsAskedForItOnceItsFirstSyncHasFinished) {
    vel::test::waitFor(user->clear());
    locator().registerSingleton<ProfilePhonePromptStorage>(std::make_shared<ProfilePhonePromptStorageImpl>(prefs));
    app::installUserInfoReaders(user);
    // Given the program starts on the start page,
    app::RootShell *shell = launch();
    EXPECT_FALSE(shell->entered());
    // when I sign in to an account registered two days ago that has no phone number
    EmployeeResponse me;
    me.name = QStringLiteral("Owner");
    me.email = kLogin;
    vel::test::waitFor(user->writeUserData(me));
    vel::test::waitFor(user->writeSessionId(QStringLiteral("session-1")));
    vel::test::waitFor(user->writeOrganisation(
            OrganisationRecord{kLogin, QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate)}));
    vel::test::waitFor(user->writeUserLogin(kLogin));
    EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("ProfilePhonePromptDialog")), nullptr);
    // and the first sync finishes, then I am asked for my phone number.
    sync.publish(SyncFinishedEvent{});
    const bool asked =
            waitUntil([&] { return root->findChild<QWidget *>(QStringLiteral("ProfilePhonePromptDialog")); }, 10000);
    UserInfo::setReaders(nullptr, nullptr);
    EXPECT_TRUE(asked);
}

TEST_F(ReturnStory, ThirtyDaysExactlyIsNoLongPause) {
    vel::test::waitFor(welcome->writeLastLaunch(QStringLiteral("login:") + kLogin,
                                                QDateTime::currentDateTimeUtc().addDays(-30).addSecs(5)));
    app::RootShell *shell = launch();
    // The plain cover goes once the decision is made, and no greeting follows.
    ASSERT_TRUE(waitUntil([&] { return shell->welcomeCover() == nullptr; }));
    pump(10);
    EXPECT_EQ(shell->welcomeCover(), nullptr);
    EXPECT_NE(root->findChild<HomeRootScreen *>(), nullptr);
}

} // namespace
