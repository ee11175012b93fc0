// Pictures of the start path and the home shell in light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/<screen>_<theme>_<lang>.png.

#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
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
#include "platform/tray/tray_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "support/fake_clock.h"
#include "support/render.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>
#include <optional>

using namespace vel;

namespace start_screens_render_test {
namespace {

// Renders the sign-in pages, the home shell and the tray menu to PNG files, and checks how the
// first-download page gives way to the home. Most picture tests hand a lambda to forEachLook,
// which sets theme, language, blocs and AppScope for each look, lets the lambda bring up a page,
// then draws the window and saves it. Inside the lambda, show() replaces the navigator's stack and
// top() returns the new page under its own class. The theme provider and the current AppScope are
// process-wide, so they are set before a window is built and reset afterwards. Teardown order
// matters: the window goes first, then the scope is cleared, then the bloc is closed.
struct Look {
    bool dark;
    QString lang;
    // Forms the end of the file name: {true, "ru"} gives "dark_ru", so the page "signin_email" is
    // saved as signin_email_dark_ru.png. The pairs in kLooks must stay distinct, or one look would
    // overwrite another's picture.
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
        // Look and language are set before the window exists, so the page is built in them from
        // the start. The lambda holds its own copy of the flag, and the provider stays installed
        // until the next look replaces it or the reset after the loop.
        ThemeManager::instance().setSystemDarkProvider([dark = l.dark] { return dark; });
        ScopedLanguage lang(l.lang);
        // The dependencies are default-constructed: the pages get a bloc to talk to, while the
        // test supplies none of its collaborators.
        AuthBloc bloc{AuthBloc::Dependencies{}};
        NavigationBloc navigation;
        AppScope scope;
        scope.auth = &bloc;
        scope.navigation = &navigation;
        // The scope and both blocs are locals of this pass and are handed over as plain pointers.
        // The current scope must therefore be cleared before the pass ends, or it would point at
        // dead objects.
        AppScope::setCurrent(&scope);
        {
            // The inner block ends the window's life, and that of its pages, while the scope and
            // the blocs still exist, so pages being destroyed can still reach them.
            test::KitWindow w;
            open(w);
            // Lets pending events run, so that layout and other deferred work started by `open` is
            // done before the window is drawn.
            test::pump(20);
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels. Filling it first makes whatever the window
            // leaves unpainted come out transparent.
            image.fill(Qt::transparent);
            w.render(&image);
            const QString path = test::kitScreensDir() + QLatin1Char('/') + name + QLatin1Char('_') + l.suffix() +
                    QStringLiteral(".png");
            // An expectation rather than an assertion: a picture that cannot be written is
            // reported, yet the cleanup below and the remaining looks still run.
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            // The snack bar manager is reached through static calls and is not tied to this
            // window, so it is emptied while the window is still there and before the next look
            // begins.
            kit::OverlaySnackbarManager::removeAll();
        }
        AppScope::setCurrent(nullptr);
        // Closing is asynchronous, so it is waited for while the bloc is alive. The pump after it
        // runs what is still queued before the bloc is destroyed at the end of the pass.
        test::waitFor(bloc.close());
        test::pump(5);
    }
    // The last look is dark, so without this reset later tests would inherit a provider that
    // answers dark.
    ThemeManager::instance().setSystemDarkProvider({});
}

template <class Page>
Page *top(test::KitWindow &w) {
    // The cast gives null when the top page is of another class, so a caller must name the class
    // that its route builds.
    return qobject_cast<Page *>(w.navigator->top()->widget());
}

void show(test::KitWindow &w, const QString &route, const QVariant &args = {}) {
    // Replacing the whole stack leaves the page alone on the navigator. The argument goes to the
    // route as it is: an address for the sign-in pages, a bool for the home. The pump then runs
    // before callers ask top() for the page.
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
        // This address has no dot after the @, unlike the full one used by the other tests, and
        // the picture shows the page as submit() leaves it.
        s->field()->setText(QStringLiteral("anna@example"));
        s->submit();
    });
}

