#include "host_window.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>

namespace host {

HostWindow::HostWindow(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("HostWindow")); }

bool HostWindow::createMainWindow(const QString &title, QPoint origin, QSize size) {
    setWindowTitle(title);
    // Geometry is in logical pixels; the platform applies the monitor's scale factor.
    setGeometry(QRect(origin, size));
    return true;
}

void HostWindow::closeEvent(QCloseEvent *event) {
    if (_closeHandler && !_closeHandler()) {
        event->ignore();
        return;
    }
    event->accept();
    if (_quitWhenClosed) QApplication::quit();
}

void HostWindow::childEvent(QChildEvent *event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildPolished) fitContent();
}

void HostWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitContent();
}

void HostWindow::fitContent() {
    // The first child widget is the application's content: it always fills the window.
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow()) {
            // The window is never smaller than its content allows.
            if (minimumSize() != w->minimumSize()) setMinimumSize(w->minimumSize());
            w->setGeometry(rect());
            break;
        }
    }
}

} // namespace host
