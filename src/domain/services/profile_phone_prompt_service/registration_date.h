#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

// The account's registration date as the server sends it: an ISO-8601 date-time with an explicit
// zone, or one of the server's plain forms ("dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy",
// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd") read as server time at UTC+3. None when it is empty or
// matches nothing.
std::optional<QDateTime> parseRegistrationDate(const QString &text);

} // namespace vel
