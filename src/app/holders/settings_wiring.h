#pragma once

// What the settings dialog reaches through the root view's scope: the app-wide language holder
// (with the whole-interface switch), the reminder planner, avatars, the clipboard, the file
// dialogs, and the support e-mail over the host's channel.

namespace engine {
class BinaryMessenger;
}

namespace app {

class MyApp;

// Call after the root shell is wired; the holders end with the root view.
void wireSettingsScope(MyApp &root);
// The host's messenger that composes the support e-mail (nullptr when it has gone).
void setSupportMailMessenger(engine::BinaryMessenger *messenger);

} // namespace app