TEST(Screens, SignInPassword) {
    forEachLook(QStringLiteral("signin_password"), [](test::KitWindow &w) {
        show(w, routes::signIn, QStringLiteral("anna@example.com"));
        auto *s = top<SignInScreen>(w);
        s->password()->setText(QStringLiteral("secret-pass"));
        // The error state is made by hand and turned into text by signInFailureText, so the
        // picture needs no answer from a server.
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

TEST(Screens, SignInPasswordInProgress) {
    // The progress cover of a sign-in the server has not answered yet, with its Cancel button.
    forEachLook(QStringLiteral("signin_password_in_progress"), [](test::KitWindow &w) {
        show(w, routes::signIn, QStringLiteral("anna@example.com"));
        auto *s = top<SignInScreen>(w);
        s->password()->setText(QStringLiteral("secret-pass"));
        // The busy state is set directly instead of through submit(), so the picture does not
        // depend on a request being under way.
        s->setBusy(true);
    });
}

TEST(Screens, SignInKeyringLocked) {
    forEachLook(QStringLiteral("signin_keyring_locked"), [](test::KitWindow &w) {
        // The route is built here instead of by makeStartRoute: its builder creates the screen
        // directly, with an empty callback because nothing in the picture is pressed.
        w.navigator->push(new kit::PageRoute(QStringLiteral("/k"),
                                             [](QWidget *parent) { return new KeyringLockedScreen([] {}, parent); }));
    });
}

TEST(Screens, SignInWelcomeBack) {
    forEachLook(QStringLiteral("signin_welcome_back"), [](test::KitWindow &w) {
        w.navigator->push(new kit::PageRoute(QStringLiteral("/w"),
                                             [](QWidget *parent) { return new ReturnWelcomeScreen([] {}, parent); }));
    });
}

TEST(Screens, ShellSidebarOpen) {
    // The home's argument tells whether it begins with a full sync. The shell pictures pass false;
    // after a first download it is true, as the last test here checks.
    forEachLook(QStringLiteral("shell_sidebar_open"), [](test::KitWindow &w) { show(w, routes::home, false); });
}

TEST(Screens, ShellSidebarCollapsed) {
    forEachLook(QStringLiteral("shell_sidebar_collapsed"), [](test::KitWindow &w) {
        show(w, routes::home, false);
        auto *home = top<HomeRootScreen>(w);
        home->onTabTapped(HomeRootScreen::tasks);
        // A toggle, not a setter: it collapses the sidebar only because the home starts with it
        // open, so it must be called once.
        home->toggleSidebar();
    });
}

TEST(Screens, ShellProfileMenu) {
    forEachLook(QStringLiteral("shell_profile_menu"), [](test::KitWindow &w) {
        show(w, routes::home, false);
        // w.render() draws the window's own widget tree, so the menu gets into the picture only as
        // part of that tree, not as a separate top-level window.
        top<HomeRootScreen>(w)->sidebar()->profileButton()->showMenu();
    });
}
} // namespace start_screens_render_test

namespace start_screens_render_test {

// The password page as the program shows it: the window carries the program's palette and style
// sheet (the pictures above leave them out), on whatever platform the tests run.
TEST(Screens, SignInPasswordInProgramLook) {
    ThemeManager::instance().setSystemDarkProvider([] { return false; });
    ScopedLanguage lang(QStringLiteral("en"));
    AuthBloc bloc{AuthBloc::Dependencies{}};
    AppScope scope;
    scope.auth = &bloc;
    AppScope::setCurrent(&scope);
    {
        test::KitWindow w(QSize(1000, 640));
        // Palette, font and style sheet are put on the window before show() builds the page, so
        // the page is created under them as it is in the program.
        w.setPalette(toQPalette(ThemeManager::instance().theme()));
        w.setFont(appFont(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
        w.setStyleSheet(styleSheet(ThemeManager::instance().theme(), ThemeManager::instance().typography()));
        show(w, routes::signIn, QStringLiteral("anna@example.com"));
        auto *s = top<SignInScreen>(w);
        ASSERT_NE(s, nullptr);
        s->password()->setText(QStringLiteral("secret-pass"));
        test::pump(20);
        // The page's own faces win over the window's body text size.
        auto *title = s->findChild<QLabel *>(QStringLiteral("AuthTitle"));
        ASSERT_NE(title, nullptr);
        // fontInfo() reports the font really in use, not the one asked for. It would therefore
        // show the window's body size if the style sheet had overridden the page's 32 px title or
        // 18 px field.
        EXPECT_EQ(title->fontInfo().pixelSize(), 32);
        EXPECT_EQ(s->password()->edit()->fontInfo().pixelSize(), 18);
        // The field's box draws the only frame: the line edit inside it has none of its own.
        QLineEdit *edit = s->password()->edit();
        QImage field(edit->size(), QImage::Format_ARGB32_Premultiplied);
        field.fill(Qt::transparent);
        edit->render(&field);
        // The line edit is drawn alone onto a transparent image. One pixel in from the left, at
        // half height and so away from the corners, a border would leave an alpha above 0.
        EXPECT_EQ(field.pixelColor(1, edit->height() / 2).alpha(), 0) << "a border on the line edit's left edge";
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image);
        // The platform's name is part of the file name, so runs on different platforms keep
        // separate pictures, for example signin_password_program_offscreen.png.
        const QString platform = QGuiApplication::platformName();
        EXPECT_TRUE(
                image.save(test::kitScreensDir() + QStringLiteral("/signin_password_program_%1.png").arg(platform)));
        kit::OverlaySnackbarManager::removeAll();
    }
    AppScope::setCurrent(nullptr);
    test::waitFor(bloc.close());
    test::pump(5);
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace start_screens_render_test

namespace start_screens_render_test {

// The tray icon's menu with its two commands, as the session's language chooses them.
TEST(Screens, TrayMenu) {
    for (const char *lang : {"en", "ru"}) {
        const TrayMenuTexts texts = trayMenuTexts(QString::fromLatin1(lang));
        QMenu menu;
        menu.addAction(texts.open);
        menu.addAction(texts.quit);
        // The menu is never popped up, so nothing else gives it its size. It takes its size hint
        // here, and the image is then made to match.
        menu.resize(menu.sizeHint());
        menu.ensurePolished();
        QImage image(menu.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        menu.render(&image);
        const QString path = test::kitScreensDir() + QStringLiteral("/tray_menu_%1.png").arg(QString::fromLatin1(lang));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_EQ(menu.actions().size(), 2);
    }
}

} // namespace start_screens_render_test

namespace start_screens_render_test {

// Each tab's first page (a tab without its holders shows its navigator's calm empty page).
TEST(Screens, ShellEmptyTabs) {
    const std::pair<int, const char *> tabs[] = {{HomeRootScreen::calendar, "calendar"},
                                                 {HomeRootScreen::boards, "boards"},
                                                 {HomeRootScreen::settings, "settings"},
                                                 {HomeRootScreen::training, "training"}};
    for (const auto &[tab, name] : tabs) {
        // Four tabs in four looks give sixteen pictures, such as shell_tab_boards_light_en.png.
        forEachLook(QStringLiteral("shell_tab_%1").arg(QString::fromLatin1(name)), [tab](test::KitWindow &w) {
            show(w, routes::home, false);
            auto *home = top<HomeRootScreen>(w);
            home->onTabTapped(tab);
            // A failed assertion leaves only this lambda. forEachLook still saves the picture,
            // which shows what was there instead, and does its cleanup.
            ASSERT_EQ(home->currentTab(), tab);
            ASSERT_NE(home->currentTabNavigator(), nullptr);
            // Each tab is asked for its own navigator, and a tab just opened must hold its root
            // page alone.
            EXPECT_EQ(home->currentTabNavigator()->routeNames(), QStringList{QStringLiteral("/")});
            QWidget *page = home->currentTabNavigator()->top()->widget();
            // The settings tab opens on the settings overview.
            if (tab == HomeRootScreen::settings) {
                EXPECT_EQ(page->objectName(), QStringLiteral("SettingsPage"));
                // The checks below look for a TabTitle label, which belongs to the calm empty page
                // and not to the settings overview.
                return;
            }
            auto *title = page->findChild<QLabel *>(QStringLiteral("TabTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->text().isEmpty());
        });
    }
}

} // namespace start_screens_render_test

// How the waiting page of the first download ends: the home opens, with a full sync first, and a
// download that failed says so in the interface's language.
namespace first_download_end_test {
namespace {

// The holder as the download leaves it: its states are set by the test.
class EndedAuth : public AuthBloc {
public:
    EndedAuth() : AuthBloc(AuthBloc::Dependencies{}) {}
    // Makes the inherited changeState callable from the test, so a download's end can be announced
    // without running one.
    void end(AuthState s) { changeState(std::move(s)); }
};

QStringList shownTexts() {
    QStringList out;
    // Goes through the widgets of the whole application, not just one window's, so texts in
    // overlays count too. isVisible() is false for a label inside a hidden parent.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && !l->text().isEmpty()) out << l->text();
    return out;
}

// The text of the shown snack bar's label of that name (empty: none shown).
QLabel *snackbarLabel(const QString &name) {
    // Returns the first visible match as a label, or null when there is none. The caller needs the
    // label itself, since it measures the subtitle with that label's font.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && l->objectName() == name) return l;
    return nullptr;
}

TEST(FirstDownloadEnd, TheHomeOpensWithAFullSyncAndAFailureSaysSoInTheLanguage) {
    struct Case {
        const char *name;
        QString lang;
        AuthState end;
        std::optional<std::pair<QString, QString>> message; // title and subtitle
    };
    // SuccessProcessAllState stands for both ends: without a text the download is done, with one
    // it failed. The technical texts differ from case to case, but the expected message depends on
    // the language alone.
    const Case cases[] = {
            {"done", QStringLiteral("en"), SuccessProcessAllState{}, std::nullopt},
            {"the answer cut, English", QStringLiteral("en"),
             SuccessProcessAllState{QStringLiteral("The answer is larger than its limit")},
             std::pair{QStringLiteral("Connection error"),
                       QStringLiteral("check your internet connection and try again")}},
            {"refused, Russian", QStringLiteral("ru"),
             SuccessProcessAllState{QStringLiteral("ProcessAll was answered with status 500")},
             std::pair{QStringLiteral("Ошибка соединения"),
                       QStringLiteral("проверьте подключение к интернету и повторите попытку")}},
            {"cut, Portuguese", QStringLiteral("pt"), SuccessProcessAllState{QStringLiteral("closed")},
             std::pair{QStringLiteral("Erro de conexão"),
                       QStringLiteral("verifique sua conexão com a Internet e tente novamente")}},
            {"cut, Spanish", QStringLiteral("es"), SuccessProcessAllState{QStringLiteral("closed")},
             std::pair{QStringLiteral("Error de conexión"),
                       QStringLiteral("verifique su conexión a Internet e intente nuevamente")}},
            // A failure on the main thread (the push registration after the download, say).
            {"a failure around the download", QStringLiteral("en"), ErrorAuthState{QStringLiteral("unknown"), -1},
             std::pair{QStringLiteral("Connection error"),
                       QStringLiteral("check your internet connection and try again")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLanguage lang(c.lang);
        EndedAuth bloc;
        NavigationBloc navigation;
        AppScope scope;
        scope.auth = &bloc;
        scope.navigation = &navigation;
        AppScope::setCurrent(&scope);
        {
            test::KitWindow w;
            replaceWholeStack(w.navigator, makeStartRoute(routes::configureDb));
            test::pump(10);
            // Makes sure the waiting page is really up. Otherwise finding the home further down
            // would not prove that the end state brought it.
            ASSERT_TRUE(qobject_cast<ConfigureDbScreen *>(w.navigator->top()->widget()));
            // Sent only after the pump above, when the page is built and can react to the change.
            bloc.end(c.end);
            ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<HomeRootScreen *>(w.navigator->top()->widget()); },
                                        5000));
            EXPECT_EQ(w.navigator->top()->arguments().toBool(), true) << "the home begins without a full sync";
            EXPECT_EQ(w.navigator->history().size(), 1u) << "the waiting page stays under the home";
            // Gives the snack bar time to appear, and in the case without a message time for a
            // wrong one to show up, before the labels are read.
            test::pump(20);
            const QStringList texts = shownTexts();
            QLabel *title = snackbarLabel(QStringLiteral("SnackbarTitle"));
            QLabel *subtitle = snackbarLabel(QStringLiteral("SnackbarSubtitle"));
            // The subtitle is compared with the text elided at 400 px in the label's own font, so
            // a message that fits must appear whole and a longer one must end in an ellipsis.
            if (c.message) {
                ASSERT_TRUE(title && subtitle) << texts.join(u'|').toStdString();
                EXPECT_EQ(title->text(), c.message->first);
                // A short snack bar shows the subtitle on one line, cut with an ellipsis when long.
                EXPECT_EQ(subtitle->text(),
                          QFontMetrics(subtitle->font()).elidedText(c.message->second, Qt::ElideRight, 400));
            } else {
                EXPECT_FALSE(title) << texts.join(u'|').toStdString();
            }
            // The failure's own text is never shown.
            for (const QString &t : texts) EXPECT_FALSE(t.contains(QStringLiteral("status 500")));
            kit::OverlaySnackbarManager::removeAll();
        }
        AppScope::setCurrent(nullptr);
        test::waitFor(bloc.close());
        test::pump(5);
    }
}

} // namespace
} // namespace first_download_end_test
