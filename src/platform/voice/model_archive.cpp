/*
 * Turns a model's ZIP archive into a folder and loads the model from it. The archive is mapped
 * into memory, and the names, links and sizes in its directory are checked before anything is
 * written. The entries then go into a temporary folder that is renamed to the target at the end.
 * loadModelFromFolder() goes through ensureModelFolder(), which unpacks only when the folder is
 * missing. Failures travel up as exceptions, and each level removes what it made.
 */
#include "platform/voice/model_archive.h"

#include "platform/voice/offline_recognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>
#include <zlib.h>

namespace vel {

namespace {

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) {
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // would run into the sign bit. The bytes 50 4B 05 06 give 0x06054b50.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

[[noreturn]] void refuse(const QString &why) { throw std::runtime_error(why.toStdString()); }

// One record of the central directory. writeEntry() takes the method and the sizes from here, not
// from the entry's local header.
struct ZipEntry {
    QString name;
    quint16 method = 0;
    quint32 compressed = 0, size = 0, localOffset = 0;
    bool link = false;
};

// A name that stays inside the target folder: relative, without "..", "." or empty steps, and
// without a NUL, which no file name holds.
bool safeEntryName(const QString &name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u'\\')) return false;
    if (name.contains(QChar(0))) return false;
    // Refuses names that begin like a drive letter, such as "C:model".
    if (name.size() > 1 && name.at(1) == u':') return false;
    // "en/am/" splits into "en", "am" and an empty last step, and passes; "en//am" has its empty
    // step in the middle and is refused.
    const QStringList steps = name.split(u'/');
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &s = steps[i];
        if (s == QStringLiteral("..") || s == QStringLiteral(".")) return false;
        if (s.isEmpty() && i != steps.size() - 1) return false; // only a folder's trailing "/"
    }
    return true;
}

QList<ZipEntry> readDirectory(const uchar *d, qsizetype n) {
    qsizetype eocd = -1;
    // The end record takes 22 bytes and may be followed by a comment of up to 65535, so the search
    // runs backwards from the last place it can start. With fewer than 22 bytes the index starts
    // negative, the loop is skipped and the archive is refused.
    for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i) {
        if (le32(d + i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0) refuse(QStringLiteral("not a ZIP archive"));
    const quint16 count = le16(d + eocd + 10);
    if (count > kMaxModelArchiveEntries) refuse(QStringLiteral("too many entries in the model archive"));
    qsizetype at = le32(d + eocd + 16);
    QList<ZipEntry> entries;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        // The position comes from the archive itself, so the 46 fixed bytes of a record must lie
        // inside the mapping before any of its fields is read.
        if (at < 0 || at + 46 > n || le32(d + at) != 0x02014b50) refuse(QStringLiteral("broken ZIP directory"));
        ZipEntry e;
        e.method = le16(d + at + 10);
        e.compressed = le32(d + at + 20);
        e.size = le32(d + at + 24);
        const quint16 nameLen = le16(d + at + 28), extraLen = le16(d + at + 30), commentLen = le16(d + at + 32);
        const quint16 madeBy = le16(d + at + 4) >> 8;
        const quint32 external = le32(d + at + 38);
        e.localOffset = le32(d + at + 42);
        if (at + 46 + nameLen > n) refuse(QStringLiteral("broken ZIP directory"));
        e.name = QString::fromUtf8(reinterpret_cast<const char *>(d + at + 46), nameLen);
        // Unix "made by": the mode sits in the high half of the external attributes.
        e.link = madeBy == 3 && ((external >> 16) & 0170000) == 0120000;
        // What an entry says it holds is checked against what it can hold: its compressed bytes
        // must be in the archive, a stored entry is as large as its bytes, and deflate never
        // packs more than about 1032:1.
        if (qint64(e.compressed) > n) refuse(QStringLiteral("broken ZIP entry: ") + e.name);
        if (e.method == 0 && e.size != e.compressed) refuse(QStringLiteral("broken ZIP entry: ") + e.name);
        // The arithmetic is done in 64 bits so that it cannot wrap. An entry of 1000 compressed
        // bytes may declare at most 1000 * 1032 + 1024 = 1033024 bytes.
        if (e.method == 8 && qint64(e.size) > qint64(e.compressed) * 1032 + 1024)
            refuse(QStringLiteral("refused archive entry (it inflates past any real model file): ") + e.name);
        total += e.size;
        // The sum is 64 bits wide: in 32 bits, two entries of 3 GiB would wrap to 2 GiB and pass
        // the limit.
        if (total > kMaxModelUnpackedBytes) refuse(QStringLiteral("the model archive unpacks past its limit"));
        entries.push_back(e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return entries;
}

// Writes an entry's data to `out` as it inflates, never more than the entry declares.
void writeEntry(const uchar *d, qsizetype n, const ZipEntry &e, QFile &out) {
    const qsizetype at = e.localOffset;
    if (at + 30 > n || le32(d + at) != 0x04034b50) refuse(QStringLiteral("broken ZIP entry"));
    // The local header has its own name and extra lengths, which may differ from those in the
    // directory, so the start of the data is worked out from these. At offset 0, with a 9-byte
    // name and no extra field, the data starts at 39.
    const qsizetype start = at + 30 + le16(d + at + 26) + le16(d + at + 28);
    if (start + qsizetype(e.compressed) > n) refuse(QStringLiteral("broken ZIP entry"));
    const auto *raw = reinterpret_cast<const char *>(d + start);
    if (e.method == 0) {
        if (out.write(raw, e.compressed) != qint64(e.compressed))
            refuse(QStringLiteral("cannot write the model folder"));
        return;
    }
    if (e.method != 8) refuse(QStringLiteral("unsupported ZIP method"));
    z_stream z{};
    // Negative window bits select raw deflate, since ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) refuse(QStringLiteral("inflate failed"));
    // refuse() throws out of the loop below, so a destructor releases the inflate state on every
    // way out.
    struct End {
        z_stream *z;
        ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw));
    z.avail_in = uInt(e.compressed);
    char buf[1 << 16];
    qint64 written = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) refuse(QStringLiteral("broken ZIP data"));
        const qint64 produced = qint64(sizeof buf - z.avail_out);
        written += produced;
        // Tested before the write, so the file never receives more than the declared size.
        if (written > qint64(e.size)) refuse(QStringLiteral("broken ZIP data: the entry inflates past its size"));
        if (produced && out.write(buf, produced) != produced) refuse(QStringLiteral("cannot write the model folder"));
        // The input is used up, nothing came out and the stream has not ended: the data was cut
        // short.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) refuse(QStringLiteral("broken ZIP data"));
    }
    if (written != qint64(e.size)) refuse(QStringLiteral("broken ZIP data"));
}

} // namespace

