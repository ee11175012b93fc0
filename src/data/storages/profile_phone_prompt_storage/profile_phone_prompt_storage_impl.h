/*
 * Declares the preferences-backed form of the phone-prompt storage, which keeps no state besides
 * the shared store.
 */
#pragma once

#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage.h"
#include "platform/preferences/preferences_store.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace vel {

class ProfilePhonePromptStorageImpl final : public ProfilePhonePromptStorage {
public:
    explicit ProfilePhonePromptStorageImpl(std::shared_ptr<PreferencesStore> prefs) : _prefs(std::move(prefs)) {}
    ProfilePhonePromptState readState(const QString &accountKey) const override;
    QCoro::Task<> writeState(const QString &accountKey, const ProfilePhonePromptState &state) override;

    // The same text stands in UserStorageKeys::keptOnClear, which lets the prompt state outlive a
    // sign-out; the two must change together.
    static inline const QString key = QStringLiteral("profilePhonePromptState.key");

private:
    nlohmann::ordered_json readStates() const;
    std::shared_ptr<PreferencesStore> _prefs;
};

} // namespace vel
