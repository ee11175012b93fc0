#pragma once

// The "uploadFile" request: a file's content, a board cover or the user's own photo, posted as a
// multipart form.

#include "domain/models/protocol/record.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_UPLOAD_PHOTO_REQUEST(F) \
    F(sessionUid, "str_uid_session", wire::SecretText) \
    F(login, "name", wire::Text) \
    F(password, "password", wire::SecretOptText) \
    F(fileUid, "file_uid", wire::OptText) \
    F(photoUid, "foto_uid", wire::OptText) \
    F(photoLogin, "foto_login", wire::OptText) \
    F(emailCreator, "email_creator", wire::OptText) \
    F(fileUsn, "file_usn_entity", wire::OptText) \
    F(photoUsn, "foto_usn_entity", wire::OptText)
// clang-format on

struct UploadPhotoRequest {
    VEL_RECORD(UploadPhotoRequest, VEL_FIELDS_UPLOAD_PHOTO_REQUEST)

    // The content of a task's or card's file.
    static UploadPhotoRequest forFile(const QString &sessionUid, const QString &login,
                                      const std::optional<QString> &password, const QString &fileUid,
                                      const QString &emailCreator, qint64 fileUsn);
    // A board cover.
    static UploadPhotoRequest forBoardCover(const QString &sessionUid, const QString &login,
                                            const std::optional<QString> &password, const QString &coverUid,
                                            qint64 coverUsn);
    // The signed-in user's own photo.
    static UploadPhotoRequest forOwnPhoto(const QString &sessionUid, const QString &login,
                                          const std::optional<QString> &password);
};

// The multipart form of an upload: one text field per request entry that has a value, in the
// request's key order, and the form field "file" with the bytes as text/plain under the last segment
// of the file's path; with no file that field is empty and named "empty.txt".
struct UploadForm {
    QList<QPair<QString, QString>> fields;
    QString fileName;
    QByteArray contentType;
    bool hasFile = false;
};

UploadForm uploadForm(const UploadPhotoRequest &request, const std::optional<QString> &filePath);

} // namespace vel
