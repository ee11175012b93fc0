/*
 * Converts colours to hexadecimal texts and back, and works out an image's average colour and the
 * text contrast a colour needs. Parsing goes through one strict reader that throws on malformed
 * text; the lenient form wraps it and turns just that failure into a fallback. Nothing here keeps
 * state between calls.
 */
#include "core/extensions/color_to_hex.h"

#include "core/errors/errors.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace vel {
namespace HexColor {

namespace {
// The width of two is a minimum: 10 gives "0A", but a value above 255 would give three digits and
// break the six-digit form, so callers pass 0 to 255.
QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }
int channel255(float f) { return static_cast<int>(f * 255.0f); } // truncated towards zero
} // namespace

QString toHex(const QColor &color, bool leadingHashSign) {
    const QColor c = color.toRgb();
    QString out = hex2(channel255(c.redF())) + hex2(channel255(c.greenF())) + hex2(channel255(c.blueF()));
    return leadingHashSign ? QStringLiteral("#") + out : out;
}

QColor fromHex(const QString &text) {
    QString t = (text.isEmpty() || text == QStringLiteral("#")) ? QStringLiteral("#000000") : text;
    t = t.toUpper();
    t.remove(QLatin1Char('#'));
    if (t.size() == 6) t.prepend(QStringLiteral("FF"));
    if (t.size() != 8) throw FormatError(QStringLiteral("Invalid hexadecimal color format"));
    // Checked one by one because toUInt also accepts a "0X" prefix and surrounding blanks, which
    // could fill up the eight characters. The upper-casing above is why 'A' to 'F' is enough.
    for (QChar ch : t)
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'F')))
            throw FormatError(QStringLiteral("Invalid radix-16 number: ") + t);
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok) throw FormatError(QStringLiteral("Invalid radix-16 number: ") + t);
    // The digits read as alpha, red, green, blue: "80FF0000" is a half-transparent red, and
    // "1E90FF" has become the opaque "FF1E90FF".
    return QColor::fromRgba(value);
}

QColor fromHexOr(const QString &text, const QColor &fallback) {
    try {
        return fromHex(text);
    } catch (const FormatError &) {
        return fallback;
    }
}

QString getAverageHexColor(const QByteArray &encodedImage) {
    QImage image;
    if (!image.loadFromData(encodedImage)) throw FormatError(QStringLiteral("Could not decode the image"));
    // This format fixes the byte order as red, green, blue, alpha on every machine, which the
    // offsets in take() rely on.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    image = QImage();
    const int width = rgba.width();
    const int height = rgba.height();
    if (rgba.sizeInBytes() <= 0 || width <= 0 || height <= 0) return QStringLiteral("#FFFFFF");
    constexpr int kSamples = 50, kStep = 8;
    qint64 r = 0, g = 0, b = 0;
    int count = 0;
    auto take = [&](int x, int y) {
        const uchar *px = rgba.constScanLine(y) + 4 * x; // four bytes per pixel
        r += px[0];
        g += px[1];
        b += px[2];
        ++count;
    };
    // Both divisions round up, as the loops also visit a partial last step: 64 x 40 gives 8 * 5 =
    // 40 samples, 100 x 40 gives 13 * 5 = 65 and takes the grid instead.
    const qint64 stepped = qint64((width + kStep - 1) / kStep) * ((height + kStep - 1) / kStep);
    if (stepped <= kSamples) {
        // A small picture: every 8th pixel of every 8th row.
        for (int y = 0; y < height; y += kStep)
            for (int x = 0; x < width; x += kStep) take(x, y);
    } else {
        // A larger one: the 50 samples spread over the whole picture, one at the middle of each
        // cell of a grid shaped like the picture, so every part of it counts.
        const int columns = std::clamp(int(std::lround(std::sqrt(double(kSamples) * width / height))), 1,
                                       std::min(kSamples, width));
        // The integer division keeps the grid at 50 samples or fewer: 1920 x 1080 gives 9 columns
        // (9.43 rounded) and 50 / 9 = 5 rows, so 45 samples.
        const int rows = std::clamp(kSamples / columns, 1, height);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) take(int((i + 0.5) * width / columns), int((j + 0.5) * height / rows));
    }
    if (count == 0) return QStringLiteral("#FFFFFF");
    auto avg = [count](qint64 sum) { return static_cast<int>(std::lround(static_cast<double>(sum) / count)); };
    return QStringLiteral("#") + hex2(avg(r)) + hex2(avg(g)) + hex2(avg(b));
}

int getContrastColor(const QColor &color) {
    const QColor c = color.toRgb();
    // The weights add up to 1, so the result runs from 0 to 1: pure red (0.299) counts as dark,
    // pure green (0.587) as light.
    const double luminance = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
    return luminance < 0.5 ? 1 : 2;
}

} // namespace HexColor

QColor withAlphaOpacity(const QColor &color, double opacity) {
    QColor c = color.toRgb();
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace vel
