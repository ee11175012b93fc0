// A user's story with the settings dialog against the loopback server: the dark theme and the
// Russian interface, new working hours and a reminder delay, a new password; the settings reach
// the server with the next sync and come back on a second device that signs in with the new
// password.

#include "data/sync/sync_service_fixture.h"
#include "data/sync/colleague_device.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/logger/logger.h"
#include "app/startup/app_bloc_observer.h"
#include "state/bloc_observer.h"
#include "core/theme/theme_manager.h"
#include "data/services/employees_service/employees_service_impl.h"
#include "core/http_client/connectivity_service.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/cubit/language/language_cubit.h"
#include "screens/home/app_scope.h"
#include "screens/settings/account_screen.h"
#include "screens/settings/account_sheets.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/general_settings_screen.h"
#include "screens/settings/settings_controls.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/retranslate.h"
#include "support/fake_connectivity_source.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include "support/db_settle.h"

namespace vel::test {
namespace settings_story_test {

// Every log line written while the story runs.
class StoryLog final : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard lock(_m);
        _lines << r.message + QLatin1Char(' ') + r.error;
    }
    QStringList lines() {
        std::lock_guard lock(_m);
        return _lines;
    }

private:
    std::mutex _m;
    QStringList _lines;
};

class SettingsStory : public SyncStoryTest {
protected:
    void SetUp() override {
        SyncStoryTest::SetUp();
        setCurrentLanguage(QStringLiteral("en"));
        identity.signIn(QString::fromStdString(kLogin), userUid, QStringLiteral("Owner"));
        identity.session = sessionId;
        identity.password = QString::fromStdString(kPassword);
        // The look is stored in the account's settings.
        auto store = std::make_shared<FunctionThemeSettingsStore>();
        SettingsService *s = settings.get();
        store->readThemeId = [s]() -> std::optional<int> {
            const SettingValue v = s->getParameter(SettingsArgument::themeMode);
            if (const auto *i = std::get_if<qint64>(&v)) return int(*i);
            return std::nullopt;
        };
        store->writeThemeId = [s](int id) -> QCoro::Task<void> {
            co_await s->updateParameter(SettingsArgument::themeMode, qint64(id));
        };
        ThemeManager::instance().setSettingsStore(store);
        LanguageCubit::Hooks hooks;
        hooks.reassemble = [](QString code) -> QCoro::Task<> {
            kit::switchInterfaceLanguage(code);
            co_return;
        };
        hooks.showPicker = [this]() -> QCoro::Task<> {
            auto show = settings::showLanguagePickerDialog(window->page, *language);
            co_await std::move(show);
        };
        language = std::make_unique<LanguageCubit>(*settings, &identity, hooks);
        auto user = std::shared_ptr<UserStorage>(&identity, [](UserStorage *) {});
        employees = std::make_unique<EmployeesServiceImpl>(
                std::make_shared<EmployeesHelper>(db, user, [] { return 1; }));
        AccountSettingsBloc::Dependencies d;
        d.employees = employees.get();
        d.sync = service.get();
        d.userService = users.get();
        d.userStorage = &identity;
        d.databasesFolder = env.path(QStringLiteral("files"));
        account = std::make_unique<AccountSettingsBloc>(std::move(d));
        connectivity = std::make_unique<ConnectivityService>(std::make_shared<FakeConnectivitySource>());
        AuthBloc::Dependencies ad;
        ad.authService = auth.get();
        ad.userStorage = &identity;
        ad.database = &db;
        ad.settings = settings.get();
        ad.connectivity = connectivity.get();
        ad.syncService = service.get();
        ad.preferences = prefs.get();
        ad.languageName = [] { return currentLanguage(); };
        authBloc = std::make_unique<AuthBloc>(std::move(ad));
        scope.auth = authBloc.get();
        scope.connectivity = connectivity.get();
        scope.settings = settings.get();
        scope.user = &identity;
        scope.sync = service.get();
        scope.language = language.get();
        env_.scope = &scope;
        env_.account = account.get();
        window = std::make_unique<KitWindow>(QSize(1280, 800));
    }
    void TearDown() override {
        window.reset();
        vel::test::closeAndIdle(*authBloc);
        vel::test::closeAndIdle(*account);
        account.reset();
        vel::test::closeAndIdle(*language);
        ThemeManager::instance().setSettingsStore(nullptr);
        setCurrentLanguage(QStringLiteral("en"));
        SyncStoryTest::TearDown();
    }
    template <class W = QAbstractButton>
    W *find(const QString &name) {
        W *w = nullptr;
        waitUntil([&] { return (w = window->findChild<W *>(name)) && w->isVisible(); }, 3000);
        return w;
    }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(40, w->width() / 2), w->height() / 2));
        pump(5);
    }
    QString stored(SettingsArgument a) {
        const SettingValue v = settings->getParameter(a);
        if (const auto *t = std::get_if<QString>(&v)) return *t;
        if (const auto *i = std::get_if<qint64>(&v)) return QString::number(*i);
        return {};
    }

    std::unique_ptr<LanguageCubit> language;
    std::unique_ptr<EmployeesServiceImpl> employees;
    std::unique_ptr<AccountSettingsBloc> account;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<AuthBloc> authBloc;
    AppScope scope;
    settings::SettingsEnvironment env_;
    std::unique_ptr<KitWindow> window;
};

