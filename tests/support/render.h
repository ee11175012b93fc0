#pragma once

// Renders a view to a PNG under the build folder (offscreen platform, fixed size), so a screen
// can be looked at after a test run: <build>/screens/<name>.png.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace vel::test {

inline QString renderToPng(QWidget &view, const QString &name, QSize size = QSize(1280, 720)) {
    view.resize(size);
    view.ensurePolished();
    if (!view.isVisible()) view.show();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
#ifdef VELORA_BUILD_DIR
    const QString dir = QStringLiteral(VELORA_BUILD_DIR "/screens");
#else
    const QString dir = QDir::temp().absoluteFilePath(QStringLiteral("velora_screens"));
#endif
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

} // namespace vel::test
