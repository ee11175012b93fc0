#pragma once

// Renders a view to a PNG under the build folder (offscreen platform, fixed size), so a screen
// can be looked at after a test run: <build>/screens/<name>.png.

#include <QCoreApplication>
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
    // Widgets replaced by a rebuild go first, so no stale one is drawn under the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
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

// Where the kit pictures go: VELORA_SCREENS_DIR (set by scripts/screens), else
// <build>/screens/kit; created when missing.
inline QString kitScreensDir() {
    QString dir = qEnvironmentVariable("VELORA_SCREENS_DIR");
#ifdef VELORA_BUILD_DIR
    if (dir.isEmpty()) dir = QStringLiteral(VELORA_BUILD_DIR "/screens/kit");
#endif
    if (dir.isEmpty()) dir = QDir::temp().absoluteFilePath(QStringLiteral("velora_screens/kit"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace vel::test
