#pragma once

#include <QString>
#include <string>

namespace vel {

// The UTF-8 bytes of a text, as JSON documents and the C libraries take them.
inline std::string utf8(const QString &s) { return s.toStdString(); }

} // namespace vel
