#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

// The last launch per account for the welcome-back screen, as UTC times under
// "returnWelcomeLastLaunch.key".
class ReturnWelcomeStorage {
public:
    virtual ~ReturnWelcomeStorage() = default;
    // The account's time; with a second key, the later of the two that exist.
    virtual std::optional<QDateTime> readLastLaunch(const QString &accountKey,
                                                    const std::optional<QString> &secondKey = std::nullopt) const = 0;
    // Stores the time in UTC; a stale key other than the account key loses its entry.
    virtual QCoro::Task<bool> writeLastLaunch(const QString &accountKey, const QDateTime &time,
                                              const std::optional<QString> &staleKey = std::nullopt) = 0;
};

} // namespace vel
