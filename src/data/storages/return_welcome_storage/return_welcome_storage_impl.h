/*
 * Declares the last-launch storage, which reads its JSON object from the shared preferences store
 * on each call.
 */
#pragma once

#include "data/storages/return_welcome_storage/return_welcome_storage.h"
#include "platform/preferences/preferences_store.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace vel {

class ReturnWelcomeStorageImpl final : public ReturnWelcomeStorage {
public:
    explicit ReturnWelcomeStorageImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}
    std::optional<QDateTime> readLastLaunch(const QString &accountKey,
                                            const std::optional<QString> &secondKey = std::nullopt) const override;
    QCoro::Task<bool> writeLastLaunch(const QString &accountKey, const QDateTime &time,
                                      const std::optional<QString> &staleKey = std::nullopt) override;

    // Also listed as text in UserStorageKeys::keptOnClear, so launch times survive a sign-out;
    // change both together.
    static inline const QString key = QStringLiteral("returnWelcomeLastLaunch.key");

private:
    nlohmann::ordered_json readLaunches() const;
    // Looks up one account in an object already loaded, so a read with two keys parses the stored
    // text once.
    std::optional<QDateTime> launchOf(const nlohmann::ordered_json &launches, const QString &accountKey) const;
    std::shared_ptr<PreferencesStore> _prefs;
};

} // namespace vel
