/*
 * Checks that attachment pictures lose their metadata but not their correct look, and that an
 * avatar file is replaced completely or not at all. The helpers build encoded pictures and a small
 * hand-made EXIF block, because the tests need to know exactly what went in. Results are read back
 * from a temporary directory and judged by their bytes and by decoding them again. The failure
 * cases also look at what is left on disk.
 */
#include "core/errors/errors.h"
#include "core/utils/images/avatar_file.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace vel;

namespace {

QByteArray encode(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}

// A little-endian EXIF block with the orientation tag and a GPS IFD pointer.
QByteArray exifSegment(quint16 orientation) {
    // The header has zero bytes inside, so the length of 8 is given explicitly; otherwise the text
    // would end at the first zero. Its last four bytes say that the first directory starts at
    // offset 8.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](quint16 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) tiff.append(char((v >> (8 * i)) & 0xFF));
    };
    // Two entries follow, each of 12 bytes: tag, type, count and a value field of four bytes.
    u16(2);
    u16(0x0112);
    u16(3);
    u32(1);
    u16(orientation);
    // The orientation takes two bytes of its four-byte value field, so this fills the rest.
    u16(0); // Orientation
    u16(0x8825);
    u16(4);
    u32(1);
    // The header takes 8 bytes, the entry count 2, two entries 24 and the next-directory offset 4,
    // which makes 38. Another entry above would move this offset by 12.
    u32(38); // GPS IFD at offset 38
    u32(0);
    u16(1);
    u16(0x0001);
    u16(2);
    u32(2);
    tiff.append("N\0", 2);
    u16(0); // GPSLatitudeRef "N"
    u32(0);
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xFF\xE1", 2);
    // The segment length includes its own two bytes and is big-endian, unlike the block inside.
    // Here the payload is 62 bytes, so 64 is written.
    const int len = payload.size() + 2;
    seg.append(char(len >> 8)).append(char(len & 0xFF));
    return seg + payload;
}

QByteArray jpegWithExif(const QImage &image, quint16 orientation) {
    QByteArray jpeg = encode(image, "JPEG");
    // A JPEG starts with a two-byte marker, and the EXIF segment has to come directly after it.
    return jpeg.left(2) + exifSegment(orientation) + jpeg.mid(2);
}

// A file that cannot be opened gives empty bytes, so checks that something is absent need another
// check that the file has content.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ImageExif, StrippableNames) {
    // Covers upper case, a Windows path and a name with two dots, where the last part decides.
    for (const char *yes : {"Photo.JPG", "C:\\pics\\a.webp", "x.jpeg", "a.b.png"})
        EXPECT_TRUE(canStripAttachmentExif(yes)) << yes;
    for (const char *no : {"clip.mp4", "scan.pdf", "README"}) EXPECT_FALSE(canStripAttachmentExif(no)) << no;
    // A bare extension without a dot is accepted as well, while "README" above is not.
    EXPECT_TRUE(canStripAttachmentExif("png"));
}

TEST(ImageExif, JpegLosesExifAfterItsOrientationIsApplied) {
    test::TempEnv env;
    // 40 x 20, left half red: orientation 6 (turn 90 degrees clockwise) makes it 20 x 40, red on top.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) image.setPixelColor(x, y, Qt::red);
    const QByteArray source = jpegWithExif(image, 6);
    // Makes sure that the input really has the block; without this the later check for its absence
    // could pass for nothing.
    ASSERT_TRUE(source.contains(QByteArray("Exif\0\0", 6)));
    const QString written = test::waitFor([&]() -> QCoro::Task<QString> {
        QFile f(env.path("in.jpg"));
        f.open(QIODevice::WriteOnly);
        f.write(source);
        // Closing writes out the buffered bytes before the helper opens the file by its path.
        f.close();
        co_return co_await removeExifMetadataInIsolate(env.path("out.jpg"), env.path("in.jpg"));
    }());
    EXPECT_EQ(written, env.path("out.jpg"));
    const QByteArray out = readAll(written);
    EXPECT_FALSE(out.contains(QByteArray("Exif\0\0", 6)));
    EXPECT_TRUE(out.startsWith("\xFF\xD8"));
    QImage result;
    ASSERT_TRUE(result.loadFromData(out));
    EXPECT_EQ(result.size(), QSize(20, 40));
    // JPEG is lossy, so the colours are tested against a threshold. Row 5 lies in the upper, red
    // half and row 35 in the lower, blue one.
    EXPECT_GT(result.pixelColor(10, 5).red(), 200);
    EXPECT_GT(result.pixelColor(10, 35).blue(), 200);
}

