#pragma once

#include <QString>

#include <functional>

namespace vel {

// The program's own folder for files it makes for a moment (a cropped picture, a pasted one, a
// cover being chosen): inside the profile's data folder, owner-only, never the system's shared
// temporary folder. Made when asked for; empty when it cannot be made.
QString privateTempFolder();

// A new folder of its own inside privateTempFolder() (for one pick or one paste), made
// owner-only; empty when it cannot be made. The caller removes it, or sign-out does.
QString newPrivateTempFolder(const QString &prefix);

// Removes everything inside privateTempFolder() (the folder itself stays). What an earlier
// version left in the shared temporary folder under the names it used goes too, when it is this
// user's. Returns false when something could not be removed.
bool clearPrivateTemp();

// Work that writes into the private folder on a thread of its own registers here what ends it
// (its last write made, no later one started), under a name of its own (a second registration
// under the same name replaces the first). clearPrivateTemp() runs them first, so nothing of the
// account is written after the folder was emptied.
void beforeClearingPrivateTemp(const QString &name, std::function<void()> end);
// Runs what was registered, as clearPrivateTemp() does before it removes anything.
void endPrivateTempWriters();

} // namespace vel
