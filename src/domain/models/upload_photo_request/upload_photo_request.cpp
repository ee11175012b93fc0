/*
 * Builds the three kinds of upload request and turns any of them into the text fields and file
 * description of a multipart form. Each factory fills just the identifying fields of its kind and
 * leaves the others at their defaults; uploadForm then drops the entries that are null in the
 * request's JSON. It does not open the file, so the form holds its name but no bytes.
 */
#include "domain/models/upload_photo_request/upload_photo_request.h"

#include <QFileInfo>

namespace vel {

UploadPhotoRequest UploadPhotoRequest::forFile(const QString &sessionUid, const QString &login,
                                               const std::optional<QString> &password, const QString &fileUid,
                                               const QString &emailCreator, qint64 fileUsn) {
    return {.sessionUid = sessionUid,
            .login = login,
            .password = password,
            .fileUid = fileUid,
            .emailCreator = emailCreator,
            .fileUsn = QString::number(fileUsn)};
}

UploadPhotoRequest UploadPhotoRequest::forBoardCover(const QString &sessionUid, const QString &login,
                                                     const std::optional<QString> &password, const QString &coverUid,
                                                     qint64 coverUsn) {
    // The cover travels in the photo fields, not the file ones, and the signed-in login stands as
    // its creator.
    return {.sessionUid = sessionUid,
            .login = login,
            .password = password,
            .photoUid = coverUid,
            .emailCreator = login,
            .photoUsn = QString::number(coverUsn)};
}

UploadPhotoRequest UploadPhotoRequest::forOwnPhoto(const QString &sessionUid, const QString &login,
                                                   const std::optional<QString> &password) {
    // A user's photo is identified by login instead of a uid, and its usn is sent as the constant
    // "0".
    return {.sessionUid = sessionUid,
            .login = login,
            .password = password,
            .photoLogin = login,
            .emailCreator = login,
            .photoUsn = QStringLiteral("0")};
}

UploadForm uploadForm(const UploadPhotoRequest &request, const std::optional<QString> &filePath) {
    UploadForm form;
    // Kept in a local so that begin and end come from the same object and it outlives the loop.
    const Json json = request.toJson();
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.value().is_null()) continue;
        // get<std::string> throws on a value that is not a string, which is why the factories turn
        // usn numbers into text, 42 into "42".
        form.fields.append({QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>())});
    }
    form.contentType = QByteArrayLiteral("text/plain");
    form.hasFile = filePath.has_value() && !filePath->isEmpty();
    form.fileName = form.hasFile ? QFileInfo(*filePath).fileName() : QStringLiteral("empty.txt");
    // A path ending in a slash has no last segment, so the name would be empty; the placeholder
    // name is used while hasFile stays true.
    if (form.hasFile && form.fileName.isEmpty()) form.fileName = QStringLiteral("empty.txt");
    return form;
}

} // namespace vel
