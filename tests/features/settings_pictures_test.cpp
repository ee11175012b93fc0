// Pictures of the settings dialog on a signed-in account of the loopback sync server: every
// section, the account sheets, the theme grid and the delay and work-time pickers, light and
// dark, English and Russian: <VELORA_SCREENS_DIR or build/screens/kit>/settings_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/async/async.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "core/theme/theme_manager.h"
#include "data/repository/database/sqflite_service.h"
#include "data/services/employees_service/employees_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/cubit/base_avatar/base_avatar_cubit.h"
#include "screens/widgets/base/base_user_avatar.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/cubit/language/language_cubit.h"
#include "screens/home/home_root_screen.h"
#include "screens/settings/account_sheets.h"
#include "screens/settings/appearance_screen.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/notifications_screen.h"
#include "screens/settings/settings_controls.h"
#include "screens/settings/settings_page.h"
#include "support/render.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace settings_pictures_test {
namespace {

using Show = std::function<void(WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &)>;

// Draws the settings dialog into PNG files, one call of picture per name. Each call goes through
// four looks, light and dark in English and Russian, and builds a new world for each: sign in,
// open home, open the dialog, let the show callback bring up the wanted page or sheet, then render
// the whole window. The tests below differ only in the callbacks they pass. The theme manager is
// shared by all the looks, so its brightness provider and settings store are set and taken off
// around the worlds.
void picture(const QString &name, const Show &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is built, so that its widgets start in the right brightness.
            // The flag is captured by value because the manager keeps the function beyond this
            // statement.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world;
            ScopedLanguage language(lang);
            // The account's picture as the program draws it (the test world wires no avatars).
            world.scope.makeAvatar = [](const QString &uid, double radius, QWidget *parent) -> QWidget * {
                auto cubit = std::make_unique<BaseAvatarCubit>(*locator().get<EmployeesService>(),
                                                               *locator().get<SyncService>(),
                                                               SqfliteService::defaultDirectory());
                return new kit::BaseUserAvatar(std::move(cubit), uid, QString(), radius, std::nullopt, parent);
            };
            // A failed ASSERT returns from picture only: the remaining looks of this name are
            // dropped, while the calling test goes on to its next picture.
            ASSERT_TRUE(world.signIn());
            world.openHome(HomeRootScreen::today);
            pump(100);
            auto *home = qobject_cast<HomeRootScreen *>(world.window->navigator->top()->widget());
            ASSERT_NE(home, nullptr);
            home->openSettingsDialog();
            settings::DesktopSettingsContent *content = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (content = world.window->findChild<settings::DesktopSettingsContent *>()); }));
            pump(100);
            // The callback may leave a sheet opening in a detached coroutine; the pump after it
            // gives that sheet time to appear before the render.
            show(world, *home, *content);
            pump(300);
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it is cleared before the window is drawn
            // onto it.
            image.fill(Qt::transparent);
            world.window->render(&image);
            // For example, the name "account" in the dark Russian look gives
            // settings_account_dark_ru.png.
            const QString path = QStringLiteral("%1/settings_%2_%3_%4.png")
                                         .arg(kitScreensDir(), name,
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            // A look stored in this world's settings goes with the world.
            ThemeManager::instance().setSettingsStore(nullptr);
            world.closeWindow();
        }
    // An empty function removes the fixed brightness, so that it does not carry over to later
    // tests.
    ThemeManager::instance().setSystemDarkProvider({});
}

void section(settings::DesktopSettingsContent &c, const QString &route) { c.select(route); }

TEST(ScreensSettings, Sections) {
    // The first member goes into the file name, the second is the route to select. Six sections in
    // four looks make 24 pictures.
    const std::pair<const char *, QString> sections[] = {
            {"account", settings::settings_routes::account},
            {"notifications", settings::settings_routes::notifications},
            {"general", settings::settings_routes::general},
            {"appearance", settings::settings_routes::appearance},
            {"help", settings::settings_routes::help},
            {"about", settings::settings_routes::about},
    };
    // The program's version as the built program carries it (the test program has none).
    const QString version = QCoreApplication::applicationVersion();
    // The version is global to the process, so the earlier value is kept above and put back after
    // the last picture.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1+18"));
    for (const auto &[name, route] : sections)
        picture(QString::fromLatin1(name), [route](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
            section(c, route);
        });
    QCoreApplication::setApplicationVersion(version);
}

