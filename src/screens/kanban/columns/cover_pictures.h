#pragma once

// The card covers of the open boards, decoded at the size a tile shows them and kept in one
// bounded cache for every column list. A cover whose file is not on disk yet (or not whole yet)
// is watched: whatever writes it later (the board's own download, the sync engine, the card
// window), `arrived` tells the lists at once, so a tile never keeps a grey box once its picture
// is there.

#include <QCache>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace vel::kanban_ui {

class CoverPictures : public QObject {
    Q_OBJECT
public:
    // Decoded pictures kept at most (bytes of pixel data).
    static constexpr qint64 kMaxBytes = 48LL * 1024 * 1024;
    // Missing covers watched at most; an older one falls out and is looked up again when it is
    // next painted.
    static constexpr int kMaxWatched = 256;

    static CoverPictures &instance();

    // The picture at `path` decoded to cover `box` (device pixels); null while the file is
    // missing or cannot be decoded, in which case the path is watched until it changes.
    QPixmap picture(const QString &path, QSize box);

    qint64 bytes() const { return qint64(_pictures.totalCost()) * 1024; }
    int count() const { return int(_pictures.count()); }
    bool watching(const QString &path) const { return _missing.contains(path); }
    // Forgets every picture and watch (tests).
    void clear();

Q_SIGNALS:
    // The file of a watched cover has appeared or changed: lists showing it paint it again.
    void arrived(const QString &path);

private:
    CoverPictures();
    void watch(const QString &path);
    void recheck();
    void scheduleRecheck();
    // Watches what the missing covers need; true when a path was added.
    bool updateWatches();

    QCache<QString, QPixmap> _pictures; // "<w>x<h>|<path>" -> picture; cost in kB
    QHash<QString, quint64> _missing;   // path -> when it was first missed (for the bound)
    quint64 _missCounter = 0;
    bool _recheckQueued = false;
    QFileSystemWatcher _watcher;
};

} // namespace vel::kanban_ui
