// Build-time tool: renders an SVG icon into the PNGs of an icon theme.
//   velora_render_icon <icon.svg> <theme folder> <name> <size>...
// writes <theme folder>/<size>x<size>/apps/<name>.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Draws the SVG afresh for each requested size and stops at the first failure, so the PNGs of
// earlier sizes stay on disk. The exit code is 2 for missing arguments or a bad size, and 1 when
// the SVG cannot be read or a PNG cannot be written.
int main(int argc, char **argv) {
    // QGuiApplication picks its platform as it is constructed, so this comes first; offscreen lets
    // the tool run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: velora_render_icon <icon.svg> <theme folder> <name> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "velora_render_icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (qsizetype i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size <= 0 || size > 4096) {
            std::fprintf(stderr, "velora_render_icon: bad size %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, which would show wherever the SVG draws
        // nothing.
        image.fill(Qt::transparent);
        {
            // The painter has a block of its own so that it has finished with the image before
            // save() reads it.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, args[3]);
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "velora_render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
