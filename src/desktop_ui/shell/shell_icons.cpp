#include "desktop_ui/shell/shell_icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace vel::shell {

namespace {

QString frame(const char *body) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
                          "fill=\"none\" stroke=\"#000\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">") +
            QString::fromLatin1(body) + QStringLiteral("</svg>");
}

const QHash<QString, QString> &icons() {
    static const QHash<QString, QString> table = {
            {QStringLiteral("plus"), frame("<path d=\"M12 5v14M5 12h14\" stroke-width=\"2.2\"/>")},
            {QStringLiteral("tasks"),
             frame("<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\" rx=\"3\"/><path d=\"M8 12l2.5 2.5L16 9\"/>")},
            {QStringLiteral("calendar"),
             frame("<rect x=\"4\" y=\"5.5\" width=\"16\" height=\"14.5\" rx=\"2.5\"/><path d=\"M4 10h16M8.5 3.5v4M15.5 "
                   "3.5v4\"/>")},
            {QStringLiteral("boards"),
             frame("<rect x=\"4\" y=\"4\" width=\"4.8\" height=\"16\" rx=\"1.4\"/><rect x=\"9.6\" y=\"4\" width=\"4.8\" "
                   "height=\"11\" rx=\"1.4\"/><rect x=\"15.2\" y=\"4\" width=\"4.8\" height=\"13.5\" rx=\"1.4\"/>")},
            {QStringLiteral("user"),
             frame("<circle cx=\"9.5\" cy=\"8.5\" r=\"3.5\"/><path d=\"M3.5 19.5a6 6 0 0112 0\"/><path "
                   "d=\"M15.5 5.3a3.3 3.3 0 010 6.4M17.5 14.2a6 6 0 013 5.3\"/>")},
            {QStringLiteral("search"), frame("<circle cx=\"11\" cy=\"11\" r=\"6.5\"/><path d=\"M16 16l4 4\"/>")},
            {QStringLiteral("target"),
             frame("<circle cx=\"12\" cy=\"12\" r=\"8\"/><circle cx=\"12\" cy=\"12\" r=\"4.5\"/><circle cx=\"12\" "
                   "cy=\"12\" r=\"1.2\"/>")},
            {QStringLiteral("profile"),
             frame("<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><circle cx=\"12\" cy=\"10\" r=\"3\"/><path d=\"M6.8 "
                   "18.2a6.2 6.2 0 0110.4 0\"/>")},
            {QStringLiteral("update"),
             frame("<path d=\"M12 4v10M7.5 9.5L12 14l4.5-4.5\"/><path d=\"M5 17.5v1.5a1.5 1.5 0 001.5 1.5h11a1.5 1.5 0 "
                   "001.5-1.5v-1.5\"/>")},
            {QStringLiteral("show"),
             frame("<rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"15\" rx=\"2.5\"/><path d=\"M9 4.5v15M12.5 "
                   "10l2 2-2 2\"/>")},
            {QStringLiteral("hide"),
             frame("<rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"15\" rx=\"2.5\"/><path d=\"M9 4.5v15M15 10l-2 2 2 "
                   "2\"/>")},
            {QStringLiteral("gear"),
             frame("<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M12 3.5v2.2M12 18.3v2.2M3.5 12h2.2M18.3 12h2.2M6 "
                   "6l1.6 1.6M16.4 16.4L18 18M6 18l1.6-1.6M16.4 7.6L18 6\"/>")},
            {QStringLiteral("chart"), frame("<path d=\"M5 20V11M10 20V5M15 20v-7M20 20V8\"/>")},
            {QStringLiteral("sync"),
             frame("<path d=\"M19 8.5A7.5 7.5 0 006.2 6.8L4.5 8.5\"/><path d=\"M4.5 4.5v4h4\"/><path d=\"M5 "
                   "15.5a7.5 7.5 0 0012.8 1.7l1.7-1.7\"/><path d=\"M19.5 19.5v-4h-4\"/>")},
            {QStringLiteral("logout"),
             frame("<path d=\"M14 4.5H7a2 2 0 00-2 2v11a2 2 0 002 2h7\"/><path d=\"M11 12h9M17 8.5l3.5 3.5-3.5 "
                   "3.5\"/>")},
            {QStringLiteral("logo"),
             QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 "
                            "32\"><rect width=\"32\" height=\"32\" rx=\"8\" fill=\"#000\"/></svg>")},
            {QStringLiteral("mail"),
             frame("<rect x=\"3.5\" y=\"5.5\" width=\"17\" height=\"13\" rx=\"2.5\"/><path d=\"M4 7l8 6 8-6\"/>")},
            {QStringLiteral("lock"),
             frame("<rect x=\"5\" y=\"10.5\" width=\"14\" height=\"10\" rx=\"2.5\"/><path d=\"M8.5 10.5V8a3.5 3.5 0 017 "
                   "0v2.5\"/>")},
            {QStringLiteral("eye_show"),
             frame("<path d=\"M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z\"/><circle cx=\"12\" "
                   "cy=\"12\" r=\"3\"/>")},
            {QStringLiteral("eye_hide"),
             frame("<path d=\"M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z\"/><path d=\"M4 20L20 "
                   "4\"/>")},
            {QStringLiteral("check"), frame("<path d=\"M5.5 12.5l4 4 9-9\" stroke-width=\"2.4\"/>")},
            {QStringLiteral("back"), frame("<path d=\"M15 5l-7 7 7 7\"/>")},
            {QStringLiteral("close"), frame("<path d=\"M6.5 6.5l11 11M17.5 6.5l-11 11\" stroke-width=\"2.2\"/>")},
    };
    return table;
}

QPixmap drawShellIcon(const QString &name, QSize size, QColor tint, qreal dpr) {
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    const auto it = icons().constFind(name);
    if (it == icons().constEnd()) return pixmap;
    QSvgRenderer renderer(it->toUtf8());
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), tint);
    return pixmap;
}

} // namespace

bool hasShellIcon(const QString &name) { return icons().contains(name); }

QPixmap shellIcon(const QString &name, QSize size, QColor tint, qreal dpr) {
    // Every paint of the sidebar asks for its icons again: each is drawn once per look.
    const QString key = QStringLiteral("vel-shell-icon:%1:%2x%3:%4:%5")
                                .arg(name)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(tint.rgba(), 0, 16)
                                .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap pixmap = drawShellIcon(name, size, tint, dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintShellIcon(QPainter &p, const QRectF &rect, const QString &name, QSize size, QColor tint) {
    const QPixmap pm = shellIcon(name, size, tint, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    const QPointF at(rect.center().x() - size.width() / 2.0, rect.center().y() - size.height() / 2.0);
    p.drawPixmap(at, pm);
}

} // namespace vel::shell