TEST_F(SettingsStory, TheUsersSettingsReachTheServerAndComeBackOnASecondDevice) {
    auto log = std::make_shared<StoryLog>();
    logger().addSink(log);
    // The program's observer of the state holders, which logs their events and states.
    state::BlocObserver::setCurrent(&app::AppBlocObserver::instance());
    // Given a synchronised account,
    ASSERT_EQ(runSync(), std::nullopt);
    // when I open the settings, they open on my account.
    settings::showDesktopSettingsDialog(window->page, env_);
    auto *dialog = find<settings::DesktopSettingsContent>(QStringLiteral("DesktopSettingsContent"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->section(), QStringLiteral("/account_settings"));

    // I choose a fixed theme, then the dark one.
    click(dialog->entry(QStringLiteral("/appearance_settings_screen")));
    click(find(QStringLiteral("appearance-mode-custom")));
    ASSERT_TRUE(waitUntil([&] { return ThemeManager::instance().setting() == ThemeModeSetting::light; }));
    click(find(QStringLiteral("appearance-theme-dark")));
    ASSERT_TRUE(waitUntil([&] { return ThemeManager::instance().setting() == ThemeModeSetting::dark; }));
    EXPECT_TRUE(ThemeManager::instance().isDarkTheme());

    // In the general settings I pick Russian: the dialog speaks Russian at once.
    click(dialog->entry(QStringLiteral("/general_settings_screen")));
    click(find(QStringLiteral("general-settings_language")));
    QAbstractButton *russian = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *o : window->findChildren<settings::SettingsChoiceOption *>())
            if (o->isVisible() && o->title() == QStringLiteral("Русский")) russian = o;
        return russian != nullptr;
    }));
    click(russian);
    ASSERT_TRUE(waitUntil([&] { return language->state().selectedLanguage == QStringLiteral("ru"); }));
    EXPECT_EQ(dialog->entry(QStringLiteral("/general_settings_screen"))->text(), QStringLiteral("Общие настройки"));

    // New working hours: 09:00 to 13:00.
    click(find(QStringLiteral("general-settings_working_hours")));
    auto *picker = find<settings::WorkTimePicker>(QStringLiteral("WorkTimePicker"));
    ASSERT_NE(picker, nullptr);
    picker->editStart(true);
    picker->setEditedTime(9, 0);
    picker->editStart(false);
    picker->setEditedTime(13, 0);
    click(find(QStringLiteral("WorkTimeSave")));
    ASSERT_TRUE(waitUntil([&] { return stored(SettingsArgument::calWorkTime) == QStringLiteral("09:00-13:00"); }));

    // Reminders 15 minutes before.
    click(dialog->entry(QStringLiteral("/notifications_settings_screen")));
    click(find(QStringLiteral("NotificationDelayRow")));
    click(find(QStringLiteral("DelayCard3")));
    ASSERT_TRUE(waitUntil([&] { return stored(SettingsArgument::notificationDelay) == QStringLiteral("3"); }));

    // A new password from the account section.
    click(dialog->entry(QStringLiteral("/account_settings")));
    click(find(QStringLiteral("AccountPasswordRow")));
    auto *sheet = find<settings::ChangePasswordBottomSheet>(QStringLiteral("ChangePasswordBottomSheet"));
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->current(), QString::fromStdString(kPassword));
    QTest::keyClicks(sheet->fresh(), QStringLiteral("brand-new-pass"));
    QTest::keyClicks(sheet->confirmation(), QStringLiteral("brand-new-pass"));
    click(sheet->submitButton());
    ASSERT_TRUE(waitUntil([&] { return server.password(kLogin) == std::string("brand-new-pass"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<settings::ChangePasswordBottomSheet *>(); }, 5000))
            << "the sheet closes on success";
    EXPECT_EQ(identity.password, QStringLiteral("brand-new-pass"));
    // Neither password reached a log line, the state holders' observer included.
    for (const QString &line : log->lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("brand-new-pass"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromStdString(kPassword))) << line.toStdString();
    }
    logger().removeSink(log);
    state::BlocObserver::setCurrent(nullptr);

    // The next sync sends the synchronised settings.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(), std::nullopt);

    // I sign out from the settings' menu and confirm,
    click(dialog->logoutEntry());
    click(find<QWidget>(QStringLiteral("DeleteDialogRight")));
    ASSERT_TRUE(waitUntil([&] { return !identity.readUserLogin(); }, 20000)) << "signed out";
    // then sign in again with the new password: my settings come back from the server.
    authBloc->add(VerifyUserEvent{QString::fromStdString(kLogin), QStringLiteral("brand-new-pass"), false});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SuccessVerifyUserState>(authBloc->state()); }, 20000));
    EXPECT_EQ(identity.readUserLogin(), QString::fromStdString(kLogin));
    EXPECT_EQ(stored(SettingsArgument::calWorkTime), QStringLiteral("09:00-13:00"));
    EXPECT_EQ(stored(SettingsArgument::language), QStringLiteral("ru"));

    // A second device signs in with the new password and gets them.
    auto prefs2 = std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs-second.json")));
    SettingsServiceImpl second(prefs2);
    FakeUserStorage identity2;
    AuthServiceImpl::Dependencies a;
    a.userStorage = &identity2;
    AuthServiceImpl auth2(std::move(a));
    const VerifyUserResponse answer = vel::test::waitFor(auth2.verifyUser(
            QString::fromStdString(kLogin), QStringLiteral("brand-new-pass"), std::nullopt, &second, nullptr, nullptr));
    EXPECT_EQ(answer.errorCode, 0);
    vel::test::waitFor(second.setupSettings(answer.settings));
    EXPECT_EQ(std::get<QString>(second.getParameter(SettingsArgument::calWorkTime)), QStringLiteral("09:00-13:00"));
    EXPECT_EQ(std::get<QString>(second.getParameter(SettingsArgument::language)), QStringLiteral("ru"));
    // The old password no longer opens the account.
    FakeUserStorage identity3;
    AuthServiceImpl::Dependencies a3;
    a3.userStorage = &identity3;
    AuthServiceImpl auth3(std::move(a3));
    const VerifyUserResponse refused = vel::test::waitFor(auth3.verifyUser(
            QString::fromStdString(kLogin), QString::fromStdString(kPassword), std::nullopt, nullptr, nullptr, nullptr));
    EXPECT_NE(refused.errorCode, 0);
}

