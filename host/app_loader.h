#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;
namespace engine {
class BinaryMessenger;
}

namespace host {

// Loads the application library (data/app.so beside the program) and calls its entry point.
class AppLoader {
public:
    ~AppLoader();

    // Opens the library and resolves the entry; false with error() set when either fails.
    bool load(const QString &libraryPath);
    // Calls the entry with the window, the messenger and the arguments; false when it refuses.
    bool start(QWidget *window, engine::BinaryMessenger *messenger, const std::vector<std::string> &args);
    QString error() const { return _error; }

    static QString defaultLibraryPath(); // <program folder>/data/app.so

private:
    void *_handle = nullptr;
    void *_entry = nullptr;
    QString _error;
    std::vector<std::string> _args; // the entry may keep pointers into these
    std::vector<const char *> _argv;
};

} // namespace host
