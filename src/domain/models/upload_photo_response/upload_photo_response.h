#pragma once

// The answer to "uploadFile": the changed columns of the uploaded object's row and, for a board
// cover, the covers the client deletes.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_UPLOAD_PHOTO_RESPONSE(F) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::Text) \
    F(listChangeObjects, "list_change_objects", wire::TextMapList) \
    F(listFailedObjects, "list_failed_objects", wire::TextList) \
    F(listDeleteObjects, "list_delete_objects", wire::JsonMapList) \
    F(listRelatedTaskObjects, "list_related_task_objects", wire::Opt<wire::TextMapList>) \
    F(listRelatedContactObjects, "list_related_contact_objects", wire::Opt<wire::TextMapList>) \
    F(listRelatedCardObjects, "list_related_card_objects", wire::Opt<wire::TextMapList>)
// clang-format on

struct UploadPhotoResponse {
    VEL_RECORD(UploadPhotoResponse, VEL_FIELDS_UPLOAD_PHOTO_RESPONSE)

    // For a board cover: when "list_delete_objects" holds exactly one map, each of its values
    // that is a text is the uid of a cover to delete.
    QStringList coverUidsToDelete() const;
};

} // namespace vel
