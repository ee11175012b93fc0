#pragma once

// File content of a sync session: uploads of the attachments and board covers the server asks
// for, downloads of covers and avatars, and the photo tables' versions. Every decision comes from
// the lists of the session's ProcessAll answer.

#include "data/sync/session_steps/session_context.h"
#include "domain/models/process_all_response/process_all_response.h"

#include <QCoroTask>

namespace vel {

// The one fixed text that names the download group in its failures; the sync service looks for it.
inline constexpr const char *kPhotoDownloadFailureMarker = "isolateDownloadPhotos";

class MediaTransfer {
public:
    explicit MediaTransfer(SessionStepContext context) : _ctx(std::move(context)) {}

    QCoro::Task<> sendPhotos(ResponseProcessAll answer);
    QCoro::Task<> sendBoardCover(ResponseProcessAll answer);
    QCoro::Task<> downloadPhotos(ResponseProcessAll answer);

    // The stored paths, confined to the files folder (none when a name is not a plain component).
    std::optional<QString> attachmentPath(const QString &fileUid, const QString &fileName) const;
    std::optional<QString> photoPath(const QString &uid) const;

private:
    QCoro::Task<> downloadBoardCover(QStringList boardUids);
    QCoro::Task<> downloadCurrentUserPhoto();
    QCoro::Task<> downloadUserPhotos(QStringList logins);
    QCoro::Task<> downloadEmpsPhotos(QStringList uids);
    // Sets upload-answer columns on one row of a table; keys that are not columns of the table are
    // skipped, and a path outside the files folder is never stored.
    QCoro::Task<> applyChangeObjects(QString table, QString keyColumn, QString key, QList<TextMap> changes);
    bool insideFolder(const QString &path) const;

    SessionStepContext _ctx;
};

} // namespace vel
