#include "app/di/user_info_readers.h"

#include "core/errors/errors.h"
#include "core/helpers/user_info.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"

namespace app {

using namespace vel;

void installUserInfoReaders(std::shared_ptr<UserStorage> store) {
    std::weak_ptr<UserStorage> weak = store;
    UserInfo::setReaders(
            [weak]() -> std::optional<StoredUserRecord> {
                const auto s = weak.lock();
                if (!s) return std::nullopt;
                try {
                    const std::optional<EmployeeResponse> me = s->readUserData();
                    if (!me) return std::nullopt;
                    return StoredUserRecord{me->email, me->admin};
                } catch (const AppError &e) {
                    // An unreadable record counts as none: nobody is owner or administrator.
                    logger().warning(QStringLiteral("Stored user record is unreadable: ") + e.message());
                    return std::nullopt;
                }
            },
            [weak]() -> std::optional<StoredOrganisationRecord> {
                const auto s = weak.lock();
                if (!s) return std::nullopt;
                const std::optional<OrganisationRecord> org = s->readOrganisation();
                if (!org) return std::nullopt;
                return StoredOrganisationRecord{org->ownerEmail, org->registrationDate};
            });
}

} // namespace app
