#pragma once

// The answer to "changepassword", read once by the account settings.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_CHANGE_USER_PASSWORD_RESPONSE(F) \
    F(errorCode, "error_code", wire::WholeInt) \
    F(errorString, "error_string", wire::Text)
// clang-format on

struct ChangeUserPasswordResponse {
    VEL_DECODER_RECORD(ChangeUserPasswordResponse, VEL_FIELDS_CHANGE_USER_PASSWORD_RESPONSE)
    // The current password that was sent is wrong.
    bool isWrongPassword() const {
        return errorCode != 0 && errorString == QLatin1String("ERROR_INVALID_NAME_OR_PASSWORD");
    }
};

} // namespace vel
