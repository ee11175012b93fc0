#pragma once

#include <string>
#include <vector>

namespace host {

// The libraries the toolkit loads while it connects to the display (the X11 platform plug-in, the
// cursor library it opens for the cursor theme, the keyboard input context plug-in), for this
// program's arguments and environment: each as the full path or the name that dlopen takes.
// Empty when the start will not use X11 (another platform was asked for, a Wayland session).
std::vector<std::string> displayLibraries(const std::vector<std::string> &args);

// Maps those libraries, so that the toolkit finds them loaded when it connects to the display:
// their loading and symbol binding come before the connection, when the window system and the
// program's loop have nothing to wait for. A library that is missing is left to the toolkit.
void mapDisplayLibraries(const std::vector<std::string> &args);

} // namespace host
