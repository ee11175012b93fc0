#pragma once

#include "platform/file_dialogs/file_dialogs.h"

namespace vel {

// The desktop's own open-file dialog (the one of the toolkit, which asks the desktop's portal
// where there is one).
class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFileRequest request) override;
};

} // namespace vel
