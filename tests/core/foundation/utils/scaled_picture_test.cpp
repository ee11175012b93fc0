// Pictures read from disk for showing: decoded at the size they are shown, and refused unread
// when their header announces a picture too large to hold.
#include "core/utils/images/scaled_picture.h"
#include "support/temp_env.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vel;

namespace scaled_picture_test {

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of its signature, a valid header chunk announcing width x height and the start of an
// image data chunk: all a reader needs to tell the size, and no picture.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    QByteArray chunk("IHDR");
    char be[4];
    qToBigEndian(width, be);
    chunk.append(be, 4);
    qToBigEndian(height, be);
    chunk.append(be, 4);
    chunk.append("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    out.append(be, 4).append(chunk);
    qToBigEndian(crc32(chunk), be);
    out.append(be, 4);
    const QByteArray data("IDAT\x78\x9c", 6);
    qToBigEndian(quint32(2), be);
    out.append(be, 4).append(data);
    qToBigEndian(crc32(data), be);
    out.append(be, 4);
    return out;
}

QString write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(CoverScaledPicture, APictureIsDecodedNoLargerThanTheBoxItIsShownIn) {
    test::TempEnv env;
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(QColor(200, 40, 40));
    const QString path = env.path(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(path));
    struct Case {
        QSize box;
        Qt::AspectRatioMode mode;
        QSize decoded;
    };
    for (const Case &c : {Case{{300, 150}, Qt::KeepAspectRatioByExpanding, {300, 200}},
                          Case{{300, 150}, Qt::KeepAspectRatio, {225, 150}},
                          Case{{6000, 6000}, Qt::KeepAspectRatioByExpanding, {3000, 2000}}}) {
        const QImage image = readScaledPicture(path, c.box, c.mode);
        EXPECT_EQ(image.size(), c.decoded) << c.box.width() << "x" << c.box.height();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(200, 40, 40));
    }
}

TEST(CoverScaledPicture, AHugeOrBrokenPictureIsRefusedWithoutBeingDecoded) {
    test::TempEnv env;
    // The header is read: a small one of the same form decodes as far as its header goes.
    ASSERT_EQ(QImageReader(write(env.path(QStringLiteral("ok.png")), pngHeaderOnly(40, 30))).size(), QSize(40, 30));
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
            {"an edge beyond the limit", pngHeaderOnly(40000, 10)},
            {"more pixels than the limit", pngHeaderOnly(9000, 9000)},
            {"no picture at all", QByteArray("not a picture")},
            {"an empty file", QByteArray()},
    };
    for (const auto &c : cases) {
        const QString path = write(env.path(QStringLiteral("case.png")), c.bytes);
        EXPECT_TRUE(readScaledPicture(path, QSize(300, 150)).isNull()) << c.name;
    }
    EXPECT_TRUE(readScaledPicture(env.path(QStringLiteral("missing.png")), QSize(300, 150)).isNull());
}

TEST(CoverScaledPicture, EachReaderKeepsItsOwnLimitsAndScaling) {
    test::TempEnv env;
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(QColor(20, 90, 200));
    const QString path = env.path(QStringLiteral("wide.png"));
    ASSERT_TRUE(wide.save(path));
    struct Case {
        const char *name;
        PictureScaling scaling;
        PictureLimits limits;
        QSize decoded; // 0 x 0: refused
    };
    const Case cases[] = {
            {"a smaller picture keeps its size", PictureScaling::shrinkOnly, {}, {400, 200}},
            {"or is scaled up to its box", PictureScaling::toBox, {}, {800, 400}},
            {"an edge at the reader's own limit", PictureScaling::shrinkOnly, {400, 80000}, {400, 200}},
            {"an edge past the reader's own limit", PictureScaling::shrinkOnly, {399, 80000}, {0, 0}},
            {"more pixels than the reader's own limit", PictureScaling::shrinkOnly, {20000, 79999}, {0, 0}},
    };
    for (const Case &c : cases) {
        const QImage image = readScaledPicture(path, QSize(800, 400), Qt::KeepAspectRatio, c.scaling, c.limits);
        EXPECT_EQ(image.size(), c.decoded) << c.name;
    }

    // The decoder's memory bound is one for the whole process: a reader that set a small one for
    // its own pictures does not make this reader refuse a picture its limits accept, and keeps
    // its own bound afterwards.
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    const QString big = env.path(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(big));
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    const QImage read = readScaledPicture(big, QSize(2000, 2000), Qt::KeepAspectRatio);
    const int after = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(before);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(read.size(), QSize(1200, 900));
}

} // namespace scaled_picture_test
