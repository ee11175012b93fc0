/*
 * Builds a storage key for the account, records this launch under it and answers whether the
 * launch before it is more than 30 days old. A missing key, a failed write or a caught exception
 * is logged and answers false.
 */
#include "app/shell/return_welcome.h"

#include "core/utils/logger/logger.h"
#include "data/storages/return_welcome_storage/return_welcome_storage.h"
#include "data/storages/user_storage/user_storage.h"

namespace app {

std::optional<QString> returnWelcomeKey(const vel::UserStorage &user) {
    const auto uid = user.readUserUid();
    // Trimming and case folding make " ab1" and "AB1" the same key, uid:AB1; the prefix keeps uids
    // and logins apart.
    if (uid && !uid->trimmed().isEmpty()) return QStringLiteral("uid:") + uid->trimmed().toUpper();
    const auto login = user.readUserLogin();
    if (login && !login->trimmed().isEmpty()) return QStringLiteral("login:") + login->trimmed().toLower();
    return std::nullopt;
}

QCoro::Task<bool> shouldShowReturnWelcome(const vel::UserStorage &user, vel::ReturnWelcomeStorage &storage,
                                          QDateTime now) {
    const std::optional<QString> key = returnWelcomeKey(user);
    if (!key) {
        vel::logger().warning(QStringLiteral("Return welcome: account key is unavailable"));
        co_return false;
    }
    now = now.toUTC();
    std::optional<QString> alias;
    const auto login = user.readUserLogin();
    if (key->startsWith(QStringLiteral("uid:")) && login && !login->trimmed().isEmpty())
        alias = QStringLiteral("login:") + login->trimmed().toLower();
    try {
        // Read before the write, or the gap would be measured from this launch to itself.
        const std::optional<QDateTime> last = storage.readLastLaunch(*key, alias);
        auto write = storage.writeLastLaunch(*key, now, alias);
        if (!co_await std::move(write)) {
            vel::logger().error(QStringLiteral("Return welcome: failed to record launch"));
            co_return false;
        }
        // Strictly more: a gap of exactly 2,592,000 s gives no welcome, nor does a first launch or
        // a last time ahead of the clock.
        if (last && *last <= now && last->secsTo(now) > kReturnWelcomeSeconds) {
            vel::logger().info(QStringLiteral("Return welcome: showing after inactivity"));
            co_return true;
        }
    } catch (const std::exception &e) {
        vel::logger().error(QStringLiteral("Return welcome: failed to read or record launch"),
                            QString::fromUtf8(e.what()));
    }
    co_return false;
}

} // namespace app
