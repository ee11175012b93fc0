#pragma once

// Whether the signed-in account is asked for a phone number: signed in, no phone, registered at
// least a day ago, not refused for good and not postponed. "Later" postpones it by 7 days.

#include <QCoroTask>
#include <QDateTime>
#include <functional>
#include <optional>

namespace vel {

class UserStorage;
class ProfilePhonePromptStorage;

class ProfilePhonePromptService {
public:
    static constexpr qint64 kAfterRegistrationSeconds = 24LL * 3600;
    static constexpr qint64 kPostponeSeconds = 7LL * 24 * 3600;

    // The account's registration date text as the server sent it ("" when unknown).
    using RegistrationText = std::function<QString()>;
    // registration empty: the registration date of the stored organisation record.
    ProfilePhonePromptService(const UserStorage &user, ProfilePhonePromptStorage &storage,
                              RegistrationText registration = {});

    // The login (lower-cased), else the uid (upper-cased), else the stored user's e-mail.
    std::optional<QString> accountKey() const;
    // Fails when the stored user record is unreadable (the caller swallows it).
    QCoro::Task<bool> canShow(QDateTime now) const;
    QCoro::Task<> postponeForCurrentUser(QDateTime now);
    QCoro::Task<> neverShowForCurrentUser();

private:
    const UserStorage &_user;
    ProfilePhonePromptStorage &_storage;
    RegistrationText _registration;
};

} // namespace vel
