#pragma once

#include <string>
#include <vector>

namespace host {

// The process's arguments after the program path, each as UTF-8. An argument that is not valid
// UTF-8 arrives as an empty string in its place; one longer than 32 767 UTF-16 units is cut there.
std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv);

} // namespace host
