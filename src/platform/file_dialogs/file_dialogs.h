#pragma once

// The system's open-file dialog, behind an interface of our own: features ask for files through
// FileDialogs::current(), tests install a stub that answers with prepared paths.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

namespace vel {

struct OpenFileRequest {
    QString title;
    QStringList nameFilters; // "Images (*.png *.jpg)"; empty: any file
    bool multiple = false;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen files' paths; empty when the dialog was cancelled.
    virtual QCoro::Task<QStringList> openFiles(OpenFileRequest request) = 0;

    // The dialogs in use; none until the application (or a test) installs them.
    static FileDialogs *current();
    static void setCurrent(std::shared_ptr<FileDialogs> dialogs);
};

} // namespace vel
