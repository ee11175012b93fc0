#pragma once

// libFuzzer reads inputs of at most 4 096 bytes unless told otherwise; the parsers of this tree
// must hold up on long texts too, so every target raises the limit to 64 kB unless the command
// line names one.

#include <cstring>
#include <vector>

namespace vel::fuzz {

inline void allowLongInputs(int *argc, char ***argv, const char *limit = "-max_len=65536") {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(const_cast<char *>(limit));
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
}

} // namespace vel::fuzz
