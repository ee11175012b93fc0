#include "host_window.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QChildEvent>
#include <QCloseEvent>
#include <QTimer>
#include <algorithm>

namespace host {

HostWindow::HostWindow(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("HostWindow")); }

bool HostWindow::createMainWindow(const QString &title, QPoint origin, QSize size) {
    setWindowTitle(title);
    // Geometry is in logical pixels; the platform applies the monitor's scale factor.
    setGeometry(QRect(origin, size));
    return true;
}

void HostWindow::prepareFirstFrame() {
    QBackingStore *store = backingStore();
    if (!store || isVisible()) return;
    store->resize(size());
    _preparedRows = 0;
    _preparedHeight = 0;
    QTimer::singleShot(0, this, [this] { prepareNextBand(); });
}

void HostWindow::prepareNextBand() {
    // The window painted its first frame meanwhile (or the store was made again): what is in the
    // memory now is that frame.
    QBackingStore *store = backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (isVisible() || !device || device->devType() != QInternal::Image) return;
    auto *image = static_cast<QImage *>(device);
    if (image->isNull()) return;
    _preparedHeight = image->height();
    // About half a megabyte a turn.
    constexpr qsizetype kBandBytes = 512 * 1024;
    const qsizetype line = image->bytesPerLine();
    const int rows = int(std::max<qsizetype>(1, kBandBytes / std::max<qsizetype>(1, line)));
    const int end = std::min(_preparedHeight, _preparedRows + rows);
    // One write per page; the rest of the page comes zeroed with it. (The constant view: the
    // store's image is never copied here.)
    auto *bits = const_cast<uchar *>(image->constBits());
    const qsizetype from = qsizetype(_preparedRows) * line, to = qsizetype(end) * line;
    for (qsizetype at = from; at < to; at += 4096) bits[at] = 0;
    _preparedRows = end;
    if (_preparedRows < _preparedHeight) QTimer::singleShot(0, this, [this] { prepareNextBand(); });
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
            // The window is never smaller than its content allows.
            if (minimumSize() != w->minimumSize()) setMinimumSize(w->minimumSize());
            w->setGeometry(rect());
            break;
        }
    }
}

} // namespace host
