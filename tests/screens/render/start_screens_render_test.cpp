// Pictures of the start path and the home shell in light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/<screen>_<theme>_<lang>.png.

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/shell/desktop_profile_menu.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "screens/auth/auth_screens.h"
#include "screens/auth/start_screens.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/home/start_routes.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_clock.h"
#include "support/render.h"
#include "support/wait.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace vel;

namespace start_screens_render_test {
namespace {

struct Look {
    bool dark;
    QString lang;
    QString suffix() const {
        return QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
    }
};
const Look kLooks[] = {{false, QStringLiteral("en")},
                       {true, QStringLiteral("en")},
                       {false, QStringLiteral("ru")},
                       {true, QStringLiteral("ru")}};

// One picture per look of the page that `open` puts on the window's navigator.
template <class Fn>
void forEachLook(const QString &name, Fn open) {
    for (const Look &l : kLooks) {
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        AuthBloc bloc{AuthBloc::Dependencies{}};
        NavigationBloc navigation;
        AppScope scope;
        scope.auth = &bloc;
        scope.navigation = &navigation;
        AppScope::setCurrent(&scope);
        {
            test::KitWindow w;
            open(w);
            test::pump(20);
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w.render(&image);
            const QString path = test::kitScreensDir() + QLatin1Char('/') + name + QLatin1Char('_') + l.suffix() +
                    QStringLiteral(".png");
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            kit::OverlaySnackbarManager::removeAll();
        }
        AppScope::setCurrent(nullptr);
        test::waitFor(bloc.close());
        test::pump(5);
    }
    ThemeManager::instance().setSystemDarkProvider({});
}

template <class Page>
Page *top(test::KitWindow &w) {
    return qobject_cast<Page *>(w.navigator->top()->widget());
}

void show(test::KitWindow &w, const QString &route, const QVariant &args = {}) {
    replaceWholeStack(w.navigator, makeStartRoute(route, args));
    test::pump(10);
}

} // namespace

TEST(Screens, SignInOnboarding) {
    forEachLook(QStringLiteral("signin_onboarding"), [](test::KitWindow &w) { show(w, routes::onboarding); });
}

TEST(Screens, SignInEmail) {
    forEachLook(QStringLiteral("signin_email"), [](test::KitWindow &w) {
        show(w, routes::email);
        auto *s = top<AuthScreen>(w);
        s->field()->setText(QStringLiteral("anna@example"));
        s->submit();
    });
}

TEST(Screens, SignInPassword) {
    forEachLook(QStringLiteral("signin_password"), [](test::KitWindow &w) {
        show(w, routes::signIn, QStringLiteral("anna@example.com"));
        auto *s = top<SignInScreen>(w);
        s->password()->setText(QStringLiteral("secret-pass"));
        ErrorAuthState wrong;
        wrong.kind = AuthErrorKind::wrongCredentials;
        s->password()->setError(signInFailureText(wrong));
    });
}

TEST(Screens, SignInSignUp) {
    forEachLook(QStringLiteral("signin_signup"), [](test::KitWindow &w) {
        show(w, routes::signUp, QStringLiteral("anna@example.com"));
        auto *s = top<SignUpScreen>(w);
        s->name()->setText(QStringLiteral("Anna"));
        s->warning()->showWarning();
    });
}

TEST(Screens, SignInConfiguring) {
    forEachLook(QStringLiteral("signin_configuring"), [](test::KitWindow &w) {
        show(w, routes::configureDb);
        top<ConfigureDbScreen>(w)->status()->tick();
    });
}

TEST(Screens, SignInWelcomeBack) {
    forEachLook(QStringLiteral("signin_welcome_back"), [](test::KitWindow &w) {
        w.navigator->push(new kit::PageRoute(QStringLiteral("/w"),
                                             [](QWidget *parent) { return new ReturnWelcomeScreen([] {}, parent); }));
    });
}

TEST(Screens, ShellSidebarOpen) {
    forEachLook(QStringLiteral("shell_sidebar_open"), [](test::KitWindow &w) { show(w, routes::home, false); });
}

TEST(Screens, ShellSidebarCollapsed) {
    forEachLook(QStringLiteral("shell_sidebar_collapsed"), [](test::KitWindow &w) {
        show(w, routes::home, false);
        auto *home = top<HomeRootScreen>(w);
        home->onTabTapped(HomeRootScreen::tasks);
        home->toggleSidebar();
    });
}

TEST(Screens, ShellProfileMenu) {
    forEachLook(QStringLiteral("shell_profile_menu"), [](test::KitWindow &w) {
        show(w, routes::home, false);
        top<HomeRootScreen>(w)->sidebar()->profileButton()->showMenu();
    });
}
} // namespace start_screens_render_test
