/*
 * Decides whether to ask the signed-in user for a phone number and stores a "later" or "never"
 * answer. Reading and writing that answer both go through accountKey, so it is kept per account,
 * and without a key nothing is shown or stored. The caller passes the current time in.
 */
#include "domain/services/profile_phone_prompt_service/profile_phone_prompt_service.h"

#include "core/helpers/user_info.h"
#include "data/storages/profile_phone_prompt_storage/profile_phone_prompt_storage.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/services/profile_phone_prompt_service/registration_date.h"

namespace vel {

namespace {
bool present(const std::optional<QString> &v) { return v && !v->trimmed().isEmpty(); }
} // namespace

ProfilePhonePromptService::ProfilePhonePromptService(const UserStorage &user, ProfilePhonePromptStorage &storage,
                                                     RegistrationText registration)
    : _user(user), _storage(storage), _registration(std::move(registration)) {
    // Tests the member, as the parameter has been moved from; an unset source falls back to the
    // stored user info.
    if (!_registration) _registration = [] { return UserInfo::getRegistrationDate(); };
}

// Tries login, then uid, then the record's email. Trimming and fixed letter case make " Ann " and
// "ann" the same key; changing this order or the case would lose touch with answers already
// stored.
std::optional<QString> ProfilePhonePromptService::accountKey() const {
    if (const auto login = _user.readUserLogin(); present(login)) return login->trimmed().toLower();
    if (const auto uid = _user.readUserUid(); present(uid)) return uid->trimmed().toUpper();
    std::optional<EmployeeResponse> record;
    try {
        record = _user.readUserData();
    } catch (...) {
        // An unreadable user record just means no key, so the prompt stays hidden.
        return std::nullopt;
    }
    if (record && !record->email.trimmed().isEmpty()) return record->email.trimmed().toLower();
    return std::nullopt;
}

QCoro::Task<bool> ProfilePhonePromptService::canShow(QDateTime now) const {
    const std::optional<QString> key = accountKey();
    if (!key) co_return false;
    const std::optional<EmployeeResponse> record = _user.readUserData();
    // A session without a record is enough to go on; the phone then counts as unknown and does not
    // block the prompt.
    if (!present(_user.readSessionId()) && !record) co_return false;
    if (record) {
        const QString phone = record->phone.trimmed();
        // A lone "-" counts as no phone number.
        if (!phone.isEmpty() && phone != QStringLiteral("-")) co_return false;
    }
    const std::optional<QDateTime> registered = parseRegistrationDate(_registration());
    // A registration date that is missing or cannot be parsed hides the prompt. The waiting time
    // is inclusive: the prompt may show from the exact second it ends.
    if (!registered || now < registered->addSecs(kAfterRegistrationSeconds)) co_return false;
    const ProfilePhonePromptState state = _storage.readState(*key);
    if (state.neverShow) co_return false;
    // No stored time means the prompt was not postponed, so it may show at once.
    co_return !state.nextShowAt || now >= *state.nextShowAt;
}

QCoro::Task<> ProfilePhonePromptService::postponeForCurrentUser(QDateTime now) {
    const std::optional<QString> key = accountKey();
    if (!key) co_return;
    // Replaces the whole state, so the "never" flag is written as false as well.
    auto write = _storage.writeState(*key, {false, now.toLocalTime().addSecs(kPostponeSeconds)});
    co_await std::move(write);
}

QCoro::Task<> ProfilePhonePromptService::neverShowForCurrentUser() {
    const std::optional<QString> key = accountKey();
    if (!key) co_return;
    auto write = _storage.writeState(*key, {true, std::nullopt});
    co_await std::move(write);
}

} // namespace vel
