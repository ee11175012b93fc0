#pragma once

// The answer to "checkLogin": whether an account with the login exists.

#include "domain/models/protocol/record.h"

namespace vel {

namespace wire = proto::wire;

enum class CheckLoginResult { yes, no };

QString enumText(CheckLoginResult v);
QString checkLoginResultWireText(CheckLoginResult v);
// "yes" or "no", compared exactly.
std::optional<CheckLoginResult> checkLoginResultFromText(const QString &text);

namespace proto::wire {
// The texts "yes" and "no"; any other value fails with the list of the supported ones.
struct CheckLoginResultW : Required {
    static constexpr WireKind kind = WireKind::Enum;
    using type = CheckLoginResult;
    static type decode(const Json &v, std::string_view key);
    static Json encode(type v) { return toJsonText(checkLoginResultWireText(v)); }
    static type absent(std::string_view key, bool wasNull) { return absentValue<type>(key, wasNull); }
};
} // namespace proto::wire

// clang-format off
#define VEL_FIELDS_CHECK_LOGIN_RESPONSE(F) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::Text) \
    F(result, "result", wire::Opt<wire::CheckLoginResultW>)
// clang-format on

struct CheckLoginResponse {
    VEL_RECORD(CheckLoginResponse, VEL_FIELDS_CHECK_LOGIN_RESPONSE)
};

namespace check_login_code {
constexpr qint64 tooManyAttempts = 34;
} // namespace check_login_code

} // namespace vel