QString modelFolderForArchive(const QString &archivePath) {
    QString p = archivePath;
    // "en.ZIP" gives "en"; a path without the extension comes back unchanged.
    if (p.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) p.chop(4);
    return p;
}

void unpackModelArchive(const QString &archivePath, const QString &targetFolder) {
    QFile f(archivePath);
    if (!f.open(QIODevice::ReadOnly)) refuse(QStringLiteral("cannot read the model archive"));
    // Read in place: the archive is never copied into memory.
    const qsizetype n = qsizetype(f.size());
    // The mapping belongs to f, which must stay open until the last entry is written. An empty
    // file is not mapped and is refused below.
    const uchar *d = n > 0 ? f.map(0, n) : nullptr;
    if (!d) refuse(QStringLiteral("cannot read the model archive"));
    const QList<ZipEntry> entries = readDirectory(d, n);
    for (const ZipEntry &e : entries)
        if (!safeEntryName(e.name) || e.link) refuse(QStringLiteral("refused archive entry: ") + e.name);

    const QFileInfo target(targetFolder);
    // The temporary folder shares the target's parent, so the final step can be a rename instead
    // of a copy, and the random part keeps two unpackings apart. The target "en" gives
    // ".en.unpacking-" followed by 32 hex digits.
    const QString temp = target.absolutePath() + u'/' + u'.' + target.fileName() + QStringLiteral(".unpacking-") +
            QUuid::createUuid().toString(QUuid::Id128);
    QDir tempDir(temp);
    try {
        if (!QDir().mkpath(temp)) refuse(QStringLiteral("cannot create the model folder"));
        for (const ZipEntry &e : entries) {
            const QString path = tempDir.filePath(e.name);
            if (e.name.endsWith(u'/')) {
                QDir().mkpath(path);
                continue;
            }
            // An archive may list a file before its folder, or not list the folder at all, so the
            // parents are made here.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly)) refuse(QStringLiteral("cannot write the model folder"));
            writeEntry(d, n, e, out);
        }
        // A model archive holds one top folder of the model's name: take its contents.
        QString source = temp;
        const QStringList top = tempDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // With "en/am" and "en/conf" inside, "en" itself is moved to the target. With several
        // items at the top, or a single file, the whole temporary folder is moved.
        if (top.size() == 1 && QFileInfo(tempDir.filePath(top.first())).isDir()) source = tempDir.filePath(top.first());
        if (!QDir().rename(source, targetFolder)) refuse(QStringLiteral("cannot move the model folder into place"));
    } catch (...) {
        // Removes the partly written files, then passes the same exception on to the caller.
        tempDir.removeRecursively();
        throw;
    }
    // After the inner folder was moved, its emptied parent is still here; after the temporary
    // folder itself was renamed, nothing is left to remove.
    if (QFileInfo::exists(temp)) tempDir.removeRecursively();
}

QString ensureModelFolder(const QString &folder) {
    // An existing folder is taken without a look at its contents or at the archive.
    if (QFileInfo(folder).isDir()) return folder;
    const QString archive = folder + QStringLiteral(".zip");
    if (!QFileInfo::exists(archive)) refuse(QStringLiteral("no model at ") + folder);
    unpackModelArchive(archive, folder);
    return folder;
}

std::shared_ptr<OfflineModel>
loadModelFromFolder(const QString &folder, const std::function<std::shared_ptr<OfflineModel>(const QString &)> &load) {
    const QString path = ensureModelFolder(folder);
    try {
        return load(path);
    } catch (...) {
        // The folder is removed only while the archive to unpack again lies beside it. A folder
        // without one stays, even though its load failed.
        if (QFileInfo::exists(path + QStringLiteral(".zip"))) QDir(path).removeRecursively();
        throw;
    }
}

} // namespace vel