// My other computer renames me: the account page open here shows the new name once a small sync
// brings it, and so does the stored profile that the settings page reads.
TEST_F(SettingsStory, AnOpenAccountPageShowsARenameMadeOnAnotherComputer) {
    ASSERT_EQ(runSync(), std::nullopt);
    settings::showDesktopSettingsDialog(window->page, env_);
    auto *name = find<QPushButton>(QStringLiteral("AccountName"));
    ASSERT_NE(name, nullptr);
    const QString before = name->text();
    ASSERT_FALSE(before.isEmpty());

    // On my other computer I give myself a new name;
    auto other = std::make_unique<ColleagueDevice>(env, server, kLogin, kPassword);
    other->fullSync();
    test::waitFor(other->employees->updateNameCurrentUser(other->identity.uid.value(), QStringLiteral("Owner Renamed")));
    test::waitFor(other->service->sync(SyncRequest{}), 20000);
    ASSERT_EQ(server.record(kLogin, "emps", "current_user").value().value("Title", ""), "Owner Renamed");

    // the next sync here is a small one, and the open page shows the name it brings.
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    const std::size_t verifies = server.requestCountFor("VerifyUser");
    ASSERT_EQ(runSync(), std::nullopt);
    ASSERT_EQ(server.requestCountFor("VerifyUser"), verifies) << "a small sync";
    EXPECT_TRUE(waitUntil([&] {
        name = window->findChild<QPushButton *>(QStringLiteral("AccountName"));
        return name && name->text() == QStringLiteral("Owner Renamed");
    }, 5000)) << (name ? name->text().toStdString() : std::string("no name"));
    ASSERT_TRUE(identity.readUserData());
    EXPECT_EQ(identity.readUserData()->name, QStringLiteral("Owner Renamed"));
    // The employees page reads my entry among the members: it has the new name too.
    const DbRows me = db.database().query(QStringLiteral("SELECT name FROM Employees WHERE lower(email) = lower(?)"),
                                          {QString::fromStdString(kLogin)});
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(me.front().value(QStringLiteral("name")).textOr(), QStringLiteral("Owner Renamed"));

    // Renamed on both computers at once, the one here not yet sent: the page shows what my own
    // row holds after the sync, whichever name that is.
    test::waitFor(employees->updateNameCurrentUser(userUid, QStringLiteral("Mine")));
    test::waitFor(other->employees->updateNameCurrentUser(other->identity.uid.value(), QStringLiteral("Theirs")));
    test::waitFor(other->service->sync(SyncRequest{}), 20000);
    ASSERT_TRUE(waitUntil([&] { return !service->isSyncing(); }, 20000));
    ASSERT_EQ(runSync(), std::nullopt);
    const DbRows own = db.database().query(QStringLiteral("SELECT title FROM Users WHERE upper(uid) = upper(?)"),
                                           {userUid});
    ASSERT_EQ(own.size(), 1u);
    const QString kept = own.front().value(QStringLiteral("title")).textOr();
    EXPECT_EQ(identity.readUserData()->name, kept);
    EXPECT_TRUE(waitUntil([&] {
        name = window->findChild<QPushButton *>(QStringLiteral("AccountName"));
        return name && name->text() == kept;
    }, 5000));
}

