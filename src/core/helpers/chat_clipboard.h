#pragma once

// What a paste into a discussion brings: the clipboard's plain text and the files it carries (the
// user's own files copied in the file manager, or a picture or a document copied from a program).
// Copied bytes are written into a private folder (0700, a random name in the temporary folder)
// only when the files are prepared; dispose() removes that folder.
//
// A file larger than 50 MiB is refused unless it is a picture (jpg, jpeg, png, webp), which the
// upload shrinks and strips anyway.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QMimeData;
class QTemporaryDir;

namespace vel {

class ChatClipboard {
public:
    static constexpr qint64 kSizeLimit = 52'428'800;

    // The system clipboard's content; none when there is no clipboard.
    static std::shared_ptr<ChatClipboard> read();
    // Never fails: an item that cannot be read is skipped and flagged.
    static std::shared_ptr<ChatClipboard> fromMimeData(const QMimeData &data);
    ~ChatClipboard();

    QString text() const { return _texts.join(QLatin1Char('\n')); }
    bool hasFiles() const { return !_files.empty(); }
    bool hasPreparationErrors() const { return _preparationErrors; }
    bool hasOversizedFiles() const { return _oversized; }
    // The files, in clipboard order: the user's own paths, and copies in the private folder.
    QStringList prepareFiles();
    // Removes the private folder with everything in it (nothing when none was made).
    void dispose();
    // The private folder, empty until a copy needed it (tests).
    QString folder() const;

    // The name a copied file gets: the suggested name's last component with the characters no
    // file system takes replaced by "_", or "clipboard.<ext>" for an empty, reserved or
    // dot- or blank-ended name.
    static QString fileNameFor(const QString &suggested, const QString &extension);
    // The extension of a MIME type ("image/png" gives png), "bin" when it is not a plain one.
    static QString extensionFor(const QString &mimeType);

private:
    struct Item {
        QString ownPath; // a file of the user's (a file:// link)
        QByteArray bytes;
        QString name;
        QString mimeType;
    };
    ChatClipboard() = default;
    QString copy(const Item &item);

    QStringList _texts;
    std::vector<Item> _files;
    std::unique_ptr<QTemporaryDir> _dir;
    bool _preparationErrors = false;
    bool _oversized = false;
};

} // namespace vel
