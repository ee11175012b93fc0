#pragma once

// The answer to "CreateSession": the new session id, or a refusal.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// clang-format off
#define VEL_FIELDS_CREATE_SESSION_RESPONSE(F) \
    F(uidSession, "uid_session", wire::SecretText) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::Text)
// clang-format on

struct CreateSessionResponse {
    VEL_RECORD(CreateSessionResponse, VEL_FIELDS_CREATE_SESSION_RESPONSE)
};

namespace create_session_code {
constexpr qint64 opened = 0;
constexpr qint64 authorisationExpired = 3;
} // namespace create_session_code

} // namespace vel
