#include "display_libraries.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <dlfcn.h>

namespace host {

namespace {
// The platform the toolkit will pick: "-platform <name>" among the arguments, then
// QT_QPA_PLATFORM (a list, the first name is tried first), then the desktop session's kind.
QByteArray platformName(const std::vector<std::string> &args) {
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "-platform" || args[i] == "--platform") return QByteArray::fromStdString(args[i + 1]);
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) return chosen.split(';').first().split(':').first().trimmed();
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return "wayland";
    return "xcb";
}
} // namespace

std::vector<std::string> displayLibraries(const std::vector<std::string> &args) {
    if (platformName(args) != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    std::vector<std::string> out{(plugins + QStringLiteral("/platforms/libqxcb.so")).toStdString(), "libXcursor.so.1"};
    // The keyboard's input context: the one QT_IM_MODULE names, "compose" when it names none.
    const QByteArray im = qgetenv("QT_IM_MODULE");
    if (im.isEmpty() || im == "compose")
        out.push_back((plugins + QStringLiteral("/platforminputcontexts/libcomposeplatforminputcontextplugin.so"))
                              .toStdString());
    else if (im == "ibus")
        out.push_back((plugins + QStringLiteral("/platforminputcontexts/libibusplatforminputcontextplugin.so"))
                              .toStdString());
    return out;
}

void mapDisplayLibraries(const std::vector<std::string> &args) {
    for (const std::string &library : displayLibraries(args)) {
        if (library.front() == '/' && !QFileInfo::exists(QString::fromStdString(library))) continue;
        // Never closed: the toolkit takes the same mapping when it loads the library itself.
        dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
}

} // namespace host