// The account rows read the same in every place they show: on the section's root the password
// row offers a change, on the pushed page it shows stars; the short labels hold in Russian.
TEST_F(SettingsStory, TheAccountRowsNameTheirValuesInEachLanguageAndPlace) {
    ASSERT_EQ(runSync(), std::nullopt);
    struct Case {
        const char *language;
        bool pushed;
        QStringList titles; // e-mail, password, phone
        QString password;
    };
    const Case cases[] = {
            {"en", false, {"Email", "Password", "Phone number"}, "Change password"},
            {"ru", false, {"Email", "Пароль", "Телефон"}, "Изменить пароль"},
            {"es", false, {"Correo electrónico", "Contraseña", "Teléfono"}, "Cambiar contraseña"},
            {"pt", true, {"E-mail", "Senha", "Telefone"}, "*******"},
            {"en", true, {"Email", "Password", "Phone number"}, "*******"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.pushed ? " pushed" : " root"));
        ScopedLanguage language(QString::fromLatin1(c.language));
        auto *screen = new settings::DesktopAccountSettingsScreen(env_, c.pushed, window->page);
        screen->resize(600, 600);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->row(QStringLiteral("AccountPhoneRow")) != nullptr; }));
        const QStringList rows = {QStringLiteral("AccountEmailRow"), QStringLiteral("AccountPasswordRow"),
                                  QStringLiteral("AccountPhoneRow")};
        for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(screen->row(rows[i])->text(), c.titles[i]);
        auto *value = screen->row(QStringLiteral("AccountPasswordRow"))->findChild<QLabel *>(QStringLiteral("AccountTileValue"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), c.password);
        EXPECT_EQ(screen->lastSyncLabel() != nullptr, !c.pushed);
        delete screen;
    }
}

} // namespace settings_story_test
} // namespace vel::test
