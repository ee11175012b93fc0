#include "screens/widgets/kit/backdrop_blur.h"

#include <QPainter>
#include <cmath>
#include <vector>

namespace vel::kit {
namespace {

// Box sizes whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 12 * wl - 9) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
    return sizes;
}

void boxPass(const QRgb *src, QRgb *dst, int w, int h, int r, bool horizontal) {
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    const double inv = 1.0 / (2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb {
            i = std::clamp(i, 0, len - 1);
            return horizontal ? src[line * w + i] : src[i * w + line];
        };
        double a = 0, rr = 0, g = 0, b = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb p = at(i);
            a += qAlpha(p), rr += qRed(p), g += qGreen(p), b += qBlue(p);
        }
        for (int i = 0; i < len; ++i) {
            QRgb &out = horizontal ? dst[line * w + i] : dst[i * w + line];
            out = qRgba(int(rr * inv + 0.5), int(g * inv + 0.5), int(b * inv + 0.5), int(a * inv + 0.5));
            const QRgb add = at(i + r + 1), sub = at(i - r);
            a += qAlpha(add) - qAlpha(sub);
            rr += qRed(add) - qRed(sub);
            g += qGreen(add) - qGreen(sub);
            b += qBlue(add) - qBlue(sub);
        }
    }
}

} // namespace

QImage blurImage(const QImage &image, double sigma) {
    if (image.isNull() || sigma <= 0.3) return image;
    QImage work = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize full = work.size();
    double s = sigma;
    int scale = 1;
    while (s > 6 && work.width() / (scale * 2) >= 8 && work.height() / (scale * 2) >= 8) {
        scale *= 2;
        s /= 2;
    }
    if (scale > 1) work = work.scaled(full / scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int w = work.width(), h = work.height();
    std::vector<QRgb> a(reinterpret_cast<const QRgb *>(work.constBits()),
                        reinterpret_cast<const QRgb *>(work.constBits()) + size_t(w) * h);
    std::vector<QRgb> b(a.size());
    for (int box : boxesFor(s)) {
        const int r = (box - 1) / 2;
        boxPass(a.data(), b.data(), w, h, r, true);
        boxPass(b.data(), a.data(), w, h, r, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::memcpy(out.bits(), a.data(), a.size() * sizeof(QRgb));
    if (scale > 1) out = out.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage grabBeneathOverlay(QWidget *overlayLayer, const QRect &rect) {
    if (!overlayLayer || !overlayLayer->parentWidget() || rect.isEmpty()) return {};
    QWidget *root = overlayLayer->parentWidget();
    const qreal dpr = root->devicePixelRatioF();
    QImage image((rect.size() * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(root->palette().window().color());
    QPainter p(&image);
    const QRect inRoot = rect.translated(overlayLayer->pos());
    for (QObject *o : root->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w == overlayLayer || w->isWindow() || !w->isVisible()) continue;
        const QRect part = inRoot.intersected(w->geometry());
        if (part.isEmpty()) continue;
        w->render(&p, part.topLeft() - inRoot.topLeft(), QRegion(part.translated(-w->pos())),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return image;
}

} // namespace vel::kit
