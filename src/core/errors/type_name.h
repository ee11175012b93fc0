#pragma once

#include <QString>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace vel {

// The demangled name of a runtime type, as logs show a failure's kind ("vel::NetworkError");
// the compiler's own name when it cannot be demangled.
inline QString typeName(const std::type_info &type) {
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString out = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return out;
}

inline QString typeName(const std::exception &e) { return typeName(typeid(e)); }

} // namespace vel
