/*
 * Maps route names to the pages of the start path and swaps the navigator's whole stack.
 * makeStartRoute only wraps a factory, and the page itself is chosen when that factory runs.
 */
#include "screens/home/start_routes.h"

#include "screens/auth/auth_screens.h"
#include "screens/auth/start_screens.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "screens/widgets/kit/navigator.h"

namespace vel {

kit::Route *makeStartRoute(const QString &name, const QVariant &arguments) {
    // The scope is looked up when the route is made and held as a raw pointer, so it must still
    // exist when the page is built.
    AppScope *scope = AppScope::current();
    const QVariant args = arguments;
    auto factory = [name, args, scope](QWidget *parent) -> QWidget * {
        // Without an auth bloc the sign-in names fall through to the "Page not found" page.
        if (scope && scope->auth) {
            AuthBloc &auth = *scope->auth;
            if (name == routes::onboarding) return new OnboardingScreen(auth, parent);
            if (name == routes::email) return new AuthScreen(auth, parent);
            if (name == routes::signIn) return new SignInScreen(auth, args.toString(), parent);
            if (name == routes::signUp) return new SignUpScreen(auth, args.toString(), parent);
            if (name == routes::configureDb) return new ConfigureDbScreen(auth, parent);
        }
        // A missing argument reads as false, so the first-full-sync flag has to be passed
        // explicitly.
        if (name == routes::home && scope) return new HomeRootScreen(*scope, args.toBool(), parent);
        return kit::makePageNotFound(parent);
    };
    return new kit::PageRoute(name, factory, arguments);
}

void replaceWholeStack(kit::Navigator *navigator, kit::Route *route) {
    if (!navigator) return;
    // The history is copied before the push, so the new route is not in the list, and pushing
    // first means the old routes are removed with the new one already in place.
    const std::vector<kit::Route *> old = navigator->history();
    navigator->push(route);
    for (kit::Route *r : old) navigator->removeRoute(r);
}

} // namespace vel
