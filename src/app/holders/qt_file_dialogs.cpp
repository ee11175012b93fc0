#include "app/holders/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace vel {

QCoro::Task<QStringList> QtFileDialogs::openFiles(OpenFileRequest request) {
    QWidget *parent = QApplication::activeWindow();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString filter = request.nameFilters.join(QStringLiteral(";;"));
    if (request.multiple) co_return QFileDialog::getOpenFileNames(parent, request.title, folder, filter);
    const QString one = QFileDialog::getOpenFileName(parent, request.title, folder, filter);
    co_return one.isEmpty() ? QStringList() : QStringList{one};
}

} // namespace vel
