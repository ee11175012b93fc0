#pragma once

// The plain result of "addemp2" and "changeprojectowner": a code and the server's message.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_RETURN_CODE_RESULT(F) \
    F(errorCode, "error_code", wire::WholeInt) \
    F(errorString, "error_string", wire::Text)
// clang-format on

struct ReturnCodeResult {
    VEL_DECODER_RECORD(ReturnCodeResult, VEL_FIELDS_RETURN_CODE_RESULT)
};

} // namespace vel
