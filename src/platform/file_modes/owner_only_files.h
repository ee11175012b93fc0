#pragma once

#include <QString>

namespace vel {

// Files and folders the program creates from now on are owner-only: 0600 and 0700 whatever
// mode a library asks for (the process's umask becomes 077). Returns the mask it replaced.
unsigned makeNewFilesOwnerOnly();

// Narrows what an earlier version left readable by others under `root`: the folder and every
// folder below it to 0700, every file to 0600 (only group and other bits are taken away).
// Symbolic links are not followed. Returns how many entries were narrowed.
int narrowToOwner(const QString &root);

} // namespace vel
