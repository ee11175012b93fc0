// The recognition model's archive: unpacked beside its folder and moved into place whole;
// entries that would leave the folder are refused; a folder that fails to load goes away so the
// next capture unpacks again. And the microphone's samples converted to 16 kHz mono.
#include "platform/voice/model_archive.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <zlib.h>

using namespace vel;
using namespace vel::test;

namespace model_archive_test {

// One entry for makeZip(). The defaults give a regular, stored file that declares its true size;
// setting method and size lets a test write headers that disagree with the bytes behind them.
struct ZipItem {
    QByteArray name, data;
    bool link = false;
    quint16 method = 0;          // 8: data is raw deflate
    std::optional<quint32> size; // the size the entry declares (else the data's)
};

// ZIP numbers are little-endian: 0x1234 is written as 34 12.
void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
// The low half goes first, so 0x04034b50 becomes the bytes 50 4b 03 04, which begin with the
// letters PK.
void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xffff)), put16(b, quint16(v >> 16)); }

// A ZIP of stored entries, as the archive tools write them.
QByteArray makeZip(const QList<ZipItem> &items) {
    // Both parts grow in one pass: out takes each local header with its data, dir takes the
    // matching directory record, and dir is appended after the last entry.
    QByteArray out, dir;
    for (const ZipItem &i : items) {
        // Taken before the header is written, because the directory record has to point at the
        // header's first byte.
        const quint32 offset = quint32(out.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(i.data.constData()), uInt(i.data.size())));
        const quint32 size = i.size.value_or(quint32(i.data.size()));
        put32(out, 0x04034b50), put16(out, 10), put16(out, 0), put16(out, i.method), put32(out, 0), put32(out, crc);
        // The packed size is the real byte count, while the unpacked size is whatever the entry
        // declares. A reader can therefore find the data even when the declaration is false.
        put32(out, quint32(i.data.size())), put32(out, size), put16(out, quint16(i.name.size()));
        put16(out, 0);
        out += i.name + i.data;
        // The high byte 3 says the entry was made on Unix, which gives the upper half of the
        // external attributes the meaning of a Unix file mode.
        put32(dir, 0x02014b50), put16(dir, quint16((3 << 8) | 20)), put16(dir, 10), put16(dir, 0), put16(dir, i.method);
        put32(dir, 0), put32(dir, crc), put32(dir, quint32(i.data.size())), put32(dir, size);
        put16(dir, quint16(i.name.size())), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        // The mode is octal: 0120777 marks a symbolic link, whose data is its target, and 0100644
        // a regular file.
        put32(dir, (i.link ? 0120777u : 0100644u) << 16), put32(dir, offset);
        dir += i.name;
    }
    const quint32 dirAt = quint32(out.size());
    out += dir;
    // The end record holds the entry count twice, for this disk and for the whole archive, then
    // the directory's size and its offset.
    put32(out, 0x06054b50), put16(out, 0), put16(out, 0), put16(out, quint16(items.size()));
    put16(out, quint16(items.size())), put32(out, quint32(dir.size())), put32(out, dirAt), put16(out, 0);
    return out;
}

