#pragma once

// Handing a board over to another member ("changeboardowner").

#include "domain/models/employees_management/employees_management.h"

namespace vel {

// clang-format off
#define VEL_FIELDS_CHANGE_BOARD_OWNER_REQUEST(F) \
    VEL_CREDENTIAL_FIELDS(F) \
    F(uidBoard, "uid_board", wire::Text) \
    F(emailNewOwner, "email_new_owner", wire::Text)
// clang-format on

struct ChangeBoardOwnerRequest {
    VEL_RECORD(ChangeBoardOwnerRequest, VEL_FIELDS_CHANGE_BOARD_OWNER_REQUEST)
};

// The answer keeps only its code; "error_string" must still be a text.
struct ChangeBoardOwnerResponse {
    qint64 errorCode = 0;
    static constexpr const char *recordName = "ChangeBoardOwnerResponse";
    static ChangeBoardOwnerResponse fromJson(const Json &json) {
        const auto &obj = proto::expectObject(json, recordName);
        size_t cursor = 0;
        try {
            const qint64 code = proto::decodeField<wire::WholeInt>(obj, cursor, "error_code");
            (void)proto::decodeField<wire::Text>(obj, cursor, "error_string");
            return {code};
        } catch (const DecodeError &e) {
            throw e.within(QLatin1String(recordName));
        }
    }
};

} // namespace vel
