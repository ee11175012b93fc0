#pragma once

// A source position taken where a call is written, as std::source_location gives it. Compilers
// without the builtin that the standard library's type needs (clang before 15 over libstdc++,
// which the fuzz preset builds with) get the same interface from the older builtins.

#include <source_location>

namespace vel {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
public:
    constexpr SourceLocation() noexcept = default;
    static constexpr SourceLocation current(const char *file = __builtin_FILE(),
                                            const char *function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) noexcept {
        SourceLocation at;
        at._file = file;
        at._function = function;
        at._line = line;
        at._column = column;
        return at;
    }
    constexpr const char *file_name() const noexcept { return _file; }
    constexpr const char *function_name() const noexcept { return _function; }
    constexpr unsigned line() const noexcept { return _line; }
    constexpr unsigned column() const noexcept { return _column; }

private:
    const char *_file = "";
    const char *_function = "";
    unsigned _line = 0;
    unsigned _column = 0;
};
#endif

} // namespace vel