TEST(ImageExif, PngKeepsItsFormatWithoutTextChunksAndWebpNamesNeverHoldJpeg) {
    test::TempEnv env;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    image.setText("Author", "somebody secret");
    const QByteArray png = encode(image, "PNG");
    ASSERT_TRUE(png.contains("somebody secret"));
    const QString pngOut = removeExifMetadata(png, env.path("a.png"));
    const QByteArray cleaned = readAll(pngOut);
    EXPECT_TRUE(cleaned.startsWith("\x89PNG"));
    EXPECT_FALSE(cleaned.contains("somebody secret"));

    const QString webpOut =
            removeExifMetadata(jpegWithExif(image.convertToFormat(QImage::Format_RGB32), 1), env.path("b.webp"));
    const QByteArray webpBytes = readAll(webpOut);
    QBuffer buf;
    buf.setData(webpBytes);
    QImageReader reader(&buf);
    const QByteArray format = reader.format();
    // Writing WebP depends on an image plugin. Either the file really is WebP, or the returned
    // path must have changed to .jpg, so callers have to use that path and not the one they
    // passed.
    if (webpOut.endsWith(".webp")) EXPECT_EQ(format, "webp");
    else EXPECT_EQ(webpOut, env.path("b.jpg"));
    EXPECT_FALSE(webpBytes.contains(QByteArray("Exif\0\0", 6)));

    QFile text(env.path("notes.jpg"));
    text.open(QIODevice::WriteOnly);
    text.write("just some text, not a picture");
    text.close();
    try {
        test::waitFor(removeExifMetadataInIsolate(env.path("clean.jpg"), env.path("notes.jpg")));
        FAIL();
    } catch (const FormatError &e) {
        EXPECT_EQ(e.message(), "Не удалось декодировать изображение");
    }
    // A failed decode must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(env.path("clean.jpg")));
}

TEST(AvatarFile, ReplacesInOneStepOrLeavesTheOldPicture) {
    test::TempEnv env;
    const QString target = env.path("avatar.png");
    auto leftovers = [&] { return QDir(env.root()).entryList({"*.tmp"}, QDir::Files); };
    writeAvatarFile(target, "first");
    EXPECT_EQ(readAll(target), "first");
    writeAvatarFile(target, "second", [] { return true; });
    EXPECT_EQ(readAll(target), "second");
    // The condition says that this picture is no longer wanted. The write is skipped without an
    // error and the old content stays.
    writeAvatarFile(target, "outdated", [] { return false; });
    EXPECT_EQ(readAll(target), "second");
    EXPECT_TRUE(leftovers().isEmpty());

    // A failing rename (the target is a directory) passes the failure on and cleans up.
    const QString dirTarget = env.path("folder");
    // The inner folder keeps the target from being empty, so it cannot simply be replaced.
    ASSERT_TRUE(QDir().mkpath(dirTarget + "/inside"));
    struct Sink : LogSink {
        QStringList lines;
        void write(const LogRecord &r) override { lines << r.message; }
    };
    auto sink = std::make_shared<Sink>();
    logger().addSink(sink);
    EXPECT_THROW(writeAvatarFile(dirTarget, "x"), PlatformError);
    logger().removeSink(sink);
    // The log line names the type of the error, and the caller still receives the error itself.
    EXPECT_TRUE(sink->lines.contains("Не удалось записать аватар: vel::PlatformError"));
    EXPECT_TRUE(QFileInfo(dirTarget).isDir());
    EXPECT_TRUE(leftovers().isEmpty());
}
