#pragma once

// The answer to "sessionexists": 0 when the stored session is still known to the server.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_SESSION_EXIST_RESPONSE(F) \
    F(result, "result", wire::OptText) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::OptText)
// clang-format on

struct SessionExistResponse {
    VEL_RECORD(SessionExistResponse, VEL_FIELDS_SESSION_EXIST_RESPONSE)
    bool sessionExists() const { return errorCode == 0; }
};

} // namespace vel
