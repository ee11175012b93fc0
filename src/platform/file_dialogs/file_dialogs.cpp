/*
 * Keeps the one FileDialogs in use in a function-local static; current() lends a raw pointer,
 * valid only while that object is owned.
 */
#include "platform/file_dialogs/file_dialogs.h"

namespace vel {

namespace {
std::shared_ptr<FileDialogs> &installed() {
    static std::shared_ptr<FileDialogs> dialogs;
    return dialogs;
}
} // namespace

FileDialogs *FileDialogs::current() { return installed().get(); }
void FileDialogs::setCurrent(std::shared_ptr<FileDialogs> dialogs) { installed() = std::move(dialogs); }

} // namespace vel
