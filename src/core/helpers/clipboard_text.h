#pragma once

#include <QString>
#include <functional>

namespace vel {

// Plain text onto the system clipboard. The default writer uses the application's clipboard;
// tests and the platform layer install their own.
class ClipboardText {
public:
    using Writer = std::function<void(const QString &)>;
    static void set(const QString &text);
    // nullptr restores the default writer.
    static void setWriter(Writer writer);
};

} // namespace vel
