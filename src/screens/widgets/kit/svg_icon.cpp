/*
 * Draws SVG icons from the compiled-in resource as pixmaps and puts them on screen. paintIcon asks
 * iconPixmap for a picture at the painter's device pixel ratio; that looks in QPixmapCache first
 * and otherwise renders with the parsed file from rendererFor. SvgIcon only holds the asset, size,
 * tint and opacity, and goes through paintIcon when it paints.
 */
#include "screens/widgets/kit/svg_icon.h"

#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/kit_style.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside vel::kit,
// and resourcePath calls it once before it gives out the first path.
static void initIconResource() { Q_INIT_RESOURCE(velora_icons); }

namespace vel::kit {
namespace {

QString resourcePath(const QString &asset) {
    static const bool once = (initIconResource(), true);
    (void)once;
    return QStringLiteral(":/") + asset;
}

QSvgRenderer *rendererFor(const QString &asset) {
    // Parsed once per asset and kept for the life of the process (never torn down at exit, when
    // painting may still run).
    static auto &renderers = *new QHash<QString, QSvgRenderer *>();
    auto it = renderers.find(asset);
    if (it != renderers.end()) return it.value();
    QSvgRenderer *r = nullptr;
    QFile f(resourcePath(asset));
    if (f.open(QIODevice::ReadOnly)) {
        r = new QSvgRenderer(f.readAll());
        if (!r->isValid()) {
            delete r;
            r = nullptr;
        }
    }
    if (!r) {
        static QSet<QString> warned;
        if (!warned.contains(asset)) {
            warned.insert(asset);
            logger().warning(QStringLiteral("Icon not found: ") + asset);
        }
    }
    // A failed load is stored as null too, so a missing or invalid asset is read only once.
    renderers.insert(asset, r);
    return r;
}

} // namespace

bool hasIcon(const QString &assetPath) {
    // The icons are built into the program: whether one is there never changes, and asking the
    // resource tree on every paint of a menu row adds up.
    static QMutex lock;
    static auto &known = *new QHash<QString, bool>();
    QMutexLocker hold(&lock);
    if (auto it = known.constFind(assetPath); it != known.constEnd()) return *it;
    const bool there = QFile::exists(resourcePath(assetPath));
    // The whole table is dropped at 4096 entries, so asking for ever new paths cannot grow it
    // without end.
    if (known.size() >= 4096) known.clear();
    known.insert(assetPath, there);
    return there;
}

QPixmap iconPixmap(const QString &assetPath, QSize size, std::optional<QColor> tint, qreal dpr) {
    if (size.isEmpty()) return {};
    // What alters the pixels is in the key: asset, size, tint with its alpha, and pixel ratio.
    // Leaving one out would return a picture made for another look.
    const QString key = QStringLiteral("vel-icon|%1|%2x%3|%4|%5")
                                .arg(assetPath)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(tint ? QString::number(tint->rgba(), 16) : QStringLiteral("own"))
                                .arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    QSvgRenderer *r = rendererFor(assetPath);
    if (!r) return {};
    // The image is in device pixels: 24 x 24 at a ratio of 1.5 gives 36 x 36. setDevicePixelRatio
    // below makes it draw as 24 x 24 again.
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, QRectF(QPointF(0, 0), QSizeF(size * dpr)));
        if (tint) {
            // SourceIn keeps the alpha already drawn and replaces the colour, so antialiased edges
            // survive the tint.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), *tint);
        }
    }
    img.setDevicePixelRatio(dpr);
    pm = QPixmap::fromImage(img);
    QPixmapCache::insert(key, pm);
    return pm;
}

void paintIcon(QPainter &p, const QRectF &rect, const QString &assetPath, QSize size, std::optional<QColor> tint) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = iconPixmap(assetPath, size, tint, dpr);
    if (pm.isNull()) return;
    const QPointF topLeft(rect.center().x() - size.width() / 2.0, rect.center().y() - size.height() / 2.0);
    p.drawPixmap(topLeft, pm);
}

SvgIcon::SvgIcon(QString assetPath, QSize size, QWidget *parent)
    : QWidget(parent), _asset(std::move(assetPath)), _size(size) {
    setFixedSize(size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgIcon::setAsset(const QString &assetPath) {
    if (_asset == assetPath) return;
    _asset = assetPath;
    update();
}

void SvgIcon::setTint(std::optional<QColor> tint) {
    _tint = tint;
    // A fixed tint drops the role, which would otherwise win in paintEvent.
    _tintRole.reset();
    update();
}

void SvgIcon::setTintRole(std::optional<AppColorRole> role) {
    _tintRole = role;
    update();
}

void SvgIcon::setOpacity(double opacity) {
    _opacity = opacity;
    update();
}

void SvgIcon::paintEvent(QPaintEvent *) {
    if (_asset.isEmpty()) return;
    QPainter p(this);
    p.setOpacity(_opacity);
    std::optional<QColor> tint = _tint;
    if (_tintRole) tint = role(*_tintRole, iconColor());
    paintIcon(p, rect(), _asset, _size, tint);
}

} // namespace vel::kit
