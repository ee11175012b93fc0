#include "qt_tray_icon.h"

#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

namespace host {

namespace {
// The program's icon (assets/icons/logo.svg), drawn from its SVG so it is sharp at every size.
class AppIconEngine : public QIconEngine {
public:
    void paint(QPainter *p, const QRect &rect, QIcon::Mode, QIcon::State) override {
        static QSvgRenderer svg(QStringLiteral(":/host/logo.svg"));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        svg.render(p, QRectF(rect));
        p->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine *clone() const override { return new AppIconEngine; }
};
} // namespace

QIcon appIcon() {
    // Fixed sizes as well, for tray hosts that ask for a pixmap list rather than painting.
    QIcon painted(new AppIconEngine);
    QIcon icon;
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(painted.pixmap(QSize(s, s)));
    return icon;
}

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

void QtTrayIcon::remove() { _tray->hide(); }

} // namespace host
