#pragma once

#include <QString>
#include <QStringView>

namespace vel {

// The text that stands in for a secret value in every log line.
inline constexpr const char *kMaskedSecret = "*****";

// True for a field, parameter or header name whose value is a secret: passwords (any name holding
// "password" or "passwd"), session ids ("uid_session", "str_uid_session", "session_id"), tokens
// (any name ending in "token" or "tokens", such as "user_token" or "pushToken"), secrets, API keys,
// and the "Authorization", "Proxy-Authorization", "Cookie" and "Set-Cookie" headers. Case, "_"
// and "-" do not matter.
bool isSecretKey(QStringView name);

// Masks every secret value in a log text, wherever it sits: JSON members at any depth (also JSON
// quoted inside a JSON string), form bodies and query strings ("password=...&..."), multipart
// form fields, header lines ("Authorization: ...") and bearer credentials. Everything else is
// kept as it was. Cheap for texts that mention no secret name.
QString maskSecrets(const QString &text);

} // namespace vel
