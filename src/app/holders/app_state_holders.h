#pragma once

// The app-wide holders of the main page, the snack-bar redirect, the debug switch, the user's
// projects, tags and colour markers and the one-time hints' tour, created with the root view and
// closed with it, and the factories of the holders that a page or the home shell creates for
// itself (the messenger integrations, the profile). They reach the screens through the root
// view's scope.

namespace app {

class MyApp;

// Creates the holders for the root view, puts them in its scope and closes them when it goes.
// Call after the root shell is wired.
void wireAppStateHolders(MyApp &root);

} // namespace app
