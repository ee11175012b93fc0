#pragma once

// The pages of the start path as routes of the root navigator, and the one way to replace the
// whole stack (after a sign-in, a first download or a sign-out).

#include <QString>
#include <QVariant>

namespace vel::kit {
class Navigator;
class Route;
} // namespace vel::kit

namespace vel {

// A page route for one of the names in routes:: (the e-mail for the password pages, the
// first-full-sync flag for the home shell). An unknown name gives the "Page not found" page.
kit::Route *makeStartRoute(const QString &name, const QVariant &arguments = {});

// Pushes route and removes every other route of the navigator.
void replaceWholeStack(kit::Navigator *navigator, kit::Route *route);

} // namespace vel
