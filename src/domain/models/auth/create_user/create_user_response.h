#pragma once

// The answer to "createuser": the new account's login and password to sign in with.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

// The password and the session id never show in the text form.
// clang-format off
#define VEL_FIELDS_CREATE_USER_RESPONSE(F) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::Text) \
    F(login, "login", wire::Text) \
    F(password, "password", wire::SecretText) \
    F(uidSession, "uid_session", wire::SecretText) \
    F(name, "name", wire::Text) \
    F(isNewUser, "is_new_user", wire::Bool)
// clang-format on

struct CreateUserResponse {
    VEL_RECORD(CreateUserResponse, VEL_FIELDS_CREATE_USER_RESPONSE)
};

} // namespace vel
