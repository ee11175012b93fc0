#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vel {

struct ProfilePhonePromptState {
    bool neverShow = false;
    std::optional<QDateTime> nextShowAt;
    bool operator==(const ProfilePhonePromptState &) const = default;
};

// Per-account state of the phone-number prompt, one JSON object under
// "profilePhonePromptState.key". Never fails: reads fall back to the default state, failed writes
// change nothing.
class ProfilePhonePromptStorage {
public:
    virtual ~ProfilePhonePromptStorage() = default;
    virtual ProfilePhonePromptState readState(const QString &accountKey) const = 0;
    virtual QCoro::Task<> writeState(const QString &accountKey, const ProfilePhonePromptState &state) = 0;
};

} // namespace vel
