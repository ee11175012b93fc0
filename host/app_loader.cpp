/*
 * Maps the application library into the process, looks up its entry symbol and calls it with the
 * host's window, messenger and arguments. load() has to succeed before start(), which uses the
 * entry pointer it stored. A failure in either returns false and leaves its message in the shared
 * error text.
 */
#include "app_loader.h"

#include "app/entry/host_context.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <dlfcn.h>

namespace host {

AppLoader::~AppLoader() {
    // The library stays mapped until the process ends: Qt objects it created may outlive us.
}

QString AppLoader::defaultLibraryPath() {
    // The program's own file, known before the application object exists.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    const QString folder = program.exists() ? QFileInfo(program.canonicalFilePath()).absolutePath()
                                            : QCoreApplication::applicationDirPath();
    return folder + QStringLiteral("/data/app.so");
}

bool AppLoader::load(const QString &libraryPath) {
    if (!QFileInfo::exists(libraryPath)) {
        _error = QStringLiteral("The application library is missing: %1").arg(libraryPath);
        return false;
    }
    // RTLD_NOW makes a missing function fail here, with a message, instead of at its first call;
    // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
    _handle = dlopen(QFileInfo(libraryPath).absoluteFilePath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        _error = QStringLiteral("The application library cannot be loaded: %1").arg(QString::fromLocal8Bit(dlerror()));
        return false;
    }
    _entry = dlsym(_handle, VELORA_APP_ENTRY_SYMBOL);
    if (!_entry) {
        _error = QStringLiteral("The application library has no entry point %1")
                         .arg(QLatin1String(VELORA_APP_ENTRY_SYMBOL));
        return false;
    }
    return true;
}

bool AppLoader::start(QWidget *window, engine::BinaryMessenger *messenger, const std::vector<std::string> &args) {
    if (!_entry) {
        _error = QStringLiteral("The application library is not loaded");
        return false;
    }
    // The strings are copied first because _argv points into them. Starting again replaces both,
    // which ends the earlier pointers. The array has no closing null, so its length travels beside
    // it.
    _args = args;
    _argv.clear();
    for (const auto &a : _args) _argv.push_back(a.c_str());
    VeloraHostContext context{VELORA_HOST_ABI, window, messenger, int32_t(_argv.size()), _argv.data()};
    const int rc = reinterpret_cast<VeloraAppEntry>(_entry)(&context);
    if (rc != 0) {
        _error = QStringLiteral("The application library refused to start (code %1)").arg(rc);
        return false;
    }
    return true;
}

} // namespace host