// Raw deflate, as a ZIP entry holds it.
QByteArray rawDeflate(const QByteArray &data) {
    z_stream z{};
    // Negative window bits make zlib leave out its own header and trailer, which a ZIP entry does
    // not carry.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound() gives the worst-case size, so a single deflate() call with Z_FINISH has room
    // to complete; the buffer is cut to the real length afterwards.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Hidden entries are listed too, so a leftover whose name starts with a dot would also be seen.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

TEST(ModelArchive, UnpacksIntoPlaceAndRefusesEntriesThatLeaveTheFolder) {
    TempEnv env;
    const QString root = env.path(QStringLiteral("models"));
    QDir().mkpath(root);
    const QString folder = root + QStringLiteral("/small-ru");
    // The archive lies beside the folder under the same name plus .zip. Its top directory is
    // dropped on the way: small-ru/conf/model.conf ends up as conf/model.conf inside the folder.
    writeFile(folder + QStringLiteral(".zip"),
              makeZip({{"small-ru/", ""},
                       {"small-ru/conf/model.conf", "--rate=16000"},
                       {"small-ru/am/final.mdl", "AM"}}));
    EXPECT_EQ(ensureModelFolder(folder), folder);
    QFile conf(folder + QStringLiteral("/conf/model.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_EQ(conf.readAll(), QByteArray("--rate=16000"));
    EXPECT_EQ(entriesOf(root), (QStringList{QStringLiteral("small-ru"), QStringLiteral("small-ru.zip")}))
            << "the temporary folder is gone";

    // The name with a NUL is passed with its length of 9, since a plain literal would end at the
    // NUL and give the harmless name m/a.
    const struct {
        const char *why;
        ZipItem bad;
    } refused[] = {
            {"parent step", {"m/../../evil.txt", "x"}},
            {"absolute", {"/tmp/evil.txt", "x"}},
            {"drive", {"C:/evil.txt", "x"}},
            {"link", {"m/link", "/etc/passwd", true}},
            {"NUL in the name", {QByteArray("m/a\0b.txt", 9), "x"}},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.why);
        const QString target = root + QStringLiteral("/bad");
        // A good entry comes first, so a reader that wrote entries as it checked them would
        // already have unpacked something when it met the bad one.
        writeFile(target + QStringLiteral(".zip"), makeZip({{"m/ok.txt", "fine"}, r.bad}));
        try {
            ensureModelFolder(target);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error &e) {
            // Refused from the directory, before anything is written.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("refused archive entry"))) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/../evil.txt")));
        // The three are small-ru, small-ru.zip and bad.zip.
        EXPECT_EQ(entriesOf(root).size(), 3) << "nothing left behind";
    }
    writeFile(root + QStringLiteral("/bad.zip"), "<html>not a zip</html>");
    EXPECT_THROW(ensureModelFolder(root + QStringLiteral("/bad")), std::runtime_error);
    EXPECT_THROW(ensureModelFolder(root + QStringLiteral("/absent")), std::runtime_error);
}

TEST(ModelArchiveBomb, SizesAreCheckedAgainstTheBytesAndTheTotalIsCapped) {
    TempEnv env;
    const QString root = env.path(QStringLiteral("models"));
    QDir().mkpath(root);
    const QByteArray zeros = rawDeflate(QByteArray(8 << 20, '\0')); // 8 MB in about 8 kB
    // Bytes that do not compress, claimed to unpack to 1 GB each: within deflate's ratio, five
    // of them pass the total.
    QByteArray noise(1100 * 1024, Qt::Uninitialized);
    // A fixed formula gives the same noise on each run. 1 GB from these 1,126,400 bytes is a ratio
    // of about 953, below the roughly 1032 that deflate can reach, so a check of the ratio alone
    // would let each entry through.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    QList<ZipItem> tooMany;
    // The loop runs up to and including the limit, which makes exactly one entry too many.
    for (int i = 0; i <= kMaxModelArchiveEntries; ++i) tooMany.push_back({"m/" + QByteArray::number(i), ""});
    QList<ZipItem> pastTheTotal;
    for (int i = 0; i < 5; ++i) pastTheTotal.push_back({"m/" + QByteArray::number(i), noise, false, 8, 1u << 30});
    const struct {
        const char *why;
        QList<ZipItem> items;
    } bombs[] = {
            {"declares 4 GB from a few bytes", {{"m/big", zeros.left(64), false, 8, 0xFFFFFFFFu}}},
            {"inflates past what it declares", {{"m/liar", zeros, false, 8, 1024}}},
            {"stored, declaring more than its bytes", {{"m/stored", "abc", false, 0, 1u << 20}}},
            {"more entries than any model", tooMany},
            {"more bytes in all than the cap", pastTheTotal},
    };
    for (const auto &b : bombs) {
        SCOPED_TRACE(b.why);
        const QString target = root + QStringLiteral("/bomb");
        // Each round overwrites the same archive, so the listing below holds one name whatever
        // came before.
        writeFile(target + QStringLiteral(".zip"), makeZip(b.items));
        EXPECT_THROW(ensureModelFolder(target), std::runtime_error);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(entriesOf(root), QStringList{QStringLiteral("bomb.zip")}) << "nothing left behind";
    }
    // A real deflated entry of 8 MB unpacks whole, in pieces.
    const QString folder = root + QStringLiteral("/real");
    writeFile(folder + QStringLiteral(".zip"), makeZip({{"real/am/final.mdl", zeros, false, 8, 8u << 20}}));
    EXPECT_EQ(ensureModelFolder(folder), folder);
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/am/final.mdl")).size(), 8 << 20);
}

TEST(ModelArchive, AFolderThatFailsToLoadIsRemovedSoTheNextCaptureUnpacksAgain) {
    TempEnv env;
    const QString folder = env.path(QStringLiteral("ru"));
    writeFile(folder + QStringLiteral(".zip"), makeZip({{"ru/model.conf", "broken"}}));
    int loads = 0;
    // Stands in for the recogniser's loader. The return type is spelled out because the body only
    // throws, and a deduced type would be void.
    const auto failing = [&](const QString &) -> std::shared_ptr<OfflineModel> {
        ++loads;
        throw std::runtime_error("Failed to load model");
    };
    EXPECT_THROW(loadModelFromFolder(folder, failing), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_THROW(loadModelFromFolder(folder, failing), std::runtime_error);
    EXPECT_EQ(loads, 2) << "unpacked and tried again";
    // Without the library the recogniser answers the same way, never a crash.
    qputenv("VELORA_VOSK_LIBRARY", env.path(QStringLiteral("absent/libvosk.so")).toUtf8());
    EXPECT_THROW(loadVoskModel(folder), std::runtime_error);
    // The environment belongs to the process, so a value left set would reach the tests that
    // follow.
    qunsetenv("VELORA_VOSK_LIBRARY");
}

TEST(ModelArchive, TheRecogniserLibraryRefusesAFolderWithoutAModel) {
    if (voskLibraryPath().isEmpty()) GTEST_SKIP() << "the recogniser library was not fetched (scripts/bootstrap)";
    TempEnv env;
    const QString empty = env.path(QStringLiteral("empty-model"));
    QDir().mkpath(empty);
    try {
        loadVoskModel(empty);
        ADD_FAILURE() << "an empty folder loaded";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Failed to load model");
    }
}

TEST(SpeechPcm, DeviceSamplesBecomeSixteenKilohertzMono) {
    QAudioFormat f;
    f.setSampleRate(48000);
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Float);
    QByteArray in;
    for (int i = 0; i < 4800; ++i) { // 0.1 s: left 0.5, right 0.0
        const float l = 0.5f, r = 0.0f;
        in.append(reinterpret_cast<const char *>(&l), 4).append(reinterpret_cast<const char *>(&r), 4);
    }
    // Carries the resampling position from one block to the next. The 38,400 input bytes are cut
    // at 19,200, which is 2400 whole frames of 8 bytes, so no frame is split; at one sample for
    // three frames the blocks together give 1600.
    double phase = 0;
    const QByteArray a = toSpeechPcm(in.left(in.size() / 2), f, phase);
    const QByteArray b = toSpeechPcm(in.mid(in.size() / 2), f, phase);
    EXPECT_EQ((a.size() + b.size()) / 2, 1600) << "0.1 s at 16 kHz across two blocks";
    const auto *s = reinterpret_cast<const qint16 *>(a.constData());
    // The mean of 0.5 and 0.0 is 0.25, about 8192 on the 16-bit scale; the tolerance leaves room
    // for rounding.
    EXPECT_NEAR(s[10], 8192, 2) << "the channels are mixed";
}

} // namespace model_archive_test
