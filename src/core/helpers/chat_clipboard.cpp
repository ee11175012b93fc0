/*
 * Takes the texts and files out of a clipboard's content and puts file bytes on disk so that a
 * chat can attach them by path. Reading collects texts, local paths and at most one block of
 * bytes; prepareFiles() later writes that block through copy(). Copies lie in one temporary
 * folder, created at first need and removed by dispose() or the destructor, so their paths are
 * good only until then. Standard exceptions while collecting or writing are logged and flagged,
 * not thrown to the caller.
 */
#include "core/helpers/chat_clipboard.h"

#include "core/helpers/private_temp.h"
#include "core/utils/images/image_exif_helper.h"
#include "core/utils/logger/logger.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <typeinfo>

namespace vel {

namespace {

// Formats that carry a file: pictures, sound, video and application data, RTF only without a
// plain text beside it. Text, markup and the private formats that browsers and desktops put
// beside a copied text (their HTML context, a source address, a suggested name) carry none.
bool isFileFormat(const QString &format, bool hasPlainText) {
    if (format == QLatin1String("text/rtf") || format == QLatin1String("application/rtf")) return !hasPlainText;
    if (format.startsWith(QLatin1String("image/")) || format.startsWith(QLatin1String("audio/")) ||
        format.startsWith(QLatin1String("video/")))
        return true;
    if (!format.startsWith(QLatin1String("application/"))) return false;
    // These prefixes must be tested before the general acceptance below, which would otherwise
    // take "application/x-kde-suggestedfilename" for a file.
    for (const char *private_ : {"application/x-qt", "application/x-kde", "application/x-moz", "application/vnd.portal",
                                 "application/x-gnome", "application/x-color"})
        if (format.startsWith(QLatin1String(private_))) return false;
    return !format.contains(QLatin1String("html")) && !format.contains(QLatin1String("xml"));
}

// Windows keeps these names for devices, with or without an extension: "con" and "NUL.txt" match,
// "console.txt" does not.
bool isReservedName(const QString &name) {
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\.|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

} // namespace

ChatClipboard::~ChatClipboard() { dispose(); }

std::shared_ptr<ChatClipboard> ChatClipboard::read() {
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // A null result means there is no GUI application to own a clipboard; a clipboard without data
    // gives an empty object instead.
    if (!app) return nullptr;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) return std::shared_ptr<ChatClipboard>(new ChatClipboard());
    return fromMimeData(*data);
}

std::shared_ptr<ChatClipboard> ChatClipboard::fromMimeData(const QMimeData &data) {
    std::shared_ptr<ChatClipboard> out(new ChatClipboard());
    try {
        const bool hasText = data.hasText();
        if (hasText && !data.text().isEmpty()) out->_texts << data.text();
        bool ownFiles = false;
        for (const QUrl &url : data.urls()) {
            // Web addresses are passed over and do not set ownFiles, so a picture copied together
            // with its address is still taken from its data.
            if (!url.isLocalFile()) continue;
            out->_files.push_back(Item{url.toLocalFile(), {}, {}, {}});
            ownFiles = true;
        }
        // Copied local files win over data formats beside them, so a file and a picture of it are
        // not both attached.
        if (!ownFiles) {
            QString chosen;
            // One picture is often offered in several formats. PNG is preferred, else the first
            // file format in the offered order, and the rest are left so that the content is
            // attached once.
            if (data.hasFormat(QStringLiteral("image/png"))) chosen = QStringLiteral("image/png");
            else
                for (const QString &f : data.formats())
                    if (isFileFormat(f, hasText)) {
                        chosen = f;
                        break;
                    }
            const QString suggested =
                    QString::fromUtf8(data.data(QStringLiteral("application/x-kde-suggestedfilename")));
            if (!chosen.isEmpty()) out->_files.push_back(Item{{}, data.data(chosen), suggested, chosen});
        }
    } catch (const std::exception &e) {
        // Whatever was collected before the failure stays in the result.
        out->_preparationErrors = true;
        logger().warning(QStringLiteral("chat_clipboard item type=") + QString::fromLatin1(typeid(e).name()));
    }
    return out;
}

QString ChatClipboard::extensionFor(const QString &mimeType) {
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString tail = mimeType.section(QLatin1Char('/'), -1);
    // "image/png" gives "png"; "image/svg+xml" has a plus sign in its tail and gives "bin".
    return !mimeType.contains(QLatin1Char('/')) || !plain.match(tail).hasMatch() ? QStringLiteral("bin") : tail;
}

QString ChatClipboard::fileNameFor(const QString &suggested, const QString &extension) {
    QString name = suggested;
    // Both separators count on every platform: "C:\tmp\a.png" gives "a.png". Without a separator
    // the cut is -1 and the whole name stays.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    for (QChar &c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c)) c = QLatin1Char('_');
    // The test for a final dot also catches "." and "..", which name folders.
    if (name.isEmpty() || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || isReservedName(name))
        return QStringLiteral("clipboard.") + extension;
    return name;
}

QString ChatClipboard::folder() const { return _dir ? _dir->path() : QString(); }

QString ChatClipboard::copy(const Item &item) {
    const QString name = fileNameFor(item.name, extensionFor(item.mimeType));
    // Tested before any folder is made, so a refused item leaves nothing on disk. Files whose EXIF
    // data can be stripped are not held to the limit here. The empty path tells prepareFiles() to
    // skip the item without flagging an error.
    if (!canStripAttachmentExif(name) && item.bytes.size() > kSizeLimit) {
        _oversized = true;
        return {};
    }
    if (!_dir) {
        // A random name, created owner-only: nobody else reads or replaces what is pasted.
        const QString root = privateTempFolder();
        if (root.isEmpty()) throw std::runtime_error("Clipboard folder unavailable");
        _dir = std::make_unique<QTemporaryDir>(root + QStringLiteral("/vel-chat-paste-XXXXXX"));
        if (!_dir->isValid()) throw std::runtime_error("Clipboard folder unavailable");
    }
    // A folder for each item keeps equal names apart, so two items called "image.png" do not
    // overwrite each other.
    QTemporaryDir item_dir(_dir->path() + QStringLiteral("/item-XXXXXX"));
    if (!item_dir.isValid()) throw std::runtime_error("Clipboard folder unavailable");
    // Otherwise the folder and the new file would be deleted when this function returns. Removing
    // the parent folder in dispose() clears it instead.
    item_dir.setAutoRemove(false);
    const QString path = item_dir.path() + QLatin1Char('/') + name;
    // The content reaches its final name only at commit(), so a failed write leaves no
    // half-written file under that path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(item.bytes) != item.bytes.size() || !file.commit())
        throw std::runtime_error("Clipboard file unavailable");
    return path;
}

QStringList ChatClipboard::prepareFiles() {
    QStringList out;
    // Caught item by item, so one failure does not hold back the others. Each call writes fresh
    // copies of the items held as bytes.
    for (const Item &item : _files) {
        try {
            // The user's own files are passed on by path, never copied, and lie outside what
            // dispose() removes.
            if (!item.ownPath.isEmpty()) {
                out << item.ownPath;
                continue;
            }
            const QString path = copy(item);
            if (!path.isEmpty()) out << path;
        } catch (const std::exception &e) {
            _preparationErrors = true;
            logger().warning(QStringLiteral("chat_clipboard file type=") + QString::fromLatin1(typeid(e).name()));
        }
    }
    return out;
}

void ChatClipboard::dispose() {
    // Makes a repeated call harmless, such as the destructor's after an explicit one.
    if (!_dir) return;
    if (!_dir->remove()) logger().warning(QStringLiteral("chat_clipboard cleanup type=FileSystemException"));
    _dir.reset();
}

} // namespace vel
