#include "screens/kanban/columns/cover_pictures.h"

#include "core/utils/images/scaled_picture.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace vel::kanban_ui {

CoverPictures &CoverPictures::instance() {
    static CoverPictures *pictures = new CoverPictures; // lives as long as the program
    return *pictures;
}

CoverPictures::CoverPictures() {
    _pictures.setMaxCost(int(kMaxBytes / 1024));
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &) { recheck(); });
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &) { recheck(); });
}

QPixmap CoverPictures::picture(const QString &path, QSize box) {
    if (path.isEmpty() || box.isEmpty()) return {};
    const QString key =
            QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) + QLatin1Char('|') + path;
    if (const QPixmap *hit = _pictures.object(key)) return *hit;
    if (_missing.contains(path)) return {}; // nothing new on disk since the last look
    const QImage image = readScaledPicture(path, box);
    if (image.isNull()) {
        watch(path);
        return {};
    }
    auto *pix = new QPixmap(QPixmap::fromImage(image));
    const qint64 cost = std::max<qint64>(1, (qint64(pix->width()) * pix->height() * 4) / 1024);
    const QPixmap out = *pix;
    _pictures.insert(key, pix, int(cost)); // a picture larger than the whole cache is shown, not kept
    return out;
}

void CoverPictures::clear() {
    _pictures.clear();
    _missing.clear();
    updateWatches();
}

void CoverPictures::watch(const QString &path) {
    _missing.insert(path, ++_missCounter);
    if (_missing.size() > kMaxWatched) {
        auto oldest = std::min_element(_missing.begin(), _missing.end());
        _missing.erase(oldest);
    }
    if (updateWatches()) scheduleRecheck();
}

// A file that arrived before its folder was watched sends no event: every new watch is followed
// by one more look.
void CoverPictures::scheduleRecheck() {
    if (_recheckQueued) return;
    _recheckQueued = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                _recheckQueued = false;
                recheck();
            },
            Qt::QueuedConnection);
}

// A cover lives at "<folder>/<file uid>/<file name>": its folder is watched for the file (a
// download that writes in place or moves a whole file in), the file itself once it exists but
// does not decode yet (still being written), and the cover folder while the file's own folder
// does not exist.
bool CoverPictures::updateWatches() {
    QSet<QString> wanted;
    for (auto it = _missing.cbegin(); it != _missing.cend(); ++it) {
        const QFileInfo file(it.key());
        const QString dir = file.absolutePath();
        if (file.exists()) wanted.insert(file.absoluteFilePath());
        if (QFileInfo(dir).isDir()) wanted.insert(dir);
        else if (const QString root = QFileInfo(dir).absolutePath(); QFileInfo(root).isDir()) wanted.insert(root);
    }
    QStringList drop;
    for (const QString &p : _watcher.files() + _watcher.directories())
        if (!wanted.contains(p)) drop << p;
    if (!drop.isEmpty()) _watcher.removePaths(drop);
    QStringList add;
    const QStringList watched = _watcher.files() + _watcher.directories();
    for (const QString &p : std::as_const(wanted))
        if (!watched.contains(p)) add << p;
    if (add.isEmpty()) return false;
    _watcher.addPaths(add);
    return true;
}

void CoverPictures::recheck() {
    QStringList changed;
    for (auto it = _missing.begin(); it != _missing.end();) {
        const QFileInfo file(it.key());
        if (file.isFile() && file.size() > 0) {
            changed << it.key();
            it = _missing.erase(it);
        } else {
            ++it;
        }
    }
    if (updateWatches()) scheduleRecheck();
    // Each changed cover is decoded again at its next paint; one still being written misses again
    // and is watched as a file until its writer is done.
    for (const QString &path : std::as_const(changed)) Q_EMIT arrived(path);
}

} // namespace vel::kanban_ui
