#include "qt_tray_icon.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace host {

std::vector<QImage> appIconImages() {
    // A renderer of this thread's own: the pictures may be drawn away from the main thread.
    QSvgRenderer svg(QStringLiteral(":/host/logo.svg"));
    std::vector<QImage> images;
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, s, s));
        p.end();
        images.push_back(std::move(image));
    }
    return images;
}

QIcon appIconFrom(const std::vector<QImage> &images) {
    // Fixed sizes, for the window system and for tray hosts that ask for a pixmap list rather
    // than painting; another size is scaled from the nearest.
    QIcon icon;
    for (const QImage &image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon appIcon() { return appIconFrom(appIconImages()); }

QtTrayIcon::QtTrayIcon(const QIcon &icon, const vel::TrayMenuTexts &texts, QObject *parent)
    : QObject(parent), _menu(std::make_unique<QMenu>()) {
    _menu->setObjectName(QStringLiteral("TrayMenu"));
    QAction *open = _menu->addAction(texts.open);
    QAction *quit = _menu->addAction(texts.quit);
    connect(open, &QAction::triggered, this, [this] {
        if (onOpenCommand) onOpenCommand();
    });
    connect(quit, &QAction::triggered, this, [this] {
        if (onQuitCommand) onQuitCommand();
    });
    _tray = new QSystemTrayIcon(icon, this);
    _tray->setToolTip(QStringLiteral("Velora"));
    _tray->setContextMenu(_menu.get());
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            if (onActivated) onActivated();
        }
    });
}

QtTrayIcon::~QtTrayIcon() {
    if (_tray) _tray->hide();
}

bool QtTrayIcon::ensure(bool reRegister) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (reRegister && _tray->isVisible()) _tray->hide();
    if (!_tray->isVisible()) _tray->show();
    return _tray->isVisible();
}

void QtTrayIcon::setIcon(const QIcon &icon) { _tray->setIcon(icon); }

void QtTrayIcon::remove() { _tray->hide(); }

} // namespace host