// Pages are pushed on the dialog's nested navigator, sections are selected, and sheets are opened
// over the dialog. Thirteen names in four looks make 52 pictures.
TEST(ScreensSettings, PagesAndSheets) {
    picture(QStringLiteral("overview"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        c.nested()->pushNamed(settings::settings_routes::root);
    });
    picture(QStringLiteral("account_page"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        c.nested()->pushNamed(settings::settings_routes::account);
    });
    picture(QStringLiteral("theme_grid"), [](WalkerWorld &world, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        // A fixed theme of the look's brightness, stored in the account's settings.
        auto store = std::make_shared<FunctionThemeSettingsStore>();
        // The store's functions hold this raw pointer, and the theme manager shares the store;
        // picture therefore detaches the store before the world and its settings are destroyed.
        SettingsService *s = world.settings.get();
        store->readThemeId = [s]() -> std::optional<int> {
            const SettingValue v = s->getParameter(SettingsArgument::themeMode);
            // Only a qint64 counts as a stored theme; a setting of another type reads as no
            // choice.
            if (const auto *i = std::get_if<qint64>(&v)) return int(*i);
            return std::nullopt;
        };
        store->writeThemeId = [s](int id) -> QCoro::Task<void> {
            // The coroutine reads s through the closure, which the store keeps alive while the
            // write is suspended; id is a parameter and so lives in the coroutine's own frame.
            co_await s->updateParameter(SettingsArgument::themeMode, qint64(id), false);
        };
        ThemeManager::instance().setSettingsStore(store);
        const bool dark = ThemeManager::instance().systemIsDark();
        // The store is already in place, and the change is waited for before the appearance
        // section opens.
        vel::test::waitFor(ThemeManager::instance().updateThemeMode(dark ? ThemeModeSetting::dark : ThemeModeSetting::light));
        section(c, settings::settings_routes::appearance);
    });
    picture(QStringLiteral("password_sheet"), [](WalkerWorld &, HomeRootScreen &home, settings::DesktopSettingsContent &c) {
        // Without an account settings holder no sheet opens, and the picture shows the plain
        // dialog.
        if (home.accountSettings()) settings::showChangePasswordBottomSheet(&c, *home.accountSettings());
    });
    picture(QStringLiteral("name_sheet"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        // Detached rather than waited for, so that the callback returns and the picture is taken
        // while the sheet is open.
        async::detach(settings::showChangeNameBottomSheet(&c, QStringLiteral("Walker")), QStringLiteral("picture"));
    });
    picture(QStringLiteral("avatar_sheet"), [](WalkerWorld &world, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        async::detach(settings::showAvatarEditActionSheet(&c, world.scope), QStringLiteral("picture"));
    });
    picture(QStringLiteral("delay_dialog"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        section(c, settings::settings_routes::notifications);
        pump(50);
        // The row is found by its object name after the section has had time to build. If it is
        // missing, nothing is clicked and the picture is still saved without the dialog.
        if (auto *row = c.findChild<QAbstractButton *>(QStringLiteral("NotificationDelayRow"))) row->click();
    });
    picture(QStringLiteral("language_picker"), [](WalkerWorld &world, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        section(c, settings::settings_routes::general);
        pump(50);
        // The test world wires no language holder: the picture brings its own.
        static std::unique_ptr<LanguageCubit> own;
        LanguageCubit *language = world.scope.language;
        if (!language) {
            // The holder is static because the detached dialog goes on using it after this
            // callback returns. Each look makes a new one, tied to the settings of its own world.
            own = std::make_unique<LanguageCubit>(*world.settings, world.user.get(), LanguageCubit::Hooks{});
            vel::test::waitFor(own->changeLanguage(currentLanguage())); // marks the interface's language
            language = own.get();
        }
        async::detach(settings::showLanguagePickerDialog(&c, *language), QStringLiteral("picture"));
    });
    picture(QStringLiteral("subtask_dates"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        section(c, settings::settings_routes::general);
        pump(50);
        if (auto *row = c.findChild<QAbstractButton *>(QStringLiteral("general-settings_subtask_dates"))) row->click();
    });
    picture(QStringLiteral("logout_confirmation"), [](WalkerWorld &world, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        async::detach(settings::showLogoutConfirmation(&c, world.scope), QStringLiteral("picture"));
    });
    picture(QStringLiteral("avatar_cropper"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        // A drawn gradient, orange at the top left to green at the bottom right, stands for a
        // photo, so no image file is needed. It is wider than it is high.
        QImage image(640, 420, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 640, 420);
        g.setColorAt(0, QColor(0xFF, 0x8A, 0x00));
        g.setColorAt(1, QColor(0x2E, 0x7D, 0x32));
        p.fillRect(image.rect(), g);
        // Painting ends before the image is passed on, since copying a QImage that still has an
        // active painter forces a deep copy.
        p.end();
        // The lambda captures nothing and takes its data as parameters: those are kept in the
        // coroutine's frame, whereas captures would vanish with the temporary closure at the end
        // of this statement.
        async::detach([](QWidget *c, QImage image) -> QCoro::Task<> {
            auto crop = settings::cropAvatarPicture(c, image, QDir::temp().filePath(QStringLiteral("velora-avatar-picture")));
            co_await std::move(crop);
        }(&c, image),
                      QStringLiteral("picture"));
    });
    picture(QStringLiteral("debug"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        c.nested()->pushNamed(settings::settings_routes::debug);
    });
    picture(QStringLiteral("work_time"), [](WalkerWorld &, HomeRootScreen &, settings::DesktopSettingsContent &c) {
        section(c, settings::settings_routes::general);
        pump(50);
        // Clicking the row opens the picker as a user would, so the picture covers the path from
        // the row as well.
        if (auto *row = c.findChild<QAbstractButton *>(QStringLiteral("general-settings_working_hours"))) row->click();
    });
}

} // namespace
} // namespace settings_pictures_test
} // namespace vel::test::walker
