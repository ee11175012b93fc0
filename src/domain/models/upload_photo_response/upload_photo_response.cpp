/*
 * Picks the cover uids out of an upload answer: the map's values are read, not its keys, and no
 * map or several maps give an empty list.
 */
#include "domain/models/upload_photo_response/upload_photo_response.h"

namespace vel {

QStringList UploadPhotoResponse::coverUidsToDelete() const {
    QStringList out;
    if (listDeleteObjects.size() != 1) return out;
    const Json &map = listDeleteObjects.front().json();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().is_string()) out << QString::fromStdString(it.value().get<std::string>());
    return out;
}

} // namespace vel
