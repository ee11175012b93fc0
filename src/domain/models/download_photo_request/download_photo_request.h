#pragma once

// The "downloadfile" request: one file's content, an employee photo, a board cover or a user's
// photo. The answer is the content itself, with the photo's version in the header
// "foto_usn_entity"; the status 519 means there is nothing to download.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_DOWNLOAD_PHOTO_REQUEST(F) \
    F(sessionUid, "str_uid_session", wire::SecretText) \
    F(login, "name", wire::Text) \
    F(password, "password", wire::SecretOptText) \
    F(fileUid, "file_uid", wire::OptText) \
    F(photoUid, "foto_uid", wire::OptText) \
    F(photoLogin, "foto_login", wire::OptText)
// clang-format on

struct DownloadPhotoRequest {
    VEL_RECORD(DownloadPhotoRequest, VEL_FIELDS_DOWNLOAD_PHOTO_REQUEST)
};

namespace download {
constexpr int nothingToDownloadStatus = 519;
inline const char *photoVersionHeader() { return "foto_usn_entity"; }
// The photo's version from the header's first value; absent when missing or not an integer.
std::optional<qint64> photoVersionFromHeader(const QList<QByteArray> &values);
} // namespace download

} // namespace vel
