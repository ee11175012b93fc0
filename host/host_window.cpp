#include "host_window.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QTimer>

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

void HostWindow::showWithFirstContent(std::function<void()> shown) {
    _onContent = std::move(shown);
    contentArrived();
}

void HostWindow::contentArrived() {
    if (!_onContent) return;
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow() && w->isVisibleTo(this)) {
            auto shown = std::move(_onContent);
            _onContent = {};
            fitContent();
            if (!isVisible()) show();
            shown();
            return;
        }
}

void HostWindow::childEvent(QChildEvent *event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType()) event->child()->installEventFilter(this);
    if (event->type() == QEvent::ChildRemoved) event->child()->removeEventFilter(this);
    if (event->type() == QEvent::ChildPolished) fitContent();
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event) {
    // A view asked to show in the hidden window: the window follows once that show has finished,
    // in the next turn.
    if (event->type() == QEvent::ShowToParent && _onContent && !_contentCheckQueued && watched->parent() == this) {
        _contentCheckQueued = true;
        QTimer::singleShot(0, this, [this] {
            _contentCheckQueued = false;
            contentArrived();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitContent();
}

void HostWindow::fitContent() {
    // The first child widget is the application's content: it always fills the window.
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow()) {
            w->setGeometry(rect());
            break;
        }
    }
}

} // namespace host
