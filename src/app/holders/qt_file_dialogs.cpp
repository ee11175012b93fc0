#include "app/holders/qt_file_dialogs.h"

#include "screens/widgets/kit/completer.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QWindow>

namespace vel {

namespace {

// The window the dialog stays above: the active one when it is a normal window, else the first
// visible one.
QWindow *transientParent() {
    QWidget *active = QApplication::activeWindow();
    if (active && !(active->windowFlags() & Qt::Popup)) return active->windowHandle();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !(w->windowFlags() & Qt::Popup)) return w->windowHandle();
    return nullptr;
}

} // namespace

QCoro::Task<QStringList> QtFileDialogs::openFiles(OpenFileRequest request) {
    // The toolkit's own dialog, opened without a nested event loop (the caller is a coroutine,
    // which must not sit inside a blocking exec()). It has no parent widget, so the style sheet
    // made for the program's own widgets does not reach it; it stays above the main window as
    // that window's transient window.
    auto *dialog = new QFileDialog(nullptr, request.title, QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    dialog->setObjectName(QStringLiteral("OpenFileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->winId();
    if (QWindow *above = transientParent(); above && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(above);
    // The answer comes once: the chosen files, or none when the dialog is cancelled or goes
    // with its window.
    Completer<QStringList> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) mutable {
        answer.complete(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete({}); });
    dialog->open();
    co_return co_await answer;
}

} // namespace vel
