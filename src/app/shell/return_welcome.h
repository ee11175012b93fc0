#pragma once

// Whether a signed-in user who opens the application is greeted back: more than 30 days since
// the account's last launch. Every launch is recorded.

#include <QCoroTask>
#include <QDateTime>
#include <optional>

namespace vel {
class UserStorage;
class ReturnWelcomeStorage;
} // namespace vel

namespace app {

inline constexpr qint64 kReturnWelcomeSeconds = 30LL * 24 * 60 * 60;

// "uid:<UID>" when a uid is stored, else "login:<login>", else none.
std::optional<QString> returnWelcomeKey(const vel::UserStorage &user);

QCoro::Task<bool> shouldShowReturnWelcome(const vel::UserStorage &user, vel::ReturnWelcomeStorage &storage,
                                          QDateTime now);

} // namespace app
